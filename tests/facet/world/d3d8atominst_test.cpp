// The atomic node's instance and reinstance callbacks on the stand-in device: the layout from
// the geometry's flags, compaction, morphing, prelit colours and partial rewrites, read back
// from the vertex buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baresour.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/bapipew.h"
#include "facet/world/d3d8pipe_fixture.h"

namespace {

using Meshes = std::vector<std::vector<uint16_t>>;

// Distinct per target and vertex: target t adds 100 * t to x, so target 1, vertex 3 is (103, 7,
// -3).
V3d positionOf(int32_t target, int32_t i) {
  const auto f = static_cast<float>(i);
  return {f + 100.0f * target, 2 * f + 1, -f};
}
// The normal's y is the target index, which the morph test reads back as the target that was
// drawn.
V3d normalOf(int32_t target, int32_t i) { return {0.5f * i, static_cast<float>(target), 1.0f}; }
// The channels are (i, 2i, 3i, 255) cut to 8 bits, so blue wraps for vertices above 85.
RGBA prelitOf(int32_t i) {
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i), 255};
}
// Set k, vertex i gives (i + k / 4, 2i + k); set 1, vertex 3 is (3.25, 7).
TexCoords texCoordsOf(int32_t set, int32_t i) { return {i + 0.25f * set, 2.0f * i + set}; }

// A geometry whose every attribute differs by vertex, morph target and set, drawn as `meshes`
// of `material`.
Geometry* filledGeometry(int32_t numVertices, uint32_t format, int32_t targets, const Meshes& meshes,
                         Material* material) {
  // No triangles: what gets drawn comes only from the mesh header set below.
  Geometry* geometry = bageomet_Create(numVertices, 0, format | GEOMETRY_POSITIONS);
  if (geometry == nullptr) return nullptr;
  // The base target plus targets - 1 added ones.
  if (targets > 1) bageomet_AddMorphTargets(geometry, targets - 1);
  for (int32_t i = 0; i < numVertices; ++i) {
    for (int32_t t = 0; t < targets; ++t) {
      geometry->morphTarget[t].verts[i] = positionOf(t, i);
      // Normals, prelight and texture sets are filled only when the format flags gave the geometry
      // room for them.
      if (geometry->morphTarget[t].normals != nullptr) geometry->morphTarget[t].normals[i] = normalOf(t, i);
    }
    if (geometry->preLitLum != nullptr) geometry->preLitLum[i] = prelitOf(i);
    for (int32_t k = 0; k < geometry->numTexCoordSets; ++k) geometry->texCoords[k][i] = texCoordsOf(k, i);
  }
  // One mesh for each index list in `meshes`, all drawn with `material`.
  geometry->mesh = headerOf(MESHHEADER_TRILIST, meshes, material, 1);
  return geometry;
}

// memcpy reads the value at any offset regardless of its alignment.
template <typename T>
T at(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

class AtomicInstanceTest : public WorldOnD3D8Test {
 protected:
  void SetUp() override {
    WorldOnD3D8Test::SetUp();
    material_ = bamateri_Create();
  }
  void TearDown() override {
    // release runs first, while the material still exists.
    release();
    if (material_ != nullptr) bamateri_Destroy(material_);
    WorldOnD3D8Test::TearDown();
  }
  // Drops the case's atomic, geometry and instance data; the material stays, made white again.
  void release() {
    if (atomic_ != nullptr) destroyAtomicAndFrame(atomic_);
    if (geometry_ != nullptr) bageomet_Destroy(geometry_);
    atomic_ = nullptr;
    geometry_ = nullptr;
    // Empties the resource arena, so the next case's render instances from scratch instead of
    // reusing an entry.
    baresour_EmptyArena();
    // Cases change the colour, so it is reset to opaque white for the next one.
    material_->color = {255, 255, 255, 255};
  }
  // The atomic's geometry and its atomic, owned by the test.
  Atomic* make(int32_t numVertices, uint32_t format, const Meshes& meshes, int32_t targets = 1) {
    geometry_ = filledGeometry(numVertices, format, targets, meshes, material_);
    if (geometry_ == nullptr) return nullptr;
    atomic_ = atomicWith(geometry_);
    return atomic_;
  }
  bool render() { return baclump_AtomicDefaultRender(atomic_) != nullptr; }
  // An atomic with more than one morph target keeps its instance entry on the atomic; any other
  // keeps it on the geometry.
  ResEntry* entry() const { return geometry_->numMorphTargets > 1 ? atomic_->repEntry : geometry_->repEntry; }
  InstanceData* mesh(uint32_t m) const { return D3D8pipe_EntryInstanceData(entry()) + m; }
  // The mesh's vertices as the buffer holds them.
  std::vector<uint8_t> vertices(uint32_t m) const {
    const InstanceData* data = mesh(m);
    // The mesh's bytes start at baseIndex * stride and span stride * numVertices; base 8, stride
    // 24 and 3 vertices give 72 bytes from byte 192.
    return bytesOf(data->vertexBuffer, data->baseIndex * data->stride, data->stride * data->numVertices);
  }
  V3d position(uint32_t m, uint32_t vertex) const {
    return at<V3d>(vertices(m), static_cast<size_t>(vertex) * mesh(m)->stride);
  }

  Material* material_ = nullptr;
  Geometry* geometry_ = nullptr;
  Atomic* atomic_ = nullptr;
};

void expectPosition(const V3d& got, const V3d& want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.z, want.z);
}

