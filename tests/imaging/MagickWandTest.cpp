/*
 * Tests the wand wrapper around the library. Each logged call writes its command line, then a
 * timing or "skip", then for picture-changing calls a summary of size, colourspace, type and
 * depth, then an empty separator. Operations that would change nothing are skipped. The tests
 * check the exact error text from reads, writes, name tables, unknown operators and missing entry
 * points, and that logging, stop signals and the floating point environment behave as the wrapper
 * promises. Pictures are built in memory, in temporary files, or through TPngImage for comparison;
 * the loader's start and stop cycle comes last.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstring>
#include <filesystem>
#include <set>
#include <regex>

#include "ImagingTestSupport.h"
#include "TestSupport.h"
#include "common/Error.h"
#include "common/PngImage.h"
#include "imaging/EnumNames.h"
#include "imaging/MagickBinding.h"
#include "imaging/StopSignal.h"

namespace brisolt {
namespace {

using test::ExportRgba;
using test::FillRgba;
using test::LogRecorder;

class MagickWandTest : public test::ImagingTest {};

// A timing line is exactly "=> " followed by digits and " ms"; regex_match needs the whole line to
// fit.
bool IsTimingLine(const std::string& Line) { return std::regex_match(Line, std::regex("=> [0-9]+ ms")); }

// The summary line expected after any command that changes the picture, e.g. Summary(4, 3, "sRGB",
// "TrueColor", 8) gives "Width [4] Height [3] Colorspace [sRGB] Type [TrueColor] Depth [8]".
std::string Summary(int W, int H, const char* Colorspace, const char* Type, int Depth) {
  return "Width [" + std::to_string(W) + "] Height [" + std::to_string(H) + "] Colorspace [" + Colorspace + "] Type [" +
         Type + "] Depth [" + std::to_string(Depth) + "]";
}

// A red 4 × 3 picture in a wand that logs into Log.
struct RedPicture {
  LogRecorder Log;
  TMagickWand Wand;
  // OnLog is attached only after NewImage, so Log starts empty and each test sees just its own
  // calls.
  RedPicture() {
    TPixelWand red;
    red.SetColor("red");
    Wand.NewImage(4, 3, red);
    Wand.OnLog = Log.Event();
  }
};

// A pixel wand argument is logged as "PW". The four lines are command, timing, summary and
// separator, and every entry carries the wand's own address as its sender.
TEST_F(MagickWandTest, NewImageLogsCommandTimingSummaryAndSeparator) {
  LogRecorder log;
  TMagickWand wand;
  wand.OnLog = log.Event();
  TPixelWand red;
  red.SetColor("red");
  wand.NewImage(4, 3, red);
  ASSERT_EQ(log.Lines.size(), 4u);
  EXPECT_EQ(log.Lines[0], "MagickNewImage 4 3 PW");
  EXPECT_TRUE(IsTimingLine(log.Lines[1])) << log.Lines[1];
  EXPECT_EQ(log.Lines[2], Summary(4, 3, "sRGB", "TrueColor", 8));
  EXPECT_EQ(log.Lines[3], "");
  for (const void* sender : log.Senders) EXPECT_EQ(sender, &wand);
}

// At the current size the library is not called: "skip" takes the place of the timing line, but
// the summary and separator are still logged. The same holds for a resize with a named filter.
TEST_F(MagickWandTest, ScaleToTheCurrentSizeIsSkipped) {
  RedPicture p;
  p.Wand.ScaleImage(4, 3);
  EXPECT_EQ(p.Log.Lines,
            (std::vector<std::string>{"MagickScaleImage 4 3", "skip", Summary(4, 3, "sRGB", "TrueColor", 8), ""}));
  p.Log.Lines.clear();
  p.Wand.ResizeImage(4, 3, TFilterType::LanczosFilter);
  EXPECT_EQ(p.Log.Lines, (std::vector<std::string>{"MagickResizeImage 4 3 Lanczos", "skip",
                                                   Summary(4, 3, "sRGB", "TrueColor", 8), ""}));
}

TEST_F(MagickWandTest, ScaleToAnotherSizeIsPerformed) {
  RedPicture p;
  p.Wand.ScaleImage(8, 3);
  ASSERT_EQ(p.Log.Lines.size(), 4u);
  EXPECT_EQ(p.Log.Lines[0], "MagickScaleImage 8 3");
  EXPECT_TRUE(IsTimingLine(p.Log.Lines[1]));
  EXPECT_EQ(p.Log.Lines[2], Summary(8, 3, "sRGB", "TrueColor", 8));
  EXPECT_EQ(p.Wand.GetImageWidth(), 8u);
}

// Only offset (0, 0) at the same size is skipped; a shift of 1 in x or -1 in y moves the picture,
// so it runs and logs a timing line.
TEST_F(MagickWandTest, ExtentSkippedOnlyAtTheSameSizeAndOrigin) {
  RedPicture p;
  p.Wand.ExtentImage(4, 3, 0, 0);
  EXPECT_EQ(p.Log.Lines[1], "skip");
  for (auto [x, y] : {std::pair{1, 0}, std::pair{0, -1}}) {
    p.Log.Lines.clear();
    p.Wand.ExtentImage(4, 3, x, y);
    ASSERT_EQ(p.Log.Lines.size(), 4u);
    EXPECT_EQ(p.Log.Lines[0], "MagickExtentImage 4 3 " + std::to_string(x) + " " + std::to_string(y));
    EXPECT_TRUE(IsTimingLine(p.Log.Lines[1])) << "performed with offset " << x << "," << y;
  }
}

// Offset -1 puts the 2 × 1 red picture one column to the right. The new first column takes the
// transparent background and exports as four zeros.
TEST_F(MagickWandTest, ExtentWithOffsetFillsWithTheBackground) {
  TMagickWand wand;
  TPixelWand transparent, red;
  transparent.SetColor("transparent");
  red.SetColor("red");
  wand.SetBackgroundColor(transparent);
  wand.NewImage(2, 1, red);
  wand.SetImageBackgroundColor(transparent);
  wand.ExtentImage(3, 1, -1, 0);
  const std::vector<uint8_t> rgba = ExportRgba(wand);
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255}));
}

// Picks each call's command line: the first log line and every line after an empty separator.
// Doubles print with two decimals, enums by name, and another wand as "MW".
TEST_F(MagickWandTest, ArgumentFormats) {
  RedPicture p;
  TPixelWand black;
  black.SetColor("black");
  TMagickWand source;
  source.NewImage(1, 1, black);
  p.Wand.RotateImage(black, 90);
  p.Wand.CompositeImage(source, TCompositeOperator::SrcOverCompositeOp, 0, 1, 2);
  p.Wand.QuantizeImage(8, TColorspaceType::sRGBColorspace, 0, TDitherMethod::NoDitherMethod, 0);
  p.Wand.OpaquePaintImage(black, black, 2570, 0);
  p.Wand.SetImageProperty("jpeg:sampling-factor", "2x2,1x1,1x1");
  p.Wand.SetImageCompressionQuality(90);
  p.Wand.SetSize(640, 0);
  p.Wand.DespeckleImage();
  std::vector<std::string> commands;
  for (size_t i = 0; i < p.Log.Lines.size(); ++i)
    if (i == 0 || p.Log.Lines[i - 1].empty()) commands.push_back(p.Log.Lines[i]);
  EXPECT_EQ(commands, (std::vector<std::string>{
                          "MagickRotateImage PW 90.00",
                          "MagickCompositeImage MW SrcOver 0 1 2",
                          "MagickQuantizeImage 8 sRGB 0 No 0",
                          "MagickOpaquePaintImage PW PW 2570.00 0",
                          "MagickSetImageProperty jpeg:sampling-factor 2x2,1x1,1x1",
                          "MagickSetImageCompressionQuality 90",
                          "MagickSetSize 640 0",
                          "MagickDespeckleImage",
                      }));
  // The rotated picture is 3 × 4 with the black pixel composed at (1, 2).
  EXPECT_EQ(p.Wand.GetImageWidth(), 3u);
  EXPECT_EQ(p.Wand.GetImageHeight(), 4u);
}

// Setters log just the command and the separator: no timing and no summary.
TEST_F(MagickWandTest, QuickOperationsLogNoTimingAndNoSummary) {
  RedPicture p;
  p.Wand.SetImageCompressionQuality(75);
  EXPECT_EQ(p.Log.Lines, (std::vector<std::string>{"MagickSetImageCompressionQuality 75", ""}));
  p.Log.Lines.clear();
  TPixelWand white;
  white.SetColor("white");
  p.Wand.SetBackgroundColor(white);
  EXPECT_EQ(p.Log.Lines, (std::vector<std::string>{"MagickSetBackgroundColor", ""}));
}

// Names for the filter and the colourspace are looked up before the command line is logged, so a
// bad value leaves the log empty and the picture still 4 wide.
TEST_F(MagickWandTest, NameTableErrorsComeBeforeAnyLogLine) {
  RedPicture p;
  try {
    p.Wand.ResizeImage(8, 6, static_cast<TFilterType>(32));
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "FilterType error");
  }
  try {
    p.Wand.QuantizeImage(8, static_cast<TColorspaceType>(38), 0, TDitherMethod::NoDitherMethod, 0);
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "ColorspaceType error");
  }
  EXPECT_TRUE(p.Log.Lines.empty());
  EXPECT_EQ(p.Wand.GetImageWidth(), 4u);
}

// The message joins function, severity and description with blank CRLF lines. The log stops at the
// command line because the read threw before the timing was written.
TEST_F(MagickWandTest, ReadingAMissingFileFails) {
  test::TempDir dir;
  const std::string path = dir.file("missing.png");
  LogRecorder log;
  TMagickWand wand;
  wand.OnLog = log.Event();
  try {
    wand.ReadImage(path);
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    const std::string expected =
        "MagickReadImage failed\r\n\r\nBlobError\r\n\r\nunable to open image `" + path + "': No such file or directory";
    EXPECT_EQ(e.what(), expected);
  }
  // Nothing after the command line: no timing, no summary, no separator.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"MagickReadImage \"" + path + "\""}));
}

// The path holds a space, so the logged command quotes it. TBgra lists blue first, so {10, 20, 30}
// exports as RGB 30, 20, 10, and alpha 128 survives the read.
TEST_F(MagickWandTest, ReadsPngFilesAndBmpBlobs) {
  test::TempDir dir;
  TPngImage png(COLOR_RGBALPHA, 8, 2, 1);
  png.SetPixel(0, 0, TBgra{10, 20, 30, 255});
  png.SetPixel(1, 0, TBgra{40, 50, 60, 128});
  const std::string path = dir.file("in put.png");
  png.SaveToFile(path);
  LogRecorder log;
  TMagickWand wand;
  wand.OnLog = log.Event();
  wand.ReadImage(path);
  EXPECT_EQ(log.Lines[0], "MagickReadImage \"" + path + "\"");
  EXPECT_EQ(log.Lines[2], Summary(2, 1, "sRGB", "TrueColorAlpha", 8));
  EXPECT_EQ(ExportRgba(wand), (std::vector<uint8_t>{30, 20, 10, 255, 60, 50, 40, 128}));

  // A 24-bit BMP file image held in memory, as the thumbnail path reads it.
  std::string bmp("BM", 2);
  // Appends v as four bytes, low byte first, as BMP headers store them.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i));
  };
  auto put16 = [&](uint16_t v) {
    bmp += static_cast<char>(v);
    bmp += static_cast<char>(v >> 8);
  };
  // A 14-byte file header and a 40-byte info header: total size with 8 pixel bytes, the offset of
  // the pixel data, a 2 × 1 picture with one plane at 24 bits, no compression, and 8 bytes of
  // image data.
  put32(14 + 40 + 8);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(2);
  put32(1);
  put16(1);
  put16(24);
  put32(0);
  put32(8);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  bmp += std::string("\x01\x02\x03\x04\x05\x06\x00\x00", 8);  // blue, green, red per pixel
  TMagickWand fromBlob;
  fromBlob.OnLog = log.Event();
  log.Lines.clear();
  fromBlob.ReadImageBlob(bmp.data(), bmp.size());
  EXPECT_EQ(log.Lines[0], "MagickReadImageBlob " + std::to_string(bmp.size()));
  std::vector<uint8_t> rgb(6);
  fromBlob.ExportImagePixels(0, 0, 2, 1, "RGB", StorageType::CharPixel, rgb.data());
  // A 24-bit row is padded to a multiple of four bytes, so 6 pixel bytes take 8. Exporting in RGB
  // order reverses each pixel's stored blue, green, red.
  EXPECT_EQ(rgb, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
}

// The contents decide: a drawing script named .png has no decode delegate and is refused. A
// coder-prefixed text blob is refused too. A PNG signature followed by junk fails with the blob
// read's own function name.
TEST_F(MagickWandTest, RefusesInputThatIsNotAPictureItReads) {
  test::TempDir dir;
  // A drawing script: the library would execute it if it were handed the file.
  const std::string mvg = dir.file("image.png");
  test::WriteFile(mvg, "push graphic-context\nviewbox 0 0 1 1\nimage over 0,0 1,1 '/etc/passwd'\n");
  TMagickWand wand;
  try {
    wand.ReadImage(mvg);
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "MagickReadImage failed\r\n\r\nMissingDelegateError\r\n\r\n"
              "no decode delegate for this image format `" +
                  mvg + "'");
  }
  const std::string text = "label:hello";
  EXPECT_THROW(wand.ReadImageBlob(text.data(), text.size()), Exception);
  const std::string corrupt("\x89PNG\r\n\x1a\nnot really", 18);
  try {
    wand.ReadImageBlob(corrupt.data(), corrupt.size());
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("MagickReadImageBlob failed\r\n\r\n", 0), 0u) << e.what();
  }
}

// A damaged PNG names itself: the message keeps its shape (function, severity,
// description) and the description gives the decoder's reason and the file.
TEST_F(MagickWandTest, DamagedPngGivesTheDecodersReasonAndTheFile) {
  test::TempDir dir;
  TPngImage png(COLOR_RGB, 8, 64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      png.SetPixel(x, y, TBgra{uint8_t(x * 3), uint8_t(y * 5), uint8_t((x * y) & 0xFF), 255});
  const std::vector<uint8_t> good = png.SaveToMemory();
  const std::string bytes(good.begin(), good.end());
  // The CRC of a chunk is the 4 bytes after its data.
  const auto badCrc = [&](const std::string& Chunk) {
    std::string damaged = bytes;
    const size_t type = damaged.find(Chunk);
    // A chunk's length is the big-endian 4 bytes before its type. Its CRC follows the 4-byte type
    // and the data, hence type + 4 + length; XOR with 0x5a changes that byte.
    const size_t length = size_t(uint8_t(damaged[type - 4])) << 24 | size_t(uint8_t(damaged[type - 3])) << 16 |
                          size_t(uint8_t(damaged[type - 2])) << 8 | size_t(uint8_t(damaged[type - 1]));
    damaged[type + 4 + length] ^= 0x5a;
    return damaged;
  };
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Reason;
  };
  const TCase cases[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2), "Damaged PNG image (unexpected end of data)"},
      {"bad IDAT CRC", badCrc("IDAT"), "Damaged PNG image (IDAT: CRC error)"},
      {"bad IHDR CRC", badCrc("IHDR"), "Damaged PNG image (IHDR: CRC error)"},
  };
  // Each damaged form is read twice, once from a file so the message names the path and once from
  // memory.
  for (const TCase& c : cases) {
    const std::string path = dir.file(std::string(c.Name) + ".png");
    test::WriteFile(path, c.Bytes);
    TMagickWand wand;
    try {
      wand.ReadImage(path);
      ADD_FAILURE() << "read " << c.Name;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "MagickReadImage failed\r\n\r\nCorruptImageError\r\n\r\n" + c.Reason + " `" + path + "'")
          << c.Name;
    }
    // From memory there is no file to name; the reason is still given.
    try {
      wand.ReadImageBlob(c.Bytes.data(), c.Bytes.size());
      ADD_FAILURE() << "read " << c.Name;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "MagickReadImageBlob failed\r\n\r\nCorruptImageError\r\n\r\n" + c.Reason)
          << c.Name;
    }
  }
}

// A stop signal that says stop once it has been asked After times.
struct TCountingStop : TStopSignal {
  explicit TCountingStop(int After) : FAfter(After) {}
  // Every call counts one ask. From ask After + 1 on it says stop; e.g. with After 10 the eleventh
  // ask is the first true. Asked is mutable so the const Stopped can count.
  bool Stopped() const override { return ++Asked > FAfter; }
  mutable std::atomic<int> Asked{0};

 private:
  int FAfter;
};

// The library asks the signal while an operation runs, row by row, so a stop
// ends the operation in the middle with a failure; without a stop it goes on.
TEST_F(MagickWandTest, AStopSignalEndsAnOperationInTheMiddle) {
  // 1 << 30 asks are never reached, so that run never stops. Asks are counted from after NewImage,
  // so only those made during the scale are compared.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "going on");
    TCountingStop signal(stop ? 10 : 1 << 30);
    TMagickWand wand;
    wand.SetStopSignal(&signal);
    TPixelWand grey;
    grey.SetColor("grey");
    wand.NewImage(400, 300, grey);
    const int askedBefore = signal.Asked.load();
    if (stop) {
      EXPECT_THROW(wand.ScaleImage(200, 150), Exception);
      // It stopped soon after it was told, not at the end of the picture.
      EXPECT_LT(signal.Asked.load() - askedBefore, 100);
    } else {
      wand.ScaleImage(200, 150);
      EXPECT_EQ(wand.GetImageWidth(), 200u);
      EXPECT_GT(signal.Asked.load() - askedBefore, 10);
    }
  }
}

// The same fill, resize and same-size extent run with and without OnLog; pixels must match, and
// the log is empty exactly when no OnLog was set.
TEST_F(MagickWandTest, WithoutOnLogTheResultsAreTheSame) {
  std::vector<std::vector<uint8_t>> results;
  for (bool logging : {true, false}) {
    LogRecorder log;
    TMagickWand wand;
    if (logging) wand.OnLog = log.Event();
    FillRgba(wand, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128});
    wand.ResizeImage(4, 4, TFilterType::TriangleFilter);
    wand.ExtentImage(5, 5, 0, 0);
    results.push_back(ExportRgba(wand));
    EXPECT_EQ(log.Lines.empty(), !logging);
  }
  EXPECT_EQ(results[0], results[1]);
}

// A hex colour with an alpha byte is accepted; text that names no colour throws "PixelSetColor
// failed".
TEST_F(MagickWandTest, PixelSetColorRefusesTextThatIsNoColour) {
  TPixelWand pixel;
  pixel.SetColor("#10203040");
  try {
    pixel.SetColor("no such colour");
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "PixelSetColor failed");
  }
}

// Runs only for entry points the loaded library lacks. The command line is logged first, then the
// call throws "<name> missing" with nothing after it in the log.
TEST_F(MagickWandTest, FunctionsTheLibraryLacksReportMissingAfterTheCommandLine) {
  for (const char* name : {"MagickKuwaharaImage", "MagickKmeansImage"}) {
    if (binding::HasEntry(name)) continue;
    RedPicture p;
    try {
      if (std::string(name) == "MagickKuwaharaImage")
        p.Wand.KuwaharaImage(1, 0.5);
      else
        p.Wand.KmeansImage(4, 10, 0.01);
      FAIL() << "expected an error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string(name) + " missing");
    }
    ASSERT_EQ(p.Log.Lines.size(), 1u);
    EXPECT_EQ(p.Log.Lines[0].rfind(name, 0), 0u);
  }
}

// The whole fenv_t is compared byte for byte before and after a blur, so any rounding mode or
// exception flag left changed would show.
TEST_F(MagickWandTest, BlurKeepsTheFloatingPointEnvironment) {
  RedPicture p;
  std::fenv_t before;
  std::fegetenv(&before);
  p.Wand.BlurImage(1, 0.5);
  EXPECT_EQ(p.Log.Lines[0], "MagickBlurImage 1.00 0.50");
  std::fenv_t after;
  std::fegetenv(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// Flattening makes a new library handle that the wrapper swaps in, so Handle changes. The blue 1 ×
// 1 layer lands at the top left over red: the first pixel is blue, the second red.
TEST_F(MagickWandTest, MergeImageLayersReplacesTheHandle) {
  TMagickWand wand, layer;
  TPixelWand red, blue;
  red.SetColor("red");
  blue.SetColor("blue");
  wand.NewImage(2, 2, red);
  layer.NewImage(1, 1, blue);
  wand.AddImage(layer);
  const PMagickWand before = wand.Handle();
  wand.MergeImageLayers(TLayerMethod::FlattenLayer);
  EXPECT_NE(wand.Handle(), before);
  const std::vector<uint8_t> rgba = ExportRgba(wand);
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8),
            (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
}

// Either the installed library knows the operator, or the composite must fail with an OptionError
// in the usual message shape.
TEST_F(MagickWandTest, OperatorsTheInstalledLibraryLacksFailWithTheirName) {
  RedPicture p;
  TMagickWand source;
  TPixelWand black;
  black.SetColor("black");
  source.NewImage(1, 1, black);
  // "Freeze" exists from ImageMagick 7.1 on.
  try {
    p.Wand.CompositeImage(source, TCompositeOperator::FreezeCompositeOp, 0, 0, 0);
    SUCCEED() << "the installed library knows the operator";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("MagickCompositeImage failed\r\n\r\nOptionError\r\n\r\n", 0), 0u) << e.what();
  }
}

// Writing logs command, timing and separator only. The PNG is read back through TPngImage; the
// JPEG, written after setting sampling factors and quality, must start with the FF D8
// start-of-image marker.
TEST_F(MagickWandTest, WritesPngAndJpeg) {
  test::TempDir dir;
  RedPicture p;
  p.Wand.WriteImage(dir.file("out.png"));
  EXPECT_EQ(p.Log.Lines[0], "MagickWriteImage \"" + dir.file("out.png") + "\"");
  EXPECT_TRUE(IsTimingLine(p.Log.Lines[1]));
  EXPECT_EQ(p.Log.Lines[2], "");  // writing does not change the picture: no summary
  TPngImage back;
  back.LoadFromFile(dir.file("out.png"));
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.Pixel(0, 0).R, 255);
  const double factors[] = {2, 2, 1, 1, 1, 1};
  p.Wand.SetSamplingFactors(6, factors);
  p.Wand.SetImageCompressionQuality(90);
  p.Wand.WriteImage(dir.file("out.jpg"));
  const std::vector<uint8_t> jpeg = test::ReadFile(dir.file("out.jpg"));
  ASSERT_GE(jpeg.size(), 3u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
}

// Names that the library would read as a scene number, a frame or a format
// are written as they stand, each file in the format its extension names.
TEST_F(MagickWandTest, WriteImageTakesTheFileNameAsItStands) {
  test::TempDir dir;
  RedPicture p;
  // Percent codes, brackets and a "png:" prefix would each mean something special to the library;
  // here each file keeps its literal name and takes its format from the extension, so "png:d.bmp"
  // holds a BMP.
  const std::vector<std::string> names = {"a%d.png", "b[0].png", "c%s%x[1-2].jpg", "png:d.bmp"};
  for (const std::string& name : names) p.Wand.WriteImage(dir.file(name));
  std::set<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) written.insert(e.path().filename().string());
  EXPECT_EQ(written, std::set<std::string>(names.begin(), names.end()));
  const auto start = [&](const std::string& name, size_t n) {
    const std::vector<uint8_t> bytes = test::ReadFile(dir.file(name));
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(bytes.size(), n));
  };
  const std::vector<uint8_t> png{0x89, 'P', 'N', 'G'}, jpeg{0xFF, 0xD8, 0xFF}, bmp{'B', 'M'};
  EXPECT_EQ(start("a%d.png", 4), png);
  EXPECT_EQ(start("b[0].png", 4), png);
  EXPECT_EQ(start("c%s%x[1-2].jpg", 3), jpeg);
  EXPECT_EQ(start("png:d.bmp", 2), bmp);
  TPngImage back;
  back.LoadFromFile(dir.file("a%d.png"));
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.Pixel(3, 2).R, 255);
}

// An unknown extension, no extension, and a name whose ".png" belongs to a directory part each
// throw MissingDelegateError naming the full path, and nothing is written to the directory.
TEST_F(MagickWandTest, WriteImageRefusesAnExtensionWithoutEncoderAndWritesNothing) {
  test::TempDir dir;
  RedPicture p;
  for (const std::string& name : {std::string("picture.mvg"), std::string("picture"), std::string("x.png/y")}) {
    try {
      p.Wand.WriteImage(dir.file(name));
      ADD_FAILURE() << "wrote " << name;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "MagickWriteImage failed\r\n\r\nMissingDelegateError\r\n\r\n"
                "no encode delegate for this image format `" +
                    dir.file(name) + "'");
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// GetImageBlob logs command, timing and separator, with no summary. PNG32 gives the RGBA colour
// type even for opaque red; the JPEG blob begins with FF D8 and ends with FF D9.
TEST_F(MagickWandTest, GetImageBlobEncodesInTheFormatSet) {
  RedPicture p;
  p.Wand.SetImageFormat("PNG32");
  p.Log.Lines.clear();
  const std::vector<uint8_t> png = p.Wand.GetImageBlob();
  ASSERT_EQ(p.Log.Lines.size(), 3u);
  EXPECT_EQ(p.Log.Lines[0], "MagickGetImageBlob");
  EXPECT_TRUE(IsTimingLine(p.Log.Lines[1]));
  EXPECT_EQ(p.Log.Lines[2], "");
  TPngImage back;
  back.LoadFromMemory(png.data(), png.size());
  EXPECT_EQ(back.ColorType(), COLOR_RGBALPHA);  // PNG32 even for an opaque picture
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.Height(), 3);
  p.Wand.SetImageFormat("JPEG");
  const std::vector<uint8_t> jpeg = p.Wand.GetImageBlob();
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
}

// A 16-step red ramp on an opaque picture is quantized to at most 2 colours; the logged command
// names the dither method through DitherMethodToStr.
TEST_F(MagickWandTest, QuantizeWithEachDitherMethod) {
  std::vector<uint8_t> ramp;
  for (int x = 0; x < 16; ++x) ramp.insert(ramp.end(), {static_cast<uint8_t>(x * 16), 0, 0});
  // No dithering, and Floyd-Steinberg, which ImageMagick 6 offers only below its wand API.
  for (int method : {1, 3}) {
    SCOPED_TRACE(method);
    LogRecorder log;
    TMagickWand wand;
    test::FillRgb(wand, 16, 1, ramp);
    wand.OnLog = log.Event();
    wand.QuantizeImage(2, TColorspaceType::sRGBColorspace, 0, static_cast<TDitherMethod>(method), 0);
    EXPECT_EQ(log.Lines[0],
              "MagickQuantizeImage 2 sRGB 0 " + DitherMethodToStr(static_cast<TDitherMethod>(method)) + " 0");
    EXPECT_LE(wand.GetImageColors(), 2u);
  }
}

// Loading twice succeeds, and unloading twice is harmless. While unloaded, creating a wand throws
// "NewMagickWand missing"; after loading again, wands work as before.
TEST(ImageMagickLoader, StartsOnceAndAgainAfterStopping) {
  ASSERT_TRUE(LoadImageMagick());
  EXPECT_TRUE(LoadImageMagick());
  EXPECT_TRUE(ImageMagickLoaded());
  UnloadImageMagick();
  EXPECT_FALSE(ImageMagickLoaded());
  UnloadImageMagick();  // nothing to stop
  try {
    TMagickWand wand;
    FAIL() << "a wand needs the started library";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "NewMagickWand missing");
  }
  ASSERT_TRUE(LoadImageMagick());
  TMagickWand wand;
  TPixelWand red;
  red.SetColor("red");
  wand.NewImage(1, 1, red);
  EXPECT_EQ(wand.GetImageWidth(), 1u);
}

}  // namespace
}  // namespace brisolt
