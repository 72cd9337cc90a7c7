/*
 * Tests the vector and matrix routines on a running engine through the EngineTest fixture. sample
 * supplies a general matrix and expectNear compares vectors component by component. Errors are
 * read with takeError, which returns the pending record and clears it, so tests call it once
 * beforehand to drop anything earlier. Some tests change process-wide settings, such as the
 * optimize mask and the multiply and transform hooks, and set them back in their last lines.
 */
#include "facet/core/bamatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "facet/engine_fixture.h"
#include "facet/core/bavector.h"
#include "facet/driver/d3d8/fccseg.h"

using MathTest = EngineTest;

namespace {

// The rows are neither unit length nor perpendicular, and flags are zeroed, so no shortcut path
// applies; distinct rows make a transpose or a product visible.
Matrix sample() {
  Matrix m;
  bamatrix_SetIdentity(&m);
  m.right = {0.5f, 1.0f, -2.0f};
  m.up = {3.0f, 0.25f, 1.0f};
  m.at = {-1.0f, 2.0f, 4.0f};
  m.pos = {7.0f, -8.0f, 9.0f};
  m.flags = 0;
  return m;
}

// A tolerance of 0 demands exact equality of each component.
void expectNear(V3d a, V3d b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace

// Square roots must be exact at 4, 1 and 0, and elsewhere within 0.1% of std::sqrt, relative to
// the true value; the inverse root is held to the same bound.
TEST_F(MathTest, TableSquareRootsAreExactAtPowersOfFour) {
  EXPECT_EQ(bavector_SqrtF(4.0f), 2.0f);
  EXPECT_EQ(bavector_SqrtF(1.0f), 1.0f);
  EXPECT_EQ(bavector_SqrtF(0.0f), 0.0f);
  EXPECT_EQ(bavector_InvSqrtF(1.0f), 1.0f);
  for (float x : {0.001f, 0.3f, 2.0f, 3.7f, 10.0f, 12345.0f}) {
    EXPECT_NEAR(bavector_SqrtF(x), std::sqrt(x), std::sqrt(x) * 1e-3f) << x;
    EXPECT_NEAR(bavector_InvSqrtF(x), 1.0f / std::sqrt(x), 1e-3f / std::sqrt(x)) << x;
  }
}

TEST_F(MathTest, NormalizingAZeroVectorGivesZerosAndError25) {
  const V3d v = {3, 0, 4};
  V3d n;
  // For {3,0,4} the returned length is sqrt(9+16) = 5 and the unit vector is {0.6,0,0.8}.
  EXPECT_NEAR(bavector_Normalize(&n, &v), 5.0f, 5e-3f);
  expectNear(n, {0.6f, 0.0f, 0.8f}, 1e-3f);
  const V3d zero = {0, 0, 0};
  // The slot keeps the first error until it is read, so clearing it here makes the 25 seen below
  // come from this call.
  takeError();
  EXPECT_EQ(bavector_Normalize(&n, &zero), 0.0f);
  EXPECT_EQ(takeError().errorCode, 25);
  EXPECT_EQ(n.x, 0.0f);
}

TEST_F(MathTest, NormalizingAZero2DVectorGivesZerosAndError25) {
  const V2d v = {-3, 4};
  V2d n = {};
  EXPECT_NEAR(bavector_Normalize2D(&n, &v), 5.0f, 5e-3f);
  EXPECT_NEAR(n.x, -0.6f, 1e-3f);
  EXPECT_NEAR(n.y, 0.8f, 1e-3f);
  takeError();
  const V2d zero = {0, 0};
  // Filling n with 9s shows that the zero case writes zeros rather than leaving the output alone.
  n = {9, 9};
  EXPECT_EQ(bavector_Normalize2D(&n, &zero), 0.0f);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 1);
  EXPECT_EQ(e.errorCode, 25);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 0.0f);
}

