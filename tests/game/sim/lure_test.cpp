// The lure's catalogue, its cast and landing, and its motion in the water.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "facet/core/baframe.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishingline.h"
#include "game/sim/lure_fixture.h"
#include "game/sim/pole.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "game/world/transient.h"
#include "toolbox/tbrandom.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr Point3F kLureAngler{100.0f, 12.0f, 100.0f};

// The hook's frame as the line hands the hook model to the draw.
Matrix drawnHook{};
int32_t drawnHooks = 0;
ObjSpace3DVertex* HookTestTransform(ObjSpace3DVertex* vertices, uint32_t, const Matrix*, uint32_t) { return vertices; }
int32_t HookTestDone(int32_t) { return 1; }
int32_t HookTestEnd() { return 1; }
int32_t HookTestState(int32_t, void*) { return 1; }
int32_t HookTestRecord(Shape* hook, const RenderCamera*) {
  ++drawnHooks;
  if (Frame* frame = hook->GetFrame()) drawnHook = frame->modelling;
  return 1;
}

float LureDistance(const Point3F& a, const Point3F& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

// The catalogue's rows give the lure its class, rig, id and leader.
TEST_F(LureTest, TheCatalogueGivesClassRigIdAndLeaderByRow) {
  EXPECT_EQ(LureTableSize(), 26u);
  EXPECT_EQ(LureCompanionTableSize(), 11u);
  EXPECT_EQ(LureCompanionTable(), LureTable() + 25) << "the companion table starts at the last lure";
  const struct {
    int32_t row, lureClass, rig, id;
    float leader;
  } cases[] = {
      {21, LURE_SOFT_BAIT_RIG, 3, 23, 0.30487806f}, {19, LURE_SOFT_BAIT_RIG, 1, 25, 0.0f},
      {22, LURE_SOFT_BAIT_RIG, 4, 14, 0.0f},        {20, LURE_SOFT_BAIT_RIG, 2, 15, 0.15243903f},
      {25, LURE_SOFT_BAIT_RIG, 3, 14, 0.30487806f}, {5, LURE_CRANK, 0, 4, 0.0f},
      {11, LURE_SPINNER, 0, 32, 0.0f},              {3, LURE_TOPWATER, 0, 7, 0.0f},
      {17, LURE_SPOON, 0, 29, 0.0f},                {14, LURE_JIG, 0, 12, 0.0f},
  };
  for (const auto& c : cases) {
    Lure& lure = Make(c.row);
    EXPECT_EQ(lure.lureClass, c.lureClass) << "row " << c.row;
    EXPECT_EQ(lure.rigType, c.rig) << "row " << c.row;
    EXPECT_EQ(lure.lureId, c.id) << "row " << c.row;
    EXPECT_FLOAT_EQ(lure.GetLeaderLength(), c.leader) << "row " << c.row;
    EXPECT_EQ(lure.sinkSetting, 1) << "row " << c.row;
    EXPECT_EQ(lure.companion, GetLureRecord(c.row).companion) << "row " << c.row;
    EXPECT_EQ(lure.companionLure != nullptr, GetLureRecord(c.row).companion != 0) << "row " << c.row;
  }
}

TEST_F(LureTest, SelectAndNextWrapTheChoice) {
  Make(0);
  SelectLure(27, 9);
  EXPECT_EQ(ThePlayer.chosenLureType, 1);
  EXPECT_EQ(ThePlayer.chosenLureColour, 2);
  EXPECT_EQ(ThePlayer.lure->lureId, 6);
  SelectLure(25, 3);
  NextLure();
  EXPECT_EQ(ThePlayer.chosenLureType, 0);
  EXPECT_EQ(ThePlayer.chosenLureColour, 0);
  SelectLure(4, 6);
  NextLureVariant();
  EXPECT_EQ(ThePlayer.chosenLureType, 4);
  EXPECT_EQ(ThePlayer.chosenLureColour, 0);
  NextLureVariant();
  EXPECT_EQ(ThePlayer.chosenLureColour, 1);
  EXPECT_EQ(ThePlayer.lure->colourA, GetLureRecord(4).colourA[1]);
  EXPECT_EQ(ThePlayer.lure->colourB, GetLureRecord(4).colourB[1]);
}

TEST_F(LureTest, PickRandomLureDrawsARowThenAVariantFromTheSharedGenerator) {
  TBRandomAdditive copy = TBSharedRandom;
  for (int i = 0; i < 20; ++i) {
    int32_t row = -1, variant = -1;
    PickRandomLure(&row, &variant);
    EXPECT_EQ(row, static_cast<int32_t>(copy.Random(26)));
    EXPECT_EQ(variant, static_cast<int32_t>(copy.Random(7)));
  }
}

// A fitted lure measures its catalogue length along z; the wacky worm along x.
TEST_F(LureTest, AFittedLureMeasuresItsCatalogueLength) {
  for (int32_t row : {0, 19, 20, 21}) {
    Lure& lure = Make(row);
    ASSERT_NE(lure.shape->clump, nullptr) << "row " << row;
    const float measured = (lure.shape->box[2] - lure.shape->box[5]) * lure.shape->scale.z;
    EXPECT_NEAR(measured, GetLureRecord(row).length * 0.083333336f * 0.30487806f, 1e-6f) << "row " << row;
    EXPECT_NEAR(lure.sizeValue, measured, 1e-6f);
  }
  Lure& wacky = Make(24);
  ASSERT_NE(wacky.companionLure, nullptr);
  const Shape* bait = wacky.companionLure->shape;
  EXPECT_NEAR((bait->box[0] - bait->box[3]) * bait->scale.x, 5.0f * 0.025406504f, 1e-6f) << "measured along x";
  Lure& lizard = Make(21);
  const Shape* lizardShape = lizard.companionLure->shape;
  EXPECT_NEAR((lizardShape->box[2] - lizardShape->box[5]) * lizardShape->scale.z, 6.0f * 0.025406504f, 1e-6f);
  EXPECT_EQ(lizard.GetPictureShape(), lizardShape) << "a rig shows its bait";
  Lure& popper = Make(0);
  EXPECT_EQ(popper.GetPictureShape(), popper.shape);
}

// The cast meets the water at the flight time of its distance, on the target, with the landing
// sound and splash of the angler's cast kind.
TEST_F(LureTest, ACastLandsOnTheTargetAtItsFlightTimeWithTheKindsSplash) {
  const struct {
    int32_t kind;
    int sound;
    float splash;
  } kinds[] = {{0, 3050, 0.25f}, {4, 3051, 0.9f}, {5, 3052, 1.0f}};
  for (const auto& k : kinds) {
    Lure& lure = Make(6);
    lure.rod = RodAt({kLureAngler.x, 14.0f, kLureAngler.z});
    lure.rod.angler = kLureAngler;
    lure.rod.castKind = k.kind;
    marker.position = {kLureAngler.x + 12.0f, kLureWater, kLureAngler.z + 16.0f};  // 20 m away
    TakeSounds();
    const float t = Fly(lure, 200);
    EXPECT_NEAR(t, 20.0f * 0.06247619f, 0.02f) << "kind " << k.kind;
    EXPECT_LT(std::hypot(lure.position.x - marker.position.x, lure.position.z - marker.position.z), 0.01f);
    EXPECT_FLOAT_EQ(lure.position.y, kLureWater - 0.05f);
    const std::vector<int> sounds = TakeSounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), k.sound), sounds.end()) << "kind " << k.kind;
    EXPECT_EQ(CountEffects(k.splash), 2) << "the splash and the ripple, kind " << k.kind;
    EXPECT_EQ(lure.splashCounter, 20);
    EXPECT_EQ(lure.lureOut, 1);
    EXPECT_EQ(lure.hasLanded, 1);
    EXPECT_EQ(lure.cameraFollow, 1u);
    lake->effects->DeleteObject(nullptr);
  }
}

