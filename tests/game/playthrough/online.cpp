// An online tournament between two processes of the shipped program on loopback, each played by a
// script beside this file: the host (online-host.script) and a joiner (online-client.script), each
// in a run folder of its own with an angler of its own, on one discovery port of their own and on
// the loopback interface alone (TIDEWAKE_NET_LOOPBACK). The host chooses a day of 15 minutes and,
// on the lake, moves its clock to 90 s before the weigh-in (its script's lake-clock); at 500 ms a
// frame, the longest step the game's clock counts whole, those are 180 of its frames, in which the
// joiner keeps a fish (its script's keep) a few frames after its lake has loaded. Both see the day's
// standings with the fish's weight and both humans' home towns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/shipped_fixture.h"
#include "platform/dplay8/loopback_fixture.h"

namespace {

namespace fs = std::filesystem;

// What the sanitizers write to a log; the programs' own failures come through their report files.
constexpr const char* kOnlineFailures[] = {"runtime error", "AddressSanitizer", "LeakSanitizer"};

std::string OnlineScript(const char* name) { return std::string(TIDEWAKE_PLAYTHROUGH_DIR) + "/" + name; }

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

  std::string root;
  std::vector<std::string> sides;
};

// The joiner keeps a fish of 2 lb 8 oz; at the weigh-in the host gathers it, and both standings show
// it beside the host's empty day, with both home towns.
TEST_F(OnlineTournament, AFishTheJoinerKeptIsWeighedInBothStandingsWithBothHomeTowns) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment network = {{"TIDEWAKE_NET_LOOPBACK", "1"}, {"TIDEWAKE_DP8_DISCOVERY_PORT", port}};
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
  ShippedEnvironment both = {{"TIDEWAKE_NET_LOOPBACK", "1"}, {"TIDEWAKE_DP8_DISCOVERY_PORT", port}};
  ShippedEnvironment host = both;
  host.emplace_back("TIDEWAKE_FRAME_MS", "100");
  const pid_t hostPid = StartSide("host", "online-quit-host.script", host);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-quit-client.script", both);
  ASSERT_GT(clientPid, 0);
  ExpectShot(clientPid, sides[1], "client", "client-left", kShippedStartLimit);
  ExpectShot(hostPid, sides[0], "host", "host-alone", std::chrono::seconds(60));
  ExpectCleanRun(sides[0], "host");
  ExpectCleanRun(sides[1], "client");
}

// The host leaves its lobby while the joiner is in it: the joiner's lobby reopens as the host's,
// where it starts the game alone and its lake loads.
TEST_F(OnlineTournament, AJoinerWhoseHostLeavesTheLobbyHostsTheLobbyAndStartsTheGame) {
  const std::string port = std::to_string(FreeUdpPort());
  const ShippedEnvironment both = {{"TIDEWAKE_NET_LOOPBACK", "1"}, {"TIDEWAKE_DP8_DISCOVERY_PORT", port}};
  const pid_t hostPid = StartSide("host", "online-lobby-leave-host.script", both);
  ASSERT_GT(hostPid, 0);
  const pid_t clientPid = StartSide("client", "online-lobby-leave-client.script", both);
  ASSERT_GT(clientPid, 0);
  ExpectShot(hostPid, sides[0], "host", "host-left", kShippedStartLimit);
  ExpectShot(clientPid, sides[1], "client", "client-fishes", kShippedStartLimit);
  ExpectCleanRun(sides[0], "host");
  ExpectCleanRun(sides[1], "client");
}

}  // namespace
