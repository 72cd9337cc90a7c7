// The tournament's day status, standings, final results and cheat dialog through the screen
// harness, over a tournament of the field started headless.
#include "game/screens/tourscreens.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "game/screens/alphainterface.h"
#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "game/world/application.h"
#include "game/world/lake.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/tourdata.h"

namespace {

// The fixture writes the art and builds the four tour layouts. It gives the fixture's own lake
// cloudy weather, stained water and a temperature of -3, and points TheLake at it. It starts a
// three-day tournament with weigh-in at 1400 and hands it to TheScreens.tournament. TearDown
// deletes the tournament through TheScreens and puts back every global that SetUp changed.
class TourScreensTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    // The trip conditions are saved before the display name below is overwritten, and TearDown
    // restores the copy.
    trip_ = TheTripConditions;
    BuildGame(LayoutSource("TourStatus.tbi"), "TourStatus.tbi");
    BuildGame(LayoutSource("TourStandings.tbi"), "TourStandings.tbi");
    BuildGame(LayoutSource("TourFinal.tbi"), "TourFinal.tbi");
    BuildGame(LayoutSource("TourCheat.tbi"), "TourCheat.tbi");
    // The name carries a comma on purpose: the welcome text shows only "Lake Alpha", the part
    // before the first comma.
    std::snprintf(TheTripConditions.lakeDisplayName, sizeof TheTripConditions.lakeDisplayName, "Lake Alpha, AL");
    lake_.weather = WEATHER_CLOUDY;
    lake_.waterClarity = CLARITY_STAINED;
    // A negative temperature is shown with its sign, as "Water Temp: -3\xB0".
    lake_.waterTemperature = -3;
    // The global pointer is saved before it is aimed at lake_, which dies with the fixture.
    // TearDown must restore it, or later tests would be left reading a destroyed lake.
    savedLake_ = TheLake;
    TheLake = &lake_;
    tournament = new Tournament;
    tournament->SetDays(3);
    tournament->Start();
    // In the welcome text, 1400 appears as "2:00 pm".
    tournament->weighInTime = 1400;
    TheScreens.tournament = tournament;
    // This drains the sounds played during set-up, so the checks of played.back() see only what
    // the screen played.
    TakePlayedSounds();
  }
  void TearDown() override {
    // The tournament is deleted through TheScreens, not through the member pointer, so the global
    // is what owns it. A career that a test created is freed the same way.
    delete TheScreens.tournament;
    TheScreens.tournament = nullptr;
    delete TheScreens.career;
    TheScreens.career = nullptr;
    TheLake = savedLake_;
    TheTripConditions = trip_;
    while (AlphaLevels() > 0) PopAlphaInterface();
    ScreenTest::TearDown();
  }

  // Runs a screen: `check` once it shows, then `leave` is clicked.
  void Run(const char* layout, uint32_t leave, void (*run)(), const std::function<void()>& check) {
    When(layout, check);
    ClickWhen(layout, leave);
    run();
    EXPECT_TRUE(ScriptDone());
  }
  // Both bits must be set. A widget that is only hidden, or only disabled, counts as shown.
  bool Hidden(uint32_t id) { return (WidgetFlags(id) & (TBHS_HIDDEN | TBHS_DISABLED)) == (TBHS_HIDDEN | TBHS_DISABLED); }
  std::string Text(uint32_t id) {
    const char* text = TBGetEditText(id);
    // A null edit text becomes "", so comparisons never build a string from null.
    return text != nullptr ? text : "";
  }
  // Every record a rival but the one at the index (the local player); -1 for none.
  void PlaceLocal(int32_t index) {
    // Id 1 marks the local player and 0 a rival. With -1 no index matches, so the tournament has
    // no local record. Tests mark other humans by giving any other id, such as 99.
    for (int32_t i = 0; i < TOUR_ANGLERS; ++i) tournament->GetAngler(i)->id = i == index ? 1 : 0;
  }

  // This is not owned here. TheScreens.tournament holds the same object, and TearDown deletes it
  // through that global.
  Tournament* tournament = nullptr;
  Lake lake_;
  Lake* savedLake_ = nullptr;
  TripConditions trip_;
};

// ---- status --------------------------------------------------------------------------------

