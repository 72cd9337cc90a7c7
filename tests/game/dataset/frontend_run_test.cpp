// A run through the front end on the data set the build put beside the program, under the screen
// harness: the screens' own loops, their volumes, layouts, fonts and art as the player gets them
// (nothing here writes art or layouts). From the title screen: the credits and back, the main
// menu, which asks for the first angler ("Tester"), the options and OK, the record book, the help
// and one of its links, and Quit. No screen reports a load failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "game/screens/credits.h"
#include "game/screens/globals.h"
#include "game/screens/help.h"
#include "game/screens/intro.h"
#include "game/screens/mainmenu.h"
#include "game/screens/options.h"
#include "game/screens/playerinfo.h"
#include "game/screens/recordbook.h"
#include "game/screens/screen_fixture.h"
#include "game/world/player.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "toolbox/interface/html.h"
#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"

namespace {

namespace fs = std::filesystem;

std::string RunLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class FrontEndRunTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The whole data set into the run's folder, where the screens look for their volumes.
    const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "DataSet.manifest")) << "no data set beside " << TIDEWAKE_PROGRAM;
    for (const auto& entry : fs::directory_iterator(built)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".tbv") continue;
      fs::copy_file(entry.path(), fs::path(root) / entry.path().filename());
    }
    helpBuilt = HelpPageInDataSet(built / "Help.tbv");
    ThePlayer.Reset();
    app.settings.Open(Win("Fishing.ini").c_str());
    app.windowHandle = window != nullptr ? window->handle : nullptr;
    app.mainWindow = window;
  }
  void TearDown() override {
    if (TheScreens.mainMenu != nullptr) MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    delete TheScreens.intro;
    TheScreens.intro = nullptr;
    HTMLResetForTests();
    TBUnmountVolumes(PLAYER_VOLUME_GROUP);
    ThePlayer.Reset();
    app.mainWindow = nullptr;
    ScreenTest::TearDown();
  }

  // Whether the help volume holds the help's first page (the help's own share of the data set).
  static bool HelpPageInDataSet(const fs::path& volume) {
    std::string bytes;
    if (FILE* f = std::fopen(volume.string().c_str(), "rb")) {
      char chunk[4096];
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
      std::fclose(f);
    }
    return bytes.find(HELP_PAGE_NAME) != std::string::npos;
  }

  // A press and release of the widget where the player sees it, with frames of the main loop
  // between (a dialog the click opens runs inside them).
  void Click(uint32_t id, TBBuffer* buffer) {
    const TBRect frame = WidgetFrame(id);
    ASSERT_GT(frame.w, 0) << "no widget " << id;
    widgets.PressAt(frame.x + frame.w / 2, frame.y + frame.h / 2, buffer);
    MainFrames(1);
    widgets.Release();
    MainFrames(2);
    FramesUntilDone(400);
  }

  // Main-loop frames until the script is done or the count runs out.
  void FramesUntilDone(int most) {
    for (int i = 0; i < most && !ScriptDone(); ++i) MainFrames(1);
  }

  bool helpBuilt = false;
};

