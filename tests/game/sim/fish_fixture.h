// A fish test: the test clock, a seeded fish generator, a flat lake 10 m deep under the water level
// 0 (through the fish's lake queries), the angler's boat, rod and lure, the recorder sound device
// over the effects' ids, and recording doubles of the screens and online play: the catch screen's
// calls and the chat lines sent are kept in order. Everything the fish code shares is reset
// before and after.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/online.h"
#include "game/world/screens.h"
#include "toolbox/tbsound.h"

class FishTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the test clock on.
  void Advance(uint32_t ms);
  // A fish 0.4 m long, 2 lb, reset and placed at (x, y, z), heading 0, state and next as given.
  std::unique_ptr<Fish> MakeFish(float x = 0.0f, float y = -3.0f, float z = 0.0f, int32_t state = FISH_IDLE,
                                 int32_t next = -1);
  // Steps the fish n times, the clock 20 ms apart.
  void Step(Fish& fish, int n, uint32_t ms = 20);
  // Turns online play on: a session exists and its chat lines are kept.
  void GoOnline();

  uint32_t now = 100000;
  Boat boat;
  Pole pole;
  Lure lure;
  TBWinXSound sound;
  TBSoundDeviceRecord* effects = nullptr;

  // What the doubles saw.
  static std::vector<std::string> chat;  // the chat lines sent to all
  static std::vector<Fish*> caught;      // the fish the catch screen was shown
  static bool online;

 private:
  ScreensImports savedScreens_{};
  OnlineImports savedOnline_{};
  TBSound* savedSound_ = nullptr;
};
