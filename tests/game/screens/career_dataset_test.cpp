// The career's screens as the program ships them: the layouts, skill list, fonts and award movies
// of the default data set that the build writes beside the program (tools/gamedata/careerdata.h).
// The golden pictures show the set-up, the schedule, both pages of the awards and the season's end
// as the player sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/screens/career.h"
#include "game/screens/career_fixture.h"
#include "game/screens/careerscreens.h"
#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/proginterface.h"
#include "game/world/player.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbvideo.h"

namespace {

namespace fs = std::filesystem;

class CareerBuiltTest : public CareerTest {
 protected:
  void SetUp() override {
    CareerTest::SetUp();
    const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
    for (const char* volume :
         {"Common.tbv", "CareerSetup.tbv", "Tournament.tbv", "CareerAwards.tbv", "CareerOver.tbv"}) {
      std::error_code error;
      fs::copy_file(built / volume, fs::path(root) / volume, fs::copy_options::overwrite_existing, error);
      ASSERT_FALSE(error) << volume << " of the built data set: " << error.message();
    }
    std::error_code error;
    fs::copy(built / "AVIs", fs::path(root) / "AVIs", error);
    ASSERT_FALSE(error) << "the built award movies: " << error.message();
  }
  // The innermost screen's widgets drawn into its buffer, compared with the golden picture.
  void Shot(const char* name) {
    ProgInterface* screen = InnermostScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->buffer, nullptr);
    TBDrawHotspots(0, 0);
    ExpectGolden(*screen->buffer, name);
  }
  // A field whose local angler is first with the money.
  static void Podium() {
    auto* t = new Tournament;
    TheScreens.tournament = t;
    t->Start();
    t->GetLocalAngler()->prizeTotal = 98765;
    ThePlayer.SetName("Pat Angler");
  }
};

TEST_F(CareerBuiltTest, TheSetupAndTheScheduleShowTheirTexts) {
  // The longest season: every line of its schedule shows.
  ThePlayer.skillLevel = 3;
  ReportCapture reports;
  TheScreens.RunCareerSchedule = RunCareerSchedule;
  std::string skill;
  When("CareerSetup.tbi", [&] {
    const char* text = GetSelectorText(CAREERSETUP_SKILL);
    skill = text != nullptr ? text : "";
    Shot("career_setup");
  });
  ClickWhen("CareerSetup.tbi", CAREERSETUP_START);
  When("CareerSchedule.tbi", [&] {
    Shot("career_schedule");
  });
  ClickWhen("CareerSchedule.tbi", CAREERSCHEDULE_CLOSE);
  RunCareerSetup();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(skill, "Hard");
  EXPECT_EQ(TheScreens.modalResult, 1);
  EXPECT_NE(TheScreens.career, nullptr);
  for (const std::string& error : reports.errors) EXPECT_EQ(error.find("Load Failed"), std::string::npos) << error;
}

TEST_F(CareerBuiltTest, TheAwardsPlayTheShippedMovieOnTheirFirstPage) {
  Podium();
  ReportCapture reports;
  bool playing = false;
  When("CareerAwards.tbi", [&] {
    playing = TheCareerAwards != nullptr && TheCareerAwards->movie != nullptr &&
              TheCareerAwards->movie->IsPlaying();
    Shot("career_awards_first");
  });
  ClickWhen("CareerAwards.tbi", CAREERAWARDS_NEXT);
  When("CareerAwards.tbi", [&] { Shot("career_awards_second"); });
  ClickWhen("CareerAwards.tbi", CAREERAWARDS_NEXT);
  RunCareerAwards();
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(playing) << "Gold.avi from the built AVIs folder";
  // The tests run no engine: the screens' tiles are not made, all else must read.
  for (const std::string& error : reports.errors)
    if (error.find("the engine does not run") == std::string::npos) ADD_FAILURE() << error;
}

TEST_F(CareerBuiltTest, TheSeasonsEndShowsTheFinalRank) {
  auto* t = new Tournament;
  TheScreens.tournament = t;
  t->Start();
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t->GetAngler(i)->id = i == 4 ? 1 : 0;
  t->GetAngler(4)->prizeTotal = 4321;
  When("CareerOver.tbi", [&] { Shot("career_over"); });
  ClickWhen("CareerOver.tbi", CAREEROVER_CLOSE);
  RunCareerOver();
  EXPECT_TRUE(ScriptDone());
}

}  // namespace
