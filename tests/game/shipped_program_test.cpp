// The program as shipped (game/shipped_fixture.h): its window, its single copy, its test settings,
// its lakes and its scripted runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/shipped_fixture.h"
#include "picture.h"
#include "software_gl.h"

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kStartLimit = kShippedStartLimit;
constexpr std::chrono::seconds kEndLimit = kShippedEndLimit;

// The counts a run wrote (TIDEWAKE_FRAME_COUNTS), "name value" a line.
std::map<std::string, long> ReadCounts(const std::string& path) {
  std::map<std::string, long> counts;
  std::ifstream in(path);
  std::string name;
  long value = 0;
  while (in >> name >> value) counts[name] = value;
  return counts;
}

TEST_F(ShippedProgram, KeepsItsWindowUpUntilTermination) {
  const pid_t game = Start("first");
  ASSERT_GT(game, 0);
  ASSERT_EQ(WaitUntilUp(game, kStartLimit), "");
  EXPECT_EQ(WaitFor(game, std::chrono::seconds(3)), -1) << "the program ended by itself";
  ASSERT_EQ(kill(game, SIGTERM), 0);
  EXPECT_EQ(WaitFor(game, kEndLimit), 0) << "SIGTERM did not end it with status 0";
}

TEST_F(ShippedProgram, ASecondCopyLeavesAtOnceWithZero) {
  const pid_t first = Start("first");
  ASSERT_GT(first, 0);
  ASSERT_EQ(WaitUntilUp(first, kStartLimit), "") << "the first copy";
  const pid_t second = Start("second");
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second, kStartLimit), 0);
  EXPECT_EQ(WaitFor(first, std::chrono::milliseconds(0)), -1) << "the first copy went away too";
  kill(first, SIGTERM);
  EXPECT_EQ(WaitFor(first, kEndLimit), 0);
}

