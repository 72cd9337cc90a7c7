// The saved-game screens and the system menu through the screen harness, on the data set's own
// layouts (tools/gamedata/savelayouts.h): the proposed description, typing and saving over, the
// load screen's notice and delete, loading from the fishing trip and during play (a refused save
// keeps the trip), and the system menu's layouts, buttons, quit and translucent layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "game/screens/alphainterface.h"
#include "game/screens/career.h"
#include "game/screens/careerscreens.h"
#include "game/screens/deferred.h"
#include "game/screens/fishingtrip.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/livewell.h"
#include "game/screens/loading.h"
#include "game/screens/help.h"
#include "game/screens/mainmenu.h"
#include "game/screens/options.h"
#include "game/screens/messagebox.h"
#include "game/screens/savegame_fixture.h"
#include "game/screens/savescreens.h"
#include "game/screens/simcontrols.h"
#include "game/screens/systemmenu.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "game/screens/widgethooks.h"
#include "game/world/lakescene.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/careerdata.h"
#include "tools/gamedata/frontlayouts.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/savelayouts.h"
#include "tools/gamedata/tripdata.h"

namespace {

namespace fs = std::filesystem;

// The first button of the first message box open.
constexpr uint32_t kSaveBoxOk = GENERIC_LAYOUT_ID + GENERIC_ID_STEP + GENERIC_FIRST;

// The fixture for every screen test below. SetUp writes the layouts the screens open and the trip
// data for two lakes, then packs a lake volume. TearDown closes whatever a test left open, so the
// next test starts with no menu, scene, layer or pending call.
class SaveScreensTest : public SaveGameTest {
 protected:
  void SetUp() override {
    SaveGameTest::SetUp();
    WriteAllArt();
    std::string error;
    // Any layout that fails to write stops the test at once and shows the writer's error, so a
    // later screen test never runs against a missing layout.
    for (const char* name : {"GameLoad.tbi", "GameSave.tbi", "SystemMenu.tbi", "SystemMenuT.tbi"})
      ASSERT_TRUE(WriteSaveMember(name, Posix(name), error)) << error;
    for (const char* name : {"MainMenu.tbi", "Background.tbi", "Options.tbi", "Options.txt", "Help.tbi"})
      ASSERT_TRUE(WriteFrontEndMember(name, Posix(name), error)) << error;
    // Generic.tbi is built here: a bordered frame, the message text in Arial20 and three buttons,
    // the first captioned OK and the last CANCEL. Message() reads the text, and kSaveBoxOk clicks
    // the first button of the box.
    BuildGame(
        "widget 65 id=9000 x=0 y=0 width=400 height=200 border=1\n"
        "widget 13 id=9001 x=46 y=40 width=300 height=60 font=\"Arial20.tbf\"\n"
        "widget 66 id=9002 x=55 y=135 caption=\"OK\"\n"
        "widget 66 id=9003 x=150 y=135\n"
        "widget 66 id=9004 x=250 y=135 caption=\"CANCEL\"\n",
        "Generic.tbi");
    // The two trip lakes, Alpha and Bravo. SaveOnAlpha and the loading tests pick Alpha by name,
    // so Alpha is the one that needs a map and a lake file.
    const std::vector<TripLake> lakes = {TripLake{"Alpha", "Alpha two", "Alpha Lake", {1, 3}},
                                         TripLake{"Bravo", "Bravo two", "Bravo Lake", {0}}};
    ASSERT_TRUE(WriteTripFiles(root, lakes, error)) << error;
    LakeBuildParams params;
    ASSERT_TRUE(WriteSmallLakeMap(Posix("map.tbb"), params, 24, error)) << error;
    Lake lake;
    // A default Lake is saved as Alpha.lke and packed with the small map into Alpha.tbv, giving
    // the loading screen a volume for Alpha to mount.
    ASSERT_TRUE(lake.Save(Posix("Alpha.lke").c_str()));
    Pack("Alpha.tbv", {{LAKELIST_SMALL_MAP, ReadBytes("map.tbb")}, {"Alpha.lke", ReadBytes("Alpha.lke")}});
  }
  // Each step closes one thing a test may have left open. Clearing the deferred call and the leave
  // flag keeps a pending call from one test from running in the next.
  void TearDown() override {
    CloseSimControls();
    if (TheScreens.mainMenu != nullptr) MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    TheScreens.deferredCall = nullptr;
    TheScreens.leave = false;
    delete CurrentScene;
    CurrentScene = nullptr;
    while (TheScreens.alphaLayer != nullptr) PopAlphaInterface();
    TBUnmountVolumes(LAKE_VOLUME_GROUP);
    SaveGameTest::TearDown();
  }