TEST_F(LureTest, ACastToTheAnglersOwnPlaceDropsFromThreeUnderGravity) {
  Lure& lure = Make(13);
  lure.rod = RodAt(kLureAngler);
  lure.rod.angler = kLureAngler;
  marker.position = {kLureAngler.x, kLureWater, kLureAngler.z};
  lure.Cast();
  EXPECT_FLOAT_EQ(lure.velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(lure.velocity.z, 0.0f);
  EXPECT_FLOAT_EQ(lure.position.y, kLureWater + 3.0f);
  Step(lure, 25);  // half a second
  EXPECT_NEAR(lure.position.y, kLureWater + 3.0f - 4.9f * 0.25f, 1e-3f);
  EXPECT_FLOAT_EQ(lure.position.x, kLureAngler.x);
  EXPECT_EQ(lure.flightState, LURE_FLIGHT_FLYING);
  const float t = Fly(lure, 100);
  EXPECT_GT(t, 0.0f) << "lands";
}

TEST_F(LureTest, ACastOntoTheBankStopsOnTheGroundAndCountsAsLanded) {
  Lure& lure = Make(13);
  const Point3F angler{170.0f, kLureWater, 100.0f};
  lure.rod = RodAt(angler);
  lure.rod.angler = angler;
  marker.position = {205.0f, kLureWater, 100.0f};  // ground 13 there, above the water
  TakeSounds();
  const float t = Fly(lure, 300);
  ASSERT_GT(t, 0.0f);
  EXPECT_LT(t, 35.0f * 0.06247619f) << "before it would have met the water level";
  EXPECT_GT(lure.position.x, 200.0f) << "past the waterline";
  EXPECT_NEAR(lure.position.y, GetTerrainHeight(lure.position), 0.03f) << "on the ground";
  EXPECT_EQ(lure.hasLanded, 1);
  EXPECT_EQ(lure.lureOut, 1);
  EXPECT_TRUE(TakeSounds().empty()) << "no splash on dry ground";
  EXPECT_EQ(lure.splashCounter, 0);
}

TEST_F(LureTest, AFloatingCrankAtRestStaysAtTheSurface) {
  Lure& lure = Make(6);  // id 0
  lure.rod = RodAt({100.0f, 14.0f, 100.0f});
  PutOut(lure, {100.0f, kLureWater, 115.0f});
  Step(lure, 250);
  EXPECT_FLOAT_EQ(lure.position.y, kLureWater) << "stays";
  PutOut(lure, {100.0f, kLureWater - 0.05f, 115.0f});
  Step(lure, 250);
  EXPECT_NEAR(lure.position.y, kLureWater, 0.005f) << "floats up from the landing depth";
  EXPECT_LE(lure.position.y, kLureWater);
}

// Retrieved with a line flatter than 45 degrees it dives, deeper the flatter the line.
TEST_F(LureTest, AFloatingCrankDivesOnAFlatLineDeeperTheFlatter) {
  const float tips[] = {12.5f, 20.0f, 40.0f};  // 20 m away: about 89, 68 and 36 degrees from the vertical
  float deepest[3] = {};
  for (int i = 0; i < 3; ++i) {
    Lure& lure = Make(6);
    lure.rod = RodAt({100.0f, tips[i], 100.0f});
    PutOut(lure, {100.0f, kLureWater, 120.0f});
    for (int n = 0; n < 100; ++n) {
      lure.rod.slack = 0.0f;
      lure.rod.reelIn = 0.75f * 0.02f;
      Step(lure, 1);
      deepest[i] = std::max(deepest[i], kLureWater - lure.position.y);
    }
  }
  EXPECT_GT(deepest[0], deepest[1]);
  EXPECT_GT(deepest[1], 0.05f);
  EXPECT_LT(deepest[2], 0.01f) << "a steep line does not dive";
}

// A spinner sinks by its kind and the retrieve lifts it by its speed: reeled at the fastest dial's
// pace it runs at the surface, reeled slowly it goes down to the fish.
TEST_F(LureTest, TheInlineSpinnerRisesWhenReeledFastAndSinksWhenReeledSlowly) {
  struct Case {
    float speed;  // m/s along the line
    float least;  // depth after 3 s, at least
    float most;   // and at most
  };
  const Case cases[] = {
      {1.1f, 0.0f, 0.02f},  // the fastest dial: at the surface
      {0.6f, 0.6f, 1.4f},   // faster than its sink: rises about 0.35 m/s
      {0.15f, 2.2f, 2.7f},  // slower: sinks about 0.15 m/s
      {0.0f, 2.8f, 3.1f},   // resting: sinks at its own 0.31 m/s
  };
  for (const Case& c : cases) {
    Lure& lure = Make(8);  // the inline spinner
    lure.rod = RodAt({100.0f, kLureWater + 0.5f, 100.0f});
    PutOut(lure, {100.0f, kLureWater - 2.0f, 130.0f});
    for (int n = 0; n < 150; ++n) {
      lure.rod.slack = 0.0f;
      lure.rod.reelIn = c.speed * 0.02f;
      Step(lure, 1);
    }
    const float depth = kLureWater - lure.position.y;
    EXPECT_GE(depth, c.least) << "reeled at " << c.speed << " m/s";
    EXPECT_LE(depth, c.most) << "reeled at " << c.speed << " m/s";
  }
}

TEST_F(LureTest, ReelingBringsTheLureStraightTowardTheRodTipFromEverySide) {
  const Point3F tip{100.0f, 14.0f, 100.0f};
  const struct {
    float dx, dz;
  } sides[] = {{20.0f, 0.0f}, {-20.0f, 0.0f}, {0.0f, 20.0f}, {0.0f, -20.0f}, {-14.0f, 14.0f}};
  for (const auto& side : sides) {
    SCOPED_TRACE(std::to_string(side.dx) + ", " + std::to_string(side.dz));
    Lure& lure = Make(6);  // a floating crank
    lure.rod = RodAt(tip);
    PutOut(lure, {tip.x + side.dx, kLureWater, tip.z + side.dz});
    const float before = std::hypot(side.dx, side.dz);
    for (int n = 0; n < 50; ++n) {
      lure.rod.slack = 0.0f;
      lure.rod.reelIn = 0.02f;
      Step(lure, 1);
    }
    const float dx = lure.position.x - tip.x, dz = lure.position.z - tip.z;
    EXPECT_LT(std::hypot(dx, dz), before - 0.5f) << "a metre of line reeled in";
    EXPECT_LT(std::fabs(dx * side.dz - dz * side.dx) / before, 0.05f) << "on the line to the tip";
  }
}

TEST_F(LureTest, ASinkingLureStopsExactlyOnTheBottom) {
  Lure& lure = Make(13);  // a jig
  lure.rod = RodAt({100.0f, 14.0f, 100.0f});
  PutOut(lure, {100.0f, kLureWater - 1.0f, 110.0f});
  float least = 1e9f;
  for (int n = 0; n < 1500; ++n) {
    Step(lure, 1);
    least = std::min(least, lure.bottomClearance);
  }
  EXPECT_GE(least, 0.0f) << "never below the bottom";
  EXPECT_NEAR(lure.bottomClearance, 0.0f, 1e-4f) << "on it";
  EXPECT_LT(lure.position.y, kLureFloor + 0.1f);
  EXPECT_NEAR(lure.waterDepth, kLureWater - GetTerrainHeight(lure.position), 1e-4f);
}

TEST_F(LureTest, ALineShorterThanTheDistancePullsTheLureBackInTheSameFrame) {
  Lure& lure = Make(13);
  const Point3F tip{100.0f, 14.0f, 100.0f};
  lure.rod = RodAt(tip);
  PutOut(lure, {100.0f, kLureWater - 1.0f, 120.0f});
  lure.rod.lineOut = 15.0f;
  Step(lure, 1);
  EXPECT_NEAR(LureDistance(lure.position, tip), 15.0f, 1e-3f);
}

// A lure drifting away from the tip on a line held at its length: the line takes the drift off the
// pull that sets the next frame's speed, so the drift dies away and the lure stays on the line's
// length, where a pull that grew with each hold overflowed within a few hundred frames.
TEST_F(LureTest, ALineHeldAtItsLengthStopsTheDriftInsteadOfGrowingIt) {
  Lure& lure = Make(13);
  const Point3F tip{100.0f, 14.0f, 100.0f};
  lure.rod = RodAt(tip);
  lure.rod.slack = 0.0f;
  PutOut(lure, {100.0f, kLureWater - 0.05f, 118.0f});
  lure.rod.lineOut = LureDistance(lure.position, tip);
  lure.velocity = lure.previousVelocity = {0.0f, 0.0f, 1.0f};
  float fastest = 0.0f;
  for (int n = 0; n < 300; ++n) {
    Step(lure, 1, 0.01f);
    ASSERT_TRUE(std::isfinite(lure.position.x + lure.position.y + lure.position.z)) << "frame " << n;
    fastest = std::max(fastest, lure.horizontalSpeed);
  }
  EXPECT_LE(fastest, 1.0f) << "the drift never speeds up";
  EXPECT_LT(lure.horizontalSpeed, 0.05f) << "and dies away";
  EXPECT_NEAR(LureDistance(lure.position, tip), lure.rod.lineOut, 1e-3f);
}

TEST_F(LureTest, AnObjectInThePathSnagsTheLureAtTheHit) {
  std::string error;
  const ModelwriterModel wall{"lurewall.dff", [] { return ModelwriterPanel(8, 4.0f, 6.0f, 0.0f, RGBA{90, 90, 90, 255}); }};
  ASSERT_TRUE(ModelwriterWriteModel(folder + "/models", wall, error)) << error;
  auto post = std::make_unique<Object>("./models/lurewall.dff");
  ASSERT_NE(post->shape->clump, nullptr);
  post->PlaceShape({100.0f, 8.0f, 118.0f}, {0.0f, 0.0f, 0.0f});
  post->shape->UpdateFrame();
  post->CollisionStructure::Link();
  Lure& lure = Make(13);
  lure.rod = RodAt({100.0f, 14.0f, 100.0f});
  PutOut(lure, {100.0f, kLureWater - 1.0f, 117.9f});
  lure.velocity = {0.0f, 0.0f, 10.0f};  // coasting 0.2 a frame through the wall
  lure.snagTimer.SetRemaining(0);
  Step(lure, 1);
  EXPECT_EQ(lure.hitFlag, 1);
  EXPECT_GT(lure.snagTimer.Remaining(0), 4900);
  EXPECT_LT(lure.position.z, 118.0f) << "stopped at the hit";
  EXPECT_GT(lure.position.z, 117.85f);
  EXPECT_FLOAT_EQ(lure.velocity.x, 0.0f);
  post->CollisionStructure::Unlink();
}

// A lure whose model is missing casts, moves and resets; the line ties at the lure itself.
TEST_F(LureTest, ALureWithoutItsModelStillCastsMovesAndResets) {
  Lure lure("./models/nothere.dff");
  EXPECT_EQ(lure.shape->clump, nullptr);
  lure.rod = RodAt({100.0f, 14.0f, 100.0f});
  lure.rod.angler = kLureAngler;
  marker.position = {100.0f, kLureWater, 110.0f};
  lure.Cast();
  for (int n = 0; n < 200 && lure.flightState != LURE_FLIGHT_NONE; ++n) Step(lure, 1);
  EXPECT_EQ(lure.lureOut, 1);
  lure.rod.slack = 0.0f;
  lure.rod.reelIn = 0.015f;
  Step(lure, 20);
  TakeReports();
  Point3F tie{};
  lure.GetTiePosition(&tie);
  EXPECT_FLOAT_EQ(tie.x, lure.position.x);
  EXPECT_FLOAT_EQ(tie.z, lure.position.z);
  const std::vector<std::string> reports = TakeReports();
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                          [](const std::string& r) { return r.find("Lure::GetTiePosition") != std::string::npos; }));
  lure.Reset();
  EXPECT_EQ(lure.lureOut, 0);
  EXPECT_EQ(lure.hidden, 1);
  EXPECT_FLOAT_EQ(lure.position.z, 100.0f);
}