// A home that cannot be written (here a file stands where the home folder should be) and no
// runtime folder: the lock goes to a folder of the user's own in the temporary folder, and a second
// copy started from the same folder still leaves at once. When that folder is someone else's too,
// the game says why it cannot run and ends with 1 before it has a window.
TEST_F(ShippedProgram, WithAHomeThatCannotBeWrittenASecondCopyStillLeavesOrTheGameSaysWhyItCannotRun) {
  std::ofstream(folder + "/home") << "not a folder";
  const std::string temporary = folder + "/tmp", locks = temporary + "/tidewake-" + std::to_string(getuid());
  fs::create_directories(temporary);
  const ShippedEnvironment readOnlyHome = {
      {"XDG_RUNTIME_DIR", ""}, {"XDG_CACHE_HOME", ""}, {"HOME", folder + "/home"}, {"TMPDIR", temporary}};
  const pid_t first = Start("first", readOnlyHome);
  ASSERT_GT(first, 0);
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  const auto announced = [&] {
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(locks, none))
      if (entry.path().extension() == ".window") return true;
    return false;
  };
  while (!announced() && WaitFor(first, std::chrono::milliseconds(50)) == -1 && std::chrono::steady_clock::now() < end) {
  }
  ASSERT_TRUE(announced()) << "the first copy's window is not announced in " << locks << "\n" << ReadLog("first");
  const pid_t second = Start("second", readOnlyHome);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitFor(second, kStartLimit), 0) << ReadLog("second");
  EXPECT_EQ(WaitFor(first, std::chrono::milliseconds(0)), -1) << "the first copy went away too";
  kill(first, SIGTERM);
  EXPECT_EQ(WaitFor(first, kEndLimit), 0);

  ASSERT_EQ(chmod(locks.c_str(), 0777), 0);
  const pid_t refused = Start("refused", readOnlyHome);
  ASSERT_GT(refused, 0);
  EXPECT_EQ(WaitFor(refused, kStartLimit), 1) << ReadLog("refused");
  const std::string log = ReadLog("refused");
  EXPECT_NE(log.find("Tidewake cannot run: it finds no folder of your own"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

// The test settings of the environment run the shipped program on the test clock for a number of
// frames and keep its last frame.
TEST_F(ShippedProgram, RunsTheFramesItsTestSettingsAskForAndWritesTheLastOne) {
  const std::string png = folder + "/last.png";
  const pid_t game = Start("frames", {{"TIDEWAKE_FRAMES", "5"}, {"TIDEWAKE_FRAME_MS", "16"}, {"TIDEWAKE_LAST_FRAME", png}});
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 0) << "the run ends by itself with 0";
  std::FILE* file = std::fopen(png.c_str(), "rb");
  ASSERT_NE(file, nullptr) << "no last frame";
  unsigned char header[24] = {};
  ASSERT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
  std::fclose(file);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
  const uint32_t width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
  EXPECT_GE(width, 800u);
}

// The window's first picture comes before the intro movie opens FFmpeg and before a song opens
// FluidSynth, on the data set as a player's first start finds it (its movies there): the probe
// preloaded into the program notes what is loaded at its first swap and ends the run.
TEST_F(ShippedProgram, PresentsItsFirstFrameBeforeOpeningTheMovieAndMusicLibraries) {
  PrepareRunFolder();
  ASSERT_TRUE(Exists("Brackwen.avi")) << "the intro movie is part of the data set";
  const std::string note = folder + "/first-frame.note";
  const pid_t game = Start("first-frame", {{"TIDEWAKE_REGISTRY", folder + "/registry.txt"},
                                           {"LD_PRELOAD", TIDEWAKE_FIRST_FRAME_PROBE},
                                           {"TIDEWAKE_FIRST_FRAME_NOTE", note},
                                           // The probe is loaded before the sanitizers' run-time.
                                           {"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"}});
  ASSERT_GT(game, 0);
  ASSERT_EQ(WaitFor(game, kStartLimit), 0) << "the probe ends the run at its first frame\n" << ReadLog("first-frame");
  std::string seen;
  if (std::FILE* file = std::fopen(note.c_str(), "rb")) {
    char line[64];
    while (std::fgets(line, sizeof line, file) != nullptr) seen += line;
    std::fclose(file);
  }
  ASSERT_NE(seen.find("cpu "), std::string::npos) << "no frame was presented";
  EXPECT_NE(seen.find("ffmpeg 0\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("fluidsynth 0\n"), std::string::npos) << seen;
}

// The counts of what the last frame sent the renderer, written at the end as "name value" lines:
// the empty small scene under the frame-rate overlay draws, binds a program and its textures, and is
// drawn in the window and swapped.
TEST_F(ShippedProgram, WritesWhatItsLastFrameSentTheRendererWhenAsked) {
  const std::string path = folder + "/counts.txt";
  const pid_t game = Start("counts", {{"TIDEWAKE_FRAMES", "5"}, {"TIDEWAKE_FRAME_MS", "16"}, {"TIDEWAKE_FRAME_COUNTS", path}});
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 0) << "the run ends by itself with 0";
  std::map<std::string, long> counts = ReadCounts(path);
  ASSERT_EQ(counts.size(), 8u) << "no counts in " << path;
  EXPECT_EQ(counts.count("uniform_calls"), 1u);
  ASSERT_EQ(counts.count("present_copies"), 1u);
  EXPECT_EQ(counts["present_copies"], 0) << "the first start's window is drawn in and swapped, not copied";
  EXPECT_GE(counts["frames_shown"], 1);
  EXPECT_GE(counts["draws"], 1);
  EXPECT_GE(counts["program_binds"], 1);
  EXPECT_GE(counts["texture_binds"], 1);
  EXPECT_GE(counts["state_groups"], 1);
  EXPECT_LE(counts["program_binds"], counts["draws"]) << "a program is bound for a draw";
}

// The main menu as a player reaches it (the title, the first angler), standing: its full-screen
// layers (the background and the menu's picture, 130 tiles each) cost a draw apiece, so that its
// whole frame is at most 10 draws. The run ends on the menu by its frame limit; the shot shows the
// menu was reached before it.
TEST_F(ShippedProgram, TheStandingMainMenuDrawsAtMostTenDrawsAFrame) {
  const std::string path = folder + "/counts.txt";
  const pid_t game = StartScript("menu-counts",
                                 std::string(kScriptToMainMenu) +
                                 "wait 5\n"
                                 "shot menu\n"
                                 "wait 1000000\n",
                                 {{"TIDEWAKE_FRAMES", "300"}, {"TIDEWAKE_FRAME_COUNTS", path}});
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 0) << ReadLog("menu-counts");
  ASSERT_TRUE(Exists("menu.png")) << "the main menu was not reached within the run\n" << ReadLog("menu-counts");
  std::map<std::string, long> counts = ReadCounts(path);
  ASSERT_EQ(counts.count("draws"), 1u) << "no counts in " << path;
  EXPECT_GE(counts["draws"], 2) << "the background and the menu";
  EXPECT_LE(counts["draws"], 10);
}

// The main menu standing still is shown once, not drawn again at every frame: a run that stands on
// it 200 frames longer shows no more frames than a shorter one.
TEST_F(ShippedProgram, TheStandingMainMenuIsNotDrawnAgain) {
  const char* const names[2] = {"standing-short", "standing-long"};
  const char* const frames[2] = {"300", "500"};
  long shown[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      // A fresh install again: the first run saved its angler.
      fs::remove_all(folder);
      fs::create_directory(folder);
      runFolderReady = false;
    }
    const std::string path = folder + "/" + names[run] + ".txt";
    const pid_t game = StartScript(names[run], std::string(kScriptToMainMenu) + "wait 5\nshot " + names[run] + "\nwait 1000000\n",
                                   {{"TIDEWAKE_FRAMES", frames[run]}, {"TIDEWAKE_FRAME_COUNTS", path}});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitFor(game, kStartLimit), 0) << ReadLog(names[run]);
    ASSERT_TRUE(Exists(std::string(names[run]) + ".png")) << "the main menu was not reached\n" << ReadLog(names[run]);
    shown[run] = ReadCounts(path)["frames_shown"];
  }
  EXPECT_GT(shown[0], 0);
  EXPECT_EQ(shown[1], shown[0]) << "frames shown standing on the menu";
}

