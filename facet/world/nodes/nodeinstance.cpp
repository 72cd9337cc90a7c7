// "AtomicInstance.csl" and "WorldSectorInstance.csl": an atomic's or a sector's vertices and
// triangle lists instanced in the resource arena, one packet per mesh.
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/world/nodes/instance_internal.h"
#include "facet/world/world.h"

namespace {

using namespace worldnodes;

// Null when no world is current, in which case sectors instance with world flags 0.
World* currentWorld() { return static_cast<World*>(badevice_engineInstance->currentWorld); }

// Geometry lock bits the interpolator's refresh stands for: positions and normals.
constexpr uint16_t MORPH_LOCKBITS = GEOMETRY_LOCKVERTICES | GEOMETRY_LOCKNORMALS;

// The geometry's vertices; a morphing one between the interpolator's targets, target 0 when
// either lies outside the geometry.
VertexSource atomicSource(const Atomic* atomic) {
  const Geometry* g = atomic->geometry;
  VertexSource s{};
  s.flags = g->flags;
  s.numVertices = g->numVertices;
  if (g->morphTarget == nullptr || g->numMorphTargets < 1) return s;  // nothing to instance from
  // A single-target geometry keeps start, end and scale at 0, so it never blends.
  int32_t start = 0, end = 0;
  float scale = 0.0f;
  if (g->numMorphTargets > 1) {
    start = atomic->interpolator.startMorphTarget;
    end = atomic->interpolator.endMorphTarget;
    // Both are reset together, so an invalid end alone also sends the start back to target 0.
    if (start < 0 || end < 0 || start >= g->numMorphTargets || end >= g->numMorphTargets) start = end = 0;
    // The interpolator's position as a fraction of its time: position 0.25 with recipTime 2 gives
    // a scale of 0.5.
    scale = atomic->interpolator.position * atomic->interpolator.recipTime;
  }
  const MorphTarget& from = g->morphTarget[start];
  // Equal targets or a zero scale copy the start target as it is; the end pointers then stay null,
  // which marks the source as not morphing.
  const bool blend = start != end && scale != 0.0f;
  s.positions = from.verts;
  s.normals = from.normals;
  s.endPositions = blend ? g->morphTarget[end].verts : nullptr;
  s.endNormals = blend ? g->morphTarget[end].normals : nullptr;
  s.scale = scale;
  s.preLight = g->preLitLum;
  s.texCoords = g->texCoords[0];
  return s;
}

// Sectors carry packed normals instead of V3d ones and never morph, so the end pointers and scale
// stay zero.
VertexSource sectorSource(const WorldSector* sector, uint32_t worldFlags) {
  VertexSource s{};
  s.flags = worldFlags;
  s.numVertices = sector->numVertices;
  s.positions = sector->vertices;
  s.packedNormals = sector->normals;
  s.preLight = sector->preLitColors;
  s.texCoords = sector->texCoords[0];
  return s;
}

// The entry in the slot when it still fits the mesh header; a stale one is freed.
ResEntry* currentEntry(ResEntry* entry, const MeshHeader* header, int32_t numVertices) {
  if (entry == nullptr) return nullptr;
  if (EntryIsCurrent(entry, header, numVertices)) return baresour_UseEntry(entry);
  // The stale entry is freed and null returned, so the caller builds a new one into the same slot.
  baresour_FreeEntry(entry);
  return nullptr;
}

int32_t atomicInstanceBody(PipelineNode* self, const PipelineExecuteParams* params) {
  auto* atomic = static_cast<Atomic*>(params->dataParam);
  Geometry* g = atomic->geometry;
  // Nothing to instance returns 1, as on success, without passing on any packet.
  if (g == nullptr || g->numVertices <= 0 || g->mesh == nullptr || g->mesh->numMeshes == 0) return 1;
  // With one target every atomic sharing the geometry instances the same vertices, so the entry
  // lives on the geometry; a morphing geometry blends by each atomic's own interpolator, so each
  // atomic owns its entry.
  const bool shared = g->numMorphTargets == 1;
  ResEntry** slot = shared ? &g->repEntry : &atomic->repEntry;
  void* owner = shared ? static_cast<void*>(g) : static_cast<void*>(atomic);
  const VertexSource source = atomicSource(atomic);
  ResEntry* entry = currentEntry(*slot, g->mesh, g->numVertices);
  if (entry != nullptr) {
    // A changed interpolator means new blended positions and normals, recorded as though the
    // geometry's vertices and normals had been locked.
    if (atomic->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE) {
      atomic->interpolator.flags &= ~INTERPOLATOR_DIRTYINSTANCE;
      g->lockedSinceLastInst |= MORPH_LOCKBITS;
    }
    const uint16_t locked = g->lockedSinceLastInst;
    // Locks of positions or normals alone rewrite just those two attributes; any other bit, say
    // texture coordinates along with vertices, rewrites every attribute and the triangle lists.
    if (locked != 0 && (locked & ~MORPH_LOCKBITS) == 0) {
      FillVertices(Header(entry), source, REFRESH_POSITIONS | REFRESH_NORMALS);
    } else if (locked != 0) {
      FillVertices(Header(entry), source, REFRESH_ALL);
      FillIndices(Header(entry), g->mesh);
    }
  } else {
    entry = BuildEntry(owner, slot, g->mesh, source);
    if (entry == nullptr) return 0;
    // A fresh build already reflects the interpolator's current state, so its pending refresh is
    // dropped.
    atomic->interpolator.flags &= ~INTERPOLATOR_DIRTYINSTANCE;
  }
  // Cleared on both paths, so the next run refreshes only what is locked after this one.
  g->lockedSinceLastInst = 0;

  Matrix identity;
  bamatrix_SetIdentity(&identity);
  // An atomic without a frame draws with the identity as its object-to-world matrix.
  const Matrix* ltm = atomic->object.frame != nullptr ? baframe_GetLTM(atomic->object.frame) : &identity;
  // The identity flag is read from the matrix itself, so a frame whose matrix is the identity is
  // treated like no frame.
  const PacketSource packets = {atomic, ATOMIC_OBJECT_TYPE, g->flags, ltm, (ltm->flags & MATRIX_IDENTITY) != 0};
  return DispatchMeshes(self, params, entry, packets) ? 1 : 0;
}

// Sectors draw in world space.
constexpr uint32_t SECTOR_OBJECT_TYPE = 255;

int32_t sectorInstanceBody(PipelineNode* self, const PipelineExecuteParams* params) {
  auto* sector = static_cast<WorldSector*>(params->dataParam);
  if (sector->numVertices == 0 || sector->meshHeader == nullptr || sector->meshHeader->numMeshes == 0) return 1;
  const World* world = currentWorld();
  const uint32_t flags = world != nullptr ? world->flags : 0;
  // A sector's entry is never refreshed in place: a current one is used as it stands, a stale one
  // is rebuilt whole.
  ResEntry* entry = currentEntry(sector->instanceData, sector->meshHeader, sector->numVertices);
  if (entry == nullptr) {
    entry = BuildEntry(sector, &sector->instanceData, sector->meshHeader, sectorSource(sector, flags));
    if (entry == nullptr) return 0;
  }
  Matrix identity;
  bamatrix_SetIdentity(&identity);
  // Sector vertices are already in world space, so its packets always carry the identity and say
  // so.
  const PacketSource packets = {sector, SECTOR_OBJECT_TYPE, flags, &identity, true};
  return DispatchMeshes(self, params, entry, packets) ? 1 : 0;
}

// Order must match the INSTANCE_ indices in instance_internal.h.
const ClusterOfInterest clusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0},
    {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},
    {&clusterRenderState, 0, 0},
};
// The nodes create these clusters instead of reading them, so no input state is required and each
// leaves valid.
const uint32_t requirements[] = {CLUSTER_IGNORE, CLUSTER_IGNORE, CLUSTER_IGNORE, CLUSTER_IGNORE};
const uint32_t outStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID};
const NodeOutput atomicOutputs[] = {{"AtomicInstanceOut", outStates, CLUSTER_UNCHANGED}};
const NodeOutput sectorOutputs[] = {{"Output", outStates, CLUSTER_UNCHANGED}};

}  // namespace

NodeDefinition nodeAtomicInstance = {
    .name = "AtomicInstance.csl",
    .nodeBody = atomicInstanceBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = atomicOutputs,
};

NodeDefinition nodeWorldSectorInstance = {
    .name = "WorldSectorInstance.csl",
    .nodeBody = sectorInstanceBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = sectorOutputs,
};