TEST_F(FrontEndRunTest, TheFrontEndRunsOnTheBuiltDataSetWithoutALoadFailure) {
  ReportCapture reports;
  std::string linkTarget, pageAfterLink;
  int credits = 0, options = 0, records = 0, helps = 0;

  // The title screen: its credits (the one way to them), then on to the menu.
  CreateBrackwenIntro();
  ASSERT_NE(TheScreens.intro, nullptr);
  MainFrames(2);
  When("Credits.tbi", [&] { ++credits; });
  ClickWhen("Credits.tbi", CREDITS_WINDOW);
  // A press anywhere on the title leaves it for the menu, the press on its Credits button too:
  // the button's own action runs the credits here.
  TheScreens.intro->OnButton(INTRO_CREDITS1, 0);
  EXPECT_EQ(credits, 1) << "the credits did not run";
  ASSERT_NE(TheScreens.intro, nullptr);
  // No angler yet: the menu asks for the first one at once. Its name field opens with "New Angler"
  // marked and takes the keys: the name typed takes the mark's place.
  std::string openedWith;
  int32_t markFrom = -1, markTo = -1;
  int looks = 0;
  AwaitWhen("PlayerInfo.tbi", [&] {
    TBIEditButton* name = TBFindEditButton(PLAYERINFO_NAME);
    const bool marked = name != nullptr && name->GetSelection(&markFrom, &markTo);
    if (!marked && ++looks < 10) return false;
    if (name != nullptr) openedWith = name->GetText();
    return true;
  });
  TypeWhen("PlayerInfo.tbi", "Tester");
  ClickWhen("PlayerInfo.tbi", PLAYERINFO_OK);
  // The title's own answer to a press or a key, which would land in the first dialog too.
  TheScreens.intro->OnButton(INTRO_SCREEN, 0);
  FramesUntilDone(400);
  ASSERT_NE(TheScreens.mainMenu, nullptr) << "the title screen did not open the menu";
  ASSERT_TRUE(ScriptDone()) << "the first angler was never asked for";
  EXPECT_EQ(openedWith, "New Angler");
  EXPECT_EQ(std::min(markFrom, markTo), 0);
  EXPECT_EQ(std::max(markFrom, markTo), 10) << "the whole name marked";
  EXPECT_STREQ(ThePlayer.name, "Tester");

  When("Options.tbi", [&] {
    ++options;
    widgets.Release();
  });
  ClickWhen("Options.tbi", OPTIONS_OK);
  Click(MAINMENU_OPTIONS, TheScreens.mainMenu->buffer);
  EXPECT_TRUE(ScriptDone());

  When("RecordBook.tbi", [&] {
    ++records;
    widgets.Release();
  });
  ClickWhen("RecordBook.tbi", RECORDBOOK_CLOSE);
  Click(MAINMENU_RECORD_BOOK, TheScreens.mainMenu->buffer);
  EXPECT_TRUE(ScriptDone());

  When("Help.tbi", [&] {
    ++helps;
    widgets.Release();
    // The first link of the page, followed.
    for (TBHotspot* h = TBFindHotspot(0, InnermostScreen()->group); h != nullptr; h = h->next) {
      if (auto* link = dynamic_cast<HTMLLinkButton*>(TBAsButton(h))) {
        linkTarget = link->target;
        HTMLActivateButton(h->id);
        break;
      }
    }
  });
  When("Help.tbi", [&] { pageAfterLink = HTMLTheView().name; });
  ClickWhen("Help.tbi", HELP_CLOSE);
  Click(MAINMENU_HELP, TheScreens.mainMenu->buffer);
  EXPECT_TRUE(ScriptDone());

  // Quit asks the window to close (which ends the program's loop, and the program with 0).
  const TBRect quit = WidgetFrame(MAINMENU_QUIT);
  widgets.PressAt(quit.x + quit.w / 2, quit.y + quit.h / 2, TheScreens.mainMenu->buffer);
  bool closing = false;
  MSG m;
  for (int frame = 0; frame < 4 && !closing; ++frame) {
    MainFrames(1);
    widgets.Release();
    closing = PeekMessageA(&m, window->handle, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
  }
  EXPECT_TRUE(closing) << "Quit did not close the window";

  EXPECT_EQ(credits, 1);
  EXPECT_EQ(options, 1);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(helps, 1);
  if (helpBuilt) {
    // With the help's pages in the data set the page has links, and the one followed is there.
    EXPECT_FALSE(linkTarget.empty()) << "the help page has no link";
    EXPECT_EQ(RunLower(pageAfterLink), RunLower(linkTarget)) << "the link showed another page";
  }
  for (const std::string& error : reports.errors) EXPECT_EQ(error.find("Load Failed"), std::string::npos) << error;
}

}  // namespace
