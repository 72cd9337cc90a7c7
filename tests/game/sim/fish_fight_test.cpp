// The hooked fish: the hook-set window judged at its end, the strike effects, stamina and its
// rest, runs and jumps, the strength from the weight, breaking loose at the surface, the surface
// of a flat model, and a fight that stays finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/sim/angler_fixture.h"
#include "game/sim/fishpopulation.h"
#include "game/world/positionnode.h"
#include "game/world/callrecord.h"
#include "game/world/transient.h"

namespace {

int fishFightBreakLooseCalls = 0;

// A lake scene with no lake but an effects manager, so that the fish's effects are asked for.
class FightTestScene : public LakeScene {
 public:
  FightTestScene() : LakeScene(true) {
    camera = new Camera(0, 64, 64, false);
    effects = new TransientObjectManager;
  }
};

class FishFightTest : public AnglerTest {
 protected:
  void SetUp() override {
    AnglerTest::SetUp();
    InstallFishBehaviour();
    scene.reset();
    scene = std::make_unique<FightTestScene>();
    lure.lureOut = 1;
    pole.hookReady = true;
    GoOnline();
  }

  // A fish that has just taken the lure: hooked, the hook not set, a window of `ms` open.
  std::unique_ptr<Fish> Take(int32_t ms = 2000) {
    auto fish = MakeFish(0.0f, -4.0f, 0.0f, FISH_HOOKED, FISH_HOOKED);
    fish->stamina = 1000.0f;
    fish->recoveryFactor = 1.0f;
    fish->hookSetTimer.limit = static_cast<uint32_t>(ms);
    fish->hookSetTimer.Elapsed(1);
    FishLargestPull = 0.0f;
    pole.hookedFish = fish.get();
    return fish;
  }

  // The quick messages shown since the last take.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& call : Calls()) {
      if (call.rfind("ShowQuickMessage ", 0) == 0) out.push_back(call.substr(17));
    }
    return out;
  }

  // The models the fish asked the effects manager for, by the reports of those that failed to
  // load (the test has no model files).
  static std::vector<std::string> AskedEffects() {
    std::vector<std::string> out;
    for (const std::string& report : reports) {
      const size_t at = report.find("models\\");
      if (report.find("failed to load") != std::string::npos && at != std::string::npos) out.push_back(report.substr(at + 7));
    }
    return out;
  }
};

TEST_F(FishFightTest, WithNoPullTheFishIsLostWhenTheWindowEndsWithAMessageOnlyWhileTheLureIsIn) {
  for (const bool inWater : {true, false}) {
    chat.clear();
    Calls();
    auto fish = Take();
    lure.lureOut = 1;
    Step(*fish, 99);  // 1980 ms: the window still runs
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(fish->state, FISH_HOOKED);
    lure.lureOut = inWater ? 1 : 0;
    Step(*fish, 2);
    EXPECT_EQ(fish->hookSet, 0);
    const std::vector<std::string> messages = Messages();
    if (inWater) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "You didn't set the hook! You lost a 2 lb Largemouth Bass!");
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0];
    }
    // Released, and the others are told once either way.
    EXPECT_NE(fish->state, FISH_HOOKED);
    EXPECT_EQ(pole.hookedFish, nullptr);
    Step(*fish, 3);
    EXPECT_EQ(fish->state, FISH_CRUISING);
    EXPECT_EQ(fish->interest, -500.0f);
    EXPECT_EQ(std::count(chat.begin(), chat.end(), "0 3 Ann lost a 2 pound fish!"), 1) << "in water " << inWater;
  }
}

TEST_F(FishFightTest, APullInTheWindowSetsTheHookWhenTheWindowEndsAndAPullAfterItIsIgnored) {
  const struct {
    int pullAt;       // step of the pull, 20 ms each; the window ends after step 100
    bool set;
  } cases[] = {{10, true}, {95, true}, {102, false}, {150, false}};
  for (const auto& c : cases) {
    auto fish = Take();
    for (int i = 1; i <= 160 && fish->state == FISH_HOOKED; ++i) {
      pole.pullValue = i == c.pullAt ? 14.0f * 10.0f * 0.5f : 0.0f;  // a sweep of strength 0.5
      Step(*fish, 1);
      if (i == c.pullAt && i < 100) {
        EXPECT_EQ(fish->hookSet, 0) << "not at the pull";
      }
    }
    EXPECT_EQ(fish->hookSet, c.set ? 1 : 0) << "a pull at step " << c.pullAt;
    EXPECT_EQ(fish->state == FISH_HOOKED, c.set) << "a pull at step " << c.pullAt;
    if (c.set) {
      EXPECT_NEAR(fish->hookSetStrength, 0.5f - pole.lineOut * 0.002f, 1e-5);
    }
  }
}

