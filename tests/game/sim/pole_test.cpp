// The rod: reeling and the line out without a fish, the fight's tension, payout and strain, the
// fight meter, the drag sounds, the landing, the thrown hook, the grip, the hook-set gesture and
// the faults it mends (a tight line that does not move, a model without its nodes).
#include "game/sim/pole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/sim/angler_fixture.h"
#include "game/world/loop_fixture.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbtimer.h"

namespace {

class PoleTest : public AnglerTest {
 protected:
  // The lure out in the water at distance d straight ahead of the rod tip, the angler retrieving.
  void LureOut(Pole& p, float d, bool reel) {
    lure.lureOut = 1;
    lure.position = {p.tip.x, p.tip.y, p.tip.z + d};
    angler->action = FISHERMAN_LURE_OUT;
    angler->reeling = reel;
  }
  // The clock moved on in steps it counts (it drops a gap of more than 500 ms).
  void Pass(uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 100) {
      Advance(std::min<uint32_t>(100, ms - done));
      TBTimer().Elapsed(0);
    }
  }
  bool Finite(const Point3F& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
};

TEST_F(PoleTest, ReelingWithNoFishNeverShortensTheLineBelowOneCentimetre) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  LureOut(p, 5.0f, true);
  p.lineOut = 0.05f;
  for (int i = 0; i < 20; ++i) p.Update(0.05f);
  EXPECT_FLOAT_EQ(p.lineOut, kLineShortest);
  EXPECT_TRUE(p.reeling);
  EXPECT_EQ(effects->IsPlaying(POLE_SOUND_REEL_CASTING), 1) << "the reel sound of rod model 1";
  angler->reeling = false;
  p.Update(0.05f);
  EXPECT_FLOAT_EQ(p.reelIn, 0.0f);
  EXPECT_EQ(effects->IsPlaying(POLE_SOUND_REEL_CASTING), 0) << "stopped when the reel stops";
}

TEST_F(PoleTest, TheLineOutFollowsTheLureUpTo200FeetAndNoFurther) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  p.Update(0.02f);  // in the hands: the tip settles
  struct Case {
    float distance, lineOut;
  };
  for (const Case c : {Case{10.0f, 10.0f}, Case{60.0f, 60.0f}, Case{70.0f, kLineLimit}, Case{500.0f, kLineLimit}}) {
    SCOPED_TRACE(c.distance);
    LureOut(p, c.distance, false);
    p.Update(0.02f);
    EXPECT_NEAR(p.lineOut, c.lineOut, 1e-4f);
    EXPECT_FLOAT_EQ(p.slack, 0.0f);
  }
  // A line longer than the distance keeps its length as slack.
  p.lineOut = 12.0f;
  LureOut(p, 10.0f, false);  // the tip settled by the frames above
  p.Update(0.02f);
  EXPECT_FLOAT_EQ(p.lineOut, 12.0f);
  EXPECT_NEAR(p.slack, 2.0f, 1e-4f);
}

TEST_F(PoleTest, AFishPullingAwayTakesLineWhileTheTensionIsBelowRaw) {
  struct Case {
    int32_t model;
    int payout;
  };
  for (const Case c : {Case{POLE_MODEL_SPINNING, POLE_SOUND_PAYOUT_SPINNING}, Case{POLE_MODEL_CASTING, POLE_SOUND_PAYOUT_CASTING}}) {
    SCOPED_TRACE(c.model);
    Pole& p = NewRod(c.model);
    auto fish = HookFish(4.0f);
    LureOut(p, 2.0f, true);
    p.lineOut = 2.0f;
    Played();
    const float start = p.lineOut;
    for (int i = 0; i < 10; ++i) {
      fish->position.z += 0.3f;  // a run away from the boat
      fish->UpdateBodyBounds();
      p.Update(0.02f);
    }
    EXPECT_GT(p.lineOut, start + 1.0f) << "the line paid out";
    const std::vector<int> played = Played();
    EXPECT_NE(std::find(played.begin(), played.end(), c.payout), played.end());
    EXPECT_GT(p.tension, 0.0f);
    p.hookedFish = nullptr;
  }
}

