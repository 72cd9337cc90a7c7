// The current angler's models under the names the game loads, from the closed solids of
// gearwriter.cpp: the boat's hull, the marker buoy, the two figures with their skeleton and
// animations, the rods with their bend nodes and bend animation, the reels and the hook.
#include <cstdio>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/plugin/rphanim.h"
#include "facet/world/baclump.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// The boat's plain hull (the motors' chain is ModelwriterBoat's) and the buoy.
Clump* BoatModel() { return ModelwriterHull(true); }
Clump* BuoyModel() { return ModelwriterBuoyShape(); }

// A clump with the node chain under its root, or null.
Clump* WithChain(Clump* clump, const std::vector<int32_t>& ids) {
  if (clump == nullptr) return nullptr;
  std::vector<Frame*> bones;
  if (!ModelwriterChainFramesOf(baclump_GetFrame(clump), ids, bones)) return modelwriter::failed(clump);
  return clump;
}

Clump* AnglerModel() {
  return WithChain(ModelwriterFigureShape(false),
                   {modelwriterAnglerNodeIDs, modelwriterAnglerNodeIDs + MODELWRITER_ANGLER_NODES});
}
Clump* AnglerWomanModel() {
  return WithChain(ModelwriterFigureShape(true),
                   {modelwriterAnglerNodeIDs, modelwriterAnglerNodeIDs + MODELWRITER_ANGLER_NODES});
}
Clump* RodModel() {
  return WithChain(ModelwriterRodShape(),
                   {modelwriterRodNodeIDs, modelwriterRodNodeIDs + MODELWRITER_ROD_NODES});
}
Clump* SpinReelModel() { return ModelwriterReelShape(false); }
Clump* CastReelModel() { return ModelwriterReelShape(true); }
Clump* HookModel() { return ModelwriterHookShape(); }

// Keyframes of n nodes at the given times: node i at time j turned by turn(i, j) and placed
// at(i, j) from its parent.
Animation* PoseAnimation(int32_t n, const std::vector<float>& times, const std::function<Quat(int32_t, int32_t)>& turn,
                         const std::function<V3d(int32_t, int32_t)>& at) {
  std::vector<StdKeyFrame> keyFrames;
  for (size_t j = 0; j < times.size(); ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t previous = j == 0 ? i : static_cast<int32_t>(j - 1) * n + i;
      const auto key = static_cast<int32_t>(j);
      keyFrames.push_back({previous, times[j], turn(i, key), at(i, key)});
    }
  }
  return AnimwriterAnimation(keyFrames, times.back());
}

// The same with each node turned angle(i, j) degrees about x.
Animation* NodeAnimation(int32_t n, const std::vector<float>& times, float (*angle)(int32_t, int32_t),
                         V3d (*at)(int32_t, int32_t)) {
  return PoseAnimation(
      n, times, [angle](int32_t i, int32_t j) { return AnimwriterRotation(V3d{1.0f, 0.0f, 0.0f}, angle(i, j)); }, at);
}

bool WriteAnimation(Animation* animation, const std::string& path, std::string& error) {
  if (animation == nullptr) {
    error = "cannot make " + path;
    return false;
  }
  const bool written = rphanim_AnimationWrite(animation, path.c_str()) != 0;
  rphanim_AnimationDestroy(animation);
  if (!written) error = "cannot write " + path;
  return written;
}

// The angler's joints: the body's root, the reel hand at chest height in front, the rod's point
// forward and up from the hand, and the side point beside that.
V3d AnglerJoint(int32_t node, int32_t slot) {
  const V3d joints[MODELWRITER_ANGLER_NODES] = {{0, 0, 0}, {0.25f, 1.2f, 0.2f}, {0, 0.5f, 0.5f}, {0.3f, 0, 0}};
  V3d at = joints[node];
  if (node == 0 && slot == FISHERMAN_WRITER_SEATED) at.y = -0.3f;
  return at;
}

// The hand's turn (degrees about x) through each animation: the casts swing the rod back and then
// forward over the three keyframes; the retrieve bobs it; idle and seated hold it.
float AnglerHandTurn(int32_t slot, int32_t key) {
  const float casts[3] = {-60.0f, -80.0f, 20.0f};
  const float retrieve[3] = {0.0f, 5.0f, 0.0f};
  if (slot >= 1 && slot <= 3) return casts[key];
  if (slot == 4) return retrieve[key];
  return 0.0f;
}

}  // namespace

