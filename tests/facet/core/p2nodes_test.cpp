// The standard triangle and line nodes: transform, cull, clip and submit, run through immediate-mode
// 3D with a probe node where a test needs to see the packet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "facet/core/bamatrix.h"
#include "facet/core/bapipe.h"
#include "facet/core/im3d_fixture.h"

namespace {

using namespace im3dtest;

constexpr float kNearZ = 0.125f;  // the recording driver's screen depths
constexpr float kFarZ = 0.875f;

// Helpers over the immediate-mode fixture. Transform runs the vertices with no object matrix and
// fails the test if the call returns null. Stash reads what that transform left. Render draws the
// stash's vertices by index and expects 1.
class NodesTest : public Im3DTest {
 protected:
  // Transforms the vertices through the default transform pipeline; the stash then holds them.
  void Transform(std::vector<ObjSpace3DVertex>& vertices, uint32_t flags = 0) {
    ASSERT_NE(baim3d_Transform(vertices.data(), static_cast<uint32_t>(vertices.size()), nullptr, flags), nullptr);
  }
  const Im3DStash& Stash() { return *baim3d_GetStash(); }
  void Render(int32_t type, std::vector<uint16_t> indices) {
    ASSERT_EQ(baim3d_RenderIndexedPrimitive(type, indices.data(), static_cast<int32_t>(indices.size())), 1);
  }
};

// ---------------------------------------------------------------------------------------------
// Transform

TEST_F(NodesTest, ZeroVerticesStopAtTheTransformNode) {
  // A pipeline of the immediate-mode instance node, the transform node and the probe, kept in
  // pipelines_ with the ones ProbePipeline makes and set as the pipeline transforms go through.
  Pipeline* pipeline = p2core_PipelineCreate();
  ASSERT_NE(bapipe_PipelineLock(pipeline), nullptr);
  ASSERT_NE(bapipe_PipelineAddFragment(pipeline, nullptr, nodeImmInstance_GetNodeDefinition(),
                                       nodeTransform_GetNodeDefinition(), Im3dProbeDefinition(), nullptr),
            nullptr);
  ASSERT_NE(bapipe_PipelineUnlock(pipeline), nullptr);
  pipelines_.push_back(pipeline);
  baim3d_SetTransformPipeline(pipeline);
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 0.5f, 2.0f)};
  // With a count of zero the transform still returns non-null, yet the probe never runs, so the
  // transform node passes nothing on. The same call with one vertex shows that the pipeline does
  // reach the probe.
  ASSERT_NE(baim3d_Transform(vertices.data(), 0, nullptr, 0), nullptr);
  EXPECT_EQ(probe.runs, 0);
  ASSERT_NE(baim3d_Transform(vertices.data(), 1, nullptr, 0), nullptr);
  EXPECT_EQ(probe.runs, 1);
  baim3d_SetTransformPipeline(nullptr);
}

struct FlagCase {
  int32_t projection;
  V3d position;
  uint8_t flags;
};

TEST_F(NodesTest, ClipFlagsNameThePlanesAVertexLiesOutside) {
  // With near 1 and far 100 under perspective, a vertex is flagged left when x < 0, right when x /
  // z > 1, top when y < 0, bottom when y / z > 1, near when z < 1 and far when z > 100. So (4.5,
  // 1, 4) gives x / z = 1.125, right only. (-1, 9, 0.5) gives x < 0, y / z = 18 and z < 1: left,
  // bottom and near.
  const FlagCase cases[] = {
      {CAMERA_PERSPECTIVE, {1.0f, 1.0f, 4.0f}, 0},
      {CAMERA_PERSPECTIVE, {-0.5f, 1.0f, 4.0f}, CLIP_LEFT},
      {CAMERA_PERSPECTIVE, {4.5f, 1.0f, 4.0f}, CLIP_RIGHT},
      {CAMERA_PERSPECTIVE, {1.0f, -0.5f, 4.0f}, CLIP_TOP},
      {CAMERA_PERSPECTIVE, {1.0f, 4.5f, 4.0f}, CLIP_BOTTOM},
      {CAMERA_PERSPECTIVE, {0.2f, 0.2f, 0.5f}, CLIP_NEAR},
      {CAMERA_PERSPECTIVE, {1.0f, 1.0f, 150.0f}, CLIP_FAR},
      {CAMERA_PERSPECTIVE, {-1.0f, 9.0f, 0.5f}, CLIP_LEFT | CLIP_BOTTOM | CLIP_NEAR},
      // Parallel: the right and bottom planes stand at 1 whatever the depth.
      {CAMERA_PARALLEL, {1.0f, 1.0f, 4.0f}, 0},
      {CAMERA_PARALLEL, {1.5f, 0.5f, 4.0f}, CLIP_RIGHT},
      {CAMERA_PARALLEL, {0.5f, 1.5f, 4.0f}, CLIP_BOTTOM},
      {CAMERA_PARALLEL, {-0.5f, 0.5f, 200.0f}, CLIP_LEFT | CLIP_FAR},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << ", " << c.position.z);
    // Each case sets up its camera afresh, so the parallel cases are not flagged against the
    // perspective projection.
    UseCamera(c.projection, 1.0f, 100.0f);
    // A second vertex inside keeps the flags' AND zero, so the stash is filled.
    std::vector<ObjSpace3DVertex> vertices = {Vertex(c.position.x, c.position.y, c.position.z),
                                              Vertex(0.5f, 0.5f, 2.0f)};
    Transform(vertices);
    ASSERT_NE(Stash().camVerts, nullptr);
    EXPECT_EQ(Stash().camVerts[0].clipFlags, c.flags);
    // One vertex is flagged and the other is clean, so the mesh's OR is just the first vertex's
    // flags.
    EXPECT_EQ(Stash().meshState->clipFlagsOr, c.flags);
    EXPECT_EQ(Stash().meshState->clipFlagsAnd, 0u);
    // Closes this transform before the next case starts another.
    baim3d_End();
  }
}

