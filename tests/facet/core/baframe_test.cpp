/*
 * Tests frame hierarchies against a running engine: the dirty-frame list and its synchronisation,
 * local-to-world matrices, attaching and detaching, destruction, cloning, and frame lists written
 * to and read back from memory streams. Small helpers count the engine's dirty list, build raw
 * frame-list payloads and read them through a memory stream. Two fixtures register frame plugins
 * in beforeOpen, so every frame carries the plugin data from its creation: one plugin's
 * constructor fails on demand, the other streams a per-frame tag and counts destructor calls. The
 * last test checks that a frame-list read that runs out of memory leaves nothing behind.
 */
#include "facet/core/baframe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "facet/core/bamatrix.h"
#include "facet/core/bastream.h"
#include "facet/engine_fixture.h"

namespace {

// Deinitialises a frame list kept on the stack: its array of frames goes, not the frames.
using FrameListArrays = std::unique_ptr<FrameList, DestroyWith<babinfrm_FrameListDeinitialize>>;

// Walks the circular dirty list from the head's successor back to the head, so an empty list
// (head->next == head) gives 0.
int32_t dirtyCount() {
  int32_t n = 0;
  const LLLink* head = &badevice_engineInstance->dirtyFrameList;
  for (const LLLink* l = head->next; l != head; l = l->next) ++n;
  return n;
}

// The object comes first, so a pointer to it is also a pointer to the whole Counted record.
struct Counted {
  ObjectHasFrame object;
  int syncs;
};

ObjectHasFrame* countSync(ObjectHasFrame* object) {
  // This cast holds only because object sits at offset 0 and this callback is installed only on
  // Counted records.
  ++reinterpret_cast<Counted*>(object)->syncs;
  return object;
}


// A frame-list payload (after the frame-list header) of identity frames with
// the given parent indices and axis scale.
std::vector<uint8_t> frameListPayload(const std::vector<int32_t>& parents, float scale = 1.0f) {
  std::vector<uint8_t> out;
  // The struct chunk holds a 4-byte count plus 56 bytes per record: twelve floats (48) and two
  // 32-bit words. Three parents give 3 * 56 + 4 = 172.
  putChunkHeader(out, CHUNK_STRUCT, static_cast<uint32_t>(parents.size() * 56 + 4));
  putU32(out, static_cast<uint32_t>(parents.size()));
  for (int32_t parent : parents) {
    // The rows right, up and at carry the scale on their diagonal, and pos is (1, 2, 3) for every
    // record.
    const float m[12] = {scale, 0, 0, 0, scale, 0, 0, 0, scale, 1, 2, 3};
    for (float f : m) putF32(out, f);
    putU32(out, static_cast<uint32_t>(parent));
    // After the parent index, every record carries a flags word of 3.
    putU32(out, 3);
  }
  // One empty extension chunk follows for each record, as in a written list. Two records give 12 +
  // 4 + 112 + 24 = 152 bytes.
  for (size_t i = 0; i < parents.size(); ++i) putChunkHeader(out, CHUNK_EXTENSION, 0);
  return out;
}

// Reads from the start of the bytes, so the payload must begin with the struct chunk and carry no
// frame-list chunk header. Returns the list on success and null on refusal.
FrameList* readList(std::vector<uint8_t>& bytes, FrameList* list) {
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  FrameList* result = babinfrm_FrameListStreamRead(stream.get(), list);
  // Closes the stream while the caller's bytes are still alive, since the record points into them.
  stream.reset();
  return result;
}

// A frame plugin whose constructor fails on demand.
bool failConstructor = false;
// Returning null from a plugin constructor signals failure, and it does so whenever
// failConstructor is set.
void* maybeFail(void* object, int32_t, int32_t) { return failConstructor ? nullptr : object; }

class FrameTest : public EngineTest {
 protected:
  // The plugin is registered before the engine opens, so every frame made in these tests has its 4
  // bytes and runs maybeFail.
  void beforeOpen() override { baframe_RegisterPlugin(4, 0x300, maybeFail, nullptr, nullptr); }
};

}  // namespace

