// The morph plugin: interpolator chains on geometries, atomics running through
// them, the atomic's own interpolator, copies and the stream entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmorph.h"
#include "facet/world/clump_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// The model writer's attach, which the clump tests share, attaches the plugin.
class MorphTest : public ClumpTest {
 protected:
  // Atomics are destroyed before geometries because each atomic may still point at one of these
  // geometries through its geometry field; the base tear-down runs last.
  void TearDown() override {
    for (Atomic* atomic : atomics) baclump_DestroyAtomic(atomic);
    for (Geometry* geometry : geometries) bageomet_Destroy(geometry);
    ClumpTest::TearDown();
  }

  // A geometry of `targets` morph targets, target i's sphere centred at (i, 2i, 0)
  // with radius 1 + i; destroyed at tear-down.
  Geometry* geometry(int32_t targets) {
    // Three vertices and one triangle are enough. Creation gives one morph target, so `targets -
    // 1` more are added, and none are added when `targets` is 0 or 1.
    Geometry* g = bageomet_Create(3, 1, GEOMETRY_POSITIONS);
    bageomet_SetTriangleVertexIndices(g, &g->triangles[0], 0, 1, 2);
    if (targets > 1) bageomet_AddMorphTargets(g, targets - 1);
    bageomet_Unlock(g);
    for (int32_t i = 0; i < targets; ++i) {
      const auto f = static_cast<float>(i);
      // For example, target 2 gets centre (2, 4, 0) and radius 3; these spheres are what the
      // dirty-frame sync blends between in the frame test.
      g->morphTarget[i].boundingSphere = {{f, 2 * f, 0}, 1 + f};
    }
    // Recorded so TearDown destroys it, including geometries that an atomic has since let go of.
    geometries.push_back(g);
    return g;
  }
  // The chain 0 -> 1 -> 2 -> 0 over three targets, with the given times.
  Geometry* chain(float t0 = 1.0f, float t1 = 1.0f, float t2 = 1.0f) {
    Geometry* g = geometry(3);
    // The create call returns the geometry on success; three entries start unset, with time 0,
    // until the loop fills them.
    EXPECT_EQ(rpmorph_GeometryCreateInterpolators(g, 3), g);
    const float times[3] = {t0, t1, t2};
    // Entry i runs from target i to (i + 1) % 3 in times[i], so entry 2 ends on target 0 and
    // closes the loop; the setter links each entry's next itself.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(rpmorph_GeometrySetInterpolator(g, i, i, (i + 1) % 3, times[i]), g);
    return g;
  }
  // An atomic of that geometry (or none), on `frame` when given; destroyed at tear-down.
  Atomic* atomic(Geometry* g, Frame* frame = nullptr) {
    Atomic* a = atomicOn(nullptr, frame, g);
    // Recorded so TearDown destroys it; atomics made with a null geometry are kept too.
    atomics.push_back(a);
    return a;
  }

  // Owned by the fixture and emptied only by TearDown, in the order atomics first, then
  // geometries.
  std::vector<Atomic*> atomics;
  std::vector<Geometry*> geometries;
};

// What an atomic shows: current interpolator, and its own interpolator's fields.
struct Shown {
  // The index GetCurrentInterpolator returns; -1 means the atomic has taken no entry yet.
  int32_t current;
  int16_t start;
  int16_t end;
  float position;
  float time;
};

// recipTime is checked against 1 / time rather than carried in Shown, so a time of 0.5 expects a
// recipTime of 2.
void expectShown(Atomic* a, const Shown& expected, const std::string& what) {
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(a), expected.current) << what;
  EXPECT_EQ(a->interpolator.startMorphTarget, expected.start) << what;
  EXPECT_EQ(a->interpolator.endMorphTarget, expected.end) << what;
  EXPECT_FLOAT_EQ(a->interpolator.position, expected.position) << what;
  EXPECT_FLOAT_EQ(a->interpolator.time, expected.time) << what;
  EXPECT_FLOAT_EQ(a->interpolator.recipTime, 1.0f / expected.time) << what;
}

// Captures only the morph entry, writing it with the length the size query reports, so what the
// writer produces must agree with what GetSize promises.
std::vector<uint8_t> entryBytes(const Geometry* g) {
  return written([g](Stream* out) {
    return rpmorph_GeometryStreamWrite(out, rpmorph_GeometryStreamGetSize(g, 0, 0), g, 0, 0) != nullptr;
  });
}

// Reads an entry of `length` bytes from `bytes` into the geometry; false when refused.
bool readEntry(Geometry* g, std::vector<uint8_t> bytes, int32_t length) {
  // `bytes` is taken by value so the stream reads a private copy; `length` may differ from its
  // size, which is how the cases claim more or fewer bytes than are there.
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  const bool read = rpmorph_GeometryStreamRead(in.get(), length, g, 0, 0) != nullptr;
  // Closes the stream explicitly before the result is returned.
  in.reset();
  return read;
}

