/*
 * Loads a model clump, measures its bounds and wires up optional animations, patch levels and
 * morph interpolators, then steps, blends and draws it. Load keeps a fixed order: Unload of
 * anything held, the clump read, the triangle count, ComputeBounds, LoadAnimations, and only when
 * the base animation file was found and read, PreparePatches and PrepareMorphs. The per-atomic
 * walkers get their shared state through the void pointer. Ownership of animations and hierarchies
 * follows the clone and copy flags, which Unload reads before freeing and then clears.
 */
#include "game/world/shape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpmorph.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "game/world/collision.h"
#include "game/world/enginestate.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"

int32_t ShapePatchLevel = 2;

namespace {

constexpr uint32_t kClumpChunk = 0x10;

// Row-vector transform: the point's coordinates weight the matrix's right, up and at rows, then
// pos is added.
V3d TransformPoint(const V3d& p, const Matrix& m) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
          p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

Atomic* CountTriangles(Atomic* atomic, void* data) {
  if (atomic->geometry != nullptr) *static_cast<int32_t*>(data) += atomic->geometry->numTriangles;
  return atomic;
}

// State GrowBounds carries across the atomics; both pointers aim into Shape::box.
struct BoundsWalk {
  Matrix toClump;  // inverse of the clump frame's world matrix
  float* boxMax;
  float* boxMin;
};

// Grows the box by the atomic's first morph target in the clump's space.
Atomic* GrowBounds(Atomic* atomic, void* data) {
  auto* walk = static_cast<BoundsWalk*>(data);
  const Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->morphTarget == nullptr || geometry->morphTarget[0].verts == nullptr) return atomic;
  // Starts from the inverse clump matrix; an atomic with a frame first gets its own world matrix
  // multiplied in, so its vertices end in the clump's space.
  Matrix toClump = walk->toClump;
  if (atomic->object.frame != nullptr) bamatrix_Multiply(&toClump, baframe_GetLTM(atomic->object.frame), &walk->toClump);
  const V3d* verts = geometry->morphTarget[0].verts;
  for (int32_t i = 0; i < geometry->numVertices; ++i) {
    const V3d p = TransformPoint(verts[i], toClump);
    const float xyz[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (xyz[axis] > walk->boxMax[axis]) walk->boxMax[axis] = xyz[axis];
      if (xyz[axis] < walk->boxMin[axis]) walk->boxMin[axis] = xyz[axis];
    }
  }
  return atomic;
}

Atomic* GiveHierarchy(Atomic* atomic, void* data) {
  rpskin_AtomicSetHierarchy(atomic, static_cast<AnimHierarchy*>(data));
  return atomic;
}

int32_t PatchLevel(Atomic*, void*) { return ShapePatchLevel; }

// Only atomics carrying a patch mesh get the level callback; the others are left untouched.
Atomic* SetPatchLevelCallBack(Atomic* atomic, void*) {
  if (patchatomic_GetPatchMesh(atomic) != nullptr) patchlod_AtomicSetLODCallBack(atomic, PatchLevel, nullptr);
  return atomic;
}

// For n targets makes n - 1 interpolators, number i running from target i to i + 1 over 1.0; the
// bool behind data turns true only when some atomic got them. Example: 3 targets give
// interpolators 0 (0 to 1) and 1 (1 to 2).
Atomic* SetUpMorphs(Atomic* atomic, void* data) {
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->numMorphTargets < 2) return atomic;
  const int32_t n = geometry->numMorphTargets;
  if (rpmorph_GeometryCreateInterpolators(geometry, n - 1) == nullptr) return atomic;
  for (int32_t i = 0; i < n - 1; ++i) rpmorph_GeometrySetInterpolator(geometry, i, i, i + 1, 1.0f);
  rpmorph_AtomicSetCurrentInterpolator(atomic, 0);
  *static_cast<bool*>(data) = true;
  return atomic;
}

