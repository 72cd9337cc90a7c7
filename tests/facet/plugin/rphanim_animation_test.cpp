/*
 * Tests how animations are written to and read from the animation chunk. Most tests use a
 * three-node, seven-keyframe chain animation, write it to a file or a stream, check its bytes at
 * fixed offsets, edit or cut those bytes, and read them back. A read must either rebuild the same
 * keyframes or return null with a recorded error, and on failure its animation record must go back
 * to the free list that animationsInUse counts. Other tests cover how a reader finds the node
 * count from keyframe order, a failure at any stream write, the keyframe scheme table and its
 * reset on engine restart, and delta animations. takeError is called before each read so the error
 * that follows belongs to that read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "facet/core/bamemory.h"
#include "facet/plugin/rphanim/rphanim_internal.h"
#include "facet/plugin/rphanim_fixture.h"
#include "tools/animwriter/animwriter.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, so a
// later size check fails instead of crashing.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cast holds only for animations of the standard keyframe scheme, which is the only kind these
// tests build.
const StdKeyFrame* keyFrames(const Animation* a) { return static_cast<const StdKeyFrame*>(a->frames); }

// Records handed out are the pool's capacity less its free entries, so a read that fails and
// returns its record leaves this count unchanged.
uint32_t animationsInUse() { return hanim::animationFreeList->stackCapacity - hanim::animationFreeList->freeCount; }

// The chunk body (after the 12-byte header) of an animation.
std::vector<uint8_t> chunkOf(const Animation* a) {
  // Converts the write's nonzero success result to a bool for written; the tests expect 284 bytes,
  // header included.
  return written([a](Stream* s) { return rphanim_AnimationStreamWrite(a, s) != 0; });
}

Animation* readChunk(std::vector<uint8_t>& bytes) {
  return readBytes<Animation*>(bytes, [](Stream* s) -> Animation* {
    // The chunk header must be found first; if it is not found, the body reader never runs and the
    // result is null.
    return babinary_FindChunk(s, CHUNK_ANIMATION, nullptr, nullptr) ? rphanim_AnimationStreamRead(s) : nullptr;
  });
}

// Offsets in a written chunk.
constexpr size_t VERSION_AT = 12, SCHEME_AT = 16, COUNT_AT = 20, DURATION_AT = 28, FRAMES_AT = 32;
// Each keyframe record is 36 bytes: a 4-byte time at its start, a 16-byte quaternion, a 12-byte
// translation, and at byte 32 the byte offset of its previous keyframe from the frame block.
// Keyframe 6's offset field sits at 32 + 216 + 32 = 280, the last four bytes of the chunk.
size_t timeAt(int32_t k) { return FRAMES_AT + 36 * static_cast<size_t>(k); }
size_t offsetAt(int32_t k) { return FRAMES_AT + 36 * static_cast<size_t>(k) + 32; }

}  // namespace

// 284 bytes are a 12-byte header plus a 272-byte body: five words (version, scheme, count, flags,
// duration) take 20 bytes and seven 36-byte keyframes take 252.
TEST_F(HAnimTest, TheSevenKeyFrameAnimationIs284BytesAndReadsBackEqual) {
  TempFolder folder;
  Animation* a = own(AnimwriterChainAnimation());
  ASSERT_NE(a, nullptr);
  // An unusual flags value shows that flags are stored at byte 24 and come back on read.
  a->flags = 0x5A;
  const std::string path = folder.path + "/seven.anm";
  ASSERT_EQ(rphanim_AnimationWrite(a, path.c_str()), 1);
  const std::vector<uint8_t> bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 284u);
  // The header's three words are the chunk id, the body size without the header, and the library
  // stamp.
  EXPECT_EQ(getU32(bytes, 0), 0x1Bu);
  EXPECT_EQ(getU32(bytes, 4), 272u);
  EXPECT_EQ(getU32(bytes, 8), babinary_MakeLibraryStamp(0x33002, 0xFFFF));
  EXPECT_EQ(getU32(bytes, VERSION_AT), 0x100u);
  EXPECT_EQ(getU32(bytes, SCHEME_AT), 1u);
  EXPECT_EQ(getU32(bytes, COUNT_AT), 7u);
  EXPECT_EQ(getU32(bytes, 24), 0x5Au);
  // Keyframe 6 continues the chain of keyframe 4, so it stores 4 × 36 = 144.
  EXPECT_EQ(getU32(bytes, offsetAt(6)), 4u * 36u) << "byte offset of the previous keyframe";
  // The stream size counts the body only, 12 bytes less than the file.
  EXPECT_EQ(rphanim_AnimationStreamGetSize(a), 272);

  Animation* b = own(rphanim_AnimationRead(path.c_str()));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->scheme->typeID, 1u);
  EXPECT_EQ(b->numFrames, 7);
  EXPECT_EQ(b->flags, 0x5Au);
  EXPECT_EQ(b->duration, 1.0f);
  // The body holds no node count, so this 3 is the count the reader worked out from the keyframe
  // links.
  EXPECT_EQ(b->numNodes, 3);
  for (int32_t k = 0; k < 7; ++k) {
    const StdKeyFrame& x = keyFrames(a)[k];
    const StdKeyFrame& y = keyFrames(b)[k];
    EXPECT_EQ(y.prevFrame, x.prevFrame) << k;
    EXPECT_EQ(y.time, x.time) << k;
    // Rotations and translations are compared bit for bit, so any rounding on the way to disk and
    // back would fail.
    EXPECT_EQ(std::memcmp(&y.q, &x.q, sizeof(Quat)), 0) << k;
    EXPECT_EQ(std::memcmp(&y.t, &x.t, sizeof(V3d)), 0) << k;
  }
}

// Each case changes one field of a valid chunk and names the plugin and code its error must carry.
// After that, every prefix of the chunk must also be refused, and no failed read may keep an
// animation record.
TEST_F(HAnimTest, BadAnimationChunksAreRefusedWithAReport) {
  Animation* good = own(AnimwriterChainAnimation());
  const std::vector<uint8_t> bytes = chunkOf(good);
  ASSERT_EQ(bytes.size(), 284u);
  struct Case {
    const char* name;
    void (*edit)(std::vector<uint8_t>&);
    int32_t plugin;
    int32_t code;
  };
  // 0xFFFFFFFF read as a signed count is -1. Five keyframes are fewer than two per node for three
  // nodes. 0xFFFFFFDD as a signed offset is -36, one record before the block. Keyframe 4 pointing
  // at 6 × 36 names a later keyframe. Keyframe 6 pointing at 3 × 36 joins another node's chain. A
  // time of 0.9 on keyframe 5 ends a chain before the 1.0 duration.
  const Case cases[] = {
      {"version 0x101", [](std::vector<uint8_t>& b) { setU32(b, VERSION_AT, 0x101); }, 0, BAERR_BADVERSION},
      {"scheme id 2", [](std::vector<uint8_t>& b) { setU32(b, SCHEME_AT, 2); }, PLUGIN_ID_HANIM,
       HANIM_ERR_SCHEMEUNKNOWN},
      {"a negative count", [](std::vector<uint8_t>& b) { setU32(b, COUNT_AT, 0xFFFFFFFF); }, 0, BAERR_INVALIDPARAM},
      {"a count no chunk can hold", [](std::vector<uint8_t>& b) { setU32(b, COUNT_AT, 0x7FFFFFFF); }, 0,
       BAERR_INVALIDPARAM},
      {"a count beyond the data", [](std::vector<uint8_t>& b) { setU32(b, COUNT_AT, 5000000); }, PLUGIN_ID_CORE,
       BAERR_ENDOFSTREAM},
      {"fewer than 2N keyframes", [](std::vector<uint8_t>& b) { setU32(b, COUNT_AT, 5); }, 0, BAERR_INVALIDPARAM},
      {"duration 0", [](std::vector<uint8_t>& b) { setF32(b, DURATION_AT, 0.0f); }, 0, BAERR_INVALIDPARAM},
      {"a negative duration", [](std::vector<uint8_t>& b) { setF32(b, DURATION_AT, -1.0f); }, 0,
       BAERR_INVALIDPARAM},
      {"an endless duration", [](std::vector<uint8_t>& b) { setF32(b, DURATION_AT, INFINITY); }, 0,
       BAERR_INVALIDPARAM},
      {"a previous offset past the block", [](std::vector<uint8_t>& b) { setU32(b, offsetAt(6), 7 * 36); }, 0,
       BAERR_INVALIDPARAM},
      {"a previous offset just before the block", [](std::vector<uint8_t>& b) { setU32(b, offsetAt(3), 0xFFFFFFDD); },
       0, BAERR_INVALIDPARAM},
      {"a previous keyframe after its keyframe", [](std::vector<uint8_t>& b) { setU32(b, offsetAt(4), 6 * 36); },
       0, BAERR_INVALIDPARAM},
      {"the third keyframe of the wrong node", [](std::vector<uint8_t>& b) { setU32(b, offsetAt(6), 3 * 36); }, 0,
       BAERR_INVALIDPARAM},
      {"a chain ending before the duration", [](std::vector<uint8_t>& b) { setF32(b, timeAt(5), 0.9f); }, 0,
       BAERR_INVALIDPARAM},
      {"time running backwards", [](std::vector<uint8_t>& b) { setF32(b, timeAt(4), -0.5f); }, 0,
       BAERR_INVALIDPARAM},
      {"a time that is not a number", [](std::vector<uint8_t>& b) { setF32(b, timeAt(1), NAN); }, 0,
       BAERR_INVALIDPARAM},
      {"a first keyframe naming another", [](std::vector<uint8_t>& b) { setU32(b, offsetAt(0), 36); }, 0,
       BAERR_INVALIDPARAM},
  };
  // Baseline for the leak check; every refused read below must leave the count here.
  const uint32_t inUse = animationsInUse();
  for (const Case& c : cases) {
    // Each case edits its own copy, so one case's change never leaks into the next.
    std::vector<uint8_t> edited = bytes;
    c.edit(edited);
    takeError();
    EXPECT_EQ(readChunk(edited), nullptr) << c.name;
    const ErrorRecord e = takeError();
    EXPECT_EQ(e.pluginID, c.plugin) << c.name;
    EXPECT_EQ(e.errorCode, c.code) << c.name;
    EXPECT_EQ(animationsInUse(), inUse) << c.name << ": the record goes back to the free list";
  }
  // Cuts run from 0 bytes up to one byte short of the whole chunk; any error code is accepted, but
  // some error must be recorded.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    takeError();
    EXPECT_EQ(readChunk(shorter), nullptr) << "cut at " << cut;
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << "cut at " << cut;
  }
  EXPECT_EQ(animationsInUse(), inUse);
  std::vector<uint8_t> whole = bytes;
  // The untouched chunk must still read, which shows that the edits caused the refusals above and
  // not the read helper.
  Animation* read = own(readChunk(whole));
  ASSERT_NE(read, nullptr) << "the unedited chunk reads";
}

// The reader works out numNodes from keyframe order: a node count N appears to be accepted only if
// the first N keyframes start N chains and later keyframes extend them in an order the reader
// accepts. A case with numNodes 0 must be refused.
TEST_F(HAnimTest, TheNodeCountIsFoundFromTheOrder) {
  struct Case {
    const char* name;
    std::vector<StdKeyFrame> keyFrames;
    int32_t numNodes;  // 0: refused
    float duration = 1.0f;
  };
  const Quat I = kIdentityQuat;
  const V3d o = {0, 0, 0};
  // Entries are {previous keyframe, time, rotation, translation}. In "ties go to the lower node",
  // keyframes 4 and 5 both fall at time 1 and extend node 0's chain (0→2) and then node 1's (1→3),
  // giving 2 nodes. Swapping which keyframe extends which chain is refused. Every chain must also
  // reach the duration: a node last keyed at 0.5 of a 1.0 animation is refused.
  const Case cases[] = {
      {"one node", {{0, 0, I, o}, {0, 1, I, o}}, 1},
      {"two nodes, one keyframe more", {{0, 0, I, o}, {1, 0, I, o}, {0, 0.5f, I, o}, {1, 1, I, o}, {2, 1, I, o}}, 2},
      {"ties go to the lower node",
       {{0, 0, I, o}, {1, 0, I, o}, {0, 0.5f, I, o}, {1, 0.5f, I, o}, {2, 1, I, o}, {3, 1, I, o}},
       2},
      {"ties broken the other way",
       {{0, 0, I, o}, {1, 0, I, o}, {0, 0.5f, I, o}, {1, 0.5f, I, o}, {3, 1, I, o}, {2, 1, I, o}},
       0},
      {"equal times in a chain", {{0, 0, I, o}, {0, 0, I, o}, {1, 1, I, o}}, 1},
      {"a node still running at the end", {{0, 0, I, o}, {1, 0, I, o}, {0, 1, I, o}, {1, 0.5f, I, o}}, 0},
      {"a keyframe beyond every chain's end", {{0, 0, I, o}, {0, 1, I, o}, {1, 1, I, o}}, 0},
      {"only first keyframes", {{0, 0, I, o}, {1, 0, I, o}}, 0},
      {"a single keyframe", {{0, 1, I, o}}, 0},
      {"a duration of 0, every chain ending there", {{0, 0, I, o}, {0, 0, I, o}}, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Animation* a = own(AnimwriterAnimation(c.keyFrames, c.duration));
    std::vector<uint8_t> bytes = chunkOf(a);
    // The count is checked on the read side, after a write and read round trip of the built
    // animation.
    Animation* read = own(readChunk(bytes));
    // Clears any refusal report so it is not left for the next case or the next test.
    takeError();
    if (c.numNodes == 0) {
      EXPECT_EQ(read, nullptr) << c.name;
    } else {
      ASSERT_NE(read, nullptr) << c.name;
      EXPECT_EQ(read->numNodes, c.numNodes) << c.name;
    }
  }
}

TEST_F(HAnimTest, EveryFailedWriteIsReported) {
  Animation* a = own(AnimwriterChainAnimation());
  // /dev/full opens but refuses every byte, so the failure shows up as a write error rather than
  // an open error.
  EXPECT_EQ(rphanim_AnimationWrite(a, "/dev/full"), 0) << "bytes the disk refuses";
  EXPECT_EQ(takeError().errorCode, BAERR_WRITE);
  EXPECT_EQ(rphanim_AnimationWrite(a, "/nonexistent/folder/a.anm"), 0);
  EXPECT_EQ(takeError().errorCode, BAERR_FILENOTOPEN);
  // A stream that refuses its n-th write fails the chunk whichever write it is.
  struct Budget {
    int32_t writesLeft;
  };
  // Pass n allows n writes and refuses the next one; n grows until the whole chunk fits within its
  // budget.
  for (int32_t n = 0;; ++n) {
    Budget budget = {n};
    StreamCustom custom = {nullptr, nullptr,
                           [](void* data, const void*, uint32_t) -> int32_t {
                             // Post-decrement: writes succeed while the budget was still positive.
                             // Once a write is refused, writesLeft drops below zero, and that is
                             // how the loop tells a refused write happened.
                             return static_cast<Budget*>(data)->writesLeft-- > 0 ? 1 : 0;
                           },
                           nullptr, &budget};
    auto stream = owned(bastream_Open(STREAM_CUSTOM, STREAM_WRITE, &custom));
    const int32_t result = rphanim_AnimationStreamWrite(a, stream.get());
    stream.reset();
    // A budget still at zero or above means no write was refused, so n writes are enough for the
    // chunk and the loop ends. Needing more than 7 shows the chunk is written in many separate
    // writes, each of which was refused on an earlier pass.
    if (budget.writesLeft >= 0) {
      EXPECT_EQ(result, 1) << "all " << n << " writes allowed";
      EXPECT_GT(n, 7);
      break;
    }
    EXPECT_EQ(result, 0) << "write " << n << " refused";
  }
}

// The table refuses a type already registered and keyframe sizes of 4 and 38 while accepting 36.
// Beside the standard scheme it takes types 2 to 16, then refuses type 17 as full. An engine stop
// and start empties it back to the standard scheme alone.
TEST_F(HAnimTest, TheSchemeTableRefusesDuplicatesBadSizesAndASeventeenth) {
  // A copy of the standard entry, so changing its type and size below leaves the registered entry
  // as it is.
  KeyFrameScheme scheme = *hanim::findScheme(STDKEYFRAME_TYPE);
  EXPECT_EQ(rphanim_RegisterKeyFrameScheme(&scheme), 0);
  ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, static_cast<int32_t>(PLUGIN_ID_HANIM));
  EXPECT_EQ(e.errorCode, HANIM_ERR_SCHEMEREGISTERED);
  for (int32_t size : {4, 38}) {
    scheme.typeID = 100;
    scheme.keyFrameSize = size;
    EXPECT_EQ(rphanim_RegisterKeyFrameScheme(&scheme), 0) << size;
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM) << size;
  }
  scheme.keyFrameSize = 36;
  for (uint32_t type = 2; type <= 16; ++type) {
    scheme.typeID = type;
    EXPECT_EQ(rphanim_RegisterKeyFrameScheme(&scheme), 1) << type;
  }
  scheme.typeID = 17;
  EXPECT_EQ(rphanim_RegisterKeyFrameScheme(&scheme), 0);
  e = takeError();
  EXPECT_EQ(e.pluginID, static_cast<int32_t>(PLUGIN_ID_HANIM));
  EXPECT_EQ(e.errorCode, HANIM_ERR_SCHEMETABLEFULL);
  EXPECT_NE(hanim::findScheme(16), nullptr);
  // The table empties at close; the next open holds the standard scheme alone.
  ASSERT_EQ(badevice_EngineStop(), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  EXPECT_EQ(hanim::findScheme(16), nullptr);
  EXPECT_NE(hanim::findScheme(STDKEYFRAME_TYPE), nullptr);
  // After the restart type 16 is unknown again, so creating an animation and choosing callbacks
  // with it both fail.
  EXPECT_EQ(rphanim_AnimationCreate(16, 2, 0, 1.0f), nullptr);
  e = takeError();
  EXPECT_EQ(e.pluginID, static_cast<int32_t>(PLUGIN_ID_HANIM));
  EXPECT_EQ(e.errorCode, HANIM_ERR_SCHEMEUNKNOWN);
  AnimHierarchy* h = own(rphanim_HierarchyCreate(1, nullptr, nullptr, 0, 36));
  EXPECT_EQ(rphanim_HierarchySetKeyFrameCallBacks(h, 16), 0);
  // A negative keyframe count is refused even for the standard scheme.
  EXPECT_EQ(rphanim_AnimationCreate(STDKEYFRAME_TYPE, -1, 0, 1.0f), nullptr);
}

// After MakeDelta each keyframe is stored relative to its node's pose at the given time, while
// links and times stay the same. The cases are time 0, where every node is at its first keyframe,
// and time 0.5, halfway through the chain.
TEST_F(HAnimTest, ADeltaAnimationHoldsEachNodesKeyFramesRelativeToItsPoseAtTheTime) {
  struct Case {
    float time;
    Quat node0Start;  // node 0's rotation at the time
  };
  const Quat quarter = rotation(kZAxis, 90.0f);
  for (const Case& c : {Case{0.0f, kIdentityQuat}, Case{0.5f, rotation(kZAxis, 45.0f)}}) {
    Animation* a = own(AnimwriterChainAnimation());
    ASSERT_EQ(rphanim_AnimationMakeDelta(a, 3, c.time), 1);
    const StdKeyFrame* k = keyFrames(a);
    const std::string at = "at " + std::to_string(c.time);
    // Node 0: identity and a quarter turn, less its rotation at the time.
    const Quat back = {-c.node0Start.x, -c.node0Start.y, -c.node0Start.z, c.node0Start.w};
    expectQuatNear(k[0].q, back, 1e-5f, at + " node 0 first");
    // The half angle of what remains of node 0's quarter turn: 90° at time 0 gives π/4, and 45° at
    // time 0.5 gives π/8.
    const float half = (90.0f - (c.time == 0.0f ? 0.0f : 45.0f)) * 3.14159265f / 360.0f;
    expectQuatNear(k[3].q, {0, 0, std::sin(half), std::cos(half)}, 1e-5f, at + " node 0 last");
    // Node 1 at 0.5 is at its second keyframe: a quarter turn and (1, 0, 0).
    const Quat node1Start = c.time == 0.0f ? kIdentityQuat : quarter;
    expectQuatNear(k[6].q, {-node1Start.x, -node1Start.y, -node1Start.z, node1Start.w}, 1e-5f, at + " node 1 last");
    expectV3dNear(k[6].t, {0, 0, 0}, 1e-6f, at + " node 1 last");
    // Node 2 rises 2 along z over the second.
    expectV3dNear(k[2].t, {0, 0, -2.0f * c.time}, 1e-5f, at + " node 2 first");
    expectV3dNear(k[5].t, {0, 0, 2.0f - 2.0f * c.time}, 1e-5f, at + " node 2 last");
    EXPECT_EQ(k[6].prevFrame, 4) << "links and times stay";
    EXPECT_EQ(k[6].time, 1.0f);
  }
}

// A node count that does not fit the keyframe links, such as 2 or -1 for the three-node chain,
// makes MakeDelta return 0 and leaves the animation alone. The unchanged state is checked by
// comparing the whole written chunk.
TEST_F(HAnimTest, ADeltaOfAnAnimationThatDoesNotFitTheNodeCountChangesNothing) {
  Animation* a = own(AnimwriterChainAnimation());
  const std::vector<uint8_t> before = chunkOf(a);
  EXPECT_EQ(rphanim_AnimationMakeDelta(a, 2, 0.0f), 0);
  EXPECT_EQ(rphanim_AnimationMakeDelta(a, -1, 0.0f), 0);
  // A created animation whose second keyframe names itself never fits.
  Animation* selfish = own(AnimwriterAnimation({keyFrame(0, 0, kIdentityQuat, {0, 0, 0}),
                                                keyFrame(1, 1, kIdentityQuat, {1, 0, 0})},
                                               1.0f));
  EXPECT_EQ(rphanim_AnimationMakeDelta(selfish, 1, 0.0f), 0);
  EXPECT_EQ(before, chunkOf(a));
}
