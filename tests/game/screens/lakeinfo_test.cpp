// The lake information dialog's lines for a trip, a tournament's days and a career; the dialog
// itself on the built data set's layouts (its list, its weigh-in button) and its doors on the
// control bars.
#include "game/screens/lakeinfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/screens/depthsounder.h"
#include "game/screens/globals.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/report_fixture.h"
#include "tools/gamedata/controlslayouts.h"

namespace {

// Sets a known rainy, muddy, 71-degree trip. TearDown frees any tournament that Make installed in
// TheScreens, puts the mode back to a fishing trip and restores the conditions, since all three
// are globals read by LakeInfoLines.
class LakeInfoLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trip_ = TheTripConditions;
    TheTripConditions.weather = WEATHER_RAIN;
    TheTripConditions.waterClarity = CLARITY_MUDDY;
    TheTripConditions.airTemperature = 71;
  }
  void TearDown() override {
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
    TheTripConditions = trip_;
  }
  // A started two-day tournament. weighIn is a clock time written as hours and minutes, so 1530
  // shows as "3:30 PM" and 1230 as "12:30 PM".
  Tournament& Make(int32_t species, int32_t weighIn) {
    TheScreens.tournament = new Tournament;
    TheScreens.tournament->SetDays(2);
    TheScreens.tournament->Start();
    TheScreens.tournament->SetSpecies(species);
    TheScreens.tournament->weighInTime = weighIn;
    return *TheScreens.tournament;
  }
  TripConditions trip_;
};

using Lines = std::vector<std::string>;

TEST_F(LakeInfoLinesTest, ATripListsTheWeatherOnly) {
  // A free trip gives only the weather block: a heading, then one tab-separated label and value
  // per line.
  EXPECT_EQ(LakeInfoLines(), (Lines{"Weather", "\tSky\tRainy", "\tWater Clarity\tMuddy", "\tAir Temp\t71\xB0 "}));
}

TEST_F(LakeInfoLinesTest, ATournamentAddsItsBlockWithTheRankAfterDayOne) {
  TheScreens.gameMode = GAMEMODE_TOURNAMENT;
  Tournament& t = Make(6, 1530);
  const Lines day1 = LakeInfoLines();
  // Day one of a tournament adds a blank spacer line and the tournament block, but no rank yet.
  EXPECT_EQ(day1, (Lines{"Weather", "\tSky\tRainy", "\tWater Clarity\tMuddy", "\tAir Temp\t71\xB0 ", " ", "Tournament",
                         "\tSpecies\tWhite Bass", "\tDay\t1 of 2", "\tWeigh-In\t3:30 PM"}));
  t.ScoreDay();
  t.weighInTime = 1230;
  const Lines day2 = LakeInfoLines();
  ASSERT_EQ(day2.size(), 10u);
  EXPECT_EQ(day2[7], "\tDay\t2 of 2");
  EXPECT_EQ(day2[8], "\tWeigh-In\t12:30 PM");
  // The rank line appears only after ScoreDay. FindLocalAngler is zero-based, hence the + 1, and
  // the rank is out of 100 anglers.
  EXPECT_EQ(day2[9], "\tRank\t" + std::to_string(t.FindLocalAngler() + 1) + " of 100");
}

TEST_F(LakeInfoLinesTest, ACareerShowsBothRanksAndBadValuesShowBlank) {
  TheScreens.gameMode = GAMEMODE_CAREER;
  Tournament& t = Make(2, 1400);
  t.ScoreDay();
  TheTripConditions.weather = 7;
  TheTripConditions.waterClarity = -1;
  const Lines lines = LakeInfoLines();
  // Thirteen lines: four of weather, a spacer, five of the tournament with its rank at index 9,
  // then a spacer, the Career heading and the career rank at 12. Weather 7 and clarity -1 have no
  // name, so their values are left empty.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[1], "\tSky\t");
  EXPECT_EQ(lines[2], "\tWater Clarity\t");
  EXPECT_EQ(lines[6], "\tSpecies\tWalleye");
  EXPECT_EQ(lines[9].rfind("\tRank\t", 0), 0u);
  EXPECT_EQ(lines[10], " ");
  EXPECT_EQ(lines[11], "Career");
  EXPECT_EQ(lines[12].rfind("\tRank\t", 0), 0u);
  // No local record: no rank lines.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t.GetAngler(i)->id = 0;
  // With no angler carrying an id, both rank lines go: 13 - 2 = 11.
  EXPECT_EQ(LakeInfoLines().size(), 11u);
}

