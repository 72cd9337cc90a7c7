// Skinned atomics through the skin pipeline's node on the Direct3D 8 stand-in: the vertex layout,
// the blended vertices where the render callback finds them, the atomic's own or the shared
// dynamic vertex buffer, renormalisation, and a device that refuses buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/baresour.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rppatch/patchd3d8.h"
#include "facet/plugin/rpskin_d3d8_fixture.h"
#include "facet/plugin/rpskin_fixture.h"
#include "facet/world/bamesh.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/d3d8pipe.h"

namespace {



// Counts the trace lines that begin with either draw call. rfind(prefix, 0) == 0 is a prefix test,
// so other lines that only contain the name are not counted. The tests below expect two draws, one
// for each of the strip's two meshes, or none at all.
size_t countDraws(const std::vector<std::string>& trace) {
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.rfind("DrawIndexedPrimitive", 0) == 0 || line.rfind("DrawPrimitive", 0) == 0;
  }));
}

// With a single morph target, the instanced data sits on the geometry's resource entry, and every
// atomic of that geometry shares it. Otherwise the data sits on the atomic's own entry. The test
// with two atomics on one geometry reads geometry->repEntry for this reason.
ResEntry* skinEntryOf(Atomic* atomic) {
  return atomic->geometry->numMorphTargets == 1 ? atomic->geometry->repEntry : atomic->repEntry;
}

// A failed render shows up as false here, which the refusal tests rely on.
bool renderSkinned(Atomic* atomic) { return baclump_AtomicDefaultRender(atomic) != nullptr; }

// The positions and normals in drawn vertices equal the blend's.
void expectBlended(const std::vector<uint8_t>& bytes, uint32_t stride, const std::vector<BlendedVertex>& expected,
                   bool normals, const std::string& what) {
  // The drawn bytes must be exactly stride × vertex count, so a block of the wrong size fails
  // before any vertex is compared. Each normal starts at byte 12, right after the three position
  // floats.
  ASSERT_EQ(bytes.size(), stride * expected.size()) << what;
  for (size_t v = 0; v < expected.size(); ++v) {
    expectV3dNear(v3At(bytes, v * stride), expected[v].position, 1e-4f, what + " position " + std::to_string(v));
    if (normals) expectV3dNear(v3At(bytes, v * stride + 12), expected[v].normal, 1e-4f, what + " normal " + std::to_string(v));
  }
}

// One vertex layout: the geometry format flags go in, and each mesh's instance data is expected to
// carry this stride and vertex format.
struct LayoutCase {
  const char* what;
  uint32_t format;  // geometry format
  uint32_t stride;
  uint32_t vertexFormat;
};

class SkinLayoutTest : public SkinOnD3D8Test, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SkinLayoutTest, VerticesHoldTheBlendColoursAndTextureSetsInTheirPlaces) {
  const LayoutCase& c = GetParam();
  useDrawingRender();
  constexpr int32_t N = 7;
  Geometry* geometry = skinnedStrip(N, c.format);
  ASSERT_NE(geometry, nullptr);
  Clump* clump = own(clumpWith(geometry));
  Atomic* atomic = atomicsOf(clump)[0];
  AnimHierarchy* chain = own(threeNodeChain(0.0f));
  rpskin_AtomicSetHierarchy(atomic, chain);
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  // The first render instances the geometry, blends it through the chain and draws it, so the
  // entry exists only after this.
  ASSERT_TRUE(renderSkinned(atomic));
  ResEntry* entry = skinEntryOf(atomic);
  ASSERT_NE(entry, nullptr);
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // The strip has two meshes, and each one gets its own instance data, which must carry the same
  // layout.
  ASSERT_EQ(header->numMeshes, 2);
  for (int m = 0; m < 2; ++m) {
    EXPECT_EQ(data[m].stride, c.stride) << c.what;
    EXPECT_EQ(data[m].vertexFormat, c.vertexFormat) << c.what;
  }
  const std::vector<uint8_t> bytes = drawnVertices(entry, N);
  const bool normals = (geometry->flags & GEOMETRY_NORMALS) != 0;
  expectBlended(bytes, c.stride, expectedBlend(atomic, chain), normals, c.what);

