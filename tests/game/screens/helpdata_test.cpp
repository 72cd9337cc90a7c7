// The help, the movies and the name tables as the program ships them: the default data set that
// the build writes beside the program (tools/gamedata/helppages.h, movies.h, invitenames.h), read
// through the game's own help screen, movie player and name tables. The golden pictures show the
// help's contents and keys pages as the player sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/screens/frontend_fixture.h"
#include "game/screens/globals.h"
#include "game/screens/help.h"
#include "game/screens/proginterface.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/tourangler.h"
#include "game/world/facetbuffer.h"
#include "toolbox/interface/html.h"
#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvideo.h"
#include "toolbox/tbvolume.h"
#include "tools/avigen/avigen.h"
#include "tools/gamedata/helppages.h"
#include "tools/gamedata/invitenames.h"
#include "tools/gamedata/movies.h"

namespace {

namespace fs = std::filesystem;

// Tags are read in lower case, their link targets too; the volumes find names case-blind.
std::string HelpDataLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

const fs::path& HelpDataBuilt() {
  static const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
  return built;
}

// The front end's world (the application's window and settings, the widgets' art of the tests),
// with the built help.
class HelpDataTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    HTMLResetForTests();
    for (const char* volume : {"Common.tbv", "Help.tbv"}) {
      std::error_code error;
      fs::copy_file(HelpDataBuilt() / volume, fs::path(root) / volume, fs::copy_options::overwrite_existing, error);
      ASSERT_FALSE(error) << volume << " of the built data set: " << error.message();
    }
  }
  void TearDown() override {
    HTMLResetForTests();
    FrontEndTest::TearDown();
  }
  // What the run reported; the tests run no engine, so the screens' tiles are not made.
  static void HelpDataNoFailures(const ReportCapture& reports) {
    for (const std::string& error : reports.errors)
      if (error.find("the engine does not run") == std::string::npos) ADD_FAILURE() << error;
    for (const std::string& failed : reports.asserts) ADD_FAILURE() << failed;
  }

  // The links of the page the view shows, in page order.
  static std::vector<HTMLLinkButton*> HelpDataLinks() {
    std::vector<HTMLLinkButton*> links;
    for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next)
      if (auto* link = dynamic_cast<HTMLLinkButton*>(h); link != nullptr && h->group == HTMLTheView().group)
        links.push_back(link);
    std::sort(links.begin(), links.end(), [](const HTMLLinkButton* a, const HTMLLinkButton* b) { return a->id < b->id; });
    return links;
  }
  static size_t HelpDataPieces() {
    size_t n = 0;
    for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next)
      if (dynamic_cast<HTMLButton*>(h) != nullptr && h->group == HTMLTheView().group) ++n;
    return n;
  }
};

TEST_F(HelpDataTest, TheContentsAndALinkedPageOpenFromTheBuiltVolumeWithoutAFailure) {
  ReportCapture reports;
  std::string first, linked;
  std::vector<std::string> targets;
  size_t pieces = 0;
  int32_t height = 0;
  When("Help.tbi", [&] {
    first = HTMLTheView().name;
    pieces = HelpDataPieces();
    for (HTMLLinkButton* link : HelpDataLinks()) targets.push_back(link->target);
    TBDrawHotspots(0, 0);
    ASSERT_NE(TheScreens.help, nullptr);
    ASSERT_NE(TheScreens.help->page, nullptr);
    ExpectGolden(*TheScreens.help->page, "built_help_contents");
    // The player clicks the boat's page.
    for (HTMLLinkButton* link : HelpDataLinks())
      if (link->target == "boat.htm") {
        link->Activate();
        break;
      }
    linked = HTMLTheView().name;
    height = HTMLGetPageHeight();
  });
  // The screen's own Close button still answers on the new page.
  ClickWhen("Help.tbi", HELP_CLOSE);
  RunHelp();
  EXPECT_TRUE(ScriptDone()) << "the help never showed";
  EXPECT_EQ(first, kHelpContents);
  EXPECT_GT(pieces, 20u) << "the contents were not built";
  EXPECT_EQ(targets.size(), 9u) << "a link for each topic";
  EXPECT_EQ(linked, "boat.htm");
  EXPECT_GT(height, 100) << "the boat's page was not laid out";
  HelpDataNoFailures(reports);
}

