// The play-through: a player's first session, played on the shipped program by the scripts beside
// this file (first.script, then second.script in the same run folder). Every shot a script takes is
// compared with its golden under game/golden/playthrough/, named after the shot, and a run that
// made any report (an error report or a failed assertion, through the program's report sink)
// fails, naming each. The first session is then played again on a fresh install: its shots must
// equal the first time's, bit for bit. Each run is a test of its own, run as a CTest entry of its
// own (tests.cmake orders them): the runs' folders lie in TIDEWAKE_PLAYTHROUGH_WORK, in the build,
// where the later runs find the first's and a run that is killed leaves them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// What the sanitizers write to the log; the program's own failures come through its report file.
constexpr const char* kPlayThroughFailures[] = {"runtime error", "AddressSanitizer", "LeakSanitizer"};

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

// Empty when every shot of `shots` has the same size and pixels in both folders; else which shot
// differs first, and where.
std::string PlayThroughFirstDifference(const std::string& one, const std::string& other,
                                       const std::vector<std::string>& shots) {
  for (const std::string& shot : shots) {
    Picture a, b;
    if (!ReadPng(one + "/" + shot + ".png", &a)) return shot + ": no shot in " + one;
    if (!ReadPng(other + "/" + shot + ".png", &b)) return shot + ": no shot in " + other;
    if (a.width != b.width || a.height != b.height)
      return shot + ": " + std::to_string(a.width) + " x " + std::to_string(a.height) + " against " +
             std::to_string(b.width) + " x " + std::to_string(b.height);
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
      if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) == 0) continue;
      if (differing++ == 0) first = i / 4;
    }
    if (differing > 0)
      return shot + ": " + std::to_string(differing) + " pixels differ, the first at (" +
             std::to_string(first % a.width) + ", " + std::to_string(first / a.width) + ")";
  }
  return "";
}

// A saved trip's game clock: real milliseconds since 06:00, the game's hours passing at 8 to 1.
// 5,846,000 ms is 18:59:28; the day ends at 19:00, four seconds later.
constexpr uint32_t kLateInTheDayMs = 5846000;

// Sets the game clock of the saved trip `file` to `ms`: its u32 follows the version byte, the
// description and its end, the skill byte, the 84-byte trip record and three lake values
// (game/screens/savegame.h). False when the file is shorter.
bool MoveSavedTripClock(const fs::path& file, uint32_t ms) {
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  std::string description;
  char version = 0;
  if (!bytes.get(version) || !std::getline(bytes, description, '\0')) return false;
  const std::streamoff clock = 1 + static_cast<std::streamoff>(description.size()) + 1 + 1 + 84 + 3;
  const char little[4] = {static_cast<char>(ms), static_cast<char>(ms >> 8), static_cast<char>(ms >> 16),
                          static_cast<char>(ms >> 24)};
  bytes.seekp(clock);
  return static_cast<bool>(bytes.write(little, sizeof little));
}

class PlayThrough : public ShippedProgram {
 protected:
  // The runs' folders are kept for the later runs: the first install's, and the fresh one's.
  void SetUp() override { keepFolders = true; }

  // Makes `name` under the work folder the test's folder; afresh, or as the earlier run left it.
  void UseFolder(const char* name, bool fresh) {
    folder = std::string(TIDEWAKE_PLAYTHROUGH_WORK) + "/" + name;
    if (fresh) fs::remove_all(folder);
    fs::create_directories(folder);
    runFolderReady = !fresh;
  }