TEST_F(MathTest, MultiplyingByAnIdentityFlaggedMatrixCopiesBitForBit) {
  auto identity = owned(bamatrix_Create());
  ASSERT_NE(identity, nullptr);
  // Create returns a 16-byte aligned matrix whose flags are exactly 0x20003.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(identity.get()) % 16, 0u);
  EXPECT_EQ(identity->flags, 0x20003u);
  Matrix other = sample();
  // A marked pad1 lets the memcmp pass only if Multiply copied the whole struct, padding included,
  // on either side of the identity.
  other.pad1 = 0xDEAD;
  Matrix out;
  bamatrix_Multiply(&out, identity.get(), &other);
  EXPECT_EQ(std::memcmp(&out, &other, sizeof(Matrix)), 0);
  bamatrix_Multiply(&out, &other, identity.get());
  EXPECT_EQ(std::memcmp(&out, &other, sizeof(Matrix)), 0);
  // Without the mask bit the product is computed.
  bamatrix_SetOptimizeMask(0);
  out = Matrix{};
  bamatrix_Multiply(&out, identity.get(), &other);
  // A computed product zeroes pad1 and flags, which is how the test tells the two paths apart; pos
  // still comes out exact.
  EXPECT_EQ(out.pad1, 0u);
  EXPECT_EQ(out.flags, 0u);
  expectNear(out.pos, other.pos, 0.0f);
  // The mask goes back to MATRIX_IDENTITY, the setting under which the copy shortcut above was
  // seen.
  bamatrix_SetOptimizeMask(MATRIX_IDENTITY);
}

TEST_F(MathTest, ProductOfRowVectorMatrices) {
  Matrix a = sample();
  Matrix b;
  bamatrix_SetIdentity(&b);
  b.flags = 0;
  b.pos = {1, 2, 3};
  const V3d axis = {0, 0, 1};
  // Pre-concatenating a 90-degree turn about z onto a translation-only matrix gives b both a
  // rotation and a translation.
  bamatrix_Rotate(&b, &axis, 90.0f, COMBINE_PRECONCAT);
  Matrix out;
  bamatrix_Multiply(&out, &a, &b);
  // A point through a then b equals the point through the product.
  const V3d p = {0.3f, -1.2f, 2.0f};
  V3d viaBoth, viaProduct;
  bavector_TransformPoints(&viaBoth, &p, 1, &a);
  bavector_TransformPoints(&viaBoth, &viaBoth, 1, &b);
  // Matching results show the row-vector order: Multiply(out, a, b) applies a first and then b.
  bavector_TransformPoints(&viaProduct, &p, 1, &out);
  expectNear(viaBoth, viaProduct, 1e-4f);
}

TEST_F(MathTest, RotationAndCombineTypes) {
  Matrix m;
  bamatrix_SetIdentity(&m);
  const V3d z = {0, 0, 1};
  ASSERT_EQ(bamatrix_Rotate(&m, &z, 90.0f, COMBINE_REPLACE), &m);
  // A 90-degree turn about z maps the x axis onto y, so the right row becomes {0,1,0}.
  expectNear(m.right, {0, 1, 0}, 1e-3f);
  EXPECT_EQ(m.flags & MATRIX_IDENTITY, 0u);
  const Matrix before = m;
  takeError();
  // Translate rejects combine type 3 by returning nullptr and recording 0x80000003, and the matrix
  // stays byte-identical; Rotate still returns the matrix.
  EXPECT_EQ(bamatrix_Translate(&m, &z, 3), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(takeError().errorCode), 0x80000003u);
  EXPECT_EQ(std::memcmp(&m, &before, sizeof(Matrix)), 0);
  EXPECT_EQ(bamatrix_Rotate(&m, &z, 90.0f, 3), &m) << "rotate returns the matrix even on a bad combine";
}

