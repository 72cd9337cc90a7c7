// The cached state wrappers: transforms, materials, lights, streams, shaders, draws, the
// dynamic vertex buffers and the frustum tests.
#include <cstring>
#include <ostream>

#include "facet/core/bacamera.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"

namespace d3d8drivertest {
namespace {

class WrapperTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(Start());
    Trace();
  }
  // Counts traced calls whose text begins with the prefix; a prefix such as "SetTransform(2,"
  // picks out one transform state by its number, here D3DTS_VIEW.
  size_t Count(const std::string& prefix) { return Calls(prefix).size(); }
};

// Fills the matrix row by row with seed, seed+0.5, and so on, so matrices from different seeds
// differ in every entry; Numbered(1.0f) has 1 at _11 and 8.5 at _44.
D3DMATRIX Numbered(float seed) {
  D3DMATRIX m{};
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = seed + 0.5f * static_cast<float>(i);
  return m;
}

// Equal view matrices reach the device once; any change to a single element is sent again.
TEST_F(WrapperTest, EqualTransformsMakeOneDeviceCall) {
  const D3DMATRIX view = Numbered(1.0f);
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_VIEW, &view), TRUE);
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_VIEW, &view), TRUE);
  EXPECT_EQ(Count("SetTransform(2,"), 1u);
  D3DMATRIX changed = view;
  changed._43 = view._43 + 1.0f;
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_VIEW, &changed), TRUE);
  // Still one, because the earlier Count took the first view call out of the trace; this one is
  // the changed matrix being sent.
  EXPECT_EQ(Count("SetTransform(2,"), 1u);
  // Compared bit for bit: -0 is not 0.
  D3DMATRIX zero{}, negativeZero{};
  // -0.0f equals 0.0f as a float but has another bit pattern, and the two texture-matrix calls
  // below show the cache compares the bytes.
  negativeZero._11 = -0.0f;
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_TEXTURE0, &zero), TRUE);
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_TEXTURE0, &negativeZero), TRUE);
  EXPECT_EQ(Count("SetTransform(16,"), 2u);
  D3DMATRIX back{};
  EXPECT_EQ(d3d8device_GetTransform(D3DTS_VIEW, &back), TRUE);
  EXPECT_EQ(std::memcmp(&back, &changed, sizeof back), 0);
  // Projection was never set, so the wrapper answers with the identity: 1 on the diagonal, 0
  // elsewhere.
  EXPECT_EQ(d3d8device_GetTransform(D3DTS_PROJECTION, &back), TRUE);
  EXPECT_EQ(back._11, 1.0f) << "an empty slot reads as the identity";
  EXPECT_EQ(back._12, 0.0f);
  // A null output pointer is refused, and so is transform state 260, which the wrapper returns
  // FALSE for instead of passing it on.
  EXPECT_EQ(d3d8device_GetTransform(D3DTS_VIEW, nullptr), FALSE);
  EXPECT_EQ(d3d8device_SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(260), &view), FALSE);
}

// The world wrapper takes an engine Matrix; one flagged MATRIX_IDENTITY and a null pointer both
// mean the identity, so the second call finds it already sent.
TEST_F(WrapperTest, WorldTransformsSkipWhatTheDeviceAlreadyHas) {
  Matrix identity{};
  identity.right.x = identity.up.y = identity.at.z = 1.0f;
  identity.flags = MATRIX_IDENTITY;
  Matrix placed{};
  placed.right = {0.0f, 1.0f, 0.0f};
  placed.up = {-1.0f, 0.0f, 0.0f};
  placed.at = {0.0f, 0.0f, 1.0f};
  placed.pos = {3.0f, 4.0f, 5.0f};
  EXPECT_EQ(d3d8device_SetTransformWorld(&identity), TRUE);
  EXPECT_EQ(d3d8device_SetTransformWorld(nullptr), TRUE);
  EXPECT_EQ(Count("SetTransform(256,"), 1u);
  EXPECT_EQ(d3d8device_SetTransformWorld(&placed), TRUE);
  EXPECT_EQ(d3d8device_SetTransformWorld(&placed), TRUE);
  // The right, up, at and pos vectors become the four rows, with 0, 0, 0, 1 as the last column;
  // the repeated placed matrix is not sent again.
  EXPECT_EQ(Calls("SetTransform(256,"), std::vector<std::string>{"SetTransform(256,[0 1 0 0|-1 0 0 0|0 0 1 0|3 4 5 1])"});
  D3DMATRIX world{};
  // The world matrix read back is the one built from placed: _41 is pos.x, 3, and _44 is 1.
  d3d8device_GetTransform(D3DTS_WORLD, &world);
  EXPECT_EQ(world._41, 3.0f);
  EXPECT_EQ(world._44, 1.0f);
}