TEST_F(NodesTest, TransformProjectsInsideVerticesAndCarriesColourAndUV) {
  // The raster offsets are added to every screen x and y checked below.
  raster_.offsetX = 16;
  raster_.offsetY = 8;
  std::vector<ObjSpace3DVertex> vertices = {Vertex(2.0f, 1.0f, 4.0f, 0x80C86432, 0.25f, 0.75f),
                                            Vertex(-2.0f, 1.0f, 4.0f, 0x10203040, 0.5f, 0.5f)};
  Transform(vertices, IM3D_VERTEXUV);
  const CamSpace3DVertex& c = Stash().camVerts[0];
  const ScrSpace2DVertex& s = Stash().scrVerts[0];
  // The packed colour 0x80C86432 is read as alpha 0x80 = 128, red 0xC8 = 200, green 0x64 = 100 and
  // blue 0x32 = 50. These are held as floats in camera space and passed unchanged to the screen
  // vertex.
  EXPECT_FLOAT_EQ(c.r, 200.0f);
  EXPECT_FLOAT_EQ(c.g, 100.0f);
  EXPECT_FLOAT_EQ(c.b, 50.0f);
  EXPECT_FLOAT_EQ(c.a, 128.0f);
  EXPECT_EQ(s.colour, 0x80C86432u);
  // rhw is 1 / z = 0.25. Screen x is rhw times x times the raster width plus the offset: 0.25 * 2
  // * 640 + 16 = 336. Screen y likewise gives 0.25 * 1 * 480 + 8 = 128. Screen z scales rhw, not
  // z, by the camera's zScale and zShift.
  EXPECT_FLOAT_EQ(s.rhw, 0.25f);
  EXPECT_FLOAT_EQ(s.x, 0.25f * 2.0f * 640.0f + 16.0f);
  EXPECT_FLOAT_EQ(s.y, 0.25f * 1.0f * 480.0f + 8.0f);
  EXPECT_FLOAT_EQ(s.z, 0.25f * camera_->zScale + camera_->zShift);
  EXPECT_FLOAT_EQ(s.u, 0.25f);
  EXPECT_FLOAT_EQ(s.v, 0.75f);
  // A vertex outside gets no screen place: clipping makes its stand-ins.
  EXPECT_EQ(Stash().camVerts[1].clipFlags, CLIP_LEFT);
  EXPECT_FLOAT_EQ(Stash().camVerts[1].u, 0.5f);
  EXPECT_EQ(Stash().scrVerts[1].rhw, 0.0f);
  EXPECT_EQ(Stash().scrVerts[1].z, 0.0f);
  baim3d_End();

  UseCamera(CAMERA_PARALLEL, 1.0f, 100.0f);
  std::vector<ObjSpace3DVertex> flat = {Vertex(0.5f, 0.25f, 4.0f)};
  Transform(flat);
  // Under parallel projection there is no divide: rhw is 1, x gives 0.5 * 640 + 16 = 336, and
  // screen z scales the depth 4 itself.
  EXPECT_FLOAT_EQ(Stash().scrVerts[0].rhw, 1.0f);
  EXPECT_FLOAT_EQ(Stash().scrVerts[0].x, 0.5f * 640.0f + 16.0f);
  EXPECT_FLOAT_EQ(Stash().scrVerts[0].y, 0.25f * 480.0f + 8.0f);
  EXPECT_FLOAT_EQ(Stash().scrVerts[0].z, 4.0f * camera_->zScale + camera_->zShift);
  // Without the UV flag no u, v are carried.
  EXPECT_EQ(Stash().scrVerts[0].u, 0.0f);
}

