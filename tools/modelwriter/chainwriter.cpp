// The three-bone chain of the animation writer's "x.anm" as frames: one frame
// per node, bound by id, the first holding the hierarchy; and skins on it.
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin.h"
#include "tools/animwriter/animwriter.h"
#include "facet/world/bageomet.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

bool ModelwriterChainFrames(Frame* parent, bool withNode500, std::vector<Frame*>& bones) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < ANIMWRITER_CHAIN_NODES; ++i) {
    if (withNode500 || animwriterChainIDs[i] != 500) ids.push_back(animwriterChainIDs[i]);
  }
  return ModelwriterChainFramesOf(parent, ids, bones);
}

bool ModelwriterChainFramesOf(Frame* parent, const std::vector<int32_t>& ids, std::vector<Frame*>& bones) {
  if (ids.empty()) return false;
  // Each node the child of the one before: the last closes the chain.
  std::vector<uint32_t> flags(ids.size(), 0);
  flags.back() = HANIM_POP;
  bones.clear();
  Frame* above = parent;
  for (size_t i = 0; i < ids.size(); ++i) {
    Frame* frame = baframe_Create();
    if (frame == nullptr) return false;
    // Each joint sits where "x.anm" starts it: the first on its parent, the others a metre along x.
    const V3d at = {i == 0 ? 0.0f : 1.0f, 0, 0};
    baframe_Translate(frame, &at, COMBINE_REPLACE);
    rphanim_FrameSetID(frame, ids[i]);
    baframe_AddChild(above, frame);
    bones.push_back(frame);
    above = frame;
  }
  AnimHierarchy* hierarchy = rphanim_HierarchyCreate(static_cast<int32_t>(ids.size()), flags.data(), ids.data(), 0,
                                                     STDKEYFRAME_SIZE);
  if (hierarchy == nullptr) return false;
  rphanim_FrameSetHierarchy(bones.front(), hierarchy);  // the frame destroys it
  return true;
}

Skin* ModelwriterChainSkin(const Frame* owner, const std::vector<Frame*>& bones, int32_t numVertices,
                           const MatrixWeights* weights, const uint32_t* indices) {
  std::vector<Matrix> toBone(bones.size());
  for (size_t b = 0; b < bones.size(); ++b) {
    // The bone's place in the owner's space: its own matrix, then those of the frames between.
    Matrix bind = bones[b]->modelling;
    for (const Frame* f = bones[b]->parent; f != nullptr && f != owner; f = f->parent) {
      Matrix placed;
      bamatrix_Multiply(&placed, &bind, &f->modelling);
      bind = placed;
    }
    bamatrix_Invert(&toBone[b], &bind);
  }
  return rpskin_SkinCreate(numVertices, static_cast<int32_t>(bones.size()), weights, indices, toBone.data());
}

namespace modelwriter {

Geometry* skinnedAndUnlocked(Geometry* geometry, Skin* skin) {
  if (skin == nullptr || rpskin_GeometrySetSkin(geometry, skin) == nullptr) {
    if (skin != nullptr) rpskin_SkinDestroy(skin);
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return unlocked(geometry);
}

}  // namespace modelwriter
