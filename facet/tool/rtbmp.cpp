#include "facet/tool/rtbmp.h"

#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"

namespace {

constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr uint32_t FILE_HEADER_SIZE = 14;
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t CORE_HEADER_SIZE = 12;

constexpr int32_t BAERR_NOCONVERSION = static_cast<int32_t>(0x80000008);

// A run-length file says nothing of how much data follows and its image is cleared first,
// so its size is bounded: 2^26 pixels.
constexpr int64_t MAX_RUNLENGTH_PIXELS = int64_t{1} << 26;

void report(int32_t code) { baerr_Record(RTBMP_PLUGIN_ID, code); }

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

bool readAll(Stream* stream, void* buffer, uint32_t length) {
  if (bastream_Read(stream, buffer, length) == length) return true;
  report(BAERR_READ);
  return false;
}

struct Header {
  uint32_t pixelOffset;
  uint32_t infoSize;
  int32_t width;
  int32_t height;
  uint32_t bits;
  uint32_t compression;
  uint32_t coloursUsed;
};

// Both headers; the stream then stands after the info header, whatever its size.
bool readHeaders(Stream* stream, Header* h) {
  uint8_t bytes[FILE_HEADER_SIZE + 4] = {};  // the file header and the info header's size
  if (bastream_Read(stream, bytes, 4) != 4 || u16(bytes) != BMP_SIGNATURE) {
    report(BAERR_INVALIDTYPE);
    return false;
  }
  if (!readAll(stream, bytes + 4, FILE_HEADER_SIZE)) return false;
  h->pixelOffset = u32(bytes + 10);
  h->infoSize = u32(bytes + 14);
  if (h->infoSize < CORE_HEADER_SIZE) {
    report(BAERR_INVALIDTYPE);
    return false;
  }
  uint8_t info[INFO_HEADER_SIZE] = {};
  const uint32_t take = h->infoSize < INFO_HEADER_SIZE ? h->infoSize : INFO_HEADER_SIZE;
  if (!readAll(stream, info + 4, take - 4)) return false;
  if (h->infoSize > take && bastream_Skip(stream, h->infoSize - take) == nullptr) {
    report(BAERR_READ);
    return false;
  }
  if (h->infoSize == CORE_HEADER_SIZE) {
    h->width = static_cast<int16_t>(u16(info + 4));
    h->height = static_cast<int16_t>(u16(info + 6));
    h->bits = u16(info + 10);
    h->compression = 0;
    h->coloursUsed = 0;
  } else {
    h->width = static_cast<int32_t>(u32(info + 4));
    h->height = static_cast<int32_t>(u32(info + 8));
    h->bits = u16(info + 14);
    h->compression = u32(info + 16);
    h->coloursUsed = u32(info + 32);
  }
  return true;
}

// The file depths some row conversion takes.
bool convertibleDepth(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

int32_t imageDepth(uint32_t bits) {
  if (bits == 1 || bits == 4) return 4;
  if (bits == 8) return 8;
  return 32;
}

// Bits a pixel takes in the file: a 15-bit pixel is a 16-bit word, as its conversion reads it.
uint32_t storedBits(uint32_t bits) { return bits == 15 ? 16 : bits; }

// Bytes of the file's pixels in one row (without the padding to 4).
int64_t rowDataBytes(const Header& h) { return (int64_t{h.width} * storedBits(h.bits) + 7) / 8; }

// The file's palette into `palette` (red, green, blue, 255); the bytes read in *consumed.
bool readPalette(Stream* stream, const Header& h, uint8_t palette[256 * 4], uint32_t* consumed) {
  const uint32_t most = 1u << h.bits;
  const uint32_t entries =
      h.infoSize != CORE_HEADER_SIZE && h.coloursUsed > 0 && h.coloursUsed <= most ? h.coloursUsed : most;
  uint32_t entrySize = 0;
  if (h.infoSize == CORE_HEADER_SIZE) {
    entrySize = 3;
  } else if (h.infoSize == INFO_HEADER_SIZE) {
    entrySize = 4;
  } else {
    report(BAERR_BADDEPTH);
    return false;
  }
  uint8_t bytes[256 * 4];
  if (!readAll(stream, bytes, entries * entrySize)) return false;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = bytes + i * entrySize;
    palette[4 * i + 0] = e[2];
    palette[4 * i + 1] = e[1];
    palette[4 * i + 2] = e[0];
    palette[4 * i + 3] = 255;
  }
  *consumed = entries * entrySize;
  return true;
}

bool convertOrReport(Image* image, int32_t row, const uint8_t* fileRow, uint32_t bits) {
  // The conversion records its own error when it has none for these bits.
  return rtbmp_RowConvert(image, row, fileRow, static_cast<int32_t>(bits)) != 0;
}

// The file's rows, bottom row first, in a block grown as they arrive: a short file
// that claims a huge picture costs no more memory than the bytes it holds. Null,
// with the error recorded, when the rows are cut short or memory runs out.
uint8_t* readPlainRows(Stream* stream, const Header& h, uint32_t rowBytes) {
  const int64_t total = int64_t{rowBytes} * h.height;
  int64_t capacity = 0;
  uint8_t* block = nullptr;
  for (int64_t at = 0; at < total; at += rowBytes) {
    if (at + rowBytes > capacity) {
      const int64_t grown = std::min(total, std::max({capacity * 2, int64_t{64 * 1024}, at + rowBytes}));
      auto* bigger = static_cast<uint8_t*>(bamemory_Realloc(block, static_cast<size_t>(grown)));
      if (bigger == nullptr) {
        bamemory_Free(block);
        baerr_ErrorCode(BAERR_NOMEM, static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX)));
        report(BAERR_NOMEM);
        return nullptr;
      }
      block = bigger;
      capacity = grown;
    }
    if (!readAll(stream, block + at, rowBytes)) {
      bamemory_Free(block);
      return nullptr;
    }
  }
  return block;
}

