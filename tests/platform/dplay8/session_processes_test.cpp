// Sessions between processes on loopback, each process a dp8probe: finding a game, joining it,
// refusals, messages among three, lost and closing players, the host leaving, the description.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dplay8/probe_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Bound for each single expected line in these tests; a wait that runs out fails its check.
constexpr milliseconds kWait = seconds(10);
// The stand-in's documented link time-out, and a margin for a loaded machine: three sanitized
// processes each waiting for the processor at two to three times the cores' load have taken over
// 10 s to see the loss, so the margin bounds a hang; the in-process session test holds the
// time-out's length (a cut link lost after its 600 ms).
constexpr milliseconds kLinkTimeout = milliseconds(5000);
constexpr milliseconds kMargin = milliseconds(25000);

class SessionProcesses : public ::testing::Test {
 protected:
  // Every probe shares the fixture's discovery port and application, so probes of one test find
  // each other. READY is waited for before any command is sent.
  std::unique_ptr<ProbeProcess> Start() {
    auto probe = std::make_unique<ProbeProcess>(port_, application_);
    EXPECT_GE(probe->WaitFor("READY", kWait), 0) << "dp8probe did not start";
    return probe;
  }

  // A host probe named "Host" with a game hosted by the command.
  std::unique_ptr<ProbeProcess> Host(const std::string& command) {
    auto host = Start();
    // The name is sent before the host command, so the host player is created as "Host", as
    // joiners' CREATE_PLAYER lines show.
    host->Send("name Host");
    host->Send(command);
    EXPECT_GE(host->WaitFor("host DPN_OK", kWait), 0) << host->Transcript();
    return host;
  }

  // A probe that found "G1" and joined it, its CONNECT_COMPLETE waited for.
  std::unique_ptr<ProbeProcess> Join(const std::string& name, const std::string& password = "") {
    auto joiner = Start();
    joiner->Send("name " + name);
    joiner->Send("enum");
    // The space after G1 keeps another game whose name merely starts with G1 from matching.
    EXPECT_GE(joiner->WaitFor("ENUM_HOSTS_RESPONSE name=G1 ", kWait), 0) << joiner->Transcript();
    // The password option is added only when one is given, so an empty password sends a bare join.
    joiner->Send("join G1" + (password.empty() ? std::string() : " pw=" + password));
    EXPECT_GE(joiner->WaitFor("CONNECT_COMPLETE result=DPN_OK", kWait), 0) << joiner->Transcript();
    return joiner;
  }

  // Made fresh for each test, giving every test its own discovery port and application.
  const uint16_t port_ = FreeUdpPort();
  const uint32_t application_ = RandomApplication();
};