TEST(TourTexts, TheWeighInHourLosesTwelveOnlyPastNoon) {
  // Twelve is taken off only when the hour is past 12. So 1230 stays "12:30", 1530 becomes "3:30",
  // and 905 gives "9:05" with no leading zero.
  const struct {
    int32_t hhmm;
    const char* text;
  } cases[] = {{1400, "2:00"}, {1500, "3:00"}, {1230, "12:30"}, {1530, "3:30"}, {905, "9:05"}};
  for (const auto& c : cases) EXPECT_STREQ(TourWeighInText(c.hhmm), c.text) << c.hhmm;
}

TEST(TourTexts, TheLakeNameIsCutAtItsFirstComma) {
  EXPECT_STREQ(TourLakeName("Lake Alpha, AL, USA"), "Lake Alpha");
  EXPECT_STREQ(TourLakeName("Lake Alpha"), "Lake Alpha");
  // A null name gives an empty string, not a crash.
  EXPECT_STREQ(TourLakeName(nullptr), "");
}

// The parameter is the species rule index. It also picks the expected sentence from the rules
// array.
class TourStatusRuleTest : public TourScreensTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(TourStatusRuleTest, TheWelcomeTellsTheDayLakeWeighInAndRule) {
  const char* rules[] = {
      "Only largemouth, smallmouth, and spotted bass over 14 oz will be counted.",
      "Only northern pike and muskie over 5 lbs will be counted.",
      "Only walleye, sauger and yellow perch over 14 oz will be counted.",
      "Only channel catfish, blue catfish, and flathead catfish over 3 lbs will be counted.",
      "Only rainbow and lake trout over 14 oz will be counted.",
      "Only panfish over 8 oz will be counted.",
      "Only white bass over 8 oz will be counted.",
  };
  tournament->SetSpecies(GetParam());
  std::string welcome;
  // The text is read inside the check, while the screen and its widgets still exist.
  Run("TourStatus.tbi", TOURSTATUS_CLOSE, RunTourStatus, [&] { welcome = Text(TOURSTATUS_WELCOME); });
  EXPECT_EQ(welcome, std::string("Welcome to Day 1 of 3 of the Lake Alpha Pro Series Tournament. Catch the best five "
                                 "fish you can before Weigh-In at 2:00 pm. ") +
                         rules[GetParam()] + " Good luck!");
}

// Range(0, 7) yields 0 to 6, one for each entry of the rules array.
INSTANTIATE_TEST_SUITE_P(Rules, TourStatusRuleTest, ::testing::Range(0, 7));

TEST_F(TourScreensTest, StatusOnDayOneShowsTheConditionsAndNoRank) {
  bool rankHidden = false, labelHidden = false, seasonHidden = false, seasonLabelHidden = false;
  std::string sky, clarity, temp;
  Run("TourStatus.tbi", TOURSTATUS_CLOSE, RunTourStatus, [&] {
    rankHidden = Hidden(TOURSTATUS_RANK);
    labelHidden = Hidden(TOURSTATUS_RANK_LABEL);
    seasonHidden = Hidden(TOURSTATUS_SEASON_RANK);
    seasonLabelHidden = Hidden(TOURSTATUS_SEASON_LABEL);
    sky = Text(TOURSTATUS_SKY);
    clarity = Text(TOURSTATUS_CLARITY);
    temp = Text(TOURSTATUS_WATER_TEMP);
  });
  EXPECT_TRUE(rankHidden);
  EXPECT_TRUE(labelHidden);
  // With no career set, the season rank stays hidden along with its label.
  EXPECT_TRUE(seasonHidden) << "outside a career";
  EXPECT_TRUE(seasonLabelHidden);
  EXPECT_EQ(sky, "Sky: Cloudy");
  EXPECT_EQ(clarity, "Water Clarity: Stained");
  EXPECT_EQ(temp, "Water Temp: -3\xB0");
  // Closing the status screen leaves modalResult at 0.
  EXPECT_EQ(TheScreens.modalResult, 0);
}