TEST_F(FishFightTest, TheHookSetStrengthChoosesTheStrikeEffect) {
  const struct {
    float sweep;
    const char* model;
  } cases[] = {{0.1f, "strike1.dff"}, {0.3f, "strike2.dff"}, {0.5f, "strike3.dff"}};
  for (const auto& c : cases) {
    reports.clear();
    auto fish = Take(100);
    pole.lineOut = 0.0f;
    pole.pullValue = static_cast<float>(pole.lineTest) * 10.0f * c.sweep;
    Step(*fish, 1);
    pole.pullValue = 0.0f;
    Step(*fish, 5);
    ASSERT_EQ(fish->hookSet, 1);
    EXPECT_NEAR(fish->hookSetStrength, c.sweep, 1e-5);
    const std::vector<std::string> asked = AskedEffects();
    ASSERT_EQ(asked.size(), 1u) << "strength " << c.sweep;
    EXPECT_EQ(asked[0], c.model);
  }
}

TEST_F(FishFightTest, ATiredFishRecoversToAtLeastFiveHundredTimesItsFactorAndLessEachTime) {
  auto fish = Take(1);
  fish->hookSet = 1;
  fish->stamina = 50.0f;
  FishPopulationState.tickFlag = true;
  float factor = fish->recoveryFactor;
  int rests = 0;
  for (int i = 0; i < 200000 && rests < 4; ++i) {
    fish->frameTime = 0.02f;
    fish->stamina = 50.0f;
    const float before = fish->recoveryFactor;
    fish->Strike();
    if (fish->stamina > 50.0f) {
      EXPECT_GE(fish->stamina, 500.0f * factor) << "rest " << rests;
      EXPECT_LT(fish->stamina, 800.0f * factor) << "rest " << rests;
      EXPECT_FLOAT_EQ(fish->recoveryFactor, before * 0.8f);
      factor = fish->recoveryFactor;
      ++rests;
    }
  }
  EXPECT_EQ(rests, 4);
  EXPECT_FLOAT_EQ(factor, 0.4096f);
  // Without the tick the stamina only drains.
  FishPopulationState.tickFlag = false;
  fish->stamina = 60.0f;
  fish->Strike();
  EXPECT_FLOAT_EQ(fish->stamina, 60.0f - 0.02f * 20.0f);
}

TEST_F(FishFightTest, WalleyeSaugerAndFamilyThreeNeverJumpAndALargemouthDoes) {
  const struct {
    int32_t species;
    int32_t family;
    bool jumps;
  } cases[] = {{17, 0, false}, {24, 0, false}, {0, 3, false}, {0, 0, true}, {1, 0, true}};
  FishPopulationState.tickFlag = true;
  for (const auto& c : cases) {
    FishRandom.Seed(777);
    auto fish = Take();
    fish->species = c.species;
    fish->textureFamily = c.family;
    fish->stamina = 1000.0f;
    FishFrame.waterLevel = 0.0f;
    FishFrame.waterDepth = 10.0f;
    FishFrame.boatHorizontalDistance = 30.0f;
    int jumps = 0;
    for (int tick = 0; tick < 100000; ++tick) {
      fish->ChooseFightRun();
      if (fish->jumpPhase == 1) {
        ++jumps;
        EXPECT_EQ(fish->runStrength, 6.0f);
        EXPECT_EQ(fish->runPitch, fish->jumpPitch);
        fish->jumpPhase = 0;
      }
      fish->burstTimer.limit = 0;
    }
    if (c.jumps) {
      EXPECT_GT(jumps, 100) << "species " << c.species;
    } else {
      EXPECT_EQ(jumps, 0) << "species " << c.species << " family " << c.family;
    }
  }
}