TEST_F(LureTest, TheLineTiesAtTheNoseOfTheModel) {
  Lure& lure = Make(6);
  lure.rod = RodAt({100.0f, 14.0f, 100.0f});
  PutOut(lure, {100.0f, kLureWater - 1.0f, 120.0f});
  lure.rotation = {0.0f, 180.0f, 0.0f};  // facing the rod
  lure.MoveShape();
  TakeReports();
  Point3F tie{};
  lure.GetTiePosition(&tie);
  EXPECT_NEAR(tie.z, 120.0f - 0.5f * lure.sizeValue, 5e-4f);
  EXPECT_NEAR(tie.x, 100.0f, 1e-4f);
  EXPECT_TRUE(TakeReports().empty());
}

// On the rod tip the lure hangs straight below it rather than dividing by a zero distance.
TEST_F(LureTest, ALureOnTheTipAboveTheWaterHangsBelowIt) {
  Lure& lure = Make(13);
  const Point3F tip{100.0f, 14.0f, 100.0f};
  lure.rod = RodAt(tip);
  PutOut(lure, tip);
  lure.motionFlags = 0;
  lure.bottomClearance = 2.0f;
  lure.UpdateDepth(0.02f);
  EXPECT_TRUE(std::isfinite(lure.position.y));
  EXPECT_LT(lure.position.y, tip.y) << "falling";
  EXPECT_GT(lure.position.y, kLureWater) << "not snapped to the water";
}

