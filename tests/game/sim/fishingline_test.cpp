// The fishing line: the chain's length from the line out, the sag of a slack line against a tight
// one, the lure on a leader rig with a fish on, the draw through a recording immediate mode, the
// cap on the chain and no allocation per frame.
#include "game/sim/fishingline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "game/sim/angler_fixture.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/player.h"

namespace {

// What the line handed the immediate mode, in order.
struct LineRecord {
  // Each hook adds a readable entry. The two blend states start at one and zero, so a Get before
  // any Set returns these values and their restore can be checked.
  std::vector<std::string> calls;
  std::vector<uint32_t> counts;  // vertices of each transform
  std::vector<std::vector<ObjSpace3DVertex>> vertices;
  std::map<int32_t, uintptr_t> states{{ENGINESTATE_SRCBLEND, D3DBLEND_ONE}, {ENGINESTATE_DESTBLEND, D3DBLEND_ZERO}};
};
// Global because the draw hooks are plain functions with no context of their own.
LineRecord lineRecord;

// Copies the vertices, records their count and hands back the same buffer.
ObjSpace3DVertex* LineRecordTransform(ObjSpace3DVertex* vertices, uint32_t count, const Matrix*, uint32_t) {
  lineRecord.calls.push_back("Transform " + std::to_string(count));
  lineRecord.counts.push_back(count);
  lineRecord.vertices.emplace_back(vertices, vertices + count);
  return vertices;
}
int32_t LineRecordPrimitive(int32_t type) {
  lineRecord.calls.push_back(type == PRIMTYPE_LINELIST ? "LineList" : type == PRIMTYPE_POLYLINE ? "Polyline" : "Other");
  return 1;
}
int32_t LineRecordEnd() {
  lineRecord.calls.push_back("End");
  return 1;
}
// Keeps the value as an integer for Get and records the state and value in the call list.
int32_t LineRecordSet(int32_t state, void* value) {
  lineRecord.states[state] = reinterpret_cast<uintptr_t>(value);
  lineRecord.calls.push_back("Set " + std::to_string(state) + " " + std::to_string(reinterpret_cast<uintptr_t>(value)));
  return 1;
}
int32_t LineRecordGet(int32_t state, void* value) {
  *static_cast<uintptr_t*>(value) = lineRecord.states[state];
  return 1;
}
int32_t LineRecordHook(Shape*, const RenderCamera*) {
  lineRecord.calls.push_back("Hook");
  return 1;
}

int lineAllocations = 0;
// Counts every reallocation made through TBArrayRealloc while it is installed.
void* LineCountingRealloc(void* block, size_t bytes) {
  ++lineAllocations;
  return std::realloc(block, bytes);
}

class FishingLineTest : public AnglerTest {
 protected:
  void SetUp() override {
    AnglerTest::SetUp();
    lineRecord = LineRecord{};
    // Installs the recorders in place of the engine's draw functions; TearDown puts
    // kEngineLineDraw back.
    LineDraw = {LineRecordTransform, LineRecordPrimitive, LineRecordEnd, LineRecordSet, LineRecordGet, LineRecordHook};
    line = std::make_unique<FishingLine>();
    ThePlayer.line = line.get();
    // The rod tip sits 2 above the water at the origin.
    pole.tip = {0.0f, 2.0f, 0.0f};
    lure.rigType = 0;
    lure.lureOut = 1;
  }
  void TearDown() override {
    ThePlayer.line = nullptr;
    line.reset();
    LineDraw = kEngineLineDraw;
    // Deletes a companion lure that a test left behind.
    delete lure.companionLure;
    lure.companionLure = nullptr;
    AnglerTest::TearDown();
  }
  float Distance(const Point3F& a, const Point3F& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }

