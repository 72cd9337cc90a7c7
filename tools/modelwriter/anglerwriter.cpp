// The current angler's models under the names the game loads, from the closed solids of
// gearwriter.cpp: the boat's hull, the marker buoy, the two figures with their skeleton and
// animations, the rods with their bend nodes and bend animation, the reels and the hook.
#include <cstdio>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/plugin/rphanim.h"
#include "facet/world/baclump.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/clumpparts.h"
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

// Keyframes of n nodes at the given times: node i at time j turned angle(i, j) degrees about x
// and placed at(i, j) from its parent.
Animation* NodeAnimation(int32_t n, const std::vector<float>& times, float (*angle)(int32_t, int32_t),
                         V3d (*at)(int32_t, int32_t)) {
  std::vector<StdKeyFrame> keyFrames;
  for (size_t j = 0; j < times.size(); ++j) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t previous = j == 0 ? i : static_cast<int32_t>(j - 1) * n + i;
      keyFrames.push_back({previous, times[j], AnimwriterRotation(V3d{1.0f, 0.0f, 0.0f}, angle(i, static_cast<int32_t>(j))),
                           at(i, static_cast<int32_t>(j))});
    }
  }
  return AnimwriterAnimation(keyFrames, times.back());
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

Clump* ModelwriterBoat() {
  Clump* clump = ModelwriterHull(true);
  if (clump == nullptr) return nullptr;
  std::vector<Frame*> motors;
  if (!ModelwriterChainFramesOf(baclump_GetFrame(clump), {499, 500, 501, 502, 503, 504, 505}, motors)) {
    return modelwriter::failed(clump);
  }
  return clump;
}

bool ModelwriterWriteBoatAnimations(const std::string& folder, std::string& error) {
  // Slot n's sub-hierarchy holds the chain from node 499 + n: 7 - n nodes.
  const float durations[7] = {1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 31.0f / 30.0f, 0.5f};
  for (int32_t slot = 0; slot < 7; ++slot) {
    char name[32];
    if (slot == 0) {
      std::snprintf(name, sizeof name, "R61.anm");
    } else {
      std::snprintf(name, sizeof name, "R61-%02d.anm", static_cast<int>(slot));
    }
    if (!AnimwriterWriteTurn(folder, name, 7 - slot, durations[slot], error)) return false;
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