TEST_F(PoleTest, ReelingAFishThatDriftsCloserTakesTheWholeReelAndKeepsTheLineTight) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  auto fish = HookFish(3.0f);
  angler->action = FISHERMAN_LURE_OUT;
  const auto poleDistance = [&] {
    const float dx = fish->position.x - p.tip.x, dy = fish->position.y - p.tip.y, dz = fish->position.z - p.tip.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  // A tired fish that comes in slower than the reel takes line: 5 mm a frame against 15 mm.
  const float start = poleDistance();
  p.lineOut = start + 0.015f;
  p.slack = 0.015f;
  p.reeling = true;
  for (int i = 0; i < 50; ++i) {
    const float step = 0.005f / poleDistance();
    fish->position = {fish->position.x - (fish->position.x - p.tip.x) * step,
                      fish->position.y - (fish->position.y - p.tip.y) * step,
                      fish->position.z - (fish->position.z - p.tip.z) * step};
    p.reelIn = 0.015f;
    p.UpdateLineTension();
  }
  // The reel took in its 15 mm every frame, drawing the fish in with it on a line that stays tight.
  EXPECT_NEAR(p.lineOut, start + 0.015f - 50 * 0.015f, 1e-3f);
  EXPECT_NEAR(poleDistance(), p.lineOut, 1e-3f);
  EXPECT_GT(p.tension, 0.0f);
  EXPECT_FALSE(p.slackFlag) << "a line reeled against the fish is not slack";
  p.hookedFish = nullptr;
}

