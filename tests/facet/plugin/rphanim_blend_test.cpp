/*
 * Tests the standard keyframe blend and interpolation and the hierarchy blend, add and copy
 * operations, including their sub-hierarchy forms. Blended quaternions are checked against
 * exactSlerp, a double-precision slerp on the shorter arc. Hierarchy tests pose nodes with
 * distinct rotations and translations through posed and check outputs node by node. The
 * approximate arcCos and sine used by the slerp are tested against the standard library over the
 * ranges they serve.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facet/plugin/rphanim/rphanim_internal.h"
#include "facet/plugin/rphanim_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A zero quaternion has length 0 and would give NaN; every input used here is nonzero.
Quat normalised(Quat q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

float dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Exact slerp in double precision, on the shorter arc.
Quat exactSlerp(Quat a, Quat b, double u) {
  // A negative dot product is flipped and b's weight negated, which slerps toward -b. That is the
  // same rotation, reached by the shorter arc.
  double c = dot(a, b);
  double sign = 1.0;
  if (c < 0) {
    c = -c;
    sign = -1.0;
  }
  const double theta = std::acos(c);
  // Equal inputs would make sin θ zero; no case below uses them.
  const double wa = std::sin((1 - u) * theta) / std::sin(theta);
  const double wb = sign * std::sin(u * theta) / std::sin(theta);
  return {static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
          static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)};
}

StdKeyFrame blended(Quat a, Quat b, float u, V3d ta = {0, 0, 0}, V3d tb = {0, 0, 0}) {
  // Previous keyframe and time are zero in both inputs because the blend is checked only on
  // rotation and translation.
  StdKeyFrame ka = keyFrame(0, 0, a, ta), kb = keyFrame(0, 0, b, tb), out = {};
  stdkey_KeyFrameBlend(&out, &ka, &kb, u);
  return out;
}

// Hierarchies over one set of node flags with distinct poses.
class BlendTest : public HAnimTest {
 protected:
  AnimHierarchy* posed(const std::vector<uint32_t>& flags, float seed) {
    AnimHierarchy* h = own(stdHierarchy(flags));
    for (int32_t i = 0; i < h->numNodes; ++i) {
      // f = seed + i, so with seed 1 node 1 gets t = (2, 4, -2); different seeds give each
      // hierarchy its own pose.
      const float f = seed + static_cast<float>(i);
      interpolated(h, i)->q = normalised({0.1f * f, 0.2f, -0.05f * f, 1.0f});
      interpolated(h, i)->t = {f, 2.0f * f, -f};
    }
    return h;
  }
};

}  // namespace

TEST_F(HAnimTest, TheArcCosineFollowsTheLibrarysOverItsWholeRange) {
  // Below -0.5 the table square root's error shows unhalved; the slerp never goes there.
  for (int i = -1000; i <= 1000; ++i) {
    const float c = static_cast<float>(i) / 1000.0f;
    // Tolerances are set in bands: 5e-4 below -0.5, 1e-6 from -0.5 up to 0.5, and 2e-5 from 0.5
    // up.
    const double tolerance = c < -0.5f ? 5e-4 : c < 0.5f ? 1e-6 : 2e-5;
    EXPECT_NEAR(hanim::arcCos(c), std::acos(static_cast<double>(c)), tolerance) << c;
  }
  for (float c : {1e-20f, -1e-20f, 0.4999999f, 0.5f, 0.999999f}) {
    EXPECT_NEAR(hanim::arcCos(c), std::acos(static_cast<double>(c)), 2e-5) << c;
  }
  // Inputs outside [-1, 1] give NaN, as the library's acos does.
  EXPECT_TRUE(std::isnan(hanim::arcCos(1.5f)));
  // sine is checked only over [0, π/2].
  for (int i = 0; i <= 100; ++i) {
    const double x = kPi / 2 * i / 100.0;
    EXPECT_NEAR(hanim::sine(static_cast<float>(x)), std::sin(x), 2e-7) << x;
  }
}

TEST_F(BlendTest, SlerpOfTheIdentityAndAQuarterTurnAtHalfIsAnEighthTurn) {
  // A 45° turn about z has half angle π/8, so its quaternion is (0, 0, sin π/8, cos π/8).
  const StdKeyFrame out = blended(kIdentityQuat, rotation(kZAxis, 90.0f), 0.5f);
  expectQuatNear(out.q, {0.0f, 0.0f, std::sin(static_cast<float>(kPi / 8)), std::cos(static_cast<float>(kPi / 8))},
                 1e-5f, "45 degrees");
  const float angle = 2.0f * std::atan2(out.q.z, out.q.w);
  EXPECT_NEAR(angle * 180.0 / kPi, 45.0, 1e-5);
}

TEST_F(BlendTest, SlerpFollowsTheExactArc) {
  struct Case {
    Quat a, b;
    float u;
  };
  const Quat q1 = rotation(kXAxis, 170.0f), q2 = normalised({0.3f, -0.4f, 0.5f, 0.6f});
  const Case cases[] = {
      {kIdentityQuat, rotation(kZAxis, 90.0f), 0.25f}, {kIdentityQuat, rotation(kZAxis, 90.0f), 0.8f},
      {q1, q2, 0.3f}, {q2, q1, 0.65f}, {rotation(kYAxis, 10.0f), rotation(kYAxis, 160.0f), 0.5f},
      {kIdentityQuat, rotation(kXAxis, 179.0f), 0.1f}, {rotation(kXAxis, 30.0f), rotation(kYAxis, 30.0f), 0.5f},
  };
  for (const Case& c : cases) {
    const StdKeyFrame out = blended(c.a, c.b, c.u);
    expectQuatNear(out.q, exactSlerp(c.a, c.b, c.u), 2e-6f, "u " + std::to_string(c.u));
  }
}

TEST_F(BlendTest, NearlyEqualRotationsMixLinearlyAndOppositeSignsTakeTheShortArc) {
  const Quat a = kIdentityQuat;
  // The dot product is 1/√1.0009 ≈ 0.99955, above 0.999, so the blend mixes linearly without
  // renormalising: 0.75·a + 0.25·near exactly.
  const Quat near = normalised({0.0f, 0.0f, 0.03f, 1.0f});  // dot about 0.99955
  ASSERT_GT(dot(a, near), 0.999f);
  const StdKeyFrame linear = blended(a, near, 0.25f);
  expectQuatNear(linear.q, {0.0f, 0.0f, 0.25f * near.z, 0.75f + 0.25f * near.w}, 1e-7f, "linear mix");
  // Just below the threshold the arc is taken.
  const Quat apart = normalised({0.0f, 0.0f, 0.05f, 1.0f});
  ASSERT_LT(dot(a, apart), 0.999f);
  expectQuatNear(blended(a, apart, 0.25f).q, exactSlerp(a, apart, 0.25), 2e-6f, "arc");

  StdKeyFrame ka = keyFrame(0, 0, rotation(kZAxis, 20.0f), {0, 0, 0});
  const Quat q = rotation(kZAxis, 60.0f);
  // -q is the same 60° rotation with every sign flipped; the blend of 20° and 60° must still land
  // halfway, at 40°.
  StdKeyFrame kb = keyFrame(0, 0, {-q.x, -q.y, -q.z, -q.w}, {0, 0, 0});
  StdKeyFrame out = {};
  stdkey_KeyFrameBlend(&out, &ka, &kb, 0.5f);
  expectQuatNear(out.q, rotation(kZAxis, 40.0f), 2e-6f, "the shorter arc");
  // A tolerance of 0 demands the exact q, which shows kb was flipped back in place rather than
  // copied.
  expectQuatNear(kb.q, q, 0.0f, "the second input is negated in place");
}

TEST_F(BlendTest, InterpolationWritesTheTimeAndEqualTimesHoldTheFirstKeyFrame) {
  StdKeyFrame a = keyFrame(0, 1.0f, kIdentityQuat, {0, 0, 0});
  StdKeyFrame b = keyFrame(0, 3.0f, rotation(kXAxis, 90.0f), {4, 0, 8});
  StdKeyFrame out = {};
  // Time 1.5 lies a quarter of the way from 1 to 3, so t = 0.25 × (4, 0, 8) = (1, 0, 2) and the
  // rotation is 22.5° of the 90°.
  stdkey_KeyFrameInterpolate(&out, &a, &b, 1.5f);
  EXPECT_EQ(out.time, 1.5f);
  expectV3dNear(out.t, {1, 0, 2}, 1e-6f, "a quarter of the way");
  expectQuatNear(out.q, rotation(kXAxis, 22.5f), 2e-6f, "a quarter of the way");
  // With both times equal the fraction would be 0/0; the result must still be the first keyframe
  // and free of NaN.
  b.time = 1.0f;
  stdkey_KeyFrameInterpolate(&out, &a, &b, 1.0f);
  expectV3dNear(out.t, {0, 0, 0}, 0.0f, "equal times");
  EXPECT_FALSE(std::isnan(out.q.w));
}

TEST_F(BlendTest, BlendingAtZeroAndOneGivesEachInputsPose) {
  AnimHierarchy* in1 = posed({0, 0, HANIM_POP}, 1.0f);
  AnimHierarchy* in2 = posed({0, 0, HANIM_POP}, 5.0f);
  // q and -q are the same rotation, so the check below compares |dot| with 1 and accepts either
  // sign.
  interpolated(in2, 1)->q = {-0.5f, -0.5f, -0.5f, -0.5f};  // opposite hemisphere
  AnimHierarchy* out = own(stdHierarchy({0, 0, HANIM_POP}));
  for (float alpha : {0.0f, 1.0f}) {
    ASSERT_EQ(rphanim_HierarchyBlend(out, in1, in2, alpha), 1);
    AnimHierarchy* expected = alpha == 0.0f ? in1 : in2;
    for (int32_t i = 0; i < 3; ++i) {
      const std::string what = "alpha " + std::to_string(alpha) + " node " + std::to_string(i);
      EXPECT_NEAR(std::fabs(dot(interpolated(out, i)->q, interpolated(expected, i)->q)), 1.0f, 1e-6f) << what;
      expectV3dNear(interpolated(out, i)->t, interpolated(expected, i)->t, 1e-6f, what);
    }
  }
  AnimHierarchy* fewer = own(stdHierarchy({0, HANIM_POP}));
  // Blend, add and copy all return 0 when an input has fewer nodes than the output.
  EXPECT_EQ(rphanim_HierarchyBlend(out, fewer, in2, 0.5f), 0) << "an input with fewer nodes";
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(rphanim_HierarchyAddTogether(out, in1, fewer), 0);
  EXPECT_EQ(rphanim_HierarchyCopy(out, fewer), 0);
}

TEST_F(BlendTest, AddComposesRotationsAndSumsTranslations) {
  AnimHierarchy* in1 = posed({0, HANIM_POP}, 1.0f);
  AnimHierarchy* in2 = posed({0, HANIM_POP}, 2.0f);
  interpolated(in1, 0)->q = rotation(kZAxis, 30.0f);
  interpolated(in2, 0)->q = rotation(kZAxis, 60.0f);
  interpolated(in1, 1)->q = rotation(kXAxis, 90.0f);
  interpolated(in2, 1)->q = rotation(kYAxis, 90.0f);
  AnimHierarchy* out = own(stdHierarchy({0, HANIM_POP}));
  ASSERT_EQ(rphanim_HierarchyAddTogether(out, in1, in2), 1);
  // 30° and 60° about z compose to 90°.
  expectQuatNear(interpolated(out, 0)->q, rotation(kZAxis, 90.0f), 1e-6f, "about one axis");
  // x then y: the Hamilton product (0.5, 0.5, 0.5, 0.5).
  expectQuatNear(interpolated(out, 1)->q, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f, "about two axes");
  // Node 1 sits at (2, 4, -2) in in1 and at (3, 6, -3) in in2, which sum to (5, 10, -5).
  expectV3dNear(interpolated(out, 1)->t, {5, 10, -5}, 1e-6f, "translations");
  ASSERT_EQ(rphanim_HierarchyCopy(out, in2), 1);
  expectV3dNear(interpolated(out, 1)->t, interpolated(in2, 1)->t, 0.0f, "copied");
}

TEST_F(BlendTest, SubHierarchyBlendsAndAddsFollowTheOffsets) {
  const std::vector<uint32_t> flags = {0, HANIM_PUSH | HANIM_POP, 0, HANIM_POP};
  AnimHierarchy* main = posed(flags, 1.0f);
  AnimHierarchy* other = posed(flags, 10.0f);
  // The sub-hierarchy starts at main's node 2 and covers nodes 2 and 3. Its own translations, 100
  // and 200, set it apart from both full hierarchies.
  AnimHierarchy* sub = own(rphanim_HierarchyCreateSubHierarchy(main, 2, 0, -1));
  rphanim_HierarchySetKeyFrameCallBacks(sub, STDKEYFRAME_TYPE);
  ASSERT_EQ(sub->numNodes, 2);
  interpolated(sub, 0)->t = {100, 0, 0};
  interpolated(sub, 1)->t = {200, 0, 0};
  // Only x is read, since every translation here has y = 2x and z = -x, or was set directly.
  const auto t = [](AnimHierarchy* h, int32_t i) { return interpolated(h, i)->t.x; };

  struct Case {
    const char* name;
    bool subFirst;
    std::vector<float> x;  // out's node translations along x at alpha 0.25
  };
  // Node i of main and other lies at 1 + i and 10 + i along x.
  const Case cases[] = {
      {"the sub-hierarchy first", true, {10, 11, 100 + 0.25f * (12 - 100), 200 + 0.25f * (13 - 200)}},
      {"the sub-hierarchy second", false, {10, 11, 12 + 0.25f * (100 - 12), 13 + 0.25f * (200 - 13)}},
  };
  for (const Case& c : cases) {
    AnimHierarchy* out = own(stdHierarchy(flags));
    ASSERT_EQ(c.subFirst ? rphanim_HierarchyBlendSubHierarchy(out, sub, other, 0.25f)
                         : rphanim_HierarchyBlendSubHierarchy(out, other, sub, 0.25f),
              1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(t(out, i), c.x[static_cast<size_t>(i)], 1e-4f) << c.name << " " << i;
  }
  // Into a sub-hierarchy: its node k from node 2 + k of each full input.
  AnimHierarchy* subOut = own(rphanim_HierarchyCreateSubHierarchy(other, 2, 0, -1));
  rphanim_HierarchySetKeyFrameCallBacks(subOut, STDKEYFRAME_TYPE);
  ASSERT_EQ(rphanim_HierarchyBlendSubHierarchy(subOut, main, other, 0.25f), 1);
  // main's node 2 (x = 3) and other's node 2 (x = 12) give 3 + 0.25 × 9 = 5.25.
  EXPECT_NEAR(t(subOut, 0), 3 + 0.25f * (12 - 3), 1e-4f);
  EXPECT_NEAR(t(subOut, 1), 4 + 0.25f * (13 - 4), 1e-4f);
  // Both inputs cut at the same node: node k of each.
  ASSERT_EQ(rphanim_HierarchyBlendSubHierarchy(subOut, main, sub, 0.5f), 1);
  EXPECT_NEAR(t(subOut, 0), (3 + 100) / 2.0f, 1e-4f);
  EXPECT_NEAR(t(subOut, 1), (4 + 200) / 2.0f, 1e-4f);

  AnimHierarchy* sum = own(stdHierarchy(flags));
  // Starting every node at -1 shows which nodes the add leaves untouched.
  for (int32_t i = 0; i < 4; ++i) interpolated(sum, i)->t = {-1, -1, -1};
  ASSERT_EQ(rphanim_HierarchyAddSubHierarchy(sum, main, sub), 1);
  EXPECT_EQ(t(sum, 0), -1.0f) << "nodes before the offset stay";
  EXPECT_NEAR(t(sum, 2), 3 + 100, 1e-4f);
  EXPECT_NEAR(t(sum, 3), 4 + 200, 1e-4f);
  ASSERT_EQ(rphanim_HierarchyAddSubHierarchy(subOut, main, sub), 1);
  EXPECT_NEAR(t(subOut, 0), 3 + 100, 1e-4f) << "a sub-hierarchy output starts at its own node 0";
  EXPECT_NEAR(t(subOut, 1), 4 + 200, 1e-4f);

  AnimHierarchy* leafSub = own(rphanim_HierarchyCreateSubHierarchy(main, 3, 0, -1));
  rphanim_HierarchySetKeyFrameCallBacks(leafSub, STDKEYFRAME_TYPE);
  // leafSub starts at node 3, so it has no node matching subOut's first node, node 2, and the
  // blend is refused.
  EXPECT_EQ(rphanim_HierarchyBlendSubHierarchy(subOut, leafSub, other, 0.5f), 0) << "node 2 is not in the leaf";
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
}
