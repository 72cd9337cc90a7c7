// BMP toolkit: Windows bitmap files into engine images (1, 4, 8, 15, 16, 24 and
// 32 bits, 8-bit run-length, 12-, 40- and longer info headers) and images out
// as 24-bit files. Registered with the image formats as "bmp".
#pragma once

#include <cstdint>

struct Image;
struct Stream;

// Plugin id of the toolkit in error records.
constexpr int32_t RTBMP_PLUGIN_ID = 0x19D;

// Header forms for the sizing routines.
enum BMPHeaderKind : int32_t {
  BMP_HEADER_INFO = 1,  // 40-byte info header
  BMP_HEADER_CORE = 2,  // 12-byte info header
};

// 1 and 4 bits give a 4-bit image, 8 bits an 8-bit one, the rest 32 bits. Null
// with a report for a file that cannot be opened or read, is not a bitmap, or
// holds a form the reader does not take.
Image* rtbmp_ImageRead(const char* name);
// Depth 4, 8 or 32 as a 24-bit file; null with a report when any open or write fails.
Image* rtbmp_ImageWrite(Image* image, const char* name);

// One file row (bottom row first in the file) into image row `row`. False
// (error 0x80000008) for a pair of file bits and image depth it has no conversion for.
int32_t rtbmp_RowConvert(Image* image, int32_t row, const uint8_t* fileRow, int32_t fileBits);

int32_t rtbmp_FileHeaderSize(int32_t kind);
int32_t rtbmp_InfoHeaderSize(int32_t kind);
int32_t rtbmp_HeadersSize(int32_t kind);
// Bytes of a file row: width x bits rounded up to whole 32-bit words; 0 for an unknown kind.
int64_t rtbmp_RowBytes(int32_t kind, int32_t bits, int32_t width);
// The rows of a 24-bit file, bottom row first, each padded to 4 bytes.
Stream* rtbmp_PixelsWrite(Stream* stream, int32_t width, int32_t height, int32_t bits, const Image* image);