// Two translations of one child must give a single dirty entry, namely the root's. The child keeps
// its own dirty mark until the sync.
TEST_F(FrameTest, TranslatingAChildTwicePutsItsRootOnTheDirtyListOnce) {
  auto root = ownedHierarchy(baframe_Create());
  Frame* child = baframe_Create();
  baframe_AddChild(root.get(), child);
  basync_SyncDirtyFrames();
  EXPECT_EQ(dirtyCount(), 0);
  const V3d v = {1, 0, 0};
  // Each post-concatenated step adds (1, 0, 0), so after the sync the child's matrix x is 1 + 1 =
  // 2.
  baframe_Translate(child, &v, COMBINE_POSTCONCAT);
  baframe_Translate(child, &v, COMBINE_POSTCONCAT);
  EXPECT_EQ(dirtyCount(), 1);
  EXPECT_NE(baframe_IsDirty(child), 0u);
  basync_SyncDirtyFrames();
  EXPECT_EQ(baframe_GetLTM(child)->pos.x, 2.0f);
  EXPECT_EQ(baframe_IsDirty(child), 0u);
  // Destroying the whole hierarchy must also take its entries off the dirty list.
  root.reset();
  EXPECT_EQ(dirtyCount(), 0);
}

// a is synchronised and clean, b is a dirty root. Attaching b under a moves the single entry from
// b to a. Detaching b makes it a root again, so it gets its own entry next to a's.
TEST_F(FrameTest, MovingADirtyRootUnderANewParentTakesItOffTheList) {
  auto a = owned(baframe_Create());
  auto b = owned(baframe_Create());
  EXPECT_EQ(dirtyCount(), 0);
  const V3d v = {0, 1, 0};
  baframe_Translate(a.get(), &v, COMBINE_REPLACE);
  basync_SyncDirtyFrames();
  baframe_Translate(b.get(), &v, COMBINE_REPLACE);
  EXPECT_EQ(dirtyCount(), 1);
  baframe_AddChild(a.get(), b.get());
  EXPECT_EQ(dirtyCount(), 1);
  // After AddChild the list's first link is a's, so b's entry was replaced by its new root's
  // rather than added to.
  EXPECT_EQ(badevice_engineInstance->dirtyFrameList.next, &a->inDirtyListLink);
  EXPECT_EQ(baframe_GetRoot(b.get()), a.get());
  EXPECT_EQ(baframe_RemoveChild(b.get()), b.get());
  EXPECT_EQ(baframe_GetRoot(b.get()), b.get());
  EXPECT_EQ(baframe_RemoveChild(b.get()), nullptr) << "a root has no parent to leave";
  // Both a and the detached b are now listed.
  EXPECT_EQ(dirtyCount(), 2);
  b.reset();
  a.reset();
  EXPECT_EQ(dirtyCount(), 0);
}

// Asking for a child's matrix under a dirty root computes it at once: (1, 0, 0) from the child
// plus (0, 5, 0) from the root. The root stays on the list, though, because the objects attached
// to the frame are synced only by the next synchronisation.
TEST_F(FrameTest, LtmOfAChildOfADirtyRootLeavesTheObjectSyncForTheCameraUpdate) {
  auto root = ownedHierarchy(baframe_Create());
  Frame* child = baframe_Create();
  baframe_AddChild(root.get(), child);
  Counted counted = {};
  counted.object.sync = countSync;
  batypehf_SetFrame(&counted.object, child);
  basync_SyncDirtyFrames();
  // Discards any syncs made while attaching and during the first synchronisation, so only the
  // later one is counted.
  counted.syncs = 0;
  const V3d up = {0, 5, 0};
  const V3d right = {1, 0, 0};
  baframe_Translate(root.get(), &up, COMBINE_REPLACE);
  baframe_Translate(child, &right, COMBINE_REPLACE);
  const Matrix* ltm = baframe_GetLTM(child);
  EXPECT_EQ(ltm->pos.x, 1.0f);
  EXPECT_EQ(ltm->pos.y, 5.0f);
  EXPECT_EQ(dirtyCount(), 1) << "the objects still need their sync";
  EXPECT_EQ(counted.syncs, 0);
  basync_SyncDirtyFrames();
  EXPECT_EQ(counted.syncs, 1);
  EXPECT_EQ(dirtyCount(), 0);
  batypehf_RemoveFrame(&counted.object);
}

