/*
 * Reads back what the Direct3D 8 device has drawn as a Picture, and aims frames for picture tests.
 * To aim a frame, it builds a look-at matrix with the two vector helpers below and replaces the
 * frame's transform with it.
 */
#include "engine_picture.h"

#include <cmath>
#include <vector>

#include "facet/driver/d3d8/d3d8device.h"
#include "platform/d3d8.h"

namespace {

V3d unit(V3d v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

V3d cross(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

}  // namespace

Picture DevicePicture() {
  UINT w = 0, h = 0;
  std::vector<DWORD> pixels;
  if (!D3D8ReadRenderTarget(d3d8device_GetDeviceAndResetCache(), &w, &h, &pixels)) return {};
  return PictureFromARGB(pixels.data(), static_cast<int>(w), static_cast<int>(h));
}

void LookAt(Frame* frame, V3d eye, V3d target) {
  Matrix m{};
  m.at = unit({target.x - eye.x, target.y - eye.y, target.z - eye.z});
  // The right axis is world y crossed with the view direction, so a frame looking straight up or
  // down gets a zero axis.
  m.right = unit(cross({0, 1, 0}, m.at));
  m.up = cross(m.at, m.right);
  m.pos = eye;
  baframe_Transform(frame, &m, COMBINE_REPLACE);
}
