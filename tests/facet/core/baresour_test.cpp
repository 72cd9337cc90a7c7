/*
 * Tests for the resource arena, a fixed-size heap whose entries each belong to an owner slot, with
 * an optional notify callback when an entry goes away. Allocation records the new entry in the
 * owner's slot. When there is not enough space, older entries are evicted first: eviction clears
 * the slot and calls notify once. baresour_NewFrame ages every entry. baresour_UseEntry moves an
 * entry back into the current frame. Arena usage counts only current-frame entries. The engine
 * fixture opens the arena at 64 KB, and a second fixture makes allocation fail so the arena can be
 * resized without memory.
 */
#include "facet/core/baresour.h"

#include <gtest/gtest.h>

#include <map>

#include "facet/engine_fixture.h"

namespace {

// Counts notify calls per entry, so each test can check that every evicted or freed entry was
// reported exactly once; each test clears the map first.
std::map<ResEntry*, int> notified;

void notify(ResEntry* entry) { ++notified[entry]; }

// An owner whose slot the arena fills on allocation and sets back to null on eviction or free.
struct Owner {
  ResEntry* slot = nullptr;
};

}  // namespace

using ArenaTest = EngineTest;  // 64 KB arena

TEST_F(ArenaTest, AskingForMoreThanTheArenaEvictsEveryEntryAndFails) {
  notified.clear();
  Owner owners[5];
  for (Owner& owner : owners) {
    ASSERT_NE(baresour_AllocateEntry(&owner, &owner.slot, 1000, notify), nullptr);
    EXPECT_NE(owner.slot, nullptr);
  }
  // After this frame the five 1000-byte entries are old, so any of them may be evicted.
  baresour_NewFrame();
  takeError();
  Owner big;
  // The slot is pre-set to a non-null junk value, so the later check shows that a failed
  // allocation writes null into the slot.
  big.slot = reinterpret_cast<ResEntry*>(&big);
  // 0x20000 bytes is more than the whole 64 KB arena. The arena evicts all five entries, notifying
  // each once, and the request still fails with plugin 1, error 12.
  EXPECT_EQ(baresour_AllocateEntry(&big, &big.slot, 0x20000, notify), nullptr);
  EXPECT_EQ(big.slot, nullptr);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 1);
  EXPECT_EQ(e.errorCode, 12);
  EXPECT_EQ(notified.size(), 5u);
  for (const auto& [entry, count] : notified) EXPECT_EQ(count, 1);
  for (const Owner& owner : owners) EXPECT_EQ(owner.slot, nullptr);
}

TEST_F(ArenaTest, EntriesOfTheCurrentFrameOutliveOlderOnes) {
  notified.clear();
  // Fill most of the arena over two frames, then ask for more than is left.
  Owner old[20];
  // Twenty 2000-byte entries take 40000 bytes. After NewFrame they are old, and usage reads 0
  // because it counts only the current frame.
  for (Owner& owner : old) ASSERT_NE(baresour_AllocateEntry(&owner, &owner.slot, 2000, notify), nullptr);
  baresour_NewFrame();
  EXPECT_EQ(baresour_GetArenaUsage(), 0u);
  Owner fresh[10];
  for (Owner& owner : fresh) ASSERT_NE(baresour_AllocateEntry(&owner, &owner.slot, 2000, notify), nullptr);
  EXPECT_EQ(baresour_GetArenaUsage(), 20000u);
  Owner extra;
  // Old 40000 + fresh 20000 + extra 20000 makes 80000 bytes, above 65536. Some old entries must
  // go, while the ten fresh ones are kept.
  ASSERT_NE(baresour_AllocateEntry(&extra, &extra.slot, 20000, notify), nullptr);
  for (const Owner& owner : fresh) EXPECT_NE(owner.slot, nullptr) << "this frame's entries survive";
  int evicted = 0;
  for (const Owner& owner : old) evicted += owner.slot == nullptr ? 1 : 0;
  EXPECT_GT(evicted, 0);
  // The oldest go first: the first allocated are gone before the later ones.
  EXPECT_EQ(old[0].slot, nullptr);
  EXPECT_NE(old[19].slot, nullptr);
  // EmptyArena evicts everything, including this frame's extra entry.
  EXPECT_EQ(baresour_EmptyArena(), 1);
  EXPECT_EQ(extra.slot, nullptr);
}