// Every page of the built volume opens as itself, and every link the view makes of it leads to a
// page of the volume.
TEST_F(HelpDataTest, EveryLinkOfEveryPageLeadsToAPageOfTheVolume) {
  ReportCapture reports;
  const std::vector<std::string> pages = HelpPageNames();
  ASSERT_GE(pages.size(), 11u);
  std::set<std::string> reached{HelpDataLower(kHelpContents)};
  When("Help.tbi", [&] {
    for (const std::string& page : pages) {
      SCOPED_TRACE(page);
      HTMLOpenPage(page.c_str());
      EXPECT_EQ(HTMLTheView().name, page);
      EXPECT_TRUE(HTMLHasPage());
      for (HTMLLinkButton* link : HelpDataLinks()) {
        EXPECT_TRUE(TBFileExists(link->target.c_str(), false)) << link->target;
        EXPECT_NE(link->target, HelpDataLower(kHelpMissing));
        reached.insert(link->target);
      }
    }
    // The keys as the player reads them.
    HTMLOpenPage("Keys.htm");
    TBDrawHotspots(0, 0);
    ExpectGolden(*TheScreens.help->page, "built_help_keys");
  });
  ClickWhen("Help.tbi", HELP_CLOSE);
  RunHelp();
  EXPECT_TRUE(ScriptDone());
  // Every page but the fallback is reached from another.
  for (const std::string& page : pages) {
    if (page == kHelpMissing) continue;
    EXPECT_EQ(reached.count(HelpDataLower(page)), 1u) << page << " is reached by no link";
  }
  HelpDataNoFailures(reports);
}

TEST(HelpPagesFault, NamesThePageAndTheLinkThatLeadsNowhere) {
  const std::vector<std::string> members = {"Boat.htm", "Generic.tbb", "Missing.htm", "Tidewake Help.htm"};
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> pages;
    std::vector<std::string> members;
    std::string fault;
  } cases[] = {
      {"sound", {{"Boat.htm", "<A HREF=\"Tidewake Help.htm\">Back</a> <img src=\"Generic.tbb\">"}}, members, ""},
      {"names in another case", {{"Boat.htm", "<a href=\"tidewake help.htm\">Back</a>"}}, members, ""},
      {"a dangling link",
       {{"Boat.htm", "<a href=\"Tidewake Help.htm\">Back</a>\n<a href=\"Bait.htm\">Bait</a>"}},
       members,
       "Boat.htm: the link \"Bait.htm\" leads to no page"},
      {"a missing picture",
       {{"Boat.htm", "<img src=\"Boat.tbb\">"}},
       members,
       "Boat.htm: the picture \"Boat.tbb\" is not in the help"},
      {"no contents", {}, {"Missing.htm"}, "the help has no page \"Tidewake Help.htm\""},
      {"no fallback", {}, {"Tidewake Help.htm"}, "the help has no page \"Missing.htm\""},
  };
  for (const auto& c : cases) EXPECT_EQ(HelpPagesFault(c.pages, c.members), c.fault) << c.what;
}

// ---- movies -----------------------------------------------------------------------------------

class MovieDataTest : public ScreenTest {};

// The sizes the movies are shown at: the intro fills the game's 800 x 600 window, which centres a
// movie at its own size; an award movie plays in a small frame of its screen.
struct BuiltMovie {
  fs::path path;
  int width, height;
};

std::vector<BuiltMovie> BuiltMovies() {
  std::vector<BuiltMovie> movies;
  for (const std::string& name : IntroMovieFiles()) movies.push_back({HelpDataBuilt() / name, 800, 600});
  for (const std::string& name : AwardMovieFiles()) movies.push_back({HelpDataBuilt() / "AVIs" / name, 160, 120});
  return movies;
}

