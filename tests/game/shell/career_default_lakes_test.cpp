// A whole career season on the default lakes, headless, as a player plays it: the data set the
// build writes beside the program linked into the run's folder (nothing here writes art, layouts,
// lakes or lists), the program's own screens and its play loop (MainProgramLoop, which steps the
// lake scene) on the test clock. The first angler is made at the main menu, the menu's career
// button opens the set-up, "Hard" is picked, and the schedule shows. Each event's lake loads under
// the loading screen, each day shows its status, runs on the lake (a frame drawn there), ends at
// the lake information's weigh-in button (the key 'I') with the day's catch in the livewell (the
// one thing the test puts in place of fishing), and shows its standings; each event ends with its
// final results and the season's standings, the fifth with the championship's qualification, the
// sixth with the awards. The season's end brings the main menu back and the angler's career
// record is in the profile on disk.
//
// The set-up's "Hard" item is level 3; the hardest level, 4, has no item of its own (both read
// "Hard", both play six events). The angler is raised to level 4 while the schedule shows, before
// the first tournament starts, so that the whole season is played at level 4.
#include <optional>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "game/screens/lake_globals_fixture.h"
#include "game/screens/alphainterface.h"
#include "game/screens/career.h"
#include "game/screens/careerscreens.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/lakeinfo.h"
#include "game/screens/lakelist.h"
#include "game/screens/livewell.h"
#include "game/screens/mainmenu.h"
#include "game/screens/playerinfo.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tourangler.h"
#include "game/screens/tournament.h"
#include "game/screens/tourscreens.h"
#include "game/shell/mainloop.h"
#include "game/sim/fish.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/species.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/laketerrain.h"
#include "game/world/overlay_fixture.h"
#include "game/world/player.h"
#include "game/world/smallscene.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "platform/gl_test_setup.h"
#include "platform/systime.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"

namespace {

namespace fs = std::filesystem;

// The weight of each of the five fish a day brings in: enough to lead every event.
constexpr float kCareerLakesFishWeight = 8.0f;
// Frames on the lake before a day's weigh-in: the first of them is drawn while the next ones run.
constexpr int kCareerLakesFramesOnLake = 3;

// What the test saw of one event.
struct CareerLakesEvent {
  std::string scheduled;  // the schedule's short name
  std::string loaded;     // the lake scene's lake on its first day
  bool lakeLoaded = false;  // the scene and the lake file loaded
  int days = 0;             // days that ran on the lake
  int lakePixels = 0;       // lit pixels of the frame drawn on the lake on its first day
};

// The short names of "LakeList.tbt" (three lines a lake: short name, description, display name).
std::vector<std::string> CareerLakesListNames(const fs::path& list) {
  std::vector<std::string> names;
  std::FILE* file = std::fopen(list.c_str(), "rb");
  if (file == nullptr) return names;
  char line[256];
  for (int n = 0; std::fgets(line, sizeof line, file) != nullptr; ++n) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (n % 3 == 0) names.push_back(text);
  }
  std::fclose(file);
  return names;
}

class CareerOnDefaultLakesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(PrepareGLForTests());
    // The data set as the build left it, linked into the run's folder, where the game looks.
    built = fs::path(TIDEWAKE_PROGRAM).parent_path();
    ASSERT_TRUE(fs::exists(built / "DataSet.manifest")) << "no data set beside " << TIDEWAKE_PROGRAM;
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
      const std::string member = entry.path().filename().string();
      const std::string extension = entry.path().extension().string();
      const bool data = entry.is_directory() ? member == "Lakes" || member == "models" || member == "AVIs"
                                             : extension == ".tbv" || extension == ".tbt" || extension == ".bmp";
      if (!data) continue;
      std::error_code error;
      fs::create_symlink(entry.path(), fs::path(root) / member, error);
      ASSERT_FALSE(error) << member << ": " << error.message();
    }
    kept_.emplace();
    // The game's own window size, so that the lake's frame fills the device's back buffer.
    TBTheSysWindow->Destroy(window);
    window = TBTheSysWindow->CreateParent("screens", nullptr, 0, 0, 0, 800, 600);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(facet.Start());
    new SmallScene;
    ThePlayer.Reset();
    app.settings.Open(Win("Fishing.ini").c_str());
    app.windowHandle = window != nullptr ? window->handle : nullptr;
    app.mainWindow = window;
    ForgetRivalNames();
    // The schedule's lakes and dates are drawn: the same clock, date and draws every run.
    PlatformSetTestClock(7000000);
    SYSTEMTIME today{};
    today.wYear = 2026;
    today.wMonth = 12;
    today.wDay = 14;
    today.wHour = 10;
    PlatformSetTestLocalTime(&today);
    TBSharedRandom.DefaultSeed();
    app.loop = &playLoop;
  }
  void TearDown() override {
    app.loop = &mainLoop;
    ClearLivewell();
    EndCareer();
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    CloseSimControls();
    TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
    delete CurrentScene;
    CurrentScene = nullptr;
    StopTestEngine(facet);
    TBUnmountVolumes(LAKE_VOLUME_GROUP);
    TBUnmountVolumes(SEASON_VOLUME_GROUP);
    TBUnmountVolumes(PLAYER_VOLUME_GROUP);
    PlatformSetTestLocalTime(nullptr);
    LakeList::lakes.Clear();
    ForgetRivalNames();
    app.mainWindow = nullptr;
    if (kept_) kept_->Restore();
    ScreenTest::TearDown();
  }

  // The five fish of a day in the livewell, as the catch screens put them there.
  static void CareerLakesFillLivewell() {
    ClearLivewell();
    for (int i = 0; i < LIVEWELL_SLOTS; ++i) {
      CatchRecord record{};
      record.Assign({}, kCareerLakesFishWeight, SPECIES_LARGEMOUTH_BASS);
      AddToLivewell(new LivewellFish(record));
    }
  }

  // Lit pixels of the frame the device shows, below the horizon left of the angler, where the
  // lake's water lies under any weather (the device clears to black).
  static int LakePixels() {
    const Picture shot = DevicePicture();
    int lit = 0;
    for (int y = 200; y < std::min(shot.height, 400); ++y)
      for (int x = 0; x < std::min(shot.width, 200); ++x) {
        const uint32_t c = shot.At(x, y);
        lit += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 60 ? 1 : 0;
      }
    return lit;
  }

  // Holds the script until the day runs on a loaded lake with no screen over it for a few frames;
  // then notes the lake, fills the livewell and lets the weigh-in follow.
  void AwaitDayOnLake(int event, int day) {
    AwaitWhen("", [this, event, day] {
      auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
      const Tournament* t = TheScreens.tournament;
      const bool running = Innermost().empty() && scene != nullptr && t != nullptr &&
                           t->GetState() == TOUR_DAY_RUNS && t->dayRunning != 0;
      framesOnLake = running ? framesOnLake + 1 : 0;
      if (framesOnLake < kCareerLakesFramesOnLake) return false;
      framesOnLake = 0;
      if (static_cast<int>(seen.size()) < event) seen.resize(static_cast<size_t>(event));
      CareerLakesEvent& e = seen[static_cast<size_t>(event - 1)];
      ++e.days;
      if (day == 1) {
        e.loaded = LakeSceneName;
        e.lakeLoaded = scene->loaded && TheLake != nullptr && TheLake->loaded;
        e.lakePixels = LakePixels();
      }
      CareerLakesFillLivewell();
      return true;
    });
  }

  // A day: its status, the day on the lake, the weigh-in from the lake information, the standings.
  void ScriptDay(int event, int day) {
    ClickWhen("TourStatus.tbi", TOURSTATUS_CLOSE);
    AwaitDayOnLake(event, day);
    KeyWhen("", 'I');
    ClickWhen("LakeInfoT.tbi", LAKEINFO_WEIGH_IN);
    When("TourStandings.tbi", [this, event, day] {
      calls.push_back("standings " + std::to_string(event) + "." + std::to_string(day));
    });
    ClickWhen("TourStandings.tbi", TOURSTANDINGS_CLOSE);
  }

  // The screens after an event's last day, as the career shows them.
  void ScriptEventEnd(int event, int events) {
    const auto note = [this](const std::string& what) {
      return [this, what] {
        calls.push_back(what + " " + std::to_string(TheScreens.career != nullptr ? TheScreens.career->GetState() : -1));
      };
    };
    if (event < events - 1) {
      When("TourFinal.tbi", note("final"));
      ClickWhen("TourFinal.tbi", TOURFINAL_CLOSE);
    }
    When("TourStandings.tbi", note("season"));
    ClickWhen("TourStandings.tbi", TOURSTANDINGS_CLOSE);
    if (event == events - 1) {
      When("TourFinal.tbi", note("qualified"));
      ClickWhen("TourFinal.tbi", TOURFINAL_CLOSE);
    }
    if (event == events) {
      When("CareerAwards.tbi", note("awards"));
      ClickWhen("CareerAwards.tbi", CAREERAWARDS_NEXT);
      ClickWhen("CareerAwards.tbi", CAREERAWARDS_NEXT);
    }
  }

  MainProgramLoop playLoop;
  OverlayFacet facet;
  fs::path built;
  std::vector<CareerLakesEvent> seen;
  std::vector<std::string> calls;
  int framesOnLake = 0;
  std::optional<KeptLakeGlobals> kept_;
};

