// The title screen, the main menu and the angler profile screen through the screen harness, on
// the data set's layouts and anglers written by the profile's own writer.
#include "toolbox/tbtextcontrol.h"
#include "game/screens/mainmenu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>
#include <memory>
#include <unistd.h>
#include <string>

#include "game/screens/alphainterface.h"
#include "game/screens/frontend_fixture.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/messagebox.h"
#include "game/screens/options.h"
#include "game/screens/playerinfo.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tournament.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/callrecord.h"
#include "platform/messages.h"
#include "platform/savefile.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbwindow.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kMenuEscape = 255;

class MainMenuTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    for (const char* name : {"Background.tbi", "Brackwen.tbi", "MainMenu.tbi", "PlayerInfo.tbi", "PlayerInfoE.tbi",
                             "PlayerInfo.txt"})
      WriteMember(name);
    BuildGame(
        "widget 65 id=9000 x=0 y=0 width=400 height=200 border=1\n"
        "widget 13 id=9001 x=46 y=40 width=300 height=60 font=\"Arial20.tbf\"\n"
        "widget 66 id=9002 x=55 y=135 caption=\"OK\"\n"
        "widget 66 id=9003 x=150 y=135\n"
        "widget 66 id=9004 x=250 y=135 caption=\"CANCEL\"\n",
        "Generic.tbi");
  }
  // Frames of the main loop until the menu shows or the count runs out; the frames run.
  int FramesUntilMenu(int most) {
    int n = 0;
    while (TheScreens.mainMenu == nullptr && n < most) {
      MainFrames(1);
      ++n;
    }
    return n;
  }
  bool PlayActive() {
    for (uint32_t id = MAINMENU_FISHING_TRIP; id <= MAINMENU_RECORD_BOOK; ++id)
      if (WidgetFlags(id) & TBHS_DISABLED) return false;
    return true;
  }
  // When the message box shows, its text goes into `told` and its "OK" is pressed.
  void ReadAndCloseTheMessageBox(std::string& told) {
    When("Generic.tbi", [this, &told] {
      auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
      ASSERT_NE(box, nullptr);
      told = WidgetText(box->baseId + GENERIC_MESSAGE);
    });
    ClickWhen("Generic.tbi", 9012);  // "OK"
  }
  bool PlayInactive() {
    for (uint32_t id = MAINMENU_FISHING_TRIP; id <= MAINMENU_RECORD_BOOK; ++id)
      if (!(WidgetFlags(id) & TBHS_DISABLED)) return false;
    return true;
  }
};

// Without input the title screen gives way to the menu once 5000 ms have passed (frames of 8 ms).
TEST_F(MainMenuTest, TheTitleScreenOpensTheMenuAfterFiveSecondsWithoutInput) {
  SaveAngler("Ann");
  const uint32_t start = TBSystem::GetTime();
  CreateBrackwenIntro();
  ASSERT_NE(TheScreens.intro, nullptr);
  FramesUntilMenu(1000);
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  const uint32_t waited = TBSystem::GetTime() - start;
  EXPECT_GT(waited, INTRO_WAIT_MS);
  EXPECT_LE(waited, INTRO_WAIT_MS + 40);
  EXPECT_EQ(TheScreens.intro, nullptr);
  EXPECT_NE(TheScreens.background, nullptr);
  EXPECT_EQ(Layers(), 1) << "the menu's translucent layer";
}

TEST_F(MainMenuTest, AClickOnTheTitleScreenOpensTheMenuAtOnce) {
  SaveAngler("Ann");
  CreateBrackwenIntro();
  MainFrames(2);
  widgets.PressAt(400, 300, TheScreens.intro->buffer);
  EXPECT_LE(FramesUntilMenu(5), 2);
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.intro, nullptr);
}

// A quick click, pressed and released within one frame, reads pressed but no longer down: the
// title takes it as any click.
TEST_F(MainMenuTest, AClickPressedAndReleasedWithinOneFrameClosesTheTitleAtOnce) {
  SaveAngler("Ann");
  CreateBrackwenIntro();
  MainFrames(2);
  widgets.PointAt(400, 300, TheScreens.intro->buffer);
  input.buttons[TBBUTTON_LEFT] = TBBUTTON_PRESSED;
  MainFrames(1);
  input.buttons[TBBUTTON_LEFT] = 0;
  EXPECT_LE(FramesUntilMenu(5), 1);
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.intro, nullptr);
}

