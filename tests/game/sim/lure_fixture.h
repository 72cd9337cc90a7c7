// A lure test: the lake builder's lake "Test" as a flat bottom 10 m under the water level 12 with a
// bank rising out of the water along x (the ground climbs from 2 at x = 150 to 12 at x = 200 and on),
// the lake scene with its effect manager, every catalogue model as the builder writes it (the model
// writer's box, half a unit long, with the tie at its nose), the test clock, the recorder sound device over the
// effects' ids, a cursor marker and a seeded shared generator. The lure under test is the current
// angler's, made by SelectLure; the scene's rod and angler are set aside, so a test gives the
// lure the rod it reads.
#pragma once

#include <string>
#include <vector>

#include "game/sim/lure.h"
#include "game/world/lakescene_fixture.h"
#include "game/world/marker.h"
#include "toolbox/tbsound.h"

constexpr float kLureWater = 12.0f;
constexpr float kLureFloor = 2.0f;
constexpr float kLureBankFoot = 150.0f;  // where the bank starts to rise
constexpr float kLureBankRise = 0.2f;    // per unit along x

class LureTest : public LakeSceneTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The current angler's new lure of that row and variant.
  Lure& Make(int32_t row, int32_t variant = 0);
  // The rod's tip at `tip`, no reeling, a long line out.
  static LureRod RodAt(const Point3F& tip);
  // The lure in the water (or wherever) at `at`, out, as after a landing.
  static void PutOut(Lure& lure, const Point3F& at);
  // Moves the test clock on, and the fish population's tick with it when asked.
  void Advance(uint32_t ms);
  // n updates of dt seconds, the clock 1000 dt apart.
  void Step(Lure& lure, int n, float dt = 0.02f);
  // Casts and steps 20 ms at a time until the flight ends; the time it took, or -1.
  float Fly(Lure& lure, int maxSteps);
  // The sounds the recorder was asked to play since the last take.
  std::vector<int> TakeSounds();
  // The live effects of the scene's manager whose scale is `scale` (within 1e-4).
  int CountEffects(float scale) const;

  OwnedScene lake;
  Marker marker;
  uint32_t now = 200000;
  TBWinXSound sound;
  TBSoundDeviceRecord* effects = nullptr;

 private:
  TBSound* savedSound_ = nullptr;
  class Pole* savedPole_ = nullptr;
  Marker* savedMarker_ = nullptr;
  class Fisherman* savedAngler_ = nullptr;
  int32_t savedType_ = 0;
  int32_t savedColour_ = 0;
};

// The ground of the test lake.
float LureGround(float x);
