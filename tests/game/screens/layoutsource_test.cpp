#include "tools/gamedata/layoutsource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/screens/gamewidget_fixture.h"
#include "tools/gamedata/gamelayout.h"

namespace {

namespace fs = std::filesystem;

// A description refused as if read from "Test.tbi.txt": the message names the file, the line and why.
TEST(LayoutSourceTest, ARefusedDescriptionNamesTheFileAndTheLine) {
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameLayout layout;
    std::string error;
    EXPECT_FALSE(ParseLayoutSource("Test.tbi.txt", c.text, layout, error));
    EXPECT_EQ(error.rfind(c.at, 0), 0u) << "the message: " << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << "the message: " << error;
  }
}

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
  EXPECT_EQ(layout.layout.widgets.size(), 5u);
  EXPECT_EQ(layout.textFile, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0.tbt");
}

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
  for (const fs::directory_entry& entry : fs::directory_iterator(LayoutSourceFolder())) {
    const std::string file = entry.path().filename().string();
    const std::string suffix = ".tbi.txt";
    ASSERT_GT(file.size(), suffix.size()) << file;
    ASSERT_EQ(file.compare(file.size() - suffix.size(), suffix.size(), suffix), 0)
        << file << " is no layout description";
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

}  // namespace
