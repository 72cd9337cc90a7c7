// The message box as the program ships it: the layout and fonts of the default data set that the
// build writes beside the program (tools/gamedata/dataset.h), not a layout made by the test. The
// golden picture shows the message wrapped between words, in white.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/screens/alphainterface.h"
#include "game/screens/globals.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/playerinfo.h"
#include "game/screens/proginterface.h"
#include "game/screens/screen_fixture.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbvolume.h"

namespace {

namespace fs = std::filesystem;

class BuiltDataSetTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The program's folder holds the data set; the screens read it from the current folder.
    const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
    for (const char* volume : {"Common.tbv", "Generic.tbv", "MainMenu.tbv", "PlayerInfo.tbv", "Brackwen.tbv"}) {
      std::error_code error;
      fs::copy_file(built / volume, fs::path(root) / volume, error);
      ASSERT_FALSE(error) << volume << " of the built data set: " << error.message();
    }
  }
};

TEST_F(BuiltDataSetTest, TheShippedMessageBoxShowsItsTextsAndAnswersWithTheButtonPressed) {
  const char* message = "DELETE will remove this saved game. Are you sure you want to proceed?";
  const struct {
    const char* second;
    uint32_t pressed;  // after the base id
    bool answer;
  } cases[] = {{nullptr, GENERIC_FIRST, true}, {"CANCEL", GENERIC_FIRST, true}, {"CANCEL", GENERIC_SECOND, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "second " << (c.second != nullptr ? c.second : "none") << ", pressed "
                                    << c.pressed);
    std::string shown;
    TBRect frame{}, first{}, second{};
    uint32_t base = 0;
    When("Generic.tbi", [&] {
      auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
      ASSERT_NE(box, nullptr);
      base = box->baseId;
      shown = WidgetText(base + GENERIC_MESSAGE);
      frame = WidgetFrame(base + GENERIC_FRAME);
      first = WidgetFrame(base + GENERIC_FIRST);
      second = WidgetFrame(base + GENERIC_SECOND);
      // What the player sees of the box: its widgets drawn into its buffer in the data set's skins.
      if (c.second != nullptr && c.pressed == GENERIC_SECOND) {
        TBDrawHotspots(0, 0);
        ExpectGolden(*box->buffer, "built_message_box");
      }
    });
    ClickWhen("Generic.tbi", GENERIC_LAYOUT_ID + GENERIC_ID_STEP + c.pressed);
    ReportCapture reports;
    EXPECT_EQ(RunGenericDialog(message, "OK", c.second, nullptr), c.answer);
    EXPECT_TRUE(ScriptDone()) << "the box never showed";
    for (const std::string& error : reports.errors) EXPECT_EQ(error.find("Load Failed"), std::string::npos) << error;
    EXPECT_EQ(base, GENERIC_LAYOUT_ID + GENERIC_ID_STEP);
    EXPECT_EQ(shown, message);
    // Measured with the built font: a message this long wraps into a box far wider than its
    // buttons ask (130 + 92 without a font).
    EXPECT_GT(frame.w, 300) << "the message was not measured";
    EXPECT_GE(first.w, 110);
    if (c.second != nullptr) {
      EXPECT_EQ(second.x, frame.w - second.w - 55);
      EXPECT_EQ(first.x, 55);
    } else {
      EXPECT_EQ(first.x, (frame.w - first.w) / 2);
    }
    EXPECT_EQ(Depth(), 0);
    EXPECT_EQ(Layers(), 0);
  }
}

// The main menu as the player first sees it: no angler yet, the widgets in the data set's skins.
TEST_F(BuiltDataSetTest, TheShippedMainMenuWearsTheDataSetsLook) {
  ReportCapture reports;
  {
    MainMenu menu;
    ASSERT_NE(menu.buffer, nullptr);
    TBDrawHotspots(0, 0);
    ExpectGolden(*menu.buffer, "built_main_menu");
    menu.Teardown();
  }
  TheScreens.mainMenu = nullptr;
  while (Layers() > 0) PopAlphaInterface();
  // The harness runs no engine; what matters here is that every layout and skin loaded.
  for (const std::string& error : reports.errors)
    for (const char* failure : {"Load Failed", "Unable to load", "Not enough images"})
      EXPECT_EQ(error.find(failure), std::string::npos) << error;
}

// The angler form: edit fields, a selector and buttons in the data set's skins, a name typed.
TEST_F(BuiltDataSetTest, TheShippedAnglerFormWearsTheDataSetsLook) {
  ReportCapture reports;
  TypeWhen("PlayerInfo.tbi", "Tester");
  When("PlayerInfo.tbi", [&] {
    ProgInterface* form = InnermostScreen();
    ASSERT_NE(form, nullptr);
    TBDrawHotspots(0, 0);
    ExpectGolden(*form->buffer, "built_angler_form");
  });
  ClickWhen("PlayerInfo.tbi", PLAYERINFO_CANCEL);
  EXPECT_EQ(RunPlayerInfo(ProfileEntry{}, PLAYERINFO_CREATE), static_cast<int32_t>(PLAYERINFO_CANCEL));
  EXPECT_TRUE(ScriptDone());
  for (const std::string& error : reports.errors)
    for (const char* failure : {"Load Failed", "Unable to load", "Not enough images"})
      EXPECT_EQ(error.find(failure), std::string::npos) << error;
}

// The maker's title screen: the title picture under its text and the credits buttons.
TEST_F(BuiltDataSetTest, TheShippedTitleScreenShowsTheTitlePicture) {
  ReportCapture reports;
  ASSERT_TRUE(TBMountVolume("Brackwen.tbv", 0, 0));
  PopupInterface title;
  ASSERT_TRUE(title.LoadInterface("Brackwen.tbi", SHOW_PRIVATE_BUFFER | SHOW_AT_ORIGIN));
  ASSERT_NE(title.buffer, nullptr);
  TBDrawHotspots(0, 0);
  ExpectGolden(*title.buffer, "built_title_screen");
  title.Close(0);
  for (const std::string& error : reports.errors)
    for (const char* failure : {"Load Failed", "Unable to load", "Not enough images"})
      EXPECT_EQ(error.find(failure), std::string::npos) << error;
}

TEST_F(BuiltDataSetTest, TheCommonVolumeHoldsThePopupsOfOnlinePlay) {
  const struct {
    const char* layout;
    uint32_t widget;
  } cases[] = {{"QuickMessage.tbi", 44001}, {"Chat.tbi", 60000}, {"ChatEntry.tbi", 60010}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    ReportCapture reports;
    PopupInterface popup;
    ASSERT_TRUE(popup.LoadInterface(c.layout, 0)) << "from the built Common.tbv";
    EXPECT_NE(TBFindHotspot(c.widget, popup.group), nullptr);
    popup.Close(0);
    for (const std::string& error : reports.errors) ADD_FAILURE() << error;
  }
}

}  // namespace
