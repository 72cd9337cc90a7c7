// An online tournament between two processes of the shipped program on loopback, each played by a
// script beside this file: the host (online-host.script) and a joiner (online-client.script), each
// in a run folder of its own with an angler of its own, on one discovery port of their own and on
// the loopback interface alone (TIDEWAKE_NET_LOOPBACK). The host chooses a day of 15 minutes and,
// on the lake, moves its clock to 90 s before the weigh-in (its script's lake-clock); at 500 ms a
// frame, the longest step the game's clock counts whole, those are 180 of its frames, in which the
// joiner keeps a fish (its script's keep) a few frames after its lake has loaded. Both see the day's
// standings with the fish's weight and both humans' home towns.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "game/shipped_fixture.h"
#include "picture.h"
#include "platform/dplay8/loopback_fixture.h"

namespace {

namespace fs = std::filesystem;

// What the sanitizers write to a log; the programs' own failures come through their report files.
constexpr const char* kOnlineFailures[] = {"runtime error", "AddressSanitizer", "LeakSanitizer"};
// As the play-through's: a renderer's or font library's rounding in a few pixels and no more.
constexpr PictureTolerance kOnlineTolerance{8, 0.0002, false};

std::string OnlineScript(const char* name) { return std::string(TIDEWAKE_PLAYTHROUGH_DIR) + "/" + name; }

// Both sides' settings: loopback alone, a discovery port of their own. A side waits for the other
// in its own frames, which run unchecked while the other is slow to start on a busy machine: no
// frame count ends a run (the fixture's 20000 did) and the scripts' waits for the other side take
// the most frames a step may; the tests' time limits end a run that hangs.
ShippedEnvironment OnlinePair(const std::string& port) {
  return {{"TIDEWAKE_NET_LOOPBACK", "1"}, {"TIDEWAKE_DP8_DISCOVERY_PORT", port}, {"TIDEWAKE_FRAMES", "2000000000"}};
}

class OnlineTournament : public ShippedProgram {
 protected:
  void SetUp() override {
    ShippedProgram::SetUp();
    root = folder;
  }
  void TearDown() override {
    folder = root;
    ShippedProgram::TearDown();
  }

  // Starts a side in its own run folder under the test's folder.
  pid_t StartSide(const char* name, const char* script, const ShippedEnvironment& environment) {
    folder = root + "/" + name;
    fs::create_directories(folder);
    runFolderReady = false;
    const pid_t pid = StartScriptFile(name, OnlineScript(script), folder, environment);
    sides.push_back(folder);
    return pid;
  }

  // Waits for the side's shot `shot` (its script's last step); the side's log when it does not come.
  void ExpectShot(pid_t pid, const std::string& side, const char* name, const std::string& shot,
                  std::chrono::seconds limit) {
    folder = side;
    EXPECT_TRUE(WaitForFile(pid, shot + ".png", limit)) << name << " did not reach " << shot << "\n" << ReadLog(name);
    EXPECT_FALSE(Exists("failed.png")) << ReadLog(name);
  }

  // No report but the one a join in flight may cause: the host's list of players is a join behind
  // the transport's while the transport's news of it is on its way, and says so.
  void ExpectCleanRun(const std::string& side, const char* name) {
    folder = side;
    std::ifstream in(ReportFile(name));
    ASSERT_TRUE(in) << "no report file for " << name;
    for (std::string line; std::getline(in, line);)
      EXPECT_EQ(line, "error: Player lists out of Sync") << name << " reported it";
    const std::string log = ReadLog(name);
    for (const char* failure : kOnlineFailures) EXPECT_EQ(log.find(failure), std::string::npos) << failure << "\n" << log;
  }