// The lines of `probe` that start with `prefix`, in order.
std::vector<std::string> Matching(ProbeProcess& probe, const std::string& prefix) {
  std::vector<std::string> found;
  // Works on a snapshot from Lines, so it never waits; lines still on their way are not counted.
  for (const std::string& line : probe.Lines())
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

struct Finding {
  const char* what;
  const char* command;  // how the second process looks
};

// Lets test output name a case by its what.
void PrintTo(const Finding& c, std::ostream* out) { *out << c.what; }

class GameFinding : public SessionProcesses, public ::testing::WithParamInterface<Finding> {};

TEST_P(GameFinding, AGameHostedForEightIsListedWithOnePlayerAndNoPasswordAfterOneRound) {
  auto host = Host("host G1 8");
  auto finder = Start();
  finder->Send(GetParam().command);
  const int found = finder->WaitFor("ENUM_HOSTS_RESPONSE name=G1 ", kWait);
  ASSERT_GE(found, 0) << "no answer to \"" << GetParam().command << "\":\n" << finder->Transcript();
  const std::string line = finder->Lines()[found];
  // Only the host is in the game, so players reads 1 of 8. The host command has no pw option, so
  // password reads 0.
  EXPECT_NE(line.find("players=1/8 password=0 address=127.0.0.1:"), std::string::npos) << line;
  // One round: the answer came before the round ended.
  const int ended = finder->WaitFor("ASYNC_OP_COMPLETE result=DPN_OK", kWait);
  EXPECT_GT(ended, found) << finder->Transcript();
  // The host reports the query it answered as ENUM_HOSTS_QUERY.
  EXPECT_GE(host->WaitFor("ENUM_HOSTS_QUERY", kWait), 0) << host->Transcript();
}

// Index 0 is the broadcast case and index 1 the host-name case, which gives each instance a
// readable name.
INSTANTIATE_TEST_SUITE_P(ByBroadcastAndByName, GameFinding,
                         ::testing::Values(Finding{"broadcast", "enum"}, Finding{"host name", "enum 127.0.0.1"}),
                         [](const auto& info) { return info.index == 0 ? "OnTheDiscoveryPort" : "ByHostName"; });

TEST_F(SessionProcesses, AJoinGivesTheJoinerItselfAndTheHostThenCompletesAndTheHostIndicateThenCreate) {
  auto host = Host("host G1 8 pw=secret");
  auto joiner = Start();
  joiner->Send("name Joiner");
  joiner->Send("enum");
  ASSERT_GE(joiner->WaitFor("ENUM_HOSTS_RESPONSE name=G1 players=1/8 password=1", kWait), 0) << joiner->Transcript();
  joiner->Send("join G1 pw=secret");
  ASSERT_GE(joiner->WaitFor("CONNECT_COMPLETE", kWait), 0) << joiner->Transcript();
  // The host is id 1 and the joiner id 2. Waiting for the host's CREATE_PLAYER makes sure both
  // sides are done before their lines are compared.
  ASSERT_GE(host->WaitFor("CREATE_PLAYER id=2", kWait), 0) << host->Transcript();

  // Lines starting with C are CREATE_PLAYER and CONNECT_COMPLETE. The joiner must see itself
  // first, then the host, and only then its completion with its own id 2.
  const std::vector<std::string> seen = Matching(*joiner, "C");
  const std::vector<std::string> expected = {"CREATE_PLAYER id=2 name=Joiner flags=LOCAL",
                                             "CREATE_PLAYER id=1 name=Host flags=HOST",
                                             "CONNECT_COMPLETE result=DPN_OK local=2"};
  EXPECT_EQ(seen, expected) << joiner->Transcript();
  const std::vector<std::string> hostSaw = Matching(*host, "INDICATE_CONNECT");
  EXPECT_EQ(hostSaw.size(), 1u) << host->Transcript();
  // WaitFor returns line indexes, so comparing them checks that INDICATE_CONNECT came before the
  // host created the joiner.
  EXPECT_GT(host->WaitFor("CREATE_PLAYER id=2 name=Joiner flags=-", kWait), host->WaitFor("INDICATE_CONNECT", kWait))
      << host->Transcript();
}

struct Refusal {
  const char* what;
  const char* hostCommand;
  const char* beforeJoin;  // sent to the host first
  const char* joinOptions;
  const char* result;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.what; }

std::string RefusalName(const ::testing::TestParamInfo<Refusal>& info) {
  // The indexes follow the order of the Values below, so a new case must be added to both.
  static const char* const kNames[] = {"WrongPassword", "NoPassword", "HandlerRefuses", "SessionFull"};
  return kNames[info.index];
}

class JoinRefusals : public SessionProcesses, public ::testing::WithParamInterface<Refusal> {};

TEST_P(JoinRefusals, ARefusedJoinCompletesWithTheReasonAndCreatesNobody) {
  const Refusal& c = GetParam();
  auto host = Host(c.hostCommand);
  // The host's handler is told to accept or refuse before any joiner starts. Sync waits for the
  // host to echo a sync sent after that command.
  host->Send(c.beforeJoin);
  ASSERT_TRUE(host->Sync());
  auto joiner = Start();
  joiner->Send("enum");
  ASSERT_GE(joiner->WaitFor("ENUM_HOSTS_RESPONSE name=G1 ", kWait), 0) << joiner->Transcript();
  joiner->Send(std::string("join G1") + c.joinOptions);
  const int done = joiner->WaitFor("CONNECT_COMPLETE", kWait);
  ASSERT_GE(done, 0) << joiner->Transcript();
  // A refused joiner reports local id 0.
  EXPECT_EQ(joiner->Lines()[done], std::string("CONNECT_COMPLETE result=") + c.result + " local=0");
  EXPECT_TRUE(Matching(*joiner, "CREATE_PLAYER").empty()) << joiner->Transcript();
  // A second sync round with the host comes before the check that it created no player 2.
  ASSERT_TRUE(host->Sync());
  EXPECT_TRUE(Matching(*host, "CREATE_PLAYER id=2").empty()) << host->Transcript();
}

// The full case hosts a session for 1, which the host alone fills.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinRefusals,
    ::testing::Values(Refusal{"wrong password", "host G1 8 pw=secret", "accept", " pw=guess", "DPNERR_INVALIDPASSWORD"},
                      Refusal{"no password", "host G1 8 pw=secret", "accept", "", "DPNERR_INVALIDPASSWORD"},
                      Refusal{"the host's handler refuses", "host G1 8", "refuse", "", "DPNERR_HOSTREJECTEDCONNECTION"},
                      Refusal{"full", "host G1 1", "accept", "", "DPNERR_SESSIONFULL"}),
    RefusalName);