bool convertRows(Image* image, const Header& h, const uint8_t* rows, uint32_t rowBytes) {
  for (int32_t i = 0; i < h.height; ++i) {
    if (!convertOrReport(image, h.height - 1 - i, rows + size_t{rowBytes} * static_cast<size_t>(i), h.bits)) {
      return false;
    }
  }
  return true;
}

// 8-bit run-length: pairs (count, value); count 0 escapes to end of row (0), end of
// picture (1), position delta (2, not taken) or an absolute run of `value` bytes.
bool readRunLength(Stream* stream, Image* image, const Header& h, uint8_t* row, uint32_t rowBytes) {
  const auto limit = static_cast<uint32_t>(rowDataBytes(h));
  std::memset(image->pixels, 0, static_cast<size_t>(image->stride) * static_cast<size_t>(image->height));
  std::memset(row, 0, rowBytes);
  uint32_t at = 0;
  int32_t r = 0;
  while (r < h.height) {
    uint8_t pair[2];
    if (!readAll(stream, pair, 2)) return false;
    const uint32_t count = pair[0];
    const uint32_t value = pair[1];
    if (count != 0) {
      if (count > limit - at) {
        report(BAERR_READ);
        return false;
      }
      std::memset(row + at, static_cast<int>(value), count);
      at += count;
    } else if (value == 0 || value == 1) {
      if (!convertOrReport(image, h.height - 1 - r, row, h.bits)) return false;
      if (value == 1) break;
      ++r;
      at = 0;
      std::memset(row, 0, rowBytes);
    } else if (value == 2) {
      report(BAERR_BADDEPTH);
      return false;
    } else {
      if (value > limit - at) {
        report(BAERR_READ);
        return false;
      }
      if (!readAll(stream, row + at, value)) return false;
      at += value;
      uint8_t pad;
      if ((value & 1) != 0 && !readAll(stream, &pad, 1)) return false;
    }
  }
  return true;
}

