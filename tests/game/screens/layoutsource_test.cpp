/*
 * Tests the layout description reader and parser. ParseLayoutSource turns a description's text
 * into a GameLayout, or refuses it with a message that starts with the file name and line.
 * ReadLayoutSource and LayoutSource fetch a description by layout name, and WriteLayoutFromSource
 * builds a layout file from it. The folder tests walk every file in LayoutSourceFolder and drop
 * ".txt" to get the layout name. They check that each file builds, and that each widget's id lies
 * in its screen's block.
 */
#include "tools/gamedata/layoutsource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "game/screens/gamewidget_fixture.h"
#include "tools/gamedata/gamelayout.h"

namespace {

namespace fs = std::filesystem;

// A description refused as if read from "Test.tbi.txt": the message names the file, the line and why.
TEST(LayoutSourceTest, ARefusedDescriptionNamesTheFileAndTheLine) {
  // Each case has a label for the trace, a description's text, the prefix the message must start
  // with, and a piece of the reason it must contain.
  const struct {
    const char* what;
    const char* text;
    const char* at;   // the message's start
    const char* why;  // a part of its reason
  } cases[] = {
      {"an unknown widget type", "widget 65 id=100 border=1\nwidget 99 id=101\n", "Test.tbi.txt:2: ",
       "unknown widget type 99"},
      {"an id used twice", "widget 65 id=100 border=1\nwidget 66 id=101\n# the same id again\nwidget 66 id=101 x=90\n",
       "Test.tbi.txt:4: ", "id 101 is used twice"},
      {"a reserved id", "widget 65 id=100 border=1\nwidget 66 id=16\n", "Test.tbi.txt:2: ", "id 16 is reserved"},
      {"a font the data set does not make", "widget 65 id=100\n\nwidget 13 id=101 font=\"Comic48.tbf\"\n",
       "Test.tbi.txt:3: ", "the font \"Comic48.tbf\" is not made by the data set"},
      {"a game widget's font the data set does not make", "widget 66 id=101 font=\"Courier9.tbf\" caption=\"OK\"\n",
       "Test.tbi.txt:1: ", "the font \"Courier9.tbf\" is not made"},
      {"a bitmap set the data set does not make", "# the bar\nbitmaps Nowhere.tba\nwidget 0 id=100\n",
       "Test.tbi.txt:2: ", "the bitmap set \"Nowhere.tba\" is not made"},
      {"a list file's name of 32 characters",
       "widget 65 id=100\nwidget 67 id=101 list=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ01.txt\"\n", "Test.tbi.txt:2: ",
       "the list \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01.txt\" is longer than 31 characters"},
      {"a font's name of 32 characters", "widget 13 id=100 font=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ01.tbf\"\n",
       "Test.tbi.txt:1: ", "is longer than 31 characters"},
      {"a bitmap set's name of 32 characters", "widget 0 id=100\nbitmaps ABCDEFGHIJKLMNOPQRSTUVWXYZ01.tba\n",
       "Test.tbi.txt:2: ", "the bitmap set \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01.tba\" is longer than 31 characters"},
      {"a text file's name of 32 characters", "widget 0 id=100\n\ntextfile ABCDEFGHIJKLMNOPQRSTUVWXYZ01.tbt\n",
       "Test.tbi.txt:3: ", "the text file \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01.tbt\" is longer than 31 characters"},
      {"an unknown field", "widget 66 id=100 colour=3\n", "Test.tbi.txt:1: ", "colour"},
  };
  // Every case parses into a fresh layout and error string, so nothing one case leaves behind is
  // seen by the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameLayout layout;
    std::string error;
    EXPECT_FALSE(ParseLayoutSource("Test.tbi.txt", c.text, layout, error));
    // rfind with position 0 can only match at the start, so it yields 0 just when the message
    // begins with the prefix. For example, "Test.tbi.txt:2: unknown widget type 99" against
    // "Test.tbi.txt:2: " gives 0.
    EXPECT_EQ(error.rfind(c.at, 0), 0u) << "the message: " << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << "the message: " << error;
  }
}

