// The program's own sound devices under SDL's dummy audio driver, on the test clock, in a folder
// of the test's own: what the data set's sounds are played through in the tests. The screens'
// music switch and voice are the fixture's; everything it changes goes back at the end.
#pragma once

#include <cstdint>

#include "game/world/screens.h"
#include "toolbox/files_fixture.h"
#include "toolbox/tbsound.h"

class DummySoundTest : public FilesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  TBWinXSound sound_;

 private:
  TBSound* savedSound_ = nullptr;
  ScreensImports savedScreens_{};
  bool musicOn_ = true;
  int32_t voice_ = 0;
};
