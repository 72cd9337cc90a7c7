// The play-through: a player's first session, played on the shipped program by the scripts beside
// this file (first.script, then second.script in the same run folder). Every shot a script takes is
// compared with its golden under game/golden/playthrough/, named after the shot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
// The test clock's step: 50 frames a second keeps the first session's casts and fight (over a
// minute and a half on the lake) within the run's time.
constexpr const char* kPlayThroughFrameMs = "20";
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
    const pid_t game = StartScriptFile(name, script, shots, {{"TIDEWAKE_FRAMES", kPlayThroughFrames}, {"TIDEWAKE_FRAME_MS", kPlayThroughFrameMs}});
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

// The first session: a new angler, a trip to the first lake, a striper caught and kept, the trip
// saved; then the second: the save loaded from the fishing trip screen, the fish in its livewell.
TEST_F(PlayThrough, AFirstSessionCastsAndSavesOnTheFirstLakeAndASecondLoadsTheSave) {
  Play("first");
  if (HasFatalFailure()) return;
  bool saved = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    saved |= entry.path().extension() == ".sav" && entry.path().filename().string().starts_with("Game");
  EXPECT_TRUE(saved) << "no saved game in the run folder";
  Play("second");
}

}  // namespace