// A press on a credits button is the button's: it runs the credits (none here: "Credits.tbi" is
// not built), and the title screen stays.
TEST_F(MainMenuTest, APressOnACreditsButtonIsNotAPressOnTheTitleScreen) {
  SaveAngler("Ann");
  CreateBrackwenIntro();
  MainFrames(2);
  const TBHotspot* credits = TBFindHotspot(INTRO_CREDITS1, 0);
  ASSERT_NE(credits, nullptr);
  widgets.PressAt(credits->x + credits->width / 2, credits->y + credits->height / 2, TheScreens.intro->buffer);
  MainFrames(4);
  EXPECT_EQ(TheScreens.mainMenu, nullptr);
  EXPECT_NE(TheScreens.intro, nullptr);
}

// No angler on disk: the profile screen opens by itself in mode 2 (no Cancel) with the play
// buttons inactive, and opens again on the next pass while still no angler exists.
TEST_F(MainMenuTest, AFirstRunAsksForTheFirstAnglerUntilOneExists) {
  int shown = 0;
  bool inactiveMeanwhile = true;
  auto look = [&] {
    ++shown;
    inactiveMeanwhile = inactiveMeanwhile && PlayInactive();
    auto* info = dynamic_cast<PlayerInfo*>(InnermostScreen());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mode, PLAYERINFO_FIRST_ANGLER);
    EXPECT_EQ(WidgetFlags(PLAYERINFO_CANCEL) & (TBHS_HIDDEN | TBHS_DISABLED), TBHS_HIDDEN | TBHS_DISABLED);
  };
  When("PlayerInfo.tbi", [&] {
    look();
    // Left without an angler (as a quit would leave it).
    InnermostScreen()->Close(PLAYERINFO_CANCEL);
  });
  When("PlayerInfo.tbi", look);
  TypeWhen("PlayerInfo.tbi", "  Bob  ");
  ClickWhen("PlayerInfo.tbi", PLAYERINFO_OK);
  ShowMainMenu();
  for (int i = 0; i < 40 && !ScriptDone(); ++i) MainFrames(1);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(inactiveMeanwhile);
  EXPECT_STREQ(ThePlayer.name, "Bob");
  EXPECT_EQ(Setting("Game", "LastPlayer"), "Bob");
  TBArray<ProfileEntry> found;
  ThePlayer.FindProfiles(found);
  ASSERT_EQ(found.count, 1);
  EXPECT_STREQ(found[0].name, "Bob");
  EXPECT_TRUE(PlayActive());
  EXPECT_EQ(WidgetFlags(MAINMENU_NEW_ANGLER) & TBHS_HIDDEN, static_cast<uint32_t>(TBHS_HIDDEN));
  EXPECT_EQ(WidgetFlags(MAINMENU_EDIT_ANGLER) & TBHS_HIDDEN, 0u);
  MainFrames(3);
  EXPECT_EQ(Depth(), 0) << "no further profile screen once an angler exists";
}

// A first run whose angler screen cannot be loaded (its volume gone with the "Player*" folders):
// the menu says so once, naming the screen, and asks no more, so Help and Quit stay usable.
TEST_F(MainMenuTest, AFirstRunWithoutTheAnglerScreenSaysSoOnceAndLeavesTheMenuUsable) {
  fs::remove(Posix("PlayerInfo.tbi"));
  int boxes = 0;
  std::string said;
  When("Generic.tbi", [&] {
    ++boxes;
    for (uint32_t id = GENERIC_LAYOUT_ID; id < GENERIC_LAYOUT_ID + 100; id += GENERIC_ID_STEP)
      if (const char* text = TBGetEditText(id + GENERIC_MESSAGE); text != nullptr && *text != '\0') said = text;
    InnermostScreen()->Close(0);
  });
  ShowMainMenu();
  MainFrames(20);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(boxes, 1);
  EXPECT_NE(said.find("PlayerInfo.tbi"), std::string::npos) << said;
  EXPECT_TRUE(PlayInactive());
  EXPECT_EQ(Depth(), 0);
}