// Onto the data set's lake "Test" through the test settings: 300 frames on the test clock, ended by
// the program itself with 0, the last frame (terrain, water, sky, treeline, boat and the overlays)
// as its golden.
// A suite of its own: the run is long under the sanitizers.
class ShippedLakeRun : public ShippedProgram {};

TEST_F(ShippedLakeRun, PlaysThreeHundredFramesOnTheTestLakeAndShowsItsLastFrame) {
  const std::string png = folder + "/lake.png";
  const pid_t game = Start("lake", {{"TIDEWAKE_LAKE", "Test"}, {"TIDEWAKE_FRAMES", "300"}, {"TIDEWAKE_FRAME_MS", "16"},
                                    {"TIDEWAKE_LAST_FRAME", png}, {"TIDEWAKE_DEBUG", "1"}});
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit * 3), 0) << "the run ends by itself with 0";
  const std::string log = ReadLog("lake");
  EXPECT_EQ(log.find("Cannot create scene"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  Picture shot;
  ASSERT_TRUE(ReadPng(png, &shot)) << "no last frame";
  EXPECT_TRUE(MatchesGolden(shot, "game/golden/shipped_test_lake.png", {8, 0.02, false}));
}

// Every lake of the data set's lake list, opened as the intro opens a lake named by the test
// settings (through the loading screen): it loads, plays its frames on the test clock, ends by
// itself with 0 and shows its last frame: water under a sky, with the control bars open over it
// (the compass strip's wood at the top left, the lower bar's row of lamps). The lakes are shared out
// among kShippedLakeShares tests, every kShippedLakeShares-th lake of the list in each, so that
// each test stays short however many lakes the list holds.
constexpr int kShippedLakeShares = 3;
class ShippedDefaultLakes : public ShippedProgram, public ::testing::WithParamInterface<int> {};

TEST_P(ShippedDefaultLakes, EachLakeOfTheListLoadsAndShowsItsWaterUnderTheBars) {
  std::FILE* list = std::fopen((fs::path(TIDEWAKE_PROGRAM).parent_path() / "LakeList.tbt").c_str(), "rb");
  ASSERT_NE(list, nullptr) << "the data set's lake list";
  std::vector<std::string> names;
  char line[256];
  for (int n = 0; std::fgets(line, sizeof line, list) != nullptr; ++n) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (n % 3 == 0) names.push_back(text);
  }
  std::fclose(list);
  ASSERT_GE(names.size(), 6u);
  for (size_t lake = static_cast<size_t>(GetParam()); lake < names.size(); lake += kShippedLakeShares) {
    const std::string& name = names[lake];
    SCOPED_TRACE(name);
    const std::string png = folder + "/" + name + ".png";
    const pid_t game = Start(name.c_str(), {{"TIDEWAKE_LAKE", name}, {"TIDEWAKE_FRAMES", "100"}, {"TIDEWAKE_FRAME_MS", "16"},
                                            {"TIDEWAKE_LAST_FRAME", png}, {"TIDEWAKE_DEBUG", "1"}});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitFor(game, kStartLimit * 2), 0) << "the run ends by itself with 0";
    const std::string log = ReadLog(name.c_str());
    for (const char* failure : {"Cannot create scene", "Couldn't create terrain", "runtime error", "couldn't build the sky"})
      EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
    Picture shot;
    ASSERT_TRUE(ReadPng(png, &shot)) << "no last frame";
    ASSERT_GE(shot.width, 800);
    ASSERT_GE(shot.height, 600);
    const auto channel = [&](int x, int y, int shift) { return static_cast<int>((shot.At(x, y) >> shift) & 0xFF); };
    // Wood (red over blue) over most of a rectangle, letters and ticks aside.
    const auto wooden = [&](int left, int top, int right, int bottom) {
      int wood = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) wood += channel(x, y, 16) > channel(x, y, 0) + 30 ? 1 : 0;
      return wood * 2 > (right - left) * (bottom - top);
    };
    EXPECT_TRUE(wooden(12, 6, 208, 26)) << "no compass strip";
    // The water below the horizon: blue over red.
    EXPECT_GT(channel(100, 300, 0), channel(100, 300, 16) + 5) << "no water";
    // The lower bar's first buttons: wooden squares on the frame's bottom row of widgets.
    EXPECT_TRUE(wooden(12, 572, 26, 584)) << "no lower bar";
  }
}
INSTANTIATE_TEST_SUITE_P(EveryThirdLake, ShippedDefaultLakes, ::testing::Range(0, kShippedLakeShares));