TEST_F(TourScreensTest, StatusOnALaterDayShowsTheRankAndInACareerTheSeasonRank) {
  // Scoring the first day moves the tournament to day 2, where a rank exists. The ASSERT stops the
  // test if it did not.
  tournament->ScoreDay();
  ASSERT_EQ(tournament->GetDay(), 2);
  // The career is what makes the season rank appear. TearDown deletes it.
  TheScreens.career = new Career;
  tournament->GetLocalAngler()->totalWeight = 1000.0f;  // first by weight
  std::string rank, season;
  bool rankHidden = true, seasonHidden = true;
  Run("TourStatus.tbi", TOURSTATUS_CLOSE, RunTourStatus, [&] {
    rank = Text(TOURSTATUS_RANK);
    season = Text(TOURSTATUS_SEASON_RANK);
    rankHidden = Hidden(TOURSTATUS_RANK);
    seasonHidden = Hidden(TOURSTATUS_SEASON_RANK);
  });
  EXPECT_FALSE(rankHidden);
  EXPECT_FALSE(seasonHidden);
  EXPECT_EQ(rank, "1 of 100");
  EXPECT_FALSE(season.empty());
  // The season position depends on the career's own standings, so only the " of 100" suffix is
  // checked.
  EXPECT_NE(season.find(" of 100"), std::string::npos);
}

TEST_F(TourScreensTest, StatusWithBadConditionsAndNoLocalRecordShowsBlanks) {
  tournament->ScoreDay();
  // Weather 7 and clarity -1 are values the screen has no name for, so each label ends with
  // nothing after its colon.
  lake_.weather = 7;
  lake_.waterClarity = -1;
  PlaceLocal(-1);
  // Rank starts as "x", so an empty result proves the screen wrote the field.
  std::string sky, clarity, rank = "x";
  Run("TourStatus.tbi", TOURSTATUS_CLOSE, RunTourStatus, [&] {
    sky = Text(TOURSTATUS_SKY);
    clarity = Text(TOURSTATUS_CLARITY);
    rank = Text(TOURSTATUS_RANK);
  });
  EXPECT_EQ(sky, "Sky: ");
  EXPECT_EQ(clarity, "Water Clarity: ");
  EXPECT_EQ(rank, "");
}

// ---- standings -----------------------------------------------------------------------------

struct StandingsRows {
  std::vector<std::string> texts;
  std::vector<int32_t> flags;
  std::string header, title;
  // A value of -1 is left when the list widget was not found.
  int32_t top = -1;
};

// This reads the standings list's row texts and row flags, its scroll position, the single-row
// header and the title. When the list is missing it returns empty rows and -1.
StandingsRows ReadStandings() {
  StandingsRows rows;
  auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(TOURSTANDINGS_LIST, 0)));
  if (list == nullptr) return rows;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    rows.texts.push_back(list->GetItemText(i));
    // A row without an item records -1, so it cannot be mistaken for a row with flags of 0.
    rows.flags.push_back(list->GetItem(i) != nullptr ? static_cast<int32_t>(list->GetItem(i)->flags) : -1);
  }
  rows.top = static_cast<int32_t>(list->GetScrollValue());
  auto* header = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(TOURSTANDINGS_HEADER, 0)));
  // The header is taken only when it holds exactly one row, and is "" otherwise.
  rows.header = header != nullptr && header->GetCount() == 1 ? header->GetItemText(0) : "";
  const char* title = TBGetEditText(TOURSTANDINGS_TITLE);
  rows.title = title != nullptr ? title : "";
  return rows;
}

