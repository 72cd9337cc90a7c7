// The ring steps and edge intersections both clip nodes share.
#include <cmath>

#include "facet/core/nodes/clip.h"
#include "facet/core/p2renderstate.h"

namespace p2nodes {

namespace {

V3d lerp(V3d a, V3d b, float t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)}; }

// Per channel: the outside colour moved toward the inside one by t in 1/256 steps.
uint32_t lerpColour(uint32_t a, uint32_t b, float t) {
  // t in 1/256 steps, rounded and kept to eight bits. For example, t = 0.5 gives lround(127.5) =
  // 128, and t = 1.0 gives 255, so even the full step lands one 256th short of the inside colour.
  const int32_t t8 = static_cast<int32_t>(std::lround(t * 255.0f)) & 255;
  uint32_t out = 0;
  // The four 8-bit channels, lowest first. Each is interpolated on its own, so nothing carries
  // from one channel into the next. A falling channel also works: ca = 200, cb = 100, t8 = 128
  // gives 200 + (-12800 >> 8) = 150.
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFF);
    const int32_t cb = static_cast<int32_t>((b >> shift) & 0xFF);
    // Arithmetic shift: the floor of the division, also for a falling channel.
    const int32_t c = ca + (((cb - ca) * t8) >> 8);
    out |= static_cast<uint32_t>(c & 0xFF) << shift;
  }
  return out;
}

// Tests a point against the window from 0 to edge. The edge is p.z under perspective, where the
// volume's side planes are x = 0 and x = z, and 1 under parallel projection.
uint8_t leftRight(V3d p, float edge) { return p.x < 0.0f ? CLIP_LEFT : (p.x > edge ? CLIP_RIGHT : 0); }
uint8_t topBottom(V3d p, float edge) { return p.y < 0.0f ? CLIP_TOP : (p.y > edge ? CLIP_BOTTOM : 0); }

}  // namespace