TEST_F(NodesTest, VerticesAllOutsideOnePlaneLeaveNothingToDraw) {
  // All three vertices have x < 0, so each carries the left flag and the flags' AND is not zero.
  // The stash then keeps no object vertices, and rendering still returns 1 but hands the driver
  // nothing.
  std::vector<ObjSpace3DVertex> vertices = {Vertex(-1.0f, 0.5f, 2.0f), Vertex(-1.0f, 1.0f, 2.0f),
                                            Vertex(-0.5f, 0.5f, 2.0f)};
  Transform(vertices);
  EXPECT_EQ(Stash().objVerts, nullptr);
  EXPECT_EQ(baim3d_RenderPrimitive(PRIMTYPE_TRILIST), 1);
  EXPECT_TRUE(draws.empty());
}

TEST_F(NodesTest, AnObjectMatrixComesBeforeTheViewMatrix) {
  // Translating by (0.5, 0.25, 3) and then by the view's 1 along z takes (0.25, 0.5, 0) to (0.75,
  // 0.75, 4) in camera space.
  Matrix move;
  bamatrix_SetIdentity(&move);
  const V3d by = {0.5f, 0.25f, 3.0f};
  bamatrix_Translate(&move, &by, COMBINE_REPLACE);
  camera_->viewMatrix.pos = {0.0f, 0.0f, 1.0f};
  camera_->viewMatrix.flags = 0;
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.25f, 0.5f, 0.0f)};
  ASSERT_NE(baim3d_Transform(vertices.data(), 1, &move, 0), nullptr);
  const V3d p = Stash().camVerts[0].position;
  EXPECT_FLOAT_EQ(p.x, 0.75f);
  EXPECT_FLOAT_EQ(p.y, 0.75f);
  EXPECT_FLOAT_EQ(p.z, 4.0f);
  // The mesh state's objToWorld is the object matrix alone: its z is still 3, without the view's
  // 1.
  EXPECT_FLOAT_EQ(Stash().meshState->objToWorld.pos.z, 3.0f);
}

// ---------------------------------------------------------------------------------------------
// Cull

// Front faces run (top-left, down, right) on the screen: positive signed area.
TEST_F(NodesTest, CullDropsBackFacesAndTrianglesOutsideOnePlane) {
  // Output 0 of the cull node feeds the probe, so the probe sees what culling keeps.
  ProbePipeline({nodeImmMangleTriangleIndices_GetNodeDefinition(), nodeCullTriangle_GetNodeDefinition()},
                PRIMTYPE_TRILIST);
  std::vector<ObjSpace3DVertex> vertices = {
      // 0-2: facing the camera but wholly left of the view.
      Vertex(-1.0f, 0.5f, 2.0f), Vertex(-1.0f, 1.0f, 2.0f), Vertex(-0.5f, 0.5f, 2.0f),
      // 3-5: in view, facing the camera.
      Vertex(0.5f, 0.5f, 2.0f), Vertex(0.5f, 1.0f, 2.0f), Vertex(1.0f, 0.5f, 2.0f)};
  // At z = 2 the in-view triangle lands at (160, 120), (160, 240) and (320, 120): top-left, down,
  // right, which is a front face.
  Transform(vertices);
  // Triangle 0-1-2 goes because it lies left of the view, and 3-4-5 is kept. Triangle 3-5-4, the
  // same corners wound the other way, goes as a back face.
  Render(PRIMTYPE_TRILIST, {0, 1, 2, 3, 4, 5, 3, 5, 4});
  ASSERT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.indices, (std::vector<uint16_t>{3, 4, 5}));
  EXPECT_EQ(probe.mesh.numPrimitives, 1u);
}

