// The play-through: a player's first session, played on the shipped program by the scripts beside
// this file (first.script, then second.script in the same run folder). Every shot a script takes is
// compared with its golden under game/golden/playthrough/, named after the shot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/shipped_fixture.h"
#include "picture.h"

namespace {

namespace fs = std::filesystem;

// A run's frames at most: the script's own waits end it long before, with a named step.
constexpr const char* kPlayThroughFrames = "60000";
// Two runs give the same shots bit for bit; the tolerance absorbs a renderer's or font library's
// rounding in a few pixels and no more: one letter of a typed name changes 160 to 240 pixels.
constexpr PictureTolerance kPlayThroughTolerance{8, 0.0002, false};
// What the program reports only when something failed.
constexpr const char* kPlayThroughFailures[] = {"Load Failed", "Cannot", "cannot", "not found", "runtime error",
                                                "failed", "assert: "};

std::string PlayThroughScript(const char* name) { return std::string(TIDEWAKE_PLAYTHROUGH_DIR) + "/" + name; }

// The names of the script's shots, in its order.
std::vector<std::string> PlayThroughShots(const std::string& script) {
  std::vector<std::string> shots;
  std::ifstream in(script);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string step, name;
    if (words >> step >> name && step == "shot") shots.push_back(name);
  }
  return shots;
}

class PlayThrough : public ShippedProgram {
 protected:
  // Plays the script to its end, as a player's run must end: status 0, no failed step, no failure
  // reported, every shot within tolerance of its golden.
  void Play(const char* name) {
    const std::string script = PlayThroughScript((std::string(name) + ".script").c_str());
    const std::string shots = folder + "/shots-" + name;
    fs::create_directories(shots);
    const auto began = std::chrono::steady_clock::now();
    const pid_t game = StartScriptFile(name, script, shots, {{"TIDEWAKE_FRAMES", kPlayThroughFrames}});
    ASSERT_GT(game, 0);
    const int status = WaitFor(game, std::chrono::minutes(12));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty(std::string(name) + "_seconds", std::to_string(seconds));
    std::printf("%s: %.1f s\n", name, seconds);
    std::fflush(stdout);
    const std::string log = ReadLog(name);
    ASSERT_EQ(status, 0) << log;
    EXPECT_FALSE(fs::exists(shots + "/failed.png"));
    for (const char* failure : kPlayThroughFailures) EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
    for (const std::string& shot : PlayThroughShots(script)) {
      SCOPED_TRACE(shot);
      Picture picture;
      ASSERT_TRUE(ReadPng(shots + "/" + shot + ".png", &picture)) << "no shot";
      EXPECT_TRUE(MatchesGolden(picture, "game/golden/playthrough/" + shot + ".png", kPlayThroughTolerance));
    }
  }
};

// The first session: a new angler, a trip to the first lake, a cast, the trip saved; then the
// second: the save loaded from the fishing trip screen, its livewell shown.
TEST_F(PlayThrough, AFirstSessionCastsAndSavesOnTheFirstLakeAndASecondLoadsTheSave) {
  Play("first");
  if (HasFatalFailure()) return;
  bool saved = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    saved |= entry.path().extension() == ".sav" && entry.path().filename().string().starts_with("Game");
  EXPECT_TRUE(saved) << "no saved game in the run folder";
  Play("second");
}

// A shot that differs from its golden in one region fails the comparison, which leaves the shot and
// a difference picture in the build's pictures folder. The golden's copy is compared, so that a run
// that rewrites goldens leaves the committed one alone.
TEST(PlayThroughGolden, ARegionChangedInAGoldensCopyFailsAndLeavesTheShotAndTheDifference) {
  const char* update = std::getenv("TIDEWAKE_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") GTEST_SKIP() << "the goldens are being rewritten";
  Picture golden;
  ASSERT_TRUE(ReadPng(std::string(TIDEWAKE_PLAYTHROUGH_DIR) + "/../golden/playthrough/lake.png", &golden));
  const std::string name = "tidewake-playthrough-" + std::to_string(getpid()) + "-lake";
  const std::string copy = "/tmp/" + name + ".png";
  ASSERT_TRUE(WritePng(copy, golden));
  EXPECT_TRUE(MatchesGolden(golden, copy, kPlayThroughTolerance));
  // A square of 120 pixels a side (3 % of the shot), its colours turned over.
  Picture changed = golden;
  for (int y = 200; y < 320; ++y)
    for (int x = 300; x < 420; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t& channel = changed.rgba[(static_cast<size_t>(y) * changed.width + x) * 4 + c];
        channel = static_cast<uint8_t>(255 - channel);
      }
  const std::string actual = PictureOutputPath("-tmp-" + name + "-actual.png");
  const std::string difference = PictureOutputPath("-tmp-" + name + "-difference.png");
  std::remove(actual.c_str());
  std::remove(difference.c_str());
  EXPECT_FALSE(MatchesGolden(changed, copy, kPlayThroughTolerance));
  Picture kept;
  EXPECT_TRUE(ReadPng(actual, &kept)) << actual;
  EXPECT_EQ(kept.rgba, changed.rgba);
  Picture marked;
  ASSERT_TRUE(ReadPng(difference, &marked)) << difference;
  EXPECT_EQ(marked.At(360, 260), 0xFFFF0000u) << "the changed region is marked red";
  EXPECT_NE(marked.At(100, 100), 0xFFFF0000u);
  std::remove(copy.c_str());
  std::remove(actual.c_str());
  std::remove(difference.c_str());
}

}  // namespace
