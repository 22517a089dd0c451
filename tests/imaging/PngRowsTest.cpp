// The rows of plain 8-bit RGB PNGs come out as the file holds them; every
// other form is refused with its reason, and broken data ends the rows
// instead of giving made-up ones.
#include "imaging/PngRows.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <random>

namespace brisolt {
namespace {

struct TForm {
  int ColourType = PNG_COLOR_TYPE_RGB;
  int Depth = 8;
  bool Interlaced = false;
  bool Transparent = false;  // a tRNS chunk
  bool Text = false;         // a compressed text chunk before the pixels
};

void OnWrite(png_structp Png, png_bytep Data, size_t Length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  out->insert(out->end(), Data, Data + Length);
}

// A W × H PNG of Form whose samples are Samples (row by row, as many bytes a
// row as the form takes).
std::vector<uint8_t> WritePng(const TForm& Form, uint32_t W, uint32_t H, const std::vector<uint8_t>& Samples) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the test picture";
    return {};
  }
  png_set_write_fn(png, &out, OnWrite, nullptr);
  png_set_IHDR(png, info, W, H, Form.Depth, Form.ColourType,
               Form.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (Form.ColourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};
    png_set_PLTE(png, info, palette, 2);
  }
  png_color_16 transparent{};
  if (Form.Transparent) png_set_tRNS(png, info, nullptr, 0, &transparent);
  png_text text{};
  char key[] = "Comment", value[] = "scanned at 600 dpi";
  if (Form.Text) {
    text.compression = PNG_TEXT_COMPRESSION_zTXt;
    text.key = key;
    text.text = value;
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(H);
  for (uint32_t y = 0; y < H; ++y) rows[y] = const_cast<png_bytep>(Samples.data() + y * rowBytes);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> Noise(size_t Size, uint32_t Seed) {
  std::mt19937 random(Seed);
  std::vector<uint8_t> bytes(Size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(PngRowsTest, RowsOfAPlainRgbPngAreItsBytesAndTheEndIsChecked) {
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "with a text chunk" : "pixels only");
    const uint32_t w = 37, h = 23;
    const std::vector<uint8_t> samples = Noise(size_t{w} * h * 3, 5);
    TForm form;
    form.Text = text;
    const std::vector<uint8_t> file = WritePng(form, w, h, samples);
    std::string whyNot;
    auto rows = OpenPngRows(file.data(), file.size(), whyNot);
    ASSERT_TRUE(rows) << whyNot;
    EXPECT_EQ(rows->Width(), w);
    EXPECT_EQ(rows->Height(), h);
    // Some rows asked for; Finish reads the others and the end.
    for (uint32_t y = 0; y < 10; ++y) {
      const uint8_t* row = rows->NextRow();
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::memcmp(row, &samples[y * w * 3], w * 3), 0) << "row " << y;
    }
    EXPECT_TRUE(rows->Finish());
    EXPECT_EQ(rows->RowsRead(), h);
    EXPECT_EQ(rows->NextRow(), nullptr);
  }
}

TEST(PngRowsTest, OtherFormsAreRefusedWithTheirReason) {
  const uint32_t w = 8, h = 4;
  const struct {
    const char* Name;
    TForm Form;
    size_t SampleBytes;  // a row's
    const char* Reason;
  } cases[] = {
      {"RGBA", {PNG_COLOR_TYPE_RGBA, 8}, w * 4, "the PNG is not 8-bit RGB"},
      {"16-bit RGB", {PNG_COLOR_TYPE_RGB, 16}, w * 6, "the PNG is not 8-bit RGB"},
      {"grey", {PNG_COLOR_TYPE_GRAY, 8}, w, "the PNG is not 8-bit RGB"},
      {"palette", {PNG_COLOR_TYPE_PALETTE, 8}, w, "the PNG is not 8-bit RGB"},
      {"interlaced", {PNG_COLOR_TYPE_RGB, 8, true}, w * 3, "the PNG is interlaced"},
      {"transparent colour", {PNG_COLOR_TYPE_RGB, 8, false, true}, w * 3, "the PNG has a transparent colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> samples(c.SampleBytes * h, 0);
    const std::vector<uint8_t> file = WritePng(c.Form, w, h, samples);
    std::string whyNot;
    EXPECT_FALSE(OpenPngRows(file.data(), file.size(), whyNot));
    EXPECT_EQ(whyNot, c.Reason);
  }
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1};
  std::string whyNot;
  EXPECT_FALSE(OpenPngRows(jpeg, sizeof jpeg, whyNot));
  EXPECT_EQ(whyNot, "the picture is no PNG");
  // A header cut short.
  const std::vector<uint8_t> file = WritePng({}, w, h, std::vector<uint8_t>(w * 3 * h, 0));
  EXPECT_FALSE(OpenPngRows(file.data(), 20, whyNot));
  EXPECT_EQ(whyNot.rfind("the PNG header cannot be read (", 0), 0u) << whyNot;
}

TEST(PngRowsTest, BrokenDataEndsTheRowsWithLibpngsReason) {
  const uint32_t w = 64, h = 64;
  const std::vector<uint8_t> file = WritePng({}, w, h, Noise(size_t{w} * h * 3, 9));
  // Cut inside the pixels: the rows stop where the data does.
  {
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
    std::string whyNot;
    auto rows = OpenPngRows(cut.data(), cut.size(), whyNot);
    ASSERT_TRUE(rows) << whyNot;
    uint32_t read = 0;
    while (rows->NextRow()) ++read;
    EXPECT_LT(read, h);
    EXPECT_FALSE(rows->Error().empty());
    EXPECT_FALSE(rows->Finish());
  }
  // Every row there, the end chunk missing: the rows come, Finish says no.
  {
    const std::vector<uint8_t> cut(file.begin(), file.end() - 12);
    std::string whyNot;
    auto rows = OpenPngRows(cut.data(), cut.size(), whyNot);
    ASSERT_TRUE(rows) << whyNot;
    EXPECT_FALSE(rows->Finish());
  }
  // A flipped byte in the pixels' data fails its checksum.
  {
    std::vector<uint8_t> flipped = file;
    flipped[flipped.size() / 2] ^= 0x40;
    std::string whyNot;
    auto rows = OpenPngRows(flipped.data(), flipped.size(), whyNot);
    ASSERT_TRUE(rows) << whyNot;
    EXPECT_FALSE(rows->Finish());
    EXPECT_FALSE(rows->Error().empty());
  }
}

}  // namespace
}  // namespace brisolt
