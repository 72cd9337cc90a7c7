// The render-state cache: Direct3D render and texture-stage states are deferred into pending
// tables and sent by FlushStates before every draw, only where they differ from what the device
// last took; the engine's own render states sit on top and translate into them.
#pragma once

#include <cstdint>

#include "facet/core/batextur.h"  // the filter modes
#include "platform/d3d8.h"

struct Raster;

// The engine's render states (the device block's set and get hooks).
enum EngineRenderState : int32_t {
  ENGINESTATE_TEXTURERASTER = 1,
  ENGINESTATE_TEXTUREADDRESS = 2,
  ENGINESTATE_TEXTUREADDRESSU = 3,
  ENGINESTATE_TEXTUREADDRESSV = 4,
  ENGINESTATE_STATE5 = 5,  // accepts any nonzero value and keeps nothing
  ENGINESTATE_ZTESTENABLE = 6,
  ENGINESTATE_SHADEMODE = 7,
  ENGINESTATE_ZWRITEENABLE = 8,
  ENGINESTATE_TEXTUREFILTER = 9,
  ENGINESTATE_SRCBLEND = 10,
  ENGINESTATE_DESTBLEND = 11,
  ENGINESTATE_VERTEXALPHAENABLE = 12,
  ENGINESTATE_BORDERCOLOR = 13,
  ENGINESTATE_FOGENABLE = 14,
  ENGINESTATE_FOGCOLOR = 15,
  ENGINESTATE_FOGTYPE = 16,
  ENGINESTATE_FOGDENSITY = 17,
  ENGINESTATE_STATE18 = 18,  // refused
  ENGINESTATE_STATE19 = 19,  // accepts 0 only and keeps nothing
  ENGINESTATE_CULLMODE = 20,
  ENGINESTATE_STENCILENABLE = 21,
  ENGINESTATE_STENCILFAIL = 22,
  ENGINESTATE_STENCILZFAIL = 23,
  ENGINESTATE_STENCILPASS = 24,
  ENGINESTATE_STENCILFUNCTION = 25,
  ENGINESTATE_STENCILFUNCTIONREF = 26,
  ENGINESTATE_STENCILFUNCTIONMASK = 27,
  ENGINESTATE_STENCILFUNCTIONWRITEMASK = 28,
};

// Deferred layer.
int32_t d3d8rendst_SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
int32_t d3d8rendst_GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
int32_t d3d8rendst_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
int32_t d3d8rendst_GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
// Sends the dirty states whose pending values differ from what the device has.
void d3d8rendst_FlushStates();

// The device block's hooks: (engine state, value) where the value is the state's word itself,
// or for the fog density the address of a float.
int32_t d3d8rendst_RenderStateSet(int32_t state, void* value);
int32_t d3d8rendst_RenderStateGet(int32_t state, void* value);

// Engine-level setters; each returns TRUE.
int32_t d3d8rendst_SetRaster(Raster* raster, DWORD stage);
Raster* d3d8rendst_GetCurrentRaster(DWORD stage);
int32_t d3d8rendst_SetTexture(Texture* texture, DWORD stage);
int32_t d3d8rendst_SetVertexAlpha(int32_t enable);
int32_t d3d8rendst_GetVertexAlpha();
int32_t d3d8rendst_SetZTest(int32_t enable);
int32_t d3d8rendst_SetZWrite(int32_t enable);
int32_t d3d8rendst_SetShadeMode(uint32_t mode);
int32_t d3d8rendst_SetCullMode(uint32_t mode);
int32_t d3d8rendst_SetSrcBlend(uint32_t blend);
int32_t d3d8rendst_SetDestBlend(uint32_t blend);
int32_t d3d8rendst_SetTextureAddress(uint32_t mode);
int32_t d3d8rendst_SetTextureAddressU(uint32_t mode);
int32_t d3d8rendst_SetTextureAddressV(uint32_t mode);
int32_t d3d8rendst_SetTextureFilter(uint32_t mode);
int32_t d3d8rendst_SetBorderColor(uint32_t colour);
int32_t d3d8rendst_SetStencilEnable(uint32_t enable);
int32_t d3d8rendst_SetStencilFail(uint32_t operation);
int32_t d3d8rendst_SetStencilZFail(uint32_t operation);
int32_t d3d8rendst_SetStencilPass(uint32_t operation);
int32_t d3d8rendst_SetStencilFunction(uint32_t function);
int32_t d3d8rendst_SetStencilRef(uint32_t reference);
int32_t d3d8rendst_SetStencilMask(uint32_t mask);
int32_t d3d8rendst_SetStencilWriteMask(uint32_t mask);

// Device start: the device's states to the engine's defaults.
void d3d8rendst_Open();
// After a reset: the device's states again from the engine-level values.
void d3d8rendst_Restore();