  // A saved game of the mode on Alpha with the description; the fixture's lake is let go after.
  std::string SaveOnAlpha(int32_t mode, const char* description) {
    // MakeGame comes first and the lake is set after it, so the saved trip conditions name Alpha.
    // The return value is the file name Save wrote, such as "Game0.sav".
    MakeGame(mode);
    TheTripConditions.SetLake("Alpha", "Alpha Lake");
    return Save(mode, description);
  }
  // Play: a lake scene of the trip in progress.
  LakeScene* Play() {
    // Any earlier scene is deleted before the new one is made. The loop in AfterEachChoice calls
    // Play once per case, and this keeps each case to a single scene.
    delete CurrentScene;
    CurrentScene = nullptr;
    auto* scene = new LakeScene(LAKESCENE_EMPTY);
    CurrentScene = scene;
    return scene;
  }
  // Selects a row of the load screen's list once it shows.
  void SelectWhenLoad(int32_t row) {
    // The action runs only once GameLoad.tbi is showing. If the list widget is not found or is not
    // a string list, the cast fails and the row is left unselected.
    When("GameLoad.tbi", [row] {
      if (auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(GAMELOAD_LIST))) list->SelectItem(row, 1);
    });
  }
  // Returns an empty vector when the widget is missing or is not a string list, so a closed screen
  // reads as "no rows".
  std::vector<std::string> Rows(uint32_t id) {
    std::vector<std::string> rows;
    if (auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(id)))
      for (int32_t i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetItemText(i));
    return rows;
  }
  // Returns -2 when there is no list. This keeps it apart from -1, which the list itself reports
  // when no row is selected.
  int32_t Selection(uint32_t id) {
    auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(id));
    return list != nullptr ? list->GetSelection() : -2;
  }
  // Reads the message text of the innermost screen if that screen is a GenericDialog, and returns
  // an empty string otherwise.
  std::string Message() {
    auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
    return box != nullptr ? WidgetText(box->baseId + GENERIC_MESSAGE) : "";
  }
};

// The two saves differ only in letter case, yet both count as taken, so the proposed number is 3.
// Cancel closes the screen without writing, so no Tour2.sav exists afterwards.
TEST_F(SaveScreensTest, TheProposedDescriptionTakesTheFirstNumberNoSaveHasInAnyLetterCase) {
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Hard, Bravo two, #1"), "Tour0.sav");
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "HARD, bravo TWO, #2"), "Tour1.sav");
  std::string proposed, title;
  std::vector<std::string> rows;
  When("GameSave.tbi", [&] {
    proposed = WidgetText(GAMESAVE_DESCRIPTION);
    title = WidgetText(GAMESAVE_TITLE);
    rows = Rows(GAMESAVE_LIST);
  });
  // Scripted after the When, so the field, title and rows are read before Cancel closes the
  // screen.
  ClickWhen("GameSave.tbi", GAMESAVE_CANCEL);
  RunGameSave();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(proposed, "Hard, Bravo two, #3");
  EXPECT_EQ(title, "Save Tournament");
  EXPECT_EQ(rows, (std::vector<std::string>{"Hard, Bravo two, #1", "HARD, bravo TWO, #2"}));
  EXPECT_FALSE(fs::exists(Posix("Player0/Tour2.sav"))) << "cancelled";
  // Off the list, the lake's short name stands in.
  EXPECT_EQ(DefaultSaveDescription(0, "Zulu", {}), "Easy, Zulu, #1");
}