TEST_F(TourScreensTest, DayStandingsNumberTheRowsAndMarkTheHumans) {
  PlaceLocal(41);
  tournament->GetAngler(7)->id = 99;  // another human
  // Every angler gets the same position, 57, yet rows still read 1 to 100. The rank shown comes
  // from the row's index, not from this field.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) tournament->GetAngler(i)->position = 57;
  TourAngler* local = tournament->GetAngler(41);
  local->fishCount = 4;
  local->totalWeight = 12.5f;
  StandingsRows rows;
  const int layersBefore = Layers();
  Run("TourStandings.tbi", TOURSTANDINGS_CLOSE, RunTourStandings, [&] { rows = ReadStandings(); });
  ASSERT_EQ(rows.texts.size(), 100u);
  for (int32_t i = 0; i < 100; ++i)
    EXPECT_EQ(rows.texts[i].substr(0, rows.texts[i].find('\t')), std::to_string(i + 1) + "   ") << i;
  // A weight of 12.5 shows as "12 - 08": 12 whole pounds, and 0.5 × 16 = 8 ounces, padded to two
  // digits.
  EXPECT_EQ(rows.texts[41], std::string("42   \t") + local->GetName() + "\t" + local->GetHomeTown() + "\t4\t12 - 08");
  // Only the low three bits are compared. Across these tests, 0 marks a rival, 1 the local row and
  // 4 another human.
  EXPECT_EQ(rows.flags[8] & 0x7, 0) << "a rival's row has no look of its own";
  EXPECT_EQ(rows.flags[7] & 0x7, 4) << "another human's row";
  EXPECT_EQ(rows.header, "Rank\tName\tHometown\t# of Fish\tWeight") << "the headings stand in the rows' columns";
  EXPECT_EQ(TakePlayedSounds().back(), TOURSTANDINGS_SOUND_MIDDLE);
  // Closing the screen does not pop its layer, so the count is one higher than before.
  EXPECT_EQ(Layers(), layersBefore + 1) << "the standings' layer stays until the tournament pops it";
}

// Online, showing the standings takes back the player's ready flag and the serial's low byte.
TEST_F(TourScreensTest, OnlineStandingsClearTheReadyFlagAndTheSerialsLowByte) {
  // The real online imports are saved here and reinstalled at the end, after both passes.
  const OnlineImports saved = Online;
  for (const bool online : {false, true}) {
    // The double is reset on each pass, so calls from the offline pass are not counted in the
    // online one.
    TheTourOnline = TourOnlineDouble{};
    TheTourOnline.online = online;
    InstallOnline(TourOnlineTable(saved));
    // Online, the low byte is cleared and 0x12345678 becomes 0x12345600. Offline, the serial is
    // left as it was.
    tournament->serial = 0x12345678u;
    Run("TourStandings.tbi", TOURSTANDINGS_CLOSE, RunTourStandings, [] {});
    // The flag clear must happen exactly once per online showing.
    const bool cleared = std::count(TheTourOnline.calls.begin(), TheTourOnline.calls.end(), "ClearMyStatusFlags 1") == 1;
    EXPECT_EQ(cleared, online) << online;
    EXPECT_EQ(tournament->serial, online ? 0x12345600u : 0x12345678u) << online;
    while (AlphaLevels() > 0) PopAlphaInterface();
  }
  InstallOnline(saved);
}

TEST_F(TourScreensTest, StandingsHumanRowsKeepTheirLooksUnderThePointer) {
  PlaceLocal(41);
  tournament->GetAngler(43)->id = 99;  // another human, shown with the local row
  StandingsRows before, after;
  When("TourStandings.tbi", [&] { before = ReadStandings(); });
  // The press lands on the list between the two readings, so the second reading shows the flags
  // after the pointer has been over the rows.
  ClickWhen("TourStandings.tbi", TOURSTANDINGS_LIST);  // the pointer comes over the rows and presses
  When("TourStandings.tbi", [&] { after = ReadStandings(); });
  ClickWhen("TourStandings.tbi", TOURSTANDINGS_CLOSE);
  RunTourStandings();
  EXPECT_TRUE(ScriptDone());
  // The same looks are required both before and after the press.
  for (const StandingsRows* rows : {&before, &after}) {
    ASSERT_EQ(rows->flags.size(), 100u);
    EXPECT_EQ(rows->flags[41] & 0x7, 1) << "the local row";
    EXPECT_EQ(rows->flags[43] & 0x7, 4) << "another human's row";
    EXPECT_EQ(rows->flags[42] & 0x7, 0) << "a rival's row";
  }
}