// Slides over every byte offset looking for a 12-byte header whose first word is `type` and second
// is `length`, and returns its start; the third word is not checked. Example: type 0x105 and
// length 64 match an entry of three interpolators, 4 + 20 * 3.
uint8_t* findEntry(std::vector<uint8_t>& bytes, uint32_t type, uint32_t length) {
  for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
    if (getU32(bytes, at) == type && getU32(bytes, at + 4) == length) return bytes.data() + at;
  }
  return nullptr;
}

TEST_F(MorphTest, AddingTimeRunsThroughTheChainWithTheDefaultCallBack) {
  const struct {
    const char* what;
    float times[3];
    std::vector<float> deltas;
    Shown shown;
  } cases[] = {
      {"2.5 from 0 ends in the third at 0.5", {1, 1, 1}, {2.5f}, {2, 2, 0, 0.5f, 1}},
      {"1.0 more wraps to the first at 0.5", {1, 1, 1}, {2.5f, 1.0f}, {0, 0, 1, 0.5f, 1}},
      {"exactly the time left does not advance", {1, 1, 1}, {0.25f, 0.75f}, {0, 0, 1, 1.0f, 1}},
      {"a little more does", {1, 1, 1}, {0.25f, 0.875f}, {1, 1, 2, 0.125f, 1}},
      {"times of their own", {0.5f, 2, 0.25f}, {2.0f}, {1, 1, 2, 1.5f, 2}},
      {"past two of them at once", {0.5f, 2, 0.25f}, {2.5f, 0.375f}, {0, 0, 1, 0.125f, 0.5f}},
      {"a step back stays in its interpolator", {1, 1, 1}, {1.5f, -0.25f}, {1, 1, 2, 0.25f, 1}},
      // Subtracting these times leaves the position as it was: once round the chain, then stop.
      {"times too small to count stop at the end of one", {1e-30f, 1e-30f, 1e-30f}, {0.5f}, {1, 1, 2, 1e-30f, 1e-30f}},
      {"an endless step stops at the end of one", {1, 1, 1}, {INFINITY}, {1, 1, 2, 1.0f, 1}},
      {"one such time among others is passed", {1, 1e-30f, 1}, {2.5f}, {0, 0, 1, 0.5f, 1}},
  };
  // Each case gets a fresh chain and atomic. Trace of the first: entry 0 (time 1) takes 2.5, which
  // is more than 1, so the callback moves on with 1.5; entry 1 passes it on with 0.5; entry 2
  // keeps it.
  for (const auto& c : cases) {
    Atomic* a = atomic(chain(c.times[0], c.times[1], c.times[2]));
    // ASSERT ends the whole test on the first refused call, so later cases are not run against a
    // broken atomic.
    for (float delta : c.deltas) ASSERT_EQ(rpmorph_AtomicAddTime(a, delta), a) << c.what;
    expectShown(a, c.shown, c.what);
  }
}

TEST_F(MorphTest, SettingTheTimeKeepsItWhereverItLies) {
  Atomic* a = atomic(chain(1.0f, 2.0f, 0.5f));
  // The position is stored as given, 3.0 inside an entry of time 1, with no wrapping until time is
  // next added.
  ASSERT_EQ(rpmorph_AtomicSetTime(a, 3.0f), a);
  expectShown(a, {0, 0, 1, 3.0f, 1.0f}, "beyond the first interpolator's time");
  ASSERT_EQ(rpmorph_AtomicSetCurrentInterpolator(a, 1), a);
  ASSERT_EQ(rpmorph_AtomicSetTime(a, 0.75f), a);
  expectShown(a, {1, 1, 2, 0.75f, 2.0f}, "inside the second");
  // The position set is the one time is added to.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 1.5f), a);
  expectShown(a, {2, 2, 0, 0.25f, 0.5f}, "then moved on");
}

// The game sets a shape to a fraction of its morph sequence this way.
TEST_F(MorphTest, MakingAnInterpolatorCurrentStartsItAtZeroButKeepsThePositionToAddTo) {
  Atomic* a = atomic(chain(1.0f, 2.0f, 0.5f));
  // The atomic now sits on entry 0 at 0.25.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 0.25f), a);
  ASSERT_EQ(rpmorph_AtomicSetCurrentInterpolator(a, 2), a);
  expectShown(a, {2, 2, 0, 0.0f, 0.5f}, "made current");
  // The field read 0 just before, yet 0.25 + 0.125 = 0.375, so the earlier 0.25 was kept; 0.375
  // stays within entry 2's 0.5.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 0.125f), a);
  expectShown(a, {2, 2, 0, 0.375f, 0.5f}, "the old position went on");
}

