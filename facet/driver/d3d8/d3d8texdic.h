// Native textures: a texture with its raster's levels as the Direct3D 8 device holds them, the
// form a texture dictionary's stream carries (standard functions 26 and 27; 25, the size, is
// d3d8device_NativeTextureSize).
#pragma once

#include <cstdint>

// (stream, texture, chunk size): the struct chunk with the fixed fields, the palette and each
// level's bytes. FALSE when a write or a lock fails.
int32_t d3d8texdic_NativeTextureWrite(void* stream, void* texture, int32_t size);
// (stream, Texture** out, chunk size): a new texture with one reference. The palette and levels
// are read whole before the raster is made, and level 0 must hold at least the pixels of the
// stored size. The levels load as they are when the device makes the same raster; every stored
// level size must be the level's.
// Otherwise, with conversion on, each level is rebuilt through an image (DXT blocks decoded);
// with it off the texture is refused. FALSE, with nothing left behind, on any failure.
int32_t d3d8texdic_NativeTextureRead(void* stream, void* textureOut, int32_t size);
// Off at start; nothing in the program turns it on.
void d3d8texdic_SetNativeConversion(int32_t enable);
