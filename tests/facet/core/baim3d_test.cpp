// Immediate-mode 3D through the standard pipelines on the recording driver: blocks, primitive
// types, index lists and the vertex limit.
#include <gtest/gtest.h>

#include <cmath>

#include "facet/core/bapipe.h"
#include "facet/core/im3d_fixture.h"

namespace {

using namespace im3dtest;

// Adds a helper that builds rings of vertices, on top of the fixture with its recording driver and
// open camera update.
class Im3DApiTest : public Im3DTest {
 protected:
  // A ring of n vertices in view around (1, 1) at depth 2, turning so that a fan faces the camera.
  std::vector<ObjSpace3DVertex> Ring(int n) {
    std::vector<ObjSpace3DVertex> out;
    for (int i = 0; i < n; ++i) {
      // 6.2831853 is 2π, so vertex i sits at angle 2πi / n. Subtracting the sine makes the ring
      // run the opposite way to rising angle.
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      out.push_back(Vertex(1.0f + 0.5f * std::cos(a), 1.0f - 0.5f * std::sin(a), 2.0f));
    }
    return out;
  }
};

TEST_F(Im3DApiTest, TheVertexCountMustFitIn16Bits) {
  // One vertex more than the largest count tried, so every case reads inside the vector.
  std::vector<ObjSpace3DVertex> vertices(65537, Vertex(0.5f, 0.5f, 2.0f));
  struct Case {
    uint32_t count;
    bool accepted;
  };
  // 65536 would be kept as a 16-bit 0.
  for (const Case c : {Case{65537, false}, Case{65536, false}, Case{65535, true}}) {
    SCOPED_TRACE(c.count);
    takeError();
    // No matrix and no flags, so only the count decides acceptance.
    ObjSpace3DVertex* result = baim3d_Transform(vertices.data(), c.count, nullptr, 0);
    EXPECT_EQ(result != nullptr, c.accepted);
    if (!c.accepted) {
      const ErrorRecord e = takeError();
      EXPECT_EQ(e.pluginID, PLUGIN_ID_CORE);
      EXPECT_EQ(e.errorCode, BAERR_TOOMANYVERTICES);
    } else {
      // An accepted transform holds every vertex in the stash, 65535 here.
      EXPECT_EQ(baim3d_GetStash()->numVertices, c.count);
    }
    // A refused transform leaves no block open.
    EXPECT_EQ(baim3d_End(), c.accepted ? 1 : 0);
  }
}

// End returns 1 only while a block is open, so a second End, like one with no block, gives 0.
// Ending a block also clears the transform record's vertices.
TEST_F(Im3DApiTest, EndClosesTheBlockOnce) {
  EXPECT_EQ(baim3d_End(), 0);
  auto vertices = Ring(3);
  ASSERT_NE(baim3d_Transform(vertices.data(), 3, nullptr, 0), nullptr);
  EXPECT_EQ(baim3d_End(), 1);
  EXPECT_EQ(baim3d_End(), 0);
  EXPECT_EQ(baim3d_GetTransformRecord()->vertices, nullptr);
}

// Render calls outside a block fail with IM3DNOTACTIVE. Inside a block, types 0, 6 and 7 fail with
// PRIMTYPE. Neither case reaches the driver.
TEST_F(Im3DApiTest, RenderCallsNeedABlockAndATypeTheyTake) {
  uint16_t indices[3] = {0, 1, 2};
  takeError();
  EXPECT_EQ(baim3d_RenderPrimitive(PRIMTYPE_TRILIST), 0);
  EXPECT_EQ(takeError().errorCode, BAERR_IM3DNOTACTIVE);
  EXPECT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, indices, 3), 0);
  EXPECT_EQ(takeError().errorCode, BAERR_IM3DNOTACTIVE);
  auto vertices = Ring(3);
  ASSERT_NE(baim3d_Transform(vertices.data(), 3, nullptr, 0), nullptr);
  for (int32_t type : {0, 6, 7}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(baim3d_RenderIndexedPrimitive(type, indices, 3), 0);
    EXPECT_EQ(takeError().errorCode, BAERR_PRIMTYPE);
    EXPECT_EQ(baim3d_RenderPrimitive(type), 0);
    EXPECT_EQ(takeError().errorCode, BAERR_PRIMTYPE);
  }
  EXPECT_TRUE(draws.empty());
  // An index past the vertices is refused before any node reads it.
  uint16_t past[3] = {0, 1, 3};
  EXPECT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, past, 3), 0);
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_TRUE(draws.empty());
}

