/*
 * Tests how a hierarchy's current animation is stepped forward, stepped backward and set to a
 * time, and when the animation and loop callbacks fire. Most checks compare a stepped hierarchy
 * with a fresh one set straight to the stepped hierarchy's time, either by pose or byte for byte
 * over its three keyframe buffers, so any step must end in the pose of its time. StepTest makes
 * the chain animation once per test and builds three-node hierarchies for it. Calls counts
 * callback invocations through the callbacks' data pointer, and countingInterpolate counts calls
 * to the standard interpolation through a global.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "facet/plugin/rphanim_fixture.h"
#include "tools/animwriter/animwriter.h"

namespace {

// One Calls is shared by both callbacks through their data pointer, and each case makes a fresh
// one so counts start at zero.
struct Calls {
  int animation = 0;
  int loop = 0;
  // When false, both callbacks answer null; ACallBackAnsweringNullIsRemoved expects the hierarchy
  // to drop a callback after that answer.
  bool keep = true;  // what the callbacks answer
};

AnimHierarchy* countAnimation(AnimHierarchy* h, void* data) {
  auto* calls = static_cast<Calls*>(data);
  ++calls->animation;
  return calls->keep ? h : nullptr;
}

AnimHierarchy* countLoop(AnimHierarchy* h, void* data) {
  auto* calls = static_cast<Calls*>(data);
  ++calls->loop;
  return calls->keep ? h : nullptr;
}

// A global counter, because the interpolate callback is given no data pointer; callers zero it
// before each step they measure.
int interpolations = 0;
void countingInterpolate(void* out, void* a, void* b, float time) {
  ++interpolations;
  stdkey_KeyFrameInterpolate(out, a, b, time);
}

// The three keyframe buffers, byte for byte.
std::vector<uint8_t> buffers(AnimHierarchy* h) {
  // Reads 3 * numNodes * currentKeyFrameSize bytes from node 0's interpolated keyframe, so the
  // interpolated, interval-start and interval-end buffers are all compared as one range.
  const auto* start = static_cast<const uint8_t*>(rphanim_HierarchyKeyFrame(h, HANIM_INTERPOLATED, 0));
  return {start, start + 3 * h->numNodes * h->currentKeyFrameSize};
}

// Nodes whose keyframes all lie on the same quarter seconds, so that their
// intervals end together: node i turns about x by 10 (i + 1) degrees more and
// moves 1 + i further along x every quarter.
Animation* quarterRounds(int32_t nodes) {
  std::vector<StdKeyFrame> keyFrames;
  // Five rounds at 0, 0.25, 0.5, 0.75 and 1 s, with one keyframe per node per round in node order.
  for (int32_t round = 0; round < 5; ++round) {
    for (int32_t i = 0; i < nodes; ++i) {
      const auto r = static_cast<float>(round);
      const float step = static_cast<float>(i + 1);
      const int32_t self = round * nodes + i;
      // The first argument is the keyframe's own index in round 0 and otherwise the same node's
      // keyframe one round earlier. For three nodes, round 2 node 1 has self 7, links to 4, lies
      // at 0.5 s, turns 40 degrees and sits at x = 4.
      keyFrames.push_back(keyFrame(round == 0 ? self : self - nodes, 0.25f * r, rotation(kXAxis, 10.0f * step * r),
                                   {step * r, 0, 0}));
    }
  }
  // The duration of 1 s matches the last round's time.
  return AnimwriterAnimation(keyFrames, 1.0f);
}

class StepTest : public HAnimTest {
 protected:
  void SetUp() override {
    HAnimTest::SetUp();
    // Made fresh for each test, so its numNodes is still 0 until a hierarchy first makes it
    // current.
    chain = own(AnimwriterChainAnimation());
  }
  // A hierarchy of the chain with the chain's animation current.
  AnimHierarchy* chainHierarchy() {
    AnimHierarchy* h = own(stdHierarchy({0, 0, HANIM_POP}));
    EXPECT_EQ(rphanim_HierarchySetCurrentAnim(h, chain), 1);
    return h;
  }
  // Judges a step by the pose it shows: the current time, then each node's interpolated rotation
  // and translation within 2e-6.
  void expectSamePose(AnimHierarchy* a, AnimHierarchy* b, const std::string& what) {
    EXPECT_FLOAT_EQ(a->currentTime, b->currentTime) << what;
    for (int32_t i = 0; i < a->numNodes; ++i) {
      const std::string node = what + " node " + std::to_string(i);
      expectQuatNear(interpolated(a, i)->q, interpolated(b, i)->q, 2e-6f, node);
      expectV3dNear(interpolated(a, i)->t, interpolated(b, i)->t, 2e-6f, node);
    }
  }
  Animation* chain = nullptr;
};

}  // namespace

TEST_F(StepTest, MakingAnAnimationCurrentFillsTheBuffersFromItsFirstKeyFrames) {
  AnimHierarchy* h = chainHierarchy();
  const auto* k = static_cast<const StdKeyFrame*>(chain->frames);
  EXPECT_EQ(h->currentAnim, chain);
  EXPECT_EQ(h->currentTime, 0.0f);
  EXPECT_EQ(h->keyFrameInterpolateCB, stdkey_KeyFrameInterpolate);
  for (int32_t i = 0; i < 3; ++i) {
    // Only the first 36 bytes of each keyframe are compared.
    EXPECT_EQ(std::memcmp(rphanim_HierarchyKeyFrame(h, HANIM_INTERPOLATED, i), &k[i], 36), 0) << i;
    EXPECT_EQ(std::memcmp(rphanim_HierarchyKeyFrame(h, HANIM_INTERVALSTART, i), &k[i], 36), 0) << i;
    EXPECT_EQ(std::memcmp(rphanim_HierarchyKeyFrame(h, HANIM_INTERVALEND, i), &k[3 + i], 36), 0) << i;
  }
  // Keyframes are taken in block order: k[0..2] start the intervals, k[3..5] end them, and k[6] is
  // the next one to take.
  EXPECT_EQ(h->nextFrame, &k[6]);
}

TEST_F(StepTest, SteppingInterpolatesAndTakesKeyFramesInBlockOrder) {
  AnimHierarchy* h = chainHierarchy();
  const auto* k = static_cast<const StdKeyFrame*>(chain->frames);
  struct Case {
    float delta;
    float time;
    float node0Degrees;  // about z
    float node1Degrees;
    float node2Z;
    const void* next;
  };
  // Node 0 turns 22.5 degrees every quarter, reaching 90 at 1 s. Node 1 reaches 90 at 0.5 s and
  // comes back to 0. Node 2 rises 0.5 every quarter. k[6] is taken only after 0.5 s has been
  // passed, not when it is reached.
  const Case cases[] = {
      {0.25f, 0.25f, 22.5f, 45.0f, 0.5f, &k[6]},
      {0.25f, 0.5f, 45.0f, 90.0f, 1.0f, &k[6]},  // node 1's interval ends exactly now: it stays
      {0.25f, 0.75f, 67.5f, 45.0f, 1.5f, &k[7]},
      {0.25f, 1.0f, 90.0f, 0.0f, 2.0f, &k[7]},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(rphanim_HierarchyAddAnimTime(h, c.delta), 1);
    const std::string at = "at " + std::to_string(c.time);
    EXPECT_FLOAT_EQ(h->currentTime, c.time) << at;
    expectQuatNear(interpolated(h, 0)->q, rotation(kZAxis, c.node0Degrees), 1e-5f, at + " node 0");
    expectQuatNear(interpolated(h, 1)->q, rotation(kZAxis, c.node1Degrees), 1e-5f, at + " node 1");
    expectV3dNear(interpolated(h, 2)->t, {1, 0, c.node2Z}, 1e-6f, at + " node 2");
    // The interpolated keyframe's time field follows the current time.
    EXPECT_EQ(interpolated(h, 2)->time, c.time) << at;
    EXPECT_EQ(h->nextFrame, c.next) << at;
  }
}

TEST_F(StepTest, WrappingFiresTheLoopCallbackOncePerStep) {
  struct Case {
    float start;
    float delta;
    float time;
    int loops;
  };
  // One loop call per step however many durations it spans. Landing exactly on an end keeps the
  // time at the duration: 0 + 1.0 stays at 1.0 with no call, and 0.5 + 2.5 gives 1.0 with one
  // call. Steps of zero or below leave the time alone.
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f, 0},       // exactly the time left: no wrap
      {0.25f, 0.75f, 1.0f, 0},
      {0.0f, 1.0001f, 0.0001f, 1},
      {0.25f, 0.875f, 0.125f, 1},
      {0.5f, 3.75f, 0.25f, 1},     // three durations at once: one call
      {0.5f, 2.5f, 1.0f, 1},       // lands on an end: the remainder is the duration
      {0.25f, 1.0e6f, 0.25f, 1},   // a million durations end at once
      {0.25f, 0.0f, 0.25f, 0},
      {0.25f, -1.0f, 0.25f, 0},    // backwards is the other operation
  };
  for (const Case& c : cases) {
    AnimHierarchy* h = chainHierarchy();
    Calls calls;
    rphanim_HierarchySetAnimLoopCallBack(h, countLoop, &calls);
    // Setting the time happens before the zero check, which shows that setting a time never fires
    // the loop callback.
    rphanim_HierarchySetCurrentAnimTime(h, c.start);
    ASSERT_EQ(calls.loop, 0);
    ASSERT_EQ(rphanim_HierarchyAddAnimTime(h, c.delta), 1);
    const std::string name = std::to_string(c.start) + " + " + std::to_string(c.delta);
    EXPECT_NEAR(h->currentTime, c.time, 2e-6f) << name;
    EXPECT_EQ(calls.loop, c.loops) << name;
    // A wrapped step must give the same pose as seeking straight to the wrapped time.
    AnimHierarchy* fresh = chainHierarchy();
    rphanim_HierarchySetCurrentAnimTime(fresh, h->currentTime);
    expectSamePose(h, fresh, name);
  }
}

TEST_F(StepTest, TheAnimationCallBackFiresWhenItsTimeIsPassed) {
  struct Case {
    const char* name;
    float callBackTime;
    std::vector<float> deltas;     // forward, or backward when negative
    std::vector<int> totalCalls;   // after each step
  };
  // With time -1, only wrapping forward steps fire it: 0.3, 0.6, 1.1 wraps (call 1), 0.2, then 2.7
  // wraps (call 2), then 0.9. At 0.5, landing on it counts (0.2 + 0.3). Backward, 0.65 to 0.45
  // fires. The wrap from 0.25 back to 0.75 fires once.
  const Case cases[] = {
      {"at -1.0: on every wrapping forward step and no other", -1.0f, {0.3f, 0.3f, 0.5f, 0.1f, 2.5f, 0.2f},
       {0, 0, 1, 1, 2, 2}},
      {"at 0.5: crossing it forwards", 0.5f, {0.4f, 0.2f, 0.3f, 0.3f, 0.3f}, {0, 1, 1, 1, 2}},
      {"at 0.5: crossing it backwards", 0.5f, {0.75f, -0.1f, -0.2f, -0.1f}, {1, 1, 2, 2}},
      {"at 0.5: a backward wrap from below it", 0.5f, {0.25f, -0.5f}, {0, 1}},
  };
  for (const Case& c : cases) {
    AnimHierarchy* h = chainHierarchy();
    Calls calls;
    // On success the setter returns the hierarchy itself.
    EXPECT_EQ(rphanim_HierarchySetAnimCallBack(h, countAnimation, c.callBackTime, &calls), h);
    for (size_t i = 0; i < c.deltas.size(); ++i) {
      const float d = c.deltas[i];
      if (d >= 0.0f) {
        rphanim_HierarchyAddAnimTime(h, d);
      } else {
        rphanim_HierarchySubAnimTime(h, -d);
      }
      EXPECT_EQ(calls.animation, c.totalCalls[i]) << c.name << ", step " << i;
    }
  }
}

// 0 to 1.75 s passes 0.5 twice, at 0.5 and at 1.5, yet only one animation call is expected,
// because the null answer removes the callback after its first call.
TEST_F(StepTest, ACallBackAnsweringNullIsRemoved) {
  AnimHierarchy* h = chainHierarchy();
  Calls calls;
  calls.keep = false;
  rphanim_HierarchySetAnimLoopCallBack(h, countLoop, &calls);
  rphanim_HierarchySetAnimCallBack(h, countAnimation, 0.5f, &calls);
  rphanim_HierarchyAddAnimTime(h, 1.75f);
  EXPECT_EQ(calls.loop, 1);
  EXPECT_EQ(calls.animation, 1);
  EXPECT_EQ(h->animLoopCallBack, nullptr);
  EXPECT_EQ(h->animCallBack, nullptr);
  rphanim_HierarchyAddAnimTime(h, 1.75f);
  EXPECT_EQ(calls.loop, 1);
  EXPECT_EQ(calls.animation, 1);
}

// Cases, where the third value is the forward step: 0.2 - 0.7 wraps to 0.5; 1.0 - 1.0 ends at 0,
// and its zero forward step skips the later checks.
TEST_F(StepTest, AForwardStepAfterABackwardStepRebuildsFromTheStart) {
  struct Case {
    float to;
    float back;
    float forward;
  };
  const Case cases[] = {
      {0.75f, 0.5f, 0.25f},  // back before node 1's second interval, forward to its end
      {0.9f, 0.1f, 0.05f},
      {0.6f, 0.55f, 0.7f},
      {0.2f, 0.7f, 0.3f},    // the backward step wraps
      {1.0f, 1.0f, 0.0f},    // back to 0; no step forward
  };
  for (const Case& c : cases) {
    AnimHierarchy* h = chainHierarchy();
    rphanim_HierarchySetCurrentAnimTime(h, c.to);
    ASSERT_EQ(rphanim_HierarchySubAnimTime(h, c.back), 1);
    // A backward step leaves no next keyframe pending.
    EXPECT_EQ(h->nextFrame, nullptr);
    const std::string name = std::to_string(c.to) + " - " + std::to_string(c.back);
    AnimHierarchy* fresh = chainHierarchy();
    rphanim_HierarchySetCurrentAnimTime(fresh, h->currentTime);
    expectSamePose(h, fresh, name);
    rphanim_HierarchyAddAnimTime(h, c.forward);
    if (c.forward > 0.0f) {
      EXPECT_NE(h->nextFrame, nullptr) << name;
      rphanim_HierarchySetCurrentAnimTime(fresh, h->currentTime);
      // Byte-for-byte comparison also covers the interval start and end keyframes, which
      // expectSamePose does not check.
      EXPECT_EQ(buffers(h), buffers(fresh)) << name << " + " << c.forward;
    }
  }
}

// Every node's intervals end together at each quarter, so all three take keyframes at the same
// moment. Node i then moves 4 (i + 1) t along x and turns 40 (i + 1) t degrees. For example, at
// 0.6 s node 1 is at 4.8 and has turned 48 degrees.
TEST_F(StepTest, IntervalsEndingTogetherTakeTheirKeyFramesLowestNodeFirst) {
  Animation* rounds = own(quarterRounds(3));
  AnimHierarchy* h = own(stdHierarchy({0, HANIM_PUSH | HANIM_POP, HANIM_POP}));
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(h, rounds), 1);
  for (float t : {0.3f, 0.6f, 0.9f}) {
    rphanim_HierarchySetCurrentAnimTime(h, t);
    for (int32_t i = 0; i < 3; ++i) {
      const float step = static_cast<float>(i + 1);
      const std::string what = "at " + std::to_string(t) + " node " + std::to_string(i);
      expectV3dNear(interpolated(h, i)->t, {step * 4.0f * t, 0, 0}, 1e-5f, what);
      expectQuatNear(interpolated(h, i)->q, rotation(kXAxis, 40.0f * step * t), 1e-5f, what);
    }
  }
}

TEST_F(StepTest, AForwardStepAfterABackwardStepTakesTheKeyFramesItNeedsNext) {
  // Back into the second quarter, then forward into the third: the keyframes
  // of the third quarter come next, not those of the second.
  Animation* rounds = own(quarterRounds(2));
  AnimHierarchy* h = own(stdHierarchy({0, HANIM_POP}));
  AnimHierarchy* fresh = own(stdHierarchy({0, HANIM_POP}));
  // 0.9 - 0.6 lands at 0.3 in the second quarter; + 0.3 reaches 0.6 in the third.
  rphanim_HierarchySetCurrentAnim(h, rounds);
  rphanim_HierarchySetCurrentAnim(fresh, rounds);
  rphanim_HierarchySetCurrentAnimTime(h, 0.9f);
  rphanim_HierarchySubAnimTime(h, 0.6f);
  rphanim_HierarchyAddAnimTime(h, 0.3f);
  rphanim_HierarchySetCurrentAnimTime(fresh, 0.6f);
  expectSamePose(h, fresh, "at 0.6");
}

TEST_F(StepTest, EachNodeIsInterpolatedOncePerStep) {
  // The standard scheme under another type id, counting its interpolations.
  const KeyFrameScheme counting = {7,
                                   STDKEYFRAME_SIZE,
                                   stdkey_KeyFrameToMatrix,
                                   stdkey_KeyFrameBlend,
                                   countingInterpolate,
                                   stdkey_KeyFrameAdd,
                                   stdkey_KeyFrameMulRecip,
                                   stdkey_KeyFrameStreamRead,
                                   stdkey_KeyFrameStreamWrite,
                                   stdkey_KeyFrameStreamGetSize};
  // The scheme is the standard one under type id 7, except for its counting interpolation.
  ASSERT_EQ(rphanim_RegisterKeyFrameScheme(&counting), 1);
  Animation* a = own(rphanim_AnimationCreate(7, chain->numFrames, 0, chain->duration));
  // Copies the chain's keyframes, so this animation moves exactly as the chain does.
  std::memcpy(a->frames, chain->frames, static_cast<size_t>(chain->numFrames) * sizeof(StdKeyFrame));
  AnimHierarchy* h = own(stdHierarchy({0, 0, HANIM_POP}));
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(h, a), 1);
  struct Case {
    const char* name;
    float delta;  // backward when negative
    int calls;
  };
  // The cases run in order on one hierarchy, with times 0.25, 0.15, 0.25, 0.75 (after wrapping
  // back from -0.25) and 0.75. Each real step interpolates each of the three nodes exactly once,
  // even when it replays from the start.
  const Case cases[] = {
      {"forward", 0.25f, 3},
      {"backward", -0.1f, 3},
      {"forward, replaying from the start", 0.1f, 3},
      {"backward past the start, replaying to the wrapped time", -0.5f, 3},
      {"no time", 0.0f, 0},
  };
  for (const Case& c : cases) {
    interpolations = 0;
    if (c.delta >= 0.0f) {
      rphanim_HierarchyAddAnimTime(h, c.delta);
    } else {
      rphanim_HierarchySubAnimTime(h, -c.delta);
    }
    EXPECT_EQ(interpolations, c.calls) << c.name;
  }
}

TEST_F(StepTest, SettingTheCurrentTimeToItselfChangesNothing) {
  for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
    AnimHierarchy* h = chainHierarchy();
    rphanim_HierarchySetCurrentAnimTime(h, t);
    const std::vector<uint8_t> before = buffers(h);
    void* next = h->nextFrame;
    Calls calls;
    // Time -1 makes the animation callback fire on wraps, so any wrap caused by the set would show
    // in the counts.
    rphanim_HierarchySetAnimCallBack(h, countAnimation, -1.0f, &calls);
    rphanim_HierarchySetAnimLoopCallBack(h, countLoop, &calls);
    EXPECT_EQ(rphanim_HierarchySetCurrentAnimTime(h, t), 1);
    EXPECT_EQ(buffers(h), before) << t;
    EXPECT_EQ(h->nextFrame, next) << t;
    EXPECT_EQ(calls.animation + calls.loop, 0) << t;
  }
}

TEST_F(StepTest, TheStandardStepGivesWhatTheGeneralStepGives) {
  AnimHierarchy* general = chainHierarchy();
  AnimHierarchy* standard = chainHierarchy();
  // Includes 2.2, which wraps across two durations in one step.
  for (float d : {0.1f, 0.45f, 0.3f, 0.6f, 2.2f, 0.05f}) {
    rphanim_HierarchyAddAnimTime(general, d);
    rphanim_HierarchyStdKeyFrameAddAnimTime(standard, d);
    EXPECT_EQ(buffers(general), buffers(standard)) << d;
    EXPECT_EQ(general->nextFrame, standard->nextFrame) << d;
  }
}

TEST_F(StepTest, BeforeANodesFirstKeyFrameItHoldsThatKeyFrame) {
  // One node whose keyframes lie at 0.5 and 1: at 0.25 after a step back,
  // the walk back along its chain ends at the first keyframe.
  Animation* late = own(AnimwriterAnimation(
      {keyFrame(0, 0.5f, rotation(kXAxis, 40.0f), {1, 0, 0}), keyFrame(0, 1.0f, kIdentityQuat, {3, 0, 0})}, 1.0f));
  AnimHierarchy* h = own(stdHierarchy({HANIM_POP}));
  ASSERT_EQ(rphanim_HierarchySetCurrentAnim(h, late), 1);
  rphanim_HierarchySetCurrentAnimTime(h, 0.75f);
  // Halfway between the keyframes at 0.5 and 1: x = (1 + 3) / 2 = 2.
  expectV3dNear(interpolated(h, 0)->t, {2, 0, 0}, 1e-6f, "halfway");
  // 0.75 - 0.5 = 0.25 lies before the node's first keyframe, so the node holds that keyframe's
  // translation and rotation.
  ASSERT_EQ(rphanim_HierarchySubAnimTime(h, 0.5f), 1);
  expectV3dNear(interpolated(h, 0)->t, {1, 0, 0}, 1e-6f, "before the first keyframe");
  expectQuatNear(interpolated(h, 0)->q, rotation(kXAxis, 40.0f), 1e-6f, "before the first keyframe");
}

TEST_F(StepTest, MakingAnAnimationCurrentRefusesOneTheBuffersCannotServe) {
  // The test's messages read this last argument of 32 as a maximum keyframe size that the chain's
  // keyframes and the standard scheme exceed.
  AnimHierarchy* small = own(rphanim_HierarchyCreate(3, nullptr, nullptr, 0, 32));
  EXPECT_EQ(rphanim_HierarchySetCurrentAnim(small, chain), 0) << "keyframes above the maximum size";
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(small->currentAnim, nullptr);
  EXPECT_EQ(rphanim_HierarchySetKeyFrameCallBacks(small, STDKEYFRAME_TYPE), 0) << "nor its scheme";
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(rphanim_HierarchyUpdateMatrices(small), 0) << "nothing to read keyframes with";
  // The error left by the failed update is cleared without being checked.
  takeError();
  AnimHierarchy* two = own(stdHierarchy({0, HANIM_POP}));
  // The animation's node count must equal the hierarchy's, so both two and four nodes are refused.
  EXPECT_EQ(rphanim_HierarchySetCurrentAnim(two, chain), 0) << "ordered for three nodes";
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  AnimHierarchy* four = own(stdHierarchy({0, 0, 0, HANIM_POP}));
  EXPECT_EQ(rphanim_HierarchySetCurrentAnim(four, chain), 0);
  // Nothing to step without an animation.
  EXPECT_EQ(rphanim_HierarchyAddAnimTime(two, 0.1f), 0);
  EXPECT_EQ(rphanim_HierarchySubAnimTime(two, 0.1f), 0);
  EXPECT_EQ(rphanim_HierarchySetCurrentAnimTime(two, 0.1f), 0);
  // A created animation is checked when first made current, then known.
  EXPECT_EQ(chain->numNodes, 0);
  AnimHierarchy* three = chainHierarchy();
  EXPECT_EQ(chain->numNodes, 3);
  EXPECT_EQ(three->currentAnim, chain);
}

TEST_F(StepTest, ABackwardStepThenAForwardStepGiveThePoseOfTheTime) {
  AnimHierarchy* h = chainHierarchy();
  AnimHierarchy* fresh = chainHierarchy();
  float t = 0.0f;
  const float steps[] = {0.4f, -0.3f, 0.7f, -0.65f, 0.9f, -1.2f, 0.35f, 0.6f, -0.05f};
  for (float d : steps) {
    if (d > 0) {
      rphanim_HierarchyAddAnimTime(h, d);
    } else {
      rphanim_HierarchySubAnimTime(h, -d);
    }
    // Adding 10 keeps fmod's argument positive. For example, 0.05 - 1.2 + 10 = 8.85 gives 0.85. No
    // step lands exactly on 1.0, so the wrap-to-duration rule never applies here.
    t = std::fmod(t + d + 10.0f, 1.0f);
    EXPECT_NEAR(h->currentTime, t, 1e-5f) << d;
    rphanim_HierarchySetCurrentAnimTime(fresh, h->currentTime);
    expectSamePose(h, fresh, "after " + std::to_string(d));
  }
}