TEST_F(NodesTest, ZeroAreaStaysUnderParallelAndGoesUnderPerspective) {
  struct Case {
    int32_t projection;
    size_t kept;
  };
  // Points (0.25, 0.25), (0.5, 0.5) and (0.75, 0.75) at one depth lie on a line, so their signed
  // area is zero: perspective culls that triangle and parallel keeps it. Triangle 0, 1, 3 lands at
  // (80, 60), (160, 120), (80, 120) under perspective, the winding opposite a front face, and goes
  // under both projections.
  for (const Case c : {Case{CAMERA_PERSPECTIVE, 0}, Case{CAMERA_PARALLEL, 1}}) {
    SCOPED_TRACE(c.projection);
    UseCamera(c.projection, 1.0f, 100.0f);
    // probe is one shared record, and clearing it keeps the first case's indices out of the
    // second.
    probe = {};
    ProbePipeline({nodeImmMangleTriangleIndices_GetNodeDefinition(), nodeCullTriangle_GetNodeDefinition()},
                  PRIMTYPE_TRILIST);
    std::vector<ObjSpace3DVertex> vertices = {Vertex(0.25f, 0.25f, 2.0f), Vertex(0.5f, 0.5f, 2.0f),
                                              Vertex(0.75f, 0.75f, 2.0f), Vertex(0.25f, 0.5f, 2.0f)};
    Transform(vertices);
    // A line of three points, and a back face, which goes under either projection.
    Render(PRIMTYPE_TRILIST, {0, 1, 2, 0, 1, 3});
    EXPECT_EQ(probe.indices.size(), 3 * c.kept);
    baim3d_End();
  }
}

TEST_F(NodesTest, CullingEveryTriangleLeavesThroughAllCulled) {
  // The probe listens on output 1. Triangle 0, 1, 2 lands at (160, 120), (320, 120), (160, 240):
  // top-left, right, down, the back winding. So it is culled, and the packet comes through output
  // 1 with no primitives and no indices.
  ProbePipeline({nodeImmMangleTriangleIndices_GetNodeDefinition(), nodeCullTriangle_GetNodeDefinition()},
                PRIMTYPE_TRILIST, 1);
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 0.5f, 2.0f), Vertex(1.0f, 0.5f, 2.0f),
                                            Vertex(0.5f, 1.0f, 2.0f)};
  Transform(vertices);
  Render(PRIMTYPE_TRILIST, {0, 1, 2});
  ASSERT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.mesh.numPrimitives, 0u);
  EXPECT_TRUE(probe.indices.empty());
}

// ---------------------------------------------------------------------------------------------
// Triangle clipping

class ClipTest : public NodesTest {
 protected:
  // Mangle, then clip, with the probe behind the clip node's output probeOutput. Lines builds the
  // same chain for line lists.
  void Triangles(uint32_t probeOutput = 0) {
    ProbePipeline({nodeImmMangleTriangleIndices_GetNodeDefinition(), nodeClipTriangle_GetNodeDefinition()},
                  PRIMTYPE_TRILIST, probeOutput);
  }
  void Lines(uint32_t probeOutput = 0) {
    ProbePipeline({nodeImmMangleLineIndices_GetNodeDefinition(), nodeClipLine_GetNodeDefinition()},
                  PRIMTYPE_LINELIST, probeOutput);
  }
};

TEST_F(ClipTest, ATriangleThroughTheNearPlaneBecomesTwoWithNewVerticesAtTheNearDepth) {
  Triangles();
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.25f, 0.25f, 0.5f), Vertex(0.5f, 1.0f, 2.0f),
                                            Vertex(1.0f, 0.5f, 2.0f), Vertex(0.5f, 0.5f, 2.0f),
                                            Vertex(0.75f, 0.5f, 2.0f), Vertex(0.5f, 0.75f, 2.0f)};
  // Vertex 0 at z = 0.5 lies before the near plane, so triangle 0, 1, 2 is cut, while 3, 4, 5 lies
  // wholly inside.
  Transform(vertices);
  Render(PRIMTYPE_TRILIST, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(probe.runs, 1);
  // Clipping appends two vertices, 6 and 7, to the six given and splits the cut shape into two
  // triangles. That makes three triangles and nine indices.
  ASSERT_EQ(probe.cam.size(), 8u);
  ASSERT_EQ(probe.indices.size(), 9u);
  // The first part takes the clipped triangle's place, the untouched one stays, the second is appended.
  EXPECT_EQ(std::vector<uint16_t>(probe.indices.begin() + 3, probe.indices.begin() + 6),
            (std::vector<uint16_t>{3, 4, 5}));
  std::vector<uint16_t> cut = {probe.indices[0], probe.indices[1], probe.indices[2], probe.indices[6],
                               probe.indices[7], probe.indices[8]};
  for (uint16_t i : cut) EXPECT_TRUE(i == 1 || i == 2 || i == 6 || i == 7) << i;
  for (uint16_t i : {6, 7}) {
    // Each new vertex lies on the near plane: z = 1, so rhw is 1 and screen z is the driver's near
    // depth, and its flag names that plane.
    EXPECT_EQ(probe.cam[i].position.z, 1.0f);
    EXPECT_EQ(probe.cam[i].clipFlags, CLIP_NEAR);
    EXPECT_EQ(probe.scr[i].z, kNearZ);
    EXPECT_FLOAT_EQ(probe.scr[i].rhw, 1.0f);
  }
  // Along 0 -> 1 the near plane lies a third of the way.
  const V3d a = probe.cam[6].position.y > probe.cam[7].position.y ? probe.cam[6].position : probe.cam[7].position;
  EXPECT_NEAR(a.x, 0.25f + (0.25f / 3.0f), 1e-6f);
  EXPECT_NEAR(a.y, 0.25f + (0.75f / 3.0f), 1e-6f);
  EXPECT_EQ(probe.mesh.numPrimitives, 3u);
  EXPECT_EQ(probe.mesh.numVertices, 8u);
}