TEST_F(AtomicInstanceTest, AMeshUsingPartOfItsRangeIsCompactedAndAWholeOneIsNot) {
  struct Case {
    std::vector<uint16_t> indices;
    int32_t numVertices;
    uint8_t remapped;
    std::vector<uint16_t> bufferIndices;
    std::vector<int32_t> sources;  // geometry vertex of each buffer vertex
  };
  // Row 1 uses 3 vertices spread over 491 indices, so it is compacted to 0, 1, 2 in order of first
  // use. Row 2 uses all 4 of 12 to 15 and is only rebased by its minimum, so 12 becomes 0 and 14
  // becomes 2.
  const Case cases[] = {
      {{10, 500, 11}, 3, 1, {0, 1, 2}, {10, 500, 11}},
      {{12, 14, 13, 13, 14, 15}, 4, 0, {0, 2, 1, 1, 2, 3}, {12, 13, 14, 15}},
      // As many indices as vertices, every one used: numbered in another order, yet left alone.
      {{30, 32, 31}, 3, 0, {0, 2, 1}, {30, 31, 32}},
      // More indices than vertices: left alone although vertex 21 is unused.
      {{20, 22, 20, 22, 20, 22, 20, 22}, 3, 0, {0, 2, 0, 2, 0, 2, 0, 2}, {20, 21, 22}},
  };
  for (const Case& c : cases) {
    // 1000 position-only vertices, so indices up to 500 are valid; one mesh per case.
    ASSERT_NE(make(1000, 0, {c.indices}), nullptr);
    ASSERT_TRUE(render());
    const InstanceData* data = mesh(0);
    EXPECT_EQ(data->numVertices, c.numVertices);
    EXPECT_EQ(data->remapped, c.remapped);
    EXPECT_EQ(indicesOf(data->indexBuffer, static_cast<uint32_t>(c.indices.size())), c.bufferIndices);
    for (size_t v = 0; v < c.sources.size(); ++v) {
      expectPosition(position(0, static_cast<uint32_t>(v)), positionOf(0, c.sources[v]));
    }
    release();
  }
}

TEST_F(AtomicInstanceTest, TheGeometrysFlagsChooseTheLayout) {
  struct Case {
    uint32_t format;
    uint32_t stride;
    uint32_t vertexFormat;
  };
  // Strides add 12 for position, 12 for normals, 4 for colour and 8 per texture set: 12 + 12 + 4 +
  // 3 * 8 = 52, and 12 + 4 + 8 * 8 = 80. The count of sets sits in the flags from bit 16.
  const Case cases[] = {
      {0, 12, 0x002},
      {GEOMETRY_NORMALS, 24, 0x012},
      {GEOMETRY_PRELIT, 16, 0x042},
      {GEOMETRY_TEXTURED, 20, 0x102},
      {GEOMETRY_TEXTURED2 | GEOMETRY_NORMALS, 40, 0x212},
      {GEOMETRY_NORMALS | GEOMETRY_PRELIT | (3u << 16), 52, 0x352},
      {GEOMETRY_PRELIT | (8u << 16), 80, 0x842},
  };
  for (const Case& c : cases) {
    ASSERT_NE(make(4, c.format, {{0, 1, 2, 1, 2, 3}}), nullptr);
    ASSERT_TRUE(render());
    EXPECT_EQ(mesh(0)->stride, c.stride) << std::hex << c.format;
    EXPECT_EQ(mesh(0)->vertexFormat, c.vertexFormat) << std::hex << c.format;
    // Every one of these layouts lands in a managed buffer.
    EXPECT_EQ(mesh(0)->managed, 1);
    release();
  }
}