TEST_F(MainMenuTest, BlankNamesAndNewAnglerAreRefused) {
  for (const char* name : {"    ", "new angler", " NEW ANGLER "}) {
    int asked = 0;
    TypeWhen("PlayerInfo.tbi", name);
    ClickWhen("PlayerInfo.tbi", PLAYERINFO_OK);
    When("Generic.tbi", [&] {
      ++asked;
      auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(WidgetText(box->baseId + GENERIC_MESSAGE), "Please enter a name.");
    });
    KeyWhen("Generic.tbi", kMenuEscape);
    When("PlayerInfo.tbi", [] { InnermostScreen()->Close(PLAYERINFO_CANCEL); });
    EXPECT_EQ(RunPlayerInfo(ProfileEntry{}, PLAYERINFO_CREATE), PLAYERINFO_CANCEL) << name;
    EXPECT_EQ(asked, 1) << "\"" << name << "\"";
    TBArray<ProfileEntry> found;
    ThePlayer.FindProfiles(found);
    EXPECT_EQ(found.count, 0) << name;
  }
}

TEST_F(MainMenuTest, LastPlayerSelectsCaseBlindAndOtherwiseTheFirstAngler) {
  SaveAngler("Ann");
  SaveAngler("Bob");
  struct Case {
    const char* last;
    const char* selected;
  };
  for (const Case& c : {Case{"bOB", "Bob"}, Case{"Nobody", "Ann"}, Case{"", "Ann"}}) {
    app.settings.WriteString("Game", "LastPlayer", c.last);
    MainMenu menu;
    const int32_t v = GetSelectorValue(MAINMENU_ANGLERS);
    ASSERT_GT(v, 0) << c.last;
    EXPECT_STREQ(menu.anglers[v].name, c.selected) << c.last;
    EXPECT_STREQ(menu.anglers[0].name, "New Angler");
    EXPECT_TRUE(PlayActive());
    menu.Teardown();
    TheScreens.mainMenu = nullptr;
    while (Layers() > 0) PopAlphaInterface();
  }
}

// Each angler shows once in the selector, however long its name, cut at a whole character to fit
// between the arrows.
TEST_F(MainMenuTest, EachAnglerShowsOnceInTheSelectorCutToFitBetweenItsArrows) {
  const std::string names[] = {"Ann", "Bartholomew Fitzgerald Montgom", std::string(30, 'W'),
                               "\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89"
                               "\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89"};
  for (const std::string& name : names) SaveAngler(name.c_str());
  MainMenu menu;
  GKSelectorButton* selector = GetSelectorButton(MAINMENU_ANGLERS);
  ASSERT_NE(selector, nullptr);
  ASSERT_EQ(menu.anglers.count, 1 + static_cast<int32_t>(std::size(names)));
  EXPECT_EQ(selector->count, menu.anglers.count) << "one item an angler";
  TBTextControl* font = selector->font.control;
  ASSERT_NE(font, nullptr);
  const int32_t room = selector->width - selector->leftArrow.w - selector->rightArrow.w;
  int32_t cut = 0;
  for (int32_t i = 0; i < selector->count; ++i) {
    const std::string shown = selector->GetItemText(i);
    const std::string full = menu.anglers[static_cast<int32_t>(selector->GetItemValue(i))].name;
    EXPECT_LE(font->GetTextWidth(shown.c_str(), -1, false), room) << full;
    ASSERT_FALSE(shown.empty()) << full;
    EXPECT_EQ(full.compare(0, shown.size(), shown), 0) << full << " shows as " << shown;
    EXPECT_NE(static_cast<uint8_t>(full[shown.size() < full.size() ? shown.size() : 0]) & 0xC0, 0x80u) << full;
    cut += shown.size() < full.size();
  }
  EXPECT_GE(cut, 2) << "the long names are cut";
  menu.Teardown();
  TheScreens.mainMenu = nullptr;
  while (Layers() > 0) PopAlphaInterface();
}

// The first return to the menu in a run with "SkipMenus" goes to the loading screen; the next
// shows the menu.
TEST_F(MainMenuTest, SkipMenusGoesToLoadingOnceARun) {
  SaveAngler("Ann");
  app.settings.WriteInt("Game", "SkipMenus", 1);
  CallLog.on = true;
  ShowMainMenu();
  EXPECT_EQ(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.background, nullptr);
  EXPECT_TRUE(TheScreens.menusSkipped);
  // The loading screen (its layout is not here: the lake loads without it) ends by opening the
  // control bars.
  EXPECT_TRUE(IsSimControlsOpen());
  EXPECT_EQ(Layers(), 0);
  delete CurrentScene;
  ShowMainMenu();
  EXPECT_NE(TheScreens.mainMenu, nullptr);
  EXPECT_NE(TheScreens.background, nullptr);
  CallLog.on = false;
}

