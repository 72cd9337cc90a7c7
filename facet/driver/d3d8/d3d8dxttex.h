// DXT (S3TC) blocks and ".dds" files: the block decoders turn 4 x 4 blocks into 32-bit RGBA
// pixels for devices that cannot take a compressed format; the reader makes a texture of a
// ".dds" file, cube textures included.
#pragma once

#include <cstdint>

struct Raster;
struct Texture;

// Whole blocks only: width / 4 by height / 4 blocks, nothing when either side is below 4. The
// destination holds rows of width x 4 bytes (red, green, blue, alpha).
// DXT1: 1 when some pixel took the transparent colour, else 0.
int32_t d3d8dxttex_DecodeDXT1(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source);
// DXT2 and DXT3: explicit 4-bit alpha.
void d3d8dxttex_DecodeDXT3(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source);
// DXT4 and DXT5: interpolated alpha.
void d3d8dxttex_DecodeDXT5(int32_t width, int32_t height, uint8_t* destination, const uint8_t* source);
// The alpha bytes of one 4 x 4 block at `destination` (rows `pitch` pixels apart) from an 8-byte
// interpolated alpha block; `kept` are the bits of each pixel (as a little-endian word) that stay,
// 0x00FFFFFF to keep the colour.
void d3d8dxttex_DecodeAlphaBlock(uint8_t* destination, const uint8_t* block, int32_t pitch, uint32_t kept);

int32_t d3d8dxttex_RasterIsCompressed(Raster* raster);

// Tries each folder of the image search path (or the name's own folder) with ".dds" appended.
Texture* d3d8dxttex_TextureReadDDS(const char* name);
Texture* d3d8dxttex_ReadDDSFile(const char* name, const char* path);