const int32_t modelwriterAnglerNodeIDs[MODELWRITER_ANGLER_NODES] = {502, 101, 103, 102};
const int32_t modelwriterRodNodeIDs[MODELWRITER_ROD_NODES] = {107, 106, 105, 104, 103, 102, 101, 100};
const float modelwriterAnglerDurations[MODELWRITER_ANGLER_SLOTS] = {1.0f, 1.5f, 1.2f, 0.9f, 1.0f, 1.0f};

namespace {

int32_t anglerSlot = 0;  // the slot NodeAnimation's callbacks describe

Animation* AnglerAnimation(int32_t slot) {
  anglerSlot = slot;
  const float d = modelwriterAnglerDurations[slot];
  return NodeAnimation(
      MODELWRITER_ANGLER_NODES, {0.0f, d / 3.0f, d},
      [](int32_t node, int32_t key) { return node == 1 ? AnglerHandTurn(anglerSlot, key) : 0.0f; },
      [](int32_t node, int32_t) { return AnglerJoint(node, anglerSlot); });
}

// The rod's bend: straight at 0, every joint but the butt turned 6 degrees tip-down at the end.
Animation* RodBendAnimation() {
  return NodeAnimation(
      MODELWRITER_ROD_NODES, {0.0f, MODELWRITER_ROD_BEND_DURATION},
      [](int32_t node, int32_t key) { return key == 1 && node > 0 ? 6.0f : 0.0f; },
      [](int32_t node, int32_t) {
        return node == 0 ? V3d{0, 0, -0.5f * MODELWRITER_ROD_LENGTH}
                         : V3d{0, 0, MODELWRITER_ROD_LENGTH / (MODELWRITER_ROD_NODES - 1)};
      });
}

}  // namespace