TEST_F(ClipTest, ATriangleBeyondTheFarPlaneGoesWithoutANewVertex) {
  Triangles();
  std::vector<ObjSpace3DVertex> vertices = {Vertex(1.0f, 1.0f, 150.0f), Vertex(1.0f, 2.0f, 150.0f),
                                            Vertex(2.0f, 1.0f, 150.0f), Vertex(0.5f, 0.5f, 2.0f),
                                            Vertex(0.5f, 1.0f, 2.0f), Vertex(1.0f, 0.5f, 2.0f)};
  Transform(vertices);
  // All of the first triangle lies past the far plane at 100, so the clip node drops it whole. No
  // vertex is added, and the kept triangle's indices move to the front.
  Render(PRIMTYPE_TRILIST, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.indices, (std::vector<uint16_t>{3, 4, 5}));
  EXPECT_EQ(probe.cam.size(), 6u);
}

TEST_F(ClipTest, ClippingEverythingLeavesThroughAllClipped) {
  Triangles(1);
  // No plane holds all three, but what the near plane leaves lies wholly left.
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 0.5f, 0.5f), Vertex(-3.0f, 0.5f, 2.0f),
                                            Vertex(-3.0f, 1.0f, 2.0f)};
  Transform(vertices);
  // Vertex 0 is outside only the near plane, and 1 and 2 only the left one, so no plane holds all
  // three. The near cut along 0 -> 1 lands at t = 1 / 3, x = 0.5 - 3.5 / 3 ≈ -0.67, left of the
  // view, and the cut along 0 -> 2 gives the same x.
  Render(PRIMTYPE_TRILIST, {0, 1, 2});
  ASSERT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.mesh.numPrimitives, 0u);
  EXPECT_TRUE(probe.indices.empty());
  // numVertices stays at the three given: the vertices made while clipping are not kept.
  EXPECT_EQ(probe.mesh.numVertices, 3u);

  // Nor does the standard pipeline draw anything.
  baim3d_SetRenderPipeline(nullptr, PRIMTYPE_TRILIST);
  // Both windings are drawn, so back-face culling alone cannot account for the empty draw list.
  Render(PRIMTYPE_TRILIST, {0, 2, 1});
  Render(PRIMTYPE_TRILIST, {0, 1, 2});
  EXPECT_TRUE(draws.empty());
}