// Ending the camera update first leaves no camera, so the transform fails with NOCAMERA and opens
// no block.
TEST_F(Im3DApiTest, ATransformOutsideACameraUpdateFails) {
  bacamera_EndUpdate(camera_);
  auto vertices = Ring(3);
  takeError();
  EXPECT_EQ(baim3d_Transform(vertices.data(), 3, nullptr, 0), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_NOCAMERA);
  EXPECT_EQ(baim3d_End(), 0);
}

// Seven indices make two whole triangles, and the seventh index is dropped: the draw carries six
// indices.
TEST_F(Im3DApiTest, ATriangleListOfSevenIndicesDrawsTwoTriangles) {
  // Two front faces sharing an edge, and a spare vertex.
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 0.5f, 2.0f), Vertex(0.5f, 1.0f, 2.0f),
                                            Vertex(1.0f, 0.5f, 2.0f), Vertex(1.0f, 1.0f, 2.0f)};
  ASSERT_NE(baim3d_Transform(vertices.data(), 4, nullptr, 0), nullptr);
  uint16_t indices[7] = {0, 1, 2, 2, 1, 3, 0};
  ASSERT_EQ(baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, indices, 7), 1);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(draws[0].vertices.size(), 4u);
}

struct MangleCase {
  const char* name;
  int32_t type;
  // An empty expected list means no primitive at all.
  std::vector<uint16_t> indices;  // empty: unindexed over the vertices
  std::vector<uint16_t> expected;
};