TEST_F(FishFightTest, AJumpRisesFliesFallsBackWithTheTailValueAndEndsInTheWater) {
  auto fish = Take();
  fish->boneLength[FISH_BONE_TAIL] = 0.12f;
  fish->jumpPhase = 1;
  fish->jumpPitch = 60.0f;
  FishFrame.waterLevel = 0.0f;
  FishFrame.waterDepth = 10.0f;
  FishFrame.boatHorizontalDistance = 30.0f;
  const auto at = [&](float middle) {
    fish->top = middle + 0.06f;
    fish->bottom = middle - 0.06f;
    fish->ChooseFightRun();
  };
  at(-0.03f);
  EXPECT_EQ(fish->jumpPhase, 1);
  EXPECT_EQ(fish->runPitch, 60.0f);
  at(0.0f);
  EXPECT_EQ(fish->jumpPhase, 2);
  EXPECT_EQ(fish->runPitch, 60.0f);
  at(0.06f);
  EXPECT_EQ(fish->jumpPhase, 3);
  // The tail value: the tail curled at its full swing, the body level.
  EXPECT_FLOAT_EQ(fish->tailTime, 0.12f * 0.16666667f);
  EXPECT_EQ(fish->runPitch, 0.0f);
  fish->angularVelocity = {1.0f, 2.0f, 3.0f};
  at(-0.01f);
  EXPECT_EQ(fish->jumpPhase, 0);
  EXPECT_EQ(fish->angularVelocity.y, 0.0f);
  // Back in the air a jump that falls short of clearing the water ends too.
  fish->jumpPhase = 2;
  at(-0.01f);
  EXPECT_EQ(fish->jumpPhase, 0);
}

TEST_F(FishFightTest, StrengthFollowsTheWeightAndTheAssistance) {
  const struct {
    float assistance;
    float weight;
    int32_t family;
    float strength;
  } cases[] = {{0, 1, 0, 1.0f},       {0, 3, 0, 4.25f},   {0, 10, 0, 5.0f},  {100, 3, 0, 8.0f},
               {100, 10, 0, 16.666667f}, {100, 25, 0, 25.0f}, {100, 10, 2, 10.0f}, {0, 3, 2, 3.0f},
               {50, 4, 4, 4.0f * (2.0f * 1.625f + 1.0f * 1.5f * 1.5f) / 3.0f}};
  for (const auto& c : cases) {
    ThePlayer.assistance[7] = c.assistance;
    auto fish = Take();
    fish->weight = c.weight;
    fish->textureFamily = c.family;
    fish->ChooseFightRun();
    EXPECT_NEAR(fish->strength, c.strength, 1e-4) << c.weight << " lb at " << c.assistance;
  }
}

TEST_F(FishFightTest, ATiredFishSlowsAndAnExhaustedOneBarelyPulls) {
  const struct {
    float stamina;
    float speedShare;  // of the fresh run speed; 0: the exhausted values
  } cases[] = {{1000.0f, 1.0f}, {500.0f, 1.0f}, {250.0f, 0.5f}, {50.0f, 0.0f}};
  for (const auto& c : cases) {
    auto fish = Take();
    fish->stamina = c.stamina;
    FishFrame.boatHorizontalDistance = 3.0f;  // close to the boat: strength 6
    fish->ChooseFightRun();
    if (c.speedShare == 0.0f) {
      EXPECT_EQ(fish->runSpeed, 0.125f);
      EXPECT_EQ(fish->fightPull, 20.0f);
    } else {
      EXPECT_FLOAT_EQ(fish->runSpeed, 60.0f * c.speedShare);
      EXPECT_FLOAT_EQ(fish->fightPull, 10.0f * c.speedShare);
    }
  }
}

// The loss messages name whole pounds, truncated; a fish under a pound is "a 1 lb", never "a 0 lb".
TEST_F(FishFightTest, ALostFishIsNamedByItsWholePoundsAndAtLeastOne) {
  struct Case {
    float weight;
    const char* says;
  } const cases[] = {{0.5f, "a 1 lb"}, {0.99f, "a 1 lb"}, {1.0f, "a 1 lb"}, {2.9f, "a 2 lb"}, {11.5f, "a 11 lb"}};
  for (const Case& c : cases) {
    Calls();
    auto fish = Take();
    fish->weight = c.weight;
    lure.lureOut = 1;
    Step(*fish, 101);  // past the window, with no pull
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u) << c.weight;
    EXPECT_EQ(messages[0], std::string("You didn't set the hook! You lost ") + c.says + " Largemouth Bass!") << c.weight;
  }
}