// Both world wrappers share one cached world matrix, so each switch between them sends a call:
// direct, placed, direct, identity make four; the final null in SetTransform is the identity just
// sent and is skipped.
TEST_F(WrapperTest, BothWorldWrappersSeeEachOthersMatrices) {
  const D3DMATRIX direct = Numbered(2.0f);
  Matrix placed{};
  placed.right.x = placed.up.y = placed.at.z = 2.0f;
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_WORLD, &direct), TRUE);
  EXPECT_EQ(d3d8device_SetTransformWorld(&placed), TRUE);
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_WORLD, &direct), TRUE);
  EXPECT_EQ(d3d8device_SetTransformWorld(nullptr), TRUE);
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_WORLD, nullptr), TRUE);
  EXPECT_EQ(Count("SetTransform(256,"), 4u) << "the last one finds the identity already sent";
  D3DMATRIX onDevice{};
  device()->GetTransform(D3DTS_WORLD, &onDevice);
  EXPECT_EQ(onDevice._11, 1.0f);
  EXPECT_EQ(onDevice._12, 0.0f);
}

// A repeat of an equal material is skipped; changing Power alone, from 8 to 9, makes the second
// call.
TEST_F(WrapperTest, MaterialsAreComparedWordForWord) {
  D3DMATERIAL8 m{};
  m.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
  m.Power = 8.0f;
  EXPECT_EQ(d3d8device_SetMaterial(&m), TRUE);
  EXPECT_EQ(d3d8device_SetMaterial(&m), TRUE);
  m.Power = 9.0f;
  EXPECT_EQ(d3d8device_SetMaterial(&m), TRUE);
  EXPECT_EQ(Count("SetMaterial("), 2u);
}

// colour is RGBA bytes; the cases show the first properties value scaling the ambient light and
// the third scaling the diffuse; modulate chooses whether colour multiplies both; diffuse and
// ambient are the expected material.
struct SurfaceCase {
  const char* name;
  uint8_t colour[4];
  SurfaceProperties properties;
  int32_t modulate;
  D3DCOLORVALUE diffuse, ambient;
};

// Lets failure messages name the case.
std::ostream& operator<<(std::ostream& out, const SurfaceCase& c) { return out << c.name; }

class SurfacePropertiesTest : public WrapperTest, public ::testing::WithParamInterface<SurfaceCase> {};

