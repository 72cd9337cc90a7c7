/*
 * Sets up and tears down the front-end test fixture on top of the screen harness. SetUp writes the
 * widget art, resets the shared player, opens the settings file and points the app at the harness
 * window. TearDown undoes these steps in reverse before the base tear-down runs. The helpers write
 * data-set members, save anglers through the player's own profile writer, and read back settings
 * and raw file bytes.
 */
#include "game/screens/frontend_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/screens/credits.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/mainmenu.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "platform/files.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"
#include "tools/gamedata/frontlayouts.h"

void FrontEndTest::SetUp() {
  ScreenTest::SetUp();
  WriteAllArt();
  ThePlayer.Reset();
  app.settings.Open(Win("Fishing.ini").c_str());
  // The harness window may be null, and then the handle is null too.
  app.windowHandle = window != nullptr ? window->handle : nullptr;
  app.mainWindow = window;
}

void FrontEndTest::TearDown() {
  if (TheScreens.mainMenu != nullptr) MainMenu::Dismiss(TheScreens.mainMenu);
  CloseBackground();
  delete TheScreens.intro;
  delete CurrentScene;
  TBUnmountVolumes(PLAYER_VOLUME_GROUP);
  ThePlayer.Reset();
  app.mainWindow = nullptr;
  ScreenTest::TearDown();
}

void FrontEndTest::WriteMember(const char* name) {
  std::string error;
  // ASSERT_TRUE ends this helper on failure and adds the writer's error text to the test report.
  ASSERT_TRUE(WriteFrontEndMember(name, Posix(name), error)) << error;
}

std::string FrontEndTest::SaveAngler(const char* name) {
  ThePlayer.Reset();
  // Clearing the folder before saving makes the returned folder the one SaveProfile filled in. The
  // second Reset leaves the angler only on disk.
  ThePlayer.folder[0] = '\0';
  ThePlayer.SetName(name);
  EXPECT_TRUE(ThePlayer.SaveProfile());
  const std::string folder = ThePlayer.folder;
  ThePlayer.Reset();
  return folder;
}

std::string FrontEndTest::Setting(const char* section, const char* key) {
  return app.settings.ReadString(section, key, "");
}

std::vector<uint8_t> FrontEndTest::Bytes(const std::string& path) {
  std::ifstream in(Posix(path), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void FrontEndTest::MakeLakeScene() { new LakeScene(LAKESCENE_EMPTY); }
