// "ClipLine.csl": cuts lines at the planes of the view volume; a cut line keeps its place in the
// index list with the new vertex standing where the cut-off end stood.
#include "facet/core/nodes/clip.h"

namespace {

using namespace p2nodes;

// These slots follow the order of clusters[] below. ClipLockClusters locks slots 0 to 3 by number.
enum { CAMVERTS, SCRVERTS, INDICES, MESHSTATE, RENDERSTATE };

// The room reserved before each line is cut. ClipRingLine makes at most one vertex per plane, and
// there are six planes.
constexpr uint32_t VERTEX_ROOM = 12;
constexpr uint32_t MAX_VERTICES = 0x10000;

// Returns 0 when the camera or clusters are missing and 1 when no packet is waiting. Lines with no
// flags pass untouched. Lines whose ends share an outside bit are dropped without cutting, as are
// lines that would push vertex indices past 16 bits.
int32_t clipLineBody(PipelineNode* self, const PipelineExecuteParams* params) {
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
    ClipVertices v = {cam, scr, &camera};
    uint32_t numLines = mesh->numPrimitives;
    // Keeps the line count within the index list, then trims the list to match.
    if (numLines > ind->numUsed / 2) numLines = ind->numUsed / 2;
    ind->numUsed = 2 * numLines;
    uint32_t l = 0;
    while (l < numLines) {
      auto* line = static_cast<uint16_t*>(ind->data) + 2 * l;
      const auto* verts = static_cast<const CamSpace3DVertex*>(cam->data);
      const uint8_t f0 = verts[line[0]].clipFlags, f1 = verts[line[1]].clipFlags;
      if ((f0 | f1) == 0) {
        ++l;
        continue;
      }
      // Lets a dropped line give back any vertices its cut made.
      const uint32_t verticesBefore = cam->numUsed;
      bool keep = false;
      if (!(f0 & f1) && verticesBefore + VERTEX_ROOM <= MAX_VERTICES) {
        if (cam->numAlloced - cam->numUsed < VERTEX_ROOM) {
          // Grows by the lines still to go plus the room. For example, numAlloced 100, l = 10 and
          // numLines 40 give 100 + 30 + 12 = 142. The screen cluster gets the same size so indices
          // stay aligned.
          const uint32_t grown = cam->numAlloced - l + numLines + VERTEX_ROOM;
          if (p2core_ClusterResizeData(cam, grown) == nullptr || p2core_ClusterResizeData(scr, grown) == nullptr) {
            p2core_PacketDestroy(packet);
            return 0;
          }
        }
        // The ring starts with the line's two indices at slot 0.
        ClipRing ring = {{line[0], line[1]}, 0, 2};
        keep = ClipRingCut(&v, &ring, static_cast<uint8_t>(f0 | f1), true);
        if (keep) {
          ClipRingProject(&v, &ring);
          // With keepFirst, a new end goes first only when line[0] was cut away.
          if (flat) ClipRingRotateFlat(&v, &ring, line[0], verticesBefore, true);
          line[0] = ring.at(0);
          line[1] = ring.at(1);
          ++l;
        }
      }
      // The last line moves into this slot. l stays put, so the moved line is examined next.
      if (!keep) {
        cam->numUsed = scr->numUsed = verticesBefore;
        const uint16_t* last = static_cast<uint16_t*>(ind->data) + ind->numUsed - 2;
        line[0] = last[0];
        line[1] = last[1];
        ind->numUsed -= 2;
        --numLines;
      }
    }
    mesh->numPrimitives = ind->numUsed / 2;
    mesh->numVertices = cam->numUsed;
  }
  // Passes 1 when no line is left and 0 otherwise. ClipAllClipped is the second entry in outputs.
  return p2core_PacketPassOn(self, mesh->numPrimitives == 0 ? 1 : 0, params);
}

const ClusterOfInterest clusters[] = {
    {&clusterPxCamSpace3DVertices, 0, 0}, {&clusterPxScrSpace2DVertices, 0, 0}, {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},            {&clusterRenderState, 0, 0},
};
// The render state is optional; PacketRenderState falls back to the default vector when it is
// absent.
const uint32_t requirements[] = {CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_REQUIRED, CLUSTER_REQUIRED,
                                 CLUSTER_OPTIONAL};
const uint32_t outStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_UNCHANGED};
const uint32_t allClippedStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_INVALID, CLUSTER_VALID,
                                     CLUSTER_UNCHANGED};
const NodeOutput outputs[] = {
    {"ClipOut", outStates, CLUSTER_UNCHANGED},
    {"ClipAllClipped", allClippedStates, CLUSTER_UNCHANGED},
};

NodeDefinition definition = {
    .name = "ClipLine.csl",
    .nodeBody = clipLineBody,
    .numClustersOfInterest = 5,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 2,
    .outputs = outputs,
};

}  // namespace

NodeDefinition* nodeClipLine_GetNodeDefinition() { return &definition; }
