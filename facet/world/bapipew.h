// The world library's object pipelines: the defaults that an atomic, a world sector or a
// material without a pipeline of its own runs, the portable pipelines (on the processor, through
// the world's nodes and the core's triangle nodes) and the platform ones (one Direct3D 8
// all-in-one node each), which are the defaults once open.
#pragma once

#include <cstdint>

struct Pipeline;

// Null selects the platform pipeline when there is one, else the portable one.
void bapipew_SetDefaultAtomicPipeline(Pipeline* pipeline);
Pipeline* bapipew_GetDefaultAtomicPipeline();
void bapipew_SetDefaultWorldSectorPipeline(Pipeline* pipeline);
Pipeline* bapipew_GetDefaultWorldSectorPipeline();
// Returns the pipeline now set.
Pipeline* bapipew_SetDefaultMaterialPipeline(Pipeline* pipeline);
Pipeline* bapipew_GetDefaultMaterialPipeline();

// At the world module's open: the portable material, atomic and sector pipelines, then the
// platform ones. FALSE, with none of them left, when one cannot be built.
int32_t bapipew_OpenPipelines();
// At the world module's close: destroys them all and clears the defaults.
void bapipew_ClosePipelines();
// Nothing to register; called last by the object ties' attach.
int32_t bapipew_PluginAttach();
// The platform pipelines' attach: the Direct3D 8 light extension (D3D8lights_PluginAttach), whose
// result it returns. The world library's attach registers that extension itself.
int32_t wrldpipe_PluginAttach();

// The platform pipelines. The atomic one also opens (and closes) the vertex-buffer manager.
// Each create sets its pipeline as the default; each destroy puts the fallback back.
int32_t wrldpipe_CreateAtomicPipeline();
void wrldpipe_DestroyAtomicPipeline();
int32_t wrldpipe_CreateWorldSectorPipeline();
void wrldpipe_DestroyWorldSectorPipeline();
// Nothing to build on this platform.
int32_t wrldpipe_CreateMaterialPipeline();
void wrldpipe_DestroyMaterialPipeline();
