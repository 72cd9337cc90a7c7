// Memory the core cannot have is reported with its own code: a frame list whose tables cannot be
// allocated (out of memory) and a resource arena too small to hold its heap (arena full).
#include <gtest/gtest.h>

#include "facet/core/baframe.h"
#include "facet/core/baresour.h"
#include "facet/engine_fixture.h"

namespace {

using FrameListMemoryTest = OutOfMemoryEngineTest;

// A root with two children, the first with a child of its own.
OwnedHierarchy smallHierarchy() {
  OwnedHierarchy root = ownedHierarchy(baframe_Create());
  if (root == nullptr) return root;
  Frame* first = baframe_Create();
  Frame* second = baframe_Create();
  Frame* grandchild = baframe_Create();
  if (first != nullptr) baframe_AddChild(root.get(), first);
  if (second != nullptr) baframe_AddChild(root.get(), second);
  if (first != nullptr && grandchild != nullptr) baframe_AddChild(first, grandchild);
  return root;
}

TEST_F(FrameListMemoryTest, AFrameListWhoseTablesCannotBeHadRecordsOutOfMemory) {
  OwnedHierarchy root = smallHierarchy();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(baframe_Count(root.get()), 4);
  takeError();
  // The list's table, then its work table.
  for (int successes : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "allocation " << successes << " fails");
    FrameList list = {reinterpret_cast<Frame**>(&list), 7};
    FailAllocationAfter(successes);
    FrameList* made = babinfrm_FrameListInitialize(&list, root.get());
    FailAllocationAfter(-1);
    EXPECT_EQ(made, nullptr);
    const ErrorRecord e = takeError();
    EXPECT_EQ(e.pluginID, 0);
    EXPECT_EQ(e.errorCode, BAERR_NOMEM) << "expected out of memory recorded, came " << e.errorCode;
    EXPECT_EQ(list.frames, nullptr);
    EXPECT_EQ(list.numFrames, 0);
  }
  FrameList list = {};
  ASSERT_EQ(babinfrm_FrameListInitialize(&list, root.get()), &list);
  EXPECT_EQ(list.numFrames, 4);
  EXPECT_EQ(list.frames[0], root.get());
  babinfrm_FrameListDeinitialize(&list);
}

using ArenaSetUpTest = EngineTest;

TEST_F(ArenaSetUpTest, AnArenaTooSmallForItsHeapRecordsArenaFull) {
  for (uint32_t size : {1u, 16u, 31u}) {
    SCOPED_TRACE(testing::Message() << "arena of " << size << " bytes");
    takeError();
    EXPECT_EQ(baresour_SetArenaSize(size), 0) << "expected the arena refused";
    const ErrorRecord e = takeError();
    EXPECT_EQ(e.pluginID, PLUGIN_ID_CORE);
    EXPECT_EQ(e.errorCode, BAERR_ARENAFULL) << "expected arena full recorded, came " << e.errorCode;
    int owner = 0;
    EXPECT_EQ(baresour_AllocateEntry(&owner, nullptr, 8, nullptr), nullptr) << "no heap to take from";
  }
  takeError();
  ASSERT_EQ(baresour_SetArenaSize(0x8000), 1);
  int owner = 0;
  ResEntry* entry = baresour_AllocateEntry(&owner, nullptr, 8, nullptr);
  EXPECT_NE(entry, nullptr) << "the arena set up again takes entries";
  if (entry != nullptr) baresour_FreeEntry(entry);
}

}  // namespace
