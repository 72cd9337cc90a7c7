/*
 * Tests TBArray's growth in whole blocks, its insert, remove and resize rules, the zero, read-only
 * and index-check flags, and how it drops elements through its callback. RecordEvent logs each
 * callback into g_events, which SetUp clears. The fixture's ReportCapture collects the assert
 * texts that refused calls give, so each test can check both the elements and what was reported.
 * One test swaps TBArrayRealloc to make allocation fail.
 */
#include "toolbox/tbarray.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/report_fixture.h"

namespace {

// Every callback event, as (element value, event).
std::vector<std::pair<int, int>> g_events;
// In these tests an added element arrives with event 1 and a dropped one with event 0.
void RecordEvent(int* element, int event) { g_events.emplace_back(*element, event); }

// qsort-style order for Sort: negative, zero or positive.
int Ascending(const void* a, const void* b) {
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

class TBArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  ReportCapture reports;
};

// Block size 5, which most tests assume when they check the capacity.
TBArray<int> Filled(std::initializer_list<int> values, uint32_t flags = 0) {
  TBArray<int> a(flags, 5);
  for (int v : values) a.Append(v);
  return a;
}

std::vector<int> Elements(const TBArray<int>& a) { return std::vector<int>(a.data, a.data + a.count); }

TEST_F(TBArrayTest, GrowsInWholeBlocks) {
  TBArray<int> a(0, 5);
  std::vector<int> capacities;
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(a.Append(i));
    capacities.push_back(a.capacity);
  }
  // The capacity grows by the block size exactly when the count passes it: at the 1st, 6th and
  // 11th append.
  EXPECT_EQ(capacities, (std::vector<int>{5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 15}));
  EXPECT_EQ(a.count, 11);
  EXPECT_EQ(Elements(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(a.flags & TBARRAY_OWNS);
}

TEST_F(TBArrayTest, ResizeRoundsUpToABlockAndKeepsTheCount) {
  TBArray<int> a = Filled({1, 2});
  EXPECT_TRUE(a.Resize(3));
  // 3 rounds up to 5, 12 to 15 and 6 to 10.
  EXPECT_EQ(a.capacity, 5);
  EXPECT_EQ(a.count, 2);
  EXPECT_TRUE(a.Resize(12));
  EXPECT_EQ(a.capacity, 15);
  EXPECT_TRUE(a.Resize(6));  // shrinks only when asked
  EXPECT_EQ(a.capacity, 10);
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2}));
}

// Shrinking below the count would leave elements outside the storage: the capacity stops at
// the block that still holds them all.
TEST_F(TBArrayTest, ResizeBelowTheCountKeepsEveryElement) {
  TBArray<int> a = Filled({1, 2, 3, 4, 5, 6, 7});
  // A capacity of 2 would round up to 5, which is below the count of 7, so the capacity stops at
  // 10.
  EXPECT_TRUE(a.Resize(2));
  EXPECT_EQ(a.count, 7);
  EXPECT_EQ(a.capacity, 10);
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(TBArrayTest, ResizeToZeroDropsEachElementThroughTheCallbackLastFirst) {
  TBArray<int> a(TBARRAY_ZERO, 5, RecordEvent);
  for (int v : {10, 11, 12}) a.Append(v);
  // A resize to zero returns false, yet drops every element last first, frees the storage and
  // clears all flags, the zero flag too; block size and callback stay.
  EXPECT_FALSE(a.Resize(0));
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{12, 0}, {11, 0}, {10, 0}}));
  EXPECT_EQ(a.flags, 0u);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.blockSize, 5);
  EXPECT_EQ(a.callback, &RecordEvent);
}

TEST_F(TBArrayTest, FailedAllocationKeepsTheElements) {
  TBArray<int> a = Filled({1, 2, 3});
  int* before = a.data;
  auto* saved = TBArrayRealloc;
  // Every allocation now fails, which leaves the existing block and its elements untouched.
  TBArrayRealloc = [](void*, size_t) -> void* { return nullptr; };
  EXPECT_FALSE(a.Resize(12));
  EXPECT_TRUE(a.Append(4));  // still room in the block
  EXPECT_TRUE(a.Append(5));
  EXPECT_FALSE(a.Append(6));  // the storage is full: this one needs to grow
  EXPECT_FALSE(a.Insert(0, 6));
  TBArrayRealloc = saved;
  EXPECT_EQ(a.data, before);
  EXPECT_EQ(a.capacity, 5);
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(a.flags & TBARRAY_OWNS);
}

