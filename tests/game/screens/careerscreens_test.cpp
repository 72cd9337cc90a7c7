// The career's screens through the screen harness: the setup's skill and Start, the schedule's
// lines, the awards' two pages with their movies (made by the movie generator; a missing one is
// tolerated), the season's end, and the final results' career texts.
#include "game/screens/careerscreens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/screens/career.h"
#include "game/screens/career_fixture.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/tourscreens.h"
#include "game/world/player.h"
#include "platform/debugoutput.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbvideo.h"
#include "tools/gamedata/careerdata.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/tourdata.h"

namespace {

// Fixture for the career screens; each test starts with the art, the career setup files and the
// schedule, awards, season's-end and tour final layouts written under `root`.
class CareerScreensTest : public CareerTest {
 protected:
  // The base SetUp runs first so `root` exists before anything is written into it; a failed ASSERT
  // here stops the test before its body runs.
  void SetUp() override {
    CareerTest::SetUp();
    WriteAllArt();
    std::string error;
    ASSERT_TRUE(WriteCareerSetupFiles(root, error)) << error;
    BuildGame(LayoutSource("CareerSchedule.tbi"), "CareerSchedule.tbi");
    BuildGame(LayoutSource("CareerAwards.tbi"), "CareerAwards.tbi");
    BuildGame(LayoutSource("CareerOver.tbi"), "CareerOver.tbi");
    BuildGame(LayoutSource("TourFinal.tbi"), "TourFinal.tbi");
  }
  // Recording of debug output is switched off before the base teardown, so a test that turned it
  // on does not leave it on for the next one.
  void TearDown() override {
    PlatformRecordDebugOutput(false);
    CareerTest::TearDown();
  }
  // A null text from the toolbox comes back as an empty string, so callers can compare it with
  // std::string safely.
  std::string Text(uint32_t id) {
    const char* text = TBGetEditText(id);
    return text != nullptr ? text : "";
  }
  // Counts as hidden only when both the hidden and the disabled flags are set; a widget with just
  // one of them is not hidden here.
  bool Hidden(uint32_t id) { return (WidgetFlags(id) & (TBHS_HIDDEN | TBHS_DISABLED)) == (TBHS_HIDDEN | TBHS_DISABLED); }
  // A field whose local angler lies at the place with the money.
  Tournament* Field(int32_t place, int32_t money) {
    // The tournament is allocated with new and handed to TheScreens.tournament; only the angler at
    // `place` gets id 1 and every other gets 0, and FindLocalAngler runs only after all the ids
    // are set.
    auto* t = new Tournament;
    TheScreens.tournament = t;
    t->Start();
    for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t->GetAngler(i)->id = i == place ? 1 : 0;
    t->GetAngler(place)->prizeTotal = money;
    t->FindLocalAngler();
    return t;
  }
  // A started career of the level, its schedule built.
  Career* Season(int32_t level) {
    // The skill level has to be set before StartCareer, because the started career's level follows
    // the player's skill (see the Start test, where both read 2).
    ThePlayer.skillLevel = level;
    return StartCareer();
  }
};

// ---- setup ---------------------------------------------------------------------------------

TEST_F(CareerScreensTest, SetupShowsTheLevelsNameAndCancelStartsNothing) {
  // Two levels map to each end name: 0 and 1 show Easy, 2 shows Medium, and 3 and 4 show Hard.
  const struct {
    int32_t level;
    const char* name;
  } cases[] = {{0, "Easy"}, {1, "Easy"}, {2, "Medium"}, {3, "Hard"}, {4, "Hard"}};
  for (const auto& c : cases) {
    ThePlayer.skillLevel = c.level;
    std::string shown;
    // The step runs while the setup shows; it only reads the selector's text, and a null text
    // becomes "".
    When("CareerSetup.tbi", [&] {
      const char* text = GetSelectorText(CAREERSETUP_SKILL);
      shown = text != nullptr ? text : "";
    });
    // Cancel is queued after the look, so the script reads the text first and then closes the
    // setup.
    ClickWhen("CareerSetup.tbi", CAREERSETUP_CANCEL);
    RunCareerSetup();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(shown, c.name) << c.level;
    // Cancel leaves the modal result at 0 and creates no career, for every level.
    EXPECT_EQ(TheScreens.modalResult, 0);
    EXPECT_EQ(TheScreens.career, nullptr);
  }
}

// The player starts at level 4 and the selector is moved to value 2, so every later check for 2 or
// Medium proves the selector's choice won over the stored level.
TEST_F(CareerScreensTest, StartDumpsTheSettingsSetsTheLevelAndStartsTheSeason) {
  ThePlayer.skillLevel = 4;
  PlatformRecordDebugOutput(true);
  // Anything recorded before this point is taken and thrown away, so `dump` holds only the lines
  // that Start writes.
  PlatformTakeDebugOutput();
  When("CareerSetup.tbi", [] { SelectSelectorValue(CAREERSETUP_SKILL, 2); });
  ClickWhen("CareerSetup.tbi", CAREERSETUP_START);
  RunCareerSetup();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(TheScreens.modalResult, 1);
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_CAREER);
  EXPECT_EQ(ThePlayer.skillLevel, 2);
  ASSERT_NE(TheScreens.career, nullptr);
  EXPECT_EQ(TheScreens.career->GetLevel(), 2);
  EXPECT_EQ(TheScreens.career->GetEvents(), 5);
  // Starting the season runs the schedule screen exactly once, and nothing else is recorded.
  EXPECT_EQ(TheCareerSeen.calls, std::vector<std::string>{"schedule"});
  const std::vector<std::string> dump = PlatformTakeDebugOutput();
  EXPECT_EQ(dump, (std::vector<std::string>{"\n---Career Settings---\n", "   Skill:   Medium\n"}));
}