TEST_F(MainMenuTest, ReturningFromALakeMakesASmallSceneAndSavesTheProfile) {
  const std::string folder = SaveAngler("Ann");
  ProfileEntry ann{};
  std::snprintf(ann.folder, sizeof ann.folder, "%s", folder.c_str());
  ASSERT_TRUE(SelectCurrentAngler(ann));
  ThePlayer.soundVolume = 3;
  MakeLakeScene();
  ASSERT_EQ(CurrentScene->kind, SCENE_LAKE);
  ShowMainMenu();
  ASSERT_NE(CurrentScene, nullptr);
  EXPECT_EQ(CurrentScene->kind, SCENE_SMALL);
  EXPECT_NE(TheScreens.background, nullptr) << "shown over the small scene";
  ThePlayer.Reset();
  ASSERT_TRUE(ThePlayer.Select(ann));
  EXPECT_EQ(ThePlayer.soundVolume, 3) << "saved on the way back";
}

// The deferred call of an ended trip: a free trip's day ends on the menu, the lake gone and the
// day's catch (booked on the angler when it was landed) saved with the profile.
TEST_F(MainMenuTest, AnEndedFreeTripReturnsToTheMenuWithTheDaysCatchSaved) {
  const std::string folder = SaveAngler("Ann");
  ProfileEntry ann{};
  std::snprintf(ann.folder, sizeof ann.folder, "%s", folder.c_str());
  ASSERT_TRUE(SelectCurrentAngler(ann));
  MakeLakeScene();
  TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
  const CaughtFish striper{6, 4.75f, {1.0f, 1.0f, 1.0f}, 0};
  ASSERT_TRUE(ThePlayer.RecordBiggestCatch(striper, "Alderpool"));
  ReturnFromTrip();
  ASSERT_NE(CurrentScene, nullptr);
  EXPECT_EQ(CurrentScene->kind, SCENE_SMALL);
  EXPECT_NE(TheScreens.mainMenu, nullptr);
  ThePlayer.Reset();
  ASSERT_TRUE(ThePlayer.Select(ann));
  EXPECT_FLOAT_EQ(ThePlayer.biggestCatches[6].weight, 4.75f) << "the day's catch is in the saved profile";
  EXPECT_STREQ(ThePlayer.biggestCatches[6].lake, "Alderpool");
}

// Every save stops after its first byte, as on a full disk, while the object lives.
struct MenuDiskFull {
  MenuDiskFull() { PlatformSetSaveFault(1); }
  ~MenuDiskFull() { PlatformSetSaveFault(PLATFORM_NO_SAVE_FAULT); }
  MenuDiskFull(const MenuDiskFull&) = delete;
  MenuDiskFull& operator=(const MenuDiskFull&) = delete;
};

// The profile cannot be written at a day's end: the menu says whose profile was not saved, and the
// file saved before is there as it was.
TEST_F(MainMenuTest, AProfileThatCannotBeSavedAtTheDaysEndIsToldAndTheOldFileKept) {
  const std::string folder = SaveAngler("Ann");
  ProfileEntry ann{};
  std::snprintf(ann.folder, sizeof ann.folder, "%s", folder.c_str());
  ASSERT_TRUE(SelectCurrentAngler(ann));
  const std::vector<uint8_t> before = Bytes(folder + "/Player.sav");
  MakeLakeScene();
  TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
  const CaughtFish striper{6, 4.75f, {1.0f, 1.0f, 1.0f}, 0};
  ASSERT_TRUE(ThePlayer.RecordBiggestCatch(striper, "Alderpool"));
  std::string told;
  ReadAndCloseTheMessageBox(told);
  {
    MenuDiskFull full;
    ReturnFromTrip();
  }
  EXPECT_TRUE(ScriptDone()) << "the message box showed";
  EXPECT_NE(told.find("The profile of Ann could not be saved"), std::string::npos) << told;
  EXPECT_NE(told.find(folder), std::string::npos) << told;
  EXPECT_EQ(Bytes(folder + "/Player.sav"), before) << "the profile saved before is kept whole";
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(ThePlayer.damage[0], '\0') << "told once";
  MainFrames(3);
  EXPECT_EQ(Depth(), 0);
}