// Worked case, with C as SAVEGAME_DESCRIPTION_CHARS: the first description is "Easy, " (6) plus
// the lake cut to C-10 plus ", #1" (4), which is exactly C. Once #1 is taken, the result keeps
// length C and ends in ", #2", so the lake text gives way to the number and the number is never
// dropped.
TEST(SaveDescriptionTest, ALakeTextTooLongForTheFieldGivesWayToTheNumber) {
  const std::string lake(SAVEGAME_DESCRIPTION_CHARS, 'w');
  const std::string first = DefaultSaveDescription(0, lake.c_str(), {});
  EXPECT_EQ(first, "Easy, " + lake.substr(0, SAVEGAME_DESCRIPTION_CHARS - 10) + ", #1");
  std::vector<SaveGameEntry> taken(1);
  // The first description is copied into the entry's fixed description array, as a listed save
  // would hold it.
  std::snprintf(taken[0].description, sizeof taken[0].description, "%s", first.c_str());
  const std::string second = DefaultSaveDescription(0, lake.c_str(), taken);
  EXPECT_EQ(second.size(), SAVEGAME_DESCRIPTION_CHARS);
  EXPECT_EQ(second.substr(second.size() - 4), ", #2");
}

// The typed text "EVENING" matches the save "Evening" whatever the letter case, so row 1 is
// selected. Adding "x" clears the selection, and backspace restores the match. Saving then writes
// over Tour1.sav with the text exactly as typed.
TEST_F(SaveScreensTest, TypingAnExistingDescriptionSelectsItAndSaveWritesOverThatFile) {
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Morning"), "Tour0.sav");
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Evening"), "Tour1.sav");
  const std::vector<uint8_t> morning = FileOf("Tour0.sav");
  int32_t selected = -2, cleared = -2;
  ClickWhen("GameSave.tbi", GAMESAVE_DESCRIPTION);
  // The field is emptied before typing, so the proposed description does not take part in the
  // match.
  When("GameSave.tbi", [] { TBFindEditButton(GAMESAVE_DESCRIPTION)->SetText("", 0); });
  TypeWhen("GameSave.tbi", "EVENING");
  When("GameSave.tbi", [&] { selected = Selection(GAMESAVE_LIST); });
  TypeWhen("GameSave.tbi", "x");
  When("GameSave.tbi", [&] { cleared = Selection(GAMESAVE_LIST); });
  KeyWhen("GameSave.tbi", 253);  // backspace: "EVENING" again
  ClickWhen("GameSave.tbi", GAMESAVE_SAVE);
  RunGameSave();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(cleared, -1) << "a description no save has selects none";
  const std::vector<SaveGameEntry> saves = SaveGame::List(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(saves.size(), 2u) << "written over, no new file";
  EXPECT_STREQ(saves[1].fileName, "Tour1.sav");
  EXPECT_STREQ(saves[1].description, "EVENING");
  // Tour0.sav is byte for byte what it was, so only the matched save was rewritten.
  EXPECT_EQ(FileOf("Tour0.sav"), morning);
}

// A description as long as the field takes, in the widest letter, is wider than either list: each
// list shows it cut at a whole letter to fit its row, and picking that row in the save screen puts
// the whole description into the field, so that Save writes over the save keeping its name.
TEST_F(SaveScreensTest, ALongDescriptionIsCutToItsRowAndPickingItSavesOverItWhole) {
  MakeGame(GAMEMODE_TOURNAMENT);
  const std::string longest(GAMESAVE_DESCRIPTION_BOX, 'W');
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, longest.c_str()), "Tour0.sav");
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Evening"), "Tour1.sav");
  struct Shown {
    std::string row;
    int32_t width = -1, room = 0;
  } load, save;
  // Records the first row's text, its width in the list's own font, and the list's width. An
  // ASSERT inside the lambda ends only the lambda, not the test.
  const auto measure = [](uint32_t id, Shown& shown) {
    auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(id));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->font.control, nullptr);
    shown.row = list->GetItemText(0);
    shown.width = list->font.control->GetTextWidth(shown.row.c_str(), -1, false);
    shown.room = list->width;
  };
  // The load list is measured first and the load screen is then cancelled, so RunGameLoad returns
  // false with nothing loaded.
  When("GameLoad.tbi", [&] { measure(GAMELOAD_LIST, load); });
  ClickWhen("GameLoad.tbi", GAMELOAD_CANCEL);
  EXPECT_FALSE(RunGameLoad(nullptr, GAMEMODE_TOURNAMENT));
  std::string picked;
  When("GameSave.tbi", [&] {
    measure(GAMESAVE_LIST, save);
    // Selecting the row and then sending the list's button notice straight to the screen together
    // stand for a click on the row.
    dynamic_cast<TBIStringListBox*>(TBFindButton(GAMESAVE_LIST))->SelectItem(0, 1);
    InnermostScreen()->OnButton(GAMESAVE_LIST, 0);
    picked = TBFindEditButton(GAMESAVE_DESCRIPTION)->GetText();
  });
  ClickWhen("GameSave.tbi", GAMESAVE_SAVE);
  RunGameSave();
  EXPECT_TRUE(ScriptDone());
  // Both lists must show a non-empty prefix of the description, shorter than the whole, that fits
  // the row. It must also be cut no shorter than needed: with room 300 the width must be above
  // 270, so it stays within a tenth of the row.
  for (const Shown* shown : {&load, &save}) {
    EXPECT_FALSE(shown->row.empty());
    EXPECT_LT(shown->row.size(), longest.size()) << "cut";
    EXPECT_EQ(longest.compare(0, shown->row.size(), shown->row), 0) << shown->row << " is the description's start";
    EXPECT_LE(shown->width, shown->room);
    EXPECT_GT(shown->width + shown->room / 10, shown->room) << "cut no shorter than it must";
  }
  EXPECT_EQ(picked, longest);
  const std::vector<SaveGameEntry> saves = SaveGame::List(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(saves.size(), 2u) << "written over, no new file";
  EXPECT_STREQ(saves[0].fileName, "Tour0.sav");
  EXPECT_EQ(std::string(saves[0].description), longest);
}