TEST_F(AtomicInstanceTest, ThreeTextureSetsWithNormalsAndPrelightAreWrittenByteForByte) {
  // Six vertices with one mesh of vertices 3 to 5, so the three used vertices make up the mesh's
  // whole range.
  ASSERT_NE(make(6, GEOMETRY_NORMALS | GEOMETRY_PRELIT | (3u << 16), {{3, 4, 5}}), nullptr);
  ASSERT_TRUE(render());
  ASSERT_EQ(mesh(0)->stride, 52u);
  ASSERT_EQ(mesh(0)->vertexFormat, 0x352u);
  // Vertices 3, 4, 5 by hand: position (i, 2i + 1, -i), normal (i / 2, 0, 1), colour as ARGB of
  // (i, 2i, 3i, 255), set k at (i + k / 4, 2i + k).
  const float floats[3][12] = {
      {3, 7, -3, 1.5f, 0, 1, 3, 6, 3.25f, 7, 3.5f, 8},
      {4, 9, -4, 2, 0, 1, 4, 8, 4.25f, 9, 4.5f, 10},
      {5, 11, -5, 2.5f, 0, 1, 5, 10, 5.25f, 11, 5.5f, 12},
  };
  // Vertex 3's colour (3, 6, 9, 255) as ARGB is 0xFF030609; the bytes are taken in host order.
  const uint32_t colours[3] = {0xFF030609, 0xFF04080C, 0xFF050A0F};
  std::vector<uint8_t> want;
  // Each 52-byte vertex is 24 bytes of position and normal, 4 of colour, then 24 of three texture
  // pairs.
  for (int v = 0; v < 3; ++v) {
    const auto* f = reinterpret_cast<const uint8_t*>(floats[v]);
    const auto* c = reinterpret_cast<const uint8_t*>(&colours[v]);
    want.insert(want.end(), f, f + 24);
    want.insert(want.end(), c, c + 4);
    want.insert(want.end(), f + 24, f + 48);
  }
  EXPECT_EQ(vertices(0), want);
  // No vertex alpha, since every prelit alpha is 255.
  EXPECT_EQ(mesh(0)->vertexAlpha, 0);
}

TEST_F(AtomicInstanceTest, PrelitColoursAreModulatedByANonWhiteMaterial) {
  struct Case {
    RGBA material;
    bool modulate;
    RGBA prelit;
    uint32_t argb;
    uint8_t vertexAlpha;
  };
  // Modulation scales by (m + 1) * c >> 8: 129 * 200 >> 8 = 100 and 129 * 199 >> 8 = 100 where 199
  // / 2 is 99. Alpha scales the same way: (127 + 1) * 200 >> 8 = 100 = 0x64. Any final alpha below
  // 255 sets vertexAlpha.
  const Case cases[] = {
      {{128, 128, 128, 255}, true, {200, 100, 50, 255}, 0xFF643219, 0},  // (129 * c) >> 8, alpha kept
      {{128, 128, 128, 255}, true, {255, 199, 131, 255}, 0xFF806442, 0},  // where c / 2 falls short
      {{255, 255, 255, 255}, true, {200, 100, 50, 255}, 0xFFC86432, 0},  // opaque white: unchanged
      {{128, 128, 128, 255}, false, {200, 100, 50, 255}, 0xFFC86432, 0},
      {{255, 255, 255, 127}, true, {200, 100, 50, 200}, 0x64C86432, 1},  // alpha (128 * 200) >> 8
      {{10, 20, 30, 40}, false, {1, 2, 3, 254}, 0xFE010203, 1},          // alpha from the prelight
  };
  for (const Case& c : cases) {
    const uint32_t flags = GEOMETRY_PRELIT | (c.modulate ? uint32_t{GEOMETRY_MODULATEMATERIALCOLOR} : 0u);
    ASSERT_NE(make(3, flags, {{0, 1, 2}}), nullptr);
    material_->color = c.material;
    for (int i = 0; i < 3; ++i) geometry_->preLitLum[i] = c.prelit;
    ASSERT_TRUE(render());
    // Stride 16 is 12 of position and 4 of colour, so each vertex's colour sits at 16 * v + 12.
    for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(at<uint32_t>(vertices(0), 16 * v + 12), c.argb) << std::hex << c.argb;
    EXPECT_EQ(mesh(0)->vertexAlpha, c.vertexAlpha);
    release();
  }
}