// A fish that merely holds still on a tight line while the reel turns: it comes in with the reel,
// and the line carries only what it takes to move it, not its whole weight brought up to the reel's
// speed again every frame. The fish drifts as the line left it (its own step moves it by its
// velocity; it swims no stroke of its own).
TEST_F(PoleTest, AFishHoldingStillOnAReeledLineComesInWithoutStrainingTheLine) {
  struct Case {
    float weight;
    int32_t lineType;  // the drag: 0 the lightest, 4 a drag that never slips
  };
  for (const Case c : {Case{2.0f, 4}, Case{5.0f, 4}, Case{10.0f, 4}, Case{20.0f, 4}, Case{10.0f, 2}, Case{20.0f, 0}}) {
    SCOPED_TRACE(testing::Message() << c.weight << " lb, line type " << c.lineType);
    Pole& p = NewRod(POLE_MODEL_CASTING);
    p.lineType = c.lineType;
    auto fish = HookFish(c.weight);
    angler->action = FISHERMAN_LURE_OUT;
    const auto distance = [&] {
      const float dx = fish->position.x - p.tip.x, dy = fish->position.y - p.tip.y, dz = fish->position.z - p.tip.z;
      return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    p.lineOut = distance();
    p.slack = 0.0f;
    p.reeling = true;
    fish->velocity = fish->previousVelocity = {};
    const float start = p.lineOut;
    float strained = 0.0f, settled = 0.0f;
    for (int i = 0; i < 100; ++i) {
      fish->position = {fish->position.x + fish->velocity.x * 0.02f, fish->position.y + fish->velocity.y * 0.02f,
                        fish->position.z + fish->velocity.z * 0.02f};
      fish->UpdateBodyBounds();
      p.reelIn = 0.015f;  // 0.75 m/s at 50 frames a second
      p.UpdateLineTension();
      p.UpdateStrain(0.02f);
      // The first frames start the fish moving: a jerk the drag or the strain's slow rise absorbs.
      strained = std::max(strained, p.strain);
      if (i >= 50) settled = std::max(settled, p.tension);
    }
    EXPECT_LT(strained, 1.0f) << "of the 40 that break the line";
    EXPECT_LT(settled, 0.1f * p.GetLineTest()) << "then it carries next to nothing";
    EXPECT_FLOAT_EQ(p.strain, 0.0f);
    EXPECT_LT(p.meter, 0.01f) << "the fight meter asks for no line to be given";
    EXPECT_LT(p.lineOut, start - 1.2f) << "the reel drew the fish in";
    EXPECT_NEAR(distance(), p.lineOut, 0.02f);
    p.hookedFish = nullptr;
  }
}

// A fish running hard against a held reel: the drag slips at k x the line's give, with k 1.5 at the
// rod's own retrieve and 1.0 at the dial's fastest (1.25). The middle drag on a 14 lb line (give
// 12.6 lb) then slips below the line's test at the fastest dial and never strains it, while at the
// rod's own retrieve it holds to 18.9 lb and strains it; a drag whose hold passes what the rod gives
// never slips and the line carries the fish's whole pull.
TEST_F(PoleTest, AHeldReelSlipsAtTheDragsHoldWhichTheRetrieveDialSets) {
  struct Case {
    int32_t lineType;
    float reelSpeed;
    float hold;   // the tension the drag lets through with the rod along the line, lb; 0: no slip
    bool strains;
  };
  for (const Case c : {Case{2, 1.25f, 12.6f, false}, Case{2, 0.75f, 18.9f, true}, Case{4, 1.25f, 0.0f, true},
                       Case{4, 0.75f, 0.0f, true}}) {
    SCOPED_TRACE(testing::Message() << "line type " << c.lineType << ", retrieve " << c.reelSpeed);
    Pole& p = NewRod(POLE_MODEL_CASTING);
    p.lineType = c.lineType;
    p.reelSpeed = c.reelSpeed;
    auto fish = HookFish(4.0f);
    LureOut(p, 2.0f, true);
    p.lineOut = 2.0f;
    const float start = p.lineOut;
    for (int i = 0; i < 10; ++i) {
      fish->position.z += 0.05f;  // a run away from the boat, far harder than the line's test
      fish->velocity = fish->previousVelocity = {};
      fish->UpdateBodyBounds();
      p.Update(0.02f);
    }
    if (c.hold > 0.0f) {
      // The rod's angle to the line adds at most an eighth.
      EXPECT_GE(p.tension, c.hold - 0.01f);
      EXPECT_LE(p.tension, c.hold * 1.125f + 0.01f);
      EXPECT_GT(p.lineOut, start + 0.2f) << "the drag slipped: the fish took line";
    } else {
      EXPECT_GT(p.tension, 2.0f * p.GetLineTest()) << "the whole pull";
      EXPECT_LE(p.lineOut, start) << "no line given";
    }
    if (c.strains) {
      EXPECT_GT(p.strain, 2.0f) << "15 a second over the test";
    } else {
      EXPECT_LT(p.tension, p.GetLineTest());
      EXPECT_FLOAT_EQ(p.strain, 0.0f);
    }
    p.hookedFish = nullptr;
  }
}

TEST_F(PoleTest, WithAllTheLineOutTheLineBreaksAndTheMeterIsFull) {
  struct Case {
    int32_t lineTest;
    bool snap;
  };
  for (const Case c : {Case{14, true}, Case{29, true}, Case{30, false}, Case{40, false}}) {
    SCOPED_TRACE(c.lineTest);
    Pole& p = NewRod(POLE_MODEL_CASTING, 1, c.lineTest);
    auto fish = HookFish(3.0f);
    LureOut(p, 2.0f, false);
    p.lineOut = kLineLimit;
    fish->position.z = p.tip.z + kLineLimit + 0.5f;
    fish->UpdateBodyBounds();
    Played();
    p.Update(0.02f);
    EXPECT_GE(p.strain, kStrainBroken);
    EXPECT_FLOAT_EQ(p.meter, 1.0f);
    EXPECT_FLOAT_EQ(FrontEnd.fightMeterValue, 1.0f) << "the fight meter screen's value";
    const std::vector<int> played = Played();
    EXPECT_EQ(std::count(played.begin(), played.end(), POLE_SOUND_SNAP) > 0, c.snap);
    effects->Stop(POLE_SOUND_SNAP);
    p.hookedFish = nullptr;
  }
}

TEST_F(PoleTest, TheStrainLevelPicksTheDragSoundAndItsInterval) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  struct Case {
    float strain;
    int sound;  // 0: none
    int32_t interval;
  };
  for (const Case c : {Case{0.0f, 0, 950}, Case{5.0f, 3190, 700}, Case{21.0f, 3193, 175}, Case{39.0f, 3196, 50}}) {
    SCOPED_TRACE(c.strain);
    p.strain = c.strain;
    p.lastDragSound = 1000;
    Played();
    p.now = 1000 + c.interval - 1;
    p.PlayDragSound();
    EXPECT_TRUE(Played().empty()) << "not before the interval";
    for (int k = 1; k <= 3; ++k) {
      p.now = 1000 + k * c.interval;
      p.PlayDragSound();
    }
    const std::vector<int> played = Played();
    if (c.sound == 0) {
      EXPECT_TRUE(played.empty());
    } else {
      EXPECT_EQ(played, (std::vector<int>{c.sound, c.sound, c.sound}));
      EXPECT_EQ(p.lastDragSound, 1000 + 3 * c.interval);
    }
  }
}