// The dialog on the layouts of the data set that the build writes beside the program.
class LakeInfoDialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    const std::filesystem::path built = std::filesystem::path(TIDEWAKE_PROGRAM).parent_path();
    for (const char* volume : {"Common.tbv", "LakeInfo.tbv"}) {
      std::error_code error;
      std::filesystem::copy_file(built / volume, std::filesystem::path(root) / volume, error);
      ASSERT_FALSE(error) << volume << " of the built data set: " << error.message();
    }
    // Online is saved here and reinstalled in TearDown because one test installs the tournament's
    // online table in its place.
    saved_ = Online;
    trip_ = TheTripConditions;
    TheTripConditions.weather = WEATHER_CLOUDY;
    TheTripConditions.waterClarity = CLARITY_CLEAR;
    TheTripConditions.airTemperature = 64;
  }
  void TearDown() override {
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    TheScreens.gameMode = GAMEMODE_FISHING_TRIP;
    TheTripConditions = trip_;
    InstallOnline(saved_);
    ScreenTest::TearDown();
  }
  // Three days, species 1 (shown as Pike) and weigh-in 1500, which reads "3:00 PM".
  Tournament& MakeTournament() {
    TheScreens.gameMode = GAMEMODE_TOURNAMENT;
    TheScreens.tournament = new Tournament;
    TheScreens.tournament->SetDays(3);
    TheScreens.tournament->Start();
    TheScreens.tournament->SetSpecies(1);
    TheScreens.tournament->weighInTime = 1500;
    return *TheScreens.tournament;
  }
  // The list's texts as the dialog shows them.
  Lines Shown() {
    Lines lines;
    // An empty result means the list widget was not found. Each row must also carry
    // TBITEM_DISABLED so the player cannot select a line, and a null text is kept as "(null)" so
    // it shows up in the comparison.
    auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(LAKEINFO_LIST, 0)));
    if (list == nullptr) return lines;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const char* text = list->GetItemText(i);
      lines.push_back(text != nullptr ? text : "(null)");
      EXPECT_NE(list->GetItemFlags(i) & TBITEM_DISABLED, 0u) << "line " << i << " can be chosen";
    }
    return lines;
  }
  TripConditions trip_;
  OnlineImports saved_{};
};

TEST_F(LakeInfoDialogTest, AFreeTripShowsTheWeatherAndCloses) {
  Lines shown;
  bool weighIn = true;
  // When runs its check once the named layout is shown, and ClickWhen then closes it. Both are
  // queued before RunLakeInfo, and ScriptDone confirms the queued steps were all used. A free trip
  // opens LakeInfo.tbi, a tournament LakeInfoT.tbi.
  When("LakeInfo.tbi", [&] {
    shown = Shown();
    weighIn = TBFindHotspot(LAKEINFO_WEIGH_IN, 0) != nullptr;
  });
  ClickWhen("LakeInfo.tbi", LAKEINFO_CLOSE);
  // The capture starts after the queueing, so only reports from the dialog's run are checked for a
  // failed load.
  ReportCapture reports;
  RunLakeInfo();
  EXPECT_TRUE(ScriptDone()) << "the trip's layout never showed";
  for (const std::string& error : reports.errors) EXPECT_EQ(error.find("Load Failed"), std::string::npos) << error;
  EXPECT_EQ(shown, (Lines{"Weather", "\tSky\tCloudy", "\tWater Clarity\tClear", "\tAir Temp\t64\xB0 "}));
  EXPECT_FALSE(weighIn) << "a free trip has no weigh-in";
  EXPECT_EQ(Depth(), 0);
}