  // Positions take bytes 0–11 and normals 12–23, so the colour word starts at 24 with normals or
  // at 12 without them. Texture sets follow the 4-byte colour when prelit, at 8 bytes (two floats)
  // each. For "normals, colours, two sets" the colour sits at 24, the sets at 28 and 36, and the
  // vertex ends at 44, which is the stride.
  const bool prelit = (geometry->flags & GEOMETRY_PRELIT) != 0;
  const uint32_t colourAt = normals ? 24 : 12;
  const uint32_t texAt = colourAt + (prelit ? 4 : 0);
  for (int32_t v = 0; v < N; ++v) {
    for (int32_t set = 0; set < geometry->numTexCoordSets; ++set) {
      float uv[2];
      std::memcpy(uv, bytes.data() + v * c.stride + texAt + 8 * set, 8);
      EXPECT_EQ(uv[0], geometry->texCoords[set][v].u) << c.what << " vertex " << v << " set " << set;
      EXPECT_EQ(uv[1], geometry->texCoords[set][v].v) << c.what << " vertex " << v << " set " << set;
    }
  }
  // Without prelighting the vertices carry no colour word, so the remaining checks do not apply.
  if (!prelit) return;
  // Each mesh writes its own vertex range; the later mesh's colours stand where ranges overlap.
  const bool modulate = (geometry->flags & GEOMETRY_MODULATEMATERIALCOLOR) != 0;
  // Vertices are filled mesh by mesh in order, so where the two ranges share a vertex, the second
  // mesh's value replaces the first's, as in the drawn buffer.
  std::vector<uint32_t> expected(N, 0);
  for (int m = 0; m < 2; ++m) {
    const RGBA mc = data[m].material->color;
    // A fully white material leaves the prelit colour unchanged even when modulation is on.
    const bool white = mc.red == 255 && mc.green == 255 && mc.blue == 255 && mc.alpha == 255;
    bool translucent = false;
    for (int32_t i = 0; i < data[m].numVertices; ++i) {
      const uint32_t v = data[m].minVertex + static_cast<uint32_t>(i);
      RGBA p = geometry->preLitLum[v];
      if (modulate && !white) {
        // Each channel becomes (material + 1) × prelit >> 8. For example, material red 128 with
        // prelit red 200 gives 129 × 200 = 25800, and 25800 >> 8 = 100.
        p = {static_cast<uint8_t>(((mc.red + 1) * p.red) >> 8), static_cast<uint8_t>(((mc.green + 1) * p.green) >> 8),
             static_cast<uint8_t>(((mc.blue + 1) * p.blue) >> 8), static_cast<uint8_t>(((mc.alpha + 1) * p.alpha) >> 8)};
      }
      // Any vertex whose resulting alpha is below 255 makes its whole mesh need vertex alpha.
      translucent = translucent || p.alpha < 255;
      // The word is packed with alpha in the top byte, then red, green and blue.
      expected[v] = static_cast<uint32_t>(p.alpha) << 24 | static_cast<uint32_t>(p.red) << 16 |
                    static_cast<uint32_t>(p.green) << 8 | p.blue;
    }
    EXPECT_EQ(data[m].vertexAlpha, translucent ? 1 : 0) << c.what << " mesh " << m;
  }
  for (int32_t v = 0; v < N; ++v) EXPECT_EQ(wordAt(bytes, v * c.stride + colourAt), expected[v]) << c.what << " vertex " << v;
}

// Shifts n into the format's bits 16 and up, where it is combined with the flag bits in the cases
// below.
constexpr uint32_t sets(uint32_t n) { return n << 16; }

// The strides follow the offsets above: 12 for positions, 24 with normals, 12 + 4 + 8 = 24 for
// prelit with one set, 12 + 12 + 4 + 16 = 44 and 12 + 12 + 4 + 24 = 52. Tests are named by case
// index.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SkinLayoutTest,
    ::testing::Values(LayoutCase{"positions", 0, 12, 0x002}, LayoutCase{"normals", GEOMETRY_NORMALS, 24, 0x012},
                      LayoutCase{"prelit, one set", GEOMETRY_PRELIT | sets(1), 24, 0x142},
                      LayoutCase{"normals, colours, two sets", GEOMETRY_NORMALS | GEOMETRY_PRELIT | sets(2), 44, 0x252},
                      LayoutCase{"modulated, three sets",
                                 GEOMETRY_NORMALS | GEOMETRY_PRELIT | GEOMETRY_MODULATEMATERIALCOLOR | sets(3), 52,
                                 0x352}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::to_string(info.index); });