TEST_F(PoleTest, AnOverloadedLineStrainsAndFillsTheMeterARelievedOneRecovers) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  auto fish = HookFish(3.0f);
  p.tension = 20.0f;  // above the 14 lb test
  p.UpdateStrain(1.0f);
  EXPECT_FLOAT_EQ(p.strain, 15.0f);
  EXPECT_NEAR(p.meter, 15.0f * 0.0225f + 0.1f, 1e-6f);
  p.tension = 5.0f;
  p.UpdateStrain(0.5f);
  EXPECT_FLOAT_EQ(p.strain, 5.0f);
  p.UpdateStrain(1.0f);
  EXPECT_FLOAT_EQ(p.strain, 0.0f) << "not below 0";
  p.UpdateStrain(1.0f);
  EXPECT_NEAR(p.meter, 5.0f / 14.0f * 0.1f, 1e-6f);
  fish->hookSet = 0;
  p.tension = 20.0f;
  p.UpdateStrain(1.0f);
  EXPECT_FLOAT_EQ(p.strain, 0.0f) << "no strain before the hook is set";
  p.hookedFish = nullptr;
}

TEST_F(PoleTest, WithAFishOnTheRodSwingsIntoItsBendOverASecondAPound) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  PoleFrameTime = 0.02f;
  // The tension alone asks the full bend; the reel and the fish's weight only add to it.
  struct Case {
    float weight;  // 0: no fish
    float afterOne, afterHundred;
  };
  for (const Case c : {Case{2.0f, 0.01f, 1.0f - std::pow(0.99f, 100.0f)}, Case{0.5f, 0.02f, 1.0f - std::pow(0.98f, 100.0f)},
                       Case{0.0f, 1.0f, 1.0f}}) {
    SCOPED_TRACE(c.weight);
    std::unique_ptr<Fish> fish;
    if (c.weight > 0.0f) fish = HookFish(c.weight);
    p.tension = 20.0f;
    p.reelIn = 0.0f;
    p.bend = 0.0f;
    p.Bend();
    EXPECT_NEAR(p.bend, c.afterOne, 1e-5f);
    for (int i = 1; i < 100; ++i) p.Bend();
    EXPECT_NEAR(p.bend, c.afterHundred, 1e-3f);
    p.hookedFish = nullptr;
  }
}

TEST_F(PoleTest, TheFishIsLandedExactlyWhenCloseOutOfTheWaterOnATightLine) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  auto fish = HookFish(2.0f);  // 0.4 long: landed below 2.0 / 2 + 1.63 - 0.4 = 2.23 of line
  struct Case {
    float lineOut, bottom, slack;
    bool landed;
  };
  for (const Case c : {Case{2.22f, 0.1f, 0.0f, true}, Case{2.24f, 0.1f, 0.0f, false}, Case{1.0f, -0.1f, 0.0f, false},
                       Case{1.0f, 0.1f, 0.004f, true}, Case{1.0f, 0.1f, 0.005f, false}}) {
    SCOPED_TRACE(testing::Message() << c.lineOut << " " << c.bottom << " " << c.slack);
    fish->state = FISH_HOOKED;
    fish->bottom = c.bottom;
    p.lineOut = c.lineOut;
    p.slack = c.slack;
    p.CheckLanding();
    EXPECT_EQ(fish->state == FISH_LANDED, c.landed);
  }
  p.hookedFish = nullptr;
}