TEST_F(TourScreensTest, FinalStandingsAddTheWinnings) {
  PlaceLocal(0);
  TourAngler* local = tournament->GetAngler(0);
  local->fishCount = 3;
  local->totalWeight = 7.25f;
  local->prize = 12345;
  // Past the last day.
  while (!tournament->IsOver()) tournament->ScoreDay();
  // Scoring can reorder the anglers, so the local row is found again instead of assuming index 0.
  const int32_t row = tournament->FindLocalAngler();
  local = tournament->GetAngler(row);
  StandingsRows rows;
  Run("TourStandings.tbi", TOURSTANDINGS_CLOSE, RunTourStandings, [&] { rows = ReadStandings(); });
  ASSERT_EQ(rows.texts.size(), 100u);
  // Pounds are truncated and the fraction becomes ounces. For example, 7.25 gives 7 and 0.25 × 16
  // = 4, printed "7 - 04".
  int32_t pounds = static_cast<int32_t>(local->totalWeight);
  int32_t ounces = static_cast<int32_t>((local->totalWeight - pounds) * 16.0f);
  char expect[256];
  std::snprintf(expect, sizeof expect, "%d   \t%s\t%s\t%d\t%d - %02d\t%s", row + 1, local->GetName(), local->GetHomeTown(),
                local->fishCount, pounds, ounces, FormatMoney(local->prize));
  EXPECT_EQ(rows.texts[row], expect);
  EXPECT_EQ(rows.title, "Final Standings");
  EXPECT_EQ(rows.header, "Rank\tName\tHometown\tFish\tWeight\tWinnings");
}

TEST_F(TourScreensTest, TheStandingsSoundFollowsTheLocalRow) {
  const struct {
    int32_t row;
    int32_t sound;
  } cases[] = {{0, 3143}, {4, 3143}, {5, 3142}, {39, 3142}, {40, 3141}, {90, 3141}, {91, 3140}, {99, 3140}, {-1, 3140}};
  for (const auto& c : cases) EXPECT_EQ(TourStandingsSound(c.row), c.sound) << c.row;
  // One case from each band is run through the screen itself, not only through TourStandingsSound.
  for (const auto& c : {cases[0], cases[2], cases[6], cases[8]}) {
    PlaceLocal(c.row);
    StandingsRows rows;
    Run("TourStandings.tbi", TOURSTANDINGS_CLOSE, RunTourStandings, [&] { rows = ReadStandings(); });
    const std::vector<int> played = TakePlayedSounds();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back(), c.sound) << c.row;
    // With a local row, top is compared to itself, so only the -1 case is really checked: there
    // the list must stay at 0.
    EXPECT_EQ(rows.top, c.row < 0 ? 0 : rows.top) << "without a local row the list stays at the top";
  }
}

// The standings open on a full page that holds the local row, wherever it stands (the last row
// too), and the bar beside them reaches every other row.
TEST_F(TourScreensTest, TheStandingsOpenOnAFullPageHoldingTheLocalRow) {
  // The rows tested cover the first row, one near the top, the middle, and two at the very end.
  for (const int32_t row : {0, 6, 50, 93, 99}) {
    PlaceLocal(row);
    int32_t top = -1, page = 0, count = 0;
    bool barDrivesList = false;
    Run("TourStandings.tbi", TOURSTANDINGS_CLOSE, RunTourStandings, [&] {
      auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(TOURSTANDINGS_LIST, 0)));
      ASSERT_NE(list, nullptr);
      top = static_cast<int32_t>(list->GetScrollValue());
      // The page is the number of whole rows that fit: the list's height divided by one row's
      // height.
      page = list->height / list->GetItemHeight(0);
      count = list->GetCount();
      auto* bar = dynamic_cast<TBIScrollBar*>(TBFindButton(TOURSTANDINGS_SCROLL));
      // The scroll bar counts only when its buddy is this very list.
      barDrivesList = bar != nullptr && bar->buddy == list;
    });
    ASSERT_GT(page, 1) << row;
    EXPECT_EQ(count, TOUR_ANGLERS) << row;
    EXPECT_LE(top, row) << row;
    EXPECT_LT(row, top + page) << row;
    // A local row of 99 with a 10-row page must open at top 90, not scroll down to row 99 alone.
    EXPECT_LE(top + page, count) << "a page of rows, not the last row alone: " << row;
    EXPECT_TRUE(barDrivesList) << row;
  }
}

// ---- final results -------------------------------------------------------------------------

TEST(TourTexts, TheFinalCommentsChangeAtTheirBands) {
  const struct {
    int32_t place;  // 1-based
    int band;
  } cases[] = {{1, 0}, {2, 1}, {8, 1}, {9, 2}, {44, 2}, {45, 3}, {74, 3}, {75, 4}, {100, 4}};
  const char* starts[] = {"No one can doubt", "Your finish proves", "You're well on your way",
                          "You're within striking", "With a little more practice"};
  for (const auto& c : cases)
    EXPECT_EQ(std::string(TourFinalComment(c.place - 1)).rfind(starts[c.band], 0), 0u) << c.place;
}

