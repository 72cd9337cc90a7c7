/*
 * Writes frame lists that hold hierarchical-animation entries and then checks or edits the raw
 * bytes. hanimEntries walks the 12-byte chunk headers to find each frame's entry. The tests read
 * fields at fixed offsets from an entry's body: the root entry carries the whole hierarchy, and
 * other frames carry only their id. They also cover round trips, hierarchies without matrices,
 * sub-hierarchies that are not written, corrupted entries refused with a specific error code, and
 * an entry padded past its known fields.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facet/plugin/rphanim_fixture.h"

namespace {


struct Entry {
  // The size comes from the entry's chunk header, whose 12 bytes lie just before body.
  size_t body;  // offset of the entry's first byte
  uint32_t size;
};

// Each frame's hierarchical-animation entry in a written frame list.
std::vector<Entry> hanimEntries(const std::vector<uint8_t>& bytes) {
  std::vector<Entry> entries;
  // A chunk header's second word is its body size. The struct chunk's header starts at offset 12,
  // so its body starts at 24 and opens with the frame count.
  size_t at = 12;                        // past the frame-list header
  const uint32_t count = getU32(bytes, at + 12);
  at += 12 + getU32(bytes, at + 4);      // past the struct chunk
  for (uint32_t i = 0; i < count; ++i) {
    // Each frame has one extension chunk ending at end. Its sub-chunks are stepped through by
    // their own sizes, and only those of type PLUGIN_ID_HANIM are kept.
    const size_t end = at + 12 + getU32(bytes, at + 4);
    for (size_t sub = at + 12; sub < end; sub += 12 + getU32(bytes, sub + 4)) {
      if (getU32(bytes, sub) == PLUGIN_ID_HANIM) entries.push_back({sub + 12, getU32(bytes, sub + 4)});
    }
    at = end;
  }
  return entries;
}

class FrameStreamTest : public HAnimTest {
 protected:
  // A root holding a four-node hierarchy over itself and three descendants.
  void SetUp() override {
    HAnimTest::SetUp();
    // Frame 10 is the root, 11 and 12 are its children, and 13 lies under 12. The flags match that
    // tree: 11 is a leaf that pushes and pops, 12 opens a branch, and 13 closes it.
    frames = framesWithIDs({10, 11, 12, 13}, {-1, 0, 0, 2});
    ownRoot(frames[0]);
    hierarchy = stdHierarchy({0, PUSHPOP, 0, HANIM_POP}, HANIM_UPDATEMODELLING | HANIM_LOCALSPACE);
    rphanim_FrameSetHierarchy(frames[0], hierarchy);
  }

  std::vector<uint8_t> writeList() {
    FrameList list;
    babinfrm_FrameListInitialize(&list, frames[0]);
    std::vector<uint8_t> bytes = written([&](Stream* s) { return babinfrm_FrameListStreamWrite(&list, s) != nullptr; });
    babinfrm_FrameListDeinitialize(&list);
    return bytes;
  }

  // Reads a frame list; on success the caller owns its root.
  FrameList* readList(std::vector<uint8_t>& bytes, FrameList* list) {
    // The stream reads bytes in place, so bytes must outlive it. It is closed before returning,
    // and if no frame-list chunk is found the result is null without any read.
    MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
    FrameList* result = babinary_FindChunk(stream.get(), CHUNK_FRAMELIST, nullptr, nullptr)
                            ? babinfrm_FrameListStreamRead(stream.get(), list)
                            : nullptr;
    stream.reset();
    return result;
  }

  std::vector<Frame*> frames;
  AnimHierarchy* hierarchy = nullptr;
};

}  // namespace

TEST_F(FrameStreamTest, TheRootsEntryHoldsTheHierarchyAndTheOthersOnlyTheirIDs) {
  std::vector<uint8_t> bytes = writeList();
  const std::vector<Entry> entries = hanimEntries(bytes);
  ASSERT_EQ(entries.size(), 4u);
  // The root entry has a 20-byte header plus 12 bytes per node. The header holds five words:
  // 0x100, the frame id, the node count, the flags and the keyframe size. Each node record holds
  // its id, index and flags, so four nodes give 68 bytes, and the second node's index lies at
  // body+36.
  EXPECT_EQ(entries[0].size, 20u + 12u * 4u);
  const size_t root = entries[0].body;
  EXPECT_EQ(getU32(bytes, root), 0x100u);
  EXPECT_EQ(getU32(bytes, root + 4), 10u);
  EXPECT_EQ(getU32(bytes, root + 8), 4u);
  EXPECT_EQ(getU32(bytes, root + 12), HANIM_UPDATEMODELLING | HANIM_LOCALSPACE);
  EXPECT_EQ(getU32(bytes, root + 16), 36u);
  EXPECT_EQ(getU32(bytes, root + 20 + 12 + 4), 1u) << "the second node's index";
  EXPECT_EQ(getU32(bytes, root + 20 + 12 + 8), PUSHPOP) << "and its flags";
  for (size_t i = 1; i < entries.size(); ++i) {
    // Frames without a hierarchy write only the first three header words, with a node count of 0.
    EXPECT_EQ(entries[i].size, 12u);
    EXPECT_EQ(getU32(bytes, entries[i].body), 0x100u);
    EXPECT_EQ(getU32(bytes, entries[i].body + 8), 0u) << "no hierarchy";
  }
}

TEST_F(FrameStreamTest, AFrameListRoundTrips) {
  // Node 2's id no longer follows frame order, so binding after the read has to go by id.
  hierarchy->nodeInfo[2].nodeID = 4000;  // ids that differ from the frames' order
  rphanim_FrameSetID(frames[2], 4000);
  std::vector<uint8_t> bytes = writeList();
  FrameList list;
  ASSERT_NE(readList(bytes, &list), nullptr);
  // The read root is owned at once, so tear-down destroys it even if a later assertion stops the
  // test.
  ownRoot(list.frames[0]);
  ASSERT_EQ(list.numFrames, 4);
  AnimHierarchy* read = rphanim_FrameGetHierarchy(list.frames[0]);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->parentFrame, list.frames[0]);
  EXPECT_EQ(read->flags, hierarchy->flags);
  EXPECT_EQ(read->numNodes, 4);
  EXPECT_EQ(read->maxKeyFrameSize, 36);
  EXPECT_EQ(read->currentKeyFrameSize, 36);
  EXPECT_EQ(read->parentHierarchy, read);
  EXPECT_EQ(read->currentAnim, nullptr);
  EXPECT_EQ(read->animCallBackTime, -1.0f);
  EXPECT_NE(read->matrixArray, nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read->nodeInfo[i].nodeID, hierarchy->nodeInfo[i].nodeID);
    EXPECT_EQ(read->nodeInfo[i].nodeIndex, i);
    EXPECT_EQ(read->nodeInfo[i].flags, hierarchy->nodeInfo[i].flags);
    EXPECT_EQ(read->nodeInfo[i].frame, nullptr) << "bound later";
  }
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < list.numFrames; ++i) ids.push_back(rphanim_FrameGetID(list.frames[i]));
  std::vector<int32_t> expected;
  for (Frame* f : {frames[0], frames[1], frames[2], frames[3]}) expected.push_back(rphanim_FrameGetID(f));
  // The ids are compared sorted, so the order of list.frames does not matter.
  std::sort(ids.begin(), ids.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  // Attach binds nodes by id, so node 2 must find the frame whose id is 4000.
  rphanim_HierarchyAttach(read);
  EXPECT_EQ(rphanim_FrameGetID(read->nodeInfo[2].frame), 4000);
  babinfrm_FrameListDeinitialize(&list);
}

TEST_F(FrameStreamTest, AHierarchyWithoutMatricesComesBackWithoutThem) {
  // The frame stops holding the hierarchy before it is destroyed, and only then is the replacement
  // set.
  rphanim_FrameSetHierarchy(frames[0], nullptr);
  rphanim_HierarchyDestroy(hierarchy);
  hierarchy = stdHierarchy({0, HANIM_POP}, HANIM_NOMATRICES);
  rphanim_FrameSetHierarchy(frames[0], hierarchy);
  std::vector<uint8_t> bytes = writeList();
  FrameList list;
  ASSERT_NE(readList(bytes, &list), nullptr);
  ownRoot(list.frames[0]);
  EXPECT_EQ(rphanim_FrameGetHierarchy(list.frames[0])->matrixArray, nullptr);
  babinfrm_FrameListDeinitialize(&list);
}

TEST_F(FrameStreamTest, ASubHierarchyIsNotWritten) {
  AnimHierarchy* sub = rphanim_HierarchyCreateSubHierarchy(hierarchy, 2, 0, -1);
  rphanim_FrameSetHierarchy(frames[2], sub);
  std::vector<uint8_t> bytes = writeList();
  int32_t found = 0;
  for (const Entry& e : hanimEntries(bytes)) {
    // Only the entry of frame id 12 is checked, since that frame holds the sub-hierarchy. It is
    // written like a frame without a hierarchy.
    if (getU32(bytes, e.body + 4) != 12u) continue;
    ++found;
    EXPECT_EQ(e.size, 12u);
    EXPECT_EQ(getU32(bytes, e.body + 8), 0u) << "a node count of 0";
  }
  EXPECT_EQ(found, 1);
  // The sub-hierarchy is unset and destroyed here, so the root's destruction at tear-down never
  // meets it.
  rphanim_FrameSetHierarchy(frames[2], nullptr);
  rphanim_HierarchyDestroy(sub);
}

TEST_F(FrameStreamTest, BadEntriesAreRefusedWithAReport) {
  // A hierarchy of 41 nodes whose flags the cases rewrite.
  std::vector<Frame*> big = framesWithIDs({1}, {-1});
  ownRoot(big[0]);
  AnimHierarchy* h = rphanim_HierarchyCreate(41, nullptr, nullptr, 0, 36);
  rphanim_FrameSetHierarchy(big[0], h);
  FrameList list;
  babinfrm_FrameListInitialize(&list, big[0]);
  const std::vector<uint8_t> good = written([&](Stream* s) { return babinfrm_FrameListStreamWrite(&list, s) != nullptr; });
  babinfrm_FrameListDeinitialize(&list);
  const size_t entry = hanimEntries(good)[0].body;

  struct Case {
    const char* name;
    void (*edit)(std::vector<uint8_t>&, size_t entry, size_t (*flagAt)(size_t, int32_t));
    int32_t code;
  };
  using FlagAt = size_t (*)(size_t, int32_t);
  // Gives the offset of node i's flags word: past the 20-byte header and i records of 12 bytes,
  // then 8 more. For node 1 this is body+40.
  const FlagAt flagAt = [](size_t e, int32_t i) { return e + 20 + 12 * static_cast<size_t>(i) + 8; };
  // The header fields patched below are at e (version), e+8 (node count), e+12 (hierarchy flags)
  // and e+16 (keyframe size). 0xFFFFFFFC reads as -4, and 40 exceeds the 36 written.
  const Case cases[] = {
      {"version 0x101", [](std::vector<uint8_t>& b, size_t e, FlagAt) { setU32(b, e, 0x101); }, BAERR_BADVERSION},
      {"nested 40 deep",
       [](std::vector<uint8_t>& b, size_t e, FlagAt at) {
         // Forty pushes exceed the 31 saved parents that creation accepts, so the reader refuses
         // them in the same way.
         for (int32_t i = 0; i < 40; ++i) setU32(b, at(e, i), HANIM_PUSH);
       },
       BAERR_INVALIDPARAM},
      {"popping without a push",
       [](std::vector<uint8_t>& b, size_t e, FlagAt at) {
         // The second pop would go below the root's parent.
         setU32(b, at(e, 0), HANIM_POP);
         setU32(b, at(e, 1), HANIM_POP);
       },
       BAERR_INVALIDPARAM},
      {"claiming a million nodes", [](std::vector<uint8_t>& b, size_t e, FlagAt) { setU32(b, e + 8, 1000000); },
       BAERR_READ},
      {"a negative keyframe size", [](std::vector<uint8_t>& b, size_t e, FlagAt) { setU32(b, e + 16, 0xFFFFFFFC); },
       BAERR_INVALIDPARAM},
      {"buffers beyond 32 bits", [](std::vector<uint8_t>& b, size_t e, FlagAt) { setU32(b, e + 16, 0x7FFFFFF0); },
       BAERR_INVALIDPARAM},
      {"keyframes larger than any scheme's", [](std::vector<uint8_t>& b, size_t e, FlagAt) { setU32(b, e + 16, 40); },
       BAERR_INVALIDPARAM},
      {"a sub-hierarchy's flag", [](std::vector<uint8_t>& b, size_t e, FlagAt) { setU32(b, e + 12, HANIM_SUBHIERARCHY); },
       BAERR_INVALIDPARAM},
  };
  // Every case edits a fresh copy of the good bytes. takeError clears any earlier error first, so
  // the check sees only this read's code.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.edit(bytes, entry, flagAt);
    FrameList read;
    takeError();
    EXPECT_EQ(readList(bytes, &read), nullptr) << c.name;
    EXPECT_EQ(takeError().errorCode, c.code) << c.name;
  }
  // A cut inside the node records fails too.
  for (size_t cut : {entry + 4, entry + 18, entry + 20 + 12 * 20}) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    FrameList read;
    EXPECT_EQ(readList(bytes, &read), nullptr) << "cut at " << cut;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  }
}

// Without a hierarchy, frame 0's entry is the short form. Eight unknown bytes are then appended to
// it, and its chunk, its extension and the frame list are each made 8 bytes longer.
TEST_F(FrameStreamTest, AnEntryLongerThanItsFieldsIsSkippedToItsEnd) {
  // Frames without a hierarchy: the entry of frame 0 grows by 8 bytes the reader does not know.
  rphanim_FrameSetHierarchy(frames[0], nullptr);
  rphanim_HierarchyDestroy(hierarchy);
  std::vector<uint8_t> bytes = writeList();
  const Entry first = hanimEntries(bytes)[0];
  std::vector<uint8_t> grown(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first.body + first.size));
  for (int i = 0; i < 8; ++i) grown.push_back(0xEE);
  grown.insert(grown.end(), bytes.begin() + static_cast<std::ptrdiff_t>(first.body + first.size), bytes.end());
  // body-12 is the entry's own header. body-24 assumes the entry is the first sub-chunk of its
  // extension, whose header comes just before.
  setU32(grown, first.body - 12 + 4, first.size + 8);   // the entry's chunk size
  setU32(grown, first.body - 24 + 4, getU32(grown, first.body - 24 + 4) + 8);  // the extension chunk's
  setU32(grown, 4, getU32(grown, 4) + 8);                // the frame list's
  FrameList list;
  ASSERT_NE(readList(grown, &list), nullptr);
  ownRoot(list.frames[0]);
  // The three children's ids are checked as a sum, which holds whatever order the list gives them.
  EXPECT_EQ(rphanim_FrameGetID(list.frames[0]), 10);
  EXPECT_EQ(rphanim_FrameGetID(list.frames[3]) + rphanim_FrameGetID(list.frames[1]) +
                rphanim_FrameGetID(list.frames[2]),
            11 + 12 + 13);
  babinfrm_FrameListDeinitialize(&list);
}