// With no lakes Start cannot begin a season: the Generic layout comes up instead, a key press
// closes it, and Cancel then leaves the setup.
TEST_F(CareerScreensTest, StartWithoutLakesKeepsTheSetupOpen) {
  SetLakes({});
  ClickWhen("CareerSetup.tbi", CAREERSETUP_START);
  KeyWhen("Generic.tbi", 255);
  ClickWhen("CareerSetup.tbi", CAREERSETUP_CANCEL);
  RunCareerSetup();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(TheScreens.modalResult, 0);
  EXPECT_EQ(TheScreens.career, nullptr);
  // The mode stays at the fishing trip because the failed Start never switched it to career.
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_FISHING_TRIP) << "the game mode stays";
}

// ---- schedule ------------------------------------------------------------------------------

TEST_F(CareerScreensTest, TheScheduleListsTheEventsWithTheChampionshipParagraphs) {
  Career* career = Season(0);
  ASSERT_NE(career, nullptr);
  const std::vector<std::string> lines = CareerScheduleLines();
  // The 9 lines are: welcome and a blank (2), the first three events and a blank (4), then the
  // championship paragraph, a blank and the championship's own line (3).
  ASSERT_EQ(lines.size(), 2u + 4u + 3u);
  EXPECT_EQ(lines[0],
            "Welcome to the Tidewake tournament series! Place as high as you can in each tournament to earn career "
            "points throughout the season.");
  EXPECT_EQ(lines[1], " ");
  for (int32_t i = 0; i < 3; ++i) {
    const CareerEvent* e = career->GetEventRecord(i);
    // Each event line is a tab, the 1-based number with a dot and two spaces, a tab, the display
    // name, a tab, and month/day/year.
    char line[160];
    std::snprintf(line, sizeof line, "\t%d.  \t%s\t%d/%d/%d", i + 1, e->displayName, static_cast<int>(e->month),
                  static_cast<int>(e->day), static_cast<int>(e->year));
    EXPECT_EQ(lines[2 + i], line);
  }
  EXPECT_EQ(lines[5], " ");
  EXPECT_EQ(lines[6],
            "Earn enough career points to finish the season in the top ranks, and you'll qualify for the Tidewake "
            "Championship!");
  EXPECT_EQ(lines[7], " ");
  // rfind(x, 0) == 0 is a prefix test: the championship line is numbered 4 like the other event
  // lines.
  EXPECT_EQ(lines[8].rfind("\t4.  \t", 0), 0u) << lines[8];

  // The screen shows them (the paragraphs wrap into several rows) and closes with 0.
  int32_t rows = 0;
  uint32_t overrun = 0;
  When("CareerSchedule.tbi", [&] {
    // A null here means the widget is not a string list box, and the ASSERT ends the step.
    auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(CAREERSCHEDULE_LIST, 0)));
    ASSERT_NE(list, nullptr);
    rows = list->GetCount();
    overrun = list->style & TBLIST_OVERRUN;
  });
  ClickWhen("CareerSchedule.tbi", CAREERSCHEDULE_CLOSE);
  RunCareerSchedule();
  EXPECT_TRUE(ScriptDone());
  // The list holds at least 9 rows because the long paragraphs wrap across several rows.
  EXPECT_GE(rows, 9);
  EXPECT_NE(overrun, 0u);
  EXPECT_EQ(TheScreens.modalResult, 0);
}