TEST_F(TBArrayTest, AppendThatCannotGrowStoresNothing) {
  // With block size 0 no growth is possible, and the assert says why.
  TBArray<int> zeroBlock(0, 0);
  EXPECT_FALSE(zeroBlock.Append(1));
  EXPECT_EQ(zeroBlock.count, 0);
  EXPECT_EQ(reports.asserts, (std::vector<std::string>{"TBArray::Resize - Block size is 0"}));

  int borrowed[2] = {7, 8};
  // Without TBARRAY_OWNS the array may not reallocate storage it did not make, so a full borrowed
  // block refuses Append and Increment.
  TBArray<int> foreign(0, 5);
  foreign.data = borrowed;
  // A count equal to the capacity forces the next Append to grow.
  foreign.count = foreign.capacity = 2;
  EXPECT_FALSE(foreign.Append(9));
  EXPECT_FALSE(foreign.Increment());
  EXPECT_EQ(foreign.count, 2);
  EXPECT_EQ(foreign.data, borrowed);
  EXPECT_EQ(reports.asserts.back(), "TBArray::Resize - Don't own array, cannot realloc");
  foreign.data = nullptr;  // not ours to free
  foreign.count = 0;
}

TEST_F(TBArrayTest, InsertMovesLaterElementsUp) {
  TBArray<int> a = Filled({1, 2, 3, 4, 5});
  EXPECT_TRUE(a.Insert(0, 0));
  EXPECT_TRUE(a.Insert(3, 99));
  // Valid insert positions run from 0 to the count; eight elements need two blocks, so the
  // capacity is 10.
  EXPECT_TRUE(a.Insert(a.count, 100));  // at the count: the same as Append
  EXPECT_EQ(Elements(a), (std::vector<int>{0, 1, 2, 99, 3, 4, 5, 100}));
  EXPECT_EQ(a.capacity, 10);
}

TEST_F(TBArrayTest, InsertOutsideTheArrayIsRefused) {
  TBArray<int> a = Filled({1, 2});
  EXPECT_FALSE(a.Insert(-1, 5));
  // Index 3 is one past the count of 2.
  EXPECT_FALSE(a.Insert(3, 5));
  EXPECT_FALSE(a.Insert(1000, 5));
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2}));
  EXPECT_EQ(reports.asserts, std::vector<std::string>(3, "TBArray::Insert - Index out of range"));
}

TEST_F(TBArrayTest, RemoveKeepsTheOrderAndZeroesTheVacatedSlotOnlyWithTheZeroFlag) {
  for (uint32_t flags : {0u, uint32_t{TBARRAY_ZERO}}) {
    SCOPED_TRACE(flags);
    g_events.clear();
    TBArray<int> a(flags, 5, RecordEvent);
    for (int v : {1, 2, 3, 4}) a.Append(v);
    EXPECT_TRUE(a.Remove(1));
    // After one removal the count is 3, so index 3 is out of range.
    EXPECT_FALSE(a.Remove(3));
    EXPECT_FALSE(a.Remove(-1));
    EXPECT_EQ(Elements(a), (std::vector<int>{1, 3, 4}));
    // The slot freed at the end keeps its old value unless the zero flag is set.
    EXPECT_EQ(a.data[3], flags ? 0 : 4);
    EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{2, 0}}));
  }
}

TEST_F(TBArrayTest, DecrementZeroesTheSlotOnlyWithTheZeroFlag) {
  for (uint32_t flags : {0u, uint32_t{TBARRAY_ZERO}}) {
    TBArray<int> a = Filled({5, 6}, flags);
    a.Decrement();
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.data[1], flags ? 0 : 6);
  }
  TBArray<int> empty;
  empty.Decrement();
  EXPECT_EQ(empty.count, 0);
}

