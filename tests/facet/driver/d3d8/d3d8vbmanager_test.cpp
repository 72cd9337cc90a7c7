// The vertex-buffer manager on the stand-in device: slots carved from shared managed buffers,
// first fit, merging on release, buffer sizes and the device calls it makes.
#include "facet/driver/d3d8/d3d8vbmanager.h"

#include <gtest/gtest.h>

#include <vector>

#include "facet/core/baerr.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/engine_fixture.h"

namespace {

using d3d8drivertest::DriverTest;

constexpr DWORD kFormat152 = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // stride 36

class VertexBufferManagerTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(D3D8VertexBufferManager_Open());
  }
  void TearDown() override {
    D3D8VertexBufferManager_Close();
    DriverTest::TearDown();
  }

  struct Slot {
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT base = 0;
  };
  Slot take(DWORD format, UINT size) {
    Slot slot;
    EXPECT_TRUE(D3D8VertexBufferManager_Create(format, size, &slot.buffer, &slot.base));
    return slot;
  }
  static std::vector<D3D8FreeRange> ranges(DWORD format) {
    std::vector<D3D8FreeRange> out(16);
    out.resize(D3D8VertexBufferManager_FreeRanges(format, out.data(), 16));
    return out;
  }
  static UINT length(IDirect3DVertexBuffer8* buffer) {
    D3DVERTEXBUFFER_DESC desc{};
    EXPECT_EQ(buffer->GetDesc(&desc), D3D_OK);
    return desc.Size;
  }
};

class OutOfMemoryVertexBufferManagerTest : public VertexBufferManagerTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &failingMemory; }
};

TEST(VertexBufferManagerSizes, VertexSizeFollowsTheFormatRules) {
  struct Case {
    DWORD format;
    UINT size;
  };
  const Case cases[] = {
      {0, 0},
      {D3DFVF_XYZ, 12},
      {D3DFVF_XYZRHW, 16},
      {D3DFVF_XYZB1, 16},
      {D3DFVF_XYZB2, 20},
      {D3DFVF_XYZB3, 24},
      {D3DFVF_XYZB4, 28},
      {D3DFVF_XYZB5, 32},
      {kFormat152, 36},
      {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR, 20},
      {0x352, 52},  // three two-float sets with normals and colours
      // Sets of one, three and four floats by their size fields.
      {D3DFVF_XYZ | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE4(2),
       12 + 4 + 12 + 16},
  };
  for (const Case& c : cases) EXPECT_EQ(D3D8VertexBufferManager_VertexSize(c.format), c.size) << std::hex << c.format;
}

TEST_F(VertexBufferManagerTest, ConsecutiveRequestsShareOneBufferAndItsCallIsManagedWriteOnly) {
  const Slot first = take(kFormat152, 100 * 36);
  const Slot second = take(kFormat152, 100 * 36);
  EXPECT_EQ(first.buffer, second.buffer);
  EXPECT_EQ(first.base, 0u);
  EXPECT_EQ(second.base, 100u);
  // 128 KiB cut down to whole 36-byte vertices.
  EXPECT_EQ(length(first.buffer), 0x20000u / 36 * 36);
  const std::vector<std::string> creates = Calls("CreateVertexBuffer");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0], "CreateVertexBuffer(131040,0x8,0x152,1)");
  const std::vector<D3D8FreeRange> left = ranges(kFormat152);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].offset, 200u);
  EXPECT_EQ(left[0].size, 0x20000u / 36 * 36 - 200 * 36);
}

TEST_F(VertexBufferManagerTest, EachFormatHasItsOwnBuffers) {
  const Slot a = take(D3DFVF_XYZ, 120);
  const Slot b = take(kFormat152, 360);
  EXPECT_NE(a.buffer, b.buffer);
  EXPECT_EQ(a.base, 0u);
  EXPECT_EQ(b.base, 0u);
  EXPECT_EQ(Calls("CreateVertexBuffer").size(), 2u);
}

TEST_F(VertexBufferManagerTest, ARequestAboveTheBufferSizeGetsABufferOfExactlyItsSize) {
  const UINT big = 0x20000 + 12 * 50;
  const Slot small = take(D3DFVF_XYZ, 12 * 10);
  const Slot large = take(D3DFVF_XYZ, big);
  EXPECT_NE(small.buffer, large.buffer);
  EXPECT_EQ(large.base, 0u);
  EXPECT_EQ(length(large.buffer), big);
  // Filled exactly: it leaves no free range behind; the small buffer's rest is still free.
  const std::vector<D3D8FreeRange> left = ranges(D3DFVF_XYZ);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].buffer, small.buffer);
}

TEST_F(VertexBufferManagerTest, ReleasingAdjacentSlotsInAnyOrderLeavesOneFreeRange) {
  const UINT orders[][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {0, 1, 2}};
  for (const auto& order : orders) {
    Slot slots[3];
    const UINT sizes[3] = {12 * 10, 12 * 20, 12 * 30};
    for (int i = 0; i < 3; ++i) slots[i] = take(D3DFVF_XYZ, sizes[i]);
    const UINT whole = length(slots[0].buffer);
    for (UINT i : order) D3D8VertexBufferManager_Destroy(D3DFVF_XYZ, sizes[i], slots[i].buffer, slots[i].base);
    const std::vector<D3D8FreeRange> left = ranges(D3DFVF_XYZ);
    ASSERT_EQ(left.size(), 1u) << order[0] << order[1] << order[2];
    EXPECT_EQ(left[0].offset, 0u);
    EXPECT_EQ(left[0].size, whole);
  }
  EXPECT_EQ(Calls("CreateVertexBuffer").size(), 1u);
}