// The new vertex takes index cam->numUsed, and both clusters grow by one together, so camera and
// screen entries keep the same index. Nothing here checks capacity. ClipRingPolygon checks
// numAlloced, and both node bodies reserve VERTEX_ROOM before cutting. t is measured from the
// outside vertex, so t = 0 is that vertex.
uint16_t ClipIntersect(ClipVertices* v, uint8_t planeBit, uint16_t outside, uint16_t inside) {
  auto* cam = Elements<CamSpace3DVertex>(v->cam);
  auto* scr = Elements<ScrSpace2DVertex>(v->scr);
  const CameraValues& c = *v->camera;
  const CamSpace3DVertex& a = cam[outside];
  const CamSpace3DVertex& b = cam[inside];
  const V3d pa = a.position, pb = b.position;
  const uint16_t index = static_cast<uint16_t>(v->cam->numUsed);
  ++v->cam->numUsed;
  ++v->scr->numUsed;
  CamSpace3DVertex& n = cam[index];
  float t = 0.0f;
  V3d p{};
  uint8_t flags = 0;
  switch (planeBit) {
    case CLIP_NEAR:
    case CLIP_FAR: {
      const float plane = planeBit == CLIP_NEAR ? c.nearPlane : c.farPlane;
      // Solves pa.z + t(pb.z - pa.z) = plane. For example, pa.z = 0.5, pb.z = 2 and a near plane
      // of 1 give t = 0.5 / 1.5 = 1/3. The coordinate is then set to the plane exactly, so
      // rounding in lerp cannot leave it just outside.
      t = (plane - pa.z) / (pb.z - pa.z);
      p = lerp(pa, pb, t);
      p.z = plane;
      const float edge = c.perspective ? p.z : 1.0f;
      // The new point gets the cut plane's bit as well as fresh tests against the four side
      // planes. ClipRingProject reads that bit as "lies on this plane" and snaps the point to the
      // screen edge.
      flags = static_cast<uint8_t>(planeBit | topBottom(p, edge) | leftRight(p, edge));
      break;
    }
    case CLIP_TOP: {
      // The plane is y = 0. For example, pa.y = -1 and pb.y = 3 give t = -1 / -4 = 0.25. Left and
      // right are tested again because the cut moves x.
      t = pa.y / (pa.y - pb.y);
      p = lerp(pa, pb, t);
      p.y = 0.0f;
      flags = static_cast<uint8_t>((a.clipFlags & 0xF4) | CLIP_TOP | leftRight(p, c.perspective ? p.z : 1.0f));
      break;
    }
    case CLIP_BOTTOM: {
      if (c.perspective) {
        // Perspective bottom plane y = z: the difference y - z goes to zero along the edge. For
        // example, pa (y = 2, z = 1) and pb (y = 0, z = 1) give differences 1 and -1, so t = 0.5
        // and y = z = 1.
        t = (pa.y - pa.z) / ((pa.y - pa.z) - (pb.y - pb.z));
        p = lerp(pa, pb, t);
        p.y = p.z;
      } else {
        t = (1.0f - pa.y) / (pb.y - pa.y);
        p = lerp(pa, pb, t);
        p.y = 1.0f;
      }
      flags = static_cast<uint8_t>((a.clipFlags & 0xF8) | CLIP_BOTTOM | leftRight(p, c.perspective ? p.z : 1.0f));
      break;
    }
    case CLIP_LEFT: {
      // The plane is x = 0. The same t formula as for the top plane, on x.
      t = pa.x / (pa.x - pb.x);
      p = lerp(pa, pb, t);
      p.x = 0.0f;
      flags = static_cast<uint8_t>((a.clipFlags & 0xFD) | CLIP_LEFT);
      break;
    }
    default: {  // CLIP_RIGHT
      if (c.perspective) {
        // The plane is x = z under perspective or x = 1 under parallel projection, solved as for
        // the bottom plane.
        t = (pa.x - pa.z) / ((pa.x - pa.z) - (pb.x - pb.z));
        p = lerp(pa, pb, t);
        p.x = p.z;
      } else {
        t = (1.0f - pa.x) / (pb.x - pa.x);
        p = lerp(pa, pb, t);
        p.x = 1.0f;
      }
      flags = static_cast<uint8_t>((a.clipFlags & 0xFE) | CLIP_RIGHT);
      break;
    }
  }
  n.position = p;
  n.clipFlags = flags;
  n.pad[0] = n.pad[1] = n.pad[2] = 0;
  // Texture coordinates follow the same t as the position.
  n.u = a.u + t * (b.u - a.u);
  n.v = a.v + t * (b.v - a.v);
  // The colour is read from the screen vertices as packed 8-bit channels. The camera vertex gets
  // it back as floats: alpha from the top byte, then red, green and blue.
  const uint32_t colour = lerpColour(scr[outside].colour, scr[inside].colour, t);
  n.r = static_cast<float>((colour >> 16) & 0xFF);
  n.g = static_cast<float>((colour >> 8) & 0xFF);
  n.b = static_cast<float>(colour & 0xFF);
  n.a = static_cast<float>(colour >> 24);
  // The four leading screen values stay zero here. ClipRingProject fills them because the new
  // vertex carries a plane bit.
  scr[index] = {0.0f, 0.0f, 0.0f, 0.0f, colour, n.u, n.v};
  return index;
}

namespace {

uint8_t flagsOf(const ClipVertices* v, uint16_t index) {
  return static_cast<const CamSpace3DVertex*>(v->cam->data)[index].clipFlags;
}

void setRing(ClipRing* ring, const uint16_t* out, uint32_t count) {
  ring->start = 0;
  ring->count = count;
  for (uint32_t i = 0; i < count; ++i) ring->index[i] = out[i];
}

}  // namespace

