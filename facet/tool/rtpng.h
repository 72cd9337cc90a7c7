// PNG toolkit: PNG files into engine images and images out as PNG files,
// through libpng with the engine's memory and streams. The game registers the
// reader as "png"; the writer is there for the tools.
#pragma once

#include <cstdint>

struct Image;

// Plugin id of the toolkit in error records.
constexpr int32_t RTPNG_PLUGIN_ID = 0x10D;

// Grey gives an 8-bit image with a grey-ramp palette, palette files a 4- or
// 8-bit image, colour and alpha files a 32-bit one (16-bit channels cut to 8).
// Null with a report for a file that cannot be opened or decoded.
Image* rtpng_ImageRead(const char* name);
// Depth 4 or 8 as a palette file with every entry's alpha, 32 as RGBA; null with
// a report when the file cannot be opened or written.
Image* rtpng_ImageWrite(Image* image, const char* name);