// ---- awards and the season's end -----------------------------------------------------------

TEST(CareerTexts, CitationsAndTheFinalRank) {
  // Only places 0 to 2 have a citation; place 3 gets the empty string.
  EXPECT_NE(CareerCitation(0, "$1,000").find("You came in first place in the Tidewake championship, with a total "
                                              "purse of $1,000."),
            std::string::npos);
  EXPECT_EQ(CareerCitation(1, "$9").rfind("You came in second place", 0), 0u);
  EXPECT_EQ(CareerCitation(2, "$9").rfind("You came in third in the Tidewake Championship, with a total purse of $9.",
                                          0),
            0u);
  EXPECT_EQ(CareerCitation(3, "$9"), "");
  // For places with a citation the season's-end text is the citation; beyond those it reports a
  // one-based rank, so place 4 reads "final rank of 5".
  EXPECT_EQ(CareerOverText(1, "$9"), CareerCitation(1, "$9"));
  EXPECT_EQ(CareerOverText(4, "$12,345"),
            "You finished well in the Tidewake Championship, with a final rank of 5 and a purse of $12,345. You\x92ve "
            "done good things this season for the sport, for your skills, and for your reputation. See you again soon "
            "on the Tidewake Career Circuit!");
  // -1 stands for no local record and gives no text.
  EXPECT_EQ(CareerOverText(-1, "$0"), "") << "no place without a local record";
  const struct {
    int32_t place;
    bool figure;
    const char* name;
  } movies[] = {{0, false, "Gold.avi"}, {1, false, "Silver.avi"}, {2, false, "Bronze.avi"},
                {0, true, "FGold.avi"}, {1, true, "FSilver.avi"}, {5, true, "FBronze.avi"}};
  // The figure flag picks the F-prefixed movie; place 5 with the figure still gets FBronze.avi, so
  // places past third use the bronze movie.
  for (const auto& m : movies) EXPECT_STREQ(CareerMovieName(m.place, m.figure), m.name);
}

TEST_F(CareerScreensTest, PlaceFourOnTheSeasonsEndReadsAFinalRankOfFive) {
  // Zero-based place 4 with 12345 in prize money should read "final rank of 5" and "$12,345", with
  // the digits grouped by commas.
  Field(4, 12345);
  std::string text;
  When("CareerOver.tbi", [&] { text = Text(CAREEROVER_TEXT); });
  ClickWhen("CareerOver.tbi", CAREEROVER_CLOSE);
  RunCareerOver();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(text, CareerOverText(4, "$12,345"));
  EXPECT_NE(text.find("final rank of 5"), std::string::npos);
}

// One awards case: the place, the player's figure flag, which movie files exist on disk, the place
// label expected on the first page, and whether a movie should play.
struct AwardsCase {
  const char* name;
  int32_t place;
  int32_t figure;
  std::vector<const char*> movies;  // the movies written
  const char* placeText;
  bool plays;
};