  // Plays the script to its end, as a player's run must end: status 0, no failed step, no failure
  // reported, every shot within tolerance of its golden.
  void Play(const char* name) {
    const std::string script = PlayThroughScript((std::string(name) + ".script").c_str());
    const std::string shots = folder + "/shots-" + name;
    fs::create_directories(shots);
    const auto began = std::chrono::steady_clock::now();
    const pid_t game = StartScriptFile(name, script, shots,
                                       {{"TIDEWAKE_FRAMES", kPlayThroughFrames}, {"TIDEWAKE_FRAME_MS", kPlayThroughFrameMs}});
    ASSERT_GT(game, 0);
    const int status = WaitFor(game, std::chrono::minutes(28));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty(std::string(name) + "_seconds", std::to_string(seconds));
    std::printf("%s: %.1f s\n", name, seconds);
    std::fflush(stdout);
    const std::string log = ReadLog(name);
    ASSERT_EQ(status, 0) << log;
    EXPECT_FALSE(fs::exists(shots + "/failed.png"));
    EXPECT_TRUE(ShippedRunReportedNothing(ReportFile(name)));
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
// saved.
TEST_F(PlayThrough, AFirstSessionCastsAndSavesOnTheFirstLake) {
  UseFolder("first-install", true);
  Play("first");
  if (HasFatalFailure()) return;
  bool saved = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    saved |= entry.path().extension() == ".sav" && entry.path().filename().string().starts_with("Game");
  EXPECT_TRUE(saved) << "no saved game in the run folder";
}

// The second session, in the first's folder: the save loaded from the fishing trip screen, the fish
// in its livewell.
TEST_F(PlayThrough, ASecondSessionLoadsTheSave) {
  UseFolder("first-install", false);
  ASSERT_TRUE(fs::exists(folder + "/shots-first")) << "the first session has not been played in " << folder;
  Play("second");
}

// After the second session, in the same folder: the first session's trip loaded late in its day and
// played to its end, back on the main menu with the day's catch in the record book.
TEST_F(PlayThrough, ATripLoadedLateInItsDayIsPlayedToItsEnd) {
  UseFolder("first-install", false);
  ASSERT_TRUE(fs::exists(folder + "/shots-second")) << "the second session has not been played in " << folder;
  fs::path saved;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".sav" && entry.path().filename().string().starts_with("Game")) saved = entry.path();
  ASSERT_FALSE(saved.empty()) << "no saved game in the run folder";
  ASSERT_TRUE(MoveSavedTripClock(saved, kLateInTheDayMs)) << saved;
  Play("trip-end");
}

// The first session once more on a fresh install: two runs on one machine give the same shots, bit
// for bit.
TEST_F(PlayThrough, TheFirstSessionOnAFreshInstallGivesTheSameShots) {
  const std::string firstShots = std::string(TIDEWAKE_PLAYTHROUGH_WORK) + "/first-install/shots-first";
  UseFolder("fresh-install", true);
  Play("first");
  if (HasFatalFailure()) return;
  const std::vector<std::string> shots = PlayThroughShots(PlayThroughScript("first.script"));
  EXPECT_EQ(PlayThroughFirstDifference(firstShots, folder + "/shots-first", shots), "")
      << "the second run of the first session differs";
}

// Three lakes in one process (trips.script): a trip, its save loaded again during play, the main
// menu and a second trip. Each lake replaces the last with the screens' objects in its world (the
// control bars' preview) taken out first: no sanitizer report, no report of any kind, and the
// device released at the end with no object left alive in it.
TEST_F(PlayThrough, ASavedGameLoadedDuringPlayAndASecondTripReplaceTheLakeInOneRun) {
  UseFolder("trips", true);
  Play("trips");
}

// The comparison of two runs names the first shot that differs by a single pixel's channel.
TEST(PlayThroughShotComparison, NamesTheFirstShotThatDiffersInOnePixel) {
  const std::string pattern = std::string(TIDEWAKE_PLAYTHROUGH_WORK) + "/comparison";
  fs::remove_all(pattern);
  const std::string one = std::string(pattern) + "/one", other = std::string(pattern) + "/other";
  fs::create_directories(one);
  fs::create_directories(other);
  std::vector<uint8_t> bytes(16 * 8 * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  for (const char* shot : {"title", "lake", "home"}) {
    ASSERT_TRUE(WritePng(one + "/" + shot + ".png", PictureFromRGBA(bytes.data(), 16, 8)));
    std::vector<uint8_t> changed = bytes;
    if (std::string(shot) != "title") changed[(3 * 16 + 5) * 4 + 1] ^= 1;  // pixel (5, 3), green
    ASSERT_TRUE(WritePng(other + "/" + shot + ".png", PictureFromRGBA(changed.data(), 16, 8)));
  }
  EXPECT_EQ(PlayThroughFirstDifference(one, one, {"title", "lake", "home"}), "");
  EXPECT_EQ(PlayThroughFirstDifference(one, other, {"title", "lake", "home"}),
            "lake: 1 pixels differ, the first at (5, 3)");
  EXPECT_EQ(PlayThroughFirstDifference(one, other, {"title", "missing"}), "missing: no shot in " + one);
  fs::remove_all(pattern);
}

}  // namespace
