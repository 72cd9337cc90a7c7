// The material-effects pipelines and their render callback on the Direct3D 8 stand-in: which
// road each effect takes on which device, the states each pass draws with, and the states every
// road leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "facet/core/bapipe.h"
#include "facet/core/baresour.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/plugin/rpmatfx_d3d8_fixture.h"
#include "facet/world/bamateri.h"
#include "facet/world/bapipew.h"
#include "facet/world/balight.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/core/baframe.h"
#include "facet/world/d3d8lights.h"

namespace {

// Normals, prelit colours and one texture set. TEXTURED_ONLY lacks prelit colours, which decides
// whether unlit meshes draw black.
constexpr uint32_t PRELIT_TEXTURED = GEOMETRY_NORMALS | GEOMETRY_PRELIT | GEOMETRY_TEXTURED;
constexpr uint32_t TEXTURED_ONLY = GEOMETRY_NORMALS | GEOMETRY_TEXTURED;

// Counts the lines isDraw accepts, one per DrawPrimitive or DrawIndexedPrimitive call.
size_t drawCount(const std::vector<std::string>& trace) {
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), isDraw));
}

size_t linesStarting(const std::vector<std::string>& trace, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(
      trace.begin(), trace.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// The effect settings of one material, made on a fresh material of the fixture.
struct EffectSetup {
  const char* what;
  uint32_t type;
  // Environment coefficient. Aggregate initialisers give it third, after the name and the type.
  float coefficient = 0.5f;       // environment
  // Dual blend factors. On the two-pass road they become the device's source and destination
  // blend.
  uint32_t src = 0, dst = 0;      // dual
  bool bumped = false;            // bump: a height texture given, so a bumped texture is built
  // False leaves the environment or dual setup with a null texture.
  bool effectTexture = true;      // environment or dual texture present
  uint32_t effectFormat = 0x600;  // its raster format
  // False draws the material with no texture of its own.
  bool base = true;               // the material has a texture of its own
};

class EffectRoadTest : public EffectsOnD3D8Test {
 protected:
  // Builds a material with one effect. Environment types get the coefficient and the effect
  // texture, dual gets the texture and the two factors, and bump types get a bumped texture only
  // when asked. The effect texture is made even for types that don't use it; it stays recorded and
  // is freed at tear-down.
  Material* effectMaterial(const EffectSetup& s, Texture* base) {
    Material* m = material(base);
    rpmatfx_MaterialSetEffects(m, s.type);
    Texture* effect = s.effectTexture ? solidTexture(0xFF204060, s.effectFormat) : nullptr;
    if (s.type == MATFX_ENVMAP || s.type == MATFX_BUMPENVMAP) {
      rpmatfx_MaterialSetupEnvMap(m, effect, nullptr, FALSE, s.coefficient);
    }
    if (s.type == MATFX_DUAL) rpmatfx_MaterialSetupDualTexture(m, effect, s.src, s.dst);
    if ((s.type == MATFX_BUMPMAP || s.type == MATFX_BUMPENVMAP) && s.bumped) {
      // A bumped texture as the plugin builds them: the colours with the heights in alpha.
      MatFXEffect* slot = matfx::findEffect(m, MATFX_BUMPMAP);
      Texture* bumped = solidTexture(0x80C0A060, 0x500);
      EXPECT_TRUE(slot != nullptr && bumped != nullptr) << s.what;
      if (slot != nullptr && bumped != nullptr) {
        // An extra reference is taken because the slot now holds the texture as well as the
        // fixture's list. The coefficient is stored negated, and invBumpWidth is one over the
        // texture's 8-pixel size.
        ++bumped->refCount;
        slot->bumpMap.bumpedTexture = bumped;
        slot->bumpMap.coefficient = -0.5f;
        slot->bumpMap.invBumpWidth = 1.0f / 8.0f;
      }
    }
    return m;
  }
  // One mesh of the material over a textured, prelit strip, drawn lit.
  std::vector<DrawState> drawOne(const EffectSetup& s, std::vector<std::string>* traceOut = nullptr) {
    // A base texture is always given here. The strip is textured and prelit, and it is rendered
    // lit with its own flags.
    Material* m = effectMaterial(s, solidTexture(0xFF406080));
    ResEntry* entry = instanced({m}, PRELIT_TEXTURED);
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) return {};
    // The snapshot is taken after instancing, so the draws start from what the device held just
    // before the callback.
    const DrawState before = deviceStates(device());
    const std::vector<std::string> trace = render(entry, true, geometry_->flags);
    if (traceOut != nullptr) *traceOut = trace;
    return drawsOf(trace, before);
  }
};

// Kind 1 holds the atomic all-in-one node and kind 2 the world-sector one. Each renders through
// the effects callback, instances through the matching default callback and keeps a lighting
// callback.
TEST_F(EffectRoadTest, ThePipelinesHoldTheAllInOneNodesDrawingThroughTheEffects) {
  struct Case {
    int32_t kind;
    const char* node;
    AllInOneInstanceCallBack instance;
  } cases[] = {{1, "nodeD3D8AtomicAllInOne.csl", nodeD3D8AtomicAllInOne_InstanceCallBack},
               {2, "nodeD3D8WorldSectorAllInOne.csl", nodeD3D8WorldSectorAllInOne_InstanceCallBack}};
  for (const Case& c : cases) {
    Pipeline* pipeline = effectPipesD3D8_GetPipeline(c.kind);
    ASSERT_NE(pipeline, nullptr) << c.kind;
    EXPECT_EQ(pipeline->pluginId, PLUGIN_ID_MATFX);
    PipelineNode* node = bapipe_PipelineFindNamedNode(pipeline, c.node, nullptr, nullptr);
    ASSERT_NE(node, nullptr) << c.node;
    EXPECT_EQ(D3D8pipe_GetNodeRenderCallBack(node), effectPipesD3D8_RenderCallBack);
    EXPECT_EQ(D3D8pipe_GetNodeInstanceCallBack(node), c.instance);
    EXPECT_NE(D3D8pipe_GetNodeLightingCallBack(node), nullptr);
  }
  // The two kinds are distinct pipelines, and kinds 0 and 3 give none.
  EXPECT_NE(effectPipesD3D8_GetPipeline(1), effectPipesD3D8_GetPipeline(2));
  EXPECT_EQ(effectPipesD3D8_GetPipeline(0), nullptr);
  EXPECT_EQ(effectPipesD3D8_GetPipeline(3), nullptr);
  // The world's own pipelines keep the default callback.
  EXPECT_EQ(D3D8pipe_GetNodeRenderCallBack(atomicNode()), D3D8pipe_DefaultRenderCallBack);

  // Enabling effects on an atomic returns it and moves it onto the kind-1 pipeline.
  auto atomic = owned(baclump_CreateAtomic());
  EXPECT_EQ(rpmatfx_AtomicEnableEffects(atomic.get()), atomic.get());
  EXPECT_EQ(atomic->pipeline, effectPipesD3D8_GetPipeline(1));
}

TEST_F(EffectRoadTest, OnlyBumpMaterialsCountAsBumpMapped) {
  EXPECT_FALSE(effectPipesD3D8_MaterialIsBumpMapped(nullptr));
  // Only types 1 and 3 report bump-mapped. A null material and a material never given effects
  // report no.
  for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u}) {
    Material* m = material();
    rpmatfx_MaterialSetEffects(m, type);
    EXPECT_EQ(effectPipesD3D8_MaterialIsBumpMapped(m), type == 1 || type == 3 ? TRUE : FALSE) << type;
  }
  EXPECT_FALSE(effectPipesD3D8_MaterialIsBumpMapped(material()));
}

