// The patch pipelines' node bodies: the level from the atomic's callback, the instance entry
// built or refreshed from a refinement, the lights, the world matrix and the render callback.
// The skinned body blends the control points with the skin's matrices before refining.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/plugin/rppatch/patchd3d8.h"
#include "facet/plugin/rppatch/rppatch_internal.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamesh.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/d3d8pipe.h"

namespace {

constexpr uint16_t kPointsLocked = GEOMETRY_LOCKVERTICES | GEOMETRY_LOCKNORMALS;

// What one render of a patch atomic works with.
struct Job {
  Atomic* atomic;
  Geometry* geometry;
  int32_t level;
  patch::Counts counts;
  patch::Layout layout;
  ResEntry** slot;  // the geometry's for one morph target, else the atomic's
  void* owner;
};

// False when there is nothing to draw (true in *ok) or the counts cannot be held (false).
bool prepare(PipelineNode*, const PipelineExecuteParams* params, Job* job, int32_t* ok) {
  *ok = TRUE;
  auto* atomic = static_cast<Atomic*>(params->dataParam);
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->numVertices == 0 || geometry->mesh == nullptr ||
      geometry->mesh->numMeshes == 0) {
    return false;
  }
  PatchMesh* mesh = patchatomic_GetPatchMesh(atomic);
  if (mesh == nullptr) return false;
  const patch::AtomicExt& ext = patch::atomicExt(atomic);
  // A level below 1 has no finite step: take the coarsest grid.
  int32_t level = ext.lodCallBack(atomic, ext.lodData);
  if (level < 1) level = 1;
  job->atomic = atomic;
  job->geometry = geometry;
  job->level = level;
  if (!patch::countsAt(geometry, level, &job->counts)) {
    *ok = FALSE;
    return false;
  }
  if (job->counts.vertices == 0) return false;
  job->layout = patch::vertexLayout(mesh->flags);
  const bool shared = geometry->numMorphTargets == 1;
  job->slot = shared ? &geometry->repEntry : &atomic->repEntry;
  job->owner = shared ? static_cast<void*>(geometry) : static_cast<void*>(atomic);
  return true;
}

// The current entry, or null after freeing one built for other patches or another level.
ResEntry* currentEntry(const Job& job) {
  ResEntry* entry = *job.slot;
  if (entry != nullptr && (D3D8pipe_EntryHeader(entry)->serialNumber != job.geometry->mesh->serialNum ||
                           noded3d8patchatomicinstance_GetNumVertices(entry) != job.counts.vertices)) {
    baresour_FreeEntry(entry);
    entry = nullptr;
  }
  return entry;
}

bool takeSlot(const Job& job, patch::VertexSlot* slot) {
  slot->format = job.layout.format;
  UINT base = 0;
  if (!D3D8VertexBufferManager_Create(job.layout.format, static_cast<UINT>(job.counts.vertices * job.layout.stride),
                                      &slot->buffer, &base)) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_NOMEM, "Unable to create a patch atomic's vertex buffer.");
    return false;
  }
  slot->base = base;
  return true;
}

void giveSlotBack(const Job& job, const patch::VertexSlot& slot) {
  D3D8VertexBufferManager_Destroy(slot.format, static_cast<UINT>(job.counts.vertices * job.layout.stride), slot.buffer,
                                  slot.base);
}

uint8_t* lockVertices(const Job& job, IDirect3DVertexBuffer8* buffer, uint32_t base, DWORD flags) {
  BYTE* memory = nullptr;
  const auto stride = static_cast<UINT>(job.layout.stride);
  if (buffer->Lock(base * stride, static_cast<UINT>(job.counts.vertices) * stride, &memory, flags) != D3D_OK ||
      memory == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_NOMEM, "Unable to lock a patch atomic's vertex buffer.");
    return nullptr;
  }
  return memory;
}

