/*
 * Axis-aligned bounding boxes over 3D points: a box is seeded from one point, grown by each
 * further point's coordinates, and tested for containment with bounds that are inclusive on all
 * three axes.
 */
#include "facet/core/bastream.h"

BoundingBox* babbox_Initialize(BoundingBox* box, const V3d* point) {
  box->sup = *point;
  box->inf = *point;
  return box;
}

BoundingBox* babbox_AddPoint(BoundingBox* box, const V3d* point) {
  if (point->x < box->inf.x) box->inf.x = point->x;
  if (point->y < box->inf.y) box->inf.y = point->y;
  if (point->z < box->inf.z) box->inf.z = point->z;
  if (point->x > box->sup.x) box->sup.x = point->x;
  if (point->y > box->sup.y) box->sup.y = point->y;
  if (point->z > box->sup.z) box->sup.z = point->z;
  return box;
}

BoundingBox* babbox_Calculate(BoundingBox* box, const V3d* points, int32_t count) {
  // A zero or negative count leaves the box untouched, so it keeps whatever it held before.
  if (count <= 0) return box;
  babbox_Initialize(box, &points[0]);
  for (int32_t i = 1; i < count; ++i) babbox_AddPoint(box, &points[i]);
  return box;
}

int32_t babbox_ContainsPoint(const BoundingBox* box, const V3d* point) {
  return point->x >= box->inf.x && point->x <= box->sup.x && point->y >= box->inf.y && point->y <= box->sup.y &&
                 point->z >= box->inf.z && point->z <= box->sup.z
             ? 1
             : 0;
}