Atomic* SetMorphFraction(Atomic* atomic, void* data) {
  const Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->numMorphTargets < 2) return atomic;
  const float x = static_cast<float>(geometry->numMorphTargets - 1) * *static_cast<const float*>(data);
  // The small step back keeps x = 1, 2 ... in the interpolator that ends there.
  const auto i = static_cast<int32_t>(static_cast<double>(x) - 1e-7);
  if (i != rpmorph_AtomicGetCurrentInterpolator(atomic)) rpmorph_AtomicSetCurrentInterpolator(atomic, i);
  rpmorph_AtomicSetTime(atomic, x - static_cast<float>(i));
  return atomic;
}

// The model name with its last `cut` characters replaced by `ending`; empty when it is too short.
std::string ReplaceEnding(const char* name, size_t cut, const std::string& ending) {
  const size_t length = std::strlen(name);
  if (length < cut) return {};
  return std::string(name, length - cut) + ending;
}

// A node id the hierarchy lacks maps to index 0 instead of a negative index.
int32_t NodeIndexOr0(const AnimHierarchy* hierarchy, int32_t nodeID) {
  const int32_t index = rphanim_HierarchyFindNodeIndex(hierarchy, nodeID);
  return index < 0 ? 0 : index;
}

}  // namespace

// Depth first: each child is tested before its own descendants and its later siblings; the
// starting frame itself is never tested, and a null frame gives null.
AnimHierarchy* FindHierarchyBelow(Frame* frame) {
  for (Frame* child = frame != nullptr ? frame->child : nullptr; child != nullptr; child = child->next) {
    if (AnimHierarchy* h = rphanim_FrameGetHierarchy(child)) return h;
    if (AnimHierarchy* h = FindHierarchyBelow(child)) return h;
  }
  return nullptr;
}

Shape::Shape(const char* modelName) {
  if (modelName != nullptr) Load(modelName);
}

Shape::~Shape() { Unload(); }

Frame* Shape::GetFrame() { return clump != nullptr ? baclump_GetFrame(clump) : nullptr; }

// Half the box extent per axis times that axis's scale, then their length. Example: a box 2 x 4 x
// 4 at scale 1 gives sqrt(1 + 4 + 4) = 3.
void Shape::UpdateRadius() {
  const float hx = (box[0] - box[3]) * 0.5f * scale.x;
  const float hy = (box[1] - box[4]) * 0.5f * scale.y;
  const float hz = (box[2] - box[5]) * 0.5f * scale.z;
  radius = std::sqrt(hx * hx + hy * hy + hz * hz);
}

// Unload comes first, so loading into a used shape frees what it held; the engine must be running
// and the file must hold the clump chunk.
bool Shape::Load(const char* modelName) {
  Unload();
  animationCount = 0;
  if (modelName == nullptr || !EngineRunning()) return false;
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_READ, modelName);
  if (stream == nullptr) return false;
  uint32_t length = 0, version = 0;
  if (babinary_FindChunk(stream, kClumpChunk, &length, &version)) clump = baclump_StreamRead(stream);
  bastream_Close(stream, nullptr);
  if (clump == nullptr) return false;

  triangleCount = 0;
  baclump_ForAllAtomics(clump, CountTriangles, &triangleCount);
  if (triangleCount == 2) flags |= SHAPE_FLAT_CARD;
  ComputeBounds();
  // Still true here; only a missing or unreadable base animation file skips the next two steps,
  // while a hierarchy mismatch does not.
  if (!LoadAnimations(modelName)) return true;
  PreparePatches();
  PrepareMorphs();
  return true;
}

// The box starts inverted (maximum -FLT_MAX, minimum FLT_MAX) so the first vertex sets both ends.
void Shape::ComputeBounds() {
  BoundsWalk walk{};
  bamatrix_Invert(&walk.toClump, baframe_GetLTM(baclump_GetFrame(clump)));
  for (int axis = 0; axis < 3; ++axis) {
    box[axis] = -FLT_MAX;
    box[3 + axis] = FLT_MAX;
  }
  walk.boxMax = box;
  walk.boxMin = box + 3;
  baclump_ForAllAtomics(clump, GrowBounds, &walk);
  if (box[0] < box[3]) {
    // No vertex at all: a point at the origin.
    for (float& value : box) value = 0.0f;
  }
  // Example: maximum (2, 4, 6) and minimum (0, 0, 0) give half (1, 2, 3), centre (1, 2, 3) and
  // localRadius sqrt(14).
  const float half[3] = {(box[0] - box[3]) / 2, (box[1] - box[4]) / 2, (box[2] - box[5]) / 2};
  center = {box[3] + half[0], box[4] + half[1], box[5] + half[2]};
  localRadius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
  UpdateRadius();
}