// A frame list lists the root first and then each subtree depth-first, with children newest first:
// b was added after a, so b comes before a and a1. The list is written, measured, read back and
// compared record by record.
TEST_F(FrameTest, HierarchyListsInStreamOrderAndRoundTrips) {
  auto r = ownedHierarchy(baframe_Create());
  Frame* a = baframe_Create();
  Frame* b = baframe_Create();
  Frame* a1 = baframe_Create();
  baframe_AddChild(r.get(), a);
  baframe_AddChild(r.get(), b);
  baframe_AddChild(a, a1);
  const V3d axis = {0, 1, 0};
  const V3d t = {4, 5, 6};
  baframe_Rotate(a, &axis, 30.0f, COMBINE_REPLACE);
  baframe_Translate(a1, &t, COMBINE_REPLACE);
  const V3d stretch = {2, 2, 2};
  baframe_Scale(b, &stretch, COMBINE_REPLACE);
  FrameList list;
  ASSERT_NE(babinfrm_FrameListInitialize(&list, r.get()), nullptr);
  FrameListArrays listArrays(&list);
  ASSERT_EQ(list.numFrames, 4);
  EXPECT_EQ(list.frames[0], r.get());
  EXPECT_EQ(list.frames[1], b);
  EXPECT_EQ(list.frames[2], a);
  EXPECT_EQ(list.frames[3], a1);

  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  ASSERT_NE(babinfrm_FrameListStreamWrite(&list, out.get()), nullptr);
  std::vector<uint8_t> bytes = closedStreamBytes(out.release());
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  // The written bytes are the frame-list chunk's own 12-byte header plus the size the list
  // reports.
  EXPECT_EQ(record.length, 12u + static_cast<uint32_t>(babinfrm_FrameListStreamGetSize(&list)));

  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  ASSERT_EQ(babinary_FindChunk(in.get(), CHUNK_FRAMELIST, nullptr, nullptr), 1);
  FrameList back;
  ASSERT_NE(babinfrm_FrameListStreamRead(in.get(), &back), nullptr);
  FrameListArrays backArrays(&back);
  auto backRoot = ownedHierarchy(back.frames[0]);
  in.reset();
  ASSERT_EQ(back.numFrames, 4);
  for (int i = 0; i < 4; ++i) {
    // Compares the right and pos rows bit for bit, 12 bytes (three floats) each.
    EXPECT_EQ(std::memcmp(&back.frames[i]->modelling.right, &list.frames[i]->modelling.right, 12), 0) << i;
    EXPECT_EQ(std::memcmp(&back.frames[i]->modelling.pos, &list.frames[i]->modelling.pos, 12), 0) << i;
  }
  EXPECT_EQ(back.frames[1]->parent, back.frames[0]);
  EXPECT_EQ(back.frames[2]->parent, back.frames[0]);
  EXPECT_EQ(back.frames[3]->parent, back.frames[2]);
  EXPECT_EQ(back.frames[1]->modelling.flags, 0u) << "axes of length 2 are not normal";
  // a1 was only translated, and its record reads back with flags 3.
  EXPECT_EQ(back.frames[3]->modelling.flags, 3u);
}