TEST_F(FishFightTest, AFishBreaksLooseExactlyWhenTheDrawIsBelowTheOdds) {
  // tension 400, hook set 0.5, assistance 30: odds 400 x 25 - 0.5 x 50 + 30 = 10005.
  ThePlayer.assistance[7] = 30.0f;
  pole.tension = 400.0f;
  int lost = 0, kept = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    auto fish = Take();
    fish->hookSet = 1;
    fish->hookSetStrength = 0.5f;
    fish->strength = 3.0f;  // the fish's strength plays no part
    Calls();
    chat.clear();
    FishRandom.Seed(seed);
    // Without a splash model the splash draws nothing: the next draw is the odds'.
    TBRandom32 probe = FishRandom;
    const uint32_t draw = probe.Random(12000);
    fish->BreakLoose(false);
    const bool expectLost = static_cast<float>(draw) < 10005.0f;
    EXPECT_EQ(fish->nextState == FISH_ESCAPED, expectLost) << "draw " << draw;
    const std::vector<std::string> messages = Messages();
    if (expectLost) {
      ++lost;
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], "The fish broke loose! You lost a 2 lb Largemouth Bass!");
      EXPECT_EQ(chat.size(), 1u);
    } else {
      ++kept;
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(fish->nextState, FISH_HOOKED);
    }
  }
  EXPECT_GT(lost, 0);
  EXPECT_GT(kept, 0);
  // A fish that is already leaving is not lost twice.
  auto fish = Take();
  fish->nextState = FISH_ESCAPED;
  pole.tension = 1e6f;
  Calls();
  fish->BreakLoose(false);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FishFightTest, AFishCrossingTheSurfaceUpwardFastSplashesAndGetsTheDraw) {
  FishBehaviour.BreakLoose = [](Fish&, bool randomSize) {
    EXPECT_FALSE(randomSize);
    ++fishFightBreakLooseCalls;
  };
  const struct {
    float vy;
    bool splash;
  } cases[] = {{2.0f, true}, {0.05f, false}};
  for (const auto& c : cases) {
    fishFightBreakLooseCalls = 0;
    auto fish = Take();
    fish->state = FISH_CRUISING;  // integrated without the rod
    fish->position = {0.0f, -0.07f, 0.0f};
    fish->UpdateBodyBounds();
    fish->velocity = fish->previousVelocity = {0.0f, c.vy, 0.0f};
    fish->thrust = 0.0f;
    fish->frameTime = 0.05f;
    FishFrame.waterLevel = 0.0f;
    FishFrame.waterDepth = 10.0f;
    fish->UpdateFight();
    EXPECT_EQ(fishFightBreakLooseCalls, c.splash ? 1 : 0) << "vy " << c.vy;
    EXPECT_EQ(fish->top > 0.0f, c.splash);
  }
}

TEST_F(FishFightTest, AFishRisingAcrossTheSurfaceCountsOneCrossingNotOneAFrame) {
  FishBehaviour.BreakLoose = [](Fish&, bool) { ++fishFightBreakLooseCalls; };
  fishFightBreakLooseCalls = 0;
  auto fish = Take();
  fish->state = FISH_CRUISING;
  fish->position = {0.0f, -0.2f, 0.0f};
  fish->UpdateBodyBounds();
  const float height = fish->top - fish->bottom;
  ASSERT_GT(height, 0.05f);
  FishFrame.waterLevel = 0.0f;
  FishFrame.waterDepth = 10.0f;
  // Slowly upward through the surface: the top breaks it once, then the body stays across it.
  int framesAcross = 0;
  for (int frame = 0; frame < 40 && fish->bottom < 0.0f; ++frame) {
    fish->velocity = fish->previousVelocity = {0.0f, 1.0f, 0.0f};
    fish->thrust = 0.0f;
    fish->frameTime = 0.01f;
    fish->UpdateFight();
    framesAcross += fish->top > 0.0f && fish->bottom < 0.0f ? 1 : 0;
  }
  EXPECT_GT(framesAcross, 3);
  EXPECT_EQ(fishFightBreakLooseCalls, 1);
}