// False when the model has no base animation file: then it gets neither patch levels nor morphs.
bool Shape::LoadAnimations(const char* modelName) {
  const std::string base = ReplaceEnding(modelName, 3, "anm");
  if (base.empty() || !TBFileExists(base.c_str(), false)) return false;
  Animation* animation = rphanim_AnimationRead(base.c_str());
  if (animation == nullptr) return false;
  AnimHierarchy* hierarchy = FindHierarchyBelow(baclump_GetFrame(clump));
  // With no hierarchy the base animation is dropped and true is returned, so patches and morphs
  // are still prepared while animationCount stays 0.
  if (hierarchy == nullptr) {
    TBErrorMessage("Shape::Load: %s has animations but no hierarchy", modelName);
    rphanim_AnimationDestroy(animation);
    animations[0] = nullptr;
    return true;
  }
  hierarchy->flags |= SHAPE_HIERARCHY_FLAGS;
  if (!rphanim_HierarchySetCurrentAnim(hierarchy, animation)) {
    TBErrorMessage("Shape::Load: %s does not fit the model", base.c_str());
    rphanim_AnimationDestroy(animation);
    return true;
  }
  // The skins get the hierarchy before slot 0 is filled; attaching and a first matrix update give
  // the frames their initial pose.
  baclump_ForAllAtomics(clump, GiveHierarchy, hierarchy);
  animations[0] = animation;
  hierarchies[0] = hierarchy;
  animationCount = 1;
  rphanim_HierarchyAttach(hierarchy);
  rphanim_HierarchyUpdateMatrices(hierarchy);

  // Extra animations fill slots from 1 until the first missing, unreadable or unfitting file, so
  // the count stays contiguous. Example: without sharedRoot, slot 1 hangs from node 500 and slot 2
  // from 501; with it, every slot hangs from 502.
  for (int32_t n = 1; n < SHAPE_MAX_ANIMATIONS; ++n) {
    char ending[24];
    std::snprintf(ending, sizeof ending, "-%02d.anm", static_cast<int>(n));
    const std::string name = ReplaceEnding(modelName, 4, ending);
    if (name.empty() || !TBFileExists(name.c_str(), false)) break;
    Animation* extra = rphanim_AnimationRead(name.c_str());
    if (extra == nullptr) break;
    const int32_t node = sharedRoot ? SHAPE_SHARED_SUB_NODE : SHAPE_FIRST_SUB_NODE - 1 + n;
    AnimHierarchy* sub = rphanim_HierarchyCreateSubHierarchy(hierarchy, NodeIndexOr0(hierarchy, node),
                                                             hierarchy->flags, -1);
    if (sub == nullptr || !rphanim_HierarchySetCurrentAnim(sub, extra)) {
      TBErrorMessage("Shape::Load: %s does not fit the model", name.c_str());
      rphanim_HierarchyDestroy(sub);
      rphanim_AnimationDestroy(extra);
      break;
    }
    animations[n] = extra;
    hierarchies[n] = sub;
    animationCount = n + 1;
  }
  return true;
}

void Shape::PreparePatches() { baclump_ForAllAtomics(clump, SetPatchLevelCallBack, nullptr); }

void Shape::PrepareMorphs() {
  bool any = false;
  baclump_ForAllAtomics(clump, SetUpMorphs, &any);
  if (any) morphing = true;
}