TEST_F(MorphTest, AnAtomicThatNeverRanHasNoCurrentInterpolator) {
  Geometry* g = chain();
  Atomic* fresh = atomic(g);
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(fresh), -1);
  // An atomic takes the first interpolator when time is first set or added.
  ASSERT_EQ(rpmorph_AtomicSetTime(fresh, 0.5f), fresh);
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(fresh), 0);
  // A geometry without interpolators leaves the atomic as it was.
  Atomic* plain = atomic(geometry(2));
  // A byte-for-byte snapshot, so any field either call might touch is caught at the memcmp.
  const Interpolator before = plain->interpolator;
  EXPECT_EQ(rpmorph_AtomicAddTime(plain, 0.5f), plain);
  EXPECT_EQ(rpmorph_AtomicSetTime(plain, 0.5f), plain);
  EXPECT_EQ(std::memcmp(&plain->interpolator, &before, sizeof(before)), 0);
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(plain), -1);
}

TEST_F(MorphTest, EveryAtomicCallRefusesAnAtomicWithoutGeometry) {
  // An atomic with a null geometry; the fixture keeps it for TearDown as well.
  Atomic* a = atomic(nullptr);
  const struct {
    const char* what;
    bool (*call)(Atomic*);
  } calls[] = {
      {"get interpolator", [](Atomic* x) { return rpmorph_AtomicGetInterpolator(x, 0) == nullptr; }},
      {"set current", [](Atomic* x) { return rpmorph_AtomicSetCurrentInterpolator(x, 0) == nullptr; }},
      {"get current", [](Atomic* x) { return rpmorph_AtomicGetCurrentInterpolator(x) == -1; }},
      {"set time", [](Atomic* x) { return rpmorph_AtomicSetTime(x, 0.5f) == nullptr; }},
      {"add time", [](Atomic* x) { return rpmorph_AtomicAddTime(x, 0.5f) == nullptr; }},
  };
  for (const auto& c : calls) {
    // Drains any earlier error so the one taken after the call belongs to this call alone.
    takeError();
    EXPECT_TRUE(c.call(a)) << c.what;
    const ErrorRecord e = takeError();
    // The error names the plugin by the same 0x105 that types its stream entry.
    EXPECT_EQ(e.pluginID, 0x105) << c.what;
    EXPECT_EQ(e.errorCode, 1) << c.what;
  }
}

TEST_F(MorphTest, SetInterpolatorLinksEachEntryToTheNextAndTheLastToTheFirst) {
  Geometry* g = chain(1.0f, 4.0f, 0.5f);
  const int32_t next[3] = {1, 2, 0};
  // recipTime is 1 / time: 1 / 1, 1 / 4 and 1 / 0.5.
  const float recip[3] = {1.0f, 0.25f, 2.0f};
  for (int32_t i = 0; i < 3; ++i) {
    const MorphInterpolator* entry = rpmorph_GeometryGetInterpolator(g, i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flags, 0u);
    EXPECT_EQ(entry->startMorphTarget, i);
    EXPECT_EQ(entry->endMorphTarget, (i + 1) % 3);
    EXPECT_FLOAT_EQ(entry->recipTime, recip[i]);
    EXPECT_EQ(entry->next, next[i]);
  }
  // Both sides of the range are refused: index -1, and index 3, which equals the count.
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(g, -1), nullptr);
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(g, 3), nullptr);
  Atomic* a = atomic(g);
  // The atomic's lookup goes through its geometry and yields the very same entry pointer, not a
  // copy.
  EXPECT_EQ(rpmorph_AtomicGetInterpolator(a, 2), rpmorph_GeometryGetInterpolator(g, 2));
  // A new array replaces the old one, unset.
  ASSERT_EQ(rpmorph_GeometryCreateInterpolators(g, 2), g);
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(g, 2), nullptr);
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(g, 1)->time, 0.0f);
  // A count of 0 leaves the geometry with no entries at all.
  ASSERT_EQ(rpmorph_GeometryCreateInterpolators(g, 0), g);
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(g, 0), nullptr);
}

