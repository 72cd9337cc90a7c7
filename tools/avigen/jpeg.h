// A baseline JPEG writer for the frames of MJPEG movies: 4:4:4 YCbCr (JFIF's full-range
// colours), the example quantisation tables scaled by a quality and the example Huffman tables,
// all written into each picture so that it decodes on its own.
#pragma once

#include <cstdint>
#include <vector>

// rgb: width * height pixels, red, green, blue, rows top to bottom. quality 1 to 100.
// False for an empty picture, one over 65535 pixels a side or a short pixel array.
bool AvigenEncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                      std::vector<uint8_t>& jpeg);