// AmbientLightColour is a global, so it is set to known values just for the call and restored
// straight after, keeping other tests unaffected.
TEST_P(SurfacePropertiesTest, MaterialFromColourAndCoefficients) {
  const float saved[4] = {AmbientLightColour[0], AmbientLightColour[1], AmbientLightColour[2], AmbientLightColour[3]};
  AmbientLightColour[0] = 0.5f;
  AmbientLightColour[1] = 0.25f;
  AmbientLightColour[2] = 1.0f;
  const SurfaceCase& c = GetParam();
  EXPECT_EQ(d3d8device_SetSurfaceProperties(c.colour, &c.properties, c.modulate), TRUE);
  std::memcpy(AmbientLightColour, saved, sizeof saved);
  D3DMATERIAL8 m{};
  ASSERT_EQ(device()->GetMaterial(&m), D3D_OK);
  EXPECT_NEAR(m.Diffuse.r, c.diffuse.r, 1e-6f);
  EXPECT_NEAR(m.Diffuse.g, c.diffuse.g, 1e-6f);
  EXPECT_NEAR(m.Diffuse.b, c.diffuse.b, 1e-6f);
  EXPECT_NEAR(m.Diffuse.a, c.diffuse.a, 1e-6f);
  EXPECT_NEAR(m.Ambient.r, c.ambient.r, 1e-6f);
  EXPECT_NEAR(m.Ambient.g, c.ambient.g, 1e-6f);
  EXPECT_NEAR(m.Ambient.b, c.ambient.b, 1e-6f);
  EXPECT_NEAR(m.Ambient.a, c.ambient.a, 1e-6f);
  // In every case the specular alpha comes out as 1 and Power as 0.
  EXPECT_EQ(m.Specular.a, 1.0f);
  EXPECT_EQ(m.Power, 0.0f);
  // The same again sends nothing.
  Trace();
  AmbientLightColour[0] = 0.5f;
  AmbientLightColour[1] = 0.25f;
  AmbientLightColour[2] = 1.0f;
  EXPECT_EQ(d3d8device_SetSurfaceProperties(c.colour, &c.properties, c.modulate), TRUE);
  std::memcpy(AmbientLightColour, saved, sizeof saved);
  EXPECT_EQ(Count("SetMaterial("), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfacePropertiesTest,
    ::testing::Values(
        SurfaceCase{"Modulated", {255, 128, 0, 51}, {0.5f, 0.0f, 0.8f}, 1,
                    {0.8f, 0.8f * 128 / 255, 0.0f, 0.2f}, {0.5f * 0.5f, 0.5f * 0.25f * 128 / 255, 0.0f, 0.2f}},
        SurfaceCase{"WhiteIsNotModulated", {255, 255, 255, 255}, {0.5f, 0.0f, 0.8f}, 1,
                    {0.8f, 0.8f, 0.8f, 1.0f}, {0.25f, 0.125f, 0.5f, 1.0f}},
        SurfaceCase{"UnitAmbientTakesTheLight", {10, 20, 30, 40}, {1.0f, 0.0f, 0.6f}, 0,
                    {0.6f, 0.6f, 0.6f, 1.0f}, {0.5f, 0.25f, 1.0f, 1.0f}}),
    [](const ::testing::TestParamInfo<SurfaceCase>& info) { return std::string(info.param.name); });

// The baseline light each change case starts from: a point light of range 100.
D3DLIGHT8 PointLight() {
  D3DLIGHT8 l{};
  l.Type = D3DLIGHT_POINT;
  l.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
  l.Position = {1.0f, 2.0f, 3.0f};
  l.Range = 100.0f;
  l.Attenuation0 = 1.0f;
  return l;
}

// change edits a copy of the baseline; sent says whether the wrapper must send the edited light
// again.
struct LightChange {
  const char* name;
  void (*change)(D3DLIGHT8&);
  bool sent;
};

std::ostream& operator<<(std::ostream& out, const LightChange& c) { return out << c.name; }

class LightChangeTest : public WrapperTest, public ::testing::WithParamInterface<LightChange> {};

// Sets the baseline at index 0, applies the change and sets it again, expecting a second SetLight
// only where the change would light differently.
TEST_P(LightChangeTest, ALightIsSentAgainWhenItWouldLightDifferently) {
  D3DLIGHT8 light = PointLight();
  ASSERT_EQ(d3d8device_SetLight(0, &light), TRUE);
  GetParam().change(light);
  ASSERT_EQ(d3d8device_SetLight(0, &light), TRUE);
  EXPECT_EQ(Count("SetLight("), GetParam().sent ? 2u : 1u);
  // Whether or not it was sent, the light cached at index 0 counts as similar to the edited one.
  EXPECT_EQ(d3d8device_FindSimilarLight(&light), 0);
}

// The diffuse alpha and a point light's direction are not worth a resend; colours, position,
// attenuation, and a spot light's falloff are.
INSTANTIATE_TEST_SUITE_P(
    Fields, LightChangeTest,
    ::testing::Values(LightChange{"Same", [](D3DLIGHT8&) {}, false},
                      LightChange{"DiffuseAlphaOnly", [](D3DLIGHT8& l) { l.Diffuse.a = 0.0f; }, false},
                      LightChange{"Diffuse", [](D3DLIGHT8& l) { l.Diffuse.g = 0.0f; }, true},
                      LightChange{"Position", [](D3DLIGHT8& l) { l.Position.z = 0.0f; }, true},
                      LightChange{"Attenuation", [](D3DLIGHT8& l) { l.Attenuation1 = 0.5f; }, true},
                      LightChange{"Specular", [](D3DLIGHT8& l) { l.Specular.r = 1.0f; }, true},
                      LightChange{"Ambient", [](D3DLIGHT8& l) { l.Ambient.b = 1.0f; }, true},
                      LightChange{"DirectionOfAPointLight", [](D3DLIGHT8& l) { l.Direction.x = 1.0f; }, false},
                      LightChange{"SpotFalloff",
                                  [](D3DLIGHT8& l) {
                                    l.Type = D3DLIGHT_SPOT;
                                    l.Falloff = 2.0f;
                                  },
                                  true}),
    [](const ::testing::TestParamInfo<LightChange>& info) { return std::string(info.param.name); });

// Reading an index never set returns TRUE with a zeroed light, and enabling it sends nothing.
TEST_F(WrapperTest, LightCacheGrowsEnablesAndAnswersForUnknownIndices) {
  D3DLIGHT8 out{};
  out.Range = 5.0f;
  EXPECT_EQ(d3d8device_GetLight(3, &out), TRUE);
  EXPECT_EQ(out.Range, 0.0f) << "zero bytes for an index never set";
  EXPECT_EQ(d3d8device_EnableLight(3, TRUE), TRUE);
  EXPECT_EQ(Count("LightEnable("), 0u) << "nothing for an index never set";
  D3DLIGHT8 light = PointLight();
  ASSERT_EQ(d3d8device_SetLight(3, &light), TRUE);
  // Setting index 3 grows the cache to four entries; index 1, never set, stays disabled.
  EXPECT_EQ(d3d8driver.lightCount, 4);
  EXPECT_EQ(d3d8driver.lights[1].enabled, 0u);
  // The second enable finds index 3 already enabled, so only one LightEnable is traced.
  EXPECT_EQ(d3d8device_EnableLight(3, TRUE), TRUE);
  EXPECT_EQ(d3d8device_EnableLight(3, TRUE), TRUE);
  EXPECT_EQ(Calls("LightEnable("), std::vector<std::string>{"LightEnable(3,1)"});
  EXPECT_EQ(d3d8device_GetLight(3, &out), TRUE);
  EXPECT_EQ(out.Range, 100.0f);
  EXPECT_EQ(d3d8device_SetLightAlways(3, &light), TRUE);
  // The SetLight from above left the trace with the LightEnable look, so this one call is
  // SetLightAlways sending a light equal to the cached one.
  EXPECT_EQ(Count("SetLight("), 1u);
  EXPECT_EQ(d3d8device_FindSimilarLight(&light), 3);
  light.Range = 1.0f;
  // Range is among the compared fields, so with range 1 no cached light matches and -1 comes back.
  EXPECT_EQ(d3d8device_FindSimilarLight(&light), -1);
}

// Calls the device refused leave the caches as they were, so the next equal call is sent.
TEST_F(WrapperTest, RefusedCallsAreNotCached) {
  // 1200 bytes hold 100 XYZ vertices of 12 bytes each.
  IDirect3DVertexBuffer8* buffer = nullptr;
  ASSERT_EQ(d3d8device_DynamicVertexBufferCreate(D3DFVF_XYZ, 1200, &buffer), TRUE);
  // Stream 1 is refused, yet both calls are traced, so the refused one reached the device and was
  // not taken into the cache.
  EXPECT_EQ(d3d8device_SetStreamSource(1, buffer, 12), FALSE) << "the device offers one stream";
  EXPECT_EQ(d3d8device_SetStreamSource(0, buffer, 12), TRUE);
  EXPECT_EQ(Count("SetStreamSource("), 2u);

  D3DLIGHT8 light = PointLight();
  ASSERT_EQ(d3d8device_SetLight(0, &light), TRUE);
  D3DLIGHT8 invalid = light;
  // The device refuses light type 7, and the cache keeps the point light set just before.
  invalid.Type = static_cast<D3DLIGHTTYPE>(7);
  EXPECT_EQ(d3d8device_SetLight(0, &invalid), FALSE);
  D3DLIGHT8 cached{};
  d3d8device_GetLight(0, &cached);
  EXPECT_EQ(cached.Type, D3DLIGHT_POINT);

  // The reserved FVF bit makes the device refuse the shader; the refused call and the first XYZ
  // one make two, and the XYZ repeat is skipped.
  EXPECT_EQ(d3d8device_SetVertexShader(D3DFVF_XYZ | D3DFVF_RESERVED0), FALSE);
  EXPECT_EQ(d3d8device_SetVertexShader(D3DFVF_XYZ), TRUE);
  EXPECT_EQ(d3d8device_SetVertexShader(D3DFVF_XYZ), TRUE);
  EXPECT_EQ(Count("SetVertexShader("), 2u);
  // Unbinds the stream before the buffer goes back to the dynamic pool.
  d3d8device_SetStreamSource(0, nullptr, 0);
  d3d8device_DynamicVertexBufferDestroy(buffer);
}

TEST_F(WrapperTest, UserMemoryDrawsUnbindStreamAndIndicesFirst) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
  ASSERT_EQ(d3d8device_DynamicVertexBufferCreate(D3DFVF_XYZ | D3DFVF_DIFFUSE, 1600, &buffer), TRUE);
  // An index buffer for six indices.
  ASSERT_EQ(d3d8device_IndexBufferCreate(6, &indices), TRUE);
  EXPECT_EQ(d3d8device_SetStreamSource(0, buffer, 16), TRUE);
  EXPECT_EQ(d3d8device_SetIndices(indices, 0), TRUE);
  EXPECT_EQ(d3d8device_SetIndices(indices, 0), TRUE);
  EXPECT_EQ(d3d8device_SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), TRUE);
  struct Vertex {
    float x, y, z;
    DWORD colour;
  } vertices[3] = {{0, 0, 0, 0xFFFFFFFF}, {1, 0, 0, 0xFFFFFFFF}, {0, 1, 0, 0xFFFFFFFF}};
  ASSERT_EQ(device()->BeginScene(), D3D_OK);
  EXPECT_EQ(d3d8device_DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, vertices, sizeof(Vertex)), TRUE);
  EXPECT_EQ(device()->EndScene(), D3D_OK);
  // Keeps only the stream, index and user-memory draw calls, cut to their names at the opening
  // bracket.
  const std::vector<std::string> trace = Trace();
  std::vector<std::string> binds;
  for (const std::string& line : trace) {
    if (line.rfind("SetIndices(", 0) == 0 || line.rfind("SetStreamSource(", 0) == 0 ||
        line.rfind("DrawPrimitiveUP(", 0) == 0) {
      binds.push_back(line.substr(0, line.find('(')));
    }
  }
  // The first pair is the binds made above, the 556 repeat having been skipped; the second pair is
  // the wrapper unbinding both before DrawPrimitiveUP.
  EXPECT_EQ(binds, (std::vector<std::string>{"SetStreamSource", "SetIndices", "SetStreamSource", "SetIndices",
                                              "DrawPrimitiveUP"}));
  // The next bind of the old buffers is sent again.
  EXPECT_EQ(d3d8device_SetIndices(indices, 0), TRUE);
  // The draw left the cache knowing no indices are bound, so rebinding the old buffer is sent.
  EXPECT_EQ(Count("SetIndices("), 1u);
  d3d8device_SetIndices(nullptr, 0);
  d3d8device_DynamicVertexBufferDestroy(buffer);
  indices->Release();
}

