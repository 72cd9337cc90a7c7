/*
 * Builds and fills render-state vectors, either from the states currently read back through the
 * immediate-mode getter or as copies of the pipeline module's default vector. Creating a vector,
 * reading the defaults and copying them into another vector need a started engine; failures record
 * an error code and return null or 0.
 */
#include "facet/core/p2renderstate.h"

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/p2core.h"

namespace {

bool engineStarted() { return badevice_engineInstance->status == ENGINE_STARTED; }

// ok reports whether the getter returned non-zero; the value is returned either way and stays 0 if
// the getter did not write it.
uintptr_t stateValue(int32_t state, bool* ok = nullptr) {
  uintptr_t value = 0;
  const int32_t result = baimmedi_RenderStateGet(state, &value);
  if (ok != nullptr) *ok = result != 0;
  return value;
}

uint32_t state32(int32_t state) { return static_cast<uint32_t>(stateValue(state)); }

}  // namespace

RenderStateVector* p2renderstate_SetDefaultVector(RenderStateVector* vector) {
  if (vector == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  RenderStateVector* defaults = p2core_DefaultRenderStateVector();
  // Filling the module's own default vector uses fixed values and needs no started engine; any
  // other vector receives a copy of it.
  if (vector == defaults) {
    *vector = {RSV_STATE5 | RSV_ZTEST | RSV_ZWRITE, 2, 5, 6, nullptr, 1, 1, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};
    return vector;
  }
  if (!engineStarted()) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOTSTARTED);
    return nullptr;
  }
  *vector = *defaults;
  return vector;
}

const RenderStateVector* p2renderstate_GetDefaultVector() {
  if (!engineStarted()) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOTSTARTED);
    return nullptr;
  }
  return p2core_DefaultRenderStateVector();
}

RenderStateVector* p2renderstate_CreateVector(int32_t fromCurrent) {
  if (!engineStarted()) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOTSTARTED);
    return nullptr;
  }
  auto* vector = static_cast<RenderStateVector*>(bamemory_Malloc(sizeof(RenderStateVector)));
  if (vector == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  // fromCurrent picks a snapshot of the current states over a copy of the defaults.
  return fromCurrent ? p2renderstate_LoadCurrentStates(vector) : p2renderstate_SetDefaultVector(vector);
}

int32_t p2renderstate_DestroyVector(RenderStateVector* vector) {
  if (vector == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return 0;
  }
  bamemory_Free(vector);
  return 1;
}

RenderStateVector* p2renderstate_LoadCurrentStates(RenderStateVector* vector) {
  if (vector == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // Each flag is set when its state reads non-zero.
  uint32_t flags = 0;
  if (stateValue(5)) flags |= RSV_STATE5;
  if (stateValue(6)) flags |= RSV_ZTEST;
  if (stateValue(8)) flags |= RSV_ZWRITE;
  if (stateValue(19)) flags |= RSV_STATE19;
  if (stateValue(12)) flags |= RSV_VERTEXALPHA;
  vector->flags = flags;
  vector->shadeMode = state32(7);
  vector->srcBlend = state32(10);
  vector->destBlend = state32(11);
  vector->textureRaster = reinterpret_cast<Raster*>(stateValue(1));
  bool same = false;
  // When the query for state 2 succeeds, its value serves both U and V; otherwise they come from
  // states 3 and 4.
  const uintptr_t address = stateValue(2, &same);
  if (same) {
    vector->addressModeU = vector->addressModeV = static_cast<uint32_t>(address);
  } else {
    vector->addressModeU = state32(3);
    vector->addressModeV = state32(4);
  }
  vector->filterMode = state32(9);
  vector->borderCol = state32(13);
  vector->fogType = state32(16);
  vector->fogCol = state32(15);
  vector->state18 = state32(18);
  return vector;
}
