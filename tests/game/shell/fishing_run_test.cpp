// The game through its entry point, over the stand-ins: the start-up in its order, the frames, the
// shut-down in its order, and the roads and settings that change them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/game_run_fixture.h"
#include "picture.h"
#include "platform/mutex.h"
#include "platform/window.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The trace from the first line equal to `from` up to the line before the first equal to `to`.
std::vector<std::string> Between(const std::vector<std::string>& trace, const std::string& from, const std::string& to) {
  std::vector<std::string> lines;
  bool in = false;
  for (const std::string& line : trace) {
    if (in && line == to) break;
    if (line == from) in = true;
    if (in) lines.push_back(line);
  }
  return lines;
}

const std::vector<std::string> kShutDown = {
    "step profile: New Angler in Player0, not saved",
    "step close screens",
};

TEST_F(GameRunTest, StartsFramesAndShutsDownInItsOrder) {
  GameSetup setup;
  setup.lines = {"player Angler"};
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  const std::string window = "\"Tidewake\" class Tidewake client 800x600, centred, style 0x86CA0000";
  const std::vector<std::string> expected = {
      "step single instance: Tidewake",
      "step run folder: <run>",
      "step settings: .\\Fishing.ini",
      "step save leftovers",
      "step text pools: 256 short, 512 long",
      "step input drivers: keyboard 200, mouse 100, posted events 50",
      "step game pads: keyboard 200, mouse 100, posted events 50, pads 50; pads Mouse, selected 0, on the angler",
      // ".", the settings' "RunDir" and "CDDir", the product key's (the run folder here); empty ones
      // are not mounted, and the latest mounted is searched first.
      "step data paths: \".\" \"\" \"\" \"<run>\" \"\" \"(null)\"; group 10 [<run>] [.]; group 0 [<program>]",
      "step main window: " + window + ", hidden",
      "step data set",
      "step show: " + window + ", shown, pumped",
      "step back buffer: 0x0 format 8888, on the main window",
      "step wait cursor: cursor -5",
      "  plugin world",
      "  plugin collision",
      "  plugin material effects",
      "  plugin morph",
      "  plugin animation",
      "  plugin skin",
      "  plugin patch",
      "  plugin particles",
      "step engine: running",
      "step volumes: group 0 [.] [<program>]",
      "step files: flags 8, cache 4 x 8192",
      "step sound: devices 4000..4999 3000..3999; pausing off; button sounds 3001 3002 3003",
      "step restore: " + window + ", shown",
      "step scene: small scene",
      "step graphic level: 9, stored 9",
      "step overlay: 128x32 at 0,0 in front, 2 x 1 tiles",
      "step first frame",
      "step first screens",
      "frame 1: Frame 120",
      "frame 1: Update",
      "frame 1: Render",
      "frame 1: DrawOverlays",
      "frame 2: Frame 120",
      "frame 2: Update",
      "frame 2: Render",
      "frame 2: DrawOverlays",
      "step profile: Angler in Player0, saved",
      "step close screens",
      "step quit: set",
      "step delete scene: none",
      "step videos and sound",
      "step delete back buffer: none",
      "step destroy session: none",
      "step stop engine: not running",
  };
  EXPECT_EQ(Joined(run.trace), Joined(expected));
}

