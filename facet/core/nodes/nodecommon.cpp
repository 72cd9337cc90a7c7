// What the standard nodes share: the camera's values, clip flags and the submit nodes' states.
#include "facet/core/bacamera.h"
#include "facet/core/baerr.h"
#include "facet/core/baraster.h"
#include "facet/core/nodes/nodes_internal.h"
#include "facet/core/p2renderstate.h"

namespace p2nodes {

// Copies the current camera's values once per node run. With no camera, an error is recorded and
// false is returned. A camera without a frame buffer gives zero width, height and offsets.
bool ReadCamera(CameraValues* values) {
  const auto* camera = static_cast<const RenderCamera*>(badevice_engineInstance->currentCamera);
  if (camera == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOCAMERA);
    return false;
  }
  const Raster* raster = camera->frameBuffer;
  values->perspective = camera->projectionType == CAMERA_PERSPECTIVE;
  values->width = raster != nullptr ? static_cast<float>(raster->width) : 0.0f;
  values->height = raster != nullptr ? static_cast<float>(raster->height) : 0.0f;
  values->offsetX = raster != nullptr ? static_cast<float>(raster->offsetX) : 0.0f;
  values->offsetY = raster != nullptr ? static_cast<float>(raster->offsetY) : 0.0f;
  values->nearPlane = camera->nearPlane;
  values->farPlane = camera->farPlane;
  values->zScale = camera->zScale;
  values->zShift = camera->zShift;
  // The screen z that ClipRingProject gives vertices lying exactly on the near or far plane.
  values->nearScreenZ = baimmedi_GetNearScreenZ();
  values->farScreenZ = baimmedi_GetFarScreenZ();
  return true;
}

}  // namespace p2nodes

// The same window test as the clip node's side-plane checks, plus near and far. For example, in
// perspective p = (3, -1, 2) with near 1 and far 10 gives right and top: 3 > 2 and -1 < 0.
uint8_t p2nodes_ClipFlags(V3d p, bool perspective, float nearPlane, float farPlane) {
  const float edge = perspective ? p.z : 1.0f;
  uint8_t flags = 0;
  if (p.x < 0.0f) {
    flags |= CLIP_LEFT;
  } else if (p.x > edge) {
    flags |= CLIP_RIGHT;
  }
  if (p.y < 0.0f) {
    flags |= CLIP_TOP;
  } else if (p.y > edge) {
    flags |= CLIP_BOTTOM;
  }
  if (p.z < nearPlane) {
    flags |= CLIP_NEAR;
  } else if (p.z > farPlane) {
    flags |= CLIP_FAR;
  }
  return flags;
}

namespace p2nodes {

// The render-state cluster is optional; without data, the engine's default vector is used.
const RenderStateVector* PacketRenderState(Cluster* renderState) {
  if (renderState != nullptr && renderState->data != nullptr) {
    return static_cast<const RenderStateVector*>(renderState->data);
  }
  return p2core_DefaultRenderStateVector();
}

namespace {

// Engine render states (the device block's set hook).
enum : int32_t {
  STATE_TEXTURERASTER = 1,
  STATE_TEXTUREADDRESS = 2,
  STATE_TEXTUREADDRESSU = 3,
  STATE_TEXTUREADDRESSV = 4,
  STATE_ZTESTENABLE = 6,
  STATE_SHADEMODE = 7,
  STATE_ZWRITEENABLE = 8,
  STATE_TEXTUREFILTER = 9,
  STATE_SRCBLEND = 10,
  STATE_DESTBLEND = 11,
  STATE_VERTEXALPHAENABLE = 12,
};

// Integer values travel through the hook's pointer argument.
void set(int32_t state, uintptr_t value) { baimmedi_RenderStateSet(state, reinterpret_cast<void*>(value)); }

}  // namespace

// Filter and address modes are set only with a texture raster. Equal U and V modes use the single
// address state. Vertex alpha is always set, and lineStates adds shade mode, blending and the z
// test and write states.
void SetTextureAndAlpha(const RenderStateVector* vector, bool lineStates) {
  set(STATE_TEXTURERASTER, reinterpret_cast<uintptr_t>(vector->textureRaster));
  if (vector->textureRaster != nullptr) {
    set(STATE_TEXTUREFILTER, vector->filterMode);
    if (vector->addressModeU != vector->addressModeV) {
      set(STATE_TEXTUREADDRESSU, vector->addressModeU);
      set(STATE_TEXTUREADDRESSV, vector->addressModeV);
    } else {
      set(STATE_TEXTUREADDRESS, vector->addressModeU);
    }
  }
  if (lineStates) set(STATE_SHADEMODE, vector->shadeMode);
  set(STATE_VERTEXALPHAENABLE, (vector->flags & RSV_VERTEXALPHA) ? 1 : 0);
  if (lineStates) {
    set(STATE_SRCBLEND, vector->srcBlend);
    set(STATE_DESTBLEND, vector->destBlend);
    set(STATE_ZTESTENABLE, (vector->flags & RSV_ZTEST) ? 1 : 0);
    set(STATE_ZWRITEENABLE, (vector->flags & RSV_ZWRITE) ? 1 : 0);
  }
}

}  // namespace p2nodes
