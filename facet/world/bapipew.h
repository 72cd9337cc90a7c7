// The world library's default object pipelines: what an atomic or a world
// sector without a pipeline of its own runs when it is rendered.
#pragma once

struct Pipeline;

// Null when none has been set.
Pipeline* bapipew_GetDefaultAtomicPipeline();
void bapipew_SetDefaultAtomicPipeline(Pipeline* pipeline);
Pipeline* bapipew_GetDefaultWorldSectorPipeline();
void bapipew_SetDefaultWorldSectorPipeline(Pipeline* pipeline);
// What a material without a pipeline of its own draws through.
Pipeline* bapipew_GetDefaultMaterialPipeline();
// Returns the pipeline now set.
Pipeline* bapipew_SetDefaultMaterialPipeline(Pipeline* pipeline);