TEST_F(SkinOnD3D8Test, WithHardwareTnLSkinnedAtomicsBlendIntoTheSharedDynamicBuffer) {
  useDrawingRender();
  constexpr int32_t N = 6;
  Clump* clump = own(clumpWith(skinnedStrip(N, GEOMETRY_NORMALS | GEOMETRY_PRELIT | sets(1))));
  Atomic* atomic = atomicsOf(clump)[0];
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  const DWORD format = 0x152;
  D3D8FreeRange before[4];
  // Records the manager's free ranges before anything is taken, so the end of the test can check
  // that the slot came back.
  const uint32_t rangesBefore = D3D8VertexBufferManager_FreeRanges(format, before, 4);

  // No hierarchy yet: the rest pose in a slot of the manager.
  ASSERT_TRUE(renderSkinned(atomic));
  const InstanceData* data = D3D8pipe_EntryInstanceData(skinEntryOf(atomic));
  // Without a hierarchy the rest pose is kept in a managed slot. Taking that slot leaves exactly
  // one free range.
  EXPECT_EQ(data[0].managed, 1);
  D3D8FreeRange taken[4];
  ASSERT_EQ(D3D8VertexBufferManager_FreeRanges(format, taken, 4), 1u);
  const std::vector<uint8_t> rest = drawnVertices(skinEntryOf(atomic), N);
  for (int32_t v = 0; v < N; ++v) {
    // A tolerance of 0 is used because the rest pose must equal the morph target's positions
    // exactly. The stride is 36: position, normal, colour and one texture set.
    expectV3dNear(v3At(rest, v * 36u), atomic->geometry->morphTarget[0].verts[v], 0, "rest " + std::to_string(v));
  }

  // With a hierarchy the slot goes back whole and every frame takes a range of the dynamic buffer.
  AnimHierarchy* chain = own(threeNodeChain(5.0f));
  rpskin_AtomicSetHierarchy(atomic, chain);
  for (int frame = 0; frame < 2; ++frame) {
    // Moving bone 1 and bumping the engine's frame counter makes each pass a new frame that must
    // blend again.
    chain->matrixArray[1].pos.x += 0.5f;
    ++badevice_engineInstance->renderFrameCounter;
    ASSERT_TRUE(renderSkinned(atomic));
    data = D3D8pipe_EntryInstanceData(skinEntryOf(atomic));
    for (int m = 0; m < 2; ++m) {
      EXPECT_EQ(data[m].managed, 0);
      EXPECT_EQ(data[m].vertexBuffer, data[0].vertexBuffer);
      // Both meshes draw from one dynamic buffer with the same offset between baseIndex and
      // minVertex, so the whole vertex set was written at one place for both of them.
      EXPECT_EQ(data[m].baseIndex - data[m].minVertex, data[0].baseIndex - data[0].minVertex);
    }
    const std::vector<uint8_t> bytes = drawnVertices(skinEntryOf(atomic), N);
    expectBlended(bytes, 36, expectedBlend(atomic, chain), true, "frame " + std::to_string(frame));
    // The dynamic buffer's vertices get their colours and texture set every time.
    EXPECT_EQ(wordAt(bytes, 24), 0x8028C800u);
    float uv[2];
    // Vertex 3's first texture set sits at byte 36 × 3 + 28, past the 24 bytes of position and
    // normal and the 4-byte colour.
    std::memcpy(uv, bytes.data() + 36 * 3 + 28, 8);
    EXPECT_EQ(uv[0], atomic->geometry->texCoords[0][3].u);
  }
  D3D8FreeRange after[4];
  // Once the hierarchy is set, the managed slot is returned. The free range grows back by 36 × N =
  // 216 bytes and starts again at offset 0.
  ASSERT_EQ(D3D8VertexBufferManager_FreeRanges(format, after, 4), std::max(rangesBefore, 1u));
  EXPECT_EQ(after[0].size, taken[0].size + 36u * N);
  EXPECT_EQ(after[0].offset, 0u);
}