// Runs the awards test once for each AwardsCase given in INSTANTIATE_TEST_SUITE_P.
class CareerAwardsTest : public CareerScreensTest, public ::testing::WithParamInterface<AwardsCase> {};

TEST_P(CareerAwardsTest, TwoPagesAndTheMovieOfThePlace) {
  const AwardsCase& c = GetParam();
  std::string error;
  // All six movies are written first, and the loop below deletes every file the case does not
  // name, so each case controls exactly which movies exist.
  ASSERT_TRUE(WriteCareerMovies(root + "/AVIs", error)) << error;
  // Keep only the movies the case names.
  for (const char* name : {"Gold.avi", "Silver.avi", "Bronze.avi", "FGold.avi", "FSilver.avi", "FBronze.avi"})
    if (std::find_if(c.movies.begin(), c.movies.end(), [name](const char* m) { return std::string(m) == name; }) ==
        c.movies.end())
      std::filesystem::remove(root + "/AVIs/" + name);
  // The figure flag decides whether the awards look for the F-prefixed movie or the plain one.
  ThePlayer.figure = c.figure;
  ThePlayer.SetName("Pat Angler");
  Field(c.place, 54321);
  // A snapshot of one awards page: the four texts, the hidden state of each page's widgets, and
  // whether a movie was playing.
  struct Page {
    std::string name, place, purse, citation;
    bool firstHidden = false, secondHidden = false, movie = false;
  } first, second;
  auto look = [this](Page& page) {
    page.name = Text(CAREERAWARDS_NAME);
    page.place = Text(CAREERAWARDS_PLACE);
    page.purse = Text(CAREERAWARDS_PURSE);
    page.citation = Text(CAREERAWARDS_CITATION);
    // The first page counts as hidden only when the movie, name and purse widgets are all hidden.
    page.firstHidden = Hidden(CAREERAWARDS_MOVIE) && Hidden(CAREERAWARDS_NAME) && Hidden(CAREERAWARDS_PURSE);
    page.secondHidden = Hidden(CAREERAWARDS_CITATION) && Hidden(CAREERAWARDS_SECOND);
    // A movie counts as playing only while the awards object exists and holds a movie.
    page.movie = TheCareerAwards != nullptr && TheCareerAwards->movie != nullptr;
  };
  // Look, Next, look, Next: the first Next turns to the second page and the second Next closes the
  // screen.
  When("CareerAwards.tbi", [&] { look(first); });
  ClickWhen("CareerAwards.tbi", CAREERAWARDS_NEXT);
  When("CareerAwards.tbi", [&] { look(second); });
  ClickWhen("CareerAwards.tbi", CAREERAWARDS_NEXT);
  RunCareerAwards();
  EXPECT_TRUE(ScriptDone());
  // After the screen closes the awards object is gone and no video is left in the list.
  EXPECT_EQ(TheCareerAwards, nullptr);
  EXPECT_EQ(TBVideo::List().count, 0) << "the movie is stopped";
  EXPECT_EQ(first.name, "Pat Angler");
  EXPECT_EQ(first.place, c.placeText);
  EXPECT_EQ(first.purse, "$54,321");
  EXPECT_EQ(first.citation, CareerCitation(c.place, "$54,321"));
  EXPECT_FALSE(first.firstHidden);
  EXPECT_TRUE(first.secondHidden);
  // In FigureWithoutItsMovie the figure wants FGold.avi, but only Gold.avi exists; no movie plays,
  // so the plain movie is not used in its place.
  EXPECT_EQ(first.movie, c.plays);
  EXPECT_TRUE(second.firstHidden);
  EXPECT_FALSE(second.secondHidden);
  EXPECT_EQ(TheScreens.modalResult, 0);
}