TEST_F(MorphTest, TheSettersRefuseIndicesOutsideTheArrayAndTimesThatAreNotAboveZero) {
  Geometry* g = chain(1.0f, 2.0f, 0.5f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    int32_t index;
    float time;
  } refused[] = {{"index -1", -1, 1.0f}, {"index at the count", 3, 1.0f}, {"far beyond", 1000000, 1.0f},
                 {"time 0", 1, 0.0f},    {"time below 0", 1, -1.0f},      {"time not a number", 1, nan}};
  for (const auto& c : refused) {
    takeError();
    // Start 2 and end 1 differ from what entry 1 holds, so an accepted call would show in the
    // checks after the loop.
    EXPECT_EQ(rpmorph_GeometrySetInterpolator(g, c.index, 2, 1, c.time), nullptr) << c.what;
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM) << c.what;
  }
  const MorphInterpolator* kept = rpmorph_GeometryGetInterpolator(g, 1);
  // Every refused call left entry 1 as the chain set it.
  EXPECT_EQ(kept->startMorphTarget, 1);
  EXPECT_FLOAT_EQ(kept->time, 2.0f);

  Atomic* a = atomic(g);
  ASSERT_EQ(rpmorph_AtomicSetCurrentInterpolator(a, 1), a);
  // Same range rule for the atomic: below 0, at the count, and far beyond.
  for (int32_t index : {-1, 3, 1000000}) {
    takeError();
    EXPECT_EQ(rpmorph_AtomicSetCurrentInterpolator(a, index), nullptr) << index;
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM) << index;
  }
  expectShown(a, {1, 1, 2, 0.0f, 2.0f}, "the atomic kept its interpolator");
  // A negative count is refused outright.
  EXPECT_EQ(rpmorph_GeometryCreateInterpolators(g, -1), nullptr);
}

// Interpolators created and never set have time 0: adding time holds the atomic there.
TEST_F(MorphTest, AddingTimeOnAnInterpolatorNeverSetEnds) {
  Geometry* g = geometry(2);
  ASSERT_EQ(rpmorph_GeometryCreateInterpolators(g, 2), g);
  Atomic* a = atomic(g);
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 0.5f), a);
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 0.5f), a);
  // With time 0 the atomic stays on entry 0 and the position simply accumulates: 0.5 + 0.5 = 1.0.
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(a), 0);
  EXPECT_FLOAT_EQ(a->interpolator.position, 1.0f);
}

// Two atomics of one geometry: the array made again under the first must not be
// read through what the first held of the old one.
TEST_F(MorphTest, AnArrayMadeAgainUnderAnAtomicIsTakenFromItsStart) {
  Geometry* g = chain();
  Atomic* first = atomic(g);
  Atomic* second = atomic(g);
  // 2.5 through times of 1 leaves the first atomic on entry 2 at 0.5.
  ASSERT_EQ(rpmorph_AtomicAddTime(first, 2.5f), first);
  ASSERT_EQ(rpmorph_GeometryCreateInterpolators(g, 2), g);
  ASSERT_EQ(rpmorph_GeometrySetInterpolator(g, 0, 2, 1, 0.5f), g);
  ASSERT_EQ(rpmorph_GeometrySetInterpolator(g, 1, 1, 0, 0.5f), g);
  // The new array has two entries, so index 2 no longer names one and the atomic reports none.
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(first), -1) << "its old index lies beyond the new array";
  // It starts again at the first entry; its position (0.5) goes on from there.
  ASSERT_EQ(rpmorph_AtomicAddTime(first, 0.25f), first);
  // 0.5 + 0.25 = 0.75 exceeds new entry 0's 0.5, leaving 0.25 in entry 1, which runs from target 1
  // to target 0.
  expectShown(first, {1, 1, 0, 0.25f, 0.5f}, "through the new array");
  // The second atomic never ran, so the recreated array serves it as any fresh one.
  ASSERT_EQ(rpmorph_AtomicSetCurrentInterpolator(second, 1), second);
  expectShown(second, {1, 1, 0, 0.0f, 0.5f}, "the other atomic");
}

// The index an atomic holds belongs to the geometry it was taken from.
TEST_F(MorphTest, AnAtomicGivenAnotherGeometryStartsThatOnesChain) {
  Atomic* a = atomic(chain(1.0f, 2.0f, 0.5f));
  // 1.5 passes entry 0's time 1 and leaves 0.5 in entry 1.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 1.5f), a);
  ASSERT_EQ(rpmorph_AtomicGetCurrentInterpolator(a), 1);
  // The old geometry stays in `geometries` and is destroyed at tear-down, not here.
  baclump_SetAtomicGeometry(a, chain(0.25f, 4.0f, 4.0f), 0);
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(a), -1);
  // From the new chain's first entry, the position (0.5) going on.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 0.125f), a);
  // 0.5 + 0.125 = 0.625 exceeds new entry 0's 0.25, leaving 0.375 in entry 1, whose time is 4.
  expectShown(a, {1, 1, 2, 0.375f, 4.0f}, "in the new chain");
}

// One record per callback call: the atomic, the position passed in, and the entry current when it
// was called.
struct CallRecord {
  Atomic* atomic;
  float position;
  int32_t current;
};
// Shared by every test in this file, so a test must clear it before counting calls.
std::vector<CallRecord> callBackCalls;