TEST_F(SessionProcesses, GuaranteedMessagesAmongThreeArriveOnceInOrderWholeAndNeverAtTheSender) {
  auto host = Host("host G1 8");
  auto second = Join("Second");
  auto third = Join("Third");
  ASSERT_GE(second->WaitFor("CREATE_PLAYER id=3", kWait), 0) << second->Transcript();
  // Player 3 must be known to both others before any send, so every receiver has two peers to hear
  // from.
  ASSERT_GE(host->WaitFor("CREATE_PLAYER id=3", kWait), 0) << host->Transcript();
  // 1,000 from each: 4-byte and 5,205-byte payloads in turn.
  std::vector<ProbeProcess*> all = {host.get(), second.get(), third.get()};
  // 20 batches of two commands of 25 messages make 1000 messages per sender, so each receiver
  // expects 2000 from its two peers.
  for (int batch = 0; batch < 20; ++batch)
    for (ProbeProcess* p : all) {
      p->Send("send all 25 4 g");
      p->Send("send all 25 5205 g");
    }
  const std::map<ProbeProcess*, int> ids = {{host.get(), 1}, {second.get(), 2}, {third.get(), 3}};
  for (ProbeProcess* p : all) {
    // Up to 60 s for all 2000 lines; fewer fail the size check.
    const std::vector<std::string> got = p->Collect("RECEIVE ", 2000, seconds(60));
    ASSERT_EQ(got.size(), 2000u) << "player " << ids.at(p) << " got " << got.size();
    std::map<int, unsigned> next;
    for (const std::string& line : got) {
      int from = 0, intact = 0;
      unsigned size = 0, seq = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "RECEIVE from=%d size=%u seq=%u intact=%d", &from, &size, &seq, &intact), 4)
          << line;
      ASSERT_NE(from, ids.at(p)) << "a message came back to its sender: " << line;
      // next holds the sequence number expected next from each sender, starting at 0. A gap,
      // repeat or reordering fails here.
      ASSERT_EQ(seq, next[from]) << "out of order at player " << ids.at(p) << ": " << line;
      ++next[from];
      // Sizes alternate every 25 in a sender's sequence: seq 0 to 24 are 4 bytes, 25 to 49 are
      // 5205 bytes, and 50 is 4 again. This follows the order of the send commands.
      EXPECT_EQ(size, (seq / 25) % 2 == 0 ? 4u : 5205u) << line;
      ASSERT_EQ(intact, 1) << "damaged: " << line;
    }
    // Exactly two senders were heard: the two other players.
    EXPECT_EQ(next.size(), 2u);
  }
}

TEST_F(SessionProcesses, AKilledJoinerIsLostEverywhereWithinTheTimeOutAndAClosingOneLeavesNormally) {
  auto host = Host("host G1 8");
  auto second = Join("Second");
  auto third = Join("Third");
  ASSERT_GE(second->WaitFor("CREATE_PLAYER id=3", kWait), 0) << second->Transcript();

  // Timed from the kill, so the check below bounds how long it took to detect the loss.
  const auto killed = std::chrono::steady_clock::now();
  // SIGKILL gives the probe no chance to leave, so the others can only notice its link falling
  // silent.
  third->Kill();
  for (ProbeProcess* p : {host.get(), second.get()}) {
    const int lost = p->WaitFor("DESTROY_PLAYER id=3", kLinkTimeout + kMargin);
    ASSERT_GE(lost, 0) << p->Transcript();
    EXPECT_EQ(p->Lines()[lost], "DESTROY_PLAYER id=3 reason=CONNECTIONLOST");
  }
  EXPECT_LE(std::chrono::steady_clock::now() - killed, kLinkTimeout + kMargin);

  // A player that closes leaves with reason NORMAL, not CONNECTIONLOST.
  second->Send("close");
  const int left = host->WaitFor("DESTROY_PLAYER id=2", kWait);
  ASSERT_GE(left, 0) << host->Transcript();
  EXPECT_EQ(host->Lines()[left], "DESTROY_PLAYER id=2 reason=NORMAL");
}

