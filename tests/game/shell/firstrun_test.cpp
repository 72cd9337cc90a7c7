// The settings of a fresh player's first start, as the data-set builder writes them
// (tools/gamedata/firstrun.h): the game starts in a window at the stored graphic level without
// measuring the machine, and a player's own settings stay as they are.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/shell/game_run_fixture.h"
#include "tools/gamedata/firstrun.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST_F(GameRunTest, TheFirstStartOnTheBuildersSettingsIsWindowedAndDoesNotMeasure) {
  GameSetup setup;
  setup.firstRun = true;
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(LinesWith(run, "graphic benchmark").empty()) << "the machine was measured";
  EXPECT_EQ(LinesWith(run, "step graphic level"),
            std::vector<std::string>{"step graphic level: 5, stored 5"});
  // A window with its caption (the windowed style), not the full screen's plain pop-up.
  const std::vector<std::string> restored = LinesWith(run, "step restore:");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_NE(restored[0].find("style 0x86CA0000"), std::string::npos) << restored[0];
  EXPECT_EQ(LinesWith(run, "frame 2: DrawOverlays").size(), 1u);
}

// Without the builder's settings the same start measures: the trace would show it.
TEST_F(GameRunTest, AFirstStartWithoutAStoredLevelMeasures) {
  GameSetup setup;
  setup.firstRun = true;
  setup.lines = {"ini |GraphicSetting none"};
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LinesWith(run, "graphic benchmark").size(), 1u);
}

class FirstRunSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("tidewake-firstrun");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Settings() const {
    std::ifstream in(fs::path(folder_) / "Fishing.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string folder_;
};

TEST_F(FirstRunSettingsTest, OnlyTheSettingsThePlayersFileLacksAreAdded) {
  const struct {
    const char* what;
    const char* before;  // null: no file
    const char* after;
  } cases[] = {
      {"a fresh folder", nullptr, "[Game]\nFullscreen=0\n\n[tidewake]\nGraphicSetting=5\n"},
      {"the player went full screen", "[Game]\nFullscreen=1\nLastPlayer=Ann\n",
       "[Game]\nFullscreen=1\nLastPlayer=Ann\n\n[tidewake]\nGraphicSetting=5\n"},
      {"a measured level", "[TIDEWAKE]\nGraphicSetting=8\n", "[TIDEWAKE]\nGraphicSetting=8\n\n[Game]\nFullscreen=0\n"},
      {"both kept", "[Game]\nFullscreen=1\n\n[tidewake]\nGraphicSetting=2\n",
       "[Game]\nFullscreen=1\n\n[tidewake]\nGraphicSetting=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(fs::path(folder_) / "Fishing.ini");
    if (c.before != nullptr) std::ofstream(fs::path(folder_) / "Fishing.ini", std::ios::binary) << c.before;
    std::string error;
    ASSERT_TRUE(WriteFirstRunSettings(folder_, error)) << error;
    EXPECT_EQ(Settings(), c.after);
    // A second build changes nothing.
    ASSERT_TRUE(WriteFirstRunSettings(folder_, error)) << error;
    EXPECT_EQ(Settings(), c.after);
  }
}

TEST_F(FirstRunSettingsTest, AnUnwritableFileIsReported) {
  fs::create_directory(fs::path(folder_) / "Fishing.ini");
  std::string error;
  EXPECT_FALSE(WriteFirstRunSettings(folder_, error));
  EXPECT_EQ(error, "Fishing.ini: cannot store Fullscreen");
}

}  // namespace
