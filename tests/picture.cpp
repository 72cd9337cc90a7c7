/*
 * Turns pixel buffers of several layouts into Picture's top-first RGBA rows, reads and writes them
 * as PNG through libpng, and compares them with golden files. MatchesGolden resolves the golden
 * path. When TIDEWAKE_UPDATE_GOLDEN is "1", it rewrites the golden file from the actual picture.
 * Otherwise it loads the golden file and compares each pixel's largest channel difference against
 * the tolerance. On failure it writes the actual picture and a difference picture under the output
 * folder, named from the golden path.
 */
#include "picture.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// libpng reports through a long jump; nothing with a destructor lives between setjmp and its calls.
struct PngFile {
  // The file is closed here, outside Decode and Encode, because a longjmp out of libpng would skip
  // destructors inside them.
  FILE* file = nullptr;
  ~PngFile() {
    if (file != nullptr) std::fclose(file);
  }
};

// rows is owned by the caller so that no object with a destructor lives in this function; each row
// pointer points straight into picture->rgba, so libpng decodes in place.
bool Decode(FILE* file, Picture* picture, std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero again when libpng later reports an error; control comes back here,
  // frees the structures and returns false, possibly leaving picture partly filled.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // These transforms make every row 8-bit RGBA: palettes and small gray depths are expanded,
  // 16-bit samples are cut to 8, gray becomes RGB and a missing alpha is filled with 255.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // The transforms must be applied before the size is read, so the buffer holds 4 bytes per pixel.
  png_read_update_info(png, info);
  picture->width = static_cast<int>(png_get_image_width(png, info));
  picture->height = static_cast<int>(png_get_image_height(png, info));
  picture->rgba.assign(static_cast<size_t>(picture->width) * picture->height * 4, 0);
  rows->resize(static_cast<size_t>(picture->height));
  for (int y = 0; y < picture->height; ++y) (*rows)[y] = &picture->rgba[static_cast<size_t>(y) * picture->width * 4];
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool Encode(FILE* file, const Picture& picture, std::vector<png_bytep>* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Writes 8-bit RGBA, non-interlaced, from row pointers the caller prepared.
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string Stem(const std::string& golden) {
  std::string stem = golden;
  // For example, "facet/golden/first_frame.png" becomes "facet-golden-first_frame".
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0) stem.resize(stem.size() - 4);
  std::replace(stem.begin(), stem.end(), '/', '-');
  return stem;
}

}  // namespace

uint32_t Picture::At(int x, int y) const {
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  // Bytes {0x10, 0x20, 0x30, 0xFF} give 0xFF102030.
  return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

Picture PictureFromARGB(const uint32_t* pixels, int width, int height, int pitchInPixels) {
  // 0 means rows are packed with no padding.
  if (pitchInPixels == 0) pitchInPixels = width;
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y) * pitchInPixels + x];
      uint8_t* out = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
      out[0] = static_cast<uint8_t>(c >> 16);
      out[1] = static_cast<uint8_t>(c >> 8);
      out[2] = static_cast<uint8_t>(c);
      out[3] = static_cast<uint8_t>(c >> 24);
    }
  }
  return picture;
}

Picture PictureFromRGBA(const uint8_t* bytes, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  // bytes must hold width * height * 4 bytes.
  picture.rgba.assign(bytes, bytes + static_cast<size_t>(width) * height * 4);
  return picture;
}

Picture PictureFromOpaqueRGB(const uint8_t* pixels, int width, int height, int pitch, int bytesPerPixel) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytesPerPixel;
      // Bytes beyond the third in each pixel are ignored, and pitch skips any row padding.
      picture.rgba.insert(picture.rgba.end(), {p[0], p[1], p[2], 255});
    }
  return picture;
}

bool ReadPng(const std::string& path, Picture* picture) {
  PngFile file{std::fopen(path.c_str(), "rb")};
  if (file.file == nullptr) return false;
  std::vector<png_bytep> rows;
  return Decode(file.file, picture, &rows);
}