  // The side's note NAME ("WHAT VALUE" lines), empty when it has none.
  std::string ReadNote(const std::string& side, const std::string& name) {
    std::ifstream in(side + "/" + name + ".txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Both sides noted the same conditions, and noted them all.
  void ExpectSameNotes(const std::string& name, size_t lines) {
    const std::string host = ReadNote(sides[0], name), client = ReadNote(sides[1], name);
    EXPECT_EQ(static_cast<size_t>(std::count(host.begin(), host.end(), '\n')), lines) << host;
    EXPECT_EQ(client, host) << "the joiner's " << name << " against the host's";
    std::printf("%s:\n%s", name.c_str(), host.c_str());
  }

  // Starts the host, then the joiner; waits for the joiner's last shot, then the host's, and
  // checks both runs.
  void PlayJoinerThenHost(const char* hostScript, const ShippedEnvironment& host, const char* clientScript,
                          const ShippedEnvironment& client, const char* clientShot, const char* hostShot) {
    const pid_t hostPid = StartSide("host", hostScript, host);
    ASSERT_GT(hostPid, 0);
    const pid_t clientPid = StartSide("client", clientScript, client);
    ASSERT_GT(clientPid, 0);
    ExpectShot(clientPid, sides[1], "client", clientShot, kShippedStartLimit);
    ExpectShot(hostPid, sides[0], "host", hostShot, std::chrono::seconds(60));
    ExpectCleanRun(sides[0], "host");
    ExpectCleanRun(sides[1], "client");
  }

  // The side's shot within tolerance of its golden, game/golden/online/<shot>.png.
  void ExpectGoldenShot(const std::string& side, const std::string& shot) {
    SCOPED_TRACE(shot);
    Picture picture;
    // A shot just seen may still be being written: read it again for a while.
    bool read = false;
    for (int attempt = 0; attempt < 100 && !read; ++attempt) {
      read = ReadPng(side + "/" + shot + ".png", &picture);
      if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(read) << "no shot";
    EXPECT_TRUE(MatchesGolden(picture, "game/golden/online/" + shot + ".png", kOnlineTolerance));
  }

  std::string root;
  std::vector<std::string> sides;
};

// The joiner keeps a fish of 2 lb 8 oz; at the weigh-in the host gathers it, and both standings show
// it beside the host's empty day, with both home towns.
TEST_F(OnlineTournament, AFishTheJoinerKeptIsWeighedInBothStandingsWithBothHomeTowns) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment network = OnlinePair(port);
  ShippedEnvironment host = network, client = network;
  host.emplace_back("TIDEWAKE_FRAME_MS", "500");
  client.emplace_back("TIDEWAKE_FRAME_MS", "20");
  const pid_t hostPid = StartSide("host", "online-host.script", host);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-client.script", client);
  ASSERT_GT(clientPid, 0);
  const auto began = std::chrono::steady_clock::now();
  ExpectShot(hostPid, sides[0], "host", "host-standings", kShippedStartLimit);
  ExpectShot(clientPid, sides[1], "client", "client-standings", std::chrono::seconds(60));
  std::printf("online tournament: %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  ExpectCleanRun(sides[0], "host");
  ExpectCleanRun(sides[1], "client");
}

// On the lake of day 1 the joiner quits from its system menu: it lands on the LAN game list, and the
// host's game counts one player again and tells it. The host's frames are 100 ms, so that the news
// of the arrival, still shown when the joiner leaves, has had its 3 s within a few dozen frames.
TEST_F(OnlineTournament, TheJoinersQuitFromTheSystemMenuLandsOnTheLanListAndTheHostSeesItLeave) {
  const std::string port = std::to_string(FreeUdpPort());
  ShippedEnvironment both = OnlinePair(port);
  ShippedEnvironment host = both;
  host.emplace_back("TIDEWAKE_FRAME_MS", "100");
  PlayJoinerThenHost("online-quit-host.script", host, "online-quit-client.script", both, "client-left", "host-alone");
}

// The players chat: in the lobby Enter sends the host's line and starts nothing; on the lake the
// space opens each one's entry, the typed letters go into it (none opens a screen) and Enter sends
// the line, which the other shows.
TEST_F(OnlineTournament, TheChatsLinesTypedInTheLobbyAndOnTheLakeReachTheOtherPlayer) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment both = OnlinePair(port);
  PlayJoinerThenHost("online-chat-host.script", both, "online-chat-client.script", both, "client-chat", "host-chat");
}

// The joiner fishes the host's day: on an online fishing trip both lower bars show the same water
// temperature (which turns on the trip's day of year across the lake) under the same sky.
TEST_F(OnlineTournament, TheJoinerOfATripReadsTheHostsWaterTemperatureAndSky) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment both = OnlinePair(port);
  const pid_t hostPid = StartSide("host", "online-conditions-trip-host.script", both);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-conditions-trip-client.script", both);
  ASSERT_GT(clientPid, 0);
  ExpectShot(hostPid, sides[0], "host", "host-trip", kShippedStartLimit);
  ExpectShot(clientPid, sides[1], "client", "client-trip", kShippedStartLimit);
  ExpectSameNotes("trip", 2);
  ExpectCleanRun(sides[0], "host");
  ExpectCleanRun(sides[1], "client");
}

// A tournament's days are the host's: day 1's welcome, and day 2's welcome, lower bar and sky, read
// alike on both machines once each day has begun.
TEST_F(OnlineTournament, TheJoinersSecondDayHasTheHostsWaterTemperatureAndSky) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment network = OnlinePair(port);
  ShippedEnvironment host = network, client = network;
  host.emplace_back("TIDEWAKE_FRAME_MS", "500");
  client.emplace_back("TIDEWAKE_FRAME_MS", "20");
  const pid_t hostPid = StartSide("host", "online-conditions-tour-host.script", host);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-conditions-tour-client.script", client);
  ASSERT_GT(clientPid, 0);
  ExpectShot(hostPid, sides[0], "host", "host-day2", kShippedStartLimit);
  ExpectShot(clientPid, sides[1], "client", "client-day2", kShippedStartLimit);
  ExpectSameNotes("day1", 2);
  ExpectSameNotes("day2", 4);
  ExpectCleanRun(sides[0], "host");
  ExpectCleanRun(sides[1], "client");
}

// The host changes the lobby's skill, season, species and day three times once the joiner's lobby
// is open; the joiner's lobby reads exactly the last values (no value drawn over another). The
// host's player list marks the ready joiner; the host's Ready then tells the joiner to leave, and
// the list shows the host alone (ready), nothing left of the joiner's row though the pointer rests
// on it. Back on the game list, the joiner finds its own address there again.
TEST_F(OnlineTournament, TheJoinersLobbyReadsTheHostsLastSettingsAndTheHostsListForgetsTheJoiner) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment both = OnlinePair(port);
  const pid_t hostPid = StartSide("host", "online-lobby-host.script", both);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-lobby-client.script", both);
  ASSERT_GT(clientPid, 0);
  ExpectShot(clientPid, sides[1], "client", "client-lobby", kShippedStartLimit);
  ExpectShot(hostPid, sides[0], "host", "host-lobby-left", std::chrono::seconds(120));
  ExpectShot(clientPid, sides[1], "client", "client-list", std::chrono::seconds(120));
  ExpectGoldenShot(sides[1], "client-lobby");
  ExpectGoldenShot(sides[0], "host-lobby-ready");
  ExpectGoldenShot(sides[0], "host-lobby-left");
  ExpectCleanRun(sides[0], "host");
  ExpectCleanRun(sides[1], "client");
}

