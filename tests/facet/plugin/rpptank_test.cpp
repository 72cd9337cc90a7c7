// Tanks: their particle block and layout, locks and the changes they record, constants and
// defaults, the render callback's steps, the material, and what fails.
#include <gtest/gtest.h>

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpptank_fixture.h"
#include "facet/world/bamateri.h"

namespace {

// One creation case: the flags asked for, the flags the format reports back, its cluster count and
// stride, and where each property's values lie.
struct Layout {
  const char* name;
  int32_t maxPCount;
  uint32_t flags;
  uint32_t stored;
  int32_t numClusters;
  // Zero when the properties lie in separate arrays.
  int32_t stride;  // the format's
  // Per present property, in cluster order: byte offset from the first cluster and lock stride.
  std::vector<std::pair<uint32_t, std::pair<size_t, int32_t>>> clusters;
};

// Each Layout below runs the test once, named by its name field.
class PTankLayoutTest : public PTankTest, public ::testing::WithParamInterface<Layout> {};

// Checks the format against the case, then that every cluster lies in one block whose first value
// is 16-byte aligned within 16 bytes of rawData, then each single property's lock.
TEST_P(PTankLayoutTest, ClustersLieInOneAlignedBlock) {
  const Layout& c = GetParam();
  Atomic* atomic = Tank(c.maxPCount, c.flags);
  ASSERT_NE(atomic, nullptr);
  ASSERT_TRUE(rpptank_AtomicIsPTank(atomic));
  const PTankFormat* format = rpptank_AtomicGetDataFormat(atomic);
  EXPECT_EQ(format->dataFlags, c.stored);
  EXPECT_EQ(format->numClusters, c.numClusters);
  EXPECT_EQ(format->stride, c.stride);

  const PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  const uint8_t* start = nullptr;
  for (const PTankCluster& cluster : tank->publicData.clusters) {
    // The lowest cluster pointer is the block's start, whatever order the clusters are kept in.
    if (cluster.data != nullptr && (start == nullptr || cluster.data < start)) start = cluster.data;
  }
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 16, 0u);
  EXPECT_GE(start, static_cast<const uint8_t*>(tank->rawData));
  EXPECT_LT(start, static_cast<const uint8_t*>(tank->rawData) + 16);

  int32_t present = 0;
  // Tries every single bit from 1 up to PTANK_VTX4TEXCOORDS, stored or not, with a read lock.
  for (uint32_t bit = 1; bit <= PTANK_VTX4TEXCOORDS; bit <<= 1) {
    PTankLockStruct lock{};
    const int32_t locked = rpptank_AtomicLock(atomic, &lock, bit, 0);
    bool expected = false;
    for (const auto& [flag, where] : c.clusters) {
      if (flag != bit) continue;
      expected = true;
      ++present;
      EXPECT_EQ(lock.data, start + where.first) << std::hex << bit;
      EXPECT_EQ(lock.stride, where.second) << std::hex << bit;
    }
    // A lock succeeds only for a stored property; otherwise it returns 0 and clears the lock
    // struct.
    EXPECT_EQ(locked, expected ? 1 : 0) << std::hex << bit;
    if (!expected) {
      EXPECT_EQ(lock.data, nullptr);
      EXPECT_EQ(lock.stride, 0);
    }
  }
  // Every stored property was found once among the single bits.
  EXPECT_EQ(present, c.numClusters);

  // Every byte of every particle's values can be written (the sanitizer watches the block).
  for (const auto& [flag, where] : c.clusters) {
    PTankLockStruct lock{};
    // Several write locks in a row, with one unlock after them all.
    ASSERT_EQ(rpptank_AtomicLock(atomic, &lock, flag, PTANK_LOCKWRITE), 1);
    int32_t bytes = 0;
    switch (flag) {
      case PTANK_POSITION: case PTANK_NORMAL: bytes = 12; break;
      case PTANK_MATRIX: bytes = 64; break;
      case PTANK_SIZE: bytes = 8; break;
      case PTANK_COLOR: case PTANK_2DROTATE: bytes = 4; break;
      case PTANK_VTXCOLOR: case PTANK_VTX2TEXCOORDS: bytes = 16; break;
      // The rest is PTANK_VTX4TEXCOORDS, four pairs of floats.
      default: bytes = 32;
    }
    // Writes only the bytes of the property's own values, so an offset or stride that overlaps
    // another cluster or runs off the block shows up.
    for (int32_t i = 0; i < c.maxPCount; ++i) std::memset(lock.data + i * lock.stride, 0x5A, bytes);
  }
  rpptank_AtomicUnlock(atomic);
}