// Jumps from wherever it is to the last interpolator, keeping a third of the position.
float toTheLast(Atomic* atomic, float position) {
  // Records the entry current at the call, before the jump, so the test can tell the two calls
  // apart.
  callBackCalls.push_back({atomic, position, rpmorph_AtomicGetCurrentInterpolator(atomic)});
  // The return value is not checked; entry 2 exists in the three-entry chain this callback is used
  // with.
  rpmorph_AtomicSetCurrentInterpolator(atomic, 2);
  return position / 3.0f;
}

TEST_F(MorphTest, TheGeometrysCallBackMovesTheAtomicOnAndTheLoopAsksTheNewInterpolator) {
  Geometry* g = chain(1.0f, 1.0f, 0.5f);
  EXPECT_EQ(rpmorph_GeometryGetCallBack(g), rpmorph_DefaultCallBack);
  ASSERT_EQ(rpmorph_GeometrySetCallBack(g, toTheLast), g);
  EXPECT_EQ(rpmorph_GeometryGetCallBack(g), toTheLast);
  Atomic* a = atomic(g);
  callBackCalls.clear();
  // 2.7 passes entry 0's time: to the last at 0.9, which passes its 0.5: again at 0.3.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 2.7f), a);
  // Exactly two calls: 0.3 does not exceed 0.5, so the loop stops asking.
  ASSERT_EQ(callBackCalls.size(), 2u);
  EXPECT_EQ(callBackCalls[0].atomic, a);
  EXPECT_FLOAT_EQ(callBackCalls[0].position, 2.7f);
  EXPECT_EQ(callBackCalls[0].current, 0);
  EXPECT_FLOAT_EQ(callBackCalls[1].position, 0.9f);
  EXPECT_EQ(callBackCalls[1].current, 2);
  expectShown(a, {2, 2, 0, 0.3f, 0.5f}, "after the callbacks");
  // Passing null restores the default rather than leaving no callback.
  ASSERT_EQ(rpmorph_GeometrySetCallBack(g, nullptr), g);
  EXPECT_EQ(rpmorph_GeometryGetCallBack(g), rpmorph_DefaultCallBack);
}

TEST_F(MorphTest, TheDefaultCallBackMovesToTheNextAndNeverGoesBelowZero) {
  Atomic* a = atomic(chain(1.0f, 2.0f, 0.5f));
  ASSERT_EQ(rpmorph_AtomicSetCurrentInterpolator(a, 1), a);
  // On entry 1 (time 2), 2.25 - 2 = 0.25, and the atomic moves to entry 2.
  EXPECT_FLOAT_EQ(rpmorph_DefaultCallBack(a, 2.25f), 0.25f);
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(a), 2);
  // On entry 2 (time 0.5), 0.25 - 0.5 would be negative and is held at 0; the next entry is 0.
  EXPECT_FLOAT_EQ(rpmorph_DefaultCallBack(a, 0.25f), 0.0f);
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(a), 0);
}

TEST_F(MorphTest, WritingTheAtomicsInterpolatorMarksItsFrameUnlessForbidden) {
  auto root = ownedHierarchy(baframe_Create());
  Frame* child = baframe_Create();
  baframe_AddChild(root.get(), child);
  Atomic* a = atomic(chain(), child);
  for (const bool forbidden : {false, true}) {
    // Syncing first clears earlier dirtiness so each round starts from a clean root.
    basync_SyncDirtyFrames();
    ASSERT_EQ(baframe_IsDirty(root.get()), 0u);
    a->interpolator.flags = forbidden ? INTERPOLATOR_NOTALLOWED : 0;
    ASSERT_EQ(rpmorph_AtomicAddTime(a, 0.25f), a);
    // Both dirty flags are set whether or not the frame may be marked.
    EXPECT_EQ(a->interpolator.flags & (INTERPOLATOR_DIRTYINSTANCE | INTERPOLATOR_DIRTYSPHERE),
              INTERPOLATOR_DIRTYINSTANCE | INTERPOLATOR_DIRTYSPHERE)
        << forbidden;
    EXPECT_EQ(baframe_IsDirty(root.get()) != 0, !forbidden) << "flag 0x4 " << forbidden;
  }
  // The synchronisation then blends the sphere between the two targets.
  a->interpolator.flags = 0;
  // The loop added 0.25 twice, so 0.5 + 1.25 = 1.75 passes entry 0's time 1, leaving 0.75.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 1.25f), a);  // entry 1 (targets 1 -> 2) at 0.75
  basync_SyncDirtyFrames();
  // At 0.75 between target 1, centre (1, 2, 0) radius 2, and target 2, centre (2, 4, 0) radius 3:
  // x = 1 + 0.75, y = 2 + 1.5, radius = 2 + 0.75.
  EXPECT_FLOAT_EQ(a->boundingSphere.center.x, 1.75f);
  EXPECT_FLOAT_EQ(a->boundingSphere.center.y, 3.5f);
  EXPECT_FLOAT_EQ(a->boundingSphere.radius, 2.75f);
  // Detaches the atomic so that, destroyed later in TearDown, it no longer refers to a frame the
  // hierarchy owner frees when the test body ends.
  baclump_SetAtomicFrame(a, nullptr);
}

