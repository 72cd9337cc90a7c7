// Textures and texture dictionaries: the engine module's registration.
#pragma once

#include <cstdint>

// Module 0x408 of the engine: records where its globals are; the module's
// objects come with their own work.
void* batextur_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* batextur_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t batextur_GlobalsSize;