// Under the copy flag the walk starts at slot 1 and no animation is destroyed; under the clone
// flag only the clump is destroyed.
void Shape::Unload() {
  if (clump != nullptr) {
    baclump_Destroy(clump);
    clump = nullptr;
    if (!(flags & SHAPE_CLONE)) {
      // Sub-hierarchies outlive the frames; the main one went with them.
      for (int32_t slot = (flags & SHAPE_COPY) ? 1 : 0; slot < animationCount; ++slot) {
        if (slot > 0) rphanim_HierarchyDestroy(hierarchies[slot]);
        if (!(flags & SHAPE_COPY)) rphanim_AnimationDestroy(animations[slot]);
        hierarchies[slot] = nullptr;
        animations[slot] = nullptr;
      }
      // Slots past the animations hold only sub-hierarchies made later (the fish's blend slot).
      for (int32_t slot = std::max(animationCount, 1); slot < SHAPE_MAX_ANIMATIONS; ++slot)
        rphanim_HierarchyDestroy(hierarchies[slot]);
    }
  }
  // The collision tree, slot arrays, morph switch and ownership flags are reset in every case, so
  // a later Load starts from an owning, empty shape.
  FreeCollisionTree();
  for (int32_t slot = 0; slot < SHAPE_MAX_ANIMATIONS; ++slot) {
    hierarchies[slot] = nullptr;
    animations[slot] = nullptr;
  }
  animationCount = 0;
  morphing = false;
  flags &= ~(SHAPE_FLAT_CARD | SHAPE_CLONE | SHAPE_COPY);
}

// UpdateFrame runs first so the culling sphere uses the current matrix and the scaled radius; a
// set renderFunction supplies the return value instead of the clump draw.
int32_t Shape::Render(const RenderCamera* camera) {
  if (clump == nullptr) return 0;
  UpdateFrame();
  if (!(flags & SHAPE_NEVER_CULLED) && camera != nullptr) {
    Point3F c;
    GetWorldCenter(&c);
    const Sphere sphere{{c.x, c.y, c.z}, radius};
    if (bacamera_FrustumTestSphere(camera, &sphere) == FRUSTUM_OUTSIDE) return 0;
  }
  if (renderFunction != nullptr) return renderFunction(this);
  return baclump_Render(clump) != nullptr ? 1 : 0;
}

// Example with duration 2: at 1.8, adding 0.5 gives 2.3 and the time becomes 0.3; adding 3 gives
// 4.8, whose excess 2.8 exceeds a whole duration, so the time becomes 0.
void Shape::SetAnimation(int32_t slot, float time) {
  if (slot < 0 || slot >= animationCount) return;
  AnimHierarchy* h = hierarchies[slot];
  const Animation* animation = animations[slot];
  if (h == nullptr || animation == nullptr) return;
  const float t = h->currentTime + time;
  const float d = animation->duration;
  if (t >= d) {
    rphanim_HierarchySetCurrentAnimTime(h, t - d > d ? 0.0f : t - d);
  } else {
    rphanim_HierarchyAddAnimTime(h, time);
  }
  rphanim_HierarchyUpdateMatrices(h);
}

// The new sub-hierarchy gets standard key-frame callbacks but no animation; animationCount is
// unchanged, so SetAnimation ignores the slot. A previous hierarchy in slot 1 or above is
// destroyed first.
bool Shape::CreateSubHierarchy(int32_t slot) {
  if (slot < 0 || slot >= SHAPE_MAX_ANIMATIONS || hierarchies[0] == nullptr) return false;
  AnimHierarchy* main = hierarchies[0];
  AnimHierarchy* sub = rphanim_HierarchyCreateSubHierarchy(main, NodeIndexOr0(main, SHAPE_SHARED_SUB_NODE),
                                                           main->flags, -1);
  if (sub == nullptr) return false;
  rphanim_HierarchySetKeyFrameCallBacks(sub, STDKEYFRAME_TYPE);
  if (slot > 0 && hierarchies[slot] != nullptr) rphanim_HierarchyDestroy(hierarchies[slot]);
  hierarchies[slot] = sub;
  return true;
}

void Shape::SetAnimSpeed(int32_t slot, float duration) {
  if (slot < 0 || slot >= SHAPE_MAX_ANIMATIONS) return;
  blendDurations[slot] = duration;
  blendTimes[slot] = 0.0f;
}

