// Whole-shape frustum tests against a camera's planes, whose normals point out of the frustum:
// TRUE lets a caller skip clipping.
#include "facet/core/bacamera.h"
#include "facet/driver/d3d8/d3d8device.h"

namespace {

float dot(const V3d& a, const V3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

int32_t d3d8device_CameraIsSphereFullyInsideFrustum(const RenderCamera* camera, const Sphere* sphere) {
  for (const FrustumPlane& plane : camera->frustumPlanes) {
    if (dot(plane.normal, sphere->center) - plane.distance > -sphere->radius) return FALSE;
  }
  return TRUE;
}

int32_t d3d8device_CameraIsBBoxFullyInsideFrustum(const RenderCamera* camera, const BoundingBox* box) {
  for (const FrustumPlane& plane : camera->frustumPlanes) {
    const V3d corner = {plane.closestX ? box->sup.x : box->inf.x, plane.closestY ? box->sup.y : box->inf.y,
                        plane.closestZ ? box->sup.z : box->inf.z};
    if (dot(plane.normal, corner) > plane.distance) return FALSE;
  }
  return TRUE;
}
