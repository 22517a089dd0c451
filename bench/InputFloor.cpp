// input_floor: the least work any conversion of a set of games must do: every
// PNG named on the command line decoded once by libpng to 8-bit pixels, every
// SVG parsed and rendered once by librsvg at its own size. The speed figures
// compare a Convert All against this floor, both as whole processes.
//
//   input_floor FILE...     (prints the files, pixels and milliseconds)
#include <png.h>
#include <librsvg/rsvg.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadAll(const char* Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + Path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes a PNG to 8-bit pixels as a converter must; returns the pixel count.
uint64_t DecodePng(const char* Path) {
  const std::vector<unsigned char> bytes = ReadAll(Path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw std::runtime_error(std::string(Path) + ": " + image.message);
  image.format &= ~(PNG_FORMAT_FLAG_LINEAR | PNG_FORMAT_FLAG_COLORMAP);  // its own channels, 8 bits
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    throw std::runtime_error(std::string(Path) + ": " + image.message);
  return uint64_t{image.width} * image.height;
}

// Parses an SVG and renders it at its own size; returns the pixel count.
uint64_t RenderSvg(const char* Path) {
  const std::vector<unsigned char> bytes = ReadAll(Path);
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (!handle) throw std::runtime_error(std::string(Path) + ": " + (error ? error->message : "unreadable SVG"));
  rsvg_handle_set_dpi(handle, 96.0);
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width <= 0 || height <= 0) {
    g_object_unref(handle);
    throw std::runtime_error(std::string(Path) + ": no size in pixels");
  }
  const int w = static_cast<int>(std::lround(width)), h = static_cast<int>(std::lround(height));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width, height};
  const bool drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (!drawn) throw std::runtime_error(std::string(Path) + ": " + (error ? error->message : "not rendered"));
  return uint64_t{static_cast<unsigned>(w)} * static_cast<unsigned>(h);
}

bool EndsWith(const std::string& Text, const char* End) {
  const std::string end(End);
  if (Text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(Text[Text.size() - end.size() + i])) != end[i]) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  uint64_t pngPixels = 0, svgPixels = 0;
  int pngs = 0, svgs = 0;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string path = argv[i];
      if (EndsWith(path, ".png")) {
        pngPixels += DecodePng(argv[i]);
        ++pngs;
      } else if (EndsWith(path, ".svg")) {
        svgPixels += RenderSvg(argv[i]);
        ++svgs;
      } else {
        throw std::runtime_error(path + ": neither .png nor .svg");
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "input_floor: %s\n", e.what());
    return 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d PNG (%.1f Mpixel) decoded, %d SVG (%.1f Mpixel) rendered in %.0f ms\n", pngs, pngPixels / 1e6, svgs,
              svgPixels / 1e6, ms);
  return 0;
}