// Offsets follow from count and size: in Separate, 10 positions of 12 bytes put sizes at 120, and
// 10 sizes of 8 put colours at 200; AllInterleaved's stride 168 is 12 + 64 + 12 + 8 + 4 + 16 + 4 +
// 16 + 32; in Twins, 4 positions put matrices at 48 and 4 matrices of 64 put vertex colours at
// 304.
INSTANTIATE_TEST_SUITE_P(
    Flags, PTankLayoutTest,
    ::testing::Values(
        // The rain: no layout bit asks for interleaving, but the block holds separate arrays.
        Layout{"Rain", 750, 0x20001, 0x20020001, 1, 0, {{PTANK_POSITION, {0, 12}}}},
        Layout{"Interleaved", 10, 0x20000007, 0x20000007, 3, 24,
               {{PTANK_POSITION, {0, 24}}, {PTANK_SIZE, {12, 24}}, {PTANK_COLOR, {20, 24}}}},
        Layout{"Separate", 10, 0x10000007, 0x10000007, 3, 0,
               {{PTANK_POSITION, {0, 12}}, {PTANK_SIZE, {120, 8}}, {PTANK_COLOR, {200, 4}}}},
        // An odd count: the matrices after the positions are not 16-byte aligned.
        Layout{"AllSeparate", 3, 0x100001FF, 0x100001FF, 9, 0,
               {{PTANK_POSITION, {0, 12}},
                {PTANK_MATRIX, {36, 64}},
                {PTANK_NORMAL, {228, 12}},
                {PTANK_SIZE, {264, 8}},
                {PTANK_COLOR, {288, 4}},
                {PTANK_VTXCOLOR, {300, 16}},
                {PTANK_2DROTATE, {348, 4}},
                {PTANK_VTX2TEXCOORDS, {360, 16}},
                {PTANK_VTX4TEXCOORDS, {408, 32}}}},
        Layout{"AllInterleaved", 5, 0x200001FF, 0x200001FF, 9, 168,
               {{PTANK_POSITION, {0, 168}},
                {PTANK_MATRIX, {12, 168}},
                {PTANK_NORMAL, {76, 168}},
                {PTANK_SIZE, {88, 168}},
                {PTANK_COLOR, {96, 168}},
                {PTANK_VTXCOLOR, {100, 168}},
                {PTANK_2DROTATE, {116, 168}},
                {PTANK_VTX2TEXCOORDS, {120, 168}},
                {PTANK_VTX4TEXCOORDS, {136, 168}}}},
        // A property and its constant twin: the particles' own values win.
        Layout{"Twins", 4, 0x10000000 | 0x1 | 0x20 | 0x20000 | 0x40 | 0x40000 | 0x8 | 0x8000,
               0x10000000 | 0x1 | 0x20 | 0x40 | 0x8, 4, 0,
               {{PTANK_POSITION, {0, 12}},
                {PTANK_MATRIX, {48, 64}},
                {PTANK_VTXCOLOR, {304, 16}},
                {PTANK_2DROTATE, {368, 4}}}},
        Layout{"UVTwins", 2, 0x20000000 | 0x1 | 0x80 | 0x80000 | 0x100 | 0x100000, 0x20000000 | 0x1 | 0x80 | 0x100, 3,
               60, {{PTANK_POSITION, {0, 60}}, {PTANK_VTX2TEXCOORDS, {12, 60}}, {PTANK_VTX4TEXCOORDS, {28, 60}}}},
        // The centre bit stays as given.
        Layout{"Centre", 1, 0x1000001, 0x21000001, 1, 0, {{PTANK_POSITION, {0, 12}}}}),
    [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

// A lock must name exactly one property the tank stores: one it lacks, two at once, unknown bits
// and zero all fail.
TEST_F(PTankTest, LocksAskForOneKnownProperty) {
  Atomic* atomic = Tank(8, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  for (uint32_t property : {uint32_t{PTANK_COLOR}, uint32_t{PTANK_POSITION | PTANK_COLOR}, 0x200u, 0x1000u, 0u}) {
    // Filled with a pointer to itself and stride 99, so the test shows a failed lock clears both.
    PTankLockStruct lock{reinterpret_cast<uint8_t*>(&lock), 99};
    EXPECT_EQ(rpptank_AtomicLock(atomic, &lock, property, PTANK_LOCKWRITE), 0) << property;
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_EQ(lock.stride, 0);
  }
  // Failed write locks record no change.
  EXPECT_EQ(rpptank_AtomicGetTankData(atomic)->changedFlags, 0u);
  // An ordinary atomic is no tank.
  auto plain = owned(baclump_CreateAtomic());
  PTankLockStruct lock{};
  EXPECT_FALSE(rpptank_AtomicIsPTank(plain.get()));
  EXPECT_FALSE(rpptank_AtomicIsPTank(nullptr));
  EXPECT_EQ(rpptank_AtomicLock(plain.get(), &lock, PTANK_POSITION, 0), 0);
  EXPECT_EQ(rpptank_AtomicGetDataFormat(plain.get()), nullptr);
}

TEST_F(PTankTest, WriteLocksAreRecordedAndUnlockHandsThemToTheInstance) {
  Atomic* atomic = Tank(8, PTANK_POSITION | PTANK_COLOR | PTANK_SIZE);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  // A new tank asks for all of its data to be instanced; it is cleared to watch what the locks
  // add.
  EXPECT_EQ(tank->instanceFlags, 0xFFFFFFFFu);
  tank->instanceFlags = 0;
  PTankLockStruct lock{};
  // A read lock records nothing, and its unlock hands nothing over.
  ASSERT_EQ(rpptank_AtomicLock(atomic, &lock, PTANK_SIZE, 0), 1);
  EXPECT_EQ(tank->changedFlags, 0u);
  rpptank_AtomicUnlock(atomic);
  EXPECT_EQ(tank->instanceFlags, 0u);

  ASSERT_EQ(rpptank_AtomicLock(atomic, &lock, PTANK_COLOR, PTANK_LOCKWRITE), 1);
  ASSERT_EQ(rpptank_AtomicLock(atomic, &lock, PTANK_SIZE, 0), 1);
  // A write lock records its property with PTANK_LOCKWRITE, and a read lock after it keeps what
  // was recorded.
  EXPECT_EQ(tank->changedFlags, PTANK_COLOR | PTANK_LOCKWRITE);
  ASSERT_EQ(rpptank_AtomicLock(atomic, &lock, PTANK_POSITION, PTANK_LOCKWRITE), 1);
  EXPECT_EQ(tank->changedFlags, PTANK_COLOR | PTANK_POSITION | PTANK_LOCKWRITE);
  rpptank_AtomicUnlock(atomic);
  // Unlock moves the recorded changes to instanceFlags and clears changedFlags.
  EXPECT_EQ(tank->changedFlags, 0u);
  EXPECT_EQ(tank->instanceFlags, PTANK_COLOR | PTANK_POSITION | PTANK_LOCKWRITE);
}

TEST_F(PTankTest, ConstantsStartAtTheirDefaultsAndBlendsComeFromTheRenderState) {
  // Blend states set before creation are what the tank copies.
  d3d8rendst_SetSrcBlend(D3DBLEND_SRCALPHA);
  d3d8rendst_SetDestBlend(D3DBLEND_INVSRCALPHA);
  d3d8rendst_SetVertexAlpha(TRUE);
  Atomic* atomic = Tank(4, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  const PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  const PTankData& d = tank->publicData;
  EXPECT_EQ(tank->maxPCount, 4);
  EXPECT_EQ(tank->actPCount, 0);
  EXPECT_EQ(tank->changedFlags, 0u);
  EXPECT_EQ(d.srcBlend, static_cast<uint32_t>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(d.dstBlend, static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(d.vertexAlphaBlend, 1);
  EXPECT_EQ(d.cCenter.x, 0.0f);
  EXPECT_EQ(d.cCenter.y, 0.0f);
  EXPECT_EQ(d.cSize.x, 1.0f);
  EXPECT_EQ(d.cSize.y, 1.0f);
  EXPECT_EQ(d.cRotate, 0.0f);
  const RGBA black = {0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(&d.cColor, &black, 4), 0);
  for (const RGBA& c : d.cVtxColor) EXPECT_EQ(std::memcmp(&c, &black, 4), 0);
  const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  EXPECT_EQ(std::memcmp(d.cUV, uv, sizeof uv), 0);
  // Of the matrix, the test checks the flags, one diagonal entry per axis and one position entry.
  EXPECT_EQ(d.cMatrix.flags, 0x20003u);
  EXPECT_EQ(d.cMatrix.right.x, 1.0f);
  EXPECT_EQ(d.cMatrix.up.y, 1.0f);
  EXPECT_EQ(d.cMatrix.at.z, 1.0f);
  EXPECT_EQ(d.cMatrix.pos.x, 0.0f);
  // The platform's callbacks; no alloc on Direct3D 8.
  EXPECT_EQ(tank->allocCallBack, nullptr);
  EXPECT_EQ(tank->createCallBack, ptankd3d8_Create);
  EXPECT_EQ(tank->instanceCallBack, ptankd3d8_Instance);
  EXPECT_EQ(tank->renderCallBack, ptankd3d8_Render);
  EXPECT_EQ(atomic->renderCallBack, rpptank_AtomicRender);
  EXPECT_EQ(tank->defaultRenderCallBack, baclump_AtomicDefaultRender);
  // Its geometry: empty, one material (0.3, 1, 1) without a texture.
  ASSERT_NE(atomic->geometry, nullptr);
  EXPECT_EQ(atomic->geometry->numVertices, 0);
  ASSERT_EQ(atomic->geometry->matList.numMaterials, 1);
  const Material* material = atomic->geometry->matList.materials[0];
  EXPECT_EQ(material->texture, nullptr);
  EXPECT_FLOAT_EQ(material->surfaceProps.ambient, 0.3f);
  EXPECT_FLOAT_EQ(material->surfaceProps.specular, 1.0f);
  EXPECT_FLOAT_EQ(material->surfaceProps.diffuse, 1.0f);
  // Vertex alpha is global render state, so it is turned off again for later tests.
  d3d8rendst_SetVertexAlpha(FALSE);
}

// One creation case: the data and platform flags asked for, the geometry format expected and the
// platform flags the tank keeps.
struct GeometryFormat {
  uint32_t flags;
  uint32_t platformFlags;
  uint32_t format;  // the geometry's, without the texture-set count
  uint32_t storedPlatform;
};

// Each case makes a two-particle tank and compares the low byte of the geometry's flags, which
// carries the format, and the platform flags kept.
TEST_F(PTankTest, TheDataChooseTheGeometrysFormatAndSprites) {
  const GeometryFormat cases[] = {
      {0x20001, 0, 0x06, 0},
      {PTANK_POSITION | PTANK_NORMAL, 0, 0x76, 0},
      {PTANK_POSITION | PTANK_COLOR, 0, 0x0E, 0},
      {PTANK_POSITION | PTANK_CVTXCOLOR, 0, 0x0E, 0},
      {PTANK_POSITION | PTANK_VTXCOLOR | PTANK_NORMAL, 0, 0x7E, 0},
      // Sprites: no UVs, the platform bit kept.
      {PTANK_POSITION | PTANK_COLOR, 1, 0x0A, 1},
      {PTANK_POSITION | PTANK_NORMAL | PTANK_CCENTER, 1, 0x72, 1},
      // Data sprites cannot draw: quads, the bit cleared.
      {PTANK_POSITION | PTANK_C2DROTATE, 1, 0x06, 0},
      {PTANK_POSITION | PTANK_SIZE, 1, 0x06, 0},
  };
  for (const GeometryFormat& c : cases) {
    Atomic* atomic = Tank(2, c.flags, c.platformFlags);
    ASSERT_NE(atomic, nullptr);
    EXPECT_EQ(atomic->geometry->flags & 0xFF, c.format) << std::hex << c.flags;
    EXPECT_EQ(rpptank_AtomicGetTankData(atomic)->platformFlags, c.storedPlatform) << std::hex << c.flags;
  }
}

// The adapter is scripted before Start, with 1.0 as the largest point size.
class PTankSmallPointsTest : public PTankTest {
 protected:
  void beforeStart() override {
    D3D8Adapter adapter = d3d8drivertest::BaseAdapter();
    adapter.caps.MaxPointSize = 1.0f;
    Script({adapter});
  }
};

// With points no bigger than one pixel, a sprite request is dropped: the platform flags come back
// 0 and the quad instancer is used.
TEST_F(PTankSmallPointsTest, WithoutLargePointsTheDeviceDrawsQuads) {
  EXPECT_EQ(ptankd3d8_MaxPointSize(), 1.0f);
  Atomic* atomic = Tank(2, PTANK_POSITION, PTANK_D3D8_POINTSPRITES);
  ASSERT_NE(atomic, nullptr);
  EXPECT_EQ(rpptank_AtomicGetTankData(atomic)->platformFlags, 0u);
  EXPECT_EQ(rpptank_AtomicGetTankData(atomic)->instancers.begin, ptankd3d8_BeginQuads);
}

// A negative count fails with BAERR_INVALIDPARAM, while a count of zero still makes a tank.
TEST_F(PTankTest, ACountBelowZeroIsRefused) {
  EXPECT_EQ(rpptank_AtomicCreate(-1, PTANK_POSITION, 0), nullptr);
  const ErrorRecord error = takeError();
  EXPECT_EQ(error.errorCode, BAERR_INVALIDPARAM);
  // No particles is a tank that draws nothing.
  Atomic* empty = Tank(0, PTANK_POSITION);
  ASSERT_NE(empty, nullptr);
  // An active count above the capacity of zero is clamped to 0 by the render, and nothing is
  // drawn.
  rpptank_AtomicGetTankData(empty)->actPCount = 5;
  BeginFrame();
  Trace();
  EXPECT_EQ(rpptank_AtomicRender(empty), empty);
  EndFrame();
  EXPECT_EQ(rpptank_AtomicGetTankData(empty)->actPCount, 0);
  EXPECT_TRUE(With(Trace(), "Draw").empty());
}

// The render callback's steps, with the platform's callbacks replaced by recorders.
struct Steps {
  // Calls in order, as text with numbers in decimal.
  std::vector<std::string> calls;
  // What recordRender returns; a nonzero answer leads on to the default render.
  int32_t renderAnswer = 0;
};
// Points at the current case's Steps while it runs, and is null outside the test.
Steps* steps = nullptr;

int32_t recordInstance(Atomic*, PTankData*, int32_t count, uint32_t flags) {
  steps->calls.push_back("instance " + std::to_string(count) + " " + std::to_string(flags));
  // Success, so the render step follows.
  return 1;
}
int32_t recordRender(Atomic*, PTankData*, int32_t count) {
  steps->calls.push_back("render " + std::to_string(count));
  return steps->renderAnswer;
}
Atomic* recordDefault(Atomic* atomic) {
  steps->calls.push_back("default");
  return atomic;
}

// Traced: with 40 active and capacity 8, instance and render get 8; with -2, instance gets 0 and
// render is skipped; the default runs only when render answers nonzero.
TEST_F(PTankTest, TheRenderCallBackInstancesThenDrawsWhatIsActive) {
  struct Case {
    int32_t actPCount;
    uint32_t instanceFlags;
    int32_t renderAnswer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, 0xFFFFFFFF, 0, {"instance 0 4294967295"}},
      {3, 0x800000, 0, {"instance 3 8388608", "render 3"}},
      {3, 0, 1, {"instance 3 0", "render 3", "default"}},
      // The count is clamped to the capacity.
      {40, 1, 0, {"instance 8 1", "render 8"}},
      {-2, 1, 0, {"instance 0 1"}},
  };
  Atomic* atomic = Tank(8, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  // The recorders replace the platform's callbacks on this tank only.
  tank->instanceCallBack = recordInstance;
  tank->renderCallBack = recordRender;
  tank->defaultRenderCallBack = recordDefault;
  for (const Case& c : cases) {
    Steps seen;
    seen.renderAnswer = c.renderAnswer;
    steps = &seen;
    tank->actPCount = c.actPCount;
    tank->instanceFlags = c.instanceFlags;
    EXPECT_EQ(rpptank_AtomicRender(atomic), atomic);
    EXPECT_EQ(seen.calls, c.calls) << c.actPCount;
    // After each render the instance flags are cleared and the count lies within 0 to 8.
    EXPECT_EQ(tank->instanceFlags, 0u);
    EXPECT_GE(tank->actPCount, 0);
    EXPECT_LE(tank->actPCount, 8);
  }
  // Cleared so no recorder can reach the finished cases' Steps.
  steps = nullptr;
}

// A clone shares the tank's geometry but is not a tank, and rendering it through its own callback
// runs between frame begin and end.
TEST_F(PTankTest, AClonedTankIsAnOrdinaryAtomic) {
  Atomic* atomic = Tank(4, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  auto clone = owned(baclump_CloneAtomic(atomic));
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(rpptank_AtomicIsPTank(clone.get()));
  EXPECT_EQ(clone->geometry, atomic->geometry);
  BeginFrame();
  clone->renderCallBack(clone.get());
  EndFrame();
  clone.reset();
  // Destroying the clone leaves the original a tank.
  EXPECT_TRUE(rpptank_AtomicIsPTank(atomic));
}

// The new material takes the old one's pipeline and the only slot, is referenced once by the
// geometry and leaves lockedSinceLastInst alone.
TEST_F(PTankTest, ANewMaterialReplacesTheTanksOwn) {
  Atomic* atomic = Tank(4, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  Geometry* geometry = atomic->geometry;
  Material* old = geometry->matList.materials[0];
  // A pointer into the test's own stack, used only to be compared.
  Pipeline* marker = reinterpret_cast<Pipeline*>(&geometry);
  old->pipeline = marker;
  const uint16_t locked = geometry->lockedSinceLastInst;
  auto material = owned(bamateri_Create());
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(rpptank_AtomicSetMaterial(atomic, material.get()), atomic);
  EXPECT_EQ(geometry->matList.numMaterials, 1);
  EXPECT_EQ(geometry->matList.materials[0], material.get());
  EXPECT_EQ(material->pipeline, marker);
  // One reference from the handle, one from the geometry.
  EXPECT_EQ(material->refCount, 2);
  EXPECT_EQ(geometry->lockedSinceLastInst, locked);
  // Setting it again keeps one reference.
  EXPECT_EQ(rpptank_AtomicSetMaterial(atomic, material.get()), atomic);
  EXPECT_EQ(material->refCount, 2);
  // The fake pipeline is removed before the handle destroys the material.
  material->pipeline = nullptr;
}

class PTankOutOfMemoryTest : public PTankTest {
 protected:
  // Allocations go through functions that can be made to fail.
  const MemoryFunctions* memoryFunctions() const override { return &failingMemory; }
  void TearDown() override {
    // Failures are turned off before the base teardown frees anything.
    FailAllocationAfter(-1);
    PTankTest::TearDown();
  }
};

// Lets 0, 1, 2 and so on allocations succeed before the rest fail, until a creation succeeds or 50
// tries pass; every failed try must return null.
TEST_F(PTankOutOfMemoryTest, ACreationThatRunsOutOfMemoryLeavesNothing) {
  Atomic* atomic = nullptr;
  int failures = 0;
  for (int successes = 0; atomic == nullptr && successes < 50; ++successes) {
    FailAllocationAfter(successes);
    atomic = rpptank_AtomicCreate(100, 0x10000000 | PTANK_POSITION | PTANK_COLOR, 0);
    FailAllocationAfter(-1);
    if (atomic == nullptr) ++failures;
  }
  // Owned before the assert, so the tank is destroyed even when the assert fails; it was not made
  // through Tank, so tanks_ does not hold it.
  auto made = ownedBy<rpptank_AtomicDestroy>(atomic);
  ASSERT_NE(atomic, nullptr);
  // Several allocations precede success, so at least three tries fail.
  EXPECT_GE(failures, 3);  // atomic, record, block, geometry, material ...
}

}  // namespace