TEST_F(MorphTest, ACopiedGeometryGetsItsOwnRelinkedArray) {
  Geometry* source = chain(1.0f, 2.0f, 0.5f);
  // An odd flags value shows that flags travel with the copy as well.
  rpmorph_GeometryGetInterpolator(source, 1)->flags = 0x55;
  Geometry* copy = geometry(3);
  const int32_t offset = bageomet_GetPluginOffset(PLUGIN_ID_MORPH);
  // The extension copy is called directly with the geometry plugin offset of the morph plugin, and
  // returns the destination.
  ASSERT_EQ(rpmorph_GeometryExtCopy(copy, source, offset, 0), copy);
  for (int32_t i = 0; i < 3; ++i) {
    const MorphInterpolator* from = rpmorph_GeometryGetInterpolator(source, i);
    const MorphInterpolator* to = rpmorph_GeometryGetInterpolator(copy, i);
    ASSERT_NE(to, nullptr);
    EXPECT_NE(to, from) << "an array of its own";
    // Byte-equal records in a separate array: the next links are indices, so they need no
    // rewriting to point into the copy.
    EXPECT_EQ(std::memcmp(to, from, sizeof(*to)), 0) << i;
  }
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(copy, 3), nullptr);
  // The copy runs its own chain once the source is gone.
  rpmorph_GeometryCreateInterpolators(source, 0);
  Atomic* a = atomic(copy);
  // 3.25 - 1 = 2.25 exceeds entry 1's time 2, leaving 0.25 in entry 2.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 3.25f), a);
  expectShown(a, {2, 2, 0, 0.25f, 0.5f}, "through the copied links");
  // A source without interpolators gives none.
  Geometry* empty = geometry(1);
  // The source was emptied above, so this checks the copy of a source without interpolators.
  ASSERT_EQ(rpmorph_GeometryExtCopy(empty, source, offset, 0), empty);
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(empty, 0), nullptr);
}

TEST_F(MorphTest, ACloneRunsOnFromWhereItsSourceStood) {
  Geometry* g = chain(1.0f, 2.0f, 0.5f);
  Atomic* source = atomic(g);
  // A clone of an atomic that never ran has no current entry either.
  Atomic* never = baclump_CloneAtomic(source);
  atomics.push_back(never);
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(never), -1);
  ASSERT_EQ(rpmorph_AtomicAddTime(source, 1.5f), source);
  source->interpolator = {};  // the clone's interpolator comes from the entry, not from the copy
  Atomic* clone = baclump_CloneAtomic(source);
  atomics.push_back(clone);
  // Entry 1 at 0.5, where 1.5 through entry 0's time 1 left the source.
  expectShown(clone, {1, 1, 2, 0.5f, 2.0f}, "the clone");
  ASSERT_EQ(rpmorph_AtomicAddTime(clone, 2.0f), clone);
  // 0.5 + 2.0 = 2.5 exceeds entry 1's time 2, leaving 0.5, which equals entry 2's time and so
  // stays there.
  expectShown(clone, {2, 2, 0, 0.5f, 0.5f}, "the clone moved on");
  // Moving the clone left the source where it was.
  EXPECT_EQ(rpmorph_AtomicGetCurrentInterpolator(source), 1);
}