TEST_F(PoleTest, ASlackLineCanThrowTheHookOnlyAfter3000Milliseconds) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  auto fish = HookFish(2.4f);
  // Strength -199 with no assistance: one draw in one, so the draw always throws.
  fish->hookSetStrength = -199.0f;
  fish->burstTimer.limit = 60000;
  fish->burstTimer.SetRemaining(60000);
  p.lineOut = 10.0f;  // the fish 2.2 away: slack
  p.UpdateLineTension();
  EXPECT_TRUE(p.slackFlag);
  EXPECT_FLOAT_EQ(p.tension, 0.0f);
  Pass(3000);
  p.UpdateLineTension();
  EXPECT_EQ(fish->nextState, -1) << "exactly 3000 ms cannot throw it";
  Calls();
  Pass(1);
  p.UpdateLineTension();
  EXPECT_EQ(fish->nextState, FISH_ESCAPED);
  EXPECT_FALSE(p.slackFlag);
  const std::vector<std::string> calls = Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ShowQuickMessage The fish threw the hook. You lost a 2 lb Largemouth Bass"),
            calls.end());
  p.hookedFish = nullptr;
}

TEST_F(PoleTest, TheThrowDrawTakesAtLeastOneWhateverTheStrength) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  // Strengths and assistance that would give a draw of 0 or less than 0.
  for (const float strength : {-200.0f, -5000.0f}) {
    SCOPED_TRACE(strength);
    auto fish = HookFish(2.0f);
    fish->hookSetStrength = strength;
    fish->burstTimer.limit = 60000;
  fish->burstTimer.SetRemaining(60000);
    p.lineOut = 10.0f;
    p.slackFlag = false;
    p.UpdateLineTension();
    Pass(3001);
    p.UpdateLineTension();
    EXPECT_EQ(fish->nextState, FISH_ESCAPED);
    p.hookedFish = nullptr;
  }
}

TEST_F(PoleTest, TheGripOfEachModelAndVariant) {
  struct Case {
    int32_t model, variant;
    float z;
  };
  for (const Case c : {Case{0, 0, -0.3628049f}, Case{0, 1, -0.24695122f}, Case{1, 0, -0.24695122f},
                       Case{2, 0, -0.24695122f}, Case{1, 1, -0.094512194f}, Case{2, 1, -0.094512194f},
                       Case{0, 2, 0.05792683f}, Case{1, 3, 0.05792683f}}) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.variant);
    Pole& p = NewRod(c.model, c.variant);
    // The reel in the hand, turned 90 degrees: its z axis is the world's x.
    angler->reelShape->position = {1.0f, 2.0f, 3.0f};
    angler->reelShape->rotation = {0.0f, 90.0f, 30.0f};
    p.PlaceInHands();
    EXPECT_NEAR(p.shape->position.x, 1.0f + c.z, 1e-5f);
    EXPECT_NEAR(p.shape->position.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.shape->position.z, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.shape->rotation.y, 90.0f);
    EXPECT_FLOAT_EQ(p.shape->rotation.z, 0.0f) << "the rod does not roll with the hand";
  }
}