// A parent index must be -1 or name an earlier record. In {1, -1} the first record points forward,
// in {-1, 1} the second record points to itself, in {-1, 0, 7} the index 7 is past the end, and in
// {-2} the index is below -1.
TEST_F(FrameTest, AParentIndexThatIsNotAnEarlierRecordIsRefused) {
  struct Case { std::vector<int32_t> parents; bool accepted; };
  const Case cases[] = {{{-1, 0, 1}, true}, {{1, -1}, false}, {{-1, 1}, false}, {{-1, 0, 7}, false}, {{-2}, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = frameListPayload(c.parents);
    FrameList list = {};
    FrameList* got = readList(bytes, &list);
    EXPECT_EQ(got != nullptr, c.accepted) << c.parents.size();
    if (got != nullptr) {
      baframe_DestroyHierarchy(list.frames[0]);
      babinfrm_FrameListDeinitialize(&list);
    }
    // Clears the error a refusal records, so the next case starts with none pending.
    takeError();
  }
  EXPECT_EQ(dirtyCount(), 0) << "nothing of a refused list is left behind";
}

TEST_F(FrameTest, FrameListsWithACountBeyondTheirChunkAreRefused) {
  // Bytes 12 and 13 are the low part of the count word, just after the struct chunk's 12-byte
  // header.
  std::vector<uint8_t> bytes = frameListPayload({-1, 0});
  bytes[12] = 0xFF;  // count far beyond the struct chunk
  bytes[13] = 0xFF;
  FrameList list = {};
  EXPECT_EQ(readList(bytes, &list), nullptr);
  bytes = frameListPayload({-1, 0});
  // From the 152-byte two-record payload, cutting 30 bytes removes both 12-byte extension headers
  // and the last 6 bytes of the struct data.
  bytes.erase(bytes.end() - 30, bytes.end());  // cut inside the extension chunks
  EXPECT_EQ(readList(bytes, &list), nullptr);
  // Neither refused read may leave a frame on the dirty list.
  EXPECT_EQ(dirtyCount(), 0);
}

TEST_F(FrameTest, CreateFailsAndFreesWhenAPluginConstructorFails) {
  // A first create and destroy puts one record on the free list, so the later create can be
  // checked against its address.
  Frame* frame = baframe_Create();
  ASSERT_NE(frame, nullptr);
  baframe_Destroy(frame);
  failConstructor = true;
  // With the plugin constructor failing, create returns null and returns the record it took to the
  // free list.
  EXPECT_EQ(baframe_Create(), nullptr);
  failConstructor = false;
  EXPECT_EQ(baframe_Create(), frame) << "the record went back to the free list";
  baframe_Destroy(frame);
}

// a is destroyed on its own. Its child a1 becomes a root that still carries a2, and r loses its
// only child.
TEST_F(FrameTest, ChildrenOfADestroyedFrameBecomeRootsOfTheirOwn) {
  auto r = owned(baframe_Create());
  auto a = owned(baframe_Create());
  auto a1 = ownedHierarchy(baframe_Create());
  Frame* a2 = baframe_Create();
  baframe_AddChild(r.get(), a.get());
  baframe_AddChild(a.get(), a1.get());
  baframe_AddChild(a1.get(), a2);
  // owned, unlike ownedHierarchy, destroys only the one frame.
  a.reset();
  EXPECT_EQ(a1->parent, nullptr);
  EXPECT_EQ(baframe_GetRoot(a1.get()), a1.get());
  EXPECT_EQ(baframe_GetRoot(a2), a1.get());
  EXPECT_EQ(r->child, nullptr);
  const V3d v = {1, 1, 1};
  baframe_Translate(a2, &v, COMBINE_REPLACE);
  // a1 is an identity root, so a2's matrix is its own translation and z is 1.
  EXPECT_EQ(baframe_GetLTM(a2)->pos.z, 1.0f);
  basync_SyncDirtyFrames();
  a1.reset();
  r.reset();
  EXPECT_EQ(dirtyCount(), 0);
}

// Cloning copies every frame, and the Restore variant puts the source's root pointers back
// afterwards. The copy lists the children in the reverse of the source's order.
TEST_F(FrameTest, CloneCopiesTheHierarchyWithChildrenReversed) {
  auto r = ownedHierarchy(baframe_Create());
  Frame* a = baframe_Create();
  Frame* b = baframe_Create();
  baframe_AddChild(r.get(), a);
  baframe_AddChild(r.get(), b);
  const V3d t = {3, 0, 0};
  baframe_Translate(b, &t, COMBINE_REPLACE);
  // Count includes the root itself: r with a and b gives 3.
  EXPECT_EQ(baframe_Count(r.get()), 3);
  auto copy = ownedHierarchy(baframe_CloneHierarchyRestore(r.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(baframe_Count(copy.get()), 3);
  EXPECT_EQ(baframe_GetRoot(a), r.get()) << "the source's root pointers are restored";
  // Source children are b then a; the copy prepends each, so a's copy comes first.
  EXPECT_EQ(copy->child->modelling.pos.x, 0.0f);
  EXPECT_EQ(copy->child->next->modelling.pos.x, 3.0f);
  EXPECT_EQ(baframe_GetRoot(copy->child), copy.get());
  EXPECT_EQ(baframe_GetLTM(copy->child->next)->pos.x, 3.0f);
  basync_SyncDirtyFrames();
}

// Each of 20,000 chained frames translates by (0, 0, 1) relative to its parent, so the last
// frame's matrix z is the sum 20000. Both the sync and Count must walk this depth.
TEST_F(FrameTest, DeepChainsSynchroniseWithoutRecursion) {
  std::vector<Frame*> frames(20000);
  for (Frame*& f : frames) f = baframe_Create();
  for (size_t i = 1; i < frames.size(); ++i) baframe_AddChild(frames[i - 1], frames[i]);
  auto chain = ownedHierarchy(frames[0]);
  const V3d step = {0, 0, 1};
  for (Frame* f : frames) baframe_Translate(f, &step, COMBINE_REPLACE);
  basync_SyncDirtyFrames();
  EXPECT_EQ(frames.back()->ltm.pos.z, 20000.0f);
  EXPECT_EQ(baframe_Count(frames[0]), 20000);
}

namespace {

// A frame plugin with a tag per frame that goes through frame-list streams as its own
// extension chunk, and that counts its destructor calls.
constexpr uint32_t kTagPlugin = 0x301;
// The byte offset of the tag inside every frame, as returned by plugin registration. It stays -1
// until beforeOpen has run.
int32_t tagOffset = -1;
int tagDestructions = 0;

// Valid only after registration, since the offset is added to the frame's address.
int32_t& tagOf(Frame* frame) { return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(frame) + tagOffset); }

// Runs as each frame's plugin constructor and zeroes its tag.
void* clearTag(void* object, int32_t offset, int32_t) {
  *reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset) = 0;
  return object;
}
void* countTagDestruction(void* object, int32_t, int32_t) {
  ++tagDestructions;
  return object;
}
// Reads the 4-byte tag straight into the frame at the plugin's offset.
Stream* readTag(Stream* stream, int32_t, void* object, int32_t offset, int32_t) {
  return babinary_StreamReadInt32(stream, reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset), 4);
}
Stream* writeTag(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  return babinary_StreamWriteInt32(stream, reinterpret_cast<const int32_t*>(static_cast<const char*>(object) + offset),
                                   4);
}
// Every frame's tag takes 4 bytes in its extension chunk, whatever the frame holds.
int32_t tagSize(const void*, int32_t, int32_t) { return 4; }

class FramePluginTest : public EngineTest {
 protected:
  void beforeOpen() override {
    // The stream registration must report the same offset the data registration returned, or tagOf
    // and the stream callbacks would reach different bytes.
    tagOffset = baframe_RegisterPlugin(4, kTagPlugin, clearTag, countTagDestruction, nullptr);
    ASSERT_GE(tagOffset, 0);
    ASSERT_EQ(babinfrm_FrameRegisterPluginStream(kTagPlugin, readTag, writeTag, tagSize), tagOffset);
    // Frames are created during fixture setup too, so the destructor count starts at zero here.
    tagDestructions = 0;
  }
};

// Twelve values that differ between the four rows and between frames.
Matrix distinctMatrix(int frame) {
  // at(k) = frame * 16 + k + 0.25 * (k + 1). For frame 1, k = 0 gives 16.25. Every value is exact
  // in float, and the matrix is not orthonormal.
  const auto at = [frame](int k) { return static_cast<float>(frame * 16 + k) + 0.25f * static_cast<float>(k + 1); };
  Matrix m{};
  m.right = {at(0), at(1), at(2)};
  m.up = {at(3), at(4), at(5)};
  m.at = {at(6), at(7), at(8)};
  m.pos = {at(9), at(10), at(11)};
  return m;
}

// Leaves out the flags, so comparisons cover only the twelve floats.
std::vector<float> rowsOf(const Matrix& m) {
  return {m.right.x, m.right.y, m.right.z, m.up.x, m.up.y, m.up.z,
          m.at.x,    m.at.y,    m.at.z,    m.pos.x, m.pos.y, m.pos.z};
}

}  // namespace