PatchRefineBlock* fullBlock(const Job& job) {
  return patch::allocateBlock(job.counts, patch::atomicExt(job.atomic).patchMesh->flags, job.layout.stride, true,
                              static_cast<int32_t>(job.counts.outMeshes));
}

PatchRefineBlock* refreshBlock(const Job& job) {
  return patch::allocateBlock(job.counts, patch::atomicExt(job.atomic).patchMesh->flags, job.layout.stride, false,
                              job.geometry->mesh->numMeshes);
}

// Rewrites positions and normals of a current entry in its own slot; a buffer that cannot be
// locked keeps the old vertices.
bool refresh(const Job& job, ResEntry* entry, DWORD lockFlags) {
  const InstanceData* first = D3D8pipe_EntryInstanceData(entry);
  PatchRefineBlock* block = refreshBlock(job);
  if (block == nullptr) return false;
  bool ok = true;
  block->vertices = lockVertices(job, first->vertexBuffer, first->baseIndex - first->minVertex, lockFlags);
  if (block->vertices != nullptr) {
    ok = patchexpander_Reinstance(block, job.geometry, job.level) != 0;
    first->vertexBuffer->Unlock();
  }
  bamemory_Free(block);
  return ok;
}

// Builds the entry: slot, lock, full refinement, unlock, the entry and its index buffers.
ResEntry* instance(const Job& job, DWORD lockFlags) {
  patch::VertexSlot slot;
  if (!takeSlot(job, &slot)) return nullptr;
  PatchRefineBlock* block = fullBlock(job);
  if (block == nullptr) {
    giveSlotBack(job, slot);
    return nullptr;
  }
  block->vertices = lockVertices(job, slot.buffer, slot.base, lockFlags);
  bool refined = false;
  if (block->vertices != nullptr) {
    refined = noded3d8patchatomicinstance_Refine(block, job.geometry, job.level) != 0;
    slot.buffer->Unlock();
  }
  ResEntry* entry = nullptr;
  if (refined) {
    entry = patch::buildEntry(block, job.geometry, job.owner, job.slot, slot);
  } else {
    giveSlotBack(job, slot);
  }
  bamemory_Free(block);
  return entry;
}

void draw(PipelineNode* node, const Job& job, ResEntry* entry, bool skinned) {
  Atomic* atomic = job.atomic;
  nodeD3D8AtomicAllInOne_LightingCallBack(atomic);
  const Matrix* matrix = atomic->object.frame != nullptr ? baframe_GetLTM(atomic->object.frame) : nullptr;
  d3d8device_SetTransformWorld(matrix);
  bool renormalise = D3D8pipe_NeedsRenormalising(matrix);
  if (skinned) {
    // Blended normals are not unit length: a device that lights them renormalises always.
    DWORD lighting = FALSE;
    d3d8rendst_GetRenderState(D3DRS_LIGHTING, &lighting);
    const D3DCAPS8* caps = d3d8device_GetCaps();
    if (lighting && caps != nullptr && (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0) renormalise = true;
  }
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, renormalise ? TRUE : FALSE);
  const auto* calls = static_cast<const AllInOneCallBacks*>(node->privateData);
  if (calls->render != nullptr) calls->render(entry, atomic, D3D8PIPE_ATOMIC, job.geometry->flags);
}