TEST_F(PoleTest, ASweepOfTheRodIsTheHookSetPull) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  angler->action = FISHERMAN_LURE_OUT;
  struct Case {
    const char* what;
    float degreesPerSecond;  // the pitch offset's fall
    float slack;
    bool flag, ready;
    float strengthAtLeast, strengthBelow;
  };
  const float dt = 0.1f;
  for (const Case c : {Case{"none", 0.0f, 0.0f, false, true, 0.0f, 1e-6f},
                       Case{"timid", 40.0f, 0.0f, false, true, 0.0f, 0.2f},
                       Case{"firm", 300.0f, 0.0f, true, true, 0.4f, 10.0f},
                       Case{"firm on a slack line", 300.0f, 1.0f, true, false, 0.4f, 10.0f}}) {
    SCOPED_TRACE(c.what);
    p.lineOut = 10.0f;
    p.slack = c.slack;
    angler->rodPitchOffset = 20.0f;
    p.UpdateAim(dt);
    angler->rodPitchOffset = 20.0f - c.degreesPerSecond * dt;
    p.UpdateAim(dt);
    // What the fish makes of it at the default 14 lb line (Fish::Strike): the largest pull over
    // the line test, less the line out.
    const float strength = p.pullValue / static_cast<float>(p.lineTest) * 0.1f - p.lineOut * 0.002f;
    EXPECT_GE(std::max(strength, 0.0f), c.strengthAtLeast);
    EXPECT_LT(strength, c.strengthBelow);
    EXPECT_EQ(p.pullFlag, c.flag);
    EXPECT_EQ(p.hookReady, c.ready);
    EXPECT_NEAR(p.PullIndicator(), std::min(c.degreesPerSecond / kFullSweepRate, 1.0f), 1e-5f);
  }
  // Outside the retrieve there is no aim and no pull.
  angler->action = FISHERMAN_IDLE;
  angler->rodPitchOffset = -30.0f;
  p.UpdateAim(dt);
  EXPECT_FLOAT_EQ(p.pullValue, 0.0f);
  EXPECT_EQ(p.aimPitch, 0);
}

// A pull made in the hook-set window on a tight line drove the hook home: the hook stays ready
// when the fish then swims at the boat and the line goes slack before the window ends. A pull on a
// slack line, no pull, or a pull made for a fish before this one leave a slack line unready.
TEST_F(PoleTest, APullOnATightLineKeepsTheHookReadyWhenTheLineThenGoesSlack) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  angler->action = FISHERMAN_LURE_OUT;
  struct Case {
    const char* what;
    float slackAtPull;  // -1: no pull
    bool newFish;       // another fish takes the lure after the pull
    bool ready;         // once the line is slack
  };
  const float dt = 0.02f;
  for (const Case c : {Case{"pulled tight", 0.1f, false, true}, Case{"no pull", -1.0f, false, false},
                       Case{"pulled slack", 1.0f, false, false}, Case{"pulled for the fish before", 0.1f, true, false}}) {
    SCOPED_TRACE(c.what);
    auto fish = HookFish(2.0f);
    p.StartFight(*fish);
    p.lineOut = 10.0f;
    p.slack = std::max(c.slackAtPull, 0.0f);
    angler->rodPitchOffset = 20.0f;
    p.UpdateAim(dt);
    if (c.slackAtPull >= 0.0f) angler->rodPitchOffset = 20.0f - 300.0f * dt;
    p.UpdateAim(dt);
    EXPECT_EQ(p.pullValue != 0.0f, c.slackAtPull >= 0.0f);
    auto next = HookFish(2.0f);
    if (c.newFish) p.StartFight(*next);
    // The fish swims at the boat: 2 m of slack, the rod held still.
    p.slack = 2.0f;
    for (int i = 0; i < 5; ++i) p.UpdateAim(dt);
    EXPECT_EQ(p.hookReady, c.ready);
    p.hookedFish = nullptr;
  }
}

