// The catalogue's lure models: bodies shaped by kind along z, nose toward +z, and the line's tie as
// node 100 at the nose on a two-node hierarchy (node 101 the body's root), with a still or running
// animation that keeps the tie there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/plugin/rphanim.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Id given to the body's root frame, which LureFrames lists before the tie when it makes the
// hierarchy.
constexpr int32_t LURE_ROOT_NODE = 101;

// The tie node and the body's root below `parent`: 101, then 100 at the nose.
bool LureFrames(Frame* parent, float nose) {
  // Root first and tie second, the order in which the hierarchy is made from these arrays; only
  // the tie carries HANIM_POP.
  int32_t ids[2] = {LURE_ROOT_NODE, MODELWRITER_LURE_TIE_NODE};
  uint32_t flags[2] = {0, HANIM_POP};
  Frame* root = baframe_Create();
  Frame* tie = root != nullptr ? baframe_Create() : nullptr;
  // A failed second frame destroys the first, so nothing is attached to parent on that path.
  if (tie == nullptr) {
    if (root != nullptr) baframe_Destroy(root);
    return false;
  }
  const V3d at{0, 0, nose};
  // The tie sits nose units along +z from the root, and the root itself stays at the parent's
  // origin.
  baframe_Translate(tie, &at, COMBINE_REPLACE);
  rphanim_FrameSetID(root, ids[0]);
  rphanim_FrameSetID(tie, ids[1]);
  baframe_AddChild(parent, root);
  baframe_AddChild(root, tie);
  // The two-node hierarchy is made after both frames hang under parent and is then set on the
  // root.
  AnimHierarchy* hierarchy = rphanim_HierarchyCreate(2, flags, ids, 0, STDKEYFRAME_SIZE);
  if (hierarchy == nullptr) return false;
  rphanim_FrameSetHierarchy(root, hierarchy);  // the frame destroys it
  return true;
}

// The still animation: the root at the model's origin, the tie at the nose, over `duration`.
Animation* LureAnimation(float nose, float duration) {
  // A turn of zero about z gives the identity rotation used by every key.
  const Quat identity = AnimwriterRotation({0, 0, 1}, 0.0f);
  // Root and tie keys come at time 0 and again at duration, so the body stays at the origin and
  // the tie at (0, 0, nose) throughout. The leading numbers follow the same pattern as in
  // LureRunAnimation: 0 and 1 for the first pair, then the list positions of each node's earlier
  // key.
  const std::vector<StdKeyFrame> keyFrames = {{0, 0.0f, identity, {0, 0, 0}},
                                              {1, 0.0f, identity, {0, 0, nose}},
                                              {0, duration, identity, {0, 0, 0}},
                                              {1, duration, identity, {0, 0, nose}}};
  return AnimwriterAnimation(keyFrames, duration);
}

}  // namespace

// ---- The catalogue's lures, shaped by kind ----------------------------------------------------