TEST_F(GameRunTest, ANewAnglerIsNotSavedAtTheEnd) {
  const GameRun run = Run({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Joined(Between(run.trace, kShutDown.front(), "step quit: set")), Joined(kShutDown));
  EXPECT_FALSE(fs::exists(folder + "/Player0")) << "a new angler gets no folder";
}

// What the lobby road does, from the start of the first screens to the end of the run.
struct LobbyCase {
  const char* name;
  const char* commandLine;
  std::vector<std::string> setup;
  std::vector<std::string> calls;  // the noted calls from the intro or the lobby road on
};

class GameLobbyRoad : public GameRunTest, public ::testing::WithParamInterface<LobbyCase> {};

// Without a profile the lobby road makes the angler "Default" in a new folder.
const std::vector<std::string> kNoTransport = {
    "  PushAlphaInterface 101",
    "  MakeTransport refused",
    "  RunGenericDialog Connection Lost, Returning to lobby.|OK",
    "step profile: Default in Player0, saved",
};

TEST_P(GameLobbyRoad, TakesItsRoad) {
  const LobbyCase& c = GetParam();
  GameSetup setup;
  setup.commandLine = c.commandLine;
  setup.lines = c.setup;
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> seen;
  bool in = false;
  for (const std::string& line : run.trace) {
    const bool overlay = line.rfind("step overlay", 0) == 0;
    if (overlay) in = true;
    if (overlay || line == "step first frame" || line.rfind("frame ", 0) == 0) continue;
    const bool profile = line.rfind("step profile", 0) == 0;
    if (in && line.rfind("step ", 0) == 0 && line != "step first screens" && !profile) break;
    if (in) seen.push_back(line);
    if (profile) break;
  }
  EXPECT_EQ(Joined(seen), Joined(c.calls));
  if (c.calls == kNoTransport) {
    EXPECT_EQ(LinesWith(run, "step quit"), std::vector<std::string>{"step quit: set"});
    EXPECT_TRUE(LinesWith(run, "frame ").empty()) << "the lobby road ends before the first frame";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GameLobbyRoad,
    ::testing::Values(
        LobbyCase{"UpperCase", "-LOBBY", {}, kNoTransport},
        LobbyCase{"LongerWord", "-lobbyXYZ", {}, kNoTransport},
        LobbyCase{"SecondArgument", "x -lobby", {}, kNoTransport},
        LobbyCase{"TooShort", "-lob", {}, {"step first screens",
                                           "step profile: New Angler in Player0, not saved"}},
        LobbyCase{"HostClosesTheGame",
                  "-lobby",
                  {"script connect 1", "script master 1", "script host 33161", "profiles Bob"},
                  {"  PushAlphaInterface 101",
                   "  MakeTransport made",
                   "  RunGenericDialog Closing Tidewake.\\nReturning to lobby.|OK", "  Transport::Leave", "  Transport deleted",
                   "  PopAlphaInterface", "step profile: Bob in Player-Bob, saved"}},
        LobbyCase{"JoinerPlays",
                  "-lobby",
                  {"script connect 1", "script wait 4", "profiles Bob,Ann", "ini Game|LastPlayer Ann"},
                  {"  PushAlphaInterface 101",
                   "  MakeTransport made", "  PopAlphaInterface", "step first screens",
                   "  Transport::PeekSize", "  Transport::PeekSize",
                   "step profile: Ann in Player-Ann, saved"}},
        LobbyCase{"UnknownLastPlayerTakesTheFirst",
                  "-lobby",
                  {"profiles Cy,Bob", "ini Game|LastPlayer cy"},
                  {"  PushAlphaInterface 101",
                   "  MakeTransport refused", "  RunGenericDialog Connection Lost, Returning to lobby.|OK",
                   "step profile: Bob in Player-Bob, saved"}}),
    [](const ::testing::TestParamInfo<LobbyCase>& info) { return info.param.name; });

TEST_F(GameRunTest, TheHostsSessionIsDestroyedAtTheEnd) {
  GameSetup setup;
  setup.commandLine = "-lobby";
  setup.lines = {"script connect 1", "script master 1"};
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Joined(Between(run.trace, "step delete back buffer: none", "step stop engine: not running")),
            Joined({"step delete back buffer: none", "  Transport::Leave", "  Transport deleted", "step destroy session: none"}));
}

TEST_F(GameRunTest, PlacesTheWindowWhereTheSettingsSay) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "centred"},
      {{"ini Game|WinXPos 40", "ini Game|WinYPos 30"}, "client at 40,30"},
      {{"ini Game|WinXPos 40"}, "client at 40,"},
      {{"ini Game|WinXPos -7777", "ini Game|WinYPos -7777"}, "centred"},
  };
  for (const auto& [lines, where] : cases) {
    SCOPED_TRACE(where);
    GameSetup setup;
    setup.lines = lines;
    const GameRun run = Run(setup);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> shown = LinesWith(run, "step show:");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(", " + where), std::string::npos) << shown[0];
    fs::remove_all(folder);
    fs::create_directory(folder);
  }
}

TEST_F(GameRunTest, WithoutAWindowTheFirstFrameEndsTheGameWithZero) {
  GameSetup setup;
  setup.environment = {{"SDL_VIDEODRIVER", "no-such-driver"}, {"TIDEWAKE_PROBE_NO_GL", "1"}};
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LinesWith(run, "step main window"), std::vector<std::string>{"step main window: none, hidden"});
  EXPECT_EQ(LinesWith(run, "step engine"), std::vector<std::string>{"step engine: not running"});
  EXPECT_EQ(LinesWith(run, "frame "), std::vector<std::string>{"frame 1: Frame 120"});
  EXPECT_EQ(LinesWith(run, "step stop engine"), std::vector<std::string>{"step stop engine: not running"});
}