// The lure reads the angler's rod and cast kind when they exist.
TEST_F(LureTest, TheLureReadsTheAnglersRodAndCastKind) {
  Pole pole;
  Fisherman angler;
  angler.position = kLureAngler;
  angler.castKind = 5;
  ThePlayer.pole = &pole;
  ThePlayer.fisherman = &angler;
  pole.lineOut = 5.0f;
  Lure& lure = Make(13);
  EXPECT_EQ(pole.lineOut, 0.0f) << "a new lure starts on the rod with the line home";
  // The line as the rod left it after the cast: set once the lure exists.
  pole.tip = {100.0f, 14.0f, 100.0f};
  pole.lineOut = 12.0f;
  pole.reelIn = 0.02f;
  pole.slack = 0.0f;
  pole.aimBits = 3;
  PutOut(lure, {100.0f, kLureWater - 3.0f, 120.0f});
  Step(lure, 1);
  ThePlayer.pole = nullptr;
  ThePlayer.fisherman = nullptr;
  EXPECT_NEAR(LureDistance(lure.position, pole.tip), 12.0f, 1e-3f) << "held to the rod's line";
  EXPECT_EQ(lure.rod.castKind, 5);
  EXPECT_EQ(lure.motionFlags & (LURE_REEL_PULLS | LURE_AIM_BIT0 | LURE_AIM_BIT1),
            LURE_REEL_PULLS | LURE_AIM_BIT0 | LURE_AIM_BIT1);
  EXPECT_FLOAT_EQ(lure.rod.lineTest, 14.0f);
}