TEST_F(SkinOnD3D8SoftwareTnLTest, WithoutHardwareTnLTheAtomicKeepsItsOwnBuffer) {
  useDrawingRender();
  constexpr int32_t N = 6;
  Clump* clump = own(clumpWith(skinnedStrip(N, GEOMETRY_NORMALS | GEOMETRY_PRELIT | sets(1))));
  Atomic* atomic = atomicsOf(clump)[0];
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  AnimHierarchy* chain = own(threeNodeChain(-8.0f));
  rpskin_AtomicSetHierarchy(atomic, chain);
  IDirect3DVertexBuffer8* buffer = nullptr;
  uint32_t base = 0;
  for (int frame = 0; frame < 3; ++frame) {
    // Each of the three frames lowers bone 2, so every pass must blend new positions into the same
    // buffer.
    chain->matrixArray[2].pos.y -= 0.25f;
    ++badevice_engineInstance->renderFrameCounter;
    ASSERT_TRUE(renderSkinned(atomic));
    const InstanceData* data = D3D8pipe_EntryInstanceData(skinEntryOf(atomic));
    EXPECT_EQ(data[0].managed, 1);
    if (frame == 0) {
      buffer = data[0].vertexBuffer;
      base = data[0].baseIndex;
    }
    EXPECT_EQ(data[0].vertexBuffer, buffer);
    // Without hardware transform and lighting, the atomic keeps one managed buffer and base index
    // for every frame.
    EXPECT_EQ(data[0].baseIndex, base);
    const std::vector<uint8_t> bytes = drawnVertices(skinEntryOf(atomic), N);
    expectBlended(bytes, 36, expectedBlend(atomic, chain), true, "frame " + std::to_string(frame));
    // Written once, still in place.
    EXPECT_EQ(wordAt(bytes, 24), 0x8028C800u) << frame;
  }
  // The slot goes back as it was taken, although the meshes' ranges overlap.
  D3D8FreeRange ranges[4];
  // Emptying the arena releases the resource entries and their slots. A single free range starting
  // at offset 0 then shows the slot merged back whole.
  baresour_EmptyArena();
  ASSERT_EQ(D3D8VertexBufferManager_FreeRanges(0x152, ranges, 4), 1u);
  EXPECT_EQ(ranges[0].offset, 0u);
  EXPECT_EQ(ranges[0].size % 36u, 0u);
  EXPECT_GE(ranges[0].size, 0x20000u - 36u);
}

// The material-effects plugin itself attached, so that materials can be bump-mapped.
class SkinWithEffectsOnD3D8Test : public SkinOnD3D8Test, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void beforeStart() override {
    SkinOnD3D8Test::beforeStart();
    // Attaching the effects plugin after the engine's start is what lets materials take effects in
    // these tests.
    ASSERT_EQ(rpmatfx_PluginAttach(), 1);
  }
};