// Walks each edge prev→cur. It keeps prev when prev is inside and adds an intersection when the
// edge crosses, always passing the outside end first. With A outside and B, C inside, the ring (A,
// B, C) becomes (C, I(A,C), I(A,B), B). If every vertex is outside, the count becomes 0.
void ClipRingPolygon(ClipVertices* v, ClipRing* ring, uint8_t planeBit) {
  uint16_t out[RING_SIZE];
  uint32_t m = 0;
  const uint32_t n = ring->count;
  uint16_t prev = ring->at(n - 1);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t cur = ring->at(i);
    const bool prevOut = (flagsOf(v, prev) & planeBit) != 0;
    const bool curOut = (flagsOf(v, cur) & planeBit) != 0;
    // A convex ring gains at most one vertex a plane; rounding can make it look otherwise,
    // and then the ring and the room kept for new vertices bound what it may make.
    if (!prevOut) {
      if (m == RING_SIZE) break;
      out[m++] = prev;
    }
    if (prevOut != curOut) {
      if (m == RING_SIZE || v->cam->numUsed >= v->cam->numAlloced) break;
      out[m++] = prevOut ? ClipIntersect(v, planeBit, prev, cur) : ClipIntersect(v, planeBit, cur, prev);
    }
    prev = cur;
  }
  setRing(ring, out, m);
}

// Lists q before p, so any ring that keeps both ends also comes back reversed. If p is outside and
// q inside, (p, q) becomes (q, I(p,q)). If both are outside, the count becomes 0.
void ClipRingLine(ClipVertices* v, ClipRing* ring, uint8_t planeBit) {
  uint16_t out[2];
  uint32_t m = 0;
  const uint16_t p = ring->at(0);
  const uint16_t q = ring->at(1);
  const bool pOut = (flagsOf(v, p) & planeBit) != 0;
  const bool qOut = (flagsOf(v, q) & planeBit) != 0;
  if (!qOut) out[m++] = q;
  if (pOut != qOut) out[m++] = pOut ? ClipIntersect(v, planeBit, p, q) : ClipIntersect(v, planeBit, q, p);
  if (!pOut) out[m++] = p;
  setRing(ring, out, m);
}

bool ClipRingCut(ClipVertices* v, ClipRing* ring, uint8_t flags, bool line) {
  static constexpr uint8_t planes[6] = {CLIP_NEAR, CLIP_FAR, CLIP_TOP, CLIP_BOTTOM, CLIP_LEFT, CLIP_RIGHT};
  // A line needs both ends and a polygon at least a triangle. Below that, the cut stops and the
  // primitive is dropped.
  const uint32_t least = line ? 2 : 3;
  // At most one pass per plane, in the fixed order of planes[]. Each pass sees the ring left by
  // the one before.
  for (int i = 0; i < 6; ++i) {
    if (flags & planes[i]) {
      if (line) {
        ClipRingLine(v, ring, planes[i]);
      } else {
        ClipRingPolygon(v, ring, planes[i]);
      }
      if (ring->count < least) return false;
    }
    // The new vertices may lie outside planes the primitive's own vertices did not.
    if ((i == 1 && (flags & (CLIP_NEAR | CLIP_FAR))) || (i == 3 && (flags & (CLIP_TOP | CLIP_BOTTOM)))) {
      flags = ClipRingFlags(v, ring);
    }
  }
  return true;
}

// All four clusters are locked before anything is tested, so a failure leaves them locked. The
// mesh state's data is not tested here.
bool ClipLockClusters(Packet* packet, PipelineNode* self, ClipClusters* out) {
  out->cam = p2core_ClusterLockWrite(packet, 0, self);
  out->scr = p2core_ClusterLockWrite(packet, 1, self);
  out->ind = p2core_ClusterLockWrite(packet, 2, self);
  out->mesh = Elements<MeshState>(p2core_ClusterLockWrite(packet, 3, self));
  return out->cam != nullptr && out->scr != nullptr && out->ind != nullptr && out->mesh != nullptr &&
         out->cam->data != nullptr && out->scr->data != nullptr && out->ind->data != nullptr;
}