Image* readImage(Stream* stream) {
  Header h = {};
  if (!readHeaders(stream, &h)) return nullptr;
  if (h.compression == 2) {
    report(BAERR_BADDEPTH);
    return nullptr;
  }
  // Refused before rows are sized from it: a depth of thousands of bits makes gigabyte rows.
  if (!convertibleDepth(h.bits)) {
    report(BAERR_NOCONVERSION);
    return nullptr;
  }
  // Top-down files (height below 0) and empty ones are not taken; rows must fit a 32-bit size.
  const int64_t rowBytes64 = rtbmp_RowBytes(BMP_HEADER_INFO, static_cast<int32_t>(storedBits(h.bits)), h.width);
  if (h.width <= 0 || h.height <= 0 || rowBytes64 <= 0 || rowBytes64 > INT32_MAX ||
      int64_t{h.width} * 4 > INT32_MAX / h.height) {
    report(BAERR_INVALIDPARAM);
    return nullptr;
  }
  // Run-length rows are bytes of 8-bit pixels; a 24-bit file is read raw whatever it says.
  const bool runLength = h.compression == 1 && h.bits == 8;
  if (runLength && int64_t{h.width} * h.height > MAX_RUNLENGTH_PIXELS) {
    report(BAERR_INVALIDPARAM);
    return nullptr;
  }
  if (h.compression != 0 && !runLength && h.bits != 24) {
    report(BAERR_BADDEPTH);
    return nullptr;
  }

  uint8_t palette[256 * 4] = {};
  uint64_t consumed = FILE_HEADER_SIZE + uint64_t{h.infoSize};
  if (h.bits <= 8) {
    uint32_t paletteBytes = 0;
    if (!readPalette(stream, h, palette, &paletteBytes)) return nullptr;
    consumed += paletteBytes;
  }
  if (h.pixelOffset < consumed) {
    report(BAERR_INVALIDPARAM);
    return nullptr;
  }
  if (h.pixelOffset > consumed && bastream_Skip(stream, static_cast<uint32_t>(h.pixelOffset - consumed)) == nullptr) {
    report(BAERR_READ);
    return nullptr;
  }

  // Plain rows are read whole before the picture is made, so its size is only taken
  // from a file that holds it.
  const auto rowBytes = static_cast<uint32_t>(rowBytes64);
  uint8_t* rows = nullptr;
  if (!runLength) {
    rows = readPlainRows(stream, h, rowBytes);
    if (rows == nullptr) return nullptr;
  }
  Image* image = baimage_Create(h.width, h.height, imageDepth(h.bits));
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    bamemory_Free(rows);
    return nullptr;
  }
  if (image->palette != nullptr) {
    const size_t bytes = size_t{4} << image->depth;
    std::memcpy(image->palette, palette, bytes);
  }
  bool read = false;
  if (runLength) {
    auto* row = static_cast<uint8_t*>(bamemory_Malloc(rowBytes));
    if (row == nullptr) {
      baerr_ErrorCode(BAERR_NOMEM, static_cast<int32_t>(rowBytes));
      report(BAERR_NOMEM);
    } else {
      read = readRunLength(stream, image, h, row, rowBytes);
      bamemory_Free(row);
    }
  } else {
    read = convertRows(image, h, rows, rowBytes);
    bamemory_Free(rows);
  }
  if (!read) {
    baimage_Destroy(image);
    return nullptr;
  }
  return image;
}

// Colour of pixel x of an image row as red, green, blue.
void pixelColour(const Image* image, const uint8_t* row, int32_t x, uint8_t out[3]) {
  const uint8_t* c = image->depth == 32 ? row + 4 * x : image->palette + 4 * row[x];
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
}

Stream* writeHeaders(Stream* stream, const Image* image) {
  uint8_t bytes[FILE_HEADER_SIZE + INFO_HEADER_SIZE] = {'B', 'M'};
  const int64_t fileSize = rtbmp_RowBytes(BMP_HEADER_INFO, 24, image->width) * image->height +
                           rtbmp_HeadersSize(BMP_HEADER_INFO);
  put32(bytes + 2, static_cast<uint32_t>(fileSize));
  put32(bytes + 10, FILE_HEADER_SIZE + INFO_HEADER_SIZE);
  put32(bytes + 14, INFO_HEADER_SIZE);
  put32(bytes + 18, static_cast<uint32_t>(image->width));
  put32(bytes + 22, static_cast<uint32_t>(image->height));
  put16(bytes + 26, 1);
  put16(bytes + 28, 24);
  return bastream_Write(stream, bytes, sizeof(bytes));
}

}  // namespace