TEST_F(PoleTest, TheAimStepsAndTheirDirectionBits) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  angler->action = FISHERMAN_LURE_OUT;
  struct Case {
    float pitch, yaw;
    int32_t aimPitch, aimYaw;
    uint32_t bits;
  };
  // aimPitch = trunc(-pitch / 7.5), aimYaw = trunc(yaw / 9).
  for (const Case c : {Case{0, 0, 0, 0, 0}, Case{-30.0f, 19.0f, 4, 2, POLE_AIM_UP | POLE_AIM_RIGHT},
                       Case{-16.0f, 0.0f, 2, 0, POLE_AIM_LEFT}, Case{15.0f, -9.5f, -2, -1, POLE_AIM_DOWN},
                       Case{15.0f, 9.5f, -2, 1, POLE_AIM_RIGHT}}) {
    SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw);
    angler->rodPitchOffset = c.pitch;
    angler->rodYawOffset = c.yaw;
    p.UpdateAim(0.02f);
    EXPECT_EQ(p.aimPitch, c.aimPitch);
    EXPECT_EQ(p.aimYaw, c.aimYaw);
    EXPECT_EQ(p.aimBits, c.bits);
  }
}

TEST_F(PoleTest, ATightLineThatDoesNotMoveKeepsEverythingFinite) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  auto fish = HookFish(2.0f);
  angler->action = FISHERMAN_LURE_OUT;
  const Point3F start = fish->position;
  for (int i = 0; i < 10000; ++i) {
    // The slack of a tight line that has not changed since the last frame: raw is 0.
    fish->position = start;
    const float dx = start.x - p.tip.x, dy = start.y - p.tip.y, dz = start.z - p.tip.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    p.lineOut = d - 0.1f;
    p.slack = p.lineOut - d;  // as the step computes it: raw is exactly 0
    p.UpdateLineTension();
    ASSERT_TRUE(Finite(fish->position)) << "frame " << i;
    ASSERT_TRUE(Finite(p.pull)) << "frame " << i;
    ASSERT_TRUE(std::isfinite(p.tension)) << "frame " << i;
  }
  p.hookedFish = nullptr;
}

TEST_F(PoleTest, AModelWithoutItsNodesIsReportedAndTheRodKeepsItsOwnPlace) {
  Pole& p = NewRod(POLE_MODEL_CASTING);  // no engine: a shape without a model
  LureOut(p, 5.0f, false);
  reports.clear();
  p.Update(0.02f);
  p.Update(0.02f);
  const auto named = std::count_if(reports.begin(), reports.end(),
                                   [](const std::string& r) { return r.find("no node 100") != std::string::npos; });
  EXPECT_EQ(named, 1) << "reported once";
  EXPECT_TRUE(Finite(p.tip));
  EXPECT_FLOAT_EQ(p.tip.x, p.shape->position.x);
  EXPECT_FLOAT_EQ(p.tip.z, p.shape->position.z);
}

TEST_F(PoleTest, ARodModelOutsideTheTableIsReportedAndTakesTheDefault) {
  ThePlayer.currentRod.model = 7;
  reports.clear();
  Pole p;
  EXPECT_EQ(p.model, POLE_MODEL_CASTING);
  EXPECT_FALSE(reports.empty());
}

// The surface events' draws of the last case: whether each came, and its random-size flag.
struct SurfaceDraws {
  int count = 0;
  bool randomSize = false;
};
SurfaceDraws poleSurfaceDraws;