// Every combining operation refuses a type other than replace, pre- and post-concatenate with
// the invalid-type error (0x80000003) and its text, and leaves the matrix as it was.
TEST_F(MathTest, ABadCombineTypeRecordsItsText) {
  const V3d v = {1, 2, 3};
  Matrix other;
  bamatrix_SetIdentity(&other);
  struct Case {
    const char* name;
    // Each operation is wrapped in a capture-free lambda with one shared signature so a single
    // loop drives all four; each lambda ignores the arguments it does not need.
    Matrix* (*apply)(Matrix*, const V3d*, const Matrix*, int32_t);
  } cases[] = {
      {"translate", [](Matrix* m, const V3d* a, const Matrix*, int32_t c) { return bamatrix_Translate(m, a, c); }},
      {"scale", [](Matrix* m, const V3d* a, const Matrix*, int32_t c) { return bamatrix_Scale(m, a, c); }},
      {"rotate", [](Matrix* m, const V3d* a, const Matrix*, int32_t c) { return bamatrix_Rotate(m, a, 30.0f, c); }},
      {"transform", [](Matrix* m, const V3d*, const Matrix* t, int32_t c) { return bamatrix_Transform(m, t, c); }},
  };
  for (const Case& c : cases) {
    // Each of 3, -1 and 99 must be refused.
    for (int32_t combine : {3, -1, 99}) {
      Matrix m = sample();
      const Matrix before = m;
      // Clearing the slot makes the message and code checked below belong to this call.
      takeError();
      c.apply(&m, &v, &other, combine);
      EXPECT_STREQ(baerr_ErrorMessage(), "Invalid combination type") << c.name << " " << combine;
      const ErrorRecord e = takeError();
      EXPECT_EQ(static_cast<uint32_t>(e.errorCode), 0x80000003u) << c.name << " " << combine;
      EXPECT_EQ(std::memcmp(&m, &before, sizeof(Matrix)), 0) << c.name << " " << combine;
    }
  }
}

TEST_F(MathTest, InvertingTransposesWhenFlaggedOrthonormalAndInvertsGenerally) {
  Matrix flagged = sample();
  flagged.flags = MATRIX_NORMAL | MATRIX_ORTHOGONAL;
  Matrix out;
  bamatrix_SetIdentity(&out);
  bamatrix_Invert(&out, &flagged);
  // sample is not orthonormal, yet these entries match exactly, so the flagged path transposes on
  // the flags alone without checking the rows.
  EXPECT_EQ(out.right.y, flagged.up.x);
  EXPECT_EQ(out.at.x, flagged.right.z);

  Matrix general = sample();
  bamatrix_SetIdentity(&out);
  bamatrix_Invert(&out, &general);
  Matrix product;
  bamatrix_SetIdentity(&product);
  product.flags = 0;
  // The general matrix times its computed inverse must give identity rows and a zero translation
  // within 1e-4.
  bamatrix_Multiply(&product, &general, &out);
  expectNear(product.right, {1, 0, 0}, 1e-4f);
  expectNear(product.up, {0, 1, 0}, 1e-4f);
  expectNear(product.pos, {0, 0, 0}, 1e-4f);
}

TEST_F(MathTest, OrthonormalizeOptimizeAndQueryRotation) {
  Matrix m = sample();
  // Source and destination may be the same matrix; the result has both low flag bits set.
  bamatrix_Orthonormalize(&m, &m);
  EXPECT_EQ(m.flags & 3u, 3u);
  EXPECT_LT(bamatrix_NormalError(&m), 1e-3f);
  EXPECT_LT(bamatrix_OrthogonalError(&m), 1e-3f);
  // With nullptr as the second argument, Optimize keeps the low bits but does not mark the matrix
  // as identity.
  bamatrix_Optimize(&m, nullptr);
  EXPECT_EQ(m.flags & 3u, 3u);
  EXPECT_EQ(m.flags & MATRIX_IDENTITY, 0u);

  Matrix identity;
  bamatrix_SetIdentity(&identity);
  V3d axis, centre;
  // angle starts at 1 so the test can see QueryRotation write 0, along with a zero axis, for the
  // identity.
  float angle = 1.0f;
  bamatrix_QueryRotation(&identity, &axis, &angle, &centre);
  expectNear(axis, {0, 0, 0}, 0.0f);
  EXPECT_EQ(angle, 0.0f);

  Matrix r;
  bamatrix_SetIdentity(&r);
  const V3d y = {0, 1, 0};
  bamatrix_Rotate(&r, &y, 30.0f, COMBINE_REPLACE);
  bamatrix_QueryRotation(&r, &axis, &angle, &centre);
  expectNear(axis, {0, 1, 0}, 1e-3f);
  // The angle comes back in degrees, matching the 30 passed to Rotate within 0.05.
  EXPECT_NEAR(angle, 30.0f, 0.05f);
}

