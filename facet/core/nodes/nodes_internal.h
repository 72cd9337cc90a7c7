// What the standard nodes share: the current camera's values, the packet hand-over, colours and
// the screen values of a camera-space vertex.
#pragma once

#include <cstdint>

#include "facet/core/p2nodes.h"

struct RenderStateVector;

namespace p2nodes {

// Read from the camera being updated and its frame-buffer raster at every node body.
struct CameraValues {
  bool perspective;
  float width, height;
  float offsetX, offsetY;
  float nearPlane, farPlane;
  float zScale, zShift;
  float nearScreenZ, farScreenZ;
};

// False (and the engine's no-camera error) outside a camera update.
bool ReadCamera(CameraValues* values);

// The packet the previous node passed on; null when there is none.
inline Packet* TakePacket() { return p2core_PacketFetch(); }

// Typed element access.
template <typename T>
inline T* Elements(Cluster* cluster) {
  return cluster != nullptr ? static_cast<T*>(cluster->data) : nullptr;
}

inline uint32_t PackColour(float r, float g, float b, float a) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

// Screen values of a vertex that lies inside every plane.
inline void ProjectVertex(const CamSpace3DVertex& cam, ScrSpace2DVertex* scr, const CameraValues& c) {
  if (c.perspective) {
    const float rhw = 1.0f / cam.position.z;
    scr->rhw = rhw;
    scr->x = rhw * cam.position.x * c.width + c.offsetX;
    scr->y = rhw * cam.position.y * c.height + c.offsetY;
    scr->z = rhw * c.zScale + c.zShift;
  } else {
    scr->rhw = 1.0f;
    scr->x = cam.position.x * c.width + c.offsetX;
    scr->y = cam.position.y * c.height + c.offsetY;
    scr->z = cam.position.z * c.zScale + c.zShift;
  }
}

// The vector a submit or clip node applies: the packet's, else the pipeline module's default.
const RenderStateVector* PacketRenderState(Cluster* renderState);

// Sets the engine render states a submit node owes its vector: the texture raster, its filter and
// addressing, then vertex alpha.
void SetTextureAndAlpha(const RenderStateVector* vector, bool lineStates);

}  // namespace p2nodes