// A window but no engine: the start is reported (on standard error under TIDEWAKE_DEBUG), the game
// starts, plays and ends as usual, and nothing asks the missing engine for a frame.
TEST_F(GameRunTest, AFailedEngineStartIsReportedAndTheGameRunsWithoutIt) {
  GameSetup setup;
  setup.lines = {"no-video-modes"};
  setup.environment = {{"TIDEWAKE_DEBUG", "1"}, {"TIDEWAKE_LAST_FRAME", folder + "/last.png"}};
  setup.captureErrors = true;
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LinesWith(run, "step engine"), std::vector<std::string>{"step engine: not running"});
  EXPECT_EQ(LinesWith(run, "step first screens").size(), 1u) << "start-up went on";
  EXPECT_EQ(LinesWith(run, "frame 2: DrawOverlays").size(), 1u);
  EXPECT_EQ(LinesWith(run, "step stop engine"), std::vector<std::string>{"step stop engine: not running"});
  const std::string errors = Joined(run.errors);
  EXPECT_NE(errors.find("Unable to select Facet device."), std::string::npos) << errors;
  EXPECT_NE(errors.find("no frame to write"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(folder + "/last.png"));
}

// Text, numbers past 32 bits and an unreadable file start the game as though nothing were stored.
TEST_F(GameRunTest, BadSettingsStartTheGameWithDefaults) {
  const std::vector<std::vector<std::string>> cases = {
      {"ini Game|WinXPos left", "ini Game|WinYPos 99999999999", "ini |GraphicSetting lots",
       "ini Game|Fullscreen 0x"},
      {"ini Game|WinXPos 99999999999", "ini Game|WinYPos -99999", "ini |GraphicSetting 99999999999",
       "ini Game|Fullscreen 99999999999"},
      {"unreadable-ini"},
  };
  for (const std::vector<std::string>& lines : cases) {
    SCOPED_TRACE(lines[0]);
    GameSetup setup;
    setup.lines = lines;
    const GameRun run = Run(setup);
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> shown = LinesWith(run, "step show:");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(", centred"), std::string::npos) << shown[0];
    const std::vector<std::string> level = LinesWith(run, "step graphic level");
    ASSERT_EQ(level.size(), 1u);
    // Measured (0 to 9), and stored unless the file cannot be written.
    const std::string prefix = "step graphic level: ";
    ASSERT_GT(level[0].size(), prefix.size());
    const char digit = level[0][prefix.size()];
    EXPECT_TRUE(digit >= '0' && digit <= '9') << level[0];
    const std::string stored = level[0].substr(prefix.size() + 1);
    EXPECT_TRUE(stored == std::string(", stored ") + digit || stored == ", stored none") << level[0];
    // Full screen by default: the window is a plain pop-up from the engine's start on.
    const std::vector<std::string> restored = LinesWith(run, "step restore:");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_NE(restored[0].find("style 0x80000000"), std::string::npos) << restored[0];
    EXPECT_EQ(LinesWith(run, "frame 2: DrawOverlays").size(), 1u);
    fs::remove_all(folder);
    fs::create_directory(folder);
  }
}

TEST_F(GameRunTest, ARunFolderThatIsMissingLeavesTheGameInTheProgramsFolder) {
  // The settings file of the program's folder is the game's then; the measured level lands there.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  const bool hadSettings = fs::exists(program / "Fishing.ini");
  GameSetup setup;
  // The data set lies in the product key's disc folder.
  setup.lines = {"registry RunDir <run>\\missing", "registry CDDir <run>"};
  const GameRun run = Run(setup);
  if (!hadSettings) {
    fs::remove(program / "Fishing.ini");
    fs::remove(program / "Fishing.ini.lock");
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LinesWith(run, "step run folder"), std::vector<std::string>{"step run folder: <program>"});
  EXPECT_EQ(LinesWith(run, "frame 2: DrawOverlays").size(), 1u);
}