TEST_F(MathTest, ScaleAndTranslateFlags) {
  Matrix m;
  bamatrix_SetIdentity(&m);
  const V3d t = {1, 2, 3};
  bamatrix_Translate(&m, &t, COMBINE_REPLACE);
  EXPECT_EQ(m.flags, 3u);
  bamatrix_Translate(&m, &t, COMBINE_POSTCONCAT);
  // Post-concatenating a second translation adds it to pos: {1,2,3} + {1,2,3} = {2,4,6}.
  expectNear(m.pos, {2, 4, 6}, 0.0f);
  bamatrix_Scale(&m, &t, COMBINE_POSTCONCAT);
  EXPECT_EQ(m.flags, 0u);
  // Post-concatenated scaling multiplies pos per component, {2*1, 4*2, 6*3} = {2,8,18}, and this
  // non-uniform scale leaves flags at 0.
  expectNear(m.pos, {2, 8, 18}, 0.0f);
}

TEST_F(MathTest, DriverHooksComputeTheSameAndTransformZeroPointsTouchesNothing) {
  bamatrix_SetMultiplyHook(fccseg_MatrixMultiply);
  bavector_SetTransformHooks(fccseg_TransformPoints, fccseg_TransformVectors);
  Matrix a = sample();
  Matrix b = sample();
  b.pos = {0, 0, 1};
  Matrix viaHook, plain;
  bamatrix_Multiply(&viaHook, &a, &b);
  // MultiplyPlain bypasses the hook, giving the reference that the hooked product must match
  // exactly.
  bamatrix_MultiplyPlain(&plain, &a, &b);
  plain.flags = viaHook.flags;
  expectNear(viaHook.pos, plain.pos, 0.0f);
  expectNear(viaHook.at, plain.at, 0.0f);
  V3d dst = {5, 5, 5};
  const V3d src = {1, 1, 1};
  // A count of zero must leave dst as it was.
  bavector_TransformPoints(&dst, &src, 0, &a);
  expectNear(dst, {5, 5, 5}, 0.0f);
  bavector_TransformVectors(&dst, &src, 1, &a);
  // TransformVectors ignores pos: {1,1,1} gives right+up+at = {0.5+3-1, 1+0.25+2, -2+1+4} =
  // {2.5,3.25,3}.
  expectNear(dst, {2.5f, 3.25f, 3.0f}, 1e-6f);
  // Clearing the hooks returns later tests to the built-in routines.
  bamatrix_SetMultiplyHook(nullptr);
  bavector_SetTransformHooks(nullptr, nullptr);
}

TEST(ProcessorFeatures, SseOrSse2EitherSetTheFlag) {
  // Feature bit 25 or bit 26 alone is enough for the SSE flag; bit 23 alone sets only the MMX
  // flag.
  EXPECT_EQ(cpuext_SSEFromFeatures(1u << 25), 1);
  EXPECT_EQ(cpuext_SSEFromFeatures(1u << 26), 1);
  EXPECT_EQ(cpuext_SSEFromFeatures(1u << 23), 0);
  EXPECT_EQ(cpuext_MMXFromFeatures(1u << 23), 1);
#if defined(__x86_64__)
  EXPECT_EQ(cpuext_HasSSE(), 1) << "every x86-64 processor has SSE2";
#endif
}
