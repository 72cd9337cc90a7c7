/*
 * Builds skeletal key-frame animations in memory and writes them to files through the rphanim
 * functions. AnimwriterRotation makes axis-angle quaternions, and AnimwriterAnimation copies a
 * key-frame list into a newly created animation. The chain, turn and fish builders supply those
 * lists. Each Write function creates its animations, writes each to folder/name and destroys it
 * whether or not the write succeeded. AnimwriterEngine hands ToolEngine a callback that attaches
 * the rphanim plugin.
 */
#include "tools/animwriter/animwriter.h"

#include <cmath>
#include <cstring>

#include "facet/plugin/plugins.h"
#include "toolbox/tbdetmath.h"

const int32_t animwriterChainIDs[ANIMWRITER_CHAIN_NODES] = {499, 500, 501};
const uint32_t animwriterChainFlags[ANIMWRITER_CHAIN_NODES] = {0, 0, HANIM_POP};

// Halving the angle in turns: 90 degrees gives 0.125 turns, or 45 degrees, so s and the cosine are
// both about 0.707. About z this gives (0, 0, 0.707, 0.707). The axis must be unit length for a
// unit quaternion.
Quat AnimwriterRotation(V3d axis, float degrees) {
  const double halfTurns = static_cast<double>(degrees) / 720.0;
  const auto s = static_cast<float>(detmath::SinTurns(halfTurns));
  return {axis.x * s, axis.y * s, axis.z * s, static_cast<float>(detmath::CosTurns(halfTurns))};
}

// The animation is created with the key count and duration, then the list is copied byte for byte
// into its frames. A failed creation returns null, and an empty list copies nothing.
Animation* AnimwriterAnimation(const std::vector<StdKeyFrame>& keyFrames, float duration) {
  Animation* animation =
      rphanim_AnimationCreate(STDKEYFRAME_TYPE, static_cast<int32_t>(keyFrames.size()), 0, duration);
  if (animation != nullptr && !keyFrames.empty()) {
    std::memcpy(animation->frames, keyFrames.data(), keyFrames.size() * sizeof(StdKeyFrame));
  }
  return animation;
}

namespace {

constexpr Quat identity = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr V3d zAxis = {0.0f, 0.0f, 1.0f};
constexpr V3d yAxis = {0.0f, 1.0f, 0.0f};

}  // namespace

// Node 499 turns a quarter about z over the second; node 500 does the same by
// half time and turns back; node 501 rises 2 along z.
Animation* AnimwriterChainAnimation() {
  const Quat quarter = AnimwriterRotation(zAxis, 90.0f);
  return AnimwriterAnimation({{0, 0.0f, identity, {0, 0, 0}},
                              {1, 0.0f, identity, {1, 0, 0}},
                              {2, 0.0f, identity, {1, 0, 0}},
                              {0, 1.0f, quarter, {0, 0, 0}},
                              {1, 0.5f, quarter, {1, 0, 0}},
                              {2, 1.0f, identity, {1, 0, 2}},
                              {4, 1.0f, identity, {1, 0, 0}}},
                             1.0f);
}

// Node 500 turns a quarter about y over two seconds while node 501 stretches to 2.
Animation* AnimwriterChainTailAnimation() {
  return AnimwriterAnimation({{0, 0.0f, identity, {1, 0, 0}},
                              {1, 0.0f, identity, {1, 0, 0}},
                              {0, 2.0f, AnimwriterRotation(yAxis, 90.0f), {1, 0, 0}},
                              {1, 2.0f, identity, {2, 0, 0}}},
                             2.0f);
}

// Fewer than one node gives null, which AnimwriterWriteTurn reports as "cannot make". Each node
// gets an identity key at 0 and a quarter turn about z at duration. Node 0 sits at the origin and
// the others 1 along x.
Animation* AnimwriterTurnAnimation(int32_t numNodes, float duration) {
  if (numNodes < 1) return nullptr;
  const Quat quarter = AnimwriterRotation(zAxis, 90.0f);
  std::vector<StdKeyFrame> keyFrames;
  for (int32_t i = 0; i < numNodes; ++i) keyFrames.push_back({i, 0.0f, identity, {i == 0 ? 0.0f : 1.0f, 0, 0}});
  for (int32_t i = 0; i < numNodes; ++i) keyFrames.push_back({i, duration, quarter, {i == 0 ? 0.0f : 1.0f, 0, 0}});
  return AnimwriterAnimation(keyFrames, duration);
}