// Started by a lobby that is not there, the program tells the player so in the message box of the
// data set the build puts beside it, and waits for the answer: a box whose layout did not load
// would answer at once, and the program would end by itself.
TEST_F(ShippedProgram, ShowsTheBuiltMessageBoxWhenTheLobbyIsNotThere) {
  const pid_t game = Start("lobby", {{"TIDEWAKE_DEBUG", "1"}}, "-lobby");
  ASSERT_GT(game, 0);
  ASSERT_EQ(WaitUntilUp(game, kStartLimit), "");
  EXPECT_EQ(WaitFor(game, std::chrono::seconds(3)), -1) << "the message box did not wait for its answer";
  ASSERT_EQ(kill(game, SIGTERM), 0);
  EXPECT_EQ(WaitFor(game, kEndLimit), 0) << "SIGTERM did not end it with status 0";
  const std::string log = ReadLog("lobby");
  EXPECT_EQ(log.find("Interface Load Failed"), std::string::npos) << log;
}

// A scripted run through the built front end as a player makes it: the title screen and its
// credits, the first angler "Tester", the options, the record book, the help page and one of its
// links, and quit, with a shot at each step; the program ends by the menu's Quit with 0, and
// nothing failed to load.
TEST_F(ShippedProgram, PlaysAScriptThroughTheFrontEndAndQuits) {
  const pid_t game = StartScript("menu",
                                 "wait-layout Brackwen.tbi 600\n"
                                 "shot title\n"
                                 "click #30001\n"
                                 "wait-layout Credits.tbi 600\n"
                                 "wait 60\n"
                                 "shot credits\n"
                                 "click 400 300   # the credits close; the title's five seconds are over\n"
                                 "wait-layout PlayerInfo.tbi 600\n"
                                 "text \"Tester\"   # over the field's marked \"New Angler\"\n"
                                 "click #11010\n"
                                 "wait-layout MainMenu.tbi 600\n"
                                 "shot menu\n"
                                 "click #10009\n"
                                 "wait-layout Options.tbi 600\n"
                                 "shot options\n"
                                 "click #15012\n"
                                 "wait-layout MainMenu.tbi 600\n"
                                 "click #10010\n"
                                 "wait-layout RecordBook.tbi 600\n"
                                 "shot records\n"
                                 "click #20004\n"
                                 "wait-layout MainMenu.tbi 600\n"
                                 "click #10012\n"
                                 "wait-layout Help.tbi 600\n"
                                 "wait 10\n"
                                 "shot help\n"
                                 "click 110 400   # \"The livewell\" on the contents page\n"
                                 "wait 10\n"
                                 "shot help-link\n"
                                 "click #31001\n"
                                 "wait-layout MainMenu.tbi 600\n"
                                 "click #10011\n");
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 0) << ReadLog("menu");
  for (const char* shot : {"title.png", "credits.png", "menu.png", "options.png", "records.png", "help.png", "help-link.png"})
    EXPECT_TRUE(Exists(shot)) << shot;
  EXPECT_FALSE(Exists("failed.png"));
  const std::string log = ReadLog("menu");
  ASSERT_NE(log.find("Debugging Initialized"), std::string::npos) << "the reports reach the log";
  for (const char* failure : {"Load Failed", "Cannot", "cannot", "not found", "runtime error"})
    EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
  // Nothing reported either, the shut-down's release of the device included.
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile("menu")));
  Picture menu, help, link;
  ASSERT_TRUE(ReadPng(folder + "/menu.png", &menu));
  EXPECT_TRUE(MatchesGolden(menu, "game/golden/shipped_main_menu.png", {8, 0.02, false}));
  ASSERT_TRUE(ReadPng(folder + "/help.png", &help));
  ASSERT_TRUE(ReadPng(folder + "/help-link.png", &link));
  ASSERT_EQ(link.rgba.size(), help.rgba.size());
  size_t changed = 0;
  for (size_t i = 0; i < help.rgba.size(); i += 4) changed += help.rgba[i] != link.rgba[i] ? 1 : 0;
  EXPECT_GT(changed, help.rgba.size() / 4 / 20) << "the link did not turn the page";
}