// With no saves in a mode, the load screen shows only its notice. Depth 1 means the notice box is
// the only screen open, and modalResult 0 means nothing was chosen.
TEST_F(SaveScreensTest, AModeWithoutSavesShowsOnlyTheNotice) {
  const struct {
    int32_t mode;
    const char* notice;
  } cases[] = {{GAMEMODE_FISHING_TRIP, "No saved Fishing Trips are present."},
               {GAMEMODE_TOURNAMENT, "No saved Tournaments are present."},
               {GAMEMODE_CAREER, "No saved Careers are present."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    std::string shown;
    int32_t depth = 0;
    When("Generic.tbi", [&] {
      shown = Message();
      depth = Depth();
    });
    // OK on the notice is the last scripted step. RunGameLoad then returns false because nothing
    // was loaded.
    ClickWhen("Generic.tbi", kSaveBoxOk);
    EXPECT_FALSE(RunGameLoad(nullptr, c.mode));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(shown, c.notice);
    EXPECT_EQ(depth, 1) << "the notice alone, no list";
    EXPECT_EQ(TheScreens.modalResult, 0);
  }
}

// The first delete asks to confirm and removes "First", leaving "Second". The second delete
// removes the last save, and the load screen closes on its own with no Cancel scripted. ScriptDone
// and Depth 0 confirm this.
TEST_F(SaveScreensTest, DeletingTheLastSaveClosesTheLoadScreen) {
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "First"), "Tour0.sav");
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Second"), "Tour1.sav");
  std::vector<std::string> rows, after;
  std::string question;
  When("GameLoad.tbi", [&] { rows = Rows(GAMELOAD_LIST); });
  ClickWhen("GameLoad.tbi", GAMELOAD_DELETE);
  When("Generic.tbi", [&] { question = Message(); });
  ClickWhen("Generic.tbi", kSaveBoxOk);
  When("GameLoad.tbi", [&] { after = Rows(GAMELOAD_LIST); });
  ClickWhen("GameLoad.tbi", GAMELOAD_DELETE);
  ClickWhen("Generic.tbi", kSaveBoxOk);
  EXPECT_FALSE(RunGameLoad(nullptr, GAMEMODE_TOURNAMENT));
  EXPECT_TRUE(ScriptDone()) << "the screen closed after the last delete";
  EXPECT_EQ(rows, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(question, "DELETE will remove this saved game. Are you sure you want to proceed?");
  EXPECT_EQ(after, (std::vector<std::string>{"Second"}));
  EXPECT_TRUE(SaveGame::List(GAMEMODE_TOURNAMENT).empty());
  EXPECT_EQ(Depth(), 0);
}

