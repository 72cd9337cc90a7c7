// The game started through its entry point onto a lake named by the test settings, when that
// lake's folder is broken: it reports, and plays on without a scene to draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/shell/game_run_fixture.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

namespace fs = std::filesystem;

std::string RunErrorText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A suite of its own: the runs of GameRunTest fill its time already.
class LakeRunTest : public GameRunTest {};

TEST_F(LakeRunTest, ALakeWithoutTerrainIsReportedAndTheGameRunsTenFramesMore) {
  LakeBuildParams params;
  params.name = "Test";
  params.modelTextures = folder + "/models/textures";
  params.modelFolder = folder + "/models";
  std::string error;
  ASSERT_TRUE(BuildLakeFolder(folder + "/Lakes", params, error)) << error;
  ASSERT_TRUE(fs::remove(folder + "/Lakes/Test/Test.trn"));
  GameSetup setup;
  setup.environment = {{"TIDEWAKE_DEBUG", "1"}, {"TIDEWAKE_LAKE", "Test"}, {"TIDEWAKE_FRAMES", "10"},
                       {"TIDEWAKE_FRAME_MS", "16"}};
  setup.captureErrors = true;
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  const std::string errors = RunErrorText(run.errors);
  EXPECT_NE(errors.find("Couldn't create terrain for 'Test'"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Cannot create scene"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("AddressSanitizer"), std::string::npos) << errors;
}

}  // namespace