TEST_F(AtomicInstanceTest, AMorphingAtomicDrawsItsInterpolatorsTargets) {
  struct Case {
    int16_t start;
    int16_t end;
    float position;
    float recipTime;
    float target;  // 1.5: halfway between targets 1 and 2
  };
  // With 3 targets, the target drawn is start + position * recipTime * (end - start): (1, 2, 1.0,
  // 0.5) gives 1.5. A start or end outside 0 to 2, such as 5, 3 or -1, draws target 0.
  const Case cases[] = {
      {2, 2, 0.5f, 1.0f, 2},   {1, 1, 0.0f, 0.0f, 1},  {5, 1, 0.5f, 1.0f, 0},
      {1, 3, 0.5f, 1.0f, 0},   {-1, 2, 0.5f, 1.0f, 0}, {1, 2, 0.5f, 1.0f, 1.5f},
      {1, 2, 1.0f, 0.5f, 1.5f}, {1, 2, 0.0f, 1.0f, 1},
  };
  for (const Case& c : cases) {
    // Three morph targets with normals, so the stride is 24.
    ASSERT_NE(make(4, GEOMETRY_NORMALS, {{0, 1, 2, 1, 2, 3}}, 3), nullptr);
    atomic_->interpolator.startMorphTarget = c.start;
    atomic_->interpolator.endMorphTarget = c.end;
    atomic_->interpolator.position = c.position;
    atomic_->interpolator.recipTime = c.recipTime;
    ASSERT_TRUE(render());
    ASSERT_NE(atomic_->repEntry, nullptr);
    for (uint32_t v = 0; v < 4; ++v) {
      const auto i = static_cast<float>(v);
      // The interpolated x is i + 100 * target; target 1.5, vertex 2 gives 152.
      expectPosition(position(0, v), {i + 100.0f * c.target, 2 * i + 1, -i});
      // The normal follows the 12 bytes of position, and its y equals the drawn target.
      const V3d normal = at<V3d>(vertices(0), 24 * v + 12);
      EXPECT_FLOAT_EQ(normal.y, c.target) << c.start << " " << c.end;
    }
    release();
  }
}

TEST_F(AtomicInstanceTest, AMorphingAtomicIsRewrittenInPlaceOnlyWhenAskedTo) {
  d3d8driver.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;  // managed slots, rewritten in part
  ASSERT_NE(make(4, GEOMETRY_PRELIT, {{0, 1, 2, 1, 2, 3}}, 2), nullptr);
  atomic_->interpolator.startMorphTarget = 0;
  atomic_->interpolator.endMorphTarget = 0;
  ASSERT_TRUE(render());
  ASSERT_TRUE(render());  // clears the refresh bit a new atomic starts with
  EXPECT_EQ(atomic_->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE, 0);
  IDirect3DVertexBuffer8* buffer = mesh(0)->vertexBuffer;
  // Kept to show that the later rewrite lands in the same slot.
  const uint32_t base = mesh(0)->baseIndex;
  // Not dirty: the buffer keeps target 0 although the interpolator moved.
  atomic_->interpolator.startMorphTarget = 1;
  atomic_->interpolator.endMorphTarget = 1;
  ASSERT_TRUE(render());
  // Vertex 1 still holds target 0.
  expectPosition(position(0, 1), positionOf(0, 1));
  // Dirty: rewritten in the same slot, positions always, colours left alone.
  geometry_->preLitLum[1] = {9, 9, 9, 9};
  atomic_->interpolator.flags |= INTERPOLATOR_DIRTYINSTANCE;
  ASSERT_TRUE(render());
  EXPECT_EQ(mesh(0)->vertexBuffer, buffer);
  EXPECT_EQ(mesh(0)->baseIndex, base);
  expectPosition(position(0, 1), positionOf(1, 1));
  // Vertex 1 keeps prelitOf(1), (1, 2, 3, 255), at 16 + 12.
  EXPECT_EQ(at<uint32_t>(vertices(0), 16 + 12), 0xFF010203u);
  EXPECT_EQ(atomic_->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE, 0);
  // Locked colours: rewritten too.
  bageomet_Lock(geometry_, GEOMETRY_LOCKPRELIGHT);
  ASSERT_TRUE(render());
  // After the prelight lock the new colour (9, 9, 9, 9) is written, and its alpha below 255 sets
  // vertexAlpha.
  EXPECT_EQ(at<uint32_t>(vertices(0), 16 + 12), 0x09090909u);
  EXPECT_EQ(mesh(0)->vertexAlpha, 1);
}