// Every refusal message names the file in quotes except SAVEGAME_SOUND, which gives only the bare
// sentence.
TEST(GameLoadFailureTest, NamesTheFileAndWhyItWasRefused) {
  const struct {
    SaveGameRefusal why;
    const char* said;
  } cases[] = {
      {SAVEGAME_CUT_SHORT, "The saved game could not be loaded: \"Game2.sav\" is cut short."},
      {SAVEGAME_NEWER_VERSION,
       "The saved game could not be loaded: \"Game2.sav\" was saved by a newer version of the game."},
      {SAVEGAME_DAMAGED, "The saved game could not be loaded: \"Game2.sav\" is damaged."},
      {SAVEGAME_MISSING, "The saved game could not be loaded: \"Game2.sav\" is missing."},
      {SAVEGAME_SOUND, "The saved game could not be loaded."},
  };
  for (const auto& c : cases) EXPECT_EQ(GameLoadFailure(c.why, "Game2.sav"), c.said);
}

// The menu and background are open, as when the trip is reached from the main menu. A successful
// load must close the trip, the menu and the background, open the sim controls and restore the
// saved lake and livewell.
TEST_F(SaveScreensTest, LoadingFromTheFishingTripClosesItTheMenuAndTheBackgroundAndLoadsOnce) {
  ASSERT_EQ(SaveOnAlpha(GAMEMODE_FISHING_TRIP, "Alpha trip"), "Game0.sav");
  FreshState();
  TheLake = nullptr;  // the loading screen makes the lake of its own
  ShowBackground();
  new MainMenu;
  ReportCapture reports;
  ClickWhen("FishingTrip.tbi", TRIP_LOAD);
  ClickWhen("GameLoad.tbi", GAMELOAD_LOAD);
  RunFishingTrip();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(TheFishingTrip, nullptr);
  EXPECT_EQ(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.background, nullptr);
  // The loading screen's layout load fails here and reports this error, so exactly one report
  // shows it was asked for once.
  EXPECT_EQ(std::count(reports.errors.begin(), reports.errors.end(), "Loading.tbi Interface Load Failed"), 1)
      << "the loading screen was asked for once";
  EXPECT_TRUE(IsSimControlsOpen());
  ASSERT_NE(TheLake, nullptr);
  EXPECT_EQ(TheLake->airTemperature, 64) << "the saved lake values";
  EXPECT_EQ(TheLake->gameMilliseconds, 1234567u);
  EXPECT_STREQ(TheTripConditions.lakeName, "Alpha");
  EXPECT_EQ(CountLivewellFish(), 2);
  EXPECT_FALSE(TheScreens.savedBoatPlaced);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Layers(), 0);
}

// Tour1.sav is the sound save cut by one byte. Row 1 is refused as cut short: the file, the scene
// and the saved state are all left as they were, and no deferred call is set. The second run loads
// without choosing a row, ends the trip, and leaves ShowLoading to run on the next frame.
TEST_F(SaveScreensTest, InPlayARefusedSaveKeepsTheTripAndASoundOneLoadsOnTheNextFrame) {
  ASSERT_EQ(SaveOnAlpha(GAMEMODE_TOURNAMENT, "Sound"), "Tour0.sav");
  std::vector<uint8_t> bad = FileOf("Tour0.sav");
  bad.resize(bad.size() - 1);
  WriteFile("Tour1.sav", bad);
  LakeScene* scene = Play();
  // A snapshot taken before the load, compared after the refusal to show nothing changed.
  const SavedState before = State();
  ReportCapture reports;
  std::string said;
  SelectWhenLoad(1);
  ClickWhen("GameLoad.tbi", GAMELOAD_LOAD);
  When("Generic.tbi", [&] { said = Message(); });
  ClickWhen("Generic.tbi", kSaveBoxOk);
  EXPECT_FALSE(RunGameLoad(nullptr, GAMEMODE_TOURNAMENT));
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(said, "The saved game could not be loaded: \"Tour1.sav\" is cut short.");
  EXPECT_EQ(FileOf("Tour1.sav"), bad) << "the file is left as it was";
  EXPECT_FALSE(scene->tripEnded) << "the trip goes on";
  EXPECT_TRUE(State() == before);
  EXPECT_EQ(TheScreens.deferredCall, nullptr);

  ClickWhen("GameLoad.tbi", GAMELOAD_LOAD);
  EXPECT_TRUE(RunGameLoad(nullptr, GAMEMODE_TOURNAMENT));
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(scene->tripEnded);
  EXPECT_EQ(TheScreens.deferredCall, &ShowLoading) << "the loaded lake loads on the next frame";
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_TOURNAMENT);
  EXPECT_STREQ(TheTripConditions.lakeName, "Alpha");
}