// count is the vertex count passed; primitives and upPrimitives are the primitive counts expected
// in the DrawPrimitive and DrawPrimitiveUP calls.
struct PrimitiveCase {
  D3DPRIMITIVETYPE type;
  UINT count;
  UINT primitives;    // DrawPrimitive
  UINT upPrimitives;  // DrawPrimitiveUP
};

std::ostream& operator<<(std::ostream& out, const PrimitiveCase& c) {
  return out << "type " << c.type << " count " << c.count;
}

class PrimitiveCountTest : public WrapperTest, public ::testing::WithParamInterface<PrimitiveCase> {};

// Puts twelve zero vertices in a dynamic buffer and draws once from it and once from user memory,
// comparing the primitive counts in the trace.
TEST_P(PrimitiveCountTest, DrawsCountPrimitivesFromVertices) {
  const PrimitiveCase& c = GetParam();
  struct Vertex {
    float x, y, z;
  } vertices[12] = {};
  IDirect3DVertexBuffer8* buffer = nullptr;
  void* data = nullptr;
  UINT base = 0;
  ASSERT_EQ(d3d8device_DynamicVertexBufferLock(sizeof(Vertex), 12, &buffer, &data, &base), TRUE);
  std::memcpy(data, vertices, sizeof vertices);
  d3d8device_DynamicVertexBufferUnlock(buffer);
  d3d8device_SetVertexShader(D3DFVF_XYZ);
  d3d8device_SetStreamSource(0, buffer, sizeof(Vertex));
  ASSERT_EQ(device()->BeginScene(), D3D_OK);
  d3d8device_DrawPrimitive(c.type, base, c.count);
  d3d8device_DrawPrimitiveUP(c.type, c.count, vertices, sizeof(Vertex));
  device()->EndScene();
  const std::string drawn = "DrawPrimitive(" + std::to_string(c.type) + "," + std::to_string(base) + "," +
                            std::to_string(c.primitives) + ")";
  // The prefix also matches DrawPrimitiveUP, so this holds both draws, the buffer draw first.
  const std::vector<std::string> draws = Calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0], drawn);
  // For the user-memory draw only the type and primitive count at the start of the arguments are
  // checked.
  EXPECT_NE(draws[1].find("(" + std::to_string(c.type) + "," + std::to_string(c.upPrimitives) + ","),
            std::string::npos)
      << draws[1];
}