// The fraction uses the time before dt is added, so the first call blends at 0; a non-positive
// duration blends at 1. Example: duration 0.5, dt 0.2 gives fractions 0, 0.4, 0.8, and the third
// call returns true at time 0.6.
bool Shape::StepBlend(int32_t slot, int32_t a, int32_t b, float dt) {
  if (slot < 0 || slot >= SHAPE_MAX_ANIMATIONS) return false;
  float f = blendDurations[slot] > 0.0f ? blendTimes[slot] / blendDurations[slot] : 1.0f;
  if (f > 1.0f) f = 1.0f;
  blendTimes[slot] += dt;
  Blend(slot, a, b, f);
  return blendTimes[slot] >= blendDurations[slot];
}

void Shape::Blend(int32_t slot, int32_t a, int32_t b, float alpha) {
  const auto valid = [](int32_t s) { return s >= 0 && s < SHAPE_MAX_ANIMATIONS; };
  if (!valid(slot) || !valid(a) || !valid(b)) return;
  AnimHierarchy* out = hierarchies[slot];
  if (out == nullptr || hierarchies[a] == nullptr || hierarchies[b] == nullptr) return;
  rphanim_HierarchyBlend(out, hierarchies[a], hierarchies[b], alpha);
  rphanim_HierarchyUpdateMatrices(out);
}

void Shape::SetMorphTime(float fraction) {
  if (!morphing || clump == nullptr) return;
  baclump_ForAllAtomics(clump, SetMorphFraction, &fraction);
}

Point3F* Shape::GetNodePosition(Point3F* out, int32_t nodeID) {
  if (Frame* frame = GetNodeFrame(nodeID)) {
    const Matrix* ltm = baframe_GetLTM(frame);
    *out = {ltm->pos.x, ltm->pos.y, ltm->pos.z};
    return out;
  }
  // A node the model lacks: the shape's own world position rather than a read before the table.
  TBErrorMessage("Shape::GetNodePosition: no node %d", static_cast<int>(nodeID));
  Frame* own = GetFrame();
  // Without a clump, the node's own position field is returned as is.
  if (own != nullptr) {
    UpdateFrame();
    const Matrix* ltm = baframe_GetLTM(own);
    *out = {ltm->pos.x, ltm->pos.y, ltm->pos.z};
  } else {
    *out = position;
  }
  return out;
}

Frame* Shape::GetNodeFrame(int32_t nodeID) {
  AnimHierarchy* h = hierarchies[0];
  if (h == nullptr) return nullptr;
  const int32_t index = rphanim_HierarchyFindNodeIndex(h, nodeID);
  return index < 0 ? nullptr : h->nodeInfo[index].frame;
}

Point3F* Shape::GetSize(Point3F* out) {
  *out = {(box[0] - box[3]) * scale.x, (box[1] - box[4]) * scale.y, (box[2] - box[5]) * scale.z};
  return out;
}

// Without a node matrix the centre is only offset by position, with no rotation or scale.
Point3F* Shape::GetWorldCenter(Point3F* out) {
  const Matrix* m = GetMatrix();
  if (m == nullptr) {
    *out = {center.x + position.x, center.y + position.y, center.z + position.z};
    return out;
  }
  const V3d p = TransformPoint({center.x, center.y, center.z}, *m);
  *out = {p.x, p.y, p.z};
  return out;
}

void Shape::ReleaseClump() {
  if (clump == nullptr) return;
  baclump_Destroy(clump);
  clump = nullptr;
}

// The clone gets its own clump but points at this shape's animations and hierarchies and shares
// the tree through CollisionTreeShare; the clone flag keeps its Unload from freeing them.
// Position, scale, morphing, renderFunction, sharedRoot and the blend arrays are not copied.
Shape* Shape::Clone() {
  auto* copy = new Shape;
  if (clump != nullptr) copy->clump = baclump_Clone(clump);
  copy->center = center;
  copy->localRadius = localRadius;
  copy->radius = radius;
  copy->collisionTree = CollisionTreeShare(collisionTree);
  copy->triangleCount = triangleCount;
  for (int32_t slot = 0; slot < SHAPE_MAX_ANIMATIONS; ++slot) {
    copy->animations[slot] = animations[slot];
    copy->hierarchies[slot] = hierarchies[slot];
  }
  copy->animationCount = animationCount;
  std::memcpy(copy->box, box, sizeof box);
  copy->flags = flags | SHAPE_CLONE;
  return copy;
}