// With hardware transform and lighting, a bump-mapped mesh keeps the atomic in its own vertex
// buffer (the bump draw reads the blended vertices back); other effects take the dynamic one.
TEST_P(SkinWithEffectsOnD3D8Test, ABumpMappedMaterialKeepsTheAtomicsOwnVertexBuffer) {
  const uint32_t effects = GetParam();
  // Only the two bump-map effects keep the atomic's own buffer. Null, environment and dual effects
  // take the dynamic one.
  const bool ownBuffer = effects == MATFX_BUMPMAP || effects == MATFX_BUMPENVMAP;
  useDrawingRender();
  constexpr int32_t N = 6;
  Geometry* geometry = skinnedStrip(N, GEOMETRY_NORMALS | GEOMETRY_PRELIT | sets(1));
  ASSERT_NE(geometry, nullptr);
  ASSERT_EQ(geometry->matList.numMaterials, 2);
  // Only the second material gets the effect, yet both meshes must follow it, as the loop below
  // checks.
  ASSERT_NE(rpmatfx_MaterialSetEffects(geometry->matList.materials[1], effects), nullptr);
  Clump* clump = own(clumpWith(geometry));
  Atomic* atomic = atomicsOf(clump)[0];
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  AnimHierarchy* chain = own(threeNodeChain(2.0f));
  rpskin_AtomicSetHierarchy(atomic, chain);
  IDirect3DVertexBuffer8* first = nullptr;
  for (int frame = 0; frame < 2; ++frame) {
    // Moving bone 1 each frame forces a new blend. The own buffer must still stay the same object.
    chain->matrixArray[1].pos.z += 0.5f;
    ++badevice_engineInstance->renderFrameCounter;
    ASSERT_TRUE(renderSkinned(atomic)) << effects;
    const InstanceData* data = D3D8pipe_EntryInstanceData(skinEntryOf(atomic));
    if (frame == 0) first = data[0].vertexBuffer;
    for (int m = 0; m < 2; ++m) {
      EXPECT_EQ(data[m].managed, ownBuffer ? 1 : 0) << effects << " mesh " << m;
      EXPECT_EQ(data[m].vertexBuffer, data[0].vertexBuffer) << effects << " mesh " << m;
    }
    // The own buffer stays the same from frame to frame.
    if (ownBuffer) {
      EXPECT_EQ(data[0].vertexBuffer, first) << effects;
    }
    expectBlended(drawnVertices(skinEntryOf(atomic), N), 36, expectedBlend(atomic, chain), true,
                  "effects " + std::to_string(effects) + " frame " + std::to_string(frame));
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, SkinWithEffectsOnD3D8Test,
                         ::testing::Values(MATFX_NULL, MATFX_BUMPMAP, MATFX_ENVMAP, MATFX_BUMPENVMAP, MATFX_DUAL));

TEST_F(SkinOnD3D8Test, TwoAtomicsSharingAHierarchyOnDifferentFramesEachDeformCorrectly) {
  useDrawingRender();
  constexpr int32_t N = 5;
  Geometry* geometry = skinnedStrip(N, GEOMETRY_NORMALS);
  Clump* first = own(clumpWith(geometry));
  // The second clump adds a reference to the same geometry, so both atomics instance into one
  // geometry entry.
  Clump* second = own(clumpWith(bageomet_AddRef(geometry)));
  const Matrix elsewhere = affine({1, 1, 0}, -40, 1.3f, {2, 7, -3});
  // Only the second clump is moved, so the two atomics' blends differ even though they share the
  // hierarchy.
  baframe_Transform(baclump_GetFrame(second), &elsewhere, COMBINE_REPLACE);
  AnimHierarchy* chain = own(threeNodeChain(12.0f));
  for (Clump* clump : {first, second}) {
    Atomic* atomic = atomicsOf(clump)[0];
    rpskin_AtomicSetHierarchy(atomic, chain);
    rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  }
  // One engine frame, both drawn from the one entry of their geometry, each right after its blend.
  for (Clump* clump : {first, second}) {
    Atomic* atomic = atomicsOf(clump)[0];
    // Each render blends this atomic into the shared entry, so the check must follow that render
    // before the other atomic overwrites it.
    ASSERT_TRUE(renderSkinned(atomic));
    expectBlended(drawnVertices(geometry->repEntry, N), 24, expectedBlend(atomic, chain), true,
                  clump == first ? "first" : "second");
  }
  // Each atomic render reaches the render callback once, however many meshes it draws.
  EXPECT_EQ(renderCalls.size(), 2u);
}

struct RenormaliseCase {
  const char* what;
  bool hardware;
  bool lighting;
  float scale;
  DWORD expected;
};

class SkinRenormaliseTest : public SkinOnD3D8Test, public ::testing::WithParamInterface<RenormaliseCase> {
 protected:
  // Runs the fixture's device with or without hardware transform and lighting, as the case says.
  bool hardwareTnL() const override { return GetParam().hardware; }
};

TEST_P(SkinRenormaliseTest, NormalsAreRenormalisedWhenLitAndScaledOrOnHardware) {
  const RenormaliseCase& c = GetParam();
  useDrawingRender();
  // The lighting state as the test sets it.
  static_cast<SkinNodeCallBacks*>(skinNode(SKIN_TYPE_PLAIN)->privateData)->lighting = nullptr;
  Clump* clump = own(clumpWith(skinnedStrip(4, GEOMETRY_NORMALS)));
  Atomic* atomic = atomicsOf(clump)[0];
  rpskin_AtomicSetHierarchy(atomic, own(threeNodeChain(0.0f)));
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  const Matrix m = affine({0, 1, 0}, 30.0f, c.scale, {1, 2, 3});
  baframe_Transform(atomic->object.frame, &m, COMBINE_REPLACE);
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, c.lighting ? TRUE : FALSE);
  // The state is preset to 2, which is neither TRUE nor FALSE, so reading back TRUE or FALSE
  // proves the render wrote it. Likewise, 7 below proves the getter filled the value.
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, 2);
  ASSERT_TRUE(renderSkinned(atomic));
  DWORD renormalise = 7;
  d3d8rendst_GetRenderState(D3DRS_NORMALIZENORMALS, &renormalise);
  EXPECT_EQ(renormalise, c.expected) << c.what;
}

