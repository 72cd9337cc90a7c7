// Rasters: the engine module's registration.
#pragma once

#include <cstdint>

// Module 0x407 of the engine: records where its globals are; the module's
// objects come with their own work.
void* baraster_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baraster_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baraster_GlobalsSize;