// A new angler whose profile cannot be written is told so on the angler screen's OK.
TEST_F(MainMenuTest, AFirstAnglerThatCannotBeSavedIsTold) {
  std::string told;
  TypeWhen("PlayerInfo.tbi", "Bob");
  ClickWhen("PlayerInfo.tbi", PLAYERINFO_OK);
  ReadAndCloseTheMessageBox(told);
  ProfileEntry empty{};
  {
    MenuDiskFull full;
    RunPlayerInfo(empty, PLAYERINFO_FIRST_ANGLER);
  }
  EXPECT_TRUE(ScriptDone()) << "the message box showed";
  EXPECT_NE(told.find("The profile of Bob could not be saved"), std::string::npos) << told;
  TBArray<ProfileEntry> found;
  ThePlayer.FindProfiles(found);
  EXPECT_EQ(found.count, 0) << "no half profile is listed";
}

// The options' OK when the profile cannot be written: the player is told, and the file stays.
TEST_F(MainMenuTest, OptionsThatCannotBeSavedAreTold) {
  WriteMember("Options.tbi");
  WriteMember("Options.txt");
  const std::string folder = SaveAngler("Ann");
  ProfileEntry ann{};
  std::snprintf(ann.folder, sizeof ann.folder, "%s", folder.c_str());
  ASSERT_TRUE(SelectCurrentAngler(ann));
  const std::vector<uint8_t> before = Bytes(folder + "/Player.sav");
  std::string told;
  ClickWhen("Options.tbi", OPTIONS_OK);
  ReadAndCloseTheMessageBox(told);
  {
    MenuDiskFull full;
    RunOptions();
  }
  EXPECT_TRUE(ScriptDone()) << "the message box showed";
  EXPECT_NE(told.find("The profile of Ann could not be saved"), std::string::npos) << told;
  EXPECT_EQ(Bytes(folder + "/Player.sav"), before);
}

// A tournament's or a career's trip was ended by its own driver, which leads on from there: the
// deferred call leaves the lake and the menu alone.
TEST_F(MainMenuTest, AnEndedTournamentOrCareerTripStaysOnTheLake) {
  struct Case {
    const char* name;
    int32_t mode;
    bool tournament;
  };
  const Case cases[] = {{"tournament", GAMEMODE_TOURNAMENT, true},
                        {"career", GAMEMODE_CAREER, true},
                        {"a tournament left running in trip mode", GAMEMODE_FISHING_TRIP, true},
                        {"career mode without its tournament yet", GAMEMODE_CAREER, false}};
  MakeLakeScene();
  Scene* lake = CurrentScene;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheScreens.gameMode = c.mode;
    auto tournament = c.tournament ? std::make_unique<Tournament>() : nullptr;
    TheScreens.tournament = tournament.get();
    ReturnFromTrip();
    TheScreens.tournament = nullptr;
    EXPECT_EQ(CurrentScene, lake);
    EXPECT_EQ(TheScreens.mainMenu, nullptr);
  }
  TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
}