namespace {

// The boat's motor nodes in the hierarchy's order: the id, the parent's index (-1 the clump's
// root), where it stands in the boat at rest, and its walk flags. Each node that carries parts has
// a holder node (600 and up) at the boat's origin under it: the parts sit on the holder in the
// boat's own space, so at rest each stands exactly where the plain hull has it and the node turns
// it about the node. The holders are nodes too, so that the animation moves them with the rest.
struct BoatNode {
  int32_t id;
  int32_t parent;
  V3d at;
  uint32_t flags;
};
constexpr float kDeck = 0.4f;
constexpr BoatNode kBoatNodes[] = {
    {499, -1, {0, 0, 0}, 0},
    {500, 0, {0, 0, 0}, HANIM_PUSH | HANIM_POP},
    {501, 0, {0, kDeck + 0.1f, -2.05f}, HANIM_PUSH},  // the big motor's clamp
    {601, 2, {0, 0, 0}, HANIM_PUSH | HANIM_POP},
    {502, 2, {0, -0.39f, -2.235f}, 0},  // its propeller's hub
    {602, 4, {0, 0, 0}, HANIM_POP},
    {503, 0, {0.25f, kDeck + 0.07f, 1.7f}, HANIM_PUSH},  // the foot pedal
    {603, 6, {0, 0, 0}, HANIM_POP},
    {504, 0, {0, kDeck + 0.1f, 2.05f}, 0},  // the trolling motor's mount
    {604, 8, {0, 0, 0}, HANIM_PUSH | HANIM_POP},
    {505, 8, {0, -0.05f, 2.17f}, 0},  // its propeller's hub
    {605, 10, {0, 0, 0}, HANIM_POP},
};
constexpr int32_t BOAT_NODES = static_cast<int32_t>(std::size(kBoatNodes));
enum BoatNodeIndex : int32_t { BOAT_BIG_CLAMP = 2, BOAT_BIG_PROPELLER = 4, BOAT_PEDAL = 6, BOAT_MOUNT = 8, BOAT_SMALL_PROPELLER = 10 };

// Where a node stands from its parent.
V3d BoatNodeOffset(int32_t node) {
  const BoatNode& n = kBoatNodes[node];
  const V3d above = n.parent < 0 ? V3d{0, 0, 0} : kBoatNodes[n.parent].at;
  return {n.at.x - above.x, n.at.y - above.y, n.at.z - above.z};
}

bool BoatFrames(Frame* root, std::vector<Frame*>& frames) {
  int32_t ids[BOAT_NODES];
  uint32_t flags[BOAT_NODES];
  for (int32_t i = 0; i < BOAT_NODES; ++i) {
    Frame* frame = baframe_Create();
    if (frame == nullptr) return false;
    const V3d at = BoatNodeOffset(i);
    baframe_Translate(frame, &at, COMBINE_REPLACE);
    rphanim_FrameSetID(frame, kBoatNodes[i].id);
    baframe_AddChild(kBoatNodes[i].parent < 0 ? root : frames[static_cast<size_t>(kBoatNodes[i].parent)], frame);
    frames.push_back(frame);
    ids[i] = kBoatNodes[i].id;
    flags[i] = kBoatNodes[i].flags;
  }
  AnimHierarchy* hierarchy = rphanim_HierarchyCreate(BOAT_NODES, flags, ids, 0, STDKEYFRAME_SIZE);
  if (hierarchy == nullptr) return false;
  rphanim_FrameSetHierarchy(frames.front(), hierarchy);  // the frame destroys it
  return true;
}

// The parts each node carries, built in the boat's own space: the big motor's housing on its clamp,
// its propeller behind the leg, the foot pedal on the bow deck, the trolling motor's housing with
// its shaft down to its pod, and its propeller; all inside the plain hull's box.
constexpr RGBA kPartLight{255, 255, 255, 255};
constexpr RGBA kPropeller{170, 170, 178, 255};
void BigMotorParts(modelwriter::MeshBuild& b) { ModelwriterBigMotorBuild(b, ModelwriterMotorMaterial(b)); }
void Propeller(modelwriter::MeshBuild& b, V3d hub, float reach) {
  const int32_t blade = b.Material(nullptr, kPropeller);
  b.Box(blade, hub, {reach, 0.15f * reach, 0.008f}, {}, kPartLight);
  b.Box(blade, hub, {0.15f * reach, reach, 0.008f}, {}, kPartLight);
}
void BigPropeller(modelwriter::MeshBuild& b) { Propeller(b, kBoatNodes[BOAT_BIG_PROPELLER].at, 0.1f); }
void Pedal(modelwriter::MeshBuild& b) {
  b.Box(b.Material(nullptr, {30, 30, 32, 255}), kBoatNodes[BOAT_PEDAL].at, {0.08f, 0.015f, 0.12f}, {}, kPartLight);
}
void TrollingMotorParts(modelwriter::MeshBuild& b) {
  const int32_t motor = ModelwriterMotorMaterial(b);
  ModelwriterTrollingMotorBuild(b, motor);
  b.Box(motor, {0.0f, kDeck - 0.25f, 2.05f}, {0.025f, 0.2f, 0.025f}, {}, kPartLight);
  b.Box(motor, {0.0f, -0.05f, 2.07f}, {0.04f, 0.04f, 0.09f}, {}, kPartLight);
}
void SmallPropeller(modelwriter::MeshBuild& b) { Propeller(b, kBoatNodes[BOAT_SMALL_PROPELLER].at, 0.07f); }

const struct {
  int32_t node;
  void (*build)(modelwriter::MeshBuild&);
} kBoatParts[] = {{BOAT_BIG_CLAMP, BigMotorParts},
                  {BOAT_BIG_PROPELLER, BigPropeller},
                  {BOAT_PEDAL, Pedal},
                  {BOAT_MOUNT, TrollingMotorParts},
                  {BOAT_SMALL_PROPELLER, SmallPropeller}};

}  // namespace

Clump* ModelwriterBoat() {
  modelwriter::MeshBuild hull;
  ModelwriterHullBuild(hull, false);
  Clump* clump = modelwriter::MeshClump(hull, true);
  if (clump == nullptr) return nullptr;
  std::vector<Frame*> frames;
  if (!BoatFrames(baclump_GetFrame(clump), frames)) return modelwriter::failed(clump);
  for (const auto& part : kBoatParts) {
    modelwriter::MeshBuild b;
    part.build(b);
    // On the node's holder, in the boat's space.
    if (!modelwriter::AddMeshAtomics(clump, frames[static_cast<size_t>(part.node) + 1], b, true))
      return modelwriter::failed(clump);
  }
  return clump;
}