// Started on a profile that a crash cut short (the program's own "Player.sav" of the angler
// "Tester", cut within the name), the program says so in its message box over the main menu (whose
// angler, what failed, where the file was kept, that the defaults are used), keeps the damaged
// file aside byte for byte and goes on to the angler screen: no angler is left to choose.
TEST_F(ShippedProgram, ACutProfileIsToldInTheMessageBoxKeptAsideAndTheAnglerScreenFollows) {
  const pid_t first = StartScript("first", std::string(kScriptToMainMenu) + "click #10011\n");
  ASSERT_GT(first, 0);
  ASSERT_EQ(WaitFor(first, kStartLimit), 0) << ReadLog("first");
  const fs::path profile = fs::path(folder) / "Player0" / "Player.sav";
  ASSERT_TRUE(fs::exists(profile));
  fs::resize_file(profile, 4);  // the format byte and "Tes"
  const pid_t game = StartScript("cut", "wait-layout Brackwen.tbi 600\n"
                                        "click 400 300\n"
                                        "wait-layout Generic.tbi 600\n"
                                        "wait 10\n"
                                        "shot damaged\n"
                                        "click #9012   # OK\n"
                                        "wait-layout PlayerInfo.tbi 600\n"
                                        "text \"Tester\"\n"
                                        "click #11010\n"
                                        "wait-layout MainMenu.tbi 600\n"
                                        "click #10011\n");
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 0) << ReadLog("cut");
  EXPECT_FALSE(Exists("failed.png")) << ReadLog("cut");
  const std::string log = ReadLog("cut");
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
  const fs::path kept = fs::path(folder) / "Player0" / "Player.sav.bad";
  ASSERT_TRUE(fs::exists(kept)) << "the damaged file was not kept aside";
  EXPECT_EQ(fs::file_size(kept), 4u);
  EXPECT_GT(fs::file_size(profile), 4u) << "the new angler's profile, whole";
  Picture shot;
  ASSERT_TRUE(ReadPng(folder + "/damaged.png", &shot)) << "no shot of the message box";
  EXPECT_TRUE(MatchesGolden(shot, "game/golden/shipped_damaged_profile.png", {8, 0.02, false}));
}

// The credits in the program as shipped, on the test clock's 8 ms frames (a modal screen's frames
// move it as the main loop's do): after the fade-in's 1500 ms they show their first page, the
// title's text alone, and 5000 ms later the tiles have slid to the second page, the first picture
// of "Credits.tba" alone; a click closes them.
TEST_F(ShippedProgram, TheCreditsTurnToTheirNextPage) {
  const pid_t game = StartScript("credits",
                                 "wait-layout Brackwen.tbi 600\n"
                                 "click #30001\n"
                                 "wait-layout Credits.tbi 600\n"
                                 "wait 350   # 2.8 s: in, on the first page\n"
                                 "shot credits-first\n"
                                 "wait 540   # 7.1 s: the tiles on their way\n"
                                 "shot credits-sliding\n"
                                 "wait 100   # 7.9 s: the transition's 128 steps are over\n"
                                 "shot credits-second\n"
                                 "click 400 300   # the credits close; the title's five seconds are over\n"
                                 "wait-layout PlayerInfo.tbi 600\n"
                                 "shot credits-closed\n");
  ASSERT_GT(game, 0);
  ASSERT_EQ(WaitUntilUp(game, kStartLimit), "");
  WaitForFile(game, "credits-closed.png", kStartLimit);
  if (WaitFor(game, std::chrono::milliseconds(0)) == -1) {
    ASSERT_EQ(kill(game, SIGTERM), 0);
    EXPECT_EQ(WaitFor(game, kEndLimit), 0);
  }
  ASSERT_FALSE(Exists("failed.png")) << ReadLog("credits");
  const char* names[] = {"credits-first", "credits-sliding", "credits-second"};
  Picture shots[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ReadPng(folder + "/" + names[i] + ".png", &shots[i])) << names[i] << "\n" << ReadLog("credits");
    WritePng(PictureOutputPath(std::string("shipped_") + names[i] + ".png"), shots[i]);
  }
  // Pixels of two shots that differ.
  const auto differing = [](const Picture& a, const Picture& b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.rgba.size() && i + 2 < b.rgba.size(); i += 4)
      n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2] ? 1 : 0;
    return n;
  };
  const size_t area = shots[0].rgba.size() / 4;
  EXPECT_GT(differing(shots[0], shots[2]), area / 50) << "the page did not turn";
  EXPECT_GT(differing(shots[1], shots[0]), area / 100) << "the tiles did not move";
  EXPECT_GT(differing(shots[1], shots[2]), area / 100) << "the tiles stood still";
  EXPECT_TRUE(MatchesGolden(shots[0], "game/golden/shipped_credits_first.png", {8, 0.02, false}));
  EXPECT_TRUE(MatchesGolden(shots[2], "game/golden/shipped_credits_second.png", {8, 0.02, false}));
}

