/*
 * Tests the fixed-size free-list allocator and the single pending-error slot. Free-list tests
 * allocate and free entries, then check that purging hands back only blocks with no entry in use
 * and that the list regrows afterwards. An out-of-memory fixture makes growth fail on demand.
 * Error tests use takeError, which returns the pending record and clears it, to show that the
 * first error and its message are kept until read, even across an engine stop.
 */
#include "facet/core/bamemory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "facet/engine_fixture.h"
#include "facet/core/baerr.h"

using FreeListTest = EngineTest;

TEST_F(FreeListTest, FourAllocationsFromABlockOfFourAreDistinctAndPurgeGivesTheBlockBack) {
  // The first argument is the entry size and the third the alignment, as the later checks show.
  FreeList* list = bamemory_FreeListCreate(24, 4, 8);
  ASSERT_NE(list, nullptr);
  std::set<void*> entries;
  void* taken[4];
  for (void*& entry : taken) {
    entry = bamemory_FreeListAlloc(list);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entry) % 8, 0u);
    entries.insert(entry);
  }
  EXPECT_EQ(entries.size(), 4u);
  // The lowest address comes first.
  EXPECT_LT(taken[0], taken[1]);

  // Freeing three entries in mixed order leaves taken[0] in use, so the block cannot be purged.
  bamemory_FreeListFree(list, taken[3]);
  bamemory_FreeListFree(list, taken[1]);
  bamemory_FreeListFree(list, taken[2]);
  EXPECT_EQ(bamemory_FreeListPurge(list), 0) << "a block with an entry in use survives";
  bamemory_FreeListFree(list, taken[0]);
  // With all four entries free, Purge returns the byte size of the one block and drops the free
  // stack, leaving capacity 0 and no blocks.
  EXPECT_EQ(bamemory_FreeListPurge(list), static_cast<int32_t>(list->blockSize));
  EXPECT_EQ(list->stackCapacity, 0u);
  EXPECT_EQ(list->firstBlock, nullptr);
  // The next allocation regrows one block and a four-entry stack.
  void* fresh = bamemory_FreeListAlloc(list);
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(list->stackCapacity, 4u);
  bamemory_FreeListFree(list, fresh);
  bamemory_FreeListDestroy(list);
}

TEST_F(FreeListTest, PurgeOnlyGivesBackWhollyFreeBlocksAmongSeveral) {
  FreeList* list = bamemory_FreeListCreate(16, 2, 8);
  void* e[6];
  // With two entries per block, six allocations need three blocks.
  for (void*& entry : e) entry = bamemory_FreeListAlloc(list);
  // Free all but one entry: of three blocks, two are wholly free.
  for (int i = 0; i < 6; ++i) {
    if (i != 2) bamemory_FreeListFree(list, e[i]);
  }
  // Purge returns two blocks' worth of bytes, and the capacity drops to the two entries of the
  // block still holding e[2].
  EXPECT_EQ(bamemory_FreeListPurge(list), 2 * static_cast<int32_t>(list->blockSize));
  EXPECT_EQ(list->stackCapacity, 2u);
  std::vector<void*> used;
  // The capture-free lambda converts to a plain function pointer, and the result vector travels
  // through the data argument.
  bamemory_FreeListForAllUsed(
      list, [](void* entry, void* data) { static_cast<std::vector<void*>*>(data)->push_back(entry); }, &used);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0], e[2]);
  bamemory_FreeListFree(list, e[2]);
  bamemory_FreeListDestroy(list);
}

TEST_F(FreeListTest, AlignmentZeroOrOneGivesByteGranularityAfterTheBlockLink) {
  for (uint32_t alignment : {0u, 1u}) {
    FreeList* list = bamemory_FreeListCreate(5, 3, alignment);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->entrySize, 5u);
    // Both 0 and 1 give alignMask 0, so entries sit 5 bytes apart and the first starts just after
    // the pointer-sized link at the block's start.
    EXPECT_EQ(list->alignMask, 0u);
    auto* a = static_cast<char*>(bamemory_FreeListAlloc(list));
    auto* b = static_cast<char*>(bamemory_FreeListAlloc(list));
    EXPECT_EQ(b - a, 5);
    EXPECT_EQ(a, static_cast<char*>(list->firstBlock) + sizeof(void*));
    bamemory_FreeListFree(list, a);
    bamemory_FreeListFree(list, b);
    bamemory_FreeListDestroy(list);
  }
}

TEST_F(FreeListTest, PurgeAllWalksEveryList) {
  FreeList* a = bamemory_FreeListCreate(32, 2, 16);
  FreeList* b = bamemory_FreeListCreate(8, 8, 8);
  bamemory_FreeListFree(a, bamemory_FreeListAlloc(a));
  bamemory_FreeListFree(b, bamemory_FreeListAlloc(b));
  // PurgeAll walks every list, so other lists with wholly free blocks can add to the two single
  // blocks freed here; hence the lower bound.
  EXPECT_GE(bamemory_FreeListPurgeAll(), static_cast<int32_t>(a->blockSize + b->blockSize));
  EXPECT_EQ(a->firstBlock, nullptr);
  EXPECT_EQ(b->firstBlock, nullptr);
  bamemory_FreeListDestroy(a);
  bamemory_FreeListDestroy(b);
}

