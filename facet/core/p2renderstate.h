// Render-state vectors: the engine render states a pipeline's submit node
// applies, with one default vector kept by the pipeline module.
#pragma once

#include <cstdint>

struct Raster;

enum : uint32_t {
  RSV_STATE5 = 0x01,
  RSV_ZTEST = 0x02,
  RSV_ZWRITE = 0x04,
  RSV_VERTEXALPHA = 0x08,
  RSV_STATE19 = 0x20,
};

struct RenderStateVector {
  uint32_t flags;
  uint32_t shadeMode;
  uint32_t srcBlend;
  uint32_t destBlend;
  Raster* textureRaster;
  uint32_t addressModeU;
  uint32_t addressModeV;
  uint32_t filterMode;
  uint32_t borderCol;
  uint32_t fogType;
  uint32_t fogCol;
  uint32_t state18;
};

RenderStateVector* p2renderstate_SetDefaultVector(RenderStateVector* vector);
const RenderStateVector* p2renderstate_GetDefaultVector();
RenderStateVector* p2renderstate_CreateVector(int32_t fromCurrent);
int32_t p2renderstate_DestroyVector(RenderStateVector* vector);
RenderStateVector* p2renderstate_LoadCurrentStates(RenderStateVector* vector);