// Every road out of the program lets go of what it made on the device before the device goes: a
// termination request (a signal, as the window's close box, reaches the program as WM_CLOSE) while
// a modal screen runs in the front end or on the lake, or while a cast lure is reeled in the lure's
// view (the main menu's Quit is the front-end run's above). A screen's private buffer still held at the end is reported by the engine's stop
// ("the device was released while objects made on it still lived").
struct ShippedExitRoad {
  const char* name;
  const char* lake;  // opened at start, or null for the front end
  const char* script;
};
const ShippedExitRoad kShippedExitRoads[] = {
    {"AnglerScreenTerminated", nullptr, "wait-layout PlayerInfo.tbi 2000\nshot AnglerScreenTerminated-up\n"},
    {"TackleboxTerminated", "Test",
     "wait-widget 50401 4000\nwait 20\nclick #50401\nwait-layout Tacklebox.tbi 600\nshot TackleboxTerminated-up\n"},
    {"ReelTerminated", "Test",
     "wait-widget 50401 4000\nwait 20\nclick 300 180\nwait-state action 7 2000\npress 300 180\nwait 30\n"
     "shot ReelTerminated-up\n"},
};
class ShippedExitRoads : public ShippedProgram, public ::testing::WithParamInterface<ShippedExitRoad> {};

TEST_P(ShippedExitRoads, LeaveNothingLiveOnTheDevice) {
  const ShippedExitRoad& road = GetParam();
  ShippedEnvironment environment;
  if (road.lake != nullptr) environment.emplace_back("TIDEWAKE_LAKE", road.lake);
  const pid_t game = StartScript(road.name, road.script, environment);
  ASSERT_GT(game, 0);
  // Ended by SIGTERM once the script's shot "<name>-up" is taken.
  ASSERT_TRUE(WaitForFile(game, std::string(road.name) + "-up.png", kStartLimit)) << ReadLog(road.name);
  ASSERT_EQ(kill(game, SIGTERM), 0);
  EXPECT_EQ(WaitFor(game, kEndLimit), 0) << ReadLog(road.name);
  EXPECT_FALSE(Exists("failed.png")) << ReadLog(road.name);
  EXPECT_EQ(ReadLog(road.name).find("live objects"), std::string::npos) << ReadLog(road.name);
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile(road.name)));
}
INSTANTIATE_TEST_SUITE_P(EveryRoadOut, ShippedExitRoads, ::testing::ValuesIn(kShippedExitRoads),
                         [](const ::testing::TestParamInfo<ShippedExitRoad>& info) { return std::string(info.param.name); });

// A script that cannot be played ends the program at once with a message naming its line; a wait
// that never comes true ends it within its limit, naming the step's line and the frame, with a
// shot of what the screen showed.
TEST_F(ShippedProgram, EndsAScriptThatCannotBePlayedNamingTheStep) {
  const pid_t unknown = StartScript("unknown", "wait 3\nfly 10 10\n");
  ASSERT_GT(unknown, 0);
  EXPECT_EQ(WaitFor(unknown, kStartLimit), 2);
  EXPECT_NE(ReadLog("unknown").find("unknown.script:2: unknown step \"fly\""), std::string::npos)
      << ReadLog("unknown");

  const pid_t never = StartScript("never", "wait 5\nwait-layout NoSuchScreen.tbi 40\n");
  ASSERT_GT(never, 0);
  EXPECT_EQ(WaitFor(never, kStartLimit), 1);
  EXPECT_NE(ReadLog("never").find("never.script:2: frame 45: still waiting after 40 frames"), std::string::npos)
      << ReadLog("never");
  EXPECT_TRUE(Exists("failed.png"));

  const pid_t absent = StartScript("absent", "wait-layout Brackwen.tbi 600\nclick #4242\n");
  ASSERT_GT(absent, 0);
  EXPECT_EQ(WaitFor(absent, kStartLimit), 1);
  EXPECT_NE(ReadLog("absent").find("absent.script:2: frame "), std::string::npos) << ReadLog("absent");
  EXPECT_NE(ReadLog("absent").find("widget 4242 is not on screen"), std::string::npos) << ReadLog("absent");
}