int32_t rtbmp_RowConvert(Image* image, int32_t row, const uint8_t* fileRow, int32_t fileBits) {
  if (row < 0 || row >= image->height) {
    report(BAERR_INVALIDPARAM);
    return 0;
  }
  uint8_t* out = image->pixels + static_cast<size_t>(row) * static_cast<size_t>(image->stride);
  const int32_t width = image->width;
  const uint8_t* palette = image->palette;
  const uint32_t key = static_cast<uint32_t>(image->depth) | (static_cast<uint32_t>(fileBits) << 8);
  auto setColour = [&](int32_t x, uint8_t red, uint8_t green, uint8_t blue) {
    out[4 * x + 0] = red;
    out[4 * x + 1] = green;
    out[4 * x + 2] = blue;
    out[4 * x + 3] = 255;
  };
  auto setEntry = [&](int32_t x, uint32_t index) { std::memcpy(out + 4 * x, palette + 4 * index, 4); };
  switch (key) {
    case 0x104:
    case 0x108:
      for (int32_t x = 0; x < width; ++x) out[x] = (fileRow[x >> 3] >> (7 - (x & 7))) & 1;
      return 1;
    case 0x404:
    case 0x408:
      for (int32_t x = 0; x < width; ++x) out[x] = (fileRow[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0xF;
      return 1;
    case 0x808:
      std::memcpy(out, fileRow, static_cast<size_t>(width));
      return 1;
    case 0x120:
    case 0x420:
    case 0x820:
      // A 32-bit image has a palette only when its caller gave it one.
      if (palette == nullptr) break;
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t index = key == 0x120   ? (fileRow[x >> 3] >> (7 - (x & 7))) & 1
                               : key == 0x420 ? (fileRow[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0xF
                                              : fileRow[x];
        setEntry(x, index);
      }
      return 1;
    case 0xF20:
    case 0x1020:
      // Uncompressed 16-bit rows are 5-5-5 as 15-bit ones are.
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = u16(fileRow + 2 * x);
        setColour(x, static_cast<uint8_t>((p >> 7) & 0xF8), static_cast<uint8_t>((p >> 2) & 0xF8),
                  static_cast<uint8_t>((p << 3) & 0xFF));
      }
      return 1;
    case 0x1820:
      for (int32_t x = 0; x < width; ++x) setColour(x, fileRow[3 * x + 2], fileRow[3 * x + 1], fileRow[3 * x]);
      return 1;
    case 0x2020:
      for (int32_t x = 0; x < width; ++x) setColour(x, fileRow[4 * x + 2], fileRow[4 * x + 1], fileRow[4 * x]);
      return 1;
    default:
      break;
  }
  report(BAERR_NOCONVERSION);
  return 0;
}

Image* rtbmp_ImageRead(const char* name) {
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_READ, name);
  if (stream == nullptr) return nullptr;
  Image* image = readImage(stream);
  bastream_Close(stream, nullptr);
  return image;
}

Image* rtbmp_ImageWrite(Image* image, const char* name) {
  if (image->depth != 4 && image->depth != 8 && image->depth != 32) {
    report(BAERR_BADDEPTH);
    return nullptr;
  }
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_WRITE, name);
  if (stream == nullptr) return nullptr;
  const bool written = writeHeaders(stream, image) != nullptr &&
                       rtbmp_PixelsWrite(stream, image->width, image->height, 24, image) != nullptr;
  const bool closed = bastream_Close(stream, nullptr) != 0;
  if (!written || !closed) {
    report(BAERR_WRITE);
    return nullptr;
  }
  return image;
}

Stream* rtbmp_PixelsWrite(Stream* stream, int32_t width, int32_t height, int32_t bits, const Image* image) {
  if (bits != 24) {
    report(BAERR_BADDEPTH);
    return nullptr;
  }
  const auto rowBytes = static_cast<size_t>(rtbmp_RowBytes(BMP_HEADER_INFO, bits, width));
  // One row per write; without room for a row, one pixel per write.
  auto* buffer = static_cast<uint8_t*>(bamemory_Malloc(rowBytes));
  bool ok = true;
  for (int32_t y = height - 1; ok && y >= 0; --y) {
    const uint8_t* row = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
    if (buffer != nullptr) {
      std::memset(buffer, 0, rowBytes);
      uint8_t rgb[3];
      for (int32_t x = 0; x < width; ++x) {
        pixelColour(image, row, x, rgb);
        buffer[3 * x + 0] = rgb[2];
        buffer[3 * x + 1] = rgb[1];
        buffer[3 * x + 2] = rgb[0];
      }
      ok = bastream_Write(stream, buffer, static_cast<uint32_t>(rowBytes)) != nullptr;
      continue;
    }
    for (int32_t x = 0; ok && x < width; ++x) {
      uint8_t rgb[3];
      pixelColour(image, row, x, rgb);
      const uint8_t bgr[3] = {rgb[2], rgb[1], rgb[0]};
      ok = bastream_Write(stream, bgr, 3) != nullptr;
    }
    const uint8_t zeros[3] = {};
    const auto padding = static_cast<uint32_t>(rowBytes - 3 * static_cast<size_t>(width));
    if (ok && padding > 0) ok = bastream_Write(stream, zeros, padding) != nullptr;
  }
  bamemory_Free(buffer);
  return ok ? stream : nullptr;
}

int32_t rtbmp_FileHeaderSize(int32_t kind) {
  return kind == BMP_HEADER_INFO || kind == BMP_HEADER_CORE ? static_cast<int32_t>(FILE_HEADER_SIZE) : 0;
}

int32_t rtbmp_InfoHeaderSize(int32_t kind) {
  if (kind == BMP_HEADER_INFO) return INFO_HEADER_SIZE;
  if (kind == BMP_HEADER_CORE) return CORE_HEADER_SIZE;
  return 0;
}

int32_t rtbmp_HeadersSize(int32_t kind) { return rtbmp_FileHeaderSize(kind) + rtbmp_InfoHeaderSize(kind); }

int64_t rtbmp_RowBytes(int32_t kind, int32_t bits, int32_t width) {
  if (kind != BMP_HEADER_INFO && kind != BMP_HEADER_CORE) return 0;
  return (int64_t{bits} * width + 31) / 32 * 4;
}