TEST_F(MainMenuTest, QuitPostsTheWindowCloseMessage) {
  SaveAngler("Ann");
  ShowMainMenu();
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, window->handle, WM_CLOSE, WM_CLOSE, PM_REMOVE));
  TheScreens.mainMenu->OnButton(MAINMENU_QUIT, 0);
  EXPECT_TRUE(PeekMessageA(&m, window->handle, WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

// A profile cut short in one folder: the menu still lists and selects the anglers.
TEST_F(MainMenuTest, ACorruptProfileLeavesTheMenuWorking) {
  SaveAngler("Ann");
  const std::string bad = SaveAngler("Cal");
  std::vector<uint8_t> cut = Bytes(bad + "/Player.sav");
  cut.resize(std::min<size_t>(cut.size(), 9));
  WriteBytes(bad + "/Player.sav", cut);
  app.settings.WriteString("Game", "LastPlayer", "Cal");
  // The player is told in the message box: whose profile, what failed, where it was kept.
  std::string told;
  ReadAndCloseTheMessageBox(told);
  ShowMainMenu();
  EXPECT_TRUE(ScriptDone());
  EXPECT_NE(told.find("The profile of Cal could not be read: it is cut short."), std::string::npos) << told;
  EXPECT_NE(told.find("Player.sav.bad"), std::string::npos) << told;
  EXPECT_NE(told.find("defaults"), std::string::npos) << told;
  EXPECT_EQ(Bytes(bad + "/Player.sav.bad"), cut) << "the damaged file is kept aside as it was";
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.mainMenu->anglers.count, 3) << "Cal is saved whole again with what was read";
  EXPECT_STREQ(ThePlayer.name, "Cal");
  EXPECT_TRUE(PlayActive());
  MainFrames(3);
  EXPECT_EQ(Depth(), 0);
}

class PlayerInfoDeleteTest : public MainMenuTest {
 protected:
  // An angler with two files and a subfolder of its own.
  std::string MakeAngler() {
    const std::string folder = SaveAngler("Dee");
    WriteText(folder + "/Game1.sav", "saved");
    fs::create_directories(Posix(folder + "/Skins"));
    WriteText(folder + "/Skins/boat.bmp", "skin");
    return folder;
  }
  // Presses Delete, then the steps of the question.
  int32_t Delete(const std::string& folder, const std::function<void()>& question) {
    ProfileEntry entry{};
    std::snprintf(entry.folder, sizeof entry.folder, "%s", folder.c_str());
    std::snprintf(entry.name, sizeof entry.name, "Dee");
    ClickWhen("PlayerInfoE.tbi", PLAYERINFO_DELETE);
    question();
    return RunPlayerInfo(entry, PLAYERINFO_EDIT);
  }
};

TEST_F(PlayerInfoDeleteTest, DeleteRemovesTheFilesAndKeepsASubfolder) {
  const std::string folder = MakeAngler();
  EXPECT_EQ(Delete(folder,
                   [this] {
                     When("Generic.tbi", [this] {
                       auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
                       ASSERT_NE(box, nullptr);
                       EXPECT_NE(WidgetText(box->baseId + GENERIC_MESSAGE).find("DELETE will remove"),
                                 std::string::npos);
                     });
                     ClickWhen("Generic.tbi", 9012);  // "DELETE", renumbered from 9010
                   }),
            PLAYERINFO_DELETE);
  EXPECT_FALSE(fs::exists(Posix(folder + "/Player.sav")));
  EXPECT_FALSE(fs::exists(Posix(folder + "/Game1.sav")));
  EXPECT_TRUE(fs::exists(Posix(folder + "/Skins/boat.bmp")));
  EXPECT_STREQ(ThePlayer.name, "New Angler");
  // Empty, the folder goes.
  fs::remove_all(Posix(folder + "/Skins"));
  WriteText(folder + "/x.sav", "x");
  EXPECT_TRUE(DeleteAnglerFolder(folder.c_str()));
  EXPECT_FALSE(fs::exists(Posix(folder)));
}

TEST_F(PlayerInfoDeleteTest, EscapeAndCancelDeleteNothing) {
  const std::string folder = MakeAngler();
  EXPECT_EQ(Delete(folder,
                   [this] {
                     KeyWhen("Generic.tbi", kMenuEscape);
                     ClickWhen("PlayerInfoE.tbi", PLAYERINFO_CANCEL);
                   }),
            PLAYERINFO_CANCEL);
  EXPECT_EQ(Delete(folder,
                   [this] {
                     ClickWhen("Generic.tbi", 9014);  // "Cancel"
                     ClickWhen("PlayerInfoE.tbi", PLAYERINFO_CANCEL);
                   }),
            PLAYERINFO_CANCEL);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(fs::exists(Posix(folder + "/Player.sav")));
  EXPECT_TRUE(fs::exists(Posix(folder + "/Game1.sav")));
}

// An entry whose folder is empty, or names anything but a folder directly under the data folder,
// deletes nothing: files beside and above the data folder survive.
TEST_F(PlayerInfoDeleteTest, OnlyAnAnglerFolderDirectlyUnderTheDataFolderIsDeleted) {
  WriteText("beside.txt", "keep");
  fs::create_directories(Posix("Player7"));
  WriteText("Player7/inside.txt", "keep");
  const fs::path above = fs::path(root).parent_path() / ("front_above_" + std::to_string(getpid()));
  fs::create_directories(above);
  std::ofstream(above / "above.txt") << "keep";
  for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("Player7\\..\\"),
                                  std::string("..\\") + above.filename().string(), Win("Player7")}) {
    EXPECT_FALSE(DeleteAnglerFolder(name.c_str())) << name;
  }
  EXPECT_TRUE(fs::exists(Posix("beside.txt")));
  EXPECT_TRUE(fs::exists(Posix("Player7/inside.txt")));
  EXPECT_TRUE(fs::exists(above / "above.txt"));
  fs::remove_all(above);
  // Through the screen: "DELETE" on an entry with an empty folder name.
  EXPECT_EQ(Delete("", [this] { ClickWhen("Generic.tbi", 9012); }), PLAYERINFO_DELETE);
  EXPECT_TRUE(fs::exists(Posix("beside.txt")));
  EXPECT_TRUE(fs::exists(Posix("Player7/inside.txt")));
}