// The number of events is read before FreshState. Matching it after the load shows the career came
// from the save and was not made anew.
TEST_F(SaveScreensTest, LoadingFromTheCareerSetUpMakesTheSavedCareerAndLoadsOnce) {
  ASSERT_EQ(SaveOnAlpha(GAMEMODE_CAREER, "Season one"), "Career0.sav");
  const int32_t events = TheScreens.career->GetEvents();
  FreshState();
  TheLake = nullptr;  // the loading screen makes the lake of its own
  std::string error;
  ASSERT_TRUE(WriteCareerSetupFiles(root, error)) << error;
  ShowBackground();
  new MainMenu;
  ReportCapture reports;
  ClickWhen("CareerSetup.tbi", CAREERSETUP_LOAD);
  ClickWhen("GameLoad.tbi", GAMELOAD_LOAD);
  StartCareerFromMenu();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.background, nullptr);
  EXPECT_EQ(std::count(reports.errors.begin(), reports.errors.end(), "Loading.tbi Interface Load Failed"), 1);
  ASSERT_NE(TheScreens.career, nullptr);
  EXPECT_EQ(TheScreens.career->GetEvents(), events);
  EXPECT_EQ(TheScreens.career->GetState(), CAREER_NEXT_EVENT);
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_CAREER);
  EXPECT_NE(TheScreens.tournament, nullptr);
  EXPECT_EQ(Depth(), 0);
}

// ---- the system menu ---------------------------------------------------------------------------

