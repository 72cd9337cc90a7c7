// The two Direct3D 8 all-in-one nodes: each finds or builds its object's instance entry, lets
// the lighting callback set up the lights, sets the world transform and hands the entry to the
// render callback.
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/d3d8pipe.h"
#include "facet/world/world.h"

namespace {

// The node's private data is exactly one AllInOneCallBacks, filled by the two PipelineNodeInit
// functions and read on every node body call.
AllInOneCallBacks* callBacks(PipelineNode* node) { return static_cast<AllInOneCallBacks*>(node->privateData); }

bool hasMeshes(const MeshHeader* header) { return header != nullptr && header->numMeshes > 0; }

// Frees an entry built for an older mesh header; true when one is left.
bool keepCurrent(ResEntry* entry, const MeshHeader* header) {
  if (entry == nullptr) return false;
  // An entry is current while its header's serial number matches the mesh header's. On a mismatch
  // the meshes changed after it was built, so it is freed here and the caller builds a new one.
  if (D3D8pipe_EntryHeader(entry)->serialNumber == header->serialNum) return true;
  baresour_FreeEntry(entry);
  return false;
}

float squaredLength(const V3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The two node definitions differ only in name, body and init function, and both reserve room for
// one AllInOneCallBacks as private data.
constexpr NodeDefinition allInOne(const char* name, NodeBodyFn body, PipelineNodeInitFn init) {
  return {
      .name = name,
      .nodeBody = body,
      .pipelineNodeInit = init,
      .pipelineNodePrivateDataSize = sizeof(AllInOneCallBacks),
  };
}

}  // namespace

// A scaled object's normals reach the device scaled.
bool D3D8pipe_NeedsRenormalising(const Matrix* matrix) {
  DWORD lighting = FALSE;
  d3d8rendst_GetRenderState(D3DRS_LIGHTING, &lighting);
  // Lighting off, no matrix, or a matrix flagged normal or identity leaves normals untouched.
  if (!lighting || matrix == nullptr || (matrix->flags & (MATRIX_NORMAL | MATRIX_IDENTITY)) != 0) return false;
  // Each axis's squared length must lie within a tenth of 1. A uniform scale of 1.1 gives 1.21 and
  // turns renormalising on, while 1.02 gives about 1.04 and does not.
  for (const V3d* axis : {&matrix->right, &matrix->up, &matrix->at}) {
    const float squared = squaredLength(*axis);
    if (squared > 1.1f || squared < 0.9f) return true;
  }
  return false;
}

NodeDefinition nodeD3D8AtomicAllInOne = allInOne("nodeD3D8AtomicAllInOne.csl", nodeD3D8AtomicAllInOne_NodeBody,
                                                 nodeD3D8AtomicAllInOne_PipelineNodeInit);
NodeDefinition nodeD3D8WorldSectorAllInOne =
    allInOne("nodeD3D8WorldSectorAllInOne.csl", nodeD3D8WorldSectorAllInOne_NodeBody,
             nodeD3D8WorldSectorAllInOne_PipelineNodeInit);

NodeDefinition* nodeD3D8AtomicAllInOne_GetNodeDefinition() { return &nodeD3D8AtomicAllInOne; }

NodeDefinition* nodeD3D8WorldSectorAllInOne_GetNodeDefinition() { return &nodeD3D8WorldSectorAllInOne; }

int32_t nodeD3D8AtomicAllInOne_PipelineNodeInit(PipelineNode* node) {
  *callBacks(node) = {nodeD3D8AtomicAllInOne_InstanceCallBack, nodeD3D8AtomicAllInOne_ReinstanceCallBack,
                      nodeD3D8AtomicAllInOne_LightingCallBack, D3D8pipe_DefaultRenderCallBack};
  return TRUE;
}

// The sector node has no reinstance callback, so a sector's entry is rebuilt only when its mesh
// serial number changes.
int32_t nodeD3D8WorldSectorAllInOne_PipelineNodeInit(PipelineNode* node) {
  *callBacks(node) = {nodeD3D8WorldSectorAllInOne_InstanceCallBack, nullptr,
                      nodeD3D8WorldSectorAllInOne_LightingCallBack, D3D8pipe_DefaultRenderCallBack};
  return TRUE;
}

int32_t nodeD3D8AtomicAllInOne_NodeBody(PipelineNode* node, const PipelineExecuteParams* params) {
  auto* atomic = static_cast<Atomic*>(params->dataParam);
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->numVertices <= 0 || !hasMeshes(geometry->mesh)) return TRUE;
  const AllInOneCallBacks* calls = callBacks(node);
  MeshHeader* header = geometry->mesh;
  // One morph target: every atomic of the geometry draws the same buffers.
  const bool shared = geometry->numMorphTargets == 1;
  void* owner = shared ? static_cast<void*>(geometry) : static_cast<void*>(atomic);
  // With several morph targets the entry hangs on the atomic, so each atomic keeps buffers filled
  // for its own interpolation.
  ResEntry** slot = shared ? &geometry->repEntry : &atomic->repEntry;
  ResEntry* entry = keepCurrent(*slot, header) ? *slot : nullptr;
  const uint32_t flags = geometry->flags;
  if (entry != nullptr) {
    // A kept entry is refilled when the geometry was locked since it was last instanced or when it
    // morphs. If the reinstance fails, the entry is freed and the node fails.
    if (geometry->lockedSinceLastInst != 0 || geometry->numMorphTargets > 1) {
      if (calls->reinstance != nullptr && !calls->reinstance(atomic, entry, header, calls->instance)) {
        baresour_FreeEntry(entry);
        return FALSE;
      }
      // Clearing the dirty flag and the lock record after a refill lets the next frame reuse the
      // buffers until either changes again.
      atomic->interpolator.flags &= ~INTERPOLATOR_DIRTYINSTANCE;
      geometry->lockedSinceLastInst = 0;
    }
    baresour_UseEntry(entry);
  } else {
    entry = D3D8pipe_CreateInstanceData(atomic, owner, slot, header, calls->instance);
    if (entry == nullptr) return FALSE;
    // A new entry was filled from scratch, so no earlier lock needs replaying.
    geometry->lockedSinceLastInst = 0;
  }
  if (calls->lighting != nullptr) calls->lighting(atomic);
  // A frameless atomic gets a null world matrix, which also makes D3D8pipe_NeedsRenormalising
  // return false.
  const Matrix* matrix = atomic->object.frame != nullptr ? baframe_GetLTM(atomic->object.frame) : nullptr;
  d3d8device_SetTransformWorld(matrix);
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, D3D8pipe_NeedsRenormalising(matrix) ? TRUE : FALSE);
  if (calls->render != nullptr) calls->render(entry, atomic, D3D8PIPE_ATOMIC, flags);
  return TRUE;
}