TEST_F(VertexBufferManagerTest, AGapKeepsRangesApartAndFirstFitTakesTheFirstThatHolds) {
  Slot slots[4];
  for (Slot& s : slots) s = take(D3DFVF_XYZ, 12 * 10);
  // Free slots 0 and 2: two ranges of ten vertices, not touching each other.
  D3D8VertexBufferManager_Destroy(D3DFVF_XYZ, 120, slots[0].buffer, slots[0].base);
  D3D8VertexBufferManager_Destroy(D3DFVF_XYZ, 120, slots[2].buffer, slots[2].base);
  EXPECT_EQ(ranges(D3DFVF_XYZ).size(), 3u);  // with the buffer's tail
  // Newest first: slot 2's range is found first and exactly filled, which removes it.
  const Slot again = take(D3DFVF_XYZ, 120);
  EXPECT_EQ(again.base, 20u);
  const std::vector<D3D8FreeRange> left = ranges(D3DFVF_XYZ);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].offset, 0u);
  EXPECT_EQ(left[0].size, 120u);
  // A request the first range cannot hold goes further down the list.
  EXPECT_EQ(take(D3DFVF_XYZ, 12 * 11).base, 40u);
}

TEST_F(VertexBufferManagerTest, ASlotOfABufferItDoesNotHoldIsIgnored) {
  const Slot mine = take(D3DFVF_XYZ, 120);
  IDirect3DVertexBuffer8* stranger = nullptr;
  ASSERT_EQ(device()->CreateVertexBuffer(1200, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &stranger), D3D_OK);
  D3D8VertexBufferManager_Destroy(D3DFVF_XYZ, 120, stranger, 0);
  D3D8VertexBufferManager_Destroy(D3DFVF_XYZ | D3DFVF_NORMAL, 120, mine.buffer, mine.base);  // unknown format
  const std::vector<D3D8FreeRange> left = ranges(D3DFVF_XYZ);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].buffer, mine.buffer);
  stranger->Release();
}

TEST_F(VertexBufferManagerTest, CloseReleasesEveryBufferAndReopenStartsAfresh) {
  const UINT before = D3D8LiveObjects(device());
  take(D3DFVF_XYZ, 120);
  take(kFormat152, 0x30000);
  take(kFormat152, 360);
  EXPECT_EQ(D3D8LiveObjects(device()), before + 3);
  ASSERT_TRUE(D3D8VertexBufferManager_Open());  // closes the earlier state first
  EXPECT_EQ(D3D8LiveObjects(device()), before);
  EXPECT_TRUE(ranges(D3DFVF_XYZ).empty());
  EXPECT_EQ(take(D3DFVF_XYZ, 120).base, 0u);
  D3D8VertexBufferManager_Close();
  EXPECT_EQ(D3D8LiveObjects(device()), before);
  // Closed: requests are refused with a report, releases ignored.
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT base = 0;
  EXPECT_FALSE(D3D8VertexBufferManager_Create(D3DFVF_XYZ, 120, &buffer, &base));
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
}

TEST_F(VertexBufferManagerTest, AFailedBufferCreationIsReportedAndLeavesNoRange) {
  D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, 1);
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT base = 0;
  EXPECT_FALSE(D3D8VertexBufferManager_Create(D3DFVF_XYZ, 120, &buffer, &base));
  EXPECT_EQ(takeError().errorCode, BAERR_NOMEM);
  EXPECT_TRUE(ranges(D3DFVF_XYZ).empty());
  EXPECT_EQ(take(D3DFVF_XYZ, 120).base, 0u);
}

TEST_F(VertexBufferManagerTest, AFormatWithoutSizeIsRefused) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT base = 0;
  EXPECT_FALSE(D3D8VertexBufferManager_Create(0, 120, &buffer, &base));
  EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM);
  EXPECT_TRUE(Calls("CreateVertexBuffer").empty());
}

TEST_F(OutOfMemoryVertexBufferManagerTest, ARecordThatCannotBeMadeIsReported) {
  // Each step needs a fresh block of one of the record pools: the format entry, the free
  // range, the buffer record. Whichever fails, the request fails with a report and no buffer.
  for (int successes = 0; successes < 3; ++successes) {
    ASSERT_TRUE(D3D8VertexBufferManager_Open());
    FailAllocationAfter(successes);
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT base = 0;
    const bool made = D3D8VertexBufferManager_Create(D3DFVF_XYZ, 120, &buffer, &base) != 0;
    FailAllocationAfter(-1);
    if (made) {
      EXPECT_GE(successes, 1);
      break;
    }
    EXPECT_EQ(takeError().errorCode, BAERR_NOMEM) << successes;
    EXPECT_TRUE(Calls("CreateVertexBuffer").empty()) << successes;
  }
}

}  // namespace
