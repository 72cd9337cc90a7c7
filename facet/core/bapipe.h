// Pipelines: the engine module's registration.
#pragma once

#include <cstdint>

// Module 0x409 of the engine: records where its globals are; the module's
// objects come with their own work.
void* bapipe_PipelineModuleOpen(void* instance, int32_t offset, int32_t size);
void* bapipe_PipelineModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t bapipe_GlobalsSize;