TEST_F(SessionProcesses, AHostLeavingAMigratingSessionMakesTheLowestIdHostOnBothOthers) {
  auto host = Host("host G1 8");
  auto second = Join("Second");
  auto third = Join("Third");
  ASSERT_GE(second->WaitFor("CREATE_PLAYER id=3", kWait), 0) << second->Transcript();
  host->Send("close");
  for (ProbeProcess* p : {second.get(), third.get()}) {
    const int gone = p->WaitFor("DESTROY_PLAYER id=1", kWait);
    const int migrated = p->WaitFor("HOST_MIGRATE", kWait);
    ASSERT_GE(migrated, 0) << p->Transcript();
    // Of the two players left, the lowest id is 2, the first joiner.
    EXPECT_EQ(p->Lines()[migrated], "HOST_MIGRATE host=2");
    // On each remaining player, the old host's removal must come before the migration.
    EXPECT_LT(gone, migrated) << p->Transcript();
    EXPECT_TRUE(Matching(*p, "TERMINATE_SESSION").empty()) << p->Transcript();
  }
  // The new host takes a newcomer.
  auto fourth = Join("Fourth");
  // Both old members must learn of the newcomer, which takes id 4 after the three already given.
  EXPECT_GE(second->WaitFor("CREATE_PLAYER id=4", kWait), 0) << second->Transcript();
  EXPECT_GE(third->WaitFor("CREATE_PLAYER id=4", kWait), 0) << third->Transcript();
}

// The joiner a password session moves to checks newcomers against the password it was let in with:
// the right one is admitted, a wrong one and none are refused.
TEST_F(SessionProcesses, APasswordSessionsNewHostAdmitsItsPasswordAndNoOther) {
  auto host = Host("host G1 8 pw=secret");
  auto second = Join("Second", "secret");
  host->Send("close");
  const int migrated = second->WaitFor("HOST_MIGRATE", kWait);
  ASSERT_GE(migrated, 0) << second->Transcript();
  ASSERT_EQ(second->Lines()[migrated], "HOST_MIGRATE host=2");
  // Each case gives the join options and the expected result. The right password comes last, after
  // the two refusals.
  const struct {
    const char* options;
    const char* result;
  } cases[] = {{" pw=guess", "DPNERR_INVALIDPASSWORD"}, {"", "DPNERR_INVALIDPASSWORD"}, {" pw=secret", "DPN_OK"}};
  for (const auto& c : cases) {
    auto joiner = Start();
    joiner->Send("enum");
    // The newcomer sees the migrated session with only the second player in it, still marked as
    // having a password.
    ASSERT_GE(joiner->WaitFor("ENUM_HOSTS_RESPONSE name=G1 players=1/8 password=1", kWait), 0) << joiner->Transcript();
    joiner->Send(std::string("join G1") + c.options);
    const int done = joiner->WaitFor("CONNECT_COMPLETE", kWait);
    ASSERT_GE(done, 0) << c.options << "\n" << joiner->Transcript();
    // Only the start of the completion line is compared, since the local id after the result
    // differs between refused and admitted joins.
    EXPECT_EQ(joiner->Lines()[done].rfind(std::string("CONNECT_COMPLETE result=") + c.result + " ", 0), 0u)
        << c.options << ": " << joiner->Lines()[done];
  }
  // The one admitted joiner becomes player 3 on the new host.
  EXPECT_GE(second->WaitFor("CREATE_PLAYER id=3", kWait), 0) << second->Transcript();
}

TEST_F(SessionProcesses, AHostLeavingWithoutMigrationTerminatesTheSessionForBothOthers) {
  // The nomigrate option hosts without migration, so the host's close ends the session for
  // everyone.
  auto host = Host("host G1 8 nomigrate");
  auto second = Join("Second");
  auto third = Join("Third");
  ASSERT_GE(second->WaitFor("CREATE_PLAYER id=3", kWait), 0) << second->Transcript();
  host->Send("close");
  for (ProbeProcess* p : {second.get(), third.get()}) {
    const int ended = p->WaitFor("TERMINATE_SESSION", kWait);
    ASSERT_GE(ended, 0) << p->Transcript();
    EXPECT_EQ(p->Lines()[ended], "TERMINATE_SESSION result=DPNERR_HOSTTERMINATEDSESSION");
    EXPECT_TRUE(Matching(*p, "HOST_MIGRATE").empty()) << p->Transcript();
  }
}

TEST_F(SessionProcesses, ANewDescriptionOnTheHostReachesBothOthers) {
  auto host = Host("host G1 8");
  auto second = Join("Second");
  auto third = Join("Third");
  // Renames the session to G2 and lowers its limit to 6. The host reports the change too, as the
  // loop below checks.
  host->Send("setdesc G2 6");
  for (ProbeProcess* p : {second.get(), third.get(), host.get()}) {
    const int changed = p->WaitFor("APPLICATION_DESC", kWait);
    ASSERT_GE(changed, 0) << p->Transcript();
    EXPECT_EQ(p->Lines()[changed], "APPLICATION_DESC name=G2 max=6");
  }
}

}  // namespace