TEST_F(FramePluginTest, FrameListsRoundTripEveryMatrixRowAndThePluginDataOfEveryFrame) {
  // root -> {a, b}, a -> {a1}: each frame has its own matrix and tag, frame 0 included.
  Frame* frames[4];
  for (Frame*& f : frames) f = baframe_Create();
  baframe_AddChild(frames[0], frames[1]);
  baframe_AddChild(frames[0], frames[2]);
  baframe_AddChild(frames[1], frames[3]);
  auto root = ownedHierarchy(frames[0]);
  FrameList list;
  ASSERT_NE(babinfrm_FrameListInitialize(&list, frames[0]), nullptr);
  FrameListArrays listArrays(&list);
  ASSERT_EQ(list.numFrames, 4);
  for (int i = 0; i < 4; ++i) {
    // The matrices are set after the list is built. Matrix{} leaves the flags at 0, and that is
    // what the read must give back.
    list.frames[i]->modelling = distinctMatrix(i);
    tagOf(list.frames[i]) = 7001 + 13 * i;
  }

  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  ASSERT_NE(babinfrm_FrameListStreamWrite(&list, out.get()), nullptr);
  std::vector<uint8_t> bytes = closedStreamBytes(out.release());
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  // Each frame's extension chunk holds the tag's chunk: header and four bytes.
  EXPECT_EQ(record.length, 12u + static_cast<uint32_t>(babinfrm_FrameListStreamGetSize(&list)));
  // 12 + 4 for the struct header and count, 4 * 56 for the records, and per frame 12 for the
  // extension header, 12 for the tag chunk header and 4 for the tag: 16 + 224 + 112 = 352.
  EXPECT_EQ(babinfrm_FrameListStreamGetSize(&list), 12 + 4 + 4 * 56 + 4 * (12 + 12 + 4));

  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  ASSERT_EQ(babinary_FindChunk(in.get(), CHUNK_FRAMELIST, nullptr, nullptr), 1);
  FrameList back;
  ASSERT_NE(babinfrm_FrameListStreamRead(in.get(), &back), nullptr);
  FrameListArrays backArrays(&back);
  auto backRoot = ownedHierarchy(back.frames[0]);
  uint8_t after = 0;
  // A read of one more byte returning 0 shows the stream is at its end.
  EXPECT_EQ(bastream_Read(in.get(), &after, 1), 0u) << "the read took the whole frame list";
  in.reset();
  ASSERT_EQ(back.numFrames, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rowsOf(back.frames[i]->modelling), rowsOf(distinctMatrix(i))) << "frame " << i;
    EXPECT_EQ(back.frames[i]->modelling.flags, 0u) << "frame " << i << " is not orthonormal";
    EXPECT_EQ(tagOf(back.frames[i]), 7001 + 13 * i) << "frame " << i;
  }
  EXPECT_EQ(back.frames[0]->parent, nullptr);
}