std::string DeleteTestBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A link named like an angler folder, to a folder of files outside the data folder, and links to a
// file and a folder outside inside a real angler folder: deleting removes the links themselves,
// never what they point at, which keeps its files byte for byte.
TEST_F(PlayerInfoDeleteTest, ALinkInPlaceOfAnAnglerFolderOrAmongItsFilesIsRemovedWithoutBeingFollowed) {
  const fs::path outside = fs::path(root).parent_path() / ("front_outside_" + std::to_string(getpid()));
  fs::create_directories(outside / "sub");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Player.sav", std::string("\x01Mallory\0", 10)}, {"Game1.sav", "saved"}, {"notes.txt", "mine"}};
  for (const auto& [name, bytes] : files) std::ofstream(outside / name, std::ios::binary) << bytes;
  fs::create_directory_symlink(outside, Posix("Player9"));
  ASSERT_TRUE(DeleteAnglerFolder("Player9"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Posix("Player9")))) << "the link went";
  // A real angler folder holding links: only the links and its plain files go.
  fs::create_directories(Posix("Player8"));
  WriteText("Player8/Player.sav", "x");
  fs::create_symlink(outside / "notes.txt", Posix("Player8/linked.txt"));
  fs::create_directory_symlink(outside / "sub", Posix("Player8/linkedsub"));
  EXPECT_FALSE(DeleteAnglerFolder("Player8")) << "the folder link inside keeps the folder";
  EXPECT_FALSE(fs::exists(Posix("Player8/Player.sav")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Posix("Player8/linked.txt"))));
  for (const auto& [name, bytes] : files) EXPECT_EQ(DeleteTestBytes(outside / name), bytes) << name;
  EXPECT_TRUE(fs::is_directory(outside / "sub"));
  fs::remove_all(outside);
}

}  // namespace

namespace {

// Cancel on a new angler leaves the selected angler current.
TEST_F(MainMenuTest, CancellingANewAnglerKeepsTheSelectedOneCurrent) {
  SaveAngler("Ann");
  ShowMainMenu();
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  ASSERT_STREQ(ThePlayer.name, "Ann");
  ClickWhen("PlayerInfo.tbi", PLAYERINFO_CANCEL);
  TheScreens.mainMenu->OnButton(MAINMENU_NEW_ANGLER, 0);
  EXPECT_TRUE(ScriptDone());
  EXPECT_STREQ(ThePlayer.name, "Ann");
  EXPECT_TRUE(TheScreens.anglerSelected);
}

}  // namespace

namespace {

// The angler the menu selects (and the test settings' lake opens with): the last one played when it
// is found, else the first found angler, else the new angler (entry 0).
TEST(StartingAnglerTest, IsTheLastPlayedElseTheFirstFoundElseTheNewAngler) {
  const struct {
    std::vector<const char*> found;  // after the new angler
    const char* last;
    int32_t selected;
  } cases[] = {
      {{}, "", 0},
      {{}, "Ann", 0},
      {{"Ann", "Bob"}, "", 1},
      {{"Ann", "Bob"}, "bob", 2},
      {{"Ann", "Bob"}, "Cid", 1},
      {{"Ann", "Bob"}, PLAYER_NEW_NAME, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    TBArray<ProfileEntry> anglers;
    ProfileEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", PLAYER_NEW_NAME);
    anglers.Append(entry);
    for (const char* name : c.found) {
      std::snprintf(entry.name, sizeof entry.name, "%s", name);
      anglers.Append(entry);
    }
    EXPECT_EQ(StartingAngler(anglers, c.last), c.selected);
  }
}

}  // namespace
