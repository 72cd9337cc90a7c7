// Tanks on the Direct3D 8 stand-in: the corners, UVs, colours and normals the instancers write,
// the shared index buffer, draws in chunks, the render states around a draw, point sprites, and
// each tank's own vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpptank_fixture.h"
#include "facet/world/bamateri.h"
#include "facet/world/d3d8pipe_fixture.h"

namespace {

// In single precision the cosine at PI / 2 is not exactly zero; expectNear's 1e-5 tolerance
// absorbs it.
constexpr float PI = 3.14159265f;

// Each axis is compared within 1e-5, and what labels any failure, usually the case name and corner
// index.
void expectNear(V3d actual, V3d expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// One particle's values, laid out as a separate-array tank of one particle would hold them.
struct Particle {
  V3d position{};
  // In onMatrix, rows 0, 1 and 3 supply the right axis, the up axis and the position that the
  // Matrix cases expect.
  float matrix[16] = {};
  V3d normal{};
  V2d size{};
  RGBA colour{};
  RGBA corners[4] = {};
  float angle = 0;
  TexCoords two[2] = {};
  TexCoords four[4] = {};
};

// Public data over one particle, the clusters the flags name pointing into it.
PTankData dataFor(Particle& p, uint32_t flags) {
  // Starts zeroed, so every cluster the flags leave out stays null and the instancer falls back to
  // the constants below.
  PTankData d{};
  d.format.dataFlags = flags;
  // The nine property addresses in cluster order; bits[i] is the flag that selects fields[i].
  void* fields[PTANK_NUMPROPERTIES] = {&p.position, p.matrix, &p.normal, &p.size, &p.colour,
                                       p.corners,    &p.angle, p.two,     p.four};
  // Read with fields: 0x1 position, 0x8 matrix, 0x10 normal, 0x4 size, 0x2 colour, 0x40 corner
  // colours, 0x20 angle, 0x80 two UVs, 0x100 four UVs.
  const uint32_t bits[PTANK_NUMPROPERTIES] = {0x1, 0x8, 0x10, 0x4, 0x2, 0x40, 0x20, 0x80, 0x100};
  for (int i = 0; i < PTANK_NUMPROPERTIES; ++i) {
    // Each selected cluster points into the particle with stride 0, which is enough for a tank of
    // one particle.
    if (flags & bits[i]) d.clusters[i] = {static_cast<uint8_t*>(fields[i]), 0};
  }
  // Constants used where a property has no cluster: a 2 by 4 quad, colour (10, 20, 30, 40), and
  // UVs running (0,0), (0,1), (1,1), (1,0) round the corners.
  d.cSize = {2.0f, 4.0f};
  d.cColor = {10, 20, 30, 40};
  d.cUV[0] = {0, 0};
  d.cUV[1] = {0, 1};
  d.cUV[2] = {1, 1};
  d.cUV[3] = {1, 0};
  return d;
}

// One corner-placement case: flags choose the writer, centre goes into cCenter, and expected holds
// the four corners in the order they are written.
struct Corners {
  const char* name;
  uint32_t flags;
  Particle particle;
  V2d centre;
  V3d expected[4];
};

Particle at(V3d position) {
  Particle p;
  p.position = position;
  return p;
}
// Defaults to 6 by 2, so when the size flag 0x4 is set the result differs from cSize's 2 by 4.
Particle turned(float angle, V2d size = {6, 2}) {
  Particle p;
  p.angle = angle;
  p.size = size;
  return p;
}
Particle sized(V3d position, V2d size) {
  Particle p;
  p.position = position;
  p.size = size;
  return p;
}
Particle onMatrix() {
  Particle p;
  // Right (0, 0, 1), up (0, 1, 0), a third row (-1, 0, 0) and position (5, 0, 0).
  const float m[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, 0, 0, 0};
  std::memcpy(p.matrix, m, sizeof m);
  return p;
}

// Axes as a camera with right (1, 0, 0) and up (0, 1, 0) gives them: right negated.
TEST(PTankInstancers, CornersFollowTheAxesSizeAngleCentreAndMatrix) {
  // Constant: half extents are 1 and 2, so corner 0 is position minus 1 times right (-1,0,0) minus
  // 2 times up, which gives (1, -2, 0); Centred's centre (0.5, -1) moves every corner by 0.5 times
  // right plus -1 times up, so (1, -2, 0) becomes (0.5, -3, 0).
  const Corners cases[] = {
      {"Constant", 0x1, at({0, 0, 0}), {0, 0}, {{1, -2, 0}, {-1, -2, 0}, {-1, 2, 0}, {1, 2, 0}}},
      {"Moved", 0x1, at({1, 2, 3}), {0, 0}, {{2, 0, 3}, {0, 0, 3}, {0, 4, 3}, {2, 4, 3}}},
      // The per-particle angle pi/2 leaves the quad unrotated (size from cSize).
      {"AngleHalfPi", 0x21, turned(PI / 2), {0, 0}, {{1, -2, 0}, {-1, -2, 0}, {-1, 2, 0}, {1, 2, 0}}},
      {"AngleZero", 0x21, turned(0), {0, 0}, {{-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}, {2, -1, 0}}},
      {"Sized", 0x5, sized({1, 2, 3}, {6, 2}), {0, 0}, {{4, 1, 3}, {-2, 1, 3}, {-2, 3, 3}, {4, 3, 3}}},
      {"SizedAndTurned", 0x25, turned(PI / 2), {0, 0}, {{3, -1, 0}, {-3, -1, 0}, {-3, 1, 0}, {3, 1, 0}}},
      {"SizedTurnedZero", 0x25, turned(0), {0, 0}, {{-1, -3, 0}, {-1, 3, 0}, {1, 3, 0}, {1, -3, 0}}},
      // The centre moves the quad along its right (here -x) and up axes.
      {"Centred", 0x1000001, at({0, 0, 0}), {0.5f, -1}, {{0.5f, -3, 0}, {-1.5f, -3, 0}, {-1.5f, 1, 0}, {0.5f, 1, 0}}},
      {"CentredTurned", 0x1000021, turned(0), {1, 0}, {{-2, 0, 0}, {-2, 2, 0}, {2, 2, 0}, {2, 0, 0}}},
      // Right (0, 0, 1), up (0, 1, 0), at (5, 0, 0), sized by cSize.
      {"Matrix", 0x8, onMatrix(), {0, 0}, {{5, -2, -1}, {5, -2, 1}, {5, 2, 1}, {5, 2, -1}}},
      {"MatrixCentred", 0x1000008, onMatrix(), {1, 1}, {{5, -1, 0}, {5, -1, 2}, {5, 3, 2}, {5, 3, 0}}},
  };
  for (const Corners& c : cases) {
    Particle particle = c.particle;
    PTankData data = dataFor(particle, c.flags);
    data.cCenter = c.centre;
    // Four 12-byte vertices plus four guard bytes, all filled with 0xEE, so the check on byte 48
    // catches any write past the quad.
    std::vector<uint8_t> vertices(4 * 12 + 4, 0xEE);
    PTankVertexLayout layout{};
    layout.vertices = vertices.data();
    layout.stride = 12;
    layout.position = {1, 0};
    layout.right = {-1, 0, 0};
    layout.up = {0, 1, 0};
    // false selects the quad writers rather than the point-sprite ones.
    const PTankInstancers chosen = ptankd3d8_Instancers(c.flags, false);
    ASSERT_NE(chosen.positions, nullptr) << c.name;
    // Writes the four corners of the one particle.
    chosen.positions(&data, &layout, 1);
    for (int k = 0; k < 4; ++k) expectNear(V3dAt(vertices, 12 * k), c.expected[k], std::string(c.name) + " " + std::to_string(k));
    EXPECT_EQ(vertices[48], 0xEE) << c.name;
  }
}

// Writers are compared as function pointers, so equal pointers mean the same writer was chosen.
TEST(PTankInstancers, TheFlagsChooseTheWriters) {
  const auto positions = [](uint32_t flags) { return ptankd3d8_Instancers(flags, false).positions; };
  // The constant matrix, or neither angle nor size: constant-size corners.
  EXPECT_EQ(positions(0x8001 | 0x4 | 0x20), positions(0x1));
  EXPECT_EQ(positions(0x20001), positions(0x1));
  // Adding the angle flag 0x20 changes the writer, adding size 0x4 on top changes it again, and
  // size without angle differs from both.
  EXPECT_NE(positions(0x21), positions(0x1));
  EXPECT_NE(positions(0x25), positions(0x21));
  EXPECT_NE(positions(0x5), positions(0x25));
  EXPECT_NE(positions(0x1000001), positions(0x1));
  EXPECT_EQ(positions(0x8 | 0x8000 | 0x20), positions(0x8));
  const PTankInstancers quads = ptankd3d8_Instancers(0x1, false);
  const PTankInstancers sprites = ptankd3d8_Instancers(0x1, true);
  EXPECT_EQ(quads.begin, ptankd3d8_BeginQuads);
  EXPECT_EQ(sprites.begin, ptankd3d8_BeginSprites);
  EXPECT_EQ(quads.end, ptankd3d8_End);
  EXPECT_EQ(sprites.end, ptankd3d8_End);
  EXPECT_NE(quads.positions, sprites.positions);
  EXPECT_NE(quads.colours, sprites.colours);
  // Without the normal flag 0x10 there is no normal writer; 0x11 brings one.
  EXPECT_EQ(quads.normals, nullptr);
  EXPECT_NE(ptankd3d8_Instancers(0x11, false).normals, nullptr);
}

// A 36-byte vertex of every element: position, normal at 12, colour at 24, UV at 28.
struct Elements {
  const char* name;
  uint32_t flags;
  bool sprites;
  // Sprite cases fill only the first entry, because a sprite is a single vertex.
  uint32_t colours[4];
  TexCoords uvs[4];
};

TEST(PTankInstancers, UVsColoursAndNormalsReachEveryVertexOfTheParticle) {
  // ParticleColour packs (0x11, 0x22, 0x33, 0x44) alpha first to 0x44112233 and fans the UV pairs
  // (0.25, 0.5) and (1, 0.75) out as (u0,v0), (u0,v1), (u1,v1), (u1,v0); ConstantColour packs
  // cColor (10, 20, 30, 40) to 0x280A141E.
  const Elements cases[] = {
      // Colours in Direct3D's order: alpha, red, green, blue.
      {"ParticleColour", 0x13 | 0x80, false, {0x44112233, 0x44112233, 0x44112233, 0x44112233},
       {{0.25f, 0.5f}, {0.25f, 0.75f}, {1, 0.75f}, {1, 0.5f}}},
      {"CornerColours", 0x51 | 0x100, false, {0x04010203, 0x08050607, 0x0C090A0B, 0x100D0E0F},
       {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}}},
      {"ConstantCorners", 0x40011 | 0x80000, false, {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFFCC},
       {{0, 0}, {0, 1}, {0, 1}, {0, 0}}},
      // No colour data: cColor; no UV data: cUV's four.
      {"ConstantColour", 0x11, false, {0x280A141E, 0x280A141E, 0x280A141E, 0x280A141E},
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {"ConstantFourUVs", 0x100011, false, {0x280A141E, 0x280A141E, 0x280A141E, 0x280A141E},
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {"Sprite", 0x13, true, {0x44112233}, {}},
      {"SpriteConstant", 0x11, true, {0x280A141E}, {}},
  };
  for (const Elements& c : cases) {
    Particle p;
    p.normal = {0.6f, 0.8f, 0};
    p.colour = {0x11, 0x22, 0x33, 0x44};
    for (int k = 0; k < 4; ++k) {
      const auto b = static_cast<uint8_t>(4 * k);
      // Corner k has bytes 4k+1 to 4k+4, so corner 2 is (9, 10, 11, 12) and packs to 0x0C090A0B.
      p.corners[k] = {static_cast<uint8_t>(b + 1), static_cast<uint8_t>(b + 2), static_cast<uint8_t>(b + 3),
                      static_cast<uint8_t>(b + 4)};
      // Distinct UVs per corner, (0.1 + 0.2k, 0.2 + 0.2k), so corner 3 is (0.7, 0.8).
      p.four[k] = {0.1f + 0.2f * k, 0.2f + 0.2f * k};
    }
    p.two[0] = {0.25f, 0.5f};
    p.two[1] = {1.0f, 0.75f};
    PTankData data = dataFor(p, c.flags);
    // Per-corner constants in cVtxColor; the first one packs to 0x11223344.
    const RGBA constants[4] = {{0x22, 0x33, 0x44, 0x11}, {0x66, 0x77, 0x88, 0x55}, {0xAA, 0xBB, 0xCC, 0x99},
                               {0xEE, 0xFF, 0xCC, 0xDD}};
    std::memcpy(data.cVtxColor, constants, sizeof constants);
    // With this flag the constant UVs become (0,0) and (0,1), which fan out to the (0,0), (0,1),
    // (0,1), (0,0) that ConstantCorners expects.
    if (c.flags & PTANK_CVTX2TEXCOORDS) {
      data.cUV[0] = {0, 0};
      data.cUV[1] = {0, 1};
    }
    // A sprite writes one vertex per particle and a quad writes four.
    const int vertices = c.sprites ? 1 : 4;
    std::vector<uint8_t> bytes(36 * vertices + 4, 0xEE);
    PTankVertexLayout layout{};
    layout.vertices = bytes.data();
    layout.stride = 36;
    layout.position = {1, 0};
    layout.normal = {1, 12};
    layout.colour = {1, 24};
    // Sprites leave the UV element out, and only quads get the UV write below.
    layout.uv = {c.sprites ? 0 : 1, 28};
    const PTankInstancers chosen = ptankd3d8_Instancers(c.flags, c.sprites);
    ASSERT_NE(chosen.colours, nullptr);
    ASSERT_NE(chosen.normals, nullptr);
    chosen.colours(&data, &layout, 1);
    chosen.normals(&data, &layout, 1);
    if (!c.sprites) chosen.uvs(&data, &layout, 1);
    for (int k = 0; k < vertices; ++k) {
      const std::string what = std::string(c.name) + " " + std::to_string(k);
      uint32_t colour = 0;
      std::memcpy(&colour, bytes.data() + 36 * k + 24, 4);
      EXPECT_EQ(colour, c.colours[k]) << what;
      expectNear(V3dAt(bytes, 36 * k + 12), {0.6f, 0.8f, 0}, what);
      if (!c.sprites) {
        EXPECT_FLOAT_EQ(FloatAt(bytes, 36 * k + 28), c.uvs[k].u) << what;
        EXPECT_FLOAT_EQ(FloatAt(bytes, 36 * k + 32), c.uvs[k].v) << what;
      }
    }
    // The guard byte just past the last vertex must still be 0xEE.
    EXPECT_EQ(bytes[36 * vertices], 0xEE) << c.name;
  }
}

using PTankDrawTest = PTankTest;

// x cycles over -3..3, y over -2..2 and z over 0..10, so particle 12 sits at (2, 0, 1).
std::vector<V3d> spread(int32_t count) {
  std::vector<V3d> positions;
  for (int32_t i = 0; i < count; ++i) {
    positions.push_back({static_cast<float>(i % 7) - 3.0f, static_cast<float>(i % 5) - 2.0f, static_cast<float>(i % 11)});
  }
  return positions;
}

TEST_F(PTankDrawTest, TheCameraGivesTheAxesAndTheConstantRotationTurnsThem) {
  struct Case {
    uint32_t flags;
    float cRotate;
    V3d expected[4];
  };
  // With 0x20001, cRotate matters: pi/2 reproduces the unrotated corners, while 0 lays the 2 by 4
  // quad out 4 wide and 2 high.
  const Case cases[] = {
      {0x1, 0, {{1, -2, 0}, {-1, -2, 0}, {-1, 2, 0}, {1, 2, 0}}},
      {0x20001, PI / 2, {{1, -2, 0}, {-1, -2, 0}, {-1, 2, 0}, {1, 2, 0}}},
      {0x20001, 0, {{-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}, {2, -1, 0}}},
      // The constant matrix's axes instead of the camera's: right (0, 0, 1), up (1, 0, 0).
      {0x8001, 0, {{-2, 0, -1}, {-2, 0, 1}, {2, 0, 1}, {2, 0, -1}}},
  };
  for (const Case& c : cases) {
    Atomic* atomic = Tank(1, c.flags);
    ASSERT_NE(atomic, nullptr);
    PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
    tank->publicData.cSize = {2, 4};
    tank->publicData.cRotate = c.cRotate;
    // Set in every case, but only the 0x8001 case expects corners along these axes.
    tank->publicData.cMatrix.right = {0, 0, 1};
    tank->publicData.cMatrix.up = {1, 0, 0};
    // One active particle, so exactly 48 bytes are written: four 12-byte corners.
    tank->actPCount = 1;
    WritePositions(atomic, {{0, 0, 0}});
    BeginFrame();
    rpptank_AtomicRender(atomic);
    EndFrame();
    const std::vector<uint8_t> bytes = WrittenVertices(atomic);
    ASSERT_EQ(bytes.size(), 48u) << std::hex << c.flags;
    for (int k = 0; k < 4; ++k) expectNear(V3dAt(bytes, 12 * k), c.expected[k], std::to_string(c.flags));
  }
  // A camera turned about z: its right (0, 1, 0) negated.
  Aim({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  Atomic* atomic = Tank(1, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  rpptank_AtomicGetTankData(atomic)->publicData.cSize = {2, 4};
  rpptank_AtomicGetTankData(atomic)->actPCount = 1;
  WritePositions(atomic, {{0, 0, 0}});
  BeginFrame();
  rpptank_AtomicRender(atomic);
  EndFrame();
  const std::vector<uint8_t> bytes = WrittenVertices(atomic);
  ASSERT_EQ(bytes.size(), 48u);
  // The instancer's right is (0, -1, 0) and up is (-1, 0, 0), so corner 0 = -right*1 - up*2 = (2,
  // 1, 0), and corner 2 at byte 24 is its opposite.
  expectNear(V3dAt(bytes, 0), {2, 1, 0}, "turned camera");
  expectNear(V3dAt(bytes, 24), {-2, -1, 0}, "turned camera");
}

TEST_F(PTankDrawTest, TheRainDrawsOneIndexedListOverTheSharedQuads) {
  Atomic* atomic = Tank(750, 0x20001);
  ASSERT_NE(atomic, nullptr);
  uint32_t numIndices = 0;
  IDirect3DIndexBuffer8* indices = ptankd3d8_SharedIndexBuffer(&numIndices);
  ASSERT_NE(indices, nullptr);
  // Six indices per quad: 750 * 6 = 4500.
  EXPECT_EQ(numIndices, 4500u);
  const std::vector<uint16_t> pattern = indicesOf(indices, 12);
  // Each quad is two triangles, 0,1,2 and 0,2,3, offset by 4 vertices for each quad that follows.
  EXPECT_EQ(pattern, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // The last index belongs to quad 749, whose vertex 3 is 749 * 4 + 3 = 2999.
  EXPECT_EQ(indicesOf(indices, 4500)[4499], 2999);

  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  tank->actPCount = 750;
  // The count was changed, so the flag is raised alongside it.
  tank->instanceFlags |= PTANK_ACTIVECOUNTCHANGED;
  WritePositions(atomic, spread(750));
  BeginFrame();
  Trace();
  EXPECT_EQ(rpptank_AtomicRender(atomic), atomic);
  const std::vector<std::string> trace = Trace();
  EndFrame();
  const std::vector<std::string> draws = With(trace, "Draw");
  ASSERT_EQ(draws.size(), 1u);
  // One indexed triangle list (type 4) of 3000 vertices and 1500 triangles for the 750 quads.
  EXPECT_EQ(draws[0], "DrawIndexedPrimitive(4,0,3000,0,1500)");
  const PTankD3D8Vertices& v = tank->d3d8;
  const std::vector<std::string> bases = With(trace, "SetIndices");
  ASSERT_EQ(bases.size(), 1u);
  // The second argument of SetIndices is the base vertex, so the draw reads the vertices this tank
  // wrote.
  EXPECT_EQ(bases[0].substr(bases[0].find(',')), "," + std::to_string(v.baseVertex) + ")");
  EXPECT_EQ(v.vertexFormat, static_cast<uint32_t>(D3DFVF_XYZ));
  // Position only: D3DFVF_XYZ at 12 bytes per vertex.
  EXPECT_EQ(v.stride, 12u);
  // Every quad stands about its particle.
  const std::vector<uint8_t> bytes = WrittenVertices(atomic);
  ASSERT_EQ(bytes.size(), 750u * 48);
  const std::vector<V3d> positions = spread(750);
  // Quads 0, 149, 298, 447, 596 and 745 must each average to their particle's position, since the
  // corners are symmetric about it.
  for (size_t i = 0; i < 750; i += 149) {
    V3d sum{};
    for (int k = 0; k < 4; ++k) {
      const V3d c = V3dAt(bytes, 48 * i + 12 * k);
      sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
    }
    expectNear({sum.x / 4, sum.y / 4, sum.z / 4}, positions[i], "centre " + std::to_string(i));
  }
}

TEST_F(PTankDrawTest, ManyParticlesDrawInChunksOf65532Vertices) {
  Atomic* atomic = Tank(20000, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  uint32_t numIndices = 0;
  ptankd3d8_SharedIndexBuffer(&numIndices);
  // 98298 is 16383 quads times 6; 16384 quads would need vertex 65535 and beyond in a 16-bit index
  // range that ends at 65535.
  EXPECT_EQ(numIndices, 98298u);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  tank->actPCount = 20000;
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  const std::vector<std::string> trace = Trace();
  EndFrame();
  // 20000 quads split into 16383 quads (65532 vertices, 32766 triangles) and 3617 quads (14468
  // vertices, 7234 triangles).
  EXPECT_EQ(With(trace, "Draw"), (std::vector<std::string>{"DrawIndexedPrimitive(4,0,65532,0,32766)",
                                                           "DrawIndexedPrimitive(4,0,14468,0,7234)"}));
  const std::vector<std::string> bases = With(trace, "SetIndices");
  ASSERT_EQ(bases.size(), 2u);
  const auto baseOf = [](const std::string& line) { return std::stoul(line.substr(line.find(',') + 1)); };
  EXPECT_EQ(baseOf(bases[0]), tank->d3d8.baseVertex);
  // The second chunk reuses the same indices, starting 65532 vertices further on.
  EXPECT_EQ(baseOf(bases[1]), tank->d3d8.baseVertex + 65532);
  // A smaller tank later keeps the grown buffer.
  ASSERT_NE(Tank(10, PTANK_POSITION), nullptr);
  ptankd3d8_SharedIndexBuffer(&numIndices);
  EXPECT_EQ(numIndices, 98298u);
}

TEST_F(PTankDrawTest, WithoutColoursAndLightsTheTankIsFlatInItsConstantColour) {
  Atomic* atomic = Tank(10, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  tank->publicData.cColor = {0x11, 0x22, 0x33, 0x44};
  tank->actPCount = 10;
  // Gouraud is set beforehand so the switch to flat and the return are both visible.
  d3d8rendst_SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  std::vector<std::string> trace = Trace();
  const auto position = [&](const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) - trace.begin();
  };
  const auto draw = position("DrawIndexedPrimitive(4,0,40,0,20)");
  ASSERT_LT(draw, static_cast<long>(trace.size()));
  // The texture factor (state 60) must receive cColor packed alpha first, 0x44112233, before the
  // draw.
  EXPECT_LT(position("SetRenderState(60," + std::to_string(0x44112233u) + ")"), draw) << ::testing::PrintToString(trace);
  // Shade mode (state 9) goes to flat (1) before the draw.
  EXPECT_LT(position("SetRenderState(9,1)"), draw);
  EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), 0u);
  // The colour is taken from the texture factor rather than from the vertices.
  EXPECT_EQ(DeviceStageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG2));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG2), D3DTA_TFACTOR);
  // Afterwards the shade mode and argument come back.
  d3d8rendst_FlushStates();
  EXPECT_EQ(DeviceRenderState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_GOURAUD));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
  EndFrame();
}

TEST_F(PTankDrawTest, PrelitTanksShadeFlatUnlessCornersHaveTheirOwnColours) {
  struct Case {
    uint32_t flags;
    DWORD shade;
    uint32_t format;
  };
  // Every case has format 0x42, position plus diffuse; only the per-particle colour shades flat.
  const Case cases[] = {{PTANK_POSITION | PTANK_COLOR, D3DSHADE_FLAT, 0x42},
                        {PTANK_POSITION | PTANK_VTXCOLOR, D3DSHADE_GOURAUD, 0x42},
                        {PTANK_POSITION | PTANK_CVTXCOLOR, D3DSHADE_GOURAUD, 0x42}};
  for (const Case& c : cases) {
    Atomic* atomic = Tank(2, c.flags);
    ASSERT_NE(atomic, nullptr);
    rpptank_AtomicGetTankData(atomic)->actPCount = 2;
    d3d8rendst_SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    // Flushed so the device starts each case at Gouraud.
    d3d8rendst_FlushStates();
    BeginFrame();
    Trace();
    rpptank_AtomicRender(atomic);
    const std::vector<std::string> trace = Trace();
    EndFrame();
    EXPECT_EQ(rpptank_AtomicGetTankData(atomic)->d3d8.vertexFormat, c.format);
    // Flat shading counts as chosen only if the trace contains SetRenderState(9,1).
    const bool flat = std::find(trace.begin(), trace.end(), "SetRenderState(9,1)") != trace.end();
    EXPECT_EQ(flat, c.shade == D3DSHADE_FLAT) << std::hex << c.flags;
    // The texture factor is left alone.
    EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
  }
}

TEST_F(PTankDrawTest, VertexAlphaBlendsWithTheTanksFactorsAndRestoresTheEngines) {
  Atomic* atomic = Tank(3, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  tank->publicData.vertexAlphaBlend = 1;
  tank->publicData.srcBlend = D3DBLEND_SRCALPHA;
  tank->publicData.dstBlend = D3DBLEND_ONE;
  tank->actPCount = 3;
  d3d8rendst_SetSrcBlend(D3DBLEND_ONE);
  d3d8rendst_SetDestBlend(D3DBLEND_INVSRCALPHA);
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  // During the frame the tank's SRCALPHA and ONE are on the device with blending enabled, and
  // alpha comes from the texture factor.
  EXPECT_EQ(DeviceRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(DeviceRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG2));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ALPHAARG2), D3DTA_TFACTOR);
  d3d8rendst_FlushStates();
  EndFrame();
  // After the flush and the end of the frame, the engine's own ONE and INVSRCALPHA are back.
  EXPECT_EQ(DeviceRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(DeviceRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(DeviceStageState(0, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE);
  d3d8rendst_SetVertexAlpha(FALSE);
}

TEST_F(PTankDrawTest, PointSpritesDrawOnePointListBetweenTheSpriteStates) {
  // The device reports 64 as its largest point size, which appears below as state 166.
  EXPECT_EQ(ptankd3d8_MaxPointSize(), 64.0f);
  Atomic* atomic = Tank(750, PTANK_POSITION | PTANK_COLOR, PTANK_D3D8_POINTSPRITES);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  tank->actPCount = 750;
  tank->publicData.cSize = {3, 3};
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  d3d8rendst_FlushStates();
  const std::vector<std::string> trace = Trace();
  EndFrame();
  EXPECT_EQ(tank->d3d8.sprites, 1);
  // 16 bytes per point: the 12-byte position plus 4 for the colour, with one vertex per particle.
  EXPECT_EQ(tank->d3d8.stride, 16u);
  EXPECT_EQ(With(trace, "Draw"),
            (std::vector<std::string>{"DrawPrimitive(1," + std::to_string(tank->d3d8.baseVertex) + ",750)"}));
  const auto index = [&](const std::string& line) { return std::find(trace.begin(), trace.end(), line) - trace.begin(); };
  const auto draw = index(With(trace, "Draw")[0]);
  EXPECT_LT(index("SetRenderState(156,1)"), draw);
  EXPECT_LT(index("SetRenderState(157,1)"), draw);
  EXPECT_LT(index("SetRenderState(154," + std::to_string(0x40400000u) + ")"), draw);  // cSize.x, 3.0
  EXPECT_LT(index("SetRenderState(166," + std::to_string(0x42800000u) + ")"), draw);  // 64.0
  // Point sprites are switched on before the draw and off after it, all within the flushed trace.
  EXPECT_GT(index("SetRenderState(156,0)"), draw);
  EXPECT_LT(index("SetRenderState(156,0)"), static_cast<long>(trace.size()));
  EXPECT_EQ(DeviceRenderState(D3DRS_POINTSPRITEENABLE), 0u);
  EXPECT_EQ(DeviceRenderState(D3DRS_POINTSCALEENABLE), 0u);
}

TEST_F(PTankDrawTest, ACountAboveTheCapacityIsClamped) {
  Atomic* atomic = Tank(750, 0x20001);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  // 1000 exceeds the 750 the tank was made for: the render writes 750 back to actPCount and draws
  // 1500 triangles.
  tank->actPCount = 1000;
  tank->instanceFlags |= PTANK_ACTIVECOUNTCHANGED;
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  const std::vector<std::string> trace = Trace();
  EndFrame();
  EXPECT_EQ(tank->actPCount, 750);
  EXPECT_EQ(With(trace, "Draw"), (std::vector<std::string>{"DrawIndexedPrimitive(4,0,3000,0,1500)"}));
}

TEST_F(PTankDrawTest, NoActiveParticlesInstanceButDrawNothing) {
  Atomic* atomic = Tank(10, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  WritePositions(atomic, spread(10));
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  const std::vector<std::string> trace = Trace();
  EndFrame();
  // actPCount is not set here, so the render clears instanceFlags but draws nothing and leaves the
  // vertices marked invalid.
  EXPECT_EQ(tank->instanceFlags, 0u);
  EXPECT_TRUE(With(trace, "Draw").empty());
  EXPECT_EQ(tank->d3d8.valid, 0);
}

TEST_F(PTankDrawTest, EachTankKeepsItsOwnVerticesAndAStaleFrameIsWrittenAgain) {
  Atomic* first = Tank(4, PTANK_POSITION);
  Atomic* second = Tank(6, PTANK_POSITION);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  PTankAtomicData* a = rpptank_AtomicGetTankData(first);
  PTankAtomicData* b = rpptank_AtomicGetTankData(second);
  a->actPCount = 4;
  b->actPCount = 6;
  WritePositions(first, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
  WritePositions(second, spread(6));
  BeginFrame();
  rpptank_AtomicRender(first);
  rpptank_AtomicRender(second);
  // Two tanks in one frame get distinct base vertices in the dynamic buffer.
  EXPECT_NE(a->d3d8.baseVertex, b->d3d8.baseVertex);
  const uint32_t firstBase = a->d3d8.baseVertex;
  // Drawn again in the same frame with nothing changed: its own vertices, not rewritten.
  Trace();
  rpptank_AtomicRender(first);
  std::vector<std::string> trace = Trace();
  // A repeat in the same frame with nothing changed locks no buffer, and SetIndices still uses the
  // first tank's base.
  EXPECT_TRUE(With(trace, "VertexBuffer::Lock").empty()) << ::testing::PrintToString(trace);
  ASSERT_EQ(With(trace, "SetIndices").size(), 1u);
  EXPECT_NE(With(trace, "SetIndices")[0].find("," + std::to_string(firstBase) + ")"), std::string::npos);
  EndFrame();

  // A later frame: the vertices of the last one may be gone, so they are written again.
  BeginFrame();
  Trace();
  rpptank_AtomicRender(first);
  trace = Trace();
  EndFrame();
  // In a new frame the buffer is locked once to write the vertices again, and d3d8.frame takes the
  // engine's frame counter.
  EXPECT_EQ(With(trace, "VertexBuffer::Lock").size(), 1u) << ::testing::PrintToString(trace);
  EXPECT_EQ(a->d3d8.frame, badevice_engineInstance->renderFrameCounter);
  const std::vector<uint8_t> bytes = WrittenVertices(first);
  ASSERT_EQ(bytes.size(), 4u * 48);
  // The last particle was written at (4, 4, 4), and its first corner lies half a unit off it in x
  // and y.
  expectNear(V3dAt(bytes, 48 * 3 + 0), {4.5f, 3.5f, 4}, "last quad");
  // A count changed without its flag is written at that count.
  a->actPCount = 2;
  BeginFrame();
  rpptank_AtomicRender(first);
  EndFrame();
  EXPECT_EQ(a->d3d8.numParticles, 2);
}

TEST_F(PTankDrawTest, ASpriteTankAndAQuadTankEachDrawTheirOwnPrimitivesInOneFrame) {
  Atomic* quads = Tank(4, PTANK_POSITION);
  Atomic* sprites = Tank(5, PTANK_POSITION, PTANK_D3D8_POINTSPRITES);
  ASSERT_NE(quads, nullptr);
  ASSERT_NE(sprites, nullptr);
  PTankAtomicData* q = rpptank_AtomicGetTankData(quads);
  PTankAtomicData* s = rpptank_AtomicGetTankData(sprites);
  q->actPCount = 4;
  s->actPCount = 5;
  WritePositions(quads, spread(4));
  WritePositions(sprites, spread(5));
  BeginFrame();
  rpptank_AtomicRender(quads);
  rpptank_AtomicRender(sprites);
  // Drawn again after the sprites, in the same frame and unchanged: still its own quads.
  Trace();
  rpptank_AtomicRender(quads);
  rpptank_AtomicRender(sprites);
  const std::vector<std::string> trace = Trace();
  EndFrame();
  EXPECT_EQ(q->d3d8.sprites, 0);
  EXPECT_EQ(s->d3d8.sprites, 1);
  // The quads, drawn after the sprite tank in the same frame, still reuse their own vertices: 16
  // vertices and 8 triangles, then 5 points from the sprite base.
  EXPECT_EQ(With(trace, "Draw"),
            (std::vector<std::string>{"DrawIndexedPrimitive(4,0,16,0,8)",
                                      "DrawPrimitive(1," + std::to_string(s->d3d8.baseVertex) + ",5)"}));
  EXPECT_TRUE(With(trace, "VertexBuffer::Lock").empty()) << ::testing::PrintToString(trace);
}

TEST_F(PTankDrawTest, WithoutTheSharedIndexBufferATankDrawsNothingAndReports) {
  // The next creation fails with out-of-video-memory, so the shared index buffer is never made for
  // this tank.
  D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 1);
  Atomic* atomic = Tank(8, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  EXPECT_EQ(ptankd3d8_SharedIndexBuffer(nullptr), nullptr);
  rpptank_AtomicGetTankData(atomic)->actPCount = 8;
  // Clears any earlier error, so the next takeError returns the one from this render.
  takeError();
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  const std::vector<std::string> trace = Trace();
  EndFrame();
  EXPECT_TRUE(With(trace, "Draw").empty());
  const ErrorRecord error = takeError();
  EXPECT_EQ(error.pluginID, static_cast<int32_t>(PLUGIN_ID_PTANK));
  EXPECT_EQ(error.errorCode, PTANK_ERR_NOINDEXBUFFER);
  // A later tank makes it, and both draw.
  Atomic* later = Tank(8, PTANK_POSITION);
  ASSERT_NE(later, nullptr);
  rpptank_AtomicGetTankData(later)->actPCount = 8;
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  rpptank_AtomicRender(later);
  EXPECT_EQ(With(Trace(), "DrawIndexedPrimitive").size(), 2u);
  EndFrame();
}

TEST_F(PTankDrawTest, AVertexBufferThatCannotBeLockedDrawsNothingThatFrame) {
  Atomic* atomic = Tank(8, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  rpptank_AtomicGetTankData(atomic)->actPCount = 8;
  takeError();
  // One failed lock: that frame draws nothing and reports PTANK_ERR_VERTEXBUFFER, and the next
  // frame draws normally.
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  EXPECT_TRUE(With(Trace(), "Draw").empty());
  EndFrame();
  EXPECT_EQ(takeError().errorCode, PTANK_ERR_VERTEXBUFFER);
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  EXPECT_EQ(With(Trace(), "DrawIndexedPrimitive").size(), 1u);
  EndFrame();
}

TEST_F(PTankDrawTest, ATexturedMaterialAddsUVsAndItsTexture) {
  Atomic* atomic = Tank(2, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  Raster* raster = baraster_Create(8, 8, 0, RASTER_TEXTURE);
  ASSERT_NE(raster, nullptr);
  auto texture = owned(batextur_Create(raster));
  auto material = owned(bamateri_Create());
  bamateri_SetTexture(material.get(), texture.get());
  texture.reset();
  ASSERT_EQ(rpptank_AtomicSetMaterial(atomic, material.get()), atomic);
  material.reset();
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  tank->actPCount = 2;
  BeginFrame();
  Trace();
  rpptank_AtomicRender(atomic);
  const std::vector<std::string> trace = Trace();
  EndFrame();
  // A texture adds one UV pair: 12 + 8 = 20 bytes per vertex.
  EXPECT_EQ(tank->d3d8.vertexFormat, static_cast<uint32_t>(D3DFVF_XYZ | D3DFVF_TEX1));
  EXPECT_EQ(tank->d3d8.stride, 20u);
  EXPECT_FALSE(With(trace, "SetTexture(0,#").empty()) << ::testing::PrintToString(trace);
  const std::vector<uint8_t> bytes = WrittenVertices(atomic);
  // Two particles of four 20-byte vertices each: 160 bytes.
  ASSERT_EQ(bytes.size(), 2u * 80);
  // The constant UVs (0,0), (0,1), (1,1), (1,0) reach the four corners in order.
  const float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(FloatAt(bytes, 20 * k + 12), uvs[2 * k]);
    EXPECT_EQ(FloatAt(bytes, 20 * k + 16), uvs[2 * k + 1]);
  }
}

}  // namespace