TEST_F(FishFightTest, ALinePullingAcrossAHookedFishRollsItsBellyTowardTheLine) {
  // A level fish heading along z, deep in the water, its own steering idle (no fight pull): a line
  // across it, to its right (+x) or left, rolls it so that its belly swings toward the line; a line
  // ahead of it or none leaves it upright. The line turns neither its pitch nor its heading.
  const struct {
    const char* what;
    float pullX, pullZ;  // m/s² of the line
    int rollSide;        // the side the belly swings to: +1 right, -1 left, 0 upright
  } cases[] = {{"to the right", 6.0f, 0.0f, 1}, {"to the left", -6.0f, 0.0f, -1}, {"ahead", 0.0f, 6.0f, 0}, {"none", 0.0f, 0.0f, 0}};
  for (const auto& c : cases) {
    auto fish = Take();
    fish->hookSet = 1;
    fish->current = fish->wanted = {0.0f, 0.0f, 0.0f};
    fish->angularVelocity = {};
    fish->burstTimer.limit = 5000;
    fish->burstTimer.Elapsed(1);
    fish->fightPull = 0.0f;
    fish->thrust = 0.0f;
    FishFrame.waterLevel = 0.0f;
    FishFrame.waterDepth = 20.0f;
    const float k = 0.25f - ThePlayer.assistance[7] * 0.001f;
    for (int frame = 0; frame < 30; ++frame) {
      fish->frameTime = 0.02f;
      pole.pull = {c.pullX * fish->frameTime / k, 0.0f, c.pullZ * fish->frameTime / k};
      fish->velocity = fish->previousVelocity = {};
      fish->position = {0.0f, -4.0f, 0.0f};
      fish->UpdateFight();
    }
    Matrix m{};
    PositionNode::BuildRotation(m, fish->current, false);
    // The belly is the body's down: -up.
    const float belly = -m.up.x;
    if (c.rollSide == 0) {
      EXPECT_NEAR(fish->current.z, 0.0f, 1e-3f) << c.what;
    } else {
      EXPECT_GT(std::fabs(fish->current.z), 5.0f) << c.what;
      EXPECT_GT(belly * static_cast<float>(c.rollSide), 0.05f) << c.what << ": the belly toward the line";
    }
    EXPECT_NEAR(fish->current.x, 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(fish->current.y, 0.0f, 1e-3f) << c.what;
  }
}

TEST_F(FishFightTest, AHookedFishsTopAndBottomAreMeasuredFromWhereItIsNow) {
  auto fish = Take();
  fish->hookSet = 1;
  fish->position = {0.0f, -4.0f, 0.0f};
  fish->velocity = fish->previousVelocity = {};
  fish->thrust = 0.0f;
  fish->frameTime = 0.02f;
  // Heights left from another pose and place: across the surface, a metre above the body.
  fish->top = 0.5f;
  fish->bottom = -0.5f;
  FishFrame.waterLevel = 0.0f;
  FishFrame.waterDepth = 20.0f;
  fish->UpdateFight();
  EXPECT_LT(fish->top, -3.0f);
  EXPECT_GT(fish->bottom, -5.0f);
  EXPECT_LT(fish->bottom, fish->position.y);
  EXPECT_GT(fish->top, fish->position.y);
}

TEST_F(FishFightTest, AFresh1LbFishOnASlackLineRunsFasterThanTheReelButUnderTopSpeed) {
  // Three tenths of the run speed as thrust: a 1.4 lb fish runs at 1.5 to 2 m/s, faster than the
  // reel's 0.75 m/s (so that it takes line when left alone) and well under the top speed of 4.
  auto fish = Take();
  fish->SetFightBody(0.36f, 0.07f, 0.09f, 1.4f);
  fish->hookSet = 1;
  fish->hookSetStrength = 1.0f;
  fish->stamina = fish->baseStamina = 1500.0f;
  pole.tension = 0.0f;
  float fastest = 0.0f;
  for (int frame = 0; frame < 250 && fish->state == FISH_HOOKED; ++frame) {
    pole.pull = {};
    Step(*fish, 1);
    fastest = std::max(fastest, fish->speed);
  }
  EXPECT_EQ(fish->state, FISH_HOOKED);
  EXPECT_GT(fastest, 1.4f);
  EXPECT_LT(fastest, 2.1f);
}

TEST_F(FishFightTest, AFlatFishAtTheSurfaceIsPartlyOutByItsFightHeight) {
  const struct {
    float y;  // the flat body's height against the water at 0
    float acceleration;
    int32_t waterState;
  } cases[] = {{0.0f, -4.9f, 1}, {0.02f, -7.35f, 1}, {-0.02f, -2.45f, 1}, {-0.5f, 0.0f, 0}, {0.5f, -9.8f, 3}};
  for (const auto& c : cases) {
    auto fish = Take();
    fish->state = FISH_CRUISING;
    fish->SetFightBody(0.4f, 0.08f, 0.0f, 2.0f);  // no height: its span is a tenth of its length
    fish->position = {0.0f, c.y, 0.0f};
    fish->top = fish->bottom = c.y;
    fish->frameTime = 0.02f;
    FishFrame.waterLevel = 0.0f;
    FishFrame.waterDepth = 10.0f;
    fish->UpdateFight();
    EXPECT_NEAR(FishFrame.verticalAcceleration, c.acceleration, 1e-4) << "at " << c.y;
    EXPECT_EQ(FishWaterState, c.waterState) << "at " << c.y;
  }
}

TEST_F(FishFightTest, SmallAndHeavyFishUnderFullTensionStayFiniteForAMinute) {
  for (const float weight : {0.2f, 60.0f}) {
    auto fish = Take(1);
    fish->SetFightBody(weight > 1.0f ? 1.4f : 0.15f, weight > 1.0f ? 0.3f : 0.03f, weight > 1.0f ? 0.4f : 0.04f, weight);
    fish->hookSet = 1;
    fish->hookSetStrength = 0.5f;
    fish->stamina = fish->baseStamina = 3000.0f;
    pole.tension = static_cast<float>(pole.lineTest);
    FishPopulationState.tickFlag = true;
    for (int frame = 0; frame < 3000 && fish->state == FISH_HOOKED; ++frame) {
      // The line pulls the fish toward the boat a little every frame.
      const Point3F to{boat.position.x - fish->position.x, 0.0f, boat.position.z - fish->position.z};
      const float d = std::sqrt(to.x * to.x + to.z * to.z) + 1e-3f;
      pole.pull = {to.x / d * 0.02f, 0.01f, to.z / d * 0.02f};
      Step(*fish, 1);
      ASSERT_TRUE(std::isfinite(fish->position.x) && std::isfinite(fish->position.y) && std::isfinite(fish->position.z))
          << weight << " lb at frame " << frame;
      ASSERT_TRUE(std::isfinite(fish->velocity.x) && std::isfinite(fish->velocity.y) && std::isfinite(fish->velocity.z));
      ASSERT_TRUE(std::isfinite(fish->current.x) && std::isfinite(fish->current.y) && std::isfinite(fish->current.z));
      ASSERT_TRUE(std::isfinite(fish->stamina) && std::isfinite(fish->runSpeed) && std::isfinite(fish->fightPull));
      ASSERT_LE(fish->speed, 100.0f) << weight << " lb at frame " << frame;
    }
  }
}

}  // namespace