// Worked: five line-list vertices give 2 lines with one vertex left over, seven triangle-list
// vertices give 2 triangles, and a fan of five gives 3; for a point list the two draws expect 5
// and 0.
INSTANTIATE_TEST_SUITE_P(Types, PrimitiveCountTest,
                         ::testing::Values(PrimitiveCase{D3DPT_POINTLIST, 5, 5, 0},
                                           PrimitiveCase{D3DPT_LINELIST, 5, 2, 2},
                                           PrimitiveCase{D3DPT_LINESTRIP, 5, 4, 4},
                                           PrimitiveCase{D3DPT_TRIANGLELIST, 7, 2, 2},
                                           PrimitiveCase{D3DPT_TRIANGLESTRIP, 6, 4, 4},
                                           PrimitiveCase{D3DPT_TRIANGLEFAN, 5, 3, 3}));

// SetSrcBlend only records the state; the draw must send it first, seen as SetRenderState(19,2),
// D3DRS_SRCBLEND with D3DBLEND_ONE, ahead of the draw.
TEST_F(WrapperTest, DrawsFlushTheDeferredStatesFirst) {
  d3d8rendst_SetSrcBlend(D3DBLEND_ONE);
  struct Vertex {
    float x, y, z;
  } vertices[3] = {};
  d3d8device_SetVertexShader(D3DFVF_XYZ);
  ASSERT_EQ(device()->BeginScene(), D3D_OK);
  d3d8device_DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3, vertices, sizeof(Vertex));
  device()->EndScene();
  const std::vector<std::string> trace = Trace();
  // Gives the index of the first trace line with the prefix, or -1 when none has it.
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  // Checked first so the ordering below never compares against -1.
  ASSERT_GE(at("SetRenderState(19,2)"), 0);
  EXPECT_LT(at("SetRenderState(19,2)"), at("DrawPrimitiveUP("));
}