TEST_F(TBArrayTest, SetSizeAddsAndDropsThroughTheCallback) {
  TBArray<int> a(TBARRAY_ZERO, 5, RecordEvent);
  EXPECT_TRUE(a.SetSize(3));
  // New elements are zeroed by the flag and then passed to the callback with event 1.
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}, {0, 1}}));
  a[0] = 10;
  a[1] = 11;
  a[2] = 12;
  g_events.clear();
  EXPECT_TRUE(a.SetSize(1));
  // Shrinking drops the tail last first and keeps the capacity.
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{12, 0}, {11, 0}}));
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.capacity, 5);
}

TEST_F(TBArrayTest, ReserveGrowsWithoutChangingTheCount) {
  TBArray<int> a = Filled({1});
  EXPECT_TRUE(a.Reserve(12));
  EXPECT_EQ(a.capacity, 15);
  EXPECT_EQ(a.count, 1);
  EXPECT_TRUE(a.Reserve(1));  // the count is not below 1: nothing to do
  EXPECT_EQ(a.capacity, 15);
}

TEST_F(TBArrayTest, ZeroFlagFillsGrownStorage) {
  TBArray<int> a(TBARRAY_ZERO, 5);
  a.Append(7);
  // The zero flag clears the whole new block, not just the appended slot.
  EXPECT_EQ(std::vector<int>(a.data, a.data + a.capacity), (std::vector<int>{7, 0, 0, 0, 0}));
  EXPECT_TRUE(a.Increment());
  EXPECT_EQ(a.data[1], 0);
}

TEST_F(TBArrayTest, ClearKeepsTheStorage) {
  TBArray<int> a(TBARRAY_ZERO, 5, RecordEvent);
  for (int v : {1, 2, 3}) a.Append(v);
  int* storage = a.data;
  a.Clear();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.data, storage);
  EXPECT_EQ(a.capacity, 5);
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{3, 0}, {2, 0}, {1, 0}}));
  // Cleared slots are zeroed because of the flag.
  EXPECT_EQ(std::vector<int>(a.data, a.data + 3), (std::vector<int>{0, 0, 0}));
}

TEST_F(TBArrayTest, ReadOnlyArrayIgnoresEveryChange) {
  TBArray<int> a = Filled({3, 1, 2});
  a.compare = Ascending;
  a.callback = RecordEvent;
  a.flags |= TBARRAY_READONLY;
  int* storage = a.data;
  // Each change, the non-const First included, reports its own assert once and changes nothing.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"TBArray::Append - Array is read only", [&] { a.Append(4); }},
      {"TBArray::Insert - Array is read only", [&] { a.Insert(0, 4); }},
      {"TBArray::Remove - Array is read only", [&] { a.Remove(0); }},
      {"TBArray::Resize - Array is read only", [&] { a.Resize(20); }},
      {"TBArray::Resize - Array is read only", [&] { a.Resize(0); }},
      {"TBArray::Increment - Array is read only", [&] { a.Increment(); }},
      {"TBArray::Decrement - Array is read only", [&] { a.Decrement(); }},
      {"TBArray::Reserve - Array is read only", [&] { a.Reserve(40); }},
      {"TBArray::SetSize - Array is read only", [&] { a.SetSize(8); }},
      {"TBArray::Clear - Array is read only", [&] { a.Clear(); }},
      {"TBArray::Reset - Array is read only", [&] { a.Reset(); }},
      {"TBArray::Sort - Array is read only", [&] { a.Sort(); }},
      {"TBArray::operator= - Array is read only", [&] { a = Filled({9}); }},
      {"TBArray::First - Array is read only", [&] { a.First() = 9; }},
  };
  for (const auto& [message, change] : changes) {
    SCOPED_TRACE(message);
    reports.asserts.clear();
    change();
    EXPECT_EQ(Elements(a), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(a.capacity, 5);
    EXPECT_EQ(a.data, storage);
    EXPECT_EQ(a.flags, uint32_t{TBARRAY_OWNS | TBARRAY_READONLY});
    EXPECT_EQ(reports.asserts, std::vector<std::string>{message});
  }
  EXPECT_TRUE(g_events.empty());
  a.callback = nullptr;
}

