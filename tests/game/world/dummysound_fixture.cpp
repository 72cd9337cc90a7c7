/*
 * Sets the sound fixture up on top of the file fixture. It puts the test clock at a fixed time,
 * swaps in the fixture's own sound device and screen imports, and resets the game's sounds.
 * TearDown restores each of these and lets the file fixture finish last.
 */
#include "game/world/dummysound_fixture.h"

#include <algorithm>

#include "game/world/gamesound.h"
#include "platform/clock.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtimer.h"

void DummySoundTest::SetUp() {
  FilesTest::SetUp();
  PlatformSetTestClock(200000);
  TBClockRestart();
  // The Toolbox clock's first reading is 0, which a timer takes for not started.
  TBTimer().Elapsed(0);
  savedSound_ = TBSound::Instance;
  TBSound::Instance = &sound_;
  TBSoundStartUp();
  savedScreens_ = Screens;
  Screens.musicOn = &musicOn_;
  Screens.voice = &voice_;
  GameSounds.Reset();
}

void DummySoundTest::TearDown() {
  sound_.Close();
  TBSound::Instance = savedSound_;
  Screens = savedScreens_;
  GameSounds.Reset();
  TBPauseSound = true;
  std::fill(TBDefaultButtonSounds, TBDefaultButtonSounds + 4, 0);
  PlatformUseRealClock();
  TBClockRestart();
  FilesTest::TearDown();
}