TEST_F(GameRunTest, TheTestSettingsNameALakeAndEndTheRunAfterItsFramesOnTheTestClock) {
  GameSetup setup;
  setup.lines = {"frames 1000"};
  setup.environment = {{"TIDEWAKE_LAKE", "Test"}, {"TIDEWAKE_FRAMES", "3"}, {"TIDEWAKE_FRAME_MS", "16"},
                       {"TIDEWAKE_LAST_FRAME", folder + "/last.png"}};
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LinesWith(run, "frame ").size(), 3u * 4u) << "three frames of four slots";
  EXPECT_EQ(LinesWith(run, "step quit"), std::vector<std::string>{"step quit: set"});
  std::ifstream png(folder + "/last.png", std::ios::binary);
  char signature[8] = {};
  png.read(signature, sizeof signature);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG") << "the last frame is written";
}

// Where the data set is not (neither in the run folder nor in a data folder), the run ends with 1
// before it shows its window, and says how to get one: ./play.sh. A data folder of the settings
// that holds it is enough.
TEST_F(GameRunTest, WithoutItsDataSetTheRunEndsWithOneAndNamesPlaySh) {
  GameSetup setup;
  setup.dataSet = false;
  setup.captureErrors = true;
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(LinesWith(run, "step main window").size(), 1u);
  EXPECT_TRUE(LinesWith(run, "step data set").empty()) << "the run went on without its data set";
  EXPECT_TRUE(LinesWith(run, "step show").empty());
  EXPECT_EQ(LinesWith(run, "frame ").size(), 0u);
  EXPECT_EQ(LinesWith(run, "step stop engine").size(), 1u) << "the shut-down did not run";
  const std::string errors = Joined(run.errors);
  EXPECT_NE(errors.find("./play.sh"), std::string::npos) << errors;
  EXPECT_NE(errors.find("\"Common.tbv\""), std::string::npos) << errors;

  // An empty volume of that name in a folder that only the settings name.
  const std::string data = folder + "/data";
  fs::create_directory(data);
  std::vector<uint8_t> volume;
  std::string error;
  ASSERT_TRUE(VolpackBuild({}, volume, error)) << error;
  std::ofstream(data + "/Common.tbv", std::ios::binary)
      .write(reinterpret_cast<const char*>(volume.data()), static_cast<std::streamsize>(volume.size()));
  fs::remove(folder + "/trace.txt");
  GameSetup elsewhere;
  elsewhere.dataSet = false;
  elsewhere.lines = {"ini |CDDir <run>\\data"};
  const GameRun found = Run(elsewhere);
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(LinesWith(found, "step data set").size(), 1u);
}

// A second copy finds the first one's window by its class, asks it to the front and ends with 0
// before it has a window of its own.
TEST_F(GameRunTest, ASecondCopyBringsTheFirstToTheFrontAndEndsWithZero) {
  PlatformSetLockFolder(folder.c_str());
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Tidewake";
  ASSERT_NE(RegisterClassA(&wc), 0);
  const HWND first = CreateWindowExA(0, "Tidewake", "Tidewake", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ShowWindow(first, SW_SHOWNORMAL);
  ShowWindow(first, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(first));

  const GameRun run = Run({});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(LinesWith(run, "step single instance").empty()) << "the second copy went on";
  EXPECT_TRUE(LinesWith(run, "step main window").empty());

  MSG msg{};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IsIconic(first) && std::chrono::steady_clock::now() < end) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(IsIconic(first)) << "the first copy's window stayed minimised";
  EXPECT_EQ(GetForegroundWindow(), first);
  DestroyWindow(first);
  UnregisterClassA("Tidewake", nullptr);
  PlatformSetLockFolder(nullptr);
}

}  // namespace

namespace {

// The game as the player starts it shows the menus' scene: a black view with the frame-rate
// overlay in its corner ("FPS" 2, the counter on the test clock: 16 ms a frame).
TEST_F(GameRunTest, TheFirstFramesShowTheSmallScenesBlackViewWithTheFrameRateOverlay) {
  GameSetup setup;
  setup.lines = {"ini Game|FPS 2", "counter-on-clock", "frames 1000"};
  setup.environment = {{"TIDEWAKE_FRAMES", "4"}, {"TIDEWAKE_FRAME_MS", "16"}, {"TIDEWAKE_LAST_FRAME", folder + "/last.png"}};
  const GameRun run = Run(setup);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LinesWith(run, "step scene"), std::vector<std::string>{"step scene: small scene"});
  EXPECT_EQ(LinesWith(run, "step delete scene"), std::vector<std::string>{"step delete scene: none"});
  Picture shot;
  ASSERT_TRUE(ReadPng(folder + "/last.png", &shot));
  EXPECT_TRUE(MatchesGolden(shot, "game/golden/first_frames.png", PictureTolerance{8, 0.002, false}));
}

}  // namespace