int32_t nodeD3D8WorldSectorAllInOne_NodeBody(PipelineNode* node, const PipelineExecuteParams* params) {
  auto* sector = static_cast<WorldSector*>(params->dataParam);
  if (sector->numVertices == 0 || !hasMeshes(sector->meshHeader)) return TRUE;
  const AllInOneCallBacks* calls = callBacks(node);
  MeshHeader* header = sector->meshHeader;
  ResEntry* entry = keepCurrent(sector->instanceData, header) ? sector->instanceData : nullptr;
  // The layout follows the world being rendered; outside a world's render there is none.
  const World* world = static_cast<const World*>(badevice_engineInstance->currentWorld);
  if (world == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "A world sector renders only inside its world.");
    return FALSE;
  }
  const uint32_t worldFlags = world->flags;
  if (entry != nullptr) {
    baresour_UseEntry(entry);
  } else {
    entry = D3D8pipe_CreateInstanceData(sector, sector, &sector->instanceData, header, calls->instance);
    if (entry == nullptr) return FALSE;
  }
  if (calls->lighting != nullptr) calls->lighting(sector);
  // Sector vertices are already in world space, so the world transform is cleared and normals are
  // never renormalised.
  d3d8device_SetTransformWorld(nullptr);
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
  if (calls->render != nullptr) calls->render(entry, sector, D3D8PIPE_WORLDSECTOR, worldFlags);
  return TRUE;
}