// The entry of a geometry: every geometry carries one.
TEST_F(MorphTest, TheStreamEntryHoldsTheCountAndTwentyBytesPerInterpolator) {
  Geometry* none = geometry(1);
  EXPECT_EQ(rpmorph_GeometryStreamGetSize(none, 0, 0), 4);
  // With no interpolators the entry is just a count of 0.
  EXPECT_EQ(entryBytes(none), (std::vector<uint8_t>{0, 0, 0, 0}));

  Geometry* g = chain(1.0f, 2.0f, 0.5f);
  // An unusual flags value placed on the last record, to check that it lands in that record's
  // first word.
  rpmorph_GeometryGetInterpolator(g, 2)->flags = 0x01020304;
  const std::vector<uint8_t> bytes = entryBytes(g);
  // 4 bytes of count plus 20 bytes for each of the three records.
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(rpmorph_GeometryStreamGetSize(g, 0, 0), 64);
  EXPECT_EQ(getU32(bytes, 0), 3u);
  const uint32_t next[3] = {1, 2, 0};
  const float times[3] = {1.0f, 2.0f, 0.5f};
  for (size_t i = 0; i < 3; ++i) {
    // Record i starts at 4 + 20 * i, holding flags, start, end, the time's bits and next at
    // offsets 0, 4, 8, 12 and 16.
    const size_t at = 4 + 20 * i;
    EXPECT_EQ(getU32(bytes, at), i == 2 ? 0x01020304u : 0u) << i;
    EXPECT_EQ(getU32(bytes, at + 4), i) << i;
    EXPECT_EQ(getU32(bytes, at + 8), (i + 1) % 3) << i;
    float time;
    const uint32_t bits = getU32(bytes, at + 12);
    // The time's bits are reinterpreted as a float; exact equality holds because 1, 2 and 0.5 are
    // exact in binary.
    std::memcpy(&time, &bits, sizeof(time));
    EXPECT_EQ(time, times[i]) << i;
    EXPECT_EQ(getU32(bytes, at + 16), next[i]) << i;
  }
}

TEST_F(MorphTest, AGeometryChunkCarriesItsInterpolatorsThereAndBack) {
  Geometry* g = geometry(4);
  ASSERT_EQ(rpmorph_GeometryCreateInterpolators(g, 4), g);
  const float times[4] = {0.75f, 3.0f, 0.125f, 1.5f};
  // Start runs from 3 down to 0 while end runs up from 0, so start and end differ in every record.
  for (int32_t i = 0; i < 4; ++i) rpmorph_GeometrySetInterpolator(g, i, 3 - i, i, times[i]);
  rpmorph_GeometryGetInterpolator(g, 1)->flags = 7;
  rpmorph_GeometryGetInterpolator(g, 3)->next = 1;  // a chain that does not come back to 0
  std::vector<uint8_t> bytes = written([g](Stream* out) { return bageomet_StreamWrite(g, out) != nullptr; });
  // The whole geometry chunk carries a morph entry of 84 bytes, 4 + 20 * 4.
  ASSERT_NE(findEntry(bytes, 0x105, 4 + 20 * 4), nullptr);
  // Finds the geometry chunk in the written bytes, then reads the geometry from there.
  Geometry* back = readBytes(bytes, +[](Stream* in) {
    return babinary_FindChunk(in, CHUNK_GEOMETRY, nullptr, nullptr) ? bageomet_StreamRead(in) : nullptr;
  });
  ASSERT_NE(back, nullptr);
  geometries.push_back(back);
  for (int32_t i = 0; i < 4; ++i) {
    const MorphInterpolator* from = rpmorph_GeometryGetInterpolator(g, i);
    const MorphInterpolator* to = rpmorph_GeometryGetInterpolator(back, i);
    ASSERT_NE(to, nullptr) << i;
    // Byte equality covers the flags of 7 and the altered next link of 1, which the reader must
    // keep as written.
    EXPECT_EQ(std::memcmp(to, from, sizeof(*to)), 0) << i;
  }
  EXPECT_EQ(rpmorph_GeometryGetInterpolator(back, 4), nullptr);
  // A read geometry comes with the default callback.
  EXPECT_EQ(rpmorph_GeometryGetCallBack(back), rpmorph_DefaultCallBack);
}

// An entry of three interpolators as the writer makes it, then edited.
TEST_F(MorphTest, BadEntriesAreRefusedWithAReport) {
  const std::vector<uint8_t> good = entryBytes(chain(1.0f, 2.0f, 0.5f));
  // Each edit copies the good entry and overwrites one 32-bit word at `at`.
  const auto edited = [&good](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    setU32(bytes, at, value);
    return bytes;
  };
  const uint32_t nanBits = 0x7FC00000;
  const uint32_t minusOne = 0xBF800000;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t length;
    int32_t error;
  } cases[] = {
      {"next at the count", edited(4 + 20 * 1 + 16, 3), 64, BAERR_INVALIDPARAM},
      {"next below 0", edited(4 + 20 * 0 + 16, 0xFFFFFFFF), 64, BAERR_INVALIDPARAM},
      {"time 0", edited(4 + 20 * 2 + 12, 0), 64, BAERR_INVALIDPARAM},
      {"time below 0", edited(4 + 12, minusOne), 64, BAERR_INVALIDPARAM},
      {"time not a number", edited(4 + 12, nanBits), 64, BAERR_INVALIDPARAM},
      {"more records than the entry holds", edited(0, 4), 64, BAERR_READ},
      {"a count only the length vouches for", edited(0, 1000000), 4 + 20 * 1000000, BAERR_ENDOFSTREAM},
      {"an entry shorter than its count", good, 3, BAERR_READ},
  };
  // Each case reads into a fresh three-target geometry, which must still have no entries after the
  // refusal.
  for (const auto& c : cases) {
    Geometry* g = geometry(3);
    takeError();
    EXPECT_FALSE(readEntry(g, c.bytes, c.length)) << c.what;
    EXPECT_EQ(takeError().errorCode, c.error) << c.what;
    EXPECT_EQ(rpmorph_GeometryGetInterpolator(g, 0), nullptr) << c.what;
  }
  // Cut at every length: the stream ends before the entry does.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Geometry* g = geometry(3);
    // The cast to long is for the iterator arithmetic.
    EXPECT_FALSE(readEntry(g, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), 64)) << cut;
    EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM) << cut;
  }
}