TEST_F(PoleTest, TheSurfaceEventsReadTheLineAtItsEndOnTheRodTip) {
  // The water at 0. Each case places the fish's body and the rod tip where the line's end at the
  // tip and one at the fish read differently (the last two: where they agree). Event b: the body
  // reaches under the water and either the tip is at or above it with the fish going down, or the
  // body rises above the tip; event c: the body rises out of the water with the tip under it and
  // the fish going up, or it rises above the tip. The draw's random size: the tip under the water
  // and the fish moving up or down.
  const struct {
    const char* what;
    float bottom, top, vy, tipY;
    bool b, c, randomSize;
  } cases[] = {
      {"lying across the surface, still", -0.1f, 0.1f, 0.0f, 1.5f, false, false, false},
      {"across the surface, going down", -0.1f, 0.1f, -0.5f, 1.5f, true, false, false},
      {"deep, diving", -3.1f, -2.9f, -0.5f, 1.5f, true, false, false},
      {"rising through the surface, the tip dipped under it", -0.1f, 0.1f, 0.5f, -0.3f, true, true, true},
      {"hanging above a low tip", -0.05f, 0.35f, 0.0f, 0.2f, true, true, false},
      {"deep, rising", -3.1f, -2.9f, 0.5f, 1.5f, false, false, false},
  };
  Pole& p = NewRod(POLE_MODEL_CASTING);
  FishBehaviour.BreakLoose = [](Fish&, bool randomSize) {
    ++poleSurfaceDraws.count;
    poleSurfaceDraws.randomSize = randomSize;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fish = HookFish(2.0f);
    fish->hookSet = 0;  // no thrown hook in the way
    fish->burstTimer.limit = 0;
    fish->burstTimer.Elapsed(1);
    // Far from the boat, on a slack line, so that nothing moves the fish.
    fish->position = {0.0f, (c.bottom + c.top) * 0.5f, 30.0f};
    fish->top = c.top;
    fish->bottom = c.bottom;
    fish->velocity = {0.0f, c.vy, 0.0f};
    p.tip = {0.0f, c.tipY, 0.0f};
    p.lineOut = 40.0f;
    p.slack = 5.0f;
    p.reelIn = 0.0f;
    for (int32_t& passes : p.surfaceCooldown) passes = 0;
    poleSurfaceDraws = {};
    p.UpdateLineTension();
    EXPECT_EQ(p.surfaceCooldown[1] == 15, c.b) << "event b";
    EXPECT_EQ(p.surfaceCooldown[2] == 15, c.c) << "event c";
    EXPECT_EQ(poleSurfaceDraws.count, (c.b ? 1 : 0) + (c.c ? 1 : 0));
    if (poleSurfaceDraws.count > 0) {
      EXPECT_EQ(poleSurfaceDraws.randomSize, c.randomSize);
    }
    EXPECT_EQ(p.surfaceCooldown[0], 0) << "no burst, no event a";
    p.hookedFish = nullptr;
  }
}

TEST_F(PoleTest, ResetClearsTheLineTheFishAndTheStrain) {
  Pole& p = NewRod(POLE_MODEL_CASTING);
  auto fish = HookFish(2.0f);
  p.strain = 12.0f;
  p.lineOut = 30.0f;
  p.slack = 1.0f;
  p.tension = 3.0f;
  p.aimPitch = 2;
  p.reeling = p.slackFlag = true;
  p.lastDragSound = 500;
  p.Reset();
  EXPECT_EQ(p.hookedFish, nullptr);
  EXPECT_FLOAT_EQ(p.strain + p.lineOut + p.slack + p.tension, 0.0f);
  EXPECT_EQ(p.aimPitch, 0);
  EXPECT_FALSE(p.reeling || p.slackFlag);
  EXPECT_EQ(p.lastDragSound, 0);
}

TEST_F(PoleTest, OrientationFromThreePoints) {
  struct Case {
    Point3F p2, p3;
    Point3F angles;
  };
  // From P1 at the origin: yaw and pitch of P2, the roll of P3 against the up axis.
  for (const Case c : {Case{{0, 0, 1}, {1, 0, 0}, {0, 0, 90}}, Case{{1, 0, 0}, {0, 0, -1}, {0, 90, 90}},
                       Case{{0, 1, 1}, {1, 0, 0}, {-45, 0, 90}}, Case{{0, 0, 1}, {0, 1, 0}, {0, 0, 0}},
                       Case{{0, 0, 1}, {-1, 0, 0}, {0, 0, -90}}}) {
    SCOPED_TRACE(testing::Message() << c.p2.x << " " << c.p2.y << " " << c.p2.z << " / " << c.p3.x << " " << c.p3.y
                                    << " " << c.p3.z);
    Point3F angles{};
    Pole::OrientFromPoints(angles, {0, 0, 0}, c.p2, c.p3);
    EXPECT_NEAR(angles.x, c.angles.x, 1e-3f);
    EXPECT_NEAR(angles.y, c.angles.y, 1e-3f);
    EXPECT_NEAR(angles.z, c.angles.z, 1e-3f);
  }
}

}  // namespace