bool AnimwriterWriteTurn(const std::string& folder, const std::string& name, int32_t numNodes, float duration,
                         std::string& error) {
  Animation* animation = AnimwriterTurnAnimation(numNodes, duration);
  if (animation == nullptr) {
    error = "cannot make " + name;
    return false;
  }
  const std::string path = folder + "/" + name;
  // A nonzero result means success. The animation is destroyed before the result is checked, so it
  // is freed on both paths.
  const bool written = rphanim_AnimationWrite(animation, path.c_str()) != 0;
  rphanim_AnimationDestroy(animation);
  if (!written) error = "cannot write " + path;
  return written;
}

bool AnimwriterWriteChain(const std::string& folder, std::string& error) {
  // The first failure stops the loop, so files written before it stay on disk.
  const struct {
    const char* name;
    Animation* (*make)();
  } files[] = {{"x.anm", AnimwriterChainAnimation}, {"x-01.anm", AnimwriterChainTailAnimation}};
  for (const auto& file : files) {
    Animation* animation = file.make();
    if (animation == nullptr) {
      error = std::string("cannot make ") + file.name;
      return false;
    }
    const std::string path = folder + "/" + file.name;
    const bool written = rphanim_AnimationWrite(animation, path.c_str()) != 0;
    rphanim_AnimationDestroy(animation);
    if (!written) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

AnimwriterEngine::AnimwriterEngine() : ToolEngine([] { return rphanim_PluginAttach() != 0; }) {}

Animation* AnimwriterFishAnimation(int32_t slot, const float (&jointOffsets)[ANIMWRITER_FISH_NODES]) {
  struct Swing {
    float first, middle, duration;  // degrees at 0 and at half the duration (the end repeats 0)
  };
  const Swing swings[3] = {{-10.0f, 10.0f, 1.0f}, {-25.0f, 25.0f, 0.4f}, {0.0f, 20.0f, 1.0f}};
  if (slot < 0 || slot > 2) return nullptr;
  const Swing s = swings[slot];
  std::vector<StdKeyFrame> keyFrames;
  const auto angle = [&](int32_t node, float degrees) {
    return AnimwriterRotation(yAxis, node == 0 ? 0.0f : degrees);
  };
  const auto at = [&](int32_t node) { return V3d{0, 0, jointOffsets[node]}; };
  const int32_t n = ANIMWRITER_FISH_NODES;
  for (int32_t i = 0; i < n; ++i) keyFrames.push_back({i, 0.0f, angle(i, s.first), at(i)});
  for (int32_t i = 0; i < n; ++i) keyFrames.push_back({i, s.duration * 0.5f, angle(i, s.middle), at(i)});
  // The last keys return to the first angle, so the swing ends where it started.
  for (int32_t i = 0; i < n; ++i) keyFrames.push_back({n + i, s.duration, angle(i, s.first), at(i)});
  return AnimwriterAnimation(keyFrames, s.duration);
}

bool AnimwriterWriteFish(const std::string& folder, const std::string& base, std::string& error) {
  // The joints of the model writer's fish, each from the one before.
  const float offsets[ANIMWRITER_FISH_NODES] = {0.3f, -0.25f, -0.25f, -0.2f};
  // Slot 0 writes base.anm, slot 1 base-01.anm and slot 2 base-02.anm.
  const char* endings[3] = {".anm", "-01.anm", "-02.anm"};
  for (int32_t slot = 0; slot < 3; ++slot) {
    Animation* animation = AnimwriterFishAnimation(slot, offsets);
    const std::string path = folder + "/" + base + endings[slot];
    // The path is built before the null check so the error can name the file.
    if (animation == nullptr) {
      error = "cannot make " + path;
      return false;
    }
    const bool written = rphanim_AnimationWrite(animation, path.c_str()) != 0;
    rphanim_AnimationDestroy(animation);
    if (!written) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}