// Each destroyed frame runs the destructor once: 1 for the lone frame, then 3 for root, child and
// grandchild, which makes 4.
TEST_F(FramePluginTest, DestroyingFramesRunsTheirPluginDestructors) {
  auto lone = owned(baframe_Create());
  lone.reset();
  EXPECT_EQ(tagDestructions, 1);
  auto root = ownedHierarchy(baframe_Create());
  Frame* child = baframe_Create();
  Frame* grandchild = baframe_Create();
  baframe_AddChild(root.get(), child);
  baframe_AddChild(child, grandchild);
  root.reset();
  EXPECT_EQ(tagDestructions, 4);
}

TEST_F(FrameTest, RemovingAnyChildLeavesItsSiblingsInOrder) {
  // Children are listed newest first: c4, c3, c2, c1, c0.
  for (int removed = 0; removed < 5; ++removed) {
    auto parent = ownedHierarchy(baframe_Create());
    std::vector<Frame*> children(5);
    for (Frame*& c : children) {
      c = baframe_Create();
      baframe_AddChild(parent.get(), c);
    }
    ASSERT_EQ(baframe_RemoveChild(children[removed]), children[removed]);
    auto removedChild = owned(children[removed]);
    std::vector<Frame*> expected;
    for (int i = 4; i >= 0; --i) {
      if (i != removed) expected.push_back(children[i]);
    }
    std::vector<Frame*> listed;
    // The cap of 10 ends the walk even if the sibling links were to loop.
    for (Frame* c = parent->child; c != nullptr && listed.size() < 10; c = c->next) listed.push_back(c);
    EXPECT_EQ(listed, expected) << "child " << removed << " removed";
    // Count includes the parent, so one parent and four remaining children give 5.
    EXPECT_EQ(baframe_Count(parent.get()), 5) << "child " << removed << " removed";
    // The removed child's sibling link is cleared.
    EXPECT_EQ(children[removed]->next, nullptr);
  }
  EXPECT_EQ(dirtyCount(), 0);
}

