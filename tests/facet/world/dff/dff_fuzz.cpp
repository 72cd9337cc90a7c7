// Fuzz target over the clump reader: any bytes given as a memory stream are read
// as a clump chunk (".dff" model). A clump that reads is written back, and what
// it writes must read again; it is then cloned and destroyed, and every patch
// atomic's mesh is brought into its geometry again. The plugins are attached as
// the model writer attaches them (material effects among them). Seeds: the model
// writer's models, those with material effects too, and a small grid with its
// collision tree.
#include <cstdint>
#include <cstdlib>

#include "clump_fuzz.h"
#include "facet/core/baerr.h"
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
    baclump_Destroy(clump);
  }
  baerr_ErrorGet(&ignored);
  return 0;
}