// On a soft-bait rig the line draws its hook in the bait: at the bait, its heading 20 degrees
// less, upside down and at 0.95 of its size, frame after frame as the bait moves.
TEST_F(LureTest, ASoftBaitRigDrawsItsHookInTheBaitWhereverTheBaitIs) {
  Lure& lure = Make(21);
  ASSERT_NE(lure.companionLure, nullptr);
  ASSERT_GT(lure.GetLeaderLength(), 0.0f);
  Pole rod;
  Fisherman angler(false);
  ThePlayer.pole = &rod;
  ThePlayer.fisherman = &angler;
  rod.tip = {100.0f, 14.0f, 100.0f};
  rod.lineOut = 30.0f;
  FishingLine line;
  ASSERT_NE(line.GetFrame(), nullptr) << "the hook model";
  const LineDrawCalls saved = LineDraw;
  LineDraw = {HookTestTransform, HookTestDone, HookTestEnd, HookTestState, HookTestState, HookTestRecord};
  for (const float z : {120.0f, 110.0f}) {
    lure.position = {100.0f, kLureWater - 1.0f, z};
    lure.companionLure->position = {100.0f, kLureWater - 1.0f, z + 0.3f};  // level: no pitch
    lure.companionLure->rotation = {0.0f, 90.0f, 0.0f};
    drawnHooks = 0;
    line.Simulate();
    line.Render(nullptr);
    ASSERT_EQ(drawnHooks, 1) << z;
    const Point3F& bait = lure.companionLure->position;
    EXPECT_NEAR(drawnHook.pos.x, bait.x, 1e-4f) << z;
    EXPECT_NEAR(drawnHook.pos.y, bait.y, 1e-4f) << z;
    EXPECT_NEAR(drawnHook.pos.z, bait.z, 1e-4f) << z;
    // Upside down: its up axis points down, at 0.95 of its length.
    EXPECT_NEAR(drawnHook.up.y, -0.95f, 1e-4f) << z;
    EXPECT_NEAR(std::hypot(drawnHook.at.x, drawnHook.at.y, drawnHook.at.z), 0.95f, 1e-4f) << z;
    // The heading: its nose (z axis) turned to lure.companionLure->rotation.y - 20 degrees.
    const float heading = std::atan2(drawnHook.at.x, drawnHook.at.z) * 57.29578f;
    EXPECT_NEAR(heading, lure.companionLure->rotation.y - 20.0f, 1e-2f) << z;
  }
  LineDraw = saved;
  ThePlayer.pole = nullptr;
  ThePlayer.fisherman = nullptr;
}
