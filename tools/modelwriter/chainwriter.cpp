// The three-bone chain of the animation writer's "x.anm" as a model: one frame
// per node, bound by id, the first holding the hierarchy, and a bone on each.
#include <cmath>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/plugin/rphanim.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// A box from the joint a little short of the next one, square across x.
Geometry* boneGeometry(Material* material) {
  Geometry* geometry = bageomet_Create(8, 12, GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT);
  if (geometry == nullptr) return nullptr;
  V3d* verts = geometry->morphTarget[0].verts;
  V3d* normals = geometry->morphTarget[0].normals;
  for (int32_t i = 0; i < 8; ++i) {
    const float x = (i & 1) != 0 ? 0.9f : 0.0f;
    const float y = (i & 2) != 0 ? 0.15f : -0.15f;
    const float z = (i & 4) != 0 ? 0.15f : -0.15f;
    verts[i] = {x, y, z};
    const float c = 1.0f / std::sqrt(3.0f);
    normals[i] = {(i & 1) != 0 ? c : -c, y > 0 ? c : -c, z > 0 ? c : -c};
  }
  // Two triangles per face, anticlockwise seen from outside.
  const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int32_t f = 0; f < 6; ++f) {
    const uint16_t* q = faces[f];
    Triangle* t = &geometry->triangles[2 * f];
    bageomet_SetTriangleVertexIndices(geometry, t, q[0], q[1], q[2]);
    bageomet_SetTriangleVertexIndices(geometry, t + 1, q[0], q[2], q[3]);
    if (bageomet_SetTriangleMaterial(geometry, t, material) == nullptr ||
        bageomet_SetTriangleMaterial(geometry, t + 1, material) == nullptr) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
  }
  bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
  if (bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

Clump* chainModel(bool withNode500) {
  Clump* clump = baclump_Create();
  Frame* root = clump != nullptr ? baframe_Create() : nullptr;
  if (root == nullptr) {
    if (clump != nullptr) baclump_Destroy(clump);
    return nullptr;
  }
  // Turned and moved, so that the hierarchy's parent matrix is no identity.
  const V3d axis = {0, 1, 0};
  const V3d at = {-0.5f, 0.75f, 2.0f};
  baframe_Rotate(root, &axis, -40.0f, COMBINE_REPLACE);
  baframe_Translate(root, &at, COMBINE_POSTCONCAT);
  baclump_SetFrame(clump, root);
  std::vector<Frame*> bones;
  Material* material = ModelwriterChainFrames(root, withNode500, bones) ? bamateri_Create() : nullptr;
  if (material != nullptr) material->color = {180, 150, 70, 255};
  Geometry* geometry = material != nullptr ? boneGeometry(material) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  bool made = geometry != nullptr;
  for (Frame* bone : bones) {
    Atomic* atomic = made ? baclump_CreateAtomic() : nullptr;
    made = atomic != nullptr;
    if (!made) break;
    baclump_SetAtomicGeometry(atomic, geometry, 0);
    baclump_SetAtomicFrame(atomic, bone);
    baclump_AddAtomic(clump, atomic);
  }
  if (geometry != nullptr) bageomet_Destroy(geometry);  // the atomics hold it
  if (!made) {
    baclump_Destroy(clump);
    return nullptr;
  }
  return clump;
}

}  // namespace

bool ModelwriterChainFrames(Frame* parent, bool withNode500, std::vector<Frame*>& bones) {
  std::vector<int32_t> ids;
  std::vector<uint32_t> flags;
  for (int32_t i = 0; i < ANIMWRITER_CHAIN_NODES; ++i) {
    if (withNode500 || animwriterChainIDs[i] != 500) {
      ids.push_back(animwriterChainIDs[i]);
      flags.push_back(animwriterChainFlags[i]);
    }
  }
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

Clump* ModelwriterChain() { return chainModel(true); }

Clump* ModelwriterChainWithout500() { return chainModel(false); }