// ---------------------------------------------------------------------------------------------
// Dynamic vertex buffers

// The offset, size and flags of each vertex-buffer lock in the trace since the last look.
std::vector<std::string> LockCalls(const std::vector<std::string>& trace) {
  // Keeps what follows the first comma of each lock line, its offset, size and flags, such as
  // "0,1000,0x2800)".
  std::vector<std::string> locks;
  for (const std::string& line : trace) {
    if (line.rfind("VertexBuffer::Lock(", 0) == 0) locks.push_back(line.substr(line.find(',') + 1));
  }
  return locks;
}

// 125 vertices of 8 bytes are 1000 bytes locked at 0 with D3DLOCK_DISCARD and D3DLOCK_NOSYSLOCK
// (0x2800). For stride 32 the offset rounds up to 1024, base 1024/32 = 32, locked with
// D3DLOCK_NOOVERWRITE and D3DLOCK_NOSYSLOCK (0x1800), and the buffer offset moves to 1024 + 3200.
TEST_F(WrapperTest, LocksAppendAtWholeVerticesWithoutOverwritingAndDiscardFromTheStart) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  void* data = nullptr;
  // Starts at 99 so the test shows the lock writes base.
  UINT base = 99;
  ASSERT_EQ(d3d8device_DynamicVertexBufferLock(8, 125, &buffer, &data, &base), TRUE);  // 1000 bytes
  EXPECT_EQ(base, 0u);
  EXPECT_EQ(buffer, d3d8driver.lockBuffers[0].buffer);
  d3d8device_DynamicVertexBufferUnlock(buffer);
  ASSERT_EQ(d3d8device_DynamicVertexBufferLock(32, 100, &buffer, &data, &base), TRUE);
  EXPECT_EQ(base, 32u) << "1000 rounded up to 1024, a multiple of 32";
  EXPECT_EQ(d3d8driver.lockBuffers[0].offset, 1024u + 3200u);
  d3d8device_DynamicVertexBufferUnlock(buffer);
  EXPECT_EQ(LockCalls(Trace()), (std::vector<std::string>{"0,1000,0x2800)", "1024,3200,0x1800)"}));
}

TEST_F(WrapperTest, ALockTheBufferRefusesFails) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  // Starts non-null so the test sees a refused lock write null; only one lock is made to fail, so
  // the retry succeeds.
  void* data = reinterpret_cast<void*>(1);
  UINT base = 0;
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  EXPECT_EQ(d3d8device_DynamicVertexBufferLock(16, 4, &buffer, &data, &base), FALSE);
  EXPECT_EQ(data, nullptr);
  ASSERT_EQ(d3d8device_DynamicVertexBufferLock(16, 4, &buffer, &data, &base), TRUE);
  EXPECT_NE(data, nullptr);
  d3d8device_DynamicVertexBufferUnlock(buffer);
}

TEST_F(WrapperTest, AFullBufferMovesToAnotherWithRoomThenWraps) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  void* data = nullptr;
  UINT base = 0;
  // One vertex short of a full buffer, so a second lock of the same size cannot fit behind the
  // first.
  const UINT most = D3D8_LOCK_BUFFER_SIZE / 16 - 1;
  // Each lock moves on to the next buffer, starting from its beginning, and after four buffers the
  // wrapper comes back to buffer 0 from its start.
  for (int expected : {0, 1, 2, 3, 0}) {
    ASSERT_EQ(d3d8device_DynamicVertexBufferLock(16, most, &buffer, &data, &base), TRUE);
    EXPECT_EQ(d3d8driver.currentLockBuffer, expected);
    EXPECT_EQ(base, 0u);
    d3d8device_DynamicVertexBufferUnlock(buffer);
  }
  // Buffer 0 was used again from its start; 16 more bytes still fit at its end.
  ASSERT_EQ(d3d8device_DynamicVertexBufferLock(16, 1, &buffer, &data, &base), TRUE);
  EXPECT_EQ(d3d8driver.currentLockBuffer, 0);
  EXPECT_EQ(base, most);
  d3d8device_DynamicVertexBufferUnlock(buffer);
}