// Each movie of the built data set opens in the buffer player, which takes only a movie with
// sound, at the size it is shown at, and plays.
TEST_F(MovieDataTest, EveryBuiltMovieOpensWithItsSoundTrackAtTheSizeItIsShown) {
  for (const BuiltMovie& movie : BuiltMovies()) {
    SCOPED_TRACE(movie.path.filename().string());
    ReportCapture reports;
    TBBuffer target(0, 0, TBPF_8888, false);
    std::unique_ptr<TBWinXAVIBuffer> player(TBWinXAVIBuffer::Create(&target, movie.path.string().c_str(), 0, 0, 0, 0, 0));
    ASSERT_NE(player, nullptr);
    EXPECT_NE(player->audioStream, nullptr);
    EXPECT_EQ(player->frameCount, 30);
    EXPECT_EQ(target.image.width, movie.width);
    EXPECT_EQ(target.image.height, movie.height);
    EXPECT_TRUE(player->IsPlaying());
    for (const std::string& error : reports.errors) ADD_FAILURE() << error;
  }
}

TEST(DataSetMovie, EachNameGivesItsOwnMovieAndTheSameBytesEveryTime) {
  std::set<std::vector<uint8_t>> seen;
  std::vector<std::string> names = IntroMovieFiles();
  names.insert(names.end(), AwardMovieFiles().begin(), AwardMovieFiles().end());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> first, second;
    std::string error;
    const AvigenMovie movie = DataSetMovie(name);
    ASSERT_TRUE(AvigenBuild(movie, first, error)) << error;
    ASSERT_TRUE(AvigenBuild(DataSetMovie(name), second, error)) << error;
    EXPECT_EQ(first, second);
    EXPECT_TRUE(seen.insert(first).second) << "the same movie as another";
    // A small movie: under 35 KB a frame at the intro's 800 x 600, under 10 KB at 160 x 120.
    const bool full = movie.width * movie.height > 160 * 120;
    EXPECT_LT(first.size(), full ? 1024u * 1024u : 300u * 1024u) << "a small movie";
    EXPECT_EQ(movie.pcm.size(), 3u * movie.sampleRate) << "three seconds of sound";
    EXPECT_NE(movie.frames.front(), movie.frames.back()) << "the title art moves";
  }
}

// ---- name tables ------------------------------------------------------------------------------

TEST(InviteNames, TheTablesHoldTheirCountsOfDistinctShortNames) {
  const struct {
    InviteTable table;
    size_t count;
  } cases[] = {{InviteTable::FirstNames, 400}, {InviteTable::LastNames, 200}, {InviteTable::CityNames, 200}};
  for (const auto& c : cases) {
    const std::vector<std::string> names = InviteNames(c.table);
    EXPECT_EQ(names.size(), c.count);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), c.count) << "a name twice";
    EXPECT_EQ(InviteNames(c.table), names) << "the same tables every time";
    for (const std::string& name : names) {
      EXPECT_TRUE(name.size() >= 3 && name.size() <= 31) << name;
      EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z') << name;
      EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "), std::string::npos)
          << name;
    }
  }
  // The men's names and the women's are made apart: their first entries differ in kind.
  const std::vector<std::string> first = InviteNames(InviteTable::FirstNames);
  EXPECT_NE(first[0], first[200]);
}

class InviteDataTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ForgetRivalNames();
    std::error_code error;
    fs::copy_file(HelpDataBuilt() / "LakeInvite.tbv", fs::path(root) / "LakeInvite.tbv",
                  fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << "LakeInvite.tbv of the built data set: " << error.message();
  }
  void TearDown() override {
    ForgetRivalNames();
    ScreenTest::TearDown();
  }
};

// The game reads the built tables: the last name code of each half and the last town exist, the
// first code past each table does not.
TEST_F(InviteDataTest, TheGameReadsEveryEntryOfTheBuiltTables) {
  const std::vector<std::string> first = InviteNames(InviteTable::FirstNames);
  const std::vector<std::string> last = InviteNames(InviteTable::LastNames);
  const std::vector<std::string> towns = InviteNames(InviteTable::CityNames);
  ASSERT_NE(GetRivalName(199 * 256 + 199), nullptr);
  EXPECT_STREQ(GetRivalName(199 * 256 + 199), (first[199] + " " + last[199]).c_str());
  EXPECT_STREQ(GetRivalName(399 * 256 + 0), (first[399] + " " + last[0]).c_str());
  EXPECT_STREQ(GetRivalText(3199), towns[199].c_str());
  EXPECT_EQ(GetRivalName(400 * 256), nullptr);
  EXPECT_EQ(GetRivalText(3200), nullptr);
}

}  // namespace