namespace {

// The motors' animations, slot by slot: the first node of the slot's sub-tree, how many nodes it
// holds, its length and the keyframes' times, and how a node of it turns at a keyframe.
Quat BoatStill(int32_t, int32_t) { return AnimwriterRotation(V3d{0, 1, 0}, 0.0f); }
// The big motor swings 30 degrees to each side about its clamp; the pedal rocks 15 degrees.
Quat BoatSteering(int32_t node, int32_t key) {
  return AnimwriterRotation(V3d{0, 1, 0}, node == 0 ? 30.0f - 30.0f * static_cast<float>(key) : 0.0f);
}
Quat BoatPedal(int32_t node, int32_t key) {
  return AnimwriterRotation(V3d{1, 0, 0}, node == 0 ? 15.0f - 15.0f * static_cast<float>(key) : 0.0f);
}
// A propeller's whole turn in thirds about its shaft.
Quat BoatSpin(int32_t node, int32_t key) {
  return AnimwriterRotation(V3d{0, 0, 1}, node == 0 ? 120.0f * static_cast<float>(key) : 0.0f);
}
// The trolling motor: stowed along the deck (turned up a quarter about x) at 0, down in the water by
// frame 20, then its head turning from 25 degrees one way at frame 21 to 25 the other at frame 31.
Quat BoatChange(int32_t node, int32_t key) {
  if (node != 0) return BoatStill(node, key);
  const float yaw[4] = {0.0f, 0.0f, -25.0f, 25.0f};
  return key == 0 ? AnimwriterRotation(V3d{1, 0, 0}, 90.0f) : AnimwriterRotation(V3d{0, 1, 0}, yaw[key]);
}

struct BoatSlot {
  int32_t first, nodes;
  std::vector<float> times;
  Quat (*turn)(int32_t, int32_t);
};

const std::vector<BoatSlot>& BoatSlots() {
  static const std::vector<BoatSlot> slots = {
      {0, BOAT_NODES, {0.0f, 1.0f}, BoatStill},
      {1, 1, {0.0f, 1.0f}, BoatStill},
      {BOAT_BIG_CLAMP, 4, {0.0f, 0.5f, 1.0f}, BoatSteering},
      {BOAT_BIG_PROPELLER, 2, {0.0f, 0.5f / 3.0f, 1.0f / 3.0f, 0.5f}, BoatSpin},
      {BOAT_PEDAL, 2, {0.0f, 1.0f}, BoatPedal},
      {BOAT_MOUNT, 4, {0.0f, 20.0f / 30.0f, 21.0f / 30.0f, 31.0f / 30.0f}, BoatChange},
      {BOAT_SMALL_PROPELLER, 2, {0.0f, 0.5f / 3.0f, 1.0f / 3.0f, 0.5f}, BoatSpin},
  };
  return slots;
}

}  // namespace

bool ModelwriterWriteBoatAnimations(const std::string& folder, std::string& error) {
  for (size_t slot = 0; slot < BoatSlots().size(); ++slot) {
    const BoatSlot& s = BoatSlots()[slot];
    char name[32];
    if (slot == 0) {
      std::snprintf(name, sizeof name, "R61.anm");
    } else {
      std::snprintf(name, sizeof name, "R61-%02d.anm", static_cast<int>(slot));
    }
    Animation* animation =
        PoseAnimation(s.nodes, s.times, s.turn, [&s](int32_t node, int32_t) { return BoatNodeOffset(s.first + node); });
    if (!WriteAnimation(animation, folder + "/" + name, error)) return false;
  }
  return true;
}

const ModelwriterModel modelwriterBoatModel = {"R61.dff", ModelwriterBoat};

namespace {

}  // namespace

bool ModelwriterWriteAnglerAnimations(const std::string& folder, std::string& error) {
  for (const char* figure : {"Fisherman", "Fisherwoman"}) {
    for (int32_t slot = 0; slot < MODELWRITER_ANGLER_SLOTS; ++slot) {
      char name[64];
      if (slot == 0) {
        std::snprintf(name, sizeof name, "%s.anm", figure);
      } else {
        std::snprintf(name, sizeof name, "%s-%02d.anm", figure, static_cast<int>(slot));
      }
      if (!WriteAnimation(AnglerAnimation(slot), folder + "/" + name, error)) return false;
    }
  }
  for (const char* rod : {"FishingPole.anm", "FishingPoleTop.anm"}) {
    if (!WriteAnimation(RodBendAnimation(), folder + "/" + rod, error)) return false;
  }
  return true;
}

const ModelwriterModel modelwriterAnglerModels[MODELWRITER_ANGLER_MODELS] = {
    {"R61.dff", BoatModel},         {"cursor01@.dff", BuoyModel},     {"Fisherman.dff", AnglerModel},
    {"Fisherwoman.dff", AnglerWomanModel}, {"FishingPole.dff", RodModel}, {"FishingPoleTop.dff", RodModel},
    {"SpinReel.dff", SpinReelModel}, {"CastReel.dff", CastReelModel},      {"hook.dff", HookModel},
};