TEST_F(WrapperTest, ALockLargerThanTheBufferGrowsIt) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  void* data = nullptr;
  UINT base = 7;
  // Ten vertices more than a buffer holds, so no lock buffer is large enough.
  const UINT vertices = D3D8_LOCK_BUFFER_SIZE / 32 + 10;
  ASSERT_EQ(d3d8device_DynamicVertexBufferLock(32, vertices, &buffer, &data, &base), TRUE);
  EXPECT_EQ(base, 0u);
  const D3D8LockBuffer& lb = d3d8driver.lockBuffers[d3d8driver.currentLockBuffer];
  // The current lock buffer is replaced by one of exactly the request, vertices × 32 bytes, in the
  // default pool and marked write-only and dynamic, and it is locked from 0 with discard.
  EXPECT_EQ(lb.size, vertices * 32);
  EXPECT_EQ(lb.buffer, buffer);
  D3DVERTEXBUFFER_DESC desc{};
  buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Size, vertices * 32);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
  d3d8device_DynamicVertexBufferUnlock(buffer);
  EXPECT_EQ(LockCalls(Trace()), std::vector<std::string>{"0," + std::to_string(vertices * 32) + ",0x2800)"});
}

// A destroyed dynamic buffer goes back to a pool; a request of the same format and size gets that
// very buffer with no device call, and destroying null is refused.
TEST_F(WrapperTest, PoolReusesAFreeBufferOfTheSameFormatAndSize) {
  IDirect3DVertexBuffer8* first = nullptr;
  IDirect3DVertexBuffer8* second = nullptr;
  ASSERT_EQ(d3d8device_DynamicVertexBufferCreate(D3DFVF_XYZ, 2400, &first), TRUE);
  IDirect3DVertexBuffer8* made = first;
  EXPECT_EQ(d3d8device_DynamicVertexBufferDestroy(first), TRUE);
  EXPECT_EQ(d3d8device_DynamicVertexBufferDestroy(nullptr), FALSE);
  Trace();
  ASSERT_EQ(d3d8device_DynamicVertexBufferCreate(D3DFVF_XYZ, 2400, &second), TRUE);
  EXPECT_EQ(second, made);
  EXPECT_EQ(Count("CreateVertexBuffer("), 0u);
  d3d8device_DynamicVertexBufferDestroy(second);
  // A different size takes the largest free record and makes a new buffer for it.
  ASSERT_EQ(d3d8device_DynamicVertexBufferCreate(D3DFVF_XYZ, 1200, &second), TRUE);
  // 1200 bytes, usage 0x208 (D3DUSAGE_WRITEONLY with D3DUSAGE_DYNAMIC), FVF 0x2 (D3DFVF_XYZ),
  // default pool.
  EXPECT_EQ(Calls("CreateVertexBuffer("), std::vector<std::string>{"CreateVertexBuffer(1200,0x208,0x2,0)"});
  d3d8device_DynamicVertexBufferDestroy(second);
}

TEST_F(WrapperTest, ShaderCreationTheDeviceRefusesKeepsNoRecord) {
  // A declaration holding only the end token; both creations fail and leave the shader lists
  // empty.
  const DWORD declaration[] = {0xFFFFFFFF};
  DWORD handle = 5;
  EXPECT_EQ(d3d8device_CreateVertexShader(declaration, nullptr, &handle, 0), FALSE);
  EXPECT_EQ(d3d8driver.vertexShaders, nullptr);
  EXPECT_EQ(d3d8device_CreatePixelShader(declaration, &handle), FALSE);
  EXPECT_EQ(d3d8driver.pixelShaders, nullptr);
  // An equal pixel-shader repeat is skipped, so only one call is counted.
  EXPECT_EQ(d3d8device_SetPixelShader(0), TRUE);
  EXPECT_EQ(d3d8device_SetPixelShader(0), TRUE);
  EXPECT_EQ(Count("SetPixelShader("), 1u);
}

// After GetDeviceAndResetCache, which returns the device, equal shader and view calls are sent
// again, two of each.
TEST_F(WrapperTest, GettingTheDeviceForgetsEveryCache) {
  EXPECT_EQ(d3d8device_SetVertexShader(D3DFVF_XYZ), TRUE);
  const D3DMATRIX view = Numbered(3.0f);
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_VIEW, &view), TRUE);
  EXPECT_EQ(d3d8device_GetDeviceAndResetCache(), device());
  EXPECT_EQ(d3d8device_SetVertexShader(D3DFVF_XYZ), TRUE);
  EXPECT_EQ(d3d8device_SetTransform(D3DTS_VIEW, &view), TRUE);
  size_t shaders = 0, views = 0;
  // One Trace covers the whole test, so the counts include the calls before the reset.
  for (const std::string& line : Trace()) {
    shaders += line.rfind("SetVertexShader(", 0) == 0;
    views += line.rfind("SetTransform(2,", 0) == 0;
  }
  EXPECT_EQ(shaders, 2u);
  EXPECT_EQ(views, 2u);
}