TEST_F(MorphTest, AnEntryLongerThanItsRecordsIsReadAndTheRestSkipped) {
  for (const int32_t count : {0, 3}) {
    std::vector<uint8_t> bytes = count == 0 ? entryBytes(geometry(1)) : entryBytes(chain(1.0f, 2.0f, 0.5f));
    // The length claims 8 of the 9 bytes appended; the last, 0xAB, must be the next byte read.
    const auto length = static_cast<int32_t>(bytes.size() + 8);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 0xAB});
    MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
    Geometry* g = geometry(3);
    // The read returns the stream itself on success.
    EXPECT_EQ(rpmorph_GeometryStreamRead(in.get(), length, g, 0, 0), in.get()) << count;
    uint8_t after = 0;
    EXPECT_EQ(bastream_Read(in.get(), &after, 1), 1u) << count;
    EXPECT_EQ(after, 0xAB) << "the stream stays in step";
    in.reset();
    // Entries exist only when the entry held three records; a count of 0 leaves none.
    EXPECT_EQ(rpmorph_GeometryGetInterpolator(g, 2) != nullptr, count == 3) << count;
  }
}

// The model writer's swell: a quad of three morph targets run by three interpolators.
TEST_F(MorphTest, TheWritersSwellRunsThroughItsMorphTargets) {
  auto model = owned(ModelwriterSwell());
  ASSERT_NE(model, nullptr);
  std::vector<uint8_t> bytes = clumpBytes(model.get());
  // The model is freed before the bytes are read back, so the clump read below owes nothing to it.
  model.reset();
  // 64 bytes means three records.
  ASSERT_NE(findEntry(bytes, 0x105, 64), nullptr);
  auto clump = owned(readClump(bytes));
  ASSERT_NE(clump, nullptr);
  Atomic* a = atomicsOf(clump.get()).at(0);
  ASSERT_EQ(a->geometry->numMorphTargets, 3);
  // With each time 1, 1.5 passes entry 0 and leaves 0.5 in entry 1.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 1.5f), a);
  expectShown(a, {1, 1, 2, 0.5f, 1.0f}, "halfway from the second target to the third");
  // 0.5 + 1.75 = 2.25 passes entry 1 and entry 2, leaving 0.25 in entry 0.
  ASSERT_EQ(rpmorph_AtomicAddTime(a, 1.75f), a);
  expectShown(a, {0, 0, 1, 0.25f, 1.0f}, "round to the first");
  clump.reset();

  // Its entry edited: the clump is refused, and the report says why.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } edits[] = {{"next index equal to the count", 4 + 20 * 2 + 16, 3}, {"time 0", 4 + 20 * 1 + 12, 0}};
  // Adding 12 steps over the entry's header, so the edit offsets below count from the entry's own
  // count word.
  const size_t entry = static_cast<size_t>(findEntry(bytes, 0x105, 64) - bytes.data()) + 12;
  for (const auto& edit : edits) {
    std::vector<uint8_t> bad = bytes;
    setU32(bad, entry + edit.at, edit.value);
    takeError();
    // A bad morph entry makes the whole clump read fail, not just that geometry.
    EXPECT_EQ(readClump(bad), nullptr) << edit.what;
    EXPECT_EQ(takeError().errorCode, BAERR_INVALIDPARAM) << edit.what;
  }
}

TEST_F(MorphTest, AttachingAfterTheEngineOpenedFails) {
  takeError();
  // By now the engine is open, so a second attach is refused with a return of 0.
  EXPECT_EQ(rpmorph_PluginAttach(), 0);
  EXPECT_EQ(takeError().errorCode, BAERR_PLUGINLATE);
  // The earlier attach still holds: both plugin offsets remain valid.
  EXPECT_GE(bageomet_GetPluginOffset(PLUGIN_ID_MORPH), 0);
  EXPECT_GE(baclump_GetAtomicPluginOffset(PLUGIN_ID_MORPH), 0);
}

}  // namespace
