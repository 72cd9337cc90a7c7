#include "game/shell/fishing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/shell/datapaths.h"
#include "platform/files.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/globals.h"
#include "game/screens/mainmenu.h"
#include "game/world/player.h"
#include "platform/messagebox.h"
#include "platform/messages.h"
#include "platform/mutex.h"
#include "platform/process.h"
#include "platform/savefile.h"
#include "platform/window.h"
#include "software_gl.h"
#include "tools/volpack/volpack.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbwindow.h"
#include "temp_folder.h"

namespace {

bool gClosed = false;

// Runs after the first input update of the game's frame loop: checks the main window and
// posts it a WM_CLOSE, as the close box of a desktop would.
void CloseTheWindow() {
  TBEvents.afterUpdate1 = nullptr;
  const HWND window = TheFishing.windowHandle;
  RECT client{};
  char title[32] = {};
  GetClientRect(window, &client);
  GetWindowTextA(window, title, sizeof(title));
  if (client.right != 800 || client.bottom != 600) _exit(3);
  if (std::strcmp(title, "Tidewake") != 0 || !IsWindowVisible(window)) _exit(4);
  if (static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) != (0x80CA0000u | WS_VISIBLE | 0x06000000u)) _exit(5);
  // Every layout makes the game's widgets from the start-up on.
  if (TBApplicationButtonHook != GameCreateButton) _exit(9);
  PostMessageA(window, WM_CLOSE, 0, 0);
  gClosed = true;
}

// Runs after the first input update likewise: the main menu's quit button, pressed.
void QuitFromTheMainMenu() {
  TBEvents.afterUpdate1 = nullptr;
  MainMenu* menu = TheScreens.mainMenu != nullptr ? TheScreens.mainMenu : new MainMenu;
  menu->OnButton(MAINMENU_QUIT, 0);
  MSG message;
  if (!PeekMessageA(&message, TheFishing.windowHandle, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) _exit(10);
  gClosed = true;
}

// Runs after the first input update likewise: an angler is current and every save stops after its
// first byte (a full disk) when the window is closed; the shut-down must say so in a message box.
void CloseTheWindowOnAFullDisk() {
  ThePlayer.SetName("Ann");
  PlatformRecordMessageBoxes();
  PlatformSetSaveFault(1);
  std::atexit([] {
    for (const PlatformMessageBoxCall& call : PlatformRecordedMessageBoxes())
      if (call.text.find("The profile of Ann could not be saved") != std::string::npos) return;
    _exit(12);
  });
  CloseTheWindow();
}

void StartTheGame(void (*close)()) {
  const std::string made = MakeTempFolder("tidewake-game");
  if (made.empty()) _exit(6);
  const char* folder = made.c_str();
  PlatformSetLockFolder(folder);
  // The folder is the run folder (the product key's "RunDir"), and its settings file keeps the
  // game in a window and skips the graphic benchmark.
  setenv("TIDEWAKE_REGISTRY", (std::string(folder) + "/registry.txt").c_str(), 1);
  // The game draws from its first frame on.
  ChooseSoftwareGL();
  const std::string run = PlatformWindowsPath(folder);
  std::unique_ptr<TBRegistry> product(TBSystemRegistry->Create(kProductKey));
  product->WriteString(nullptr, "RunDir", run.c_str());
  TBRegistry ini(nullptr);
  ini.Open((run + "\\Fishing.ini").c_str());
  ini.WriteString("Game", "Fullscreen", "0");
  ini.WriteInt(nullptr, "GraphicSetting", 9);
  // The data set's common volume, empty: the game looks for it before it opens its window.
  std::vector<uint8_t> common;
  std::string error;
  if (!VolpackBuild({}, common, error)) _exit(11);
  if (std::FILE* out = std::fopen((std::string(folder) + "/Common.tbv").c_str(), "wb")) {
    std::fwrite(common.data(), 1, common.size(), out);
    std::fclose(out);
  }
  TBEvents.afterUpdate1 = close;
  // An exit that did not come through the closed window is a failure.
  std::atexit([] {
    if (!gClosed) _exit(8);
  });
  char line[] = "";
  TBTheApp = &TheFishing;
  WinMain(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWDEFAULT);
  _exit(7);  // not reached: the shut-down ends the process
}

}  // namespace

TEST(FishingDeathTest, OpensTheWindowAndEndsWithZeroWhenItIsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartTheGame(CloseTheWindow), ::testing::ExitedWithCode(0), "");
}

TEST(FishingDeathTest, EndsWithZeroWhenTheMainMenusQuitIsPressed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartTheGame(QuitFromTheMainMenu), ::testing::ExitedWithCode(0), "");
}

TEST(FishingDeathTest, AProfileThatCannotBeSavedAtTheEndIsToldInAMessageBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartTheGame(CloseTheWindowOnAFullDisk), ::testing::ExitedWithCode(0), "");
}

TEST(Fishing, HasAnEightHundredBySixHundredScreen) {
  int size[2];
  TheFishing.GetScreenSize(size);
  EXPECT_EQ(size[0], 800);
  EXPECT_EQ(size[1], 600);
}