using FrameOutOfMemoryTest = OutOfMemoryEngineTest;

TEST_F(FrameOutOfMemoryTest, ReadingAFrameListWithoutMemoryRecordsOutOfMemory) {
  // The read takes the frame array first; its first frame then grows the frame free list by a
  // block and a stack of free entries, and the stack fails.
  for (int successes : {0, 1}) {
    std::vector<uint8_t> bytes = frameListPayload({-1, 0, 1});
    MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
    ASSERT_NE(stream, nullptr);
    // Clears any error left by opening the stream, so only the read's error is checked.
    takeError();
    // Lets 0 and then 1 allocation succeed before all others fail, and both cases must end in a
    // failed read.
    FailAllocationAfter(successes);
    FrameList list = {};
    EXPECT_EQ(babinfrm_FrameListStreamRead(stream.get(), &list), nullptr) << successes;
    // -1 lifts the limit again before the error is inspected.
    FailAllocationAfter(-1);
    EXPECT_EQ(takeError().errorCode, BAERR_NOMEM) << successes;
    // A failed read leaves the caller's list empty, with no array and a count of 0.
    EXPECT_EQ(list.frames, nullptr);
    EXPECT_EQ(list.numFrames, 0);
  }
  EXPECT_EQ(dirtyCount(), 0) << "no frame of a failed read is left";
}