// Each instance is named by its case's name field, so a failure names the place and movie set that
// failed.
INSTANTIATE_TEST_SUITE_P(
    Places, CareerAwardsTest,
    ::testing::Values(AwardsCase{"Gold", 0, 0, {"Gold.avi"}, "1st Place", true},
                      AwardsCase{"Silver", 1, 0, {"Silver.avi"}, "2nd Place", true},
                      AwardsCase{"BronzeFigure", 2, 1, {"FBronze.avi"}, "3rd Place", true},
                      AwardsCase{"FigureWithoutItsMovie", 0, 1, {"Gold.avi"}, "1st Place", false},
                      AwardsCase{"NoMovies", 1, 0, {}, "2nd Place", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- final results in a career -------------------------------------------------------------

TEST_F(CareerScreensTest, TheFinalResultsTellTheQualificationItsFailureOrTheSeasonSoFar) {
  Career* career = Season(0);
  ASSERT_NE(career, nullptr);
  // LoadEvent sets TheScreens.tournament, which the rest of this test edits in place.
  LoadEvent();
  Tournament* t = TheScreens.tournament;
  std::snprintf(TheTripConditions.lakeDisplayName, sizeof TheTripConditions.lakeDisplayName, "Alpha Lake, XX");
  // Points fall with the index (500 - i), while weight and prize money rise with it, so ranking by
  // points and ranking by weight give different places.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    TourAngler* a = t->GetAngler(i);
    a->points = 500 - i;
    a->totalWeight = static_cast<float>(i);
    a->prizeTotal = 100 * i;
  }
  // The local angler: 13th by points, 30th by weight.
  TourAngler* local = t->GetLocalAngler();
  ASSERT_NE(local, nullptr);
  local->points = 500 - 13;
  local->totalWeight = 70.5f;
  local->prizeTotal = 2500;
  const CareerEvent* championship = career->GetEventRecord(3);
  const CareerEvent* second = career->GetEventRecord(1);
  // The expected championship clause is built from event record 3's short name and date.
  char date[64];
  std::snprintf(date, sizeof date, "on %s Lake, %u/%u/%u!", championship->shortName, championship->month,
                championship->day, championship->year);

  // Event 4 with the qualified state should give the top 10 opening and the championship's lake
  // and date.
  career->SetEvent(4);
  career->SetState(CAREER_QUALIFIED);
  std::string text = TourCareerFinalText(*career, *t);
  EXPECT_EQ(text.rfind("Your excellent tournament performances this season have placed you in the Tidewake "
                       "Circuit\x92s top 10.",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find(date), std::string::npos) << text;

  // In the not-qualified text the place is the one by points: 487 points reads as the 13th place
  // finish.
  career->SetState(CAREER_NOT_QUALIFIED);
  text = TourCareerFinalText(*career, *t);
  EXPECT_NE(text.find("your 13th place finish does not qualify you for this year\x92s Tidewake Championship"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("we\x92ll see you again"), std::string::npos);

  // With the event at 2, the next tournament named is record 1's; "Alpha Lake, XX" is shown as
  // "Alpha Lake", dropping everything from the comma.
  career->SetEvent(2);
  career->SetState(CAREER_SEASON_STANDINGS);
  text = TourCareerFinalText(*career, *t);
  EXPECT_EQ(text, std::string("You have completed the Alpha Lake Pro Series tournament in 30th place, earning 487 "
                              "career points and $2,500 for the season so far. Your next tournament is the ") +
                      second->shortName + " Lake Pro Series Tournament. Good luck!");

  // Without a local record no place is shown.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t->GetAngler(i)->id = 0;
  // With no angler carrying id 1 there is no local record, and the text is empty.
  EXPECT_EQ(TourCareerFinalText(*career, *t), "");

  // The screen: the series' title and the text.
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) t->GetAngler(i)->id = i == 7 ? 1 : 0;
  // Angler 7 is now the local one, so the screen's message is checked only up to the place,
  // because the figures after it now come from angler 7.
  std::string title, message;
  When("TourFinal.tbi", [&] {
    title = Text(TOURFINAL_TITLE);
    message = Text(TOURFINAL_MESSAGE);
  });
  ClickWhen("TourFinal.tbi", TOURFINAL_CLOSE);
  RunTourFinal();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(title, "Tidewake Series\nFinal Standings");
  EXPECT_EQ(message.rfind("You have completed the Alpha Lake Pro Series tournament in ", 0), 0u) << message;
}

}  // namespace
