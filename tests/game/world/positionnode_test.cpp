// The position node: its matrix built z, then x, then y (after the upright turn when asked), the
// angles read back from a matrix, and a position change that leaves the other rows alone.
#include "game/world/positionnode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "facet/core/baframe.h"
#include "facet/owners.h"
#include "game/world/shape_fixture.h"

namespace {

// A node over a frame of its own.
class FrameNode : public PositionNode {
 public:
  // The frame is made here and destroyed with the node. GetFrame hands PositionNode this frame to
  // write.
  FrameNode() : frame(baframe_Create()) {}
  ~FrameNode() override {
    if (frame != nullptr) baframe_Destroy(frame);
  }
  Frame* GetFrame() override { return frame; }
  Frame* frame;
};

// Pi is kept as a double, so the expected matrices are computed in double.
constexpr double kPiDouble = 3.14159265358979323846;

// A 3 x 3 rotation in row-vector form: v' = v M.
struct Rows {
  double m[3][3];
};

// With row vectors, v (A B) = (v A) B, so Multiply(A, B) turns by A first and then by B.
Rows Multiply(const Rows& a, const Rows& b) {
  Rows r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

// Right-handed turns, rows right, up, at.
Rows TurnX(double degrees) {
  const double c = std::cos(degrees * kPiDouble / 180), s = std::sin(degrees * kPiDouble / 180);
  return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
Rows TurnY(double degrees) {
  const double c = std::cos(degrees * kPiDouble / 180), s = std::sin(degrees * kPiDouble / 180);
  return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
Rows TurnZ(double degrees) {
  const double c = std::cos(degrees * kPiDouble / 180), s = std::sin(degrees * kPiDouble / 180);
  return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

// Each expected row is multiplied by its axis's scale and compared within 2e-5.
void ExpectRow(const V3d& row, const double* expected, double scale, const char* name, const std::string& what) {
  EXPECT_NEAR(row.x, expected[0] * scale, 2e-5) << what << " " << name << ".x";
  EXPECT_NEAR(row.y, expected[1] * scale, 2e-5) << what << " " << name << ".y";
  EXPECT_NEAR(row.z, expected[2] * scale, 2e-5) << what << " " << name << ".z";
}

using PositionNodeTest = ShapeTest;

}  // namespace

TEST_F(PositionNodeTest, TheMatrixTurnsAboutZThenXThenYAfterTheUprightTurnWhenAsked) {
  const struct {
    Point3F angles;
    bool upright;
  } cases[] = {{{0, 0, 0}, false},    {{30, 0, 0}, false},   {{0, 45, 0}, false},  {{0, 0, 60}, false},
               {{20, 130, -75}, false}, {{-60, -20, 170}, false}, {{0, 0, 0}, true}, {{20, 130, -75}, true}};
  for (const auto& c : cases) {
    FrameNode node;
    ASSERT_NE(node.frame, nullptr);
    node.rotation = c.angles;
    node.upright = c.upright;
    node.position = {1.5f, -2.0f, 3.25f};
    node.scale = {2.0f, 0.5f, 3.0f};
    // Only the scale bit is set, yet the rotation rows and the position are also checked. The test
    // expects this one bit to give the whole matrix.
    node.pending = NODE_SCALE_PENDING;
    const Matrix* m = node.GetMatrix();
    ASSERT_NE(m, nullptr);
    // The order is Z, X, Y: z turns first. With upright, X(-90) and Y(180) come before these. For
    // example, angles 0, 0, 0 upright give the rows of X(-90) Y(180).
    Rows expected = Multiply(Multiply(TurnZ(c.angles.z), TurnX(c.angles.x)), TurnY(c.angles.y));
    if (c.upright) expected = Multiply(Multiply(TurnX(-90), TurnY(180)), expected);
    const std::string what = "angles " + std::to_string(c.angles.x) + ", " + std::to_string(c.angles.y) + ", " +
                             std::to_string(c.angles.z) + (c.upright ? " upright" : "");
    // The scale comes first: each row is scaled by its own axis.
    ExpectRow(m->right, expected.m[0], 2.0, "right", what);
    ExpectRow(m->up, expected.m[1], 0.5, "up", what);
    ExpectRow(m->at, expected.m[2], 3.0, "at", what);
    EXPECT_FLOAT_EQ(m->pos.x, 1.5f) << what;
    EXPECT_FLOAT_EQ(m->pos.y, -2.0f) << what;
    EXPECT_FLOAT_EQ(m->pos.z, 3.25f) << what;
    // Building the matrix clears every pending bit.
    EXPECT_EQ(node.pending, 0u) << what;
  }
}

TEST_F(PositionNodeTest, AMatrixGivesBackTheAnglesItWasBuiltFrom) {
  // Pitch stays strictly between -90 and 90, where the angles read back uniquely. -89 is near that
  // edge, and y and z reach ±170.
  const Point3F cases[] = {{0, 0, 0}, {30, 0, 0}, {0, -120, 0}, {0, 0, 45}, {-45, 100, -30}, {80, -170, 170}, {-89, 10, 20}};
  for (const Point3F& angles : cases) {
    FrameNode built, read;
    ASSERT_NE(built.frame, nullptr);
    ASSERT_NE(read.frame, nullptr);
    built.rotation = angles;
    built.position = {4, 5, 6};
    built.pending = NODE_ROTATION_PENDING | NODE_POSITION_PENDING;
    // Read back within 1e-3 degrees, every pending bit ends up cleared.
    read.SetMatrix(*built.GetMatrix(), true);
    EXPECT_NEAR(read.rotation.x, angles.x, 1e-3) << angles.x << " " << angles.y << " " << angles.z;
    EXPECT_NEAR(read.rotation.y, angles.y, 1e-3) << angles.x << " " << angles.y << " " << angles.z;
    EXPECT_NEAR(read.rotation.z, angles.z, 1e-3) << angles.x << " " << angles.y << " " << angles.z;
    EXPECT_FLOAT_EQ(read.position.y, 5.0f);
    EXPECT_EQ(read.pending, 0u);
  }
}

TEST_F(PositionNodeTest, StraightUpOrDownTheHeadingComesFromTheRightVector) {
  // at.y exactly -1 (pitched 90 down) and +1 (pitched up); the heading is 30 degrees.
  const double c = std::cos(30 * kPiDouble / 180), s = std::sin(30 * kPiDouble / 180);
  const struct {
    float atY;
    float pitch;
  } cases[] = {{-1.0f, 90.0f}, {1.0f, -90.0f}};
  for (const auto& k : cases) {
    Matrix m{};
    // right is the right row of Y(30). up is ±(sin 30, 0, cos 30), the sign chosen from at.y: at.y
    // -1 gives Y(30)'s at row.
    m.right = {static_cast<float>(c), 0.0f, static_cast<float>(-s)};
    m.at = {0.0f, k.atY, 0.0f};
    m.up = {static_cast<float>(s) * -k.atY, 0.0f, static_cast<float>(c) * -k.atY};
    m.pos = {1, 2, 3};
    FrameNode node;
    ASSERT_NE(node.frame, nullptr);
    // All three angles start at 7, so each expected value shows that it was overwritten.
    node.rotation = {7, 7, 7};
    node.SetMatrix(m, true);
    EXPECT_FLOAT_EQ(node.rotation.x, k.pitch) << "at.y " << k.atY;
    EXPECT_NEAR(node.rotation.y, 30.0f, 1e-4) << "at.y " << k.atY;
    EXPECT_EQ(node.rotation.z, 0.0f) << "at.y " << k.atY;
    EXPECT_EQ(node.position.z, 3.0f);
  }
}

TEST_F(PositionNodeTest, APositionChangeAloneKeepsTheRotationAndScaleRowsBitForBit) {
  FrameNode node;
  ASSERT_NE(node.frame, nullptr);
  node.rotation = {17.0f, -123.0f, 41.0f};
  node.scale = {1.7f, 0.3f, 2.9f};
  node.pending = NODE_SCALE_PENDING;
  const Matrix before = *node.GetMatrix();
  node.position = {9.0f, -8.0f, 7.5f};
  node.pending = NODE_POSITION_PENDING;
  const Matrix after = *node.GetMatrix();
  // memcmp compares bits, so any recomputation of the rows that rounds differently would fail
  // here.
  EXPECT_EQ(std::memcmp(&before.right, &after.right, sizeof(V3d)), 0);
  EXPECT_EQ(std::memcmp(&before.up, &after.up, sizeof(V3d)), 0);
  EXPECT_EQ(std::memcmp(&before.at, &after.at, sizeof(V3d)), 0);
  EXPECT_EQ(after.pos.x, 9.0f);
  EXPECT_EQ(after.pos.y, -8.0f);
  EXPECT_EQ(after.pos.z, 7.5f);
}

TEST_F(PositionNodeTest, NothingPendingLeavesTheFrameAlone) {
  FrameNode node;
  ASSERT_NE(node.frame, nullptr);
  node.rotation = {10, 20, 30};  // changed without its bit
  // The frame's matrix is captured before UpdateFrame, so that a rotation with no pending bit can
  // be seen to change nothing.
  const Matrix before = node.frame->modelling;
  node.UpdateFrame();
  EXPECT_EQ(std::memcmp(&before, &node.frame->modelling, sizeof(Matrix)), 0);
}