TEST_F(TourScreensTest, FinalResultsTellThePlaceFishWeightAndWinnings) {
  PlaceLocal(20);
  TourAngler* local = tournament->GetAngler(20);
  local->fishCount = 9;
  // 20.75 pounds reads "20 lb - 12 oz", because 0.75 × 16 = 12.
  local->totalWeight = 20.75f;
  local->prize = 1500;
  std::snprintf(TheTripConditions.lakeDisplayName, sizeof TheTripConditions.lakeDisplayName, "Lake Bravo");
  std::string title, message;
  Run("TourFinal.tbi", TOURFINAL_CLOSE, RunTourFinal, [&] {
    title = Text(TOURFINAL_TITLE);
    message = Text(TOURFINAL_MESSAGE);
  });
  EXPECT_EQ(title, "Lake Bravo\nPro Series Final Standings") << "a name without a comma is shown whole";
  // Index 20 is reported as "21st", followed by the comment for that same index.
  EXPECT_EQ(message, std::string("You came in 21st with 9 fish totaling 20 lb - 12 oz and winnings of $1,500. ") +
                         TourFinalComment(20));
}

TEST_F(TourScreensTest, FinalResultsWithoutALocalRecordTellNoPlace) {
  PlaceLocal(-1);
  std::string message = "x";
  Run("TourFinal.tbi", TOURFINAL_CLOSE, RunTourFinal, [&] { message = Text(TOURFINAL_MESSAGE); });
  // Starting from "x" shows that the screen cleared the message rather than leaving the field
  // untouched.
  EXPECT_EQ(message, "");
}

// ---- cheat ---------------------------------------------------------------------------------

class TourCheatTest : public TourScreensTest {
 protected:
  void SetUp() override {
    TourScreensTest::SetUp();
    ASSERT_NE(TheApplication, nullptr);
    TheApplication->settings.Open(Win("Fishing.ini").c_str());
  }
  // The "unset" default tells a missing key apart from any stored value.
  std::string Stored() { return TheApplication->settings.ReadString("Tournament", "Cheat", "unset"); }
};

TEST_F(TourCheatTest, TheValueIsKeptInRangeOrUnset) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {{"100", "-1"}, {"-5", "-1"}, {"42", "42"}, {"0", "0"}, {"99", "99"}, {"abc", "-1"}};
  for (const auto& c : cases) {
    // The stored value is reset to 7 on each pass, so the field must show "7" every time before
    // the new text is typed.
    TheApplication->settings.WriteString("Tournament", "Cheat", "7");
    std::string shown;
    When("TourCheat.tbi", [&] {
      shown = Text(TOURCHEAT_VALUE);
      TBSetEditText(TOURCHEAT_VALUE, c.typed, 0);
    });
    ClickWhen("TourCheat.tbi", TOURCHEAT_OK);
    RunTourCheat();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(shown, "7");
    EXPECT_EQ(Stored(), c.stored) << c.typed;
  }
}

// A stored 150 is out of range, so the field shows "-1". An empty field then writes nothing, and
// 150 stays in the file.
TEST_F(TourCheatTest, AnEmptyFieldWritesNothingAndAStoredValueOutOfRangeShowsUnset) {
  TheApplication->settings.WriteString("Tournament", "Cheat", "150");
  std::string shown;
  When("TourCheat.tbi", [&] {
    shown = Text(TOURCHEAT_VALUE);
    TBSetEditText(TOURCHEAT_VALUE, "", 0);
  });
  ClickWhen("TourCheat.tbi", TOURCHEAT_OK);
  RunTourCheat();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(shown, "-1");
  EXPECT_EQ(Stored(), "150");
}

TEST_F(TourCheatTest, NoDialogWithoutATournament) {
  delete TheScreens.tournament;
  TheScreens.tournament = nullptr;
  RunTourCheat();
  // No script is queued here. With no tournament, RunTourCheat returns without pushing any screen.
  EXPECT_EQ(Depth(), 0);
}

}  // namespace
