// The scene's draw lists: far to near, one callback per entry and pass, the pass word, and storage
// made at start.
#include "game/world/drawlist.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One record for each callback a draw list makes, so a test can check the order, pass and context
// afterwards.
struct Call {
  int32_t index;
  int32_t pass;
  int32_t passWord;  // CurrentDrawPass during the call
  void* context;
};
// Shared by every test; SetUp and TearDown clear it, so a test sees only its own calls.
std::vector<Call> gCalls;

// The producer handed to Append. It logs its arguments and CurrentDrawPass as it stood during the
// call, then returns index + 1, which the second test reads back as Draw's result (index 7 gives
// 8).
int32_t Record(void* context, int32_t index, int32_t pass) {
  gCalls.push_back({index, pass, CurrentDrawPass, context});
  return index + 1;
}

class DrawListTest : public ::testing::Test {
 protected:
  void SetUp() override { gCalls.clear(); }
  // Empties both global lists so that entries from one test never reach the next test's draw.
  void TearDown() override {
    BelowSurfaceDrawList.Clear();
    AboveSurfaceDrawList.Clear();
    gCalls.clear();
  }
};

}  // namespace

TEST_F(DrawListTest, TheFarthestEntryDrawsFirst) {
  // Each case holds one key per entry index. The last case has a duplicate 16 and a key below 1,
  // so ties and unsorted input are both covered.
  const std::vector<std::vector<float>> cases = {{4.0f, 9.0f}, {9.0f, 4.0f}, {1.0f, 16.0f, 0.25f, 9.0f, 16.0f}};
  for (const std::vector<float>& keys : cases) {
    // Cleared for each case, because the fixture clears only once per test.
    BelowSurfaceDrawList.Clear();
    gCalls.clear();
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_TRUE(DrawList::Append(BelowSurfaceDrawList, keys[i], static_cast<int32_t>(i), Record));
    }
    DrawList::Sort(BelowSurfaceDrawList);
    DrawList::Draw(BelowSurfaceDrawList, nullptr, DRAWPASS_CAMERA_ABOVE_WATER);
    ASSERT_EQ(gCalls.size(), keys.size());
    // Compares each call with the one before it through the key of its index. For {9, 4}, entry 0
    // (key 9) must come before entry 1 (key 4); equal keys pass either way, since the check is >=.
    for (size_t i = 1; i < gCalls.size(); ++i) {
      EXPECT_GE(keys[static_cast<size_t>(gCalls[i - 1].index)], keys[static_cast<size_t>(gCalls[i].index)])
          << "call " << i << " of " << keys.size();
    }
  }
}

TEST_F(DrawListTest, AProducerOnBothListsIsCalledOncePerPassWithTheSameIndex) {
  int camera = 0;
  DrawList::Append(BelowSurfaceDrawList, 25.0f, 7, Record);
  DrawList::Append(AboveSurfaceDrawList, 25.0f, 7, Record);
  // Two flags are ORed here, so the pass word must carry the whole mask and not just one flag.
  const int32_t below = DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_THROUGH_SURFACE;
  EXPECT_EQ(DrawList::Draw(BelowSurfaceDrawList, &camera, below), 8);
  EXPECT_EQ(DrawList::Draw(AboveSurfaceDrawList, &camera, DRAWPASS_CAMERA_ABOVE_WATER), 8);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].index, 7);
  EXPECT_EQ(gCalls[1].index, 7);
  EXPECT_EQ(gCalls[0].pass, below);
  EXPECT_EQ(gCalls[0].passWord, below) << "the pass word holds the flags while the list draws";
  EXPECT_EQ(gCalls[1].passWord, DRAWPASS_CAMERA_ABOVE_WATER);
  EXPECT_EQ(gCalls[0].context, &camera);
  // Once both draws have returned, the pass word is back at 0.
  EXPECT_EQ(CurrentDrawPass, 0);
}

TEST_F(DrawListTest, AnEmptyListDrawsNothingAndLeavesThePassWordAt0) {
  EXPECT_EQ(DrawList::Draw(AboveSurfaceDrawList, nullptr, DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_LOW_DETAIL_WATER), 0);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(CurrentDrawPass, 0);
}

TEST_F(DrawListTest, AfterStartAThousandEntriesAllocateNothing) {
  // Start makes the storage up front, so the appends below must reuse it.
  ASSERT_TRUE(DrawList::Start());
  for (TBArray<DrawEntry>* list : {&BelowSurfaceDrawList, &AboveSurfaceDrawList}) {
    EXPECT_EQ(list->count, 0);
    EXPECT_GE(list->capacity, DRAWLIST_START_ENTRIES);
    // The address is kept to show that DRAWLIST_START_ENTRIES appends fit without a reallocation.
    const DrawEntry* storage = list->data;
    for (int32_t i = 0; i < DRAWLIST_START_ENTRIES; ++i) ASSERT_TRUE(DrawList::Append(*list, 1.0f, i, Record));
    EXPECT_EQ(list->data, storage) << "the storage moved";
    EXPECT_EQ(list->count, DRAWLIST_START_ENTRIES);
    // Emptying keeps the storage; growth is by blocks of 100.
    list->Clear();
    EXPECT_EQ(list->data, storage);
    // The loop runs to <=, one append past the start capacity, which forces exactly one growth
    // step.
    for (int32_t i = 0; i <= DRAWLIST_START_ENTRIES; ++i) DrawList::Append(*list, 1.0f, i, Record);
    EXPECT_EQ(list->capacity, DRAWLIST_START_ENTRIES + DRAWLIST_GROWTH);
  }
  // Stop frees both lists' storage: data goes back to null and capacity to 0.
  DrawList::Stop();
  EXPECT_EQ(BelowSurfaceDrawList.data, nullptr);
  EXPECT_EQ(AboveSurfaceDrawList.capacity, 0);
}