uint8_t ClipRingFlags(const ClipVertices* v, const ClipRing* ring) {
  uint8_t flags = 0;
  for (uint32_t i = 0; i < ring->count; ++i) flags |= flagsOf(v, ring->at(i));
  return flags;
}

// The vertices each have at least one plane bit, and only those get screen values; untouched
// originals keep theirs. A vertex lying on just one side plane is snapped to that screen edge, and
// the others are projected. For example, in perspective with z = 2, x = 1 and width 640 at offset
// 0, rhw = 0.5 and s.x = 320.
void ClipRingProject(ClipVertices* v, const ClipRing* ring) {
  const auto* cam = Elements<const CamSpace3DVertex>(v->cam);
  auto* scr = Elements<ScrSpace2DVertex>(v->scr);
  const CameraValues& c = *v->camera;
  for (uint32_t i = 0; i < ring->count; ++i) {
    const uint16_t index = ring->at(i);
    const CamSpace3DVertex& n = cam[index];
    const uint8_t flags = n.clipFlags;
    if (!(flags & CLIP_ALL)) continue;
    ScrSpace2DVertex& s = scr[index];
    // Parallel projection divides by nothing: rhw 1 leaves the camera coordinates as they are.
    const float rhw = c.perspective ? 1.0f / n.position.z : 1.0f;
    s.rhw = rhw;
    if ((flags & 3) == CLIP_LEFT) {
      s.x = c.offsetX;
    } else if ((flags & 3) == CLIP_RIGHT) {
      s.x = c.offsetX + c.width;
    } else {
      s.x = rhw * n.position.x * c.width + c.offsetX;
    }
    if ((flags & 15) == CLIP_TOP) {
      s.y = c.offsetY;
    } else if ((flags & 15) == CLIP_BOTTOM) {
      s.y = c.offsetY + c.height;
    } else {
      s.y = rhw * n.position.y * c.height + c.offsetY;
    }
    // A vertex lying only on the near or far plane gets the engine's exact screen z instead of a
    // computed one.
    if ((flags & CLIP_ALL) == CLIP_NEAR) {
      s.z = c.nearScreenZ;
    } else if ((flags & CLIP_ALL) == CLIP_FAR) {
      s.z = c.farScreenZ;
    } else {
      s.z = (c.perspective ? rhw : n.position.z) * c.zScale + c.zShift;
    }
    s.u = n.u;
    s.v = n.v;
  }
}

// Rotating appends the front entry after the last and advances start. At most count turns are
// made, so a ring without keep or a new vertex simply goes all the way round. Both nodes write the
// front back into keep's index slot, so whatever vertex ends up there carries keep's colour.
void ClipRingRotateFlat(ClipVertices* v, ClipRing* ring, uint16_t keep, uint32_t firstNew, bool keepFirst) {
  bool kept = false;
  // Only with keepFirst does the search look for keep first. Without it, kept stays false, and
  // keep or the first new vertex wins, whichever comes first in the ring.
  for (uint32_t i = 0; keepFirst && i < ring->count; ++i) kept = kept || ring->at(i) == keep;
  for (uint32_t turns = 0; turns < ring->count; ++turns) {
    const uint16_t front = ring->at(0);
    if (front == keep || (!kept && front >= firstNew)) break;
    ring->index[(ring->start + ring->count) % RING_SIZE] = front;
    ring->start = (ring->start + 1) % RING_SIZE;
  }
  const uint16_t front = ring->at(0);
  if (front >= firstNew) {
    auto* scr = Elements<ScrSpace2DVertex>(v->scr);
    scr[front].colour = scr[keep].colour;
  }
}

bool ClipFlatShaded(const RenderStateVector* vector) { return (vector->shadeMode & 2) == 0; }

}  // namespace p2nodes