// The host leaves its lobby while the joiner is in it: the joiner's lobby reopens as the host's,
// where it starts the game alone and its lake loads.
TEST_F(OnlineTournament, AJoinerWhoseHostLeavesTheLobbyHostsTheLobbyAndStartsTheGame) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment both = OnlinePair(port);
  const pid_t hostPid = StartSide("host", "online-lobby-leave-host.script", both);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-lobby-leave-client.script", both);
  ASSERT_GT(clientPid, 0);
  ExpectShot(hostPid, sides[0], "host", "host-left", kShippedStartLimit);
  ExpectShot(clientPid, sides[1], "client", "client-fishes", kShippedStartLimit);
  ExpectCleanRun(sides[0], "host");
  ExpectCleanRun(sides[1], "client");
}

// The first host of a password tournament leaves its lobby while the joiner's arrival is told, so
// that its game list is placed over that quick message; it then joins the game the joiner now
// hosts with a wrong password, and "The password was invalid." shows over the list.
TEST_F(OnlineTournament, AWrongPasswordIsToldOverAGameListPlacedWhileAMessageShowed) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment both = OnlinePair(port);
  const pid_t hostPid = StartSide("host", "online-joinfail-host.script", both);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-joinfail-client.script", both);
  ASSERT_GT(clientPid, 0);
  ExpectShot(hostPid, sides[0], "host", "host-wrong-password", kShippedStartLimit);
  ExpectShot(clientPid, sides[1], "client", "client-hosts-alone", kShippedStartLimit);
  ExpectCleanRun(sides[0], "host");
  // The joiner may still get the first host's messages (its lobby data, address, settings) after the
  // lobby moved to it, and drops each as from a player who is not the host.
  folder = sides[1];
  std::ifstream reports(ReportFile("client"));
  const auto fromTheOldHost = [](const std::string& line) {
    return line.rfind("error: OnlineSession: message 10", 0) == 0 && line.find(" from 1 dropped: ") != std::string::npos &&
           line.find("not the host") != std::string::npos;
  };
  for (std::string line; std::getline(reports, line);)
    EXPECT_TRUE(line == "error: Player lists out of Sync" || fromTheOldHost(line)) << line;
  ExpectGoldenShot(sides[0], "host-wrong-password");
}

}  // namespace