TEST_F(CareerOnDefaultLakesTest, ALevelFourSeasonPlaysSixEventsOnSixDifferentLakesToItsEnd) {
  ReportCapture reports;
  const std::vector<std::string> listed = CareerLakesListNames(built / "LakeList.tbt");
  ASSERT_GE(listed.size(), 6u) << "the data set's lake list";
  constexpr int kEvents = 6;

  // The main menu asks for the first angler.
  When("PlayerInfo.tbi", [] { TBSetEditText(PLAYERINFO_NAME, "Tester", 0); });
  ClickWhen("PlayerInfo.tbi", PLAYERINFO_OK);
  ClickWhen("", MAINMENU_CAREER);
  std::string skill;
  When("CareerSetup.tbi", [&] {
    SetSelectorIndex(CAREERSETUP_SKILL, 2);
    const char* text = GetSelectorText(CAREERSETUP_SKILL);
    skill = text != nullptr ? text : "";
  });
  ClickWhen("CareerSetup.tbi", CAREERSETUP_START);
  std::vector<std::string> scheduled;
  int32_t events = 0;
  When("CareerSchedule.tbi", [&] {
    Career* career = TheScreens.career;
    if (career == nullptr) return;
    events = career->GetEvents();
    for (int32_t i = 0; i < career->CountScheduled(); ++i) scheduled.emplace_back(career->GetEventRecord(i)->shortName);
    // The hardest level, before the first tournament starts (see the top of the file).
    ThePlayer.SetSkillLevel(4);
    career->SetLevel(4);
  });
  ClickWhen("CareerSchedule.tbi", CAREERSCHEDULE_CLOSE);
  for (int event = 1; event <= kEvents; ++event) {
    for (int day = 1; day <= CAREER_TOURNAMENT_DAYS; ++day) ScriptDay(event, day);
    ScriptEventEnd(event, kEvents);
  }

  ShowBackground();
  new MainMenu;
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  const int32_t careersBefore = ThePlayer.careerCounter;
  int frame = 0;
  for (; frame < 20000 && !ScriptDone(); ++frame) {
    PlatformAdvanceTestClock(450);
    MainFrames(1);
  }
  ASSERT_TRUE(ScriptDone()) << "stopped after " << (calls.empty() ? "nothing" : calls.back()) << ", events seen "
                            << seen.size() << ", innermost \"" << Innermost() << "\", career "
                            << (TheScreens.career != nullptr ? static_cast<int>(TheScreens.career->GetState()) : -1)
                            << ", tournament "
                            << (TheScreens.tournament != nullptr ? TheScreens.tournament->GetState() : -1);
  MainFrames(2);

  EXPECT_EQ(skill, "Hard");
  EXPECT_EQ(events, kEvents);
  // Six different lakes of the list, each once: the list holds six, so every one of them.
  ASSERT_EQ(scheduled.size(), static_cast<size_t>(kEvents));
  EXPECT_EQ(std::set<std::string>(scheduled.begin(), scheduled.end()).size(), scheduled.size()) << "a lake repeats";
  for (const std::string& name : scheduled)
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " is not in LakeList.tbt";
  ASSERT_EQ(seen.size(), static_cast<size_t>(kEvents));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i + 1));
    EXPECT_EQ(seen[i].loaded, scheduled[i]) << "the event's lake was loaded";
    EXPECT_TRUE(seen[i].lakeLoaded);
    EXPECT_EQ(seen[i].days, CAREER_TOURNAMENT_DAYS);
    EXPECT_GT(seen[i].lakePixels, 200 * 200 * 9 / 10) << "a frame of the lake was drawn";
  }
  std::vector<std::string> expected;
  for (int event = 1; event <= kEvents; ++event) {
    for (int day = 1; day <= CAREER_TOURNAMENT_DAYS; ++day)
      expected.push_back("standings " + std::to_string(event) + "." + std::to_string(day));
    if (event < kEvents - 1) expected.push_back("final " + std::to_string(CAREER_EVENT_RUNS));
    expected.push_back("season " + std::to_string(CAREER_SEASON_STANDINGS));
    if (event == kEvents - 1) expected.push_back("qualified " + std::to_string(CAREER_QUALIFIED));
  }
  expected.push_back("awards " + std::to_string(CAREER_SEASON_STANDINGS));
  EXPECT_EQ(calls, expected);

  // The season's end: the main menu again, the career and its tournament gone.
  EXPECT_EQ(TheScreens.career, nullptr);
  EXPECT_EQ(TheScreens.tournament, nullptr);
  EXPECT_NE(TheScreens.mainMenu, nullptr) << "the main menu is back";
  // The angler's record, read back from the profile the season's end wrote.
  EXPECT_EQ(ThePlayer.careerCounter, careersBefore + 1);
  Player saved;
  saved.SetFolder(ThePlayer.folder);
  ASSERT_TRUE(saved.LoadProfile()) << "the profile in " << ThePlayer.folder;
  const CareerResult* record = nullptr;
  for (const CareerResult& r : saved.careerResults)
    if (r.id == careersBefore + 1) record = &r;
  ASSERT_NE(record, nullptr) << "no career record in the saved profile";
  EXPECT_EQ(record->value, 4) << "the level played";
  EXPECT_EQ(record->stage, 1) << "the season's winner";
  EXPECT_EQ(record->primary, TOUR_ANGLERS * kEvents) << "first in every event";
  EXPECT_GT(record->secondary, 0);
  for (const std::string& error : reports.errors)
    for (const char* failure : {"Load Failed", "Cannot create scene", "Couldn't create terrain"})
      EXPECT_EQ(error.find(failure), std::string::npos) << error;
  RecordProperty("frames", frame);
}

}  // namespace
