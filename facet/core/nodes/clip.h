// Frustum clipping shared by "ClipTriangle.csl" and "ClipLine.csl": a ring of vertex indices cut
// plane by plane, the new vertices made in camera and screen space by the edge intersections.
#pragma once

#include <cstdint>

#include "facet/core/nodes/nodes_internal.h"

namespace p2nodes {

constexpr uint32_t RING_SIZE = 16;

// A primitive's vertex indices while it is cut. The entries between start and end, wrapping at 16.
struct ClipRing {
  uint16_t index[RING_SIZE];
  uint32_t start;
  uint32_t count;
  uint16_t at(uint32_t i) const { return index[(start + i) % RING_SIZE]; }
};

// The vertex clusters a clip node appends to.
struct ClipVertices {
  Cluster* cam;
  Cluster* scr;
  const CameraValues* camera;
};

// Makes the vertex where the edge from `outside` to `inside` crosses the plane of `planeBit`,
// appended to both clusters (room must be there); returns its index.
uint16_t ClipIntersect(ClipVertices* v, uint8_t planeBit, uint16_t outside, uint16_t inside);

// Cuts a polygon ring (three or more vertices) at one plane.
void ClipRingPolygon(ClipVertices* v, ClipRing* ring, uint8_t planeBit);
// Cuts a two-vertex ring at one plane; the direction reverses where the plane cuts it.
void ClipRingLine(ClipVertices* v, ClipRing* ring, uint8_t planeBit);

// Cuts the ring at every plane `flags` names, in the order near, far, top, bottom, left, right;
// a line ring with ClipRingLine, any other with ClipRingPolygon. False when the primitive vanishes.
bool ClipRingCut(ClipVertices* v, ClipRing* ring, uint8_t flags, bool line);

// The clusters a clip node changes (its first four: camera vertices, screen vertices, indices,
// mesh state), locked for writing.
struct ClipClusters {
  Cluster* cam;
  Cluster* scr;
  Cluster* ind;
  MeshState* mesh;
};
// False when one of them is missing or holds no data.
bool ClipLockClusters(Packet* packet, PipelineNode* self, ClipClusters* out);

// OR of the clip flags of the ring's vertices.
uint8_t ClipRingFlags(const ClipVertices* v, const ClipRing* ring);

// Screen values of every ring vertex that stands on a plane (the new ones).
void ClipRingProject(ClipVertices* v, const ClipRing* ring);

// Flat shading: rotates the ring until it starts with `keep`, or with a vertex made while cutting
// (index at or past firstNew), which then takes keep's screen colour. With `keepFirst` a new
// vertex is taken only when keep was cut off.
void ClipRingRotateFlat(ClipVertices* v, ClipRing* ring, uint16_t keep, uint32_t firstNew, bool keepFirst);

// Whether a render-state vector asks for flat shading (its shade mode lacks bit 2).
bool ClipFlatShaded(const RenderStateVector* vector);

}  // namespace p2nodes