bool WritePng(const std::string& path, const Picture& picture) {
  std::error_code ignored;
  // A failure here is ignored; it shows up as fopen failing below.
  fs::create_directories(fs::path(path).parent_path(), ignored);
  PngFile file{std::fopen(path.c_str(), "wb")};
  if (file.file == nullptr) return false;
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    // libpng's row type is not const, but writing only reads the rows.
    rows[y] = const_cast<png_bytep>(&picture.rgba[static_cast<size_t>(y) * picture.width * 4]);
  }
  const bool written = Encode(file.file, picture, &rows);
  // A failing fclose can mean buffered data never reached the file; clearing the pointer keeps
  // PngFile from closing it again.
  const bool closed = std::fclose(file.file) == 0;
  file.file = nullptr;
  return written && closed;
}

std::string PictureOutputPath(const std::string& name) { return std::string(TIDEWAKE_PICTURES_OUT) + "/" + name; }

std::string GoldenPath(const std::string& golden) {
  return !golden.empty() && golden.front() == '/' ? golden : std::string(TIDEWAKE_TESTS_DIR) + "/" + golden;
}

::testing::AssertionResult MatchesGolden(const Picture& actual, const std::string& golden,
                                         PictureTolerance tolerance) {
  const std::string goldenPath = GoldenPath(golden);
  const std::string stem = Stem(golden);
  const char* update = std::getenv("TIDEWAKE_UPDATE_GOLDEN");
  // Update mode writes the golden file and succeeds without comparing anything.
  if (update != nullptr && std::string(update) == "1") {
    if (!WritePng(goldenPath, actual)) return ::testing::AssertionFailure() << "could not write " << goldenPath;
    return ::testing::AssertionSuccess() << "rewrote " << goldenPath;
  }
  const std::string actualPath = PictureOutputPath(stem + "-actual.png");
  Picture expected;
  if (!ReadPng(goldenPath, &expected)) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << "no golden picture " << goldenPath << " (the actual one is in "
                                         << actualPath << "; TIDEWAKE_UPDATE_GOLDEN=1 writes it)";
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    WritePng(actualPath, actual);
    return ::testing::AssertionFailure() << golden << " is " << expected.width << " x " << expected.height
                                         << ", the picture " << actual.width << " x " << actual.height << " ("
                                         << actualPath << ")";
  }
  // The difference picture starts as the golden one, so untouched pixels show it dimmed.
  Picture difference = expected;
  size_t differing = 0;
  int largest = 0;
  int firstX = -1, firstY = -1;
  const int channels = tolerance.compareAlpha ? 4 : 3;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * actual.width + x) * 4;
      int worst = 0;
      // Example with the default channel of 2: actual 100 against golden 97 gives worst 3, so the
      // pixel counts as differing.
      for (int c = 0; c < channels; ++c) worst = std::max(worst, std::abs(actual.rgba[at + c] - expected.rgba[at + c]));
      uint8_t* d = &difference.rgba[at];
      if (worst > tolerance.channel) {
        if (differing++ == 0) {
          firstX = x;
          firstY = y;
        }
        d[0] = 255;
        d[1] = d[2] = 0;
      } else {
        // Matching pixels are dimmed to a quarter of the golden brightness; differing ones are
        // pure red.
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] / 4);
      }
      d[3] = 255;
      largest = std::max(largest, worst);
    }
  }
  const size_t pixels = static_cast<size_t>(actual.width) * actual.height;
  // With the default share of 0, any differing pixel fails; with 0.001 over 10000 pixels, up to 10
  // may differ.
  if (static_cast<double>(differing) <= tolerance.differingShare * static_cast<double>(pixels)) {
    return ::testing::AssertionSuccess();
  }
  const std::string differencePath = PictureOutputPath(stem + "-difference.png");
  WritePng(actualPath, actual);
  WritePng(differencePath, difference);
  char first[64];
  // Shows the first differing pixel in row order, in the 0xAARRGGBB form of At.
  std::snprintf(first, sizeof first, "0x%08X, golden 0x%08X", actual.At(firstX, firstY), expected.At(firstX, firstY));
  return ::testing::AssertionFailure() << differing << " of " << pixels << " pixels of " << golden
                                       << " differ by more than " << tolerance.channel << " (largest " << largest
                                       << "; first at " << firstX << ", " << firstY << ": " << first << "); see "
                                       << actualPath << " and " << differencePath;
}