  std::unique_ptr<FishingLine> line;
};

TEST_F(FishingLineTest, TheChainHoldsAPointPerHalfFootOf80PercentOfTheLine) {
  struct Case {
    float lineOut;
    int32_t points;
  };
  // trunc(0.8 x 6.56 x lineOut), at most 399; a shrinking chain keeps its two ends.
  for (const Case c : {Case{10.0f, 52}, Case{3.0f, 15}, Case{kLineLimit, 320}, Case{0.1f, 2}, Case{200.0f, 399},
                       Case{10.0f, 52}}) {
    SCOPED_TRACE(c.lineOut);
    pole.lineOut = c.lineOut;
    // The lure lies out along +z, below the water, at most 50 away.
    lure.position = {0.0f, -1.0f, std::min(c.lineOut, 50.0f)};
    line->Simulate();
    EXPECT_EQ(line->points.count, c.points);
    EXPECT_LE(line->points.count, kLineMaxPoints);
  }
  // No line out: both chains empty, only the rod's guides drawn.
  pole.lineOut = 0.0f;
  line->Simulate();
  EXPECT_EQ(line->points.count, 0);
  EXPECT_EQ(line->leader.count, 0);
  lineRecord.calls.clear();
  line->Render(nullptr);
  // The first two and the last two calls are the blend settings and their restore, so only the
  // draws are compared.
  const std::vector<std::string> draws = {lineRecord.calls.begin() + 2, lineRecord.calls.end() - 2};
  EXPECT_EQ(draws, (std::vector<std::string>{"Transform 16", "LineList", "End"}));
}

TEST_F(FishingLineTest, ATightLineHoldsItsPointsASlackOneSinksToTheWaterAndNoFurther) {
  pole.lineOut = 8.0f;
  lure.position = {0.0f, 1.0f, 6.0f};  // above the water (0), as is the tip
  struct Case {
    float tension;
    bool sags;
  };
  for (const Case c : {Case{1.0f, false}, Case{0.0f, true}}) {
    SCOPED_TRACE(c.tension);
    // Resetting the count makes the chain rebuild for each case.
    line->points.count = 0;
    pole.tension = c.tension;
    // Starts above both ends, so any dip shows.
    float lowest = 10.0f;
    for (int frame = 0; frame < 60; ++frame) {
      line->Simulate();
      for (int32_t i = 0; i < line->points.count; ++i) {
        lowest = std::min(lowest, line->points.data[i].position.y);
        ASSERT_GE(line->points.data[i].position.y, 0.0f) << "point " << i << " frame " << frame;
      }
    }
    // The straight line between the ends never dips below the lure's height.
    if (c.sags) {
      EXPECT_LT(lowest, 0.5f);
    } else {
      EXPECT_GE(lowest, 1.0f - 1e-4f);
    }
  }
}

TEST_F(FishingLineTest, OnALeaderRigWithAFishOnTheLureSitsTheLeaderUpTheLineFromTheCompanion) {
  lure.rigType = 3;
  // Rig 3's leader length, used as the expected gap below.
  ASSERT_NEAR(lure.GetLeaderLength(), 0.30487806f, 1e-6f);
  lure.companionLure = new Lure;
  lure.companionLure->position = {0.0f, -1.0f, 5.0f};  // on the fish
  auto fish = HookFish(2.0f);
  pole.lineOut = 8.0f;
  line->Simulate();
  line->Simulate();
  // The check comes after the second of two simulation steps.
  EXPECT_NEAR(Distance(lure.position, lure.companionLure->position), 0.30487806f, 1e-3f);
  // Turned along the line toward the rod.
  EXPECT_NEAR(std::fabs(lure.rotation.y), 180.0f, 1e-2f);
  pole.hookedFish = nullptr;
}

TEST_F(FishingLineTest, TheDrawIsTheGuidesTheLineAndTheLeaderWithTheBlendRestored) {
  struct Case {
    int32_t rig;
    bool leader;
  };
  for (const Case c : {Case{0, false}, Case{2, true}}) {
    SCOPED_TRACE(c.rig);
    lure.rigType = c.rig;
    if (c.leader) {
      lure.companionLure = new Lure;
      lure.companionLure->position = {0.0f, -1.0f, 6.1f};
    }
    lure.position = {0.0f, -1.0f, 6.0f};
    pole.lineOut = 10.0f;
    line->Simulate();
    lineRecord.calls.clear();
    line->Render(nullptr);
    // The guides are 16 vertices in a line list. The main line has 52 points for 10 out, matching
    // the chain count above. The leader and the hook follow only on a rig with a companion. Last
    // come the blend states read back through Get.
    std::vector<std::string> expected = {"Set 10 5", "Set 11 6", "Transform 16", "LineList", "End", "Transform 52",
                                         "Polyline", "End"};
    if (c.leader) {
      const int32_t n = line->leader.count;
      EXPECT_GE(n, 2);
      expected.insert(expected.end(), {"Transform " + std::to_string(n), "Polyline", "End", "Hook"});
    }
    expected.insert(expected.end(), {"Set 10 " + std::to_string(D3DBLEND_ONE), "Set 11 " + std::to_string(D3DBLEND_ZERO)});
    EXPECT_EQ(lineRecord.calls, expected);
    // The second transform is the main line, and each of its vertices carries the line colour.
    for (const ObjSpace3DVertex& v : lineRecord.vertices[1]) EXPECT_EQ(v.colour, kLineColour);
    delete lure.companionLure;
    lure.companionLure = nullptr;
  }
  // Driving: nothing.
  SceneCamera().mode = CAMERA_DRIVING;
  lineRecord.calls.clear();
  EXPECT_EQ(line->Render(nullptr), 0);
  EXPECT_TRUE(lineRecord.calls.empty());
}

TEST_F(FishingLineTest, NothingIsAllocatedPerFrameOnceTheArraysHaveGrown) {
  lure.rigType = 2;
  lure.companionLure = new Lure;
  lure.position = {0.0f, -1.0f, 40.0f};
  lure.companionLure->position = {0.0f, -1.0f, 40.1f};
  void* (*saved)(void*, size_t) = TBArrayRealloc;
  // The line is fresh from SetUp, so any growth during these frames is counted too.
  lineAllocations = 0;
  TBArrayRealloc = LineCountingRealloc;
  for (int frame = 0; frame < 200; ++frame) {
    // 37 and 100 share no factor, so the first 100 frames use every hundredth of the limit from 0
    // to 0.99, in a scattered order.
    pole.lineOut = kLineLimit * static_cast<float>((frame * 37) % 100) / 100.0f;
    // Alternates slack and tight so both paths run.
    pole.tension = frame % 2 == 0 ? 0.0f : 2.0f;
    line->Simulate();
    line->Render(nullptr);
  }
  // Restores the engine's reallocation before checking.
  TBArrayRealloc = saved;
  EXPECT_EQ(lineAllocations, 0);
}

}  // namespace