TEST(ErrorSlot, KeepsTheFirstErrorUntilRead) {
  takeError();
  const ErrorRecord first = {7, 42};
  const ErrorRecord second = {9, 43};
  // The second record is dropped while the first is still pending.
  baerr_ErrorSet(&first);
  baerr_ErrorSet(&second);
  ErrorRecord got = takeError();
  EXPECT_EQ(got.pluginID, 7);
  EXPECT_EQ(got.errorCode, 42);
  got = takeError();
  EXPECT_EQ(got.pluginID, 0);
  EXPECT_EQ(got.errorCode, BAERR_NOERROR);
}

TEST(ErrorSlot, TheMessageStaysWithThePendingRecord) {
  takeError();
  EXPECT_STREQ(baerr_ErrorMessage(), "");
  baerr_Record(1, 5);
  // The pending error came without a message, so a message recorded later is not kept.
  baerr_RecordMessage(1, 2, "too late to be kept");
  EXPECT_STREQ(baerr_ErrorMessage(), "") << "the first error came without one";
  takeError();
  baerr_RecordMessage(1, 2, "Camera raster is too big.");
  baerr_RecordMessage(1, 2, "a second one");
  EXPECT_STREQ(baerr_ErrorMessage(), "Camera raster is too big.");
  const ErrorRecord got = takeError();
  EXPECT_EQ(got.pluginID, 1);
  EXPECT_EQ(got.errorCode, 2);
  EXPECT_STREQ(baerr_ErrorMessage(), "") << "reading the record clears it";
  const std::string longText(500, 'x');
  baerr_RecordMessage(1, 2, longText.c_str());
  // A 500-character message is cut to 127 characters plus a terminator.
  EXPECT_EQ(std::string(baerr_ErrorMessage()), longText.substr(0, 127)) << "cut to the slot, terminated";
  takeError();
}

TEST(ErrorSlot, SystemCodesAreStoredWithPluginIdZero) {
  takeError();
  const ErrorRecord system = {5, BAERR_NOMEM};
  // BAERR_NOMEM comes back with pluginID 0 even though 5 was given.
  baerr_ErrorSet(&system);
  const ErrorRecord got = takeError();
  EXPECT_EQ(got.pluginID, 0);
  EXPECT_EQ(got.errorCode, BAERR_NOMEM);
}

using FreeListOutOfMemoryTest = OutOfMemoryEngineTest;

TEST_F(FreeListOutOfMemoryTest, AFreeListThatCannotGrowRecordsOutOfMemoryAndGrowsLater) {
  // Growing takes a block of entries, then a larger stack of free entries: either may fail.
  for (int successes : {0, 1}) {
    FreeList* list = bamemory_FreeListCreate(24, 4, 8);
    ASSERT_NE(list, nullptr);
    takeError();
    // With 0 successes the block allocation fails; with 1 the block succeeds and the stack fails.
    // Either way the list is left with no block and zero capacity, and -1 lets the next allocation
    // succeed.
    FailAllocationAfter(successes);
    EXPECT_EQ(bamemory_FreeListAlloc(list), nullptr) << successes;
    FailAllocationAfter(-1);
    const ErrorRecord e = takeError();
    EXPECT_EQ(e.pluginID, 0) << successes;
    EXPECT_EQ(e.errorCode, BAERR_NOMEM) << successes;
    EXPECT_EQ(list->firstBlock, nullptr) << successes;
    EXPECT_EQ(list->stackCapacity, 0u) << successes;
    void* entry = bamemory_FreeListAlloc(list);
    EXPECT_NE(entry, nullptr) << successes;
    EXPECT_EQ(list->stackCapacity, 4u) << successes;
    bamemory_FreeListFree(list, entry);
    bamemory_FreeListDestroy(list);
  }
}

// An error recorded while the engine runs is still the pending one after the engine stops.
TEST(ErrorSlot, AnErrorPendingAtEngineStopIsReadAfterIt) {
  RecordingDriver driver;
  int windowStandIn = 0;
  takeError();
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x10000), 1);
  ASSERT_EQ(badevice_EngineOpen(&windowStandIn), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  // Clearing after start makes the record read after stop the one set here.
  takeError();
  const ErrorRecord pending = {1, BAERR_ZEROLENGTH};
  baerr_ErrorSet(&pending);
  ASSERT_EQ(badevice_EngineStop(), 1);
  const ErrorRecord got = takeError();
  EXPECT_EQ(got.pluginID, 1);
  EXPECT_EQ(got.errorCode, BAERR_ZEROLENGTH);
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "reading cleared it";
  EXPECT_EQ(badevice_EngineClose(), 1);
  EXPECT_EQ(badevice_EngineTerm(), 1);
}