// Each case runs a pipeline holding only one index-mangling node and records what it produces.
// Fans pivot on the first index, strips swap the first two indices of every other triangle to keep
// the winding, and polylines repeat each inner index.
TEST_F(Im3DApiTest, StripsFansAndPolylinesBecomeIndexedLists) {
  const MangleCase cases[] = {
      {"fan of 5", PRIMTYPE_TRIFAN, {}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {"strip of 5", PRIMTYPE_TRISTRIP, {}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {"list of 6", PRIMTYPE_TRILIST, {}, {0, 1, 2, 3, 4, 5}},
      {"indexed fan", PRIMTYPE_TRIFAN, {4, 3, 2, 1}, {4, 3, 2, 4, 2, 1}},
      {"indexed strip", PRIMTYPE_TRISTRIP, {5, 4, 3, 2}, {5, 4, 3, 3, 4, 2}},
      {"indexed list", PRIMTYPE_TRILIST, {5, 4, 3}, {5, 4, 3}},
      {"polyline of 4", PRIMTYPE_POLYLINE, {}, {0, 1, 1, 2, 2, 3}},
      {"line list of 4", PRIMTYPE_LINELIST, {}, {0, 1, 2, 3}},
      {"indexed polyline", PRIMTYPE_POLYLINE, {5, 0, 3}, {5, 0, 0, 3}},
      {"strip of one vertex", PRIMTYPE_TRISTRIP, {2}, {}},
  };
  for (const MangleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool lines = c.type == PRIMTYPE_LINELIST || c.type == PRIMTYPE_POLYLINE;
    probe = {};
    ProbePipeline({lines ? nodeImmMangleLineIndices_GetNodeDefinition()
                         : nodeImmMangleTriangleIndices_GetNodeDefinition()},
                  c.type);
    // Cases whose names start with 'f' or 's' (fans and strips) transform 5 vertices, line cases 4
    // and the rest 6. Indexed cases always transform all 6 ring vertices. For example, a fan of 5
    // gives 3 triangles and 9 indices.
    const uint32_t count = c.name[0] == 'f' || c.name[0] == 's' ? 5 : (lines ? 4 : 6);
    auto vertices = Ring(6);
    ASSERT_NE(baim3d_Transform(vertices.data(), c.indices.empty() ? count : 6, nullptr, 0), nullptr);
    std::vector<uint16_t> indices = c.indices;
    const int32_t result = indices.empty()
                               ? baim3d_RenderPrimitive(c.type)
                               : baim3d_RenderIndexedPrimitive(c.type, indices.data(),
                                                               static_cast<int32_t>(indices.size()));
    EXPECT_EQ(result, 1);
    ASSERT_EQ(probe.runs, 1);
    EXPECT_EQ(probe.indices, c.expected);
    // Whatever the input type, the output is a plain triangle or line list.
    EXPECT_EQ(probe.mesh.primType, static_cast<uint32_t>(lines ? PRIMTYPE_LINELIST : PRIMTYPE_TRILIST));
    // The primitive count follows from the output: 9 indices / 3 = 3 for the fan, 6 / 2 = 3 for
    // the polyline.
    EXPECT_EQ(probe.mesh.numPrimitives, c.expected.size() / (lines ? 2 : 3));
    // The caller's list is left as it was.
    EXPECT_EQ(indices, c.indices);
    baim3d_End();
  }
}

// Several render calls after one transform each start from the same stash.
TEST_F(Im3DApiTest, RenderCallsAfterOneTransformShareTheStash) {
  std::vector<ObjSpace3DVertex> vertices = {Vertex(0.5f, 0.5f, 2.0f), Vertex(0.5f, 1.0f, 2.0f),
                                            Vertex(1.0f, 0.5f, 2.0f), Vertex(-1.0f, 0.75f, 2.0f)};
  ASSERT_NE(baim3d_Transform(vertices.data(), 4, nullptr, 0), nullptr);
  // The first call clips (and so adds vertices); the second starts again from the stash.
  ASSERT_EQ(baim3d_RenderTriangle(3, 1, 0), 1);
  ASSERT_EQ(baim3d_RenderTriangle(0, 1, 2), 1);
  ASSERT_EQ(baim3d_RenderLine(0, 2), 1);
  ASSERT_EQ(draws.size(), 3u);
  // Vertex 3 lies at x = -1, so its triangle is clipped and the draw has more vertices than the
  // stash.
  EXPECT_GT(draws[0].vertices.size(), 4u);
  EXPECT_EQ(draws[1].vertices.size(), 4u);
  EXPECT_EQ(draws[1].indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(draws[2].primType, PRIMTYPE_LINELIST);
  EXPECT_EQ(draws[2].indices, (std::vector<uint16_t>{0, 2}));
  // Clipping works on its own copy, and the stash still holds the 4 transformed vertices.
  EXPECT_EQ(baim3d_GetStash()->numVertices, 4u);
}

// Render state 12 starts at 1. A draw without IM3D_ALLOPAQUE sets it to 1, and one with the flag
// sets it to 0, whatever the preset.
TEST_F(Im3DApiTest, AllOpaqueDrawsWithoutVertexAlphaWhateverTheState) {
  states[12] = 1;
  auto vertices = Ring(3);
  struct Case {
    uint32_t flags;
    uintptr_t alpha;
  };
  for (const Case c : {Case{0, 1}, Case{IM3D_ALLOPAQUE, 0}}) {
    SCOPED_TRACE(c.flags);
    stateSets.clear();
    ASSERT_NE(baim3d_Transform(vertices.data(), 3, nullptr, c.flags), nullptr);
    ASSERT_EQ(baim3d_RenderPrimitive(PRIMTYPE_TRIFAN), 1);
    ASSERT_FALSE(stateSets.empty());
    EXPECT_EQ(stateSets.back(), (std::pair<int32_t, uintptr_t>{12, c.alpha}));
    baim3d_End();
  }
}

TEST_F(Im3DApiTest, PipelinesCanBeSwappedAndRestored) {
  // The standard pipeline serves both trifans and trilists, point lists have none, and polylines
  // have their own default.
  Pipeline* standard = baim3d_GetRenderPipeline(PRIMTYPE_TRIFAN);
  EXPECT_EQ(standard, baim3d_GetDefaultRenderPipeline(PRIMTYPE_TRILIST));
  EXPECT_EQ(baim3d_GetRenderPipeline(PRIMTYPE_POINTLIST), nullptr);
  EXPECT_NE(baim3d_GetDefaultRenderPipeline(PRIMTYPE_POLYLINE), standard);
  takeError();
  EXPECT_EQ(baim3d_GetDefaultRenderPipeline(PRIMTYPE_POINTLIST), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_PRIMTYPE);
  EXPECT_EQ(baim3d_SetRenderPipeline(standard, 7), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_PRIMTYPE);
  Pipeline* line = baim3d_GetDefaultRenderPipeline(PRIMTYPE_LINELIST);
  EXPECT_EQ(baim3d_SetRenderPipeline(line, PRIMTYPE_TRIFAN), line);
  EXPECT_EQ(baim3d_GetRenderPipeline(PRIMTYPE_TRIFAN), line);
  // Setting null restores the type's default and returns it.
  EXPECT_EQ(baim3d_SetRenderPipeline(nullptr, PRIMTYPE_TRIFAN), standard);
  // Setting a null transform pipeline likewise returns the default transform pipeline.
  EXPECT_EQ(baim3d_SetTransformPipeline(nullptr), baim3d_GetDefaultTransformPipeline());
}

}  // namespace