// Every report the program makes reaches its report file as it is made, and the check of a run
// fails naming each: one made at start-up (a script step that does not exist) and one made on a
// later frame (a wait that never comes true). Both runs still end as such runs end.
TEST_F(ShippedProgram, ARunThatReportsAnErrorFailsTheReportCheckNamingIt) {
  const struct {
    const char* name;
    const char* script;
    int status;
    const char* report;
  } cases[] = {
      {"badstep", "wait 3\nfly 10 10\n", 2, "error: Fishing::LoadScript: "},
      {"nowhere", "wait 5\nwait-layout NoSuchScreen.tbi 40\n", 1,
       "error: Fishing: the script failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t game = StartScript(c.name, c.script);
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitFor(game, kStartLimit), c.status) << ReadLog(c.name);
    const ::testing::AssertionResult check = ShippedRunReportedNothing(ReportFile(c.name));
    EXPECT_FALSE(check);
    const std::string message = check.message();
    EXPECT_NE(message.find("the run made 1 report(s):"), std::string::npos) << message;
    EXPECT_NE(message.find(c.report), std::string::npos) << message;
    EXPECT_NE(message.find(std::string(c.name) + ".script:2"), std::string::npos) << message;
  }
  EXPECT_FALSE(ShippedRunReportedNothing(ReportFile("never-started"))) << "a run without a report file passed";
}

// The drivers are reached only through the start-up path; the symbols show that the linker kept
// them in the program.
// The program's symbols as nm names them.
std::string ProgramSymbols() {
  const std::string command = std::string("nm -C '") + TIDEWAKE_PROGRAM + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string symbols;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) symbols.append(buffer, n);
  if (pclose(pipe) != 0) return {};
  return symbols;
}

TEST(ShippedProgramSymbols, HoldTheMouseKeyboardAndGamePadDrivers) {
  const std::string symbols = ProgramSymbols();
  ASSERT_FALSE(symbols.empty()) << "nm failed";
  for (const char* driver : {"TBWinXMouse::Notify", "TBWinXKeyboard::Notify", "TBWinXGamePad::Poll",
                             "TBInstallMouse", "Fishing::Run"}) {
    EXPECT_NE(symbols.find(driver), std::string::npos) << driver << " is not in the program";
  }
}

// The start-up installs the game's widget factory, so every game widget is in the program.
TEST(ShippedProgramSymbols, HoldTheGameWidgets) {
  const std::string symbols = ProgramSymbols();
  ASSERT_FALSE(symbols.empty()) << "nm failed";
  for (const char* widget : {"InstallGameWidgets", "GameCreateButton", "FishingInterface::Load", "GKUserButton::Draw",
                             "GKPushButton::HandleEvent", "GKSelectorButton::HandleEvent", "GKEditButton::Draw",
                             "GKScrollBar::Draw", "WDTextBox::Draw"}) {
    EXPECT_NE(symbols.find(widget), std::string::npos) << widget << " is not in the program";
  }
}

// The Toolbox start-up registers the sound's device types, so their code is in the program.
TEST(ShippedProgramSymbols, HoldTheSoundDevices) {
  const std::string symbols = ProgramSymbols();
  ASSERT_FALSE(symbols.empty()) << "nm failed";
  for (const char* device : {"TBSoundStartUp", "TBSoundDeviceDirect::Create", "TBSoundDeviceMidi::Create",
                             "TBSoundDeviceDirectStream"}) {
    EXPECT_NE(symbols.find(device), std::string::npos) << device << " is not in the program";
  }
}

// A copy of the program in a folder without the data set (the player started the binary, not
// ./play.sh): it ends by itself with 1 before it shows a window, and its message names the missing
// volume and ./play.sh.
TEST_F(ShippedProgram, WithoutTheDataSetEndsWithAMessageNamingPlaySh) {
  const std::string program = folder + "/bare/tidewake";
  fs::create_directory(folder + "/bare");
  std::error_code copied;
  fs::copy_file(TIDEWAKE_PROGRAM, program, copied);
  ASSERT_FALSE(copied) << copied.message();
  const pid_t game = StartWithoutDisplay(program, "bare", true);
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 1) << ReadLog("bare");
  const std::string log = ReadLog("bare");
  EXPECT_NE(log.find("./play.sh"), std::string::npos) << log;
  EXPECT_NE(log.find("\"Common.tbv\""), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

// Started from a shell without a display and no video driver chosen, SDL would fall back to its
// offscreen driver and the game would run on unseen: the program says why it cannot show its window
// and ends with 1 before it makes one.
TEST_F(ShippedProgram, WithoutADisplayEndsSayingWhy) {
  PrepareRunFolder();
  const pid_t game = StartWithoutDisplay(TIDEWAKE_PROGRAM, "nodisplay", false);
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 1) << ReadLog("nodisplay");
  const std::string log = ReadLog("nodisplay");
  EXPECT_NE(log.find("tidewake: Tidewake cannot show its window: no display was found"), std::string::npos) << log;
  EXPECT_NE(log.find("\"offscreen\" video driver"), std::string::npos) << log;
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".window") << "a window was made: " << entry.path();
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

