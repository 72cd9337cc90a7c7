// Resource arena: the engine module's registration.
#pragma once

#include <cstdint>

// Module 0x40B of the engine: records where its globals are; the module's
// objects come with their own work.
void* baresour_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baresour_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baresour_GlobalsSize;
