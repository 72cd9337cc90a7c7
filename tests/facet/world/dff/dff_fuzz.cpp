// Fuzz target over the clump reader with the plugins the model writer attaches
// (collision data, material effects, morph interpolators, animation
// hierarchies, patches): any bytes given as a memory stream are read as a clump
// chunk (".dff" model). A clump that reads is written back, and what it writes
// must read again; it is then cloned, every patch atomic's mesh is brought into
// its geometry again, its hierarchies are bound and updated as the game loads a
// model, with a sub-hierarchy from the first node, and it is unloaded in the
// game's order (clump first). Seeds: the model writer's models (the chain and
// patch models among them), those with material effects too, and a small grid
// with its collision tree.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "clump_fuzz.h"
#include "facet/core/baerr.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rppatch.h"
#include "facet/world/baclump.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

ModelwriterEngine* engine = nullptr;

// The mesh's points, normals (smoothed when it asks), sets and point-list header
// written into its geometry again, and a pipeline chosen for it.
Atomic* refreshPatches(Atomic* atomic, void*) {
  if (PatchMesh* mesh = patchatomic_GetPatchMesh(atomic)) {
    patchmesh_Lock(mesh, PATCHMESH_LOCKALL);
    patchmesh_Unlock(mesh);
    patchatomic_SetType(atomic, PATCH_TYPE_CHOOSE);
  }
  return atomic;
}

void collectHierarchies(Frame* frame, std::vector<AnimHierarchy*>& found) {
  for (Frame* child = frame->child; child != nullptr; child = child->next) {
    if (AnimHierarchy* h = rphanim_FrameGetHierarchy(child)) found.push_back(h);
    collectHierarchies(child, found);
  }
}

// Every hierarchy below the clump's frame bound, updated into its frames and
// given a sub-hierarchy from node 0; the sub-hierarchies, which outlive the clump.
std::vector<AnimHierarchy*> animate(Clump* clump) {
  std::vector<AnimHierarchy*> found;
  std::vector<AnimHierarchy*> slots;
  if (Frame* root = baclump_GetFrame(clump)) collectHierarchies(root, found);
  for (AnimHierarchy* h : found) {
    h->flags |= HANIM_UPDATEMODELLING | HANIM_UPDATELTM;
    rphanim_HierarchySetKeyFrameCallBacks(h, STDKEYFRAME_TYPE);
    rphanim_HierarchyAttach(h);
    rphanim_HierarchyUpdateMatrices(h);
    if (AnimHierarchy* slot = rphanim_HierarchyCreateSubHierarchy(h, 0, h->flags, -1)) {
      rphanim_HierarchySetKeyFrameCallBacks(slot, STDKEYFRAME_TYPE);
      rphanim_HierarchyUpdateMatrices(slot);
      slots.push_back(slot);
    }
  }
  basync_SyncDirtyFrames();
  return slots;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  engine = new ModelwriterEngine();
  if (!engine->ok) std::abort();
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteModelSeeds(folder);
  FuzzWriteEffectModelSeeds(folder);
  // A grid small enough to fuzz whole, its collision tree of several leaves.
  FuzzWriteClumpSeed(folder, "grid-3.dff", ModelwriterGridClump(3));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorRecord ignored;
  if (Clump* clump = FuzzReadClumpThatWritesBack(data, size)) {
    if (Clump* copy = baclump_Clone(clump)) baclump_Destroy(copy);
    baclump_ForAllAtomics(clump, refreshPatches, nullptr);
    const std::vector<AnimHierarchy*> slots = animate(clump);
    baclump_Destroy(clump);
    for (AnimHierarchy* slot : slots) rphanim_HierarchyDestroy(slot);
  }
  baerr_ErrorGet(&ignored);
  return 0;
}