TEST_F(ClipTest, NewVerticesOnTheSidePlanesSnapToTheRasterEdges) {
  raster_.offsetX = 16;
  raster_.offsetY = 8;
  Triangles();
  // 0 lies left of the view, 3 below it.
  std::vector<ObjSpace3DVertex> vertices = {Vertex(-1.0f, 1.0f, 2.0f), Vertex(1.0f, 0.5f, 2.0f),
                                            Vertex(1.0f, 1.5f, 2.0f), Vertex(1.0f, 3.0f, 2.0f),
                                            Vertex(0.5f, 1.0f, 2.0f), Vertex(1.5f, 1.0f, 2.0f)};
  // Triangle 0, 1, 2 crosses the left plane (x < 0) and 3, 4, 5 the bottom one (y / z = 1.5 > 1).
  // Each cut adds two vertices from index 6 on.
  Transform(vertices);
  Render(PRIMTYPE_TRILIST, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(probe.runs, 1);
  int left = 0, bottom = 0;
  for (size_t i = 6; i < probe.cam.size(); ++i) {
    if (probe.cam[i].clipFlags == CLIP_LEFT) {
      ++left;
      // Left cuts land exactly at x = 0 and on the raster's left edge, the x offset 16. Bottom
      // cuts land at y = z, that is y / z = 1, and at screen y 8 + 480. The compares are exact, so
      // the new vertices must sit on the edges with no rounding drift.
      EXPECT_EQ(probe.cam[i].position.x, 0.0f);
      EXPECT_EQ(probe.scr[i].x, 16.0f);
    }
    if (probe.cam[i].clipFlags == CLIP_BOTTOM) {
      ++bottom;
      EXPECT_EQ(probe.cam[i].position.y, probe.cam[i].position.z);
      EXPECT_EQ(probe.scr[i].y, 8.0f + 480.0f);
    }
  }
  EXPECT_EQ(left, 2);
  EXPECT_EQ(bottom, 2);
}

TEST_F(ClipTest, ParallelClippingUsesCameraCoordinatesUndivided) {
  // Under parallel the planes are tested on camera coordinates: vertex 0 at z = 0.5 is before the
  // near plane at 1, and vertex 3 at y = 1.5 is below y = 1 whatever its depth.
  UseCamera(CAMERA_PARALLEL, 1.0f, 100.0f);
  raster_.offsetX = 16;
  raster_.offsetY = 8;
  Triangles();
  // 0 is in front of the near plane; 3 lies below the view (y > 1).
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.25f, 0.25f, 0.5f), Vertex(0.25f, 0.75f, 1.5f),
                                            Vertex(0.75f, 0.25f, 1.5f), Vertex(0.5f, 1.5f, 4.0f),
                                            Vertex(0.5f, 0.5f, 4.0f), Vertex(0.75f, 0.75f, 4.0f)};
  Transform(vertices);
  Render(PRIMTYPE_TRILIST, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(probe.runs, 1);
  int nearCount = 0, bottomCount = 0;
  for (size_t i = 6; i < probe.cam.size(); ++i) {
    const CamSpace3DVertex& c = probe.cam[i];
    const ScrSpace2DVertex& s = probe.scr[i];
    // Nothing is divided under parallel, so every new vertex has rhw 1, and a near cut's screen x
    // is camera x * 640 + 16.
    EXPECT_EQ(s.rhw, 1.0f);
    if (c.clipFlags == CLIP_NEAR) {
      ++nearCount;
      EXPECT_EQ(s.x, c.position.x * 640.0f + 16.0f);
      EXPECT_EQ(s.z, kNearZ);
    }
    if (c.clipFlags == CLIP_BOTTOM) {
      ++bottomCount;
      EXPECT_EQ(c.position.y, 1.0f);
      EXPECT_EQ(s.y, 8.0f + 480.0f);
      // A bottom cut keeps its interpolated depth, which sets screen z through zScale and zShift,
      // while a near cut takes the near depth.
      EXPECT_FLOAT_EQ(s.z, c.position.z * camera_->zScale + camera_->zShift);
    }
  }
  EXPECT_EQ(nearCount, 2);
  EXPECT_EQ(bottomCount, 2);
}

TEST_F(ClipTest, FlatShadingStartsTheFanWithTheThirdVertexColour) {
  states[7] = 1;  // flat
  Triangles();
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 1.0f, 2.0f, 0xFF0000FF), Vertex(1.0f, 0.5f, 2.0f, 0xFF00FF00),
                                            Vertex(0.25f, 0.25f, 0.5f, 0xFFFF0000)};
  Transform(vertices);
  Render(PRIMTYPE_TRILIST, {0, 1, 2});
  ASSERT_EQ(probe.runs, 1);
  // Cutting off vertex 2 leaves a four-cornered shape, drawn as a fan of two triangles: six
  // indices.
  ASSERT_EQ(probe.indices.size(), 6u);
  // Vertex 2 is cut off: the fan centre is a new vertex carrying its colour.
  const uint16_t centre = probe.indices[2];
  EXPECT_GE(centre, 3);
  // The fan centre stands third in both triangles.
  EXPECT_EQ(probe.indices[5], centre);
  EXPECT_EQ(probe.scr[centre].colour, 0xFFFF0000u);
}

// ---------------------------------------------------------------------------------------------
// Line clipping and the new vertices' colours