namespace {

using modelwriter::LatheRing;
using modelwriter::MeshBuild;
using modelwriter::UvRect;

constexpr UvRect kWholeTexture{};
constexpr RGBA kLureLit{255, 255, 255, 255};
constexpr RGBA kLureBelow{200, 200, 200, 255};

// A spindle body along z from `tail` to `nose`, widest `at` of the way from the tail.
void LureSpindle(MeshBuild& b, int32_t material, float tail, float nose, float halfWidth, float halfHeight,
                 float at = 0.6f, float y = 0.0f) {
  // mid is where the body is widest. For the minnow, tail -0.5, nose 0.5 and at 0.6 give mid =
  // 0.1.
  const float mid = tail + (nose - tail) * at;
  // Five rings: the tail at 0.25 and 0.3 of the half sizes, a quarter of the way to mid at 0.7 and
  // 0.75, full size at mid, 60% of the way on to the nose at 0.8, and the nose at 0.3 and 0.35.
  // For the minnow they fall at z = -0.5, -0.35, 0.1, 0.34 and 0.5.
  b.Lathe(material,
          {{tail, 0.25f * halfWidth, 0.3f * halfHeight}, {tail + 0.25f * (mid - tail), 0.7f * halfWidth, 0.75f * halfHeight},
           {mid, halfWidth, halfHeight}, {mid + 0.6f * (nose - mid), 0.8f * halfWidth, 0.8f * halfHeight},
           {nose, 0.3f * halfWidth, 0.35f * halfHeight}},
          8, {0, y, 0}, modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
}

// A worm's even tube, tapering at both ends.
void LureTube(MeshBuild& b, int32_t material, float tail, float nose, float radius, float flat = 1.0f) {
  std::vector<LatheRing> rings;
  const int32_t n = 8;
  for (int32_t i = 0; i <= n; ++i) {
    const float f = static_cast<float>(i) / n;
    // Nine evenly spaced rings: the tail ring at 0.3 of radius, the next at 0.7, the nose ring at
    // 0.6 and the six between at full radius. flat scales only the second radius, so the flat
    // worm's 0.05 becomes 0.0225 that way.
    const float r = radius * (i == 0 ? 0.3f : i == n ? 0.6f : i == 1 ? 0.7f : 1.0f);
    rings.push_back({tail + (nose - tail) * f, r, r * flat});
  }
  b.Lathe(material, rings, 8, {0, 0, 0}, modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
}

// A ball (a sinker, a jig's head, a bead).
void LureBall(MeshBuild& b, int32_t material, V3d at, float radius) {
  // Five rings from -radius to +radius along z about at, full radius in the middle and 0.2 of it
  // at both ends.
  b.Lathe(material,
          {{-radius, 0.2f * radius, 0.2f * radius}, {-0.6f * radius, 0.8f * radius, 0.8f * radius},
           {0.0f, radius, radius}, {0.6f * radius, 0.8f * radius, 0.8f * radius}, {radius, 0.2f * radius, 0.2f * radius}},
          8, at, modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
}

// A bare hook at the tail end of a body: the shank along z, the bend and the point up.
void LureHook(MeshBuild& b, int32_t material, float back, float front, float size) {
  // Every bar is 2w thick, so size 0.4 gives w = 0.008. The pieces are the shank from back to
  // front, the bend dropping 0.24 × size at back, a bar forward along the bottom, and the point
  // rising toward the front, tilted by -25.
  const float w = 0.02f * size;
  b.Box(material, {0, 0, 0.5f * (back + front)}, {w, w, 0.5f * (front - back)}, kWholeTexture);
  b.Box(material, {0, -0.12f * size, back}, {w, 0.12f * size, w}, kWholeTexture);
  b.Box(material, {0, -0.24f * size, back + 0.08f * size}, {w, w, 0.08f * size}, kWholeTexture);
  b.Box(material, {0, -0.14f * size, back + 0.17f * size}, {w, 0.1f * size, w}, kWholeTexture, kLureLit, -25.0f);
}

// A blade (spinner, lip, spoon) as a thin plate about `at`, tipped `degrees` about x.
void LurePlate(MeshBuild& b, int32_t material, V3d at, float halfWidth, float halfLength, float degrees) {
  // The plate's half thickness is a fixed 0.012 here and is later scaled with every other vertex
  // by ModelwriterLureOf.
  b.Box(material, at, {halfWidth, 0.012f, halfLength}, kWholeTexture, kLureLit, degrees);
}

// Adds the shape of kind to b. main textures the body, and second textures the hooks, blades, lips
// or skirts where a case uses it. A kind with no case adds nothing.
void LureShapeMesh(MeshBuild& b, ModelwriterLureKind kind, int32_t main, int32_t second) {
  switch (kind) {
    case LURE_KIND_POPPER:
      b.Lathe(main, {{-0.5f, 0.05f, 0.05f}, {-0.3f, 0.13f, 0.13f}, {0.3f, 0.16f, 0.16f}, {0.45f, 0.17f, 0.17f},
                     {0.5f, 0.1f, 0.1f}},
              8, {0, 0, 0}, modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      LureHook(b, second, -0.55f, -0.35f, 0.5f);
      break;
    case LURE_KIND_MINNOW:
      LureSpindle(b, main, -0.5f, 0.5f, 0.1f, 0.13f);
      LureHook(b, second, -0.2f, 0.0f, 0.4f);
      break;
    case LURE_KIND_FROG:
      LureSpindle(b, main, -0.25f, 0.45f, 0.22f, 0.1f, 0.45f);
      for (const float side : {-1.0f, 1.0f}) {
        b.Box(main, {side * 0.2f, -0.02f, -0.38f}, {0.04f, 0.02f, 0.14f}, kWholeTexture);
        b.Box(main, {side * 0.3f, -0.02f, -0.5f}, {0.08f, 0.015f, 0.04f}, kWholeTexture);
      }
      break;
    case LURE_KIND_WALKER:
      LureSpindle(b, main, -0.5f, 0.5f, 0.1f, 0.1f, 0.5f);
      LureHook(b, second, -0.1f, 0.1f, 0.35f);
      break;
    case LURE_KIND_BUZZBAIT:
      LureBall(b, main, {0, 0, 0.35f}, 0.1f);
      b.Lathe(main, {{-0.45f, 0.14f, 0.14f}, {0.0f, 0.1f, 0.1f}, {0.3f, 0.05f, 0.05f}}, 8, {0, 0, 0},
              modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      b.Box(main, {0, 0.2f, 0.2f}, {0.01f, 0.2f, 0.01f}, kWholeTexture, kLureLit, 40.0f);
      LurePlate(b, second, {0, 0.38f, 0.05f}, 0.2f, 0.07f, 0.0f);
      break;
    case LURE_KIND_LIPLESS:
      b.Lathe(main, {{-0.5f, 0.02f, 0.06f}, {-0.3f, 0.06f, 0.18f}, {0.1f, 0.07f, 0.24f}, {0.4f, 0.05f, 0.16f},
                     {0.5f, 0.02f, 0.06f}},
              8, {0, 0.05f, 0}, modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      b.Lathe(second, {{-0.35f, 0.02f, 0.04f}, {0.0f, 0.055f, 0.1f}, {0.3f, 0.03f, 0.06f}}, 8, {0, -0.13f, 0},
              modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      break;
    case LURE_KIND_CRANK:
    case LURE_KIND_CRANK_DEEP: {
      // The deep crank gets a lip twice as long, a little wider and tilted less steeply. Lip 0.2
      // centres the plate at y -0.18, z 0.42 and tips it -20, while lip 0.1 gives y -0.13, z 0.36
      // and -45.
      const bool deep = kind == LURE_KIND_CRANK_DEEP;
      LureSpindle(b, main, -0.5f, 0.3f, 0.17f, 0.21f, 0.55f);
      const float lip = deep ? 0.2f : 0.1f;
      LurePlate(b, second, {0, -0.08f - 0.5f * lip, 0.3f + 0.6f * lip}, deep ? 0.11f : 0.09f, lip, deep ? -20.0f : -45.0f);
      LureHook(b, second, -0.55f, -0.4f, 0.4f);
      break;
    }
    case LURE_KIND_INLINE_SPINNER:
      b.Box(main, {0, 0, 0.1f}, {0.01f, 0.01f, 0.4f}, kWholeTexture);
      LureSpindle(b, main, -0.35f, 0.05f, 0.07f, 0.07f, 0.4f);
      LurePlate(b, second, {0.06f, 0.0f, 0.25f}, 0.08f, 0.16f, 0.0f);
      LureHook(b, main, -0.5f, -0.35f, 0.4f);
      break;
    case LURE_KIND_SPINNERBAIT:
    case LURE_KIND_TANDEM: {
      // The head and skirt below, the wire arm up and back to the blades.
      LureBall(b, main, {0, -0.15f, 0.3f}, 0.08f);
      b.Lathe(main, {{-0.45f, 0.12f, 0.12f}, {-0.05f, 0.07f, 0.07f}, {0.22f, 0.04f, 0.04f}}, 8, {0, -0.15f, 0},
              modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      b.Box(main, {0, 0.05f, 0.2f}, {0.01f, 0.22f, 0.01f}, kWholeTexture, kLureLit, -35.0f);
      b.Box(main, {0, 0.2f, -0.05f}, {0.01f, 0.01f, 0.2f}, kWholeTexture);
      LurePlate(b, second, {0, 0.22f, -0.2f}, 0.08f, 0.1f, 0.0f);
      // Only the tandem adds a second, smaller blade at z 0.05, forward of the first at -0.2.
      if (kind == LURE_KIND_TANDEM) LurePlate(b, second, {0, 0.22f, 0.05f}, 0.06f, 0.08f, 0.0f);
      break;
    }
    case LURE_KIND_TAIL_SPINNER:
      LureSpindle(b, main, -0.25f, 0.45f, 0.1f, 0.16f, 0.55f);
      LurePlate(b, second, {0, 0.0f, -0.4f}, 0.1f, 0.12f, 0.0f);
      break;
    case LURE_KIND_JIG:
      LureBall(b, main, {0, 0, 0.35f}, 0.12f);
      b.Lathe(second, {{-0.5f, 0.2f, 0.2f}, {-0.1f, 0.13f, 0.13f}, {0.25f, 0.07f, 0.07f}}, 8, {0, 0, 0},
              modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      LureHook(b, main, -0.3f, 0.3f, 0.6f);
      break;
    case LURE_KIND_SPOON:
      b.Lathe(main, {{-0.5f, 0.03f, 0.02f}, {-0.25f, 0.18f, 0.03f}, {0.15f, 0.15f, 0.03f}, {0.45f, 0.05f, 0.02f}},
              8, {0, 0, 0}, modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      LureHook(b, main, -0.6f, -0.45f, 0.35f);
      break;
    case LURE_KIND_WORM:
      LureTube(b, main, -0.5f, 0.5f, 0.045f);
      break;
    case LURE_KIND_FLAT_WORM:
      LureTube(b, main, -0.5f, 0.5f, 0.05f, 0.45f);
      break;
    case LURE_KIND_CURL_WORM:
      LureTube(b, main, -0.3f, 0.5f, 0.045f);
      // The curl: a flat ribbon bent back on itself.
      LurePlate(b, main, {0.06f, 0.0f, -0.38f}, 0.06f, 0.1f, 0.0f);
      LurePlate(b, main, {0.15f, 0.0f, -0.44f}, 0.05f, 0.06f, 50.0f);
      break;
    case LURE_KIND_SOFT_JERK:
      LureSpindle(b, main, -0.5f, 0.5f, 0.07f, 0.11f, 0.65f);
      break;
    case LURE_KIND_LIZARD:
      LureTube(b, main, -0.5f, 0.5f, 0.06f);
      // Four legs: a pair at z 0.25 and a pair at -0.05, each centred 0.11 out to its side.
      for (const float side : {-1.0f, 1.0f})
        for (const float z : {0.25f, -0.05f}) b.Box(main, {side * 0.11f, 0.0f, z}, {0.06f, 0.015f, 0.02f}, kWholeTexture);
      break;
    case LURE_KIND_GRUB:
      LureSpindle(b, main, -0.1f, 0.5f, 0.09f, 0.09f, 0.5f);
      LurePlate(b, main, {0.05f, 0.0f, -0.28f}, 0.08f, 0.18f, 0.0f);
      LurePlate(b, main, {0.17f, 0.0f, -0.45f}, 0.06f, 0.06f, 40.0f);
      break;
    case LURE_KIND_PORK:
      b.Lathe(main, {{-0.5f, 0.12f, 0.02f}, {0.0f, 0.16f, 0.03f}, {0.4f, 0.1f, 0.03f}, {0.5f, 0.03f, 0.02f}}, 8,
              {0, 0, 0}, modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      break;
    case LURE_KIND_HOOK:
      LureHook(b, main, -0.5f, 0.5f, 2.0f);
      break;
    case LURE_KIND_SPLIT_SHOT:
      LureBall(b, main, {0, 0, 0.2f}, 0.1f);
      b.Box(main, {0, 0, -0.05f}, {0.01f, 0.01f, 0.45f}, kWholeTexture);
      LureHook(b, main, -0.5f, -0.3f, 0.6f);
      break;
    case LURE_KIND_CAROLINA:
      b.Lathe(main, {{0.1f, 0.03f, 0.03f}, {0.25f, 0.08f, 0.08f}, {0.4f, 0.03f, 0.03f}}, 8, {0, 0, 0},
              modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      LureBall(b, main, {0, 0, 0.03f}, 0.045f);
      b.Box(main, {0, 0, -0.15f}, {0.008f, 0.008f, 0.3f}, kWholeTexture);
      LureHook(b, main, -0.5f, -0.3f, 0.6f);
      break;
    case LURE_KIND_TEXAS:
      b.Lathe(main, {{0.1f, 0.07f, 0.07f}, {0.3f, 0.05f, 0.05f}, {0.45f, 0.01f, 0.01f}}, 8, {0, 0, 0},
              modelwriter::LATHE_ALONG_Z, kWholeTexture, kLureLit, kLureBelow);
      LureHook(b, main, -0.5f, 0.1f, 0.7f);
      break;
    case LURE_KIND_JIGHEAD:
      LureBall(b, main, {0, 0, 0.3f}, 0.13f);
      LureHook(b, main, -0.5f, 0.25f, 0.7f);
      break;
  }
}

// The wobble of a running lure: the body rolls and swings about its root, the tie at the nose
// follows; at rest at both ends so that it loops.
Animation* LureRunAnimation(float nose, float duration) {
  // Five keys are spaced evenly over duration. Roll about z and swing about y both peak at the
  // second key, reverse at the fourth and are zero at the first, middle and last, so the end
  // matches the start.
  const float roll[5] = {0.0f, 12.0f, 0.0f, -12.0f, 0.0f};
  const float swing[5] = {0.0f, 6.0f, 0.0f, -6.0f, 0.0f};
  std::vector<StdKeyFrame> keyFrames;
  for (int32_t j = 0; j < 5; ++j) {
    const float t = duration * static_cast<float>(j) / 4.0f;
    const Quat r = AnimwriterRotation({0, 0, 1}, roll[j]);
    const Quat s = AnimwriterRotation({0, 1, 0}, swing[j]);
    // s then r: the swing about y of the rolled body.
    const Quat turn{r.w * s.x + r.x * s.w + r.y * s.z - r.z * s.y, r.w * s.y - r.x * s.z + r.y * s.w + r.z * s.x,
                    r.w * s.z + r.x * s.y - r.y * s.x + r.z * s.w, r.w * s.w - r.x * s.x - r.y * s.y - r.z * s.z};
    const Quat still = AnimwriterRotation({0, 0, 1}, 0.0f);
    // Root keys land at even list positions and tie keys at odd ones. The leading number is 0 or 1
    // for the first pair and otherwise the list position of the same node's key one step earlier;
    // for example, j = 3 pushes 4 and 5, where j = 2's pair sits.
    keyFrames.push_back({j == 0 ? 0 : 2 * (j - 1), t, turn, {0, 0, 0}});
    // The tie key never turns and stays at (0, 0, nose).
    keyFrames.push_back({j == 0 ? 1 : 2 * (j - 1) + 1, t, still, {0, 0, nose}});
  }
  return AnimwriterAnimation(keyFrames, duration);
}

}  // namespace

Clump* ModelwriterLureOf(ModelwriterLureKind kind, const char* mainTexture, const char* secondTexture, float scale) {
  MeshBuild b;
  const int32_t main = b.Material(mainTexture);
  // A null secondTexture makes the second parts share the main material.
  const int32_t second = secondTexture != nullptr ? b.Material(secondTexture) : main;
  LureShapeMesh(b, kind, main, second);
  // The finished vertices are scaled before the atomics are added, and the tie's nose position
  // below is scaled by the same factor so it stays at the tip.
  for (MeshBuild::Vertex& v : b.vertices) v.at = {v.at.x * scale, v.at.y * scale, v.at.z * scale};
  Clump* clump = modelwriter::clumpWithRoot({0, 1, 0}, 0.0f);
  Frame* root = clump != nullptr ? baclump_GetFrame(clump) : nullptr;
  // Each step runs only if the one before succeeded, and any failure, including a null clump, goes
  // to modelwriter::failed.
  const bool made = root != nullptr && LureFrames(root, MODELWRITER_LURE_NOSE * scale) &&
                    modelwriter::AddMeshAtomics(clump, root, b);
  return made ? clump : modelwriter::failed(clump);
}

// Writes folder/file from ModelwriterLureOf and then, for a positive duration, a .anm beside it
// holding either the running wobble or the still pose.
bool ModelwriterWriteLureOf(const std::string& folder, const std::string& file, ModelwriterLureKind kind,
                            const char* mainTexture, const char* secondTexture, float scale, float duration,
                            bool running, std::string& error) {
  if (!modelwriter::WriteClumpFile(ModelwriterLureOf(kind, mainTexture, secondTexture, scale), folder + "/" + file,
                                   error))
    return false;
  // A zero, negative or NaN duration writes only the model and reports success.
  if (!(duration > 0.0f)) return true;
  // Without a dot, rfind gives npos and substr keeps the whole name, so both lure.dff and lure
  // become lure.anm.
  const size_t dot = file.rfind('.');
  const std::string animationPath = folder + "/" + file.substr(0, dot) + ".anm";
  Animation* animation = running ? LureRunAnimation(MODELWRITER_LURE_NOSE * scale, duration)
                                 : LureAnimation(MODELWRITER_LURE_NOSE * scale, duration);
  // The animation is destroyed whether or not the write succeeded, and error is set only when this
  // step fails.
  const bool animated = animation != nullptr && rphanim_AnimationWrite(animation, animationPath.c_str()) != 0;
  if (animation != nullptr) rphanim_AnimationDestroy(animation);
  if (!animated) error = "cannot write " + animationPath;
  return animated;
}

// Makes a 32 by 32, 32-bit picture: the back colour above and the belly below, a scale pattern and
// grain driven by seed, then a dark eye.
Image* ModelwriterLureImage(RGBA back, RGBA belly, uint32_t seed) {
  constexpr int32_t kSide = 32;
  Image* image = baimage_Create(kSide, kSide, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  // Or-ing in 1 makes the starting state odd, so seeds 2k and 2k + 1 give the same picture.
  uint32_t state = seed | 1u;
  for (int32_t y = 0; y < kSide; ++y) {
    // The back's colour over the top half, the belly's below, blended across the middle rows.
    const int32_t part = std::clamp((y - 12) * 32 / 8, 0, 32);
    for (int32_t x = 0; x < kSide; ++x) {
      // A linear congruential step that wraps modulo 2^32 in uint32_t arithmetic. There is one
      // step per pixel, row by row, so the same seed always gives the same image.
      state = state * 1664525u + 1013904223u;
      // Scales: short darker rims in staggered rows, a little grain.
      const int32_t shade = (y % 4 == 0 && (x + 2 * (y / 4)) % 4 < 2 ? -16 : 0) + static_cast<int32_t>((state >> 24) % 9) - 4;
      // a and b are widened to int, so b - a may be negative, and the sum is clamped to 0..255.
      // For example, back 200 and belly 100 at part 16 with no shade give 150.
      const auto mix = [&](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(std::clamp(a + (b - a) * part / 32 + shade, 0, 255));
      };
      uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + 4 * static_cast<size_t>(x);
      p[0] = mix(back.red, belly.red);
      p[1] = mix(back.green, belly.green);
      p[2] = mix(back.blue, belly.blue);
      p[3] = 255;
    }
  }
  // The eye near the nose (u 0 is the tail, so the right edge).
  for (int32_t y = 9; y < 12; ++y)
    for (int32_t x = 27; x < 30; ++x) {
      // A 3 by 3 dark block at x 27..29, y 9..11, whose alpha keeps the 255 written by the loop
      // above.
      uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + 4 * static_cast<size_t>(x);
      p[0] = p[1] = p[2] = 20;
    }
  return image;
}