TEST_F(ArenaTest, AnEntryUsedThisFrameIsEvictedAfterTheOthers) {
  notified.clear();
  Owner old[20];
  for (Owner& owner : old) ASSERT_NE(baresour_AllocateEntry(&owner, &owner.slot, 2000, notify), nullptr);
  baresour_NewFrame();
  // The first entry made, used again in this frame, counts as this frame's.
  EXPECT_EQ(baresour_UseEntry(old[0].slot), old[0].slot);
  EXPECT_EQ(baresour_GetArenaUsage(), 2000u);
  Owner extra;
  // 40000 old bytes plus 40000 new ones overflow the arena. old[1] is now the oldest unused entry,
  // so it is evicted while old[0] stays.
  ASSERT_NE(baresour_AllocateEntry(&extra, &extra.slot, 40000, notify), nullptr);
  EXPECT_NE(old[0].slot, nullptr) << "used this frame, so kept";
  EXPECT_EQ(old[1].slot, nullptr) << "the oldest unused went first";
  EXPECT_EQ(baresour_EmptyArena(), 1);
}

TEST_F(ArenaTest, FreeingAnEntryNotifiesOnceAndClearsTheOwnersSlot) {
  notified.clear();
  Owner owner;
  ResEntry* entry = baresour_AllocateEntry(&owner, &owner.slot, 64, notify);
  ASSERT_NE(entry, nullptr);
  // The data address handed to the owner is checked for 16-byte alignment.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(baresour_EntryData(entry)) % 16, 0u);
  EXPECT_EQ(baresour_FreeEntry(entry), 1);
  EXPECT_EQ(notified[entry], 1);
  EXPECT_EQ(owner.slot, nullptr);
}

TEST_F(ArenaTest, ResizingWhileOpenEmptiesAndRebuilds) {
  notified.clear();
  Owner owner;
  ASSERT_NE(baresour_AllocateEntry(&owner, &owner.slot, 64, notify), nullptr);
  // Resizing an open arena evicts its entries (the slot becomes null) and rebuilds the arena at
  // the new size.
  EXPECT_EQ(baresour_SetArenaSize(0x2000), 1);
  EXPECT_EQ(owner.slot, nullptr);
  EXPECT_EQ(baresour_GetArenaSize(), 0x2000u);
  // 0x3000 cannot fit in a 0x2000 arena, but 0x1000 can.
  EXPECT_EQ(baresour_AllocateEntry(&owner, &owner.slot, 0x3000, notify), nullptr);
  EXPECT_NE(baresour_AllocateEntry(&owner, &owner.slot, 0x1000, notify), nullptr);
  EXPECT_EQ(baresour_SetArenaSize(0), 1);
  takeError();
  // A size of 0 leaves no heap, so even a 16-byte request fails with error 12.
  EXPECT_EQ(baresour_AllocateEntry(&owner, &owner.slot, 16, notify), nullptr) << "no heap at size 0";
  EXPECT_EQ(takeError().errorCode, 12);
}

using ArenaOutOfMemoryTest = OutOfMemoryEngineTest;

TEST_F(ArenaOutOfMemoryTest, AnArenaWhoseBlockCannotBeHadRecordsOutOfMemory) {
  notified.clear();
  Owner kept;
  ASSERT_NE(baresour_AllocateEntry(&kept, &kept.slot, 100, notify), nullptr);
  takeError();
  // While allocation fails, resizing returns 0 and records BAERR_NOMEM under plugin 0. The size
  // reads 0, and the old arena's entries are already evicted.
  FailAllocationAfter(0);
  EXPECT_EQ(baresour_SetArenaSize(0x8000), 0);
  FailAllocationAfter(-1);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 0);
  EXPECT_EQ(e.errorCode, BAERR_NOMEM);
  EXPECT_EQ(baresour_GetArenaSize(), 0u);
  EXPECT_EQ(kept.slot, nullptr) << "the old arena's entries were evicted";
  Owner none;
  EXPECT_EQ(baresour_AllocateEntry(&none, &none.slot, 100, notify), nullptr) << "no arena to take from";
  takeError();
  // Once allocation works again, the same resize succeeds and the arena serves requests.
  ASSERT_EQ(baresour_SetArenaSize(0x8000), 1);
  EXPECT_EQ(baresour_GetArenaSize(), 0x8000u);
  EXPECT_NE(baresour_AllocateEntry(&none, &none.slot, 100, notify), nullptr);
}
