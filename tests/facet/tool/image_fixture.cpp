/*
 * Builds BMP and PNG files in memory for image-reader tests, and adds helpers to read and write
 * whole files, find a PNG chunk, give each test its own temporary folder and look up a decoded
 * pixel's colour. BMP bytes are put together field by field in little-endian order. PNG bytes come
 * from libpng writing through a callback that appends to a vector. pngChunkAt walks chunk lengths
 * starting just past the signature.
 */
#include "facet/tool/image_fixture.h"

#include <png.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "facet/core/baimage.h"
#include "temp_folder.h"

namespace {

// Writes only the low 16 bits, low byte first. Higher bits are dropped, so a width of 70000 would
// be stored as 4464.
void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// libpng's write callback. The io pointer is the output vector handed to png_set_write_fn, and
// each piece libpng emits is appended in order.
void appendPng(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Nothing is buffered between writes, so a flush has nothing to do.
void flushPng(png_structp) {}

}  // namespace

std::vector<uint8_t> BmpFile::bytes() const {
  // A 12-byte info header is the core layout, with 16-bit sizes and 3-byte palette entries. Any
  // other size gets the full field set below.
  const bool core = infoSize == 12;
  const uint32_t paletteBytes = static_cast<uint32_t>(palette.size()) * (core ? 3u : 4u);
  // When pixelOffset is negative, pixels start right after the 14-byte file header, the info
  // header and the palette. For example, 40 plus two 4-byte entries gives 14 + 40 + 8 = 62.
  const uint32_t offset =
      pixelOffset >= 0 ? static_cast<uint32_t>(pixelOffset) : 14 + infoSize + paletteBytes;
  std::vector<uint8_t> out = {'B', 'M'};
  // The file-size field is the pixel offset plus the pixel bytes.
  putU32(out, offset + static_cast<uint32_t>(pixels.size()));
  putU32(out, 0);
  putU32(out, offset);
  putU32(out, infoSize);
  if (core) {
    put16(out, static_cast<uint32_t>(width));
    put16(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, bits);
  } else {
    putU32(out, static_cast<uint32_t>(width));
    putU32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, bits);
    putU32(out, compression);
    putU32(out, static_cast<uint32_t>(pixels.size()));
    putU32(out, 2835);
    putU32(out, 2835);
    putU32(out, coloursUsed);
    putU32(out, 0);
    // Sizes the header to exactly infoSize bytes past the file header. A larger size, such as 108,
    // is zero-filled, and a size under 40 cuts back the fields just written.
    out.resize(14 + infoSize, 0);
  }
  for (const auto& entry : palette) {
    out.push_back(entry[2]);
    out.push_back(entry[1]);
    out.push_back(entry[0]);
    // Core palette entries have no fourth byte.
    if (!core) out.push_back(0);
  }
  // A pixelOffset past the palette is reached with zero bytes, leaving a gap before the pixels.
  if (out.size() < offset) out.resize(offset, 0);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::vector<uint8_t> PngFile::bytes() const {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back to this point. The test is then marked failed and an
  // empty vector is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(png, &out, appendPng, flushPng);
  png_set_IHDR(png, info, width, height, bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  for (const auto& e : palette) plte.push_back({e[0], e[1], e[2]});
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  std::vector<uint8_t> trns = alphas;
  png_color_16 colour = {};
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  if (transparentGrey >= 0) {
    colour.gray = colour.red = colour.green = colour.blue = static_cast<png_uint_16>(transparentGrey);
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  std::vector<png_bytep> table;
  // png_write_image takes non-const row pointers, so the rows are copied and the table points into
  // the copy.
  std::vector<std::vector<uint8_t>> copy = rows;
  for (auto& row : copy) table.push_back(row.data());
  png_write_image(png, table.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t pngChunkAt(const std::vector<uint8_t>& png, const char* type) {
  // Skips the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type, the data
  // and a 4-byte CRC, hence the step of 12 + length.
  size_t at = 8;
  // Stops once fewer than 8 bytes remain for a length and type, so a truncated file gives npos
  // rather than a read past the end.
  while (at + 8 <= png.size()) {
    const uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) |
                            png[at + 3];
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
    at += 12 + length;
  }
  return std::string::npos;
}

void ImageFileTest::SetUp() {
  EngineTest::SetUp();
  folder = MakeTempFolder("images");
  // An empty name means the folder could not be made. The test stops here, and TearDown then has
  // nothing to remove.
  ASSERT_FALSE(folder.empty());
}

void ImageFileTest::TearDown() {
  // Removes the folder together with every file the test wrote into it.
  if (!folder.empty()) std::filesystem::remove_all(folder);
  EngineTest::TearDown();
}

std::array<uint8_t, 4> pixelColour(const Image* image, int32_t x, int32_t y) {
  const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
  // A 32-bit image holds 4 bytes per pixel. Below 32 bits, each pixel is one byte that indexes a
  // 4-byte palette entry.
  const uint8_t* c = image->depth == 32 ? row + 4 * x : image->palette + 4 * row[x];
  return {c[0], c[1], c[2], c[3]};
}