TEST_F(TBArrayTest, SortUsesTheCompareFunctionAndNeedsOne) {
  TBArray<int> a = Filled({4, 1, 3, 2});
  a.Sort();
  EXPECT_EQ(Elements(a), (std::vector<int>{4, 1, 3, 2}));
  EXPECT_EQ(reports.asserts, std::vector<std::string>{"TBArray::Sort - No compare function available"});
  a.compare = Ascending;
  a.Sort();
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TBArrayTest, FailedReadsStayInsideTheStorage) {
  // With TBARRAY_CHECKINDEX, reads of an empty array and out-of-range indexes return a scratch
  // element (0 here) instead of touching the storage, each with an assert.
  TBArray<int> a(TBARRAY_CHECKINDEX, 5);
  EXPECT_EQ(a.First(), 0);
  EXPECT_EQ(std::as_const(a).First(), 0);
  EXPECT_EQ(a.Last(), 0);
  EXPECT_EQ(a[0], 0);
  a.Append(5);
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[-1], 0);
  a[7] = 3;  // lands in scratch, not past the storage
  EXPECT_EQ(Elements(a), std::vector<int>{5});
  EXPECT_EQ(a.First(), 5);
  EXPECT_EQ(a.Last(), 5);
  EXPECT_EQ(reports.asserts,
            (std::vector<std::string>{"TBArray::First- Array is empty!", "TBArray::First - Array is empty!",
                                      "TBArray::Last - Array is empty!", "TBArray::operator[] - Index is invalid",
                                      "TBArray::operator[] - Index is invalid", "TBArray::operator[] - Index is invalid",
                                      "TBArray::operator[] - Index is invalid"}));
}

TEST_F(TBArrayTest, AssignmentCopiesElementsAndBlockSize) {
  TBArray<int> source(0, 3, nullptr, Ascending);
  for (int v : {9, 8, 7, 6}) source.Append(v);
  TBArray<int> target(TBARRAY_ZERO, 5, RecordEvent);
  for (int v : {1, 2}) target.Append(v);
  target = source;
  EXPECT_EQ(Elements(target), (std::vector<int>{9, 8, 7, 6}));
  EXPECT_EQ(target.blockSize, 3);
  // Four elements in blocks of 3 need a capacity of 6.
  EXPECT_EQ(target.capacity, 6);
  EXPECT_NE(target.data, source.data);
  // The target keeps its own zero flag and now owns fresh storage.
  EXPECT_EQ(target.flags, uint32_t{TBARRAY_ZERO | TBARRAY_OWNS});
  // Its old elements went through its own callback, last first, before the copy.
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{2, 0}, {1, 0}}));
  target.callback = nullptr;
  TBArray<int>& same = target;
  target = same;  // itself: nothing happens
  EXPECT_EQ(Elements(target), (std::vector<int>{9, 8, 7, 6}));
  TBArray<int> copy(source);
  EXPECT_EQ(Elements(copy), (std::vector<int>{9, 8, 7, 6}));
  // Copy construction carries the compare function but not the callback.
  EXPECT_EQ(copy.callback, nullptr);
  copy.Sort();
  EXPECT_EQ(Elements(copy), (std::vector<int>{6, 7, 8, 9}));
}

TEST_F(TBArrayTest, DestructionDropsTheRemainingElementsThroughTheCallback) {
  {
    TBArray<int> a(0, 5, RecordEvent);
    a.Append(1);
    a.Append(2);
  }
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{2, 0}, {1, 0}}));
}

struct SmallRecord {
  int32_t id;
  float weight;
  char name[6];
};

TEST_F(TBArrayTest, HoldsSmallRecords) {
  // Block size 2: three records need a capacity of 4, and Insert moves record 2 up to make room.
  TBArray<SmallRecord> a(TBARRAY_ZERO, 2);
  a.Append(SmallRecord{1, 2.5f, "bass"});
  a.Append(SmallRecord{2, 1.0f, "pike"});
  a.Insert(1, SmallRecord{3, 4.0f, "perch"});
  ASSERT_EQ(a.count, 3);
  EXPECT_EQ(a.capacity, 4);
  EXPECT_STREQ(a[1].name, "perch");
  EXPECT_EQ(a.Last().id, 2);
}

}  // namespace
