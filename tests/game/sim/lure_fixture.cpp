/*
 * Shared fixture for the lure tests. SetUp builds a lake whose floor is flat and then rises into a
 * bank, routes sound to a recording device and points the player's marker at the fixture's own. It
 * saves the player's lure choice, pole, angler and marker so that TearDown can put them back.
 * Tests pick a lure through the player's selection, give it a rod, put it in the water and step it
 * on a test clock that Advance moves by whole milliseconds. Each Step also updates the lake's
 * effects, TakeSounds drains the recorded plays, and CountEffects counts live effects by shape
 * scale.
 */
#include "game/sim/lure_fixture.h"

#include <algorithm>
#include <cmath>

#include "game/sim/fishpopulation.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "game/world/transient.h"
#include "platform/clock.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbtimer.h"

// The ground stays at the floor up to kLureBankFoot and then climbs kLureBankRise for each metre
// of x. z plays no part, so the bank runs along z.
float LureGround(float x) { return x < kLureBankFoot ? kLureFloor : kLureFloor + (x - kLureBankFoot) * kLureBankRise; }

void LureTest::SetUp() {
  LakeSceneTest::SetUp();
  if (HasFatalFailure()) return;
  // The test clock is installed and the toolbox clock and timer are restarted before the lake is
  // built. The clock is then moved 100 ms on.
  PlatformSetTestClock(now);
  TBClockRestart();
  TBTimer().Elapsed(0);
  Advance(100);
  LakeBuildParams params;
  params.waterLevel = kLureWater;
  params.height = [](float x, float) { return LureGround(x); };
  BuildLake(params);
  if (HasFatalFailure()) return;
  lake = MakeScene();
  ASSERT_NE(lake->effects, nullptr);
  ResetLureCatalogue();
  // The previous sound instance is kept here so TearDown can restore it after closing the
  // recorder.
  savedSound_ = TBSound::Instance;
  TBSound::Instance = &sound;
  TBSoundRegisterRecorder();
  sound.CreateDevice("Record", 3000, 1000);
  effects = TBSoundDeviceRecord::Find(3001);
  ASSERT_NE(effects, nullptr);
  TBSharedRandom.Seed(4242);
  savedType_ = ThePlayer.chosenLureType;
  savedColour_ = ThePlayer.chosenLureColour;
  savedMarker_ = ThePlayer.marker;
  ThePlayer.marker = &marker;
  savedPole_ = ThePlayer.pole;
  savedAngler_ = ThePlayer.fisherman;
  // Every test starts with no pole and no angler; the saved ones come back in TearDown.
  ThePlayer.pole = nullptr;
  ThePlayer.fisherman = nullptr;
  FishPopulationState.tickFlag = false;
}

void LureTest::TearDown() {
  // The fixture owns whatever lure the last Make selected, so it is deleted here rather than in
  // the tests.
  delete ThePlayer.lure;
  ThePlayer.lure = nullptr;
  ThePlayer.marker = savedMarker_;
  ThePlayer.pole = savedPole_;
  ThePlayer.fisherman = savedAngler_;
  ThePlayer.chosenLureType = savedType_;
  ThePlayer.chosenLureColour = savedColour_;
  FishPopulationState.tickFlag = false;
  lake.reset();
  ResetLureCatalogue();
  sound.Close();
  TBSound::Instance = savedSound_;
  TBSoundStartUp();
  LakeSceneTest::TearDown();
}

Lure& LureTest::Make(int32_t row, int32_t variant) {
  SelectLure(row, variant);
  Lure* lure = ThePlayer.lure;
  EXPECT_NE(lure, nullptr);
  return *lure;
}

LureRod LureTest::RodAt(const Point3F& tip) {
  LureRod rod;
  rod.tip = tip;
  // A fresh rod has full slack and 100 of line out; tests that want the reel to pull set slack to
  // 0 and reelIn themselves.
  rod.slack = 1.0f;
  rod.lineOut = 100.0f;
  return rod;
}

void LureTest::PutOut(Lure& lure, const Point3F& at) {
  // Previous position and velocity equal the current ones, so the first update starts from rest at
  // this point.
  lure.position = lure.previousPosition = at;
  lure.lureOut = 1;
  lure.hidden = 0;
  lure.flightState = LURE_FLIGHT_NONE;
  lure.velocity = lure.previousVelocity = {0.0f, 0.0f, 0.0f};
  lure.MoveShape();
  lure.KeepAboveBottom();
}

void LureTest::Advance(uint32_t ms) {
  now += ms;
  PlatformSetTestClock(now);
}

void LureTest::Step(Lure& lure, int n, float dt) {
  for (int i = 0; i < n; ++i) {
    // The step is rounded to whole milliseconds for the clock; 0.02 s advances it 20 ms.
    Advance(static_cast<uint32_t>(std::lround(dt * 1000.0f)));
    lure.Update(dt);
    lake->effects->Update(dt);
  }
}

float LureTest::Fly(Lure& lure, int maxSteps) {
  lure.Cast();
  for (int i = 1; i <= maxSteps; ++i) {
    Step(lure, 1);
    // The elapsed time assumes 0.02 s steps. -1 means the lure was still flying after maxSteps.
    if (lure.flightState == LURE_FLIGHT_NONE) return 0.02f * static_cast<float>(i);
  }
  return -1.0f;
}

std::vector<int> LureTest::TakeSounds() {
  std::vector<int> ids;
  // Handles come back in the order they were played, and the record is emptied so the next call
  // sees only newer plays.
  for (const TBSoundPlayRecord& r : effects->played) ids.push_back(r.handle);
  effects->played.clear();
  return ids;
}

int LureTest::CountEffects(float scale) const {
  int count = 0;
  for (int32_t i = 0; i < lake->effects->live.count; ++i) {
    const TransientObject* effect = lake->effects->live.data[i];
    // Effects without a shape are skipped; scales match within 1e-4.
    if (effect->shape != nullptr && std::fabs(effect->shape->scale.x - scale) < 1e-4f) ++count;
  }
  return count;
}