// A burst's strong wobble (4.0) outlives the burst until the sway next passes zero, either way;
// the turn at either end of the sway is no zero.
TEST_F(FishFightTest, TheWobbleStrengthChangesOnlyWhenTheSwayPassesZero) {
  auto fish = Take();
  FishWaterState = 0;
  fish->boneLength[FISH_BONE_BEND] = 0.2f;
  const struct {
    float sway, sign;
    float strength;  // after one step of 0.08
  } cases[] = {
      {0.5f, 1.0f, 4.0f},   {-0.5f, -1.0f, 4.0f}, {0.5f, -1.0f, 4.0f}, {-0.5f, 1.0f, 4.0f},
      {-0.05f, 1.0f, 0.75f}, {0.05f, -1.0f, 0.75f}, {0.95f, 1.0f, 4.0f}, {-0.95f, -1.0f, 4.0f},
  };
  for (const auto& c : cases) {
    fish->wobbleStrength = 4.0f;
    fish->sway = c.sway;
    fish->swimSign = c.sign;
    fish->tailFrequency = 8.0f;
    fish->frameTime = 0.02f;
    fish->bendTime = 0.2f;  // a quarter of the way past the middle of the bend
    fish->UpdateSwimPose();
    EXPECT_EQ(fish->wobbleStrength, c.strength) << "sway " << c.sway << " moving " << c.sign;
    EXPECT_FLOAT_EQ(fish->poseAngle, 0.5f * FishSwimForceScale * c.strength) << "sway " << c.sway << " moving " << c.sign;
  }
}