// Normals are renormalised only when lit and either scaled or on hardware. Lit and unscaled in
// software gives FALSE, lit with scale 0.9 on hardware gives TRUE, and unlit is always FALSE.
INSTANTIATE_TEST_SUITE_P(Cases, SkinRenormaliseTest,
                         ::testing::Values(RenormaliseCase{"lit, scaled 1.2", false, true, 1.2f, TRUE},
                                           RenormaliseCase{"lit, unscaled", false, true, 1.0f, FALSE},
                                           RenormaliseCase{"lit, unscaled, hardware", true, true, 1.0f, TRUE},
                                           RenormaliseCase{"lit, scaled 0.9, hardware", true, true, 0.9f, TRUE},
                                           RenormaliseCase{"unlit, scaled 1.2", false, false, 1.2f, FALSE},
                                           RenormaliseCase{"unlit, hardware", true, false, 1.0f, FALSE}),
                         [](const ::testing::TestParamInfo<RenormaliseCase>& info) {
                           return std::to_string(info.index);
                         });

TEST_F(SkinOnD3D8Test, TheNodeDrawsWithTheAtomicFramesWorldMatrix) {
  useDrawingRender();
  Clump* clump = own(clumpWith(skinnedStrip(5, GEOMETRY_NORMALS)));
  Atomic* atomic = atomicsOf(clump)[0];
  rpskin_AtomicSetHierarchy(atomic, own(threeNodeChain(3.0f)));
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  // Drains the trace, so the next call holds only this render's lines.
  Trace();
  ASSERT_TRUE(renderSkinned(atomic));
  const std::vector<std::string> trace = Trace();
  EXPECT_EQ(countDraws(trace), 2u);
  ASSERT_EQ(renderCalls.size(), 1u);
  EXPECT_EQ(renderCalls[0].type, D3D8PIPE_ATOMIC);
  EXPECT_EQ(renderCalls[0].flags, atomic->geometry->flags);
  D3DMATRIX world;
  d3d8device_GetTransform(D3DTS_WORLD, &world);
  const Matrix* ltm = baframe_GetLTM(atomic->object.frame);
  // The world matrix rows are compared against the frame's LTM rows: right, up and pos.
  EXPECT_FLOAT_EQ(world.m[0][0], ltm->right.x);
  EXPECT_FLOAT_EQ(world.m[1][2], ltm->up.z);
  EXPECT_FLOAT_EQ(world.m[3][1], ltm->pos.y);
  // After drawing, the atomic's interpolator must no longer ask for a new instance.
  EXPECT_EQ(atomic->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE, 0);
}

TEST_F(SkinOnD3D8Test, AGeometryWithoutMeshesDrawsNothing) {
  useDrawingRender();
  Geometry* geometry = skinnedStrip(4, 0);
  // The strip's mesh header is replaced by an empty triangle list, so there is nothing to
  // instance.
  replaceHeader(geometry, headerOf(MESHHEADER_TRILIST, {}, nullptr, 9));
  Clump* clump = own(clumpWith(geometry));
  Atomic* atomic = atomicsOf(clump)[0];
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  // Rendering nothing still counts as success, but it leaves no entry and never reaches the
  // callback.
  EXPECT_TRUE(renderSkinned(atomic));
  EXPECT_EQ(geometry->repEntry, nullptr);
  EXPECT_TRUE(renderCalls.empty());
}