// The skin asks about every mesh's material, with or without the effects plugin; an engine
// without it answers no even where an earlier engine's attach left the plugin's offset behind.
TEST_F(WorldOnD3D8Test, WithoutTheEffectsPluginNoMaterialIsBumpMapped) {
  // The offset is pointed at the material's colour, filled with nonzero bytes, so reading through
  // it would find something set. It is put back afterwards, which is reached because EXPECT
  // doesn't end the test.
  const int32_t kept = matfx::module.materialOffset;
  matfx::module.materialOffset = static_cast<int32_t>(offsetof(Material, color));
  auto m = owned(bamateri_Create());
  m->color = {0x11, 0x22, 0x33, 0x44};
  EXPECT_FALSE(effectPipesD3D8_MaterialIsBumpMapped(m.get()));
  matfx::module.materialOffset = kept;
}

// The coefficient scales to 0..255 and rounds to nearest. 0.5 gives 127.5, which rounds to 128;
// just under 1/510 gives under 0.5, which rounds to 0. Values outside [0, 1] clamp, infinities
// included, and NaN gives 0.
TEST(EffectShininessTest, CoefficientsRoundToEightBitsHeldInRange) {
  struct Case {
    float coefficient;
    uint32_t shininess;
  } cases[] = {{0.0f, 0},
               {1.0f / 510.0f - 1e-6f, 0},
               {0.002f, 1},
               {0.5f, 128},
               {1.0f, 255},
               {1.5f, 255},
               {300.0f, 255},
               {-0.25f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 255},
               {-std::numeric_limits<float>::infinity(), 0}};
  for (const Case& c : cases) EXPECT_EQ(effectPipesD3D8_Shininess(c.coefficient), c.shininess) << c.coefficient;
}

