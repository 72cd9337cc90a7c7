// The two plain screens of the front end that are not modal: the background behind the menus
// ("Background.tbv", "Background.tbi", no widgets of its own) and the maker's title screen
// ("Brackwen.tbv", "Brackwen.tbi"), shown at start-up after the intro movies:
//   30000 the whole screen: the main menu follows 5000 ms after the screen was made, or at once
//         at the first press of a key or a mouse button
//   30001, 30002 the credits
// Both show with flags 3 (their own buffer, the layout at 0, 0).
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbtimer.h"

enum : uint32_t {
  INTRO_SCREEN = 30000,
  INTRO_CREDITS1 = 30001,
  INTRO_CREDITS2 = 30002,
};

// How long the title screen waits for a press.
constexpr uint32_t INTRO_WAIT_MS = 5000;

class Background : public ProgInterface {
 public:
  Background();
};

class BrackwenIntro : public ProgInterface {
 public:
  BrackwenIntro();
  ~BrackwenIntro() override;

  // The base show, the buffer placed at (-1, -1), the whole-screen widget's per-frame step.
  void Show(uint32_t flags) override;
  // 30000: the intro goes and the main menu shows; 30001 and 30002: the credits.
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  TBTimer timer;

 private:
  static uint32_t WaitStep(TBHotspot* hotspot, uint32_t event);
};

// Opens the background screen when it is not open.
void ShowBackground();
// Tears the background down and deletes it.
void CloseBackground();
// The maker's title screen, the first screen of a normal start. The test settings' lake
// (platform/testsettings.h), when one is named, opens at once through the loading screen instead.
void CreateBrackwenIntro();