TEST_F(ClipTest, NewColoursMoveFromTheOutsideEndInStepsOf256) {
  // One line runs from an outside end at z = 0.5, before the near plane, to an inside end at z.
  // The cut becomes the third screen vertex.
  Lines();
  struct Case {
    uint32_t outside, inside;
    float z;  // the inside end's depth: the near plane at 1 lies at t = 0.5 / (z - 0.5)
    uint32_t expected;
  };
  // Each channel moves from the outside colour by the difference times t8 / 256, floored, with t8
  // the cut position in 256ths. In the last case, with t8 = 26, alpha is 0 + 255 * 26 / 256 =
  // 25.9, floored to 25 = 0x19. Red is 255 - 25.9, which floors to 229 = 0xE5. Green is 0x19 and
  // blue is 0.
  const Case cases[] = {
      {0xFF1020C8, 0xFF102064, 1.5f, 0xFF102096},  // blue 200 -> 100 at t = 0.5: 150
      {0xFF102064, 0xFF1020C8, 1.5f, 0xFF102096},  // rising: 100 -> 200
      {0xFF1020C9, 0xFF102064, 1.5f, 0xFF102096},  // 201 -> 100: the floor of -50.5 is -51
      {0x00FF0000, 0xFF00FF00, 5.5f, 0x19E51900},  // t = 0.1: t8 = 26
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.outside << " " << c.inside);
    probe = {};
    std::vector<ObjSpace3DVertex> vertices = {Vertex(0.25f, 0.25f, 0.5f, c.outside),
                                              Vertex(0.5f, 0.5f, c.z, c.inside)};
    Transform(vertices);
    Render(PRIMTYPE_LINELIST, {0, 1});
    ASSERT_EQ(probe.scr.size(), 3u);
    EXPECT_EQ(probe.scr[2].colour, c.expected);
    // The camera-space float channels hold the same floored values as the packed colour.
    EXPECT_EQ(probe.cam[2].b, static_cast<float>(c.expected & 0xFF));
    baim3d_End();
  }
}

