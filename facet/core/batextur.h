// Textures and texture dictionaries: the engine module's registration.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"

struct Raster;
struct TexDictionary;

// A raster with its sampling settings.
struct Texture {
  Raster* raster;  // owned: destroyed with the texture
  TexDictionary* dictionary;
  LLLink dictionaryLink;
  char name[32];
  char mask[32];
  uint32_t filterAddressing;  // bits 0-7 filter mode, 8-11 address U, 12-15 address V
  int32_t refCount;
};

struct Image;

// Rebuilds the mip levels below level 0 of a raster, from `image` or, when null, from level 0;
// nonzero on success. The driver calls it when a write to level 0 of a raster with automatic
// mip levels ends.
int32_t batextur_GenerateMipLevels(Raster* raster, Image* image);

// Module 0x408 of the engine: records where its globals are; the module's
// objects come with their own work.
void* batextur_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* batextur_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t batextur_GlobalsSize;