// The skin's blend of morph target 0 into separate position and normal arrays (12-byte
// stride): the wide routine over the standard matrices where the processor has it, else the
// general one over the matrices the skin computes.
bool blendControlPoints(const Job& job, const Skin* skin, AnimHierarchy* hierarchy, V3d* positions, V3d* normals) {
  const Geometry* geometry = job.geometry;
  if (skin->numVertices != geometry->numVertices) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_INVALIDPARAM, "A skin does not fit its patch geometry's points.");
    return false;
  }
  const MorphTarget& target = geometry->morphTarget[0];
  const V3d* inNormals = (geometry->flags & GEOMETRY_NORMALS) != 0 ? target.normals : nullptr;
  const int32_t n = geometry->numVertices;
  const MatrixWeights* weights = rpskin_SkinGetVertexBoneWeights(skin);
  const uint32_t* indices = rpskin_SkinGetVertexBoneIndices(skin);
  if (d3d8device_CPUSupportsSSE()) {
    const Matrix* matrices = skind3d8_GetSkinMatricesSSE(job.atomic, skin, hierarchy);
    if (matrices == nullptr) return false;
    ssematbl_BlendFourWeights(n, weights, indices, matrices, positions, target.verts, normals, inNormals, 12);
  } else {
    const Matrix* matrices = rpskin_SkinComputeMatrices(job.atomic, skin, hierarchy);
    if (matrices == nullptr) return false;
    x86matbl_BlendVertices(n, weights, indices, matrices, positions, target.verts, normals, inNormals, 12);
  }
  return true;
}

}  // namespace

int32_t patchd3d8_AtomicNodeBody(PipelineNode* node, const PipelineExecuteParams* params) {
  Job job;
  int32_t ok = TRUE;
  if (!prepare(node, params, &job, &ok)) return ok;
  ResEntry* entry = currentEntry(job);
  if (entry == nullptr) {
    entry = instance(job, 0);
    if (entry == nullptr) return FALSE;
    job.geometry->lockedSinceLastInst = 0;
  } else if ((job.geometry->lockedSinceLastInst & kPointsLocked) != 0) {
    if (!refresh(job, entry, 0)) return FALSE;
    job.geometry->lockedSinceLastInst = 0;
  }
  baresour_UseEntry(entry);
  draw(node, job, entry, false);
  return TRUE;
}

int32_t patchd3d8_SkinAtomicNodeBody(PipelineNode* node, const PipelineExecuteParams* params) {
  Job job;
  int32_t ok = TRUE;
  if (!prepare(node, params, &job, &ok)) return ok;
  Geometry* geometry = job.geometry;
  const Skin* skin = rpskin_GeometryGetSkin(geometry);
  AnimHierarchy* hierarchy = skin != nullptr ? rpskin_AtomicGetHierarchy(job.atomic) : nullptr;
  ResEntry* entry = currentEntry(job);
  const bool locked = (geometry->lockedSinceLastInst & kPointsLocked) != 0;
  if (entry == nullptr || skin != nullptr || locked) {
    // The refinement reads morph target 0: point it at this frame's blended control points.
    MorphTarget& target = geometry->morphTarget[0];
    V3d* const ownPositions = target.verts;
    V3d* const ownNormals = target.normals;
    void* blended = nullptr;
    if (hierarchy != nullptr) {
      const size_t bytes = 2 * sizeof(V3d) * static_cast<size_t>(geometry->numVertices);
      blended = bamemory_Malloc(bytes);
      if (blended == nullptr) {
        baerr_Record(PLUGIN_ID_PATCH, baerr_ErrorCode(BAERR_NOMEM, bytes));
        return FALSE;
      }
      auto* positions = static_cast<V3d*>(blended);
      V3d* normals = positions + geometry->numVertices;
      if (!blendControlPoints(job, skin, hierarchy, positions, normals)) {
        bamemory_Free(blended);
        return FALSE;
      }
      target.verts = positions;
      if (ownNormals != nullptr) target.normals = normals;
    }
    bool done = true;
    if (entry == nullptr) {
      entry = instance(job, D3DLOCK_NOSYSLOCK);
      done = entry != nullptr;
    } else if (hierarchy != nullptr || locked) {
      // A buffer that cannot be locked keeps last frame's surface.
      done = refresh(job, entry, D3DLOCK_NOSYSLOCK);
    }
    target.verts = ownPositions;
    target.normals = ownNormals;
    if (blended != nullptr) bamemory_Free(blended);
    if (!done) return FALSE;
    geometry->lockedSinceLastInst = 0;
  }
  baresour_UseEntry(entry);
  draw(node, job, entry, true);
  return TRUE;
}