TEST_F(SaveScreensTest, TheWeighInLayoutOpensOnlyInAnOfflineTournamentAndOnlineLoadAndSaveAreDimmed) {
  // Each case names the layout the menu should open with. Only the offline tournament gets
  // SYSMENU_TOURNAMENT_LAYOUT.
  const struct {
    const char* what;
    bool tournament, online;
    const char* layout;
  } cases[] = {{"trip", false, false, SYSMENU_LAYOUT},
               {"offline tournament", true, false, SYSMENU_TOURNAMENT_LAYOUT},
               {"online tournament", true, true, SYSMENU_LAYOUT},
               {"online trip", false, true, SYSMENU_LAYOUT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshState();
    if (c.tournament) MakeGame(GAMEMODE_TOURNAMENT);
    // TheTourOnline is global, so it is set per case and reset to offline after the loop for the
    // tests that follow.
    TheTourOnline.online = c.online;
    bool weighIn = false, loadOff = false, saveOff = false, dimmed = false;
    When(c.layout, [&] {
      weighIn = TBFindHotspot(SYSMENU_WEIGH_IN, 0) != nullptr;
      loadOff = (WidgetFlags(SYSMENU_LOAD) & TBHS_DISABLED) != 0;
      saveOff = (WidgetFlags(SYSMENU_SAVE) & TBHS_DISABLED) != 0;
      const TBHotspot* load = TBFindHotspot(SYSMENU_LOAD, 0);
      // Dimmed means the load hotspot is drawn with DrawFrameBlended, not merely flagged as
      // disabled.
      dimmed = load != nullptr && load->drawHook == DrawFrameBlended;
    });
    // Online the load button cannot be pressed: the menu stays for the resume below.
    ClickWhen(c.layout, SYSMENU_LOAD);
    // Offline, Load opens the load screen, which has no saves after FreshState and so shows the
    // notice; its OK is the last step. Online, Load does nothing, so Resume closes the menu.
    ClickWhen(c.online ? c.layout : "Generic.tbi", c.online ? SYSMENU_RESUME : kSaveBoxOk);
    RunSystemMenu();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(weighIn, c.layout == std::string(SYSMENU_TOURNAMENT_LAYOUT));
    EXPECT_EQ(loadOff, c.online);
    EXPECT_EQ(saveOff, c.online);
    EXPECT_EQ(dimmed, c.online);
  }
  TheTourOnline.online = false;
}

// Before the weigh-in, two EndOfDay calls leave the day at 1. Weigh In only sets the flag. The
// next two EndOfDay calls end the trip and then score it, which moves to day 2 and clears the
// flag.
TEST_F(SaveScreensTest, WeighInNowScoresTheDayOnTheTournamentsNextFrames) {
  MakeGame(GAMEMODE_TOURNAMENT);
  Tournament* t = TheScreens.tournament;
  t->SetState(TOUR_DAY_RUNS);
  Play();
  t->EndOfDay();
  t->EndOfDay();
  ASSERT_EQ(t->GetDay(), 1) << "before the weigh-in the day runs on";
  ClickWhen(SYSMENU_TOURNAMENT_LAYOUT, SYSMENU_WEIGH_IN);
  RunSystemMenu();
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(t->GetWeighInNow());
  t->EndOfDay();  // ends the trip
  t->EndOfDay();  // scores
  EXPECT_EQ(t->GetDay(), 2);
  EXPECT_FALSE(t->GetWeighInNow());
}

// Quitting drops the tournament and the career at once. The main menu is not made inside the
// system menu's close; it is left as ShowMainMenu for the next frame, which then runs it and
// clears the call.
TEST_F(SaveScreensTest, QuittingOfflineEndsTheGameAndTheMainMenuComesOnTheNextFrame) {
  MakeGame(GAMEMODE_CAREER);
  Play();
  // A career's event is a tournament: the menu offers its weigh-in.
  ClickWhen(SYSMENU_TOURNAMENT_LAYOUT, SYSMENU_QUIT);
  RunSystemMenu();
  EXPECT_EQ(TheScreens.tournament, nullptr);
  EXPECT_EQ(TheScreens.career, nullptr);
  EXPECT_EQ(TheScreens.mainMenu, nullptr) << "not inside the menu's close";
  EXPECT_EQ(TheScreens.deferredCall, &ShowMainMenu);
  MainFrames(1);
  EXPECT_NE(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.deferredCall, nullptr);
}

// Each case checks the layer count at three points. The menu adds one layer, a screen opened from
// it adds a second, and after the frame no layers remain, except after Quit, where the main menu
// brings one.
TEST_F(SaveScreensTest, AfterEachChoiceTheLayerIsWhatTheNextScreenExpects) {
  MakeGame(GAMEMODE_FISHING_TRIP);
  ASSERT_EQ(Save(GAMEMODE_FISHING_TRIP, "One"), "Game0.sav");
  const struct {
    uint32_t button;
    const char* next;  // the screen the choice opens, null for none
    uint32_t leave;    // its button that closes it
    int32_t during, after;
  } cases[] = {{SYSMENU_OPTIONS, "Options.tbi", OPTIONS_CANCEL, 2, 0},
               {SYSMENU_LOAD, "GameLoad.tbi", GAMELOAD_CANCEL, 2, 0},
               {SYSMENU_SAVE, "GameSave.tbi", GAMESAVE_CANCEL, 2, 0},
               {SYSMENU_HELP, "Help.tbi", HELP_CLOSE, 2, 0},
               {SYSMENU_RESUME, nullptr, 0, 0, 0},
               {SYSMENU_QUIT, nullptr, 0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button);
    Play();
    ASSERT_EQ(Layers(), 0) << "play has no layer";
    int32_t inMenu = -1, during = -1;
    When(SYSMENU_LAYOUT, [&] { inMenu = Layers(); });
    ClickWhen(SYSMENU_LAYOUT, c.button);
    if (c.next != nullptr) {
      When(c.next, [&] { during = Layers(); });
      ClickWhen(c.next, c.leave);
    }
    RunSystemMenu();
    EXPECT_TRUE(ScriptDone());
    // One main frame lets any deferred call run, such as ShowMainMenu after Quit, before the
    // layers are counted.
    MainFrames(1);  // a deferred call runs
    EXPECT_EQ(inMenu, 1);
    if (c.next != nullptr) {
      EXPECT_EQ(during, c.during);
    }
    EXPECT_EQ(Layers(), c.after);
    EXPECT_EQ(Depth(), 0);
    // The main menu and background are closed so the next case starts again from play alone.
    if (TheScreens.mainMenu != nullptr) MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
  }
}

}  // namespace