TEST_F(ClipTest, CutLinesComeOutInTheOrderTheShadeModeAsks) {
  struct Case {
    const char* name;
    uint32_t shadeMode;
    V3d first, second;
    std::vector<int> expected;  // -1: the new vertex
    bool newTakesFirstColour;
  };
  // in1 and in2 lie inside at z = 2, and out has x = -1, left of the view.
  const V3d in1 = {0.5f, 0.5f, 2.0f}, in2 = {0.75f, 0.5f, 2.0f}, out = {-1.0f, 0.5f, 2.0f};
  // Gouraud turns the cut line around, while flat keeps the given order. With flat shading and the
  // first end cut, the new vertex takes the first end's colour, blue.
  const Case cases[] = {
      {"second end cut, gouraud", 2, in1, out, {-1, 0}, false},
      {"second end cut, flat", 1, in1, out, {0, -1}, false},
      {"first end cut, gouraud", 2, out, in2, {1, -1}, false},
      {"first end cut, flat", 1, out, in2, {-1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    states[7] = c.shadeMode;
    probe = {};
    Lines();
    std::vector<ObjSpace3DVertex> vertices = {Vertex(c.first.x, c.first.y, c.first.z, 0xFF0000FF),
                                              Vertex(c.second.x, c.second.y, c.second.z, 0xFF00FF00)};
    Transform(vertices);
    Render(PRIMTYPE_LINELIST, {0, 1});
    ASSERT_EQ(probe.indices.size(), 2u);
    // The new vertex is appended after the two given, so -1 stands for index 2.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(probe.indices[k], c.expected[k] < 0 ? 2 : c.expected[k]);
    if (c.newTakesFirstColour) {
      EXPECT_EQ(probe.scr[2].colour, 0xFF0000FFu);
    }
    baim3d_End();
  }
}

TEST_F(ClipTest, ALineCutTwiceKeepsItsDirection) {
  for (uint32_t shadeMode : {1u, 2u}) {
    SCOPED_TRACE(shadeMode);
    states[7] = shadeMode;
    probe = {};
    Lines();
    // From left of the view to right of it: both ends are cut.
    std::vector<ObjSpace3DVertex> vertices = {Vertex(-1.0f, 1.0f, 2.0f, 0xFF0000FF),
                                              Vertex(3.0f, 1.0f, 2.0f, 0xFF00FF00)};
    Transform(vertices);
    // x = -1 is left of the view, and x = 3 gives x / z = 1.5, right of it. The cuts land at x = 0
    // and x = 2 (x / z = 1), in that order under either shade mode.
    Render(PRIMTYPE_LINELIST, {0, 1});
    ASSERT_EQ(probe.indices.size(), 2u);
    const CamSpace3DVertex& a = probe.cam[probe.indices[0]];
    const CamSpace3DVertex& b = probe.cam[probe.indices[1]];
    EXPECT_EQ(a.position.x, 0.0f);
    EXPECT_EQ(b.position.x, 2.0f);
    if (shadeMode == 1) {
      // Under flat shading the first kept end takes the colour of the first given end.
      EXPECT_EQ(probe.scr[probe.indices[0]].colour, 0xFF0000FFu);
    }
    baim3d_End();
  }
}

TEST_F(ClipTest, ALineBeyondOnePlaneGoesAndTheLastLineTakesItsPlace) {
  Lines();
  std::vector<ObjSpace3DVertex> vertices = {Vertex(-1.0f, 0.5f, 2.0f), Vertex(-2.0f, 0.5f, 2.0f),
                                            Vertex(0.5f, 0.5f, 2.0f), Vertex(0.75f, 0.5f, 2.0f),
                                            Vertex(1.0f, 0.5f, 2.0f), Vertex(1.0f, 1.0f, 2.0f)};
  Transform(vertices);
  Render(PRIMTYPE_LINELIST, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.indices, (std::vector<uint16_t>{4, 5, 2, 3}));
  EXPECT_EQ(probe.cam.size(), 6u);
  EXPECT_EQ(probe.mesh.numPrimitives, 2u);
}

// ---------------------------------------------------------------------------------------------
// Submit

TEST_F(NodesTest, SubmitHandsTheScreenVerticesAndTheVectorsStatesToTheDriver) {
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 0.5f, 2.0f), Vertex(0.5f, 1.0f, 2.0f),
                                            Vertex(1.0f, 0.5f, 2.0f)};
  Transform(vertices, IM3D_ALLOPAQUE);
  Render(PRIMTYPE_TRILIST, {0, 1, 2});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primType, PRIMTYPE_TRILIST);
  EXPECT_TRUE(draws[0].indexed);
  EXPECT_EQ(draws[0].indices, (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_EQ(draws[0].vertices.size(), 3u);
  // Screen y of vertex 1 is (1 / 2) * 480 = 240, with no raster offset.
  EXPECT_FLOAT_EQ(draws[0].vertices[1].y, 240.0f);
  // No raster: no filter or addressing; then vertex alpha.
  EXPECT_EQ(stateSets, (std::vector<std::pair<int32_t, uintptr_t>>{{1, 0}, {12, 0}}));

  stateSets.clear();
  draws.clear();
  Render(PRIMTYPE_LINELIST, {0, 1});
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primType, PRIMTYPE_LINELIST);
  EXPECT_EQ(draws[0].indices, (std::vector<uint16_t>{0, 1}));
  // The line submit sets more states than the triangle one, among them state 7 to 2, the value the
  // clip tests use for gouraud.
  EXPECT_EQ(stateSets, (std::vector<std::pair<int32_t, uintptr_t>>{
                           {1, 0}, {7, 2}, {12, 0}, {10, 5}, {11, 6}, {6, 1}, {8, 1}}));
}

TEST_F(NodesTest, SubmitSetsTheRastersFilterAndOneOrTwoAddressModes) {
  Raster texture{};
  texture.parent = &texture;
  // States 1 and 9 hold the texture raster and the filter value 4, and the submit sets both before
  // the address modes.
  states[1] = reinterpret_cast<uintptr_t>(&texture);
  states[9] = 4;
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 0.5f, 2.0f), Vertex(0.5f, 1.0f, 2.0f),
                                            Vertex(1.0f, 0.5f, 2.0f)};
  Transform(vertices);
  // The address states change after Transform and still reach the driver, so submit reads them at
  // render time.
  states[3] = 2;
  states[4] = 3;
  Render(PRIMTYPE_TRILIST, {0, 1, 2});
  const auto raster = reinterpret_cast<uintptr_t>(&texture);
  // States 3 and 4 differ (2 and 3), so each is set on its own.
  EXPECT_EQ(stateSets, (std::vector<std::pair<int32_t, uintptr_t>>{{1, raster}, {9, 4}, {3, 2}, {4, 3}, {12, 0}}));
  stateSets.clear();
  states[4] = 2;
  states[12] = 1;
  Render(PRIMTYPE_TRILIST, {0, 1, 2});
  // Once 3 and 4 match, state 2 is set once with their shared value 2 in their place, and state 12
  // follows the new 1.
  EXPECT_EQ(stateSets, (std::vector<std::pair<int32_t, uintptr_t>>{{1, raster}, {9, 4}, {2, 2}, {12, 1}}));
}

}  // namespace