// The 27 characters "ABCDEFGHIJKLMNOPQRSTUVWXYZ0" plus a four-character suffix make 31, the
// longest accepted; the refused cases above add one more character for 32. The fonts and the
// bitmap set named here are ones the data set makes.
TEST(LayoutSourceTest, NamesOf31CharactersAndTheArtTheBuilderMakesAreTaken) {
  // 31 characters fill a volume member's name.
  const char* text =
      "bitmaps SimControls.tba\n"
      "widget 65 id=100 border=1\n"
      "widget 67 id=101 list=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0.txt\"\n"
      "widget 13 id=102 font=\"Arial22.tbf\"\n"
      "widget 13 id=103 font=\"Arial20.tbf\"\n"
      "widget 13 id=104\n"
      "textfile ABCDEFGHIJKLMNOPQRSTUVWXYZ0.tbt\n";
  GameLayout layout;
  std::string error;
  EXPECT_TRUE(ParseLayoutSource("Test.tbi.txt", text, layout, error)) << error;
  // Only the five widget lines become widgets; the bitmaps and textfile lines add none.
  EXPECT_EQ(layout.layout.widgets.size(), 5u);
  EXPECT_EQ(layout.textFile, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.tbt");
}

// For a layout with no description, reading fails and the reason contains the path
// LayoutSourceFile gives, while LayoutSource returns an empty string instead of failing.
TEST(LayoutSourceTest, AMissingDescriptionIsNamedInTheReason) {
  std::string text, error;
  EXPECT_FALSE(ReadLayoutSource("NoSuchScreen.tbi", text, error));
  EXPECT_NE(error.find(LayoutSourceFile("NoSuchScreen.tbi")), std::string::npos) << error;
  EXPECT_TRUE(LayoutSource("NoSuchScreen.tbi").empty());
}

class LayoutSourceFilesTest : public GameWidgetTest {};

// Every description kept with the builder passes its checks and builds into a layout file.
TEST_F(LayoutSourceFilesTest, EveryDescriptionFileBuildsItsLayout) {
  int count = 0;
  // Every entry in the folder must be a description; any other file stops the test at the checks
  // below.
  for (const fs::directory_entry& entry : fs::directory_iterator(LayoutSourceFolder())) {
    const std::string file = entry.path().filename().string();
    const std::string suffix = ".tbi.txt";
    // Requiring a longer name keeps the compare offset from going below zero and leaves a
    // non-empty name before the suffix.
    ASSERT_GT(file.size(), suffix.size()) << file;
    ASSERT_EQ(file.compare(file.size() - suffix.size(), suffix.size(), suffix), 0)
        << file << " is no layout description";
    // Only ".txt" is dropped, so "Livewell.tbi.txt" becomes "Livewell.tbi", the name the writer
    // and the id table use.
    const std::string name = file.substr(0, file.size() - 4);
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_TRUE(WriteLayoutFromSource(name, Posix(name), error)) << error;
    EXPECT_TRUE(fs::file_size(Posix(name)) > 0);
    ++count;
  }
  // The front end, the bars and overlays, a catch, the trip, tournaments, careers, saved games, the
  // message box, online play's popups and the multiplayer screens.
  EXPECT_GE(count, 52);
}

// Each screen's widgets, decorative ones included, take ids of the screen's own block, so that no
// two screens open together share one; the credits' items stay below the message box's 9000.
TEST(LayoutSourceTest, EveryWidgetTakesAnIdOfItsScreensBlock) {
  // Both bounds are inclusive.
  struct Block {
    uint32_t first, last;
  };
  // Some layouts share a block: the LakeInfo pair, the PlayerInfo pair, the SystemMenu pair, the
  // four lobbies, and the two sim bars, whose block runs to 50602. A file in the folder with no
  // entry here fails at the find below.
  const std::map<std::string, Block> blocks = {
      {"Background.tbi", {35000, 35099}},      {"Brackwen.tbi", {30000, 30099}},
      {"CareerAwards.tbi", {26500, 26599}},    {"CareerOver.tbi", {26400, 26499}},
      {"CareerSchedule.tbi", {26300, 26399}},  {"CareerSetup.tbi", {14000, 14099}},
      {"Chat.tbi", {60000, 60009}},            {"ChatEntry.tbi", {60010, 60019}},
      {"Credits.tbi", {8800, 8999}},           {"CutLine.tbi", {32000, 32099}},
      {"DepthSounder.tbi", {22000, 22099}},    {"Fading.tbi", {32900, 32999}},
      {"FightMeter.tbi", {24000, 24099}},      {"FishCaught.tbi", {25000, 25099}},
      {"FishingTrip.tbi", {12000, 12099}},     {"GameLoad.tbi", {17000, 17099}},
      {"GameSave.tbi", {16000, 16099}},        {"Generic.tbi", {9000, 9099}},
      {"Help.tbi", {31000, 31099}},            {"LakeInfo.tbi", {21000, 21099}},
      {"LakeInfoT.tbi", {21000, 21099}},       {"LakeMap.tbi", {28000, 28099}},
      {"Livewell.tbi", {27000, 27099}},        {"Loading.tbi", {29000, 29099}},
      {"LocationSnapShot.tbi", {46000, 46099}}, {"MPLanHost.tbi", {33150, 33199}},
      {"MPLanSelect.tbi", {33100, 33149}},     {"MPLobbyHostTour.tbi", {33200, 33299}},
      {"MPLobbyHostTrip.tbi", {33200, 33299}}, {"MPLobbyJoinTour.tbi", {33200, 33299}},
      {"MPLobbyJoinTrip.tbi", {33200, 33299}}, {"MPPassword.tbi", {33400, 33499}},
      {"MPRemoteWait.tbi", {33500, 33599}},    {"MPSetup.tbi", {33000, 33099}},
      {"MPWaiting.tbi", {33300, 33399}},       {"MainMenu.tbi", {10000, 10099}},
      {"Multiplayer.tbi", {23000, 23099}},     {"Options.tbi", {15000, 15099}},
      {"PlayerInfo.tbi", {11000, 11099}},      {"PlayerInfoE.tbi", {11000, 11099}},
      {"QuickMessage.tbi", {44000, 44099}},    {"RecordBook.tbi", {20000, 20099}},
      {"SimLower.tbi", {50000, 50602}},        {"SimUpper.tbi", {50000, 50602}},
      {"SystemMenu.tbi", {18000, 18099}},      {"SystemMenuT.tbi", {18000, 18099}},
      {"Tacklebox.tbi", {19000, 19099}},       {"TourCheat.tbi", {26900, 26999}},
      {"TourFinal.tbi", {26200, 26299}},       {"TourSetup.tbi", {13000, 13099}},
      {"TourStandings.tbi", {26100, 26199}},   {"TourStatus.tbi", {26000, 26099}},
  };
  for (const fs::directory_entry& entry : fs::directory_iterator(LayoutSourceFolder())) {
    const std::string file = entry.path().filename().string();
    const std::string name = file.substr(0, file.size() - 4);
    SCOPED_TRACE(file);
    const auto block = blocks.find(name);
    ASSERT_NE(block, blocks.end()) << "a layout without a block of ids";
    std::string text, error;
    GameLayout layout;
    // The description is read by layout name but parsed under the full file name, so any refusal
    // reads like those in the first test.
    ASSERT_TRUE(ReadLayoutSource(name, text, error)) << error;
    ASSERT_TRUE(ParseLayoutSource(file, text, layout, error)) << error;
    for (const LayoutbuildWidget& w : layout.layout.widgets) {
      // Field 0 is taken as the widget's id. It is widened to int64_t so it compares with the
      // uint32_t bounds without a sign mix-up, and line shows which widget is out of its block.
      const int64_t id = w.fields.at(0);
      EXPECT_GE(id, block->second.first) << "line " << w.line;
      EXPECT_LE(id, block->second.last) << "line " << w.line;
    }
  }
}

}  // namespace