// Which device request is made to fail once.
enum class Refusal { IndexBufferCreation, IndexBufferLock, DynamicLock };

struct RefusalCase {
  const char* what;
  Refusal refusal;
  bool hardware;
};

class SkinRefusalTest : public SkinOnD3D8Test, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  bool hardwareTnL() const override { return GetParam().hardware; }
};

// Nothing is drawn from a half-built entry: the render fails, is reported, and the next one draws.
TEST_P(SkinRefusalTest, ARefusedBufferDrawsNothingAndTheNextRenderDraws) {
  const RefusalCase& c = GetParam();
  useDrawingRender();
  Clump* clump = own(clumpWith(skinnedStrip(6, GEOMETRY_NORMALS)));
  Atomic* atomic = atomicsOf(clump)[0];
  AnimHierarchy* chain = own(threeNodeChain(1.0f));
  rpskin_AtomicSetHierarchy(atomic, chain);
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  // The dynamic lock is only taken once an entry exists, so a first good render builds it. The
  // render calls from that first render are then cleared.
  if (c.refusal == Refusal::DynamicLock) {
    ASSERT_TRUE(renderSkinned(atomic));
    renderCalls.clear();
  }
  if (c.refusal == Refusal::IndexBufferCreation) {
    // Makes only the next creation or the next buffer lock fail, so the render after the refused
    // one succeeds.
    D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 1);
  } else {
    D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  }
  Trace();
  EXPECT_FALSE(renderSkinned(atomic)) << c.what;
  EXPECT_EQ(countDraws(Trace()), 0u) << c.what;
  EXPECT_TRUE(renderCalls.empty()) << c.what;
  if (c.refusal != Refusal::DynamicLock) {
    // A refused index buffer leaves no half-built entry and records an error. A refused dynamic
    // lock keeps the entry that already exists.
    EXPECT_EQ(skinEntryOf(atomic), nullptr) << c.what;
    EXPECT_NE(takeError().errorCode, 0) << c.what;
  }
  // The following render rebuilds or relocks, draws both meshes and holds the correct blend.
  ASSERT_TRUE(renderSkinned(atomic)) << c.what;
  EXPECT_EQ(countDraws(Trace()), 2u) << c.what;
  expectBlended(drawnVertices(skinEntryOf(atomic), 6), 24, expectedBlend(atomic, chain), true, c.what);
}

// The last case runs without hardware transform and lighting, so the atomic uses its own buffer.
INSTANTIATE_TEST_SUITE_P(Cases, SkinRefusalTest,
                         ::testing::Values(RefusalCase{"index buffer not made", Refusal::IndexBufferCreation, true},
                                           RefusalCase{"index buffer not locked", Refusal::IndexBufferLock, true},
                                           RefusalCase{"dynamic buffer not locked", Refusal::DynamicLock, true},
                                           RefusalCase{"index buffer not made, own buffer",
                                                       Refusal::IndexBufferCreation, false}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::to_string(info.index); });

}  // namespace

namespace {

// The effects forms of the skin's and the patches' nodes draw through the material-effects
// render callback and light as the plain forms do.
TEST(EffectsNodeInitTest, SkinAndPatchEffectsNodesDrawThroughTheMaterialEffectsCallback) {
  SkinNodeCallBacks skinData = {};
  PipelineNode skinNode = {};
  skinNode.privateData = &skinData;
  // Node initialisation fills the callbacks in the node's private data. A null node makes the
  // patch form return FALSE.
  ASSERT_EQ(skind3d8_MatFXPipelineNodeInit(&skinNode), TRUE);
  EXPECT_EQ(skinData.render, &effectPipesD3D8_RenderCallBack);
  EXPECT_EQ(skinData.lighting, &nodeD3D8AtomicAllInOne_LightingCallBack);

  AllInOneCallBacks patchData = {};
  PipelineNode patchNode = {};
  patchNode.privateData = &patchData;
  ASSERT_EQ(patchd3d8skinmatfx_MatFXNodeInit(&patchNode), TRUE);
  EXPECT_EQ(patchData.render, &effectPipesD3D8_RenderCallBack);
  EXPECT_EQ(patchd3d8skinmatfx_MatFXNodeInit(nullptr), FALSE);
}

}  // namespace