TEST_F(AtomicInstanceTest, MorphingOnAHardwareTransformDeviceUsesADynamicBufferUnlessItsOwnerSaysNot) {
  d3d8driver.caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  struct Case {
    int32_t targets;
    uint32_t pluginId;
    uint8_t managed;
  };
  // Two targets go to a dynamic buffer with pluginId 0 or 0x12F and to a managed one with 0x12E;
  // one target stays managed.
  const Case cases[] = {{2, 0, 0}, {2, 0x12E, 1}, {2, 0x12F, 0}, {1, 0, 1}};
  for (const Case& c : cases) {
    d3d8driver.caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    ASSERT_NE(make(4, 0, {{0, 1, 2, 1, 2, 3}}, c.targets), nullptr);
    // The copy lives on the stack, so atomic_->pipeline is cleared right after the execute, before
    // the copy goes out of scope.
    Pipeline pipeline = *bapipew_GetDefaultAtomicPipeline();
    pipeline.pluginId = c.pluginId;
    if (c.pluginId != 0) atomic_->pipeline = &pipeline;
    ASSERT_TRUE(p2core_PipelineExecute(bapipew_GetDefaultAtomicPipeline(), atomic_, 1) != nullptr);
    atomic_->pipeline = nullptr;
    EXPECT_EQ(mesh(0)->managed, c.managed) << c.targets << " " << c.pluginId;
    if (c.managed == 0) {
      // The dynamic buffer places the mesh at base 0.
      EXPECT_EQ(mesh(0)->baseIndex, 0u);
      // Each rewrite goes in whole, discarding the old contents.
      atomic_->interpolator.startMorphTarget = atomic_->interpolator.endMorphTarget = 1;
      atomic_->interpolator.flags |= INTERPOLATOR_DIRTYINSTANCE;
      Trace();
      ASSERT_TRUE(render());
      // After the whole rewrite, vertex 2 shows target 1.
      expectPosition(position(0, 2), positionOf(1, 2));
    }
    release();
  }
  d3d8driver.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
}

TEST_F(AtomicInstanceTest, RelockingOnlyTheColoursRewritesThemInTheSameSlotAndKeepsThePositions) {
  // The compacted triangle and a whole mesh beside it.
  ASSERT_NE(make(1000, GEOMETRY_PRELIT | GEOMETRY_TEXTURED, {{10, 500, 11}, {0, 1, 2}}), nullptr);
  ASSERT_TRUE(render());
  ASSERT_EQ(mesh(0)->remapped, 1);
  IDirect3DVertexBuffer8* buffers[2] = {mesh(0)->vertexBuffer, mesh(1)->vertexBuffer};
  const uint32_t bases[2] = {mesh(0)->baseIndex, mesh(1)->baseIndex};
  for (int32_t i : {10, 500, 11, 0, 1, 2}) {
    // Positions change in the geometry, but only prelight is locked, so the buffer must keep the
    // old positions.
    geometry_->morphTarget[0].verts[i] = {-1, -1, -1};
    geometry_->preLitLum[i] = {static_cast<uint8_t>(i), 7, 7, 255};
  }
  bageomet_Lock(geometry_, GEOMETRY_LOCKPRELIGHT);
  ASSERT_TRUE(render());
  const int32_t sources[2][3] = {{10, 500, 11}, {0, 1, 2}};
  for (uint32_t m = 0; m < 2; ++m) {
    EXPECT_EQ(mesh(m)->vertexBuffer, buffers[m]);
    EXPECT_EQ(mesh(m)->baseIndex, bases[m]);
    for (uint32_t v = 0; v < 3; ++v) {
      const int32_t i = sources[m][v];
      expectPosition(position(m, v), positionOf(0, i));
      // Red carries the vertex number cut to 8 bits on both sides: vertex 10 gives 0xFF0A0707, and
      // 500 gives 244.
      EXPECT_EQ(at<uint32_t>(vertices(m), 24 * v + 12), 0xFF000707u | static_cast<uint8_t>(i) << 16);
      EXPECT_FLOAT_EQ(at<float>(vertices(m), 24 * v + 16), texCoordsOf(0, i).u);
    }
  }
  // Instancing clears the record of what was locked.
  EXPECT_EQ(geometry_->lockedSinceLastInst, 0);
  // The compacted mesh, relocked whole, still reads vertices 10, 500 and 11.
  geometry_->morphTarget[0].verts[500] = {5, 0, 5};
  bageomet_Lock(geometry_, GEOMETRY_LOCKVERTICES);
  ASSERT_TRUE(render());
  expectPosition(position(0, 0), {-1, -1, -1});
  expectPosition(position(0, 1), {5, 0, 5});
  // The compacted mesh's indices stay 0, 1, 2.
  EXPECT_EQ(indicesOf(mesh(0)->indexBuffer, 3), (std::vector<uint16_t>{0, 1, 2}));
}