TEST_F(LakeInfoDialogTest, ATournamentsWeighInButtonEndsTheDayAndCloses) {
  Tournament& t = MakeTournament();
  Lines shown;
  uint32_t flags = 0;
  When("LakeInfoT.tbi", [&] {
    shown = Shown();
    flags = WidgetFlags(LAKEINFO_WEIGH_IN);
  });
  ClickWhen("LakeInfoT.tbi", LAKEINFO_WEIGH_IN);
  RunLakeInfo();
  EXPECT_TRUE(ScriptDone()) << "the tournament's layout never showed";
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[6], "\tSpecies\tPike");
  EXPECT_EQ(shown[7], "\tDay\t1 of 3");
  EXPECT_EQ(shown[8], "\tWeigh-In\t3:00 PM");
  // Offline the weigh-in button is neither hidden nor disabled, and pressing it sets the
  // tournament's weigh-in flag.
  EXPECT_EQ(flags & (TBHS_HIDDEN | TBHS_DISABLED), 0u);
  EXPECT_TRUE(t.GetWeighInNow());
  EXPECT_EQ(Depth(), 0);

  // Close leaves the day running.
  delete TheScreens.tournament;
  // The first tournament was freed just above, so t must not be used from here on; MakeTournament
  // installs a fresh one.
  Tournament& u = MakeTournament();
  ClickWhen("LakeInfoT.tbi", LAKEINFO_CLOSE);
  RunLakeInfo();
  EXPECT_TRUE(ScriptDone());
  EXPECT_FALSE(u.GetWeighInNow());
}

TEST_F(LakeInfoDialogTest, OnlineTheWeighInButtonIsHidden) {
  MakeTournament();
  TheTourOnline = TourOnlineDouble{};
  TheTourOnline.online = true;
  InstallOnline(TourOnlineTable(Online));
  uint32_t flags = 0;
  When("LakeInfoT.tbi", [&] { flags = WidgetFlags(LAKEINFO_WEIGH_IN); });
  ClickWhen("LakeInfoT.tbi", LAKEINFO_CLOSE);
  RunLakeInfo();
  EXPECT_TRUE(ScriptDone());
  // Online both flags are set, and closing the dialog leaves the weigh-in flag clear.
  EXPECT_EQ(flags & (TBHS_HIDDEN | TBHS_DISABLED), TBHS_HIDDEN | TBHS_DISABLED);
  EXPECT_FALSE(TheScreens.tournament->GetWeighInNow());
}

// The clock's door 50601 (on either bar) and the key 'I' open it in every mode but a fight.
TEST_F(LakeInfoDialogTest, TheClockDoorAndItsKeyOpenItExceptDuringAFight) {
  std::string error;
  for (const char* member : {"SimLower.tbi", "SimUpper.tbi", "DepthSounder.tbi", "FightMeter.tbi"})
    ASSERT_TRUE(WriteControlsMember(member, Posix(member), error)) << error;
  ASSERT_TRUE(WriteControlsFrames(Posix("SimControls.tba"), error)) << error;
  ShowSimControls();
  ASSERT_TRUE(IsSimControlsOpen());
  const struct {
    void (*set)();
    bool opens;
  } modes[] = {{SetSimControlsFightMode, false}, {SetSimControlsDrivingMode, true}, {SetSimControlsFishingMode, true}};
  // Each opening mode expects three dialogs: one from each bar's clock button and one from the 'I'
  // key. So three check-and-close pairs are queued. In a fight none is queued, and shown must stay
  // 0.
  for (const auto& m : modes) {
    m.set();
    int shown = 0;
    if (m.opens) {
      for (int i = 0; i < 3; ++i) {
        When("LakeInfo.tbi", [&] { ++shown; });
        ClickWhen("LakeInfo.tbi", LAKEINFO_CLOSE);
      }
    }
    TheSimControls.lower->OnButton(SIM_CLOCK, TBEV_CLICKED);
    TheSimControls.upper->OnButton(SIM_CLOCK, TBEV_CLICKED);
    TBEvents.current.keyCode = 'I';
    HandleSimKeys();
    // Cleared so the key is not seen again by later key handling.
    TBEvents.current.keyCode = 0;
    EXPECT_EQ(shown, m.opens ? 3 : 0) << "mode " << GetSimControlsMode();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(Depth(), 0);
  }
  CloseSimControls();
  CloseDepthSounder();
}

}  // namespace