// A coefficient whose rounded strength is 0, NaN included, draws the mesh alone with stage 1
// disabled and empty. 0.002, which is 0.51 before rounding, is enough to reflect.
TEST_F(EffectRoadTest, AnEnvironmentTooFaintToShowDrawsTheMeshPlain) {
  struct Case {
    float coefficient;
    bool reflected;
  } cases[] = {{0.0f, false}, {1.0f / 510.0f - 1e-6f, false}, {0.0019f, false}, {0.002f, true}, {0.5f, true},
               {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const Case& c : cases) {
    std::vector<std::string> trace;
    const std::vector<DrawState> draws = drawOne({"environment", MATFX_ENVMAP, c.coefficient}, &trace);
    ASSERT_EQ(draws.size(), 1u) << c.coefficient;
    // The full device reflects in the same pass, on stage 1.
    EXPECT_EQ(draws[0].tss(1, D3DTSS_COLOROP), c.reflected ? D3DTOP_MULTIPLYADD : D3DTOP_DISABLE) << c.coefficient;
    EXPECT_EQ(draws[0].tss(1, D3DTSS_TEXCOORDINDEX) == D3DTSS_TCI_CAMERASPACENORMAL, c.reflected) << c.coefficient;
    EXPECT_EQ(draws[0].texture(1) != "0", c.reflected) << c.coefficient;
    if (c.reflected) {
      const DWORD k = effectPipesD3D8_Shininess(c.coefficient);
      // The strength byte is replicated into all four channels: 0.5 gives 128, which becomes
      // 0x80808080.
      EXPECT_EQ(draws[0].rs(D3DRS_TEXTUREFACTOR), k * 0x01010101u);
      EXPECT_EQ(draws[0].tss(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL);
      // Stage 1's texture transform, one past D3DTS_TEXTURE0 at 16, carries the
      // normal-to-coordinates matrix.
      EXPECT_EQ(draws[0].transforms.at(17), NORMAL_TO_UV);
    }
    releaseMesh();
  }
}

// Three meshes, one per effect, sit on a strip without prelit colours and are rendered unlit. Each
// must draw once in black, taking the factor's colour with no texture and no second stage. The
// factor is set white beforehand, so a draw that didn't set it would show white.
TEST_F(EffectRoadTest, LightingOffOnAGeometryNotPrelitDrawsEveryMeshBlackWhateverItsEffect) {
  Texture* base = solidTexture(0xFF406080);
  Material* env = effectMaterial({"environment", MATFX_ENVMAP, 1.0f}, base);
  Material* dual = effectMaterial({"dual", MATFX_DUAL, 0.5f, 2, 2}, base);
  Material* bump = effectMaterial({"bump", MATFX_BUMPMAP, 0.5f, 0, 0, true}, base);
  ResEntry* entry = instanced({env, dual, bump}, TEXTURED_ONLY);
  ASSERT_NE(entry, nullptr);
  d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  const DrawState before = deviceStates(device());
  const std::vector<std::string> trace = render(entry, false, geometry_->flags);
  const std::vector<DrawState> draws = drawsOf(trace, before);
  ASSERT_EQ(draws.size(), 3u);
  for (const DrawState& draw : draws) {
    EXPECT_EQ(draw.rs(D3DRS_TEXTUREFACTOR), 0xFF000000u) << draw.call;
    EXPECT_EQ(draw.tss(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG2)) << draw.call;
    EXPECT_EQ(draw.tss(0, D3DTSS_COLORARG2), D3DTA_TFACTOR) << draw.call;
    EXPECT_EQ(draw.texture(0), "0") << draw.call;
    EXPECT_EQ(draw.tss(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE)) << draw.call;
    // Every draw shares the first draw's vertex shader, so the bump mesh did not switch to its own
    // vertex format.
    EXPECT_EQ(draw.vertexShader, draws[0].vertexShader) << "no bump vertices";
  }
  // This road sets no texture transform for stage 0 and no material.
  EXPECT_EQ(linesStarting(trace, "SetTransform(16,"), 0u);
  EXPECT_EQ(linesStarting(trace, "SetMaterial("), 0u);
  // Stage 0 takes the diffuse colour again.
  EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
  // Prelit, the same meshes draw their effects.
  const std::vector<std::string> prelit = render(entry, false, geometry_->flags | GEOMETRY_PRELIT);
  // The same entry with the prelit flag added takes the effect roads, giving more than one draw
  // per mesh.
  EXPECT_GT(drawCount(prelit), 3u);
}

// Without its bumped texture, a bump material draws the plain mesh, or the environment alone when
// that texture exists. With it, bump draws twice and bump-environment three times, and both use
// bump vertices.
TEST_F(EffectRoadTest, ABumpMaterialWithoutItsBumpedTextureFallsBackToTheEnvironmentOrThePlainDraw) {
  struct Case {
    EffectSetup setup;
    size_t draws;
    bool bumpVertices;
    bool environment;  // a pass with camera-space normals
  } cases[] = {
      {{"bump, no bumped texture", MATFX_BUMPMAP}, 1, false, false},
      {{"bump and environment, no bumped texture", MATFX_BUMPENVMAP, 1.0f}, 1, false, true},
      {{"bump and environment, neither texture", MATFX_BUMPENVMAP, 1.0f, 0, 0, false, false}, 1, false, false},
      {{"bump", MATFX_BUMPMAP, 0.5f, 0, 0, true}, 2, true, false},
      {{"bump and environment", MATFX_BUMPENVMAP, 1.0f, 0, 0, true}, 3, true, true},
  };
  for (const Case& c : cases) {
    const std::vector<DrawState> draws = drawOne(c.setup);
    ASSERT_EQ(draws.size(), c.draws) << c.setup.what;
    // This is the bump vertex shader handle as deviceStates and the trace print it.
    EXPECT_EQ(draws[0].vertexShader == "0x252", c.bumpVertices) << c.setup.what;
    // The mesh itself is drawn first, opaque, with its own coordinates.
    EXPECT_EQ(draws[0].tss(0, D3DTSS_TEXCOORDINDEX), 0u) << c.setup.what;
    // The first draw must not add onto the framebuffer.
    EXPECT_NE(draws[0].rs(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE)) << c.setup.what;
    bool environment = false;
    for (const DrawState& d : draws) {
      // An environment pass shows as camera-space normals on stage 0 or stage 1.
      environment = environment || (d.tss(0, D3DTSS_TEXCOORDINDEX) == D3DTSS_TCI_CAMERASPACENORMAL) ||
                    (d.tss(1, D3DTSS_TEXCOORDINDEX) == D3DTSS_TCI_CAMERASPACENORMAL);
    }
    EXPECT_EQ(environment, c.environment) << c.setup.what;
    releaseMesh();
  }
}

// The bump road fills one vertex stream with stride 44, the last argument of SetStreamSource, and
// draws twice from it. The first pass keeps colour times one minus alpha, darkening by the heights
// held in alpha. The second adds colour times alpha from coordinate set 1, with alpha testing and
// without depth writes. Depth writes are back on afterwards.
TEST_F(EffectRoadTest, TheBumpDrawDarkensByTheHeightsThenAddsTheShiftedOnes) {
  std::vector<std::string> trace;
  const std::vector<DrawState> draws = drawOne({"bump", MATFX_BUMPMAP, 0.5f, 0, 0, true}, &trace);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(linesStarting(trace, "SetStreamSource(0,"), 1u);
  EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                         [](const std::string& l) { return l.rfind("SetStreamSource(0,", 0) == 0 &&
                                                             l.find(",44)") != std::string::npos; }),
            trace.end());
  EXPECT_EQ(draws[0].rs(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(draws[0].rs(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
  EXPECT_EQ(draws[0].rs(D3DRS_ALPHATESTENABLE), 0u);
  EXPECT_EQ(draws[0].rs(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(draws[0].tss(0, D3DTSS_TEXCOORDINDEX), 0u);
  EXPECT_EQ(draws[1].rs(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(draws[1].rs(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(draws[1].rs(D3DRS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(draws[1].rs(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(draws[1].tss(0, D3DTSS_TEXCOORDINDEX), 1u);
  EXPECT_EQ(DeviceRenderState(D3DRS_ZWRITEENABLE), 1u);
}

TEST_F(EffectRoadTest, AFailedVertexLockSkipsTheBumpMesh) {
  Material* m = effectMaterial({"bump", MATFX_BUMPMAP, 0.5f, 0, 0, true}, solidTexture(0xFF406080));
  ResEntry* entry = instanced({m}, PRELIT_TEXTURED);
  ASSERT_NE(entry, nullptr);
  // One buffer lock is made to fail, and the bump mesh then draws nothing, not even its plain
  // pass. Once locks are restored, the same entry draws its two passes.
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  const std::vector<std::string> trace = render(entry, true, geometry_->flags);
  EXPECT_EQ(drawCount(trace), 0u);
  D3D8FailBufferLocks(device(), D3D_OK, 0);
  EXPECT_EQ(drawCount(render(entry, true, geometry_->flags)), 2u);
}

// The strip lies in z = 0 with u growing along x (u = x / 3) and v against y (v = 1 - y): its
// texture axes are +x and -y. The second coordinates move by the direction to the light along
// them, times the stored (negated) coefficient over the bumped texture's width.
TEST_F(EffectRoadTest, BumpVerticesShiftTheirCoordinatesTowardsTheLight) {
  Material* m = effectMaterial({"bump", MATFX_BUMPMAP, 0.5f, 0, 0, true}, solidTexture(0xFF406080));
  // The expected shift scale is the coefficient -0.5 over the bumped texture's 8-pixel width,
  // which gives -0.0625.
  const float scale = -0.5f / 8.0f;
  ResEntry* entry = instanced({m}, PRELIT_TEXTURED);
  ASSERT_NE(entry, nullptr);
  // The atomic stands 2 along z; lights are placed in world space.
  Matrix placed{};
  // The axes are identity and the origin moves to z = 2, so a world point at z = 1 lies at z = -1
  // for the atomic.
  placed.right.x = placed.up.y = placed.at.z = 1.0f;
  placed.pos = {0.0f, 0.0f, 2.0f};
  baframe_Transform(atomic_->object.frame, &placed, COMBINE_REPLACE);
  const InstanceData* mesh = D3D8pipe_EntryInstanceData(entry);
  const auto count = static_cast<size_t>(mesh->numVertices);
  ASSERT_EQ(count, 8u);

  const BoundingBox box = {{50, 50, 50}, {-50, -50, -50}};
  auto world = owned(baworld_Create(&box));
  ASSERT_NE(world, nullptr);
  auto lightFrame = owned(baframe_Create());
  Matrix along{};
  along.right = {0, 0, -1};
  along.up = {0, 1, 0};
  // The direction to the light is (-1, 0, 0), so u grows by -1 * -0.0625 = 0.0625 and v is
  // unchanged.
  along.at = {1, 0, 0};  // shining along +x: the light lies towards -x
  baframe_Transform(lightFrame.get(), &along, COMBINE_REPLACE);
  auto sun = owned(balight_Create(LIGHT_DIRECTIONAL));
  balight_SetFrame(sun.get(), lightFrame.get());
  auto bumpFrame = owned(baframe_Create());
  Matrix lamp{};
  lamp.right.x = lamp.up.y = lamp.at.z = 1.0f;
  // For the vertex at the origin, the direction is (10, 0, -1) over sqrt(101), about 10.05.
  lamp.pos = {10.0f, 0.0f, 1.0f};  // (10, 0, -1) in the atomic's space
  baframe_Transform(bumpFrame.get(), &lamp, COMBINE_REPLACE);

  enum Light_ { NONE, SUN, LAMP };
  for (Light_ light : {NONE, SUN, LAMP}) {
    // NONE clears the current world, so no light applies and shifted equals uv. SUN adds the
    // directional light to the world. LAMP uses the material's bump frame as the position of the
    // light.
    badevice_engineInstance->currentWorld = light == NONE ? nullptr : world.get();
    if (light == SUN) baworobj_AddLight(world.get(), sun.get());
    rpmatfx_MaterialSetBumpMapFrame(m, light == LAMP ? bumpFrame.get() : nullptr);
    // The bump vertex builder reads the atomic being drawn from matfx::drawing, so it is set
    // around the call and cleared right after.
    matfx::drawing = {atomic_, D3D8PIPE_ATOMIC};
    std::vector<BumpVertex> vertices(count);
    ASSERT_TRUE(effectPipesD3D8_BumpMapVertices(mesh, vertices.data())) << light;
    matfx::drawing = {};
    for (size_t i = 0; i < count; ++i) {
      const BumpVertex& v = vertices[i];
      const V3d p = {v.position[0], v.position[1], v.position[2]};
      V3d toLight = {0, 0, 0};
      if (light == SUN) toLight = {-1, 0, 0};
      if (light == LAMP) {
        const V3d d = {10.0f - p.x, -p.y, -1.0f - p.z};
        const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        toLight = {d.x / l, d.y / l, d.z / l};
      }
      EXPECT_NEAR(v.shifted[0], v.uv[0] + toLight.x * scale, 1e-5f) << light << " " << i;
      // v runs against y, so its shift subtracts the light's y component.
      EXPECT_NEAR(v.shifted[1], v.uv[1] - toLight.y * scale, 1e-5f) << light << " " << i;
      // instanced gives every normal (0, 0, -1) and every prelit colour {200, 180, 160, 255},
      // which packs as 0xFFC8B4A0.
      EXPECT_EQ(v.normal[2], -1.0f);
      EXPECT_EQ(v.colour, 0xFFC8B4A0u) << "the prelit colour";
    }
    // The sun is removed each round, so the LAMP round sees only the bump frame.
    if (light == SUN) baworobj_RemoveLight(world.get(), sun.get());
  }
  // Engine globals and the material's frame are put back. The sun and its frame are released
  // before the world goes out of scope.
  badevice_engineInstance->currentWorld = nullptr;
  rpmatfx_MaterialSetBumpMapFrame(m, nullptr);
  sun.reset();
  lightFrame.reset();
}

// With a frame the coordinates come from the normals in the frame's space: seen from the frame
// the camera stands on, only the view's turned x axis remains.
TEST_F(EffectRoadTest, AnEnvironmentFrameTurnsTheNormalsIntoItsSpace) {
  // The frame's axes send x to -z and z to x. Its position does not show in either expected
  // matrix.
  auto frame = owned(baframe_Create());
  Matrix turned{};
  turned.right = {0, 0, -1};
  turned.up = {0, 1, 0};
  turned.at = {1, 0, 0};
  turned.pos = {3, -2, 7};
  baframe_Transform(frame.get(), &turned, COMBINE_REPLACE);
  RenderCamera camera{};
  camera.object.frame = frame.get();
  struct Case {
    bool camera;
    const char* matrix;
  } cases[] = {{false, NORMAL_TO_UV}, {true, "[-0.5 0 0 0|0 -0.5 0 0|0 0 1 0|0.5 0.5 0 0]"}};
  for (const Case& c : cases) {
    // The camera is a local, so it is cleared right after rendering and before the ASSERT that
    // could leave the test.
    badevice_engineInstance->currentCamera = c.camera ? &camera : nullptr;
    Material* m = effectMaterial({"environment", MATFX_ENVMAP, 1.0f}, nullptr);
    rpmatfx_MaterialSetEnvMapFrame(m, frame.get());
    ResEntry* entry = instanced({m}, GEOMETRY_NORMALS | GEOMETRY_PRELIT);
    ASSERT_NE(entry, nullptr);
    const DrawState before = deviceStates(device());
    const std::vector<DrawState> draws = drawsOf(render(entry, true, geometry_->flags), before);
    badevice_engineInstance->currentCamera = nullptr;
    ASSERT_EQ(draws.size(), 1u);
    // Full strength without a base texture: added on stage 0 itself.
    EXPECT_EQ(draws[0].tss(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
    EXPECT_EQ(draws[0].transforms.at(D3DTS_TEXTURE0), c.matrix) << c.camera;
    rpmatfx_MaterialSetEnvMapFrame(m, nullptr);
    releaseMesh();
  }
}

// ---------------------------------------------------------------------------------------------
// Roads by device.

class EffectDeviceTest : public EffectRoadTest, public ::testing::WithParamInterface<EffectDevice> {
 protected:
  EffectDevice effectDevice() const override { return GetParam(); }
};


// Multi-texturing needs two stages and two textures, so ONE_TEXTURE_DEVICE has none. Multiply-add
// and modulate 2x count only with two stages, so ONE_STAGE_DEVICE reports neither even though its
// flags are set. No pixel shaders are made.
TEST_P(EffectDeviceTest, TheDeviceFactsFollowTheCaps) {
  const EffectDevice d = GetParam();
  const EffectDeviceFacts* facts = effectPipesD3D8_GetDeviceFacts();
  const bool stages = d.blendStages >= 2;
  EXPECT_EQ(facts->multiTexture, stages && d.textures >= 2);
  EXPECT_EQ(facts->multiplyAdd, stages && d.multiplyAdd);
  EXPECT_EQ(facts->modulate2x, stages && d.modulate2x);
  EXPECT_EQ(facts->threeStages, d.blendStages >= 3);
  for (uint32_t shader : facts->pixelShaders) EXPECT_EQ(shader, 0u);
}

// Every effect in each of its forms; afterwards the states the other draws expect.
TEST_P(EffectDeviceTest, EveryRoadLeavesTheDefaultStatesBehind) {
  const EffectSetup setups[] = {
      {"no effect", MATFX_NULL},
      {"environment 0.5", MATFX_ENVMAP, 0.5f},
      {"environment 1", MATFX_ENVMAP, 1.0f},
      {"environment with alpha", MATFX_ENVMAP, 0.5f, 0, 0, false, true, 0x500},
      {"environment, palettised", MATFX_ENVMAP, 1.0f, 0, 0, false, true, 0x2600},
      {"bump", MATFX_BUMPMAP, 0.5f, 0, 0, true},
      {"bump and environment", MATFX_BUMPENVMAP, 0.7f, 0, 0, true},
      {"dual 9 1", MATFX_DUAL, 0, 9, 1},
      {"dual 1 3", MATFX_DUAL, 0, 1, 3},
      {"dual 5 6", MATFX_DUAL, 0, 5, 6},
      {"dual 9 3", MATFX_DUAL, 0, 9, 3},
      {"dual 2 2", MATFX_DUAL, 0, 2, 2},
      {"dual 1 5", MATFX_DUAL, 0, 1, 5},
      {"dual 3 4", MATFX_DUAL, 0, 3, 4},
      {"environment 1, no base", MATFX_ENVMAP, 1.0f, 0, 0, false, true, 0x600, false},
      {"environment 0.5, no base", MATFX_ENVMAP, 0.5f, 0, 0, false, true, 0x600, false},
      {"dual 5 6, no base", MATFX_DUAL, 0, 5, 6, false, true, 0x600, false},
      {"dual 2 2, no base", MATFX_DUAL, 0, 2, 2, false, true, 0x600, false},
  };
  // Fog is enabled with a known colour, so any road that clears the fog colour for a pass must
  // restore it.
  d3d8rendst_RenderStateSet(ENGINESTATE_FOGENABLE, reinterpret_cast<void*>(uintptr_t{1}));
  d3d8rendst_RenderStateSet(ENGINESTATE_FOGCOLOR, reinterpret_cast<void*>(uintptr_t{0xFF336699}));
  for (const EffectSetup& s : setups) {
    for (bool translucent : {false, true}) {
      const std::string what = std::string(s.what) + (translucent ? ", translucent" : "");
      Material* m = effectMaterial(s, s.base ? solidTexture(0xFF406080) : nullptr);
      // The material's alpha makes the mesh translucent, which turns vertex alpha on for the
      // draws.
      if (translucent) m->color.alpha = 128;
      ResEntry* entry = instanced({m}, PRELIT_TEXTURED);
      ASSERT_NE(entry, nullptr) << what;
      const std::vector<std::string> drawn = render(entry, true, geometry_->flags);
      EXPECT_GE(drawCount(drawn), 1u) << what;
      // A translucent mesh drawn in one pass leaves vertex alpha as it drew, as the default
      // callback does; every extra pass puts it back off.
      if (!translucent) {
        EXPECT_FALSE(d3d8rendst_GetVertexAlpha()) << what;
      }
      EXPECT_EQ(DeviceRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA)) << what;
      EXPECT_EQ(DeviceRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA)) << what;
      // Blending and alpha testing as the cache keeps them: together, on for vertex alpha or a
      // stage-0 texture with alpha.
      const Raster* stage0 = d3d8rendst_GetCurrentRaster(0);
      // Blending and alpha testing are expected on when vertex alpha is on or stage 0 holds a
      // raster with alpha.
      const bool alpha = d3d8rendst_GetVertexAlpha() || (stage0 != nullptr && d3d8raster_RasterHasAlpha(const_cast<Raster*>(stage0)));
      EXPECT_EQ(DeviceRenderState(D3DRS_ALPHABLENDENABLE), alpha ? 1u : 0u) << what;
      EXPECT_EQ(DeviceRenderState(D3DRS_ALPHATESTENABLE), alpha ? 1u : 0u) << what;
      EXPECT_EQ(DeviceRenderState(D3DRS_ZWRITEENABLE), 1u) << what;
      EXPECT_EQ(DeviceRenderState(D3DRS_LIGHTING), 1u) << what;
      EXPECT_EQ(DeviceRenderState(D3DRS_FOGCOLOR), 0xFF336699u) << what;
      // An empty stage 0 selects diffuse, as the render-state cache leaves it.
      const DWORD op = stage0 != nullptr ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
      EXPECT_EQ(DeviceStageState(0, D3DTSS_COLOROP), op) << what;
      EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE) << what;
      EXPECT_EQ(DeviceStageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE) << what;
      EXPECT_EQ(DeviceStageState(0, D3DTSS_TEXCOORDINDEX), 0u) << what;
      EXPECT_EQ(DeviceStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE)) << what;
      // Stages 1 and 2 must be disabled and empty again, each with its own coordinate set and no
      // transform.
      for (DWORD stage : {1u, 2u}) {
        EXPECT_EQ(DeviceStageState(stage, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE)) << what << stage;
        EXPECT_EQ(DeviceStageState(stage, D3DTSS_TEXCOORDINDEX), stage) << what << stage;
        EXPECT_EQ(DeviceStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE))
            << what << stage;
        EXPECT_EQ(d3d8rendst_GetCurrentRaster(stage), nullptr) << what << stage;
      }
      // Starting at 7 makes a call that leaves the value untouched fail the check.
      DWORD shader = 7;
      device()->GetPixelShader(&shader);
      EXPECT_EQ(shader, 0u) << what;
      releaseMesh();
    }
  }
}

// The environment's second pass over the mesh: added by the reflection's alpha, unlit, without
// depth writes, from camera-space normals through the constant matrix.
TEST_P(EffectDeviceTest, TheTwoPassEnvironmentAddsASecondDrawOverTheMesh) {
  const EffectDevice d = GetParam();
  struct Case {
    EffectSetup setup;
    bool translucent;
    bool twoPasses;
  } cases[] = {
      {{"k 128", MATFX_ENVMAP, 0.5f}, false, !(d.multiplyAdd && d.blendStages >= 2 && d.textures >= 2)},
      {{"k 255", MATFX_ENVMAP, 1.0f}, false, !(d.blendStages >= 2 && d.textures >= 2)},
      {{"translucent", MATFX_ENVMAP, 1.0f}, true, true},
      {{"reflection with alpha", MATFX_ENVMAP, 1.0f, 0, 0, false, true, 0x500}, false, true},
      {{"two palettes", MATFX_ENVMAP, 1.0f, 0, 0, false, true, 0x2600}, false, true},
  };
  for (const Case& c : cases) {
    // The "two palettes" case gives the base the same format as the reflection.
    Texture* base = c.setup.effectFormat == 0x2600 ? solidTexture(0xFF406080, 0x2600) : solidTexture(0xFF406080);
    Material* m = effectMaterial(c.setup, base);
    if (c.translucent) m->color.alpha = 200;
    ResEntry* entry = instanced({m}, PRELIT_TEXTURED);
    ASSERT_NE(entry, nullptr);
    // Fog is enabled before the snapshot, so its colour can be checked cleared during the second
    // pass and restored afterwards.
    d3d8rendst_RenderStateSet(ENGINESTATE_FOGENABLE, reinterpret_cast<void*>(uintptr_t{1}));
    const DrawState before = deviceStates(device());
    const std::vector<DrawState> draws = drawsOf(render(entry, true, geometry_->flags), before);
    ASSERT_EQ(draws.size(), c.twoPasses ? 2u : 1u) << c.setup.what;
    if (!c.twoPasses) {
      EXPECT_EQ(draws[0].tss(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL) << c.setup.what;
      releaseMesh();
      continue;
    }
    const DrawState& first = draws[0];
    EXPECT_EQ(first.tss(0, D3DTSS_TEXCOORDINDEX), 0u) << c.setup.what;
    EXPECT_EQ(first.rs(D3DRS_ZWRITEENABLE), 1u) << c.setup.what;
    EXPECT_EQ(first.rs(D3DRS_ALPHABLENDENABLE), c.translucent ? 1u : 0u) << c.setup.what;
    const DrawState& second = draws[1];
    EXPECT_EQ(second.rs(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA)) << c.setup.what;
    EXPECT_EQ(second.rs(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE)) << c.setup.what;
    EXPECT_EQ(second.rs(D3DRS_ALPHABLENDENABLE), 1u) << c.setup.what;
    EXPECT_EQ(second.rs(D3DRS_ZWRITEENABLE), 0u) << c.setup.what;
    EXPECT_EQ(second.rs(D3DRS_LIGHTING), 0u) << c.setup.what;
    EXPECT_EQ(second.rs(D3DRS_FOGCOLOR), 0u) << c.setup.what;
    EXPECT_EQ(second.tss(0, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL) << c.setup.what;
    EXPECT_EQ(second.tss(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2)) << c.setup.what;
    EXPECT_EQ(second.transforms.at(16), NORMAL_TO_UV) << c.setup.what;
    EXPECT_EQ(second.tss(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1)) << c.setup.what;
    // At full strength the texture passes straight; a lower strength modulates it by the factor,
    // with 0.5 giving 0x80808080.
    if (c.setup.coefficient >= 1.0f) {
      EXPECT_EQ(second.tss(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1)) << c.setup.what;
    } else {
      EXPECT_EQ(second.tss(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE)) << c.setup.what;
      EXPECT_EQ(second.tss(0, D3DTSS_COLORARG2), D3DTA_TFACTOR) << c.setup.what;
      EXPECT_EQ(second.rs(D3DRS_TEXTUREFACTOR), 0x80808080u) << c.setup.what;
    }
    EXPECT_EQ(DeviceRenderState(D3DRS_FOGCOLOR), before.rs(D3DRS_FOGCOLOR)) << c.setup.what;
    releaseMesh();
  }
}

TEST_P(EffectDeviceTest, DualTexturesTakeOnePassWhereTheDeviceCanAndTwoWhereItCannot) {
  const EffectDevice d = GetParam();
  // One pass needs two stages and two textures, and some factor pairs need more. (5, 6) needs
  // three stages and (9, 3) needs modulate 2x. (3, 4) and (5, 2) always draw twice.
  const bool two = d.blendStages >= 2 && d.textures >= 2;
  struct Case {
    uint32_t src, dst;
    bool onePass;
    DWORD op;
    DWORD arg1;
  } cases[] = {
      {9, 1, two, D3DTOP_MODULATE, D3DTA_TEXTURE},
      {1, 3, two, D3DTOP_MODULATE, D3DTA_TEXTURE},
      {5, 6, two && d.blendStages >= 3, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE},
      {9, 3, two && d.modulate2x, D3DTOP_MODULATE2X, D3DTA_TEXTURE},
      {2, 2, two, D3DTOP_ADD, D3DTA_TEXTURE},
      {1, 5, two, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE},
      {3, 4, false, 0, 0},
      {5, 2, false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.src) + " " + std::to_string(c.dst);
    const std::vector<DrawState> draws = drawOne({"dual", MATFX_DUAL, 0, c.src, c.dst});
    ASSERT_EQ(draws.size(), c.onePass ? 1u : 2u) << what;
    // In one pass, stage 0 takes the base texture alone and stage 1 combines the dual texture with
    // it. A third stage, when the device has one, modulates by the diffuse colour.
    if (c.onePass) {
      const DrawState& draw = draws[0];
      EXPECT_EQ(draw.tss(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1)) << what;
      EXPECT_EQ(draw.tss(1, D3DTSS_COLOROP), c.op) << what;
      EXPECT_EQ(draw.tss(1, D3DTSS_COLORARG1), c.arg1) << what;
      EXPECT_EQ(draw.tss(1, D3DTSS_COLORARG2), D3DTA_CURRENT) << what;
      EXPECT_NE(draw.texture(1), "0") << what;
      EXPECT_EQ(draw.tss(2, D3DTSS_COLOROP), d.blendStages >= 3 ? D3DTOP_MODULATE : D3DTOP_DISABLE) << what;
      if (d.blendStages >= 3) {
        EXPECT_EQ(draw.tss(2, D3DTSS_COLORARG2), D3DTA_DIFFUSE) << what;
      }
    } else {
      // In two passes, the second draw blends with the factors given, without depth writes, and
      // binds the dual texture in place of the base on stage 0.
      const DrawState& over = draws[1];
      EXPECT_EQ(draws[0].tss(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE)) << what;
      EXPECT_EQ(over.rs(D3DRS_SRCBLEND), c.src) << what;
      EXPECT_EQ(over.rs(D3DRS_DESTBLEND), c.dst) << what;
      EXPECT_EQ(over.rs(D3DRS_ALPHABLENDENABLE), 1u) << what;
      EXPECT_EQ(over.rs(D3DRS_ZWRITEENABLE), 0u) << what;
      EXPECT_EQ(over.tss(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE)) << what;
      EXPECT_NE(over.texture(0), draws[0].texture(0)) << what;
      // For these three pairs, alpha testing must be off in the second pass.
      const bool multiplying = (c.src == 9 && c.dst == 1) || (c.src == 1 && c.dst == 3) || (c.src == 9 && c.dst == 3);
      if (multiplying) {
        EXPECT_EQ(over.rs(D3DRS_ALPHATESTENABLE), 0u) << what;
      }
    }
    releaseMesh();
  }
}

// Every device test runs once per device, named by deviceName: "one texture" becomes one_texture.
INSTANTIATE_TEST_SUITE_P(Devices, EffectDeviceTest,
                         ::testing::Values(FULL_DEVICE, ONE_TEXTURE_DEVICE, TWO_STAGE_DEVICE, PLAIN_OPS_DEVICE,
                                           ONE_STAGE_DEVICE),
                         deviceName);

// A device without the add operation refuses the full-strength reflection over a base texture:
// asked once, then the two passes for good.
class NoAddDeviceTest : public EffectRoadTest {
 protected:
  // This is the full device without the add operation, so the full-strength reflection over a base
  // texture can't be drawn in one pass.
  EffectDevice effectDevice() const override {
    EffectDevice d = FULL_DEVICE;
    d.add = false;
    return d;
  }
};

// The device is validated on the first render only. envAddValid then holds -1, later renders skip
// validation, and both rounds draw two passes.
TEST_F(NoAddDeviceTest, TheFullStrengthAddIsValidatedOnceAndDroppedForGood) {
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> trace;
    const std::vector<DrawState> draws = drawOne({"k 255", MATFX_ENVMAP, 1.0f}, &trace);
    EXPECT_EQ(draws.size(), 2u) << round;
    EXPECT_EQ(linesStarting(trace, "ValidateDevice("), round == 0 ? 1u : 0u) << round;
    EXPECT_EQ(effectPipesD3D8_GetDeviceFacts()->envAddValid, -1);
    releaseMesh();
  }
}

// On the full device, the add validates once and envAddValid holds 1. Both rounds reflect in one
// pass with add on stage 1.
TEST_F(EffectRoadTest, TheFullStrengthAddIsValidatedOnceAndKept) {
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> trace;
    const std::vector<DrawState> draws = drawOne({"k 255", MATFX_ENVMAP, 1.0f}, &trace);
    ASSERT_EQ(draws.size(), 1u) << round;
    EXPECT_EQ(draws[0].tss(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_ADD));
    EXPECT_EQ(linesStarting(trace, "ValidateDevice("), round == 0 ? 1u : 0u) << round;
    EXPECT_EQ(effectPipesD3D8_GetDeviceFacts()->envAddValid, 1);
    releaseMesh();
  }
}

}  // namespace