TEST_F(AtomicInstanceTest, ALockedTextureSetRewritesThatSetOnly) {
  // Two texture sets and no other attributes give a 28-byte stride.
  ASSERT_NE(make(3, 2u << 16, {{0, 1, 2}}), nullptr);
  ASSERT_TRUE(render());
  for (int k = 0; k < 2; ++k) geometry_->texCoords[k][1] = {42.0f, 43.0f};
  // Only set 1 is locked: set 0's u at 28 + 12 keeps its value, while set 1's u at 28 + 20 takes
  // the 42.
  bageomet_Lock(geometry_, GEOMETRY_LOCKTEXCOORDS << 1);
  ASSERT_TRUE(render());
  const std::vector<uint8_t> bytes = vertices(0);
  EXPECT_FLOAT_EQ(at<float>(bytes, 28 + 12), texCoordsOf(0, 1).u);
  EXPECT_FLOAT_EQ(at<float>(bytes, 28 + 20), 42.0f);
}

TEST_F(AtomicInstanceTest, AFailedVertexBufferLockFailsTheRenderAndGivesTheSlotBack) {
  ASSERT_NE(make(4, GEOMETRY_PRELIT, {}), nullptr);
  // Unindexed, so that the first buffer locked is the vertex buffer.
  replaceHeader(geometry_, headerOf(MESHHEADER_TRILIST | MESHHEADER_UNINDEXED, {{0, 0, 0, 0}}, material_, 2));
  // On the first instance: no entry, the slot back in the manager's free ranges.
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  // Clears any earlier error, so the error taken below comes from this render.
  takeError();
  EXPECT_FALSE(render());
  EXPECT_EQ(geometry_->repEntry, nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
  std::vector<D3D8FreeRange> ranges(4);
  // The free ranges are those of the prelit position-and-colour layout; one range at offset 0
  // shows the slot was handed back.
  ranges.resize(D3D8VertexBufferManager_FreeRanges(D3DFVF_XYZ | D3DFVF_DIFFUSE, ranges.data(), 4));
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].offset, 0u);
  // On a reinstance: the entry goes and the next render builds it again.
  ASSERT_TRUE(render());
  // The prelight lock forces a reinstance on the next render.
  bageomet_Lock(geometry_, GEOMETRY_LOCKPRELIGHT);
  D3D8FailBufferLocks(device(), D3DERR_INVALIDCALL, 1);
  EXPECT_FALSE(render());
  EXPECT_EQ(geometry_->repEntry, nullptr);
  ASSERT_TRUE(render());
  // Vertex 3 is back at positionOf(0, 3), with x of 3.
  EXPECT_EQ(position(0, 3).x, 3.0f);
}

TEST_F(AtomicInstanceTest, AMeshNamingVerticesTheGeometryLacksIsRefused) {
  // Index 9 on a geometry of 4 vertices.
  ASSERT_NE(make(4, 0, {{0, 1, 9}}), nullptr);
  takeError();
  EXPECT_FALSE(render());
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_EQ(geometry_->repEntry, nullptr);
}

TEST(IndexRangeTest, RangeAndMinimumOfTheIndices) {
  struct Case {
    std::vector<uint16_t> indices;
    uint32_t range;
    uint32_t minimum;
  };
  // The range is max - min + 1: {7, 3, 9, 3} gives 7, and {0, 65535} gives 65536, one past what 16
  // bits hold; empty gives 0.
  const Case cases[] = {{{}, 0, 0}, {{5}, 1, 5}, {{7, 3, 9, 3}, 7, 3}, {{0, 65535}, 65536, 0}};
  for (const Case& c : cases) {
    // Starting at 99 shows that the empty case writes 0 to both outputs.
    uint32_t range = 99;
    uint32_t minimum = 99;
    D3D8pipe_CalcIndexRange(c.indices.data(), static_cast<uint32_t>(c.indices.size()), &range, &minimum);
    EXPECT_EQ(range, c.range);
    EXPECT_EQ(minimum, c.minimum);
  }
}

}  // namespace
