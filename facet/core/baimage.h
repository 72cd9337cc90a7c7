// Images: for now the engine module's registration and the gamma tables that
// engine start sets from the device's gamma value.
#pragma once

#include <cstdint>

int32_t baimage_SetGamma(float gamma);
float baimage_GetGamma();
// Entry i of the gamma table (and of the inverse table), after baimage_SetGamma.
uint8_t baimage_GammaTableEntry(int32_t index, int32_t inverse);

// Image module (0x406): gamma 1.0 at open.
void* baimage_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baimage_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baimage_GlobalsSize;
