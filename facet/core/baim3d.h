// Immediate-mode 3D: the engine module's registration.
#pragma once

#include <cstdint>

// Module 0x40A of the engine: records where its globals are; the module's
// objects come with their own work.
void* baim3d_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baim3d_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baim3d_GlobalsSize;