// The device judges the stages it holds, so the pending ones are sent first; an adapter without
// modulate 2x refuses a stage that asks for it until the stage is switched off again.
TEST_F(DriverTest, ValidationSendsThePendingStagesAndAnswersFromTheCaps) {
  // The scripted adapter lacks modulate 2x among its texture-op caps, and Start uses it.
  D3D8Adapter adapter = BaseAdapter();
  adapter.caps.TextureOpCaps &= ~D3DTEXOPCAPS(D3DTOP_MODULATE2X);
  Script({adapter});
  ASSERT_TRUE(Start());
  DWORD passes = 7;
  EXPECT_EQ(d3d8device_ValidateDevice(&passes), TRUE);
  EXPECT_EQ(passes, 1u);
  struct Case {
    DWORD op;
    int32_t valid;
  } cases[] = {{D3DTOP_MODULATE2X, FALSE}, {D3DTOP_ADD, TRUE}, {D3DTOP_MODULATE2X, FALSE}, {D3DTOP_DISABLE, TRUE}};
  for (const Case& c : cases) {
    d3d8rendst_SetTextureStageState(1, D3DTSS_COLOROP, c.op);
    passes = 7;
    EXPECT_EQ(d3d8device_ValidateDevice(&passes), c.valid) << c.op;
    EXPECT_EQ(passes, c.valid ? 1u : 0u) << c.op;
    EXPECT_EQ(DeviceStageState(1, D3DTSS_COLOROP), c.op) << "sent before the device was asked";
  }
  // A null passes pointer is accepted.
  EXPECT_EQ(d3d8device_ValidateDevice(nullptr), TRUE);
  Trace();
  d3d8device_ValidateDevice(nullptr);
  // With nothing pending, validation makes a single device call and sends no stage states first.
  EXPECT_EQ(Calls("ValidateDevice("), std::vector<std::string>{"ValidateDevice()"});
}

// ---------------------------------------------------------------------------------------------
// Frustum tests

// A box frustum from -10 to 10 on every axis, normals pointing out.
RenderCamera BoxCamera() {
  // Each plane lies at distance 10 along an outward axis normal; the closest flags follow the sign
  // of each normal component, so the -x plane gets closestX false.
  RenderCamera camera{};
  const V3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    FrustumPlane& p = camera.frustumPlanes[i];
    p.normal = normals[i];
    p.distance = 10.0f;
    p.closestX = normals[i].x >= 0;
    p.closestY = normals[i].y >= 0;
    p.closestZ = normals[i].z >= 0;
  }
  return camera;
}

// inside is the expected result of the whole-sphere test.
struct SphereCase {
  Sphere sphere;
  int32_t inside;
};

class SphereFrustumTest : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereFrustumTest, WhollyInsideOnly) {
  const RenderCamera camera = BoxCamera();
  EXPECT_EQ(d3d8device_CameraIsSphereFullyInsideFrustum(&camera, &GetParam().sphere), GetParam().inside);
}

// A sphere at x 8 with radius 2 just reaches 10 and counts as inside; at 8.5, or at y -9 with
// radius 2, it crosses a plane, and one far outside at z 30 is also FALSE.
INSTANTIATE_TEST_SUITE_P(Spheres, SphereFrustumTest,
                         ::testing::Values(SphereCase{{{0, 0, 0}, 1}, TRUE}, SphereCase{{{8, 0, 0}, 2}, TRUE},
                                           SphereCase{{{8.5f, 0, 0}, 2}, FALSE},
                                           SphereCase{{{0, -9, 0}, 2}, FALSE},
                                           SphereCase{{{0, 0, 30}, 1}, FALSE}));

// inside is the expected result of the whole-box test.
struct BoxCase {
  BoundingBox box;
  int32_t inside;
};

class BoxFrustumTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxFrustumTest, WhollyInsideOnly) {
  const RenderCamera camera = BoxCamera();
  EXPECT_EQ(d3d8device_CameraIsBBoxFullyInsideFrustum(&camera, &GetParam().box), GetParam().inside);
}

// Corners are given larger then smaller; a box touching ±10 counts as inside, while x 11 or z -13
// sticks out.
INSTANTIATE_TEST_SUITE_P(Boxes, BoxFrustumTest,
                         ::testing::Values(BoxCase{{{1, 2, 3}, {-1, -2, -3}}, TRUE},
                                           BoxCase{{{10, 10, 10}, {-10, -10, -10}}, TRUE},
                                           BoxCase{{{11, 2, 3}, {-1, -2, -3}}, FALSE},
                                           BoxCase{{{1, 2, 3}, {-1, -2, -13}}, FALSE}));

}  // namespace
}  // namespace d3d8drivertest
