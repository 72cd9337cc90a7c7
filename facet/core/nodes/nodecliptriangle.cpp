// "ClipTriangle.csl": cuts triangles at the planes of the view volume. A cut triangle becomes a
// fan: its first triangle takes the old place in the index list, the others are appended.
#include "facet/core/nodes/clip.h"

namespace {

using namespace p2nodes;

enum { CAMVERTS, SCRVERTS, INDICES, MESHSTATE, RENDERSTATE, INTERPOLANTS };

constexpr uint32_t INDEX_ROOM = 24;   // the most indices one cut triangle adds
constexpr uint32_t VERTEX_ROOM = 12;  // the most vertices it adds
// The element stride used when the interpolant cluster has no data yet.
constexpr uint32_t INTERPOLANT_STRIDE = 12;
// Vertex indices are 16-bit: the last vertex one triangle may add.
constexpr uint32_t MAX_VERTICES = 0x10000;

// Grows the clusters so that one more triangle can be cut without moving them midway.
bool makeRoom(Cluster* ind, Cluster* cam, Cluster* scr, Cluster* interp, uint32_t done, uint32_t total) {
  // Each cluster is grown only when it has less free room than one cut needs. The new size adds
  // the triangles still to go (total - done) plus that room. The two vertex clusters, and the
  // interpolants when present, get the same size.
  if (ind->numAlloced - ind->numUsed < INDEX_ROOM &&
      p2core_ClusterResizeData(ind, ind->numAlloced - done + total + INDEX_ROOM) == nullptr) {
    return false;
  }
  if (cam->numAlloced - cam->numUsed < VERTEX_ROOM) {
    const uint32_t grown = cam->numAlloced - done + total + VERTEX_ROOM;
    if (p2core_ClusterResizeData(cam, grown) == nullptr || p2core_ClusterResizeData(scr, grown) == nullptr) {
      return false;
    }
    if (interp != nullptr && p2core_ClusterResizeData(interp, grown) == nullptr) return false;
  }
  return true;
}

int32_t clipTriangleBody(PipelineNode* self, const PipelineExecuteParams* params) {
  CameraValues camera;
  if (!ReadCamera(&camera)) return 0;
  Packet* packet = TakePacket();
  if (packet == nullptr) return 1;
  ClipClusters c;
  if (!ClipLockClusters(packet, self, &c)) return 0;
  Cluster* cam = c.cam;
  Cluster* scr = c.scr;
  Cluster* ind = c.ind;
  MeshState* mesh = c.mesh;
  if (mesh->clipFlagsOr != 0) {
    const bool flat = ClipFlatShaded(PacketRenderState(p2core_ClusterLockRead(packet, RENDERSTATE, self)));
    // Interpolants are optional. If the cluster is present but empty, it is given as many elements
    // as the camera cluster holds.
    Cluster* interp = p2core_ClusterLockWrite(packet, INTERPOLANTS, self);
    if (interp != nullptr && interp->data == nullptr &&
        p2core_ClusterInitializeData(interp, cam->numAlloced, INTERPOLANT_STRIDE) == nullptr) {
      p2core_PacketDestroy(packet);
      return 0;
    }
    ClipVertices v = {cam, scr, &camera};
    uint32_t numTris = mesh->numPrimitives;
    if (numTris > ind->numUsed / 3) numTris = ind->numUsed / 3;
    ind->numUsed = 3 * numTris;
    uint32_t originals = numTris;  // triangles [t, originals) are still to be examined
    uint32_t appended = 0;         // fan triangles behind them, already cut
    uint32_t t = 0;
    // The index list holds finished triangles [0, t), unexamined originals [t, originals), and
    // then the fan triangles appended behind them.
    while (t < originals) {
      auto* tri = static_cast<uint16_t*>(ind->data) + 3 * t;
      const auto* verts = static_cast<const CamSpace3DVertex*>(cam->data);
      const uint8_t f0 = verts[tri[0]].clipFlags, f1 = verts[tri[1]].clipFlags, f2 = verts[tri[2]].clipFlags;
      const uint8_t flags = f0 | f1 | f2;
      if (flags == 0) {
        ++t;
        continue;
      }
      const uint32_t verticesBefore = cam->numUsed;
      bool keep = false;
      // A triangle whose vertices share an outside bit is dropped without cutting, as is one that
      // could push vertex indices past 16 bits.
      if (!(f0 & f1 & f2) && verticesBefore + VERTEX_ROOM <= MAX_VERTICES) {
        if (!makeRoom(ind, cam, scr, interp, t, ind->numUsed / 3)) {
          p2core_PacketDestroy(packet);
          return 0;
        }
        // makeRoom may have moved the index data, so tri is taken again.
        tri = static_cast<uint16_t*>(ind->data) + 3 * t;
        ClipRing ring = {{tri[0], tri[1], tri[2]}, 0, 3};
        keep = ClipRingCut(&v, &ring, flags, false);
        if (keep) {
          ClipRingProject(&v, &ring);
          if (flat) ClipRingRotateFlat(&v, &ring, tri[2], verticesBefore, false);
          // The ring v0..vn-1 becomes n-2 triangles around v0. The old slot gets (v1, v2, v0), a
          // rotation of (v0, v1, v2) that keeps the winding. For n = 5, the triangles (v2, v3, v0)
          // and (v3, v4, v0) are appended.
          const uint16_t fanCentre = ring.at(0);
          tri[0] = ring.at(1);
          tri[1] = ring.at(2);
          tri[2] = fanCentre;
          auto* end = static_cast<uint16_t*>(ind->data) + ind->numUsed;
          for (uint32_t k = 2; k + 1 < ring.count; ++k) {
            *end++ = ring.at(k);
            *end++ = ring.at(k + 1);
            *end++ = fanCentre;
            ind->numUsed += 3;
            ++appended;
          }
          ++t;
        }
      }
      if (!keep) {
        // Gives back the vertices this triangle's cut made before its slot is refilled.
        cam->numUsed = scr->numUsed = verticesBefore;
        auto* indices = static_cast<uint16_t*>(ind->data);
        // When t is the last slot, the triangle copies onto itself before the list shrinks.
        const uint16_t* last = indices + ind->numUsed - 3;
        tri = indices + 3 * t;
        tri[0] = last[0];
        tri[1] = last[1];
        tri[2] = last[2];
        ind->numUsed -= 3;
        if (appended > 0) {
          // A fan triangle took the place: it is cut already.
          --appended;
          ++t;
        } else {
          --originals;
        }
      }
    }
    mesh->numPrimitives = ind->numUsed / 3;
    mesh->numVertices = cam->numUsed;
  }
  return p2core_PacketPassOn(self, mesh->numPrimitives == 0 ? 1 : 0, params);
}

const ClusterOfInterest clusters[] = {
    {&clusterPxCamSpace3DVertices, 0, 0}, {&clusterPxScrSpace2DVertices, 0, 0}, {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},            {&clusterRenderState, 0, 0},          {&clusterPxInterpolants, 0, 0},
};
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_REQUIRED,
                                 CLUSTER_REQUIRED, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL};
const uint32_t outStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_UNCHANGED,
                              CLUSTER_VALID};
// On the all-clipped output, indices and interpolants are marked invalid.
const uint32_t allClippedStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_INVALID,
                                     CLUSTER_VALID, CLUSTER_UNCHANGED, CLUSTER_INVALID};
const NodeOutput outputs[] = {
    {"ClipOut", outStates, CLUSTER_UNCHANGED},
    {"ClipAllClipped", allClippedStates, CLUSTER_UNCHANGED},
};

NodeDefinition definition = {
    .name = "ClipTriangle.csl",
    .nodeBody = clipTriangleBody,
    .numClustersOfInterest = 6,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 2,
    .outputs = outputs,
};

}  // namespace

NodeDefinition* nodeClipTriangle_GetNodeDefinition() { return &definition; }