// Saves killed between their temporary and its rename left "<file>.tmp-XXXXXX" files in the angler
// folders (one whose first profile never reached its place among them) and beside the settings
// file and the settings store. The next start removes exactly those: the player's files stay, and
// so do names that only look like a temporary, a folder of that name, and files outside the
// folders the game writes.
TEST_F(ShippedProgram, TheStartRemovesTheTemporariesKilledSavesLeftAndNothingElse) {
  PrepareRunFolder();
  const std::vector<std::string> left = {
      "Player0/Player.sav.tmp-Ab12Cd", "Player0/Trip1.sav.tmp-q9Z8y7", "Player0/Profile of Tester.txt.tmp-000000",
      "Player3/Player.sav.tmp-XyZ123", "Fishing.ini.tmp-AbCdEf",     "registry.txt.tmp-Zz9Yy8",
  };
  const std::vector<std::string> kept = {
      "Player0/Trip1.sav",
      "Player0/Profile of Tester.txt",
      "Player0/Trip1.sav.tmp-abc12",         // five characters after the mark
      "Player0/Trip1.sav.tmp-abc1234",       // seven
      "Player0/Trip1.sav.tmp-ab_c12",        // not mkstemp's letters
      "Player0/.tmp-abcdef",                 // no file's temporary
      "Player0/photo.tmp-abcdef.png",        // the mark inside the name
      "Player0/Trip1.sav.tmp-ABCDEF/a.txt",  // in a folder named as a temporary
      "Other.ini.tmp-AbCdEf",                // the run folder: only the game's own files' temporaries go
      "Saves/Trip1.sav.tmp-AbCdEf",          // no angler folder
  };
  for (const std::string& file : left) {
    fs::create_directories(fs::path(folder + "/" + file).parent_path());
    std::ofstream(folder + "/" + file) << "cut short";
  }
  for (const std::string& file : kept) {
    fs::create_directories(fs::path(folder + "/" + file).parent_path());
    std::ofstream(folder + "/" + file) << "the player's";
  }
  const pid_t game = Start("leftovers", {{"TIDEWAKE_FRAMES", "3"}, {"TIDEWAKE_REGISTRY", folder + "/registry.txt"}});
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 0) << ReadLog("leftovers");
  for (const std::string& file : left) EXPECT_FALSE(Exists(file)) << file << " is still there";
  for (const std::string& file : kept) {
    ASSERT_TRUE(Exists(file)) << file << " was removed";
    std::ifstream in(folder + "/" + file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the player's") << file;
  }
}

// "MainMenu.tbv" cut to its first 800 bytes: instead of the backdrop with no menu, the player is
// told which of the data set's files is damaged, and the game, which has nothing to offer, ends by
// itself with 0.
TEST_F(ShippedProgram, ADamagedMainMenuVolumeIsNamedAndTheGameEnds) {
  PrepareRunFolder();
  const fs::path volume = fs::path(folder) / "MainMenu.tbv";
  std::vector<char> bytes(800);
  {
    std::FILE* whole = std::fopen(volume.c_str(), "rb");
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), whole), bytes.size());
    std::fclose(whole);
  }
  // The folder holds a link to the build's volume: the cut copy takes its place.
  fs::remove(volume);
  std::FILE* cut = std::fopen(volume.c_str(), "wb");
  ASSERT_NE(cut, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), cut);
  std::fclose(cut);
  const pid_t game = Start("cutmenu", {{"TIDEWAKE_DEBUG", "1"}, {"TIDEWAKE_REGISTRY", folder + "/registry.txt"}});
  ASSERT_GT(game, 0);
  EXPECT_EQ(WaitFor(game, kStartLimit), 0) << ReadLog("cutmenu");
  const std::string log = ReadLog("cutmenu");
  EXPECT_NE(log.find("cannot show the screen \"MainMenu.tbi\": its data file \"MainMenu.tbv\" is damaged"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

}  // namespace
