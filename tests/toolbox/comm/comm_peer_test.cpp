// Game transports in separate processes on loopback, each a comm_peer: finding a game with its
// password flag, joining it, refusals, messages among three and a joiner killed outright.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dplay8/loopback_fixture.h"
#include "toolbox/comm/peer_process.h"

namespace {

using std::chrono::seconds;

// Each wait for an answer or a record gives up after this long; a test that waits on several lines
// can take a multiple of it.
constexpr auto kWait = seconds(15);

// The number after "key=" in a line, or -1.
long long Field(const std::string& line, const std::string& key) {
  // Searching with a leading space keeps a key from matching the tail of a longer one, and stoll
  // stops at the next space: for key "seq" in "MSG type=1000 from=3 size=200 seq=12 intact=1", the
  // text after " seq=" is "12 intact=1", which gives 12.
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return -1;
  return std::stoll(line.substr(at + key.size() + 2));
}

// Every peer of one test gets the same port_ and application_, so the peers of a test share one
// discovery port and application number.
class CommProcesses : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, so the peer is returned even when it did not start, and later
  // checks print its transcript.
  std::unique_ptr<PeerProcess> Start(const std::string& name) {
    auto peer = std::make_unique<PeerProcess>(port_, application_);
    EXPECT_GE(peer->WaitFor("READY", kWait), 0) << "comm_peer did not start";
    peer->Send("create " + name + " Town");
    EXPECT_GE(peer->WaitFor("create 0", kWait), 0) << peer->Transcript();
    return peer;
  }
  // The whole command is passed on, for example "host G1 8 pw=pw", and the process is always named
  // "Host".
  std::unique_ptr<PeerProcess> Host(const std::string& command) {
    auto host = Start("Host");
    host->Send(command);
    EXPECT_GE(host->WaitFor("host 0", kWait), 0) << host->Transcript();
    return host;
  }
  // The process's own id ("myid").
  static long long MyId(PeerProcess& peer) {
    // The count of lines before the command is taken first, so that the wait starts there and
    // ignores an earlier MYID answer; substr(5) skips "MYID ".
    const int from = static_cast<int>(peer.Lines().size());
    peer.Send("myid");
    const int at = peer.WaitFor("MYID ", kWait, from);
    return at < 0 ? -1 : std::stoll(peer.Lines()[static_cast<size_t>(at)].substr(5));
  }
  // Finds G1 and joins it; the index of the join's answer.
  static void FindAndJoin(PeerProcess& joiner, const std::string& password) {
    // An empty password sends no pw= word, which makes comm_peer pass a null password.
    joiner.Send("find G1");
    ASSERT_GE(joiner.WaitFor("FOUND name=G1 ", kWait), 0) << joiner.Transcript();
    joiner.Send("join G1" + (password.empty() ? "" : " pw=" + password));
    ASSERT_GE(joiner.WaitFor("join 0", kWait), 0) << joiner.Transcript();
  }

  const uint16_t port_ = FreeUdpPort();
  const uint32_t application_ = RandomApplication();
};

// The joiner must receive two type-20481 records whose player= fields, once sorted, are exactly
// the host's and its own ids.
TEST_F(CommProcesses, AJoinerFindsAPasswordGameAndJoinsItWithThePassword) {
  auto host = Host("host G1 8 pw=pw");
  auto joiner = Start("Joe");
  joiner->Send("find G1");
  const int found = joiner->WaitFor("FOUND ", kWait);
  ASSERT_GE(found, 0) << joiner->Transcript();
  EXPECT_EQ(joiner->Lines()[static_cast<size_t>(found)], "FOUND name=G1 password=1 players=1/8");
  joiner->Send("join G1 pw=pw");
  ASSERT_GE(joiner->WaitFor("LOBBY type=20507 ", kWait), 0) << joiner->Transcript();
  const std::vector<std::string> arrivals = joiner->Collect("MSG type=20481 ", 2, kWait);
  ASSERT_EQ(arrivals.size(), 2u) << joiner->Transcript();
  const long long joinerId = MyId(*joiner);
  const long long hostId = MyId(*host);
  ASSERT_GT(joinerId, 0);
  std::vector<long long> arrived;
  for (const std::string& line : arrivals) arrived.push_back(Field(line, "player"));
  std::sort(arrived.begin(), arrived.end());
  std::vector<long long> everyone = {hostId, joinerId};
  std::sort(everyone.begin(), everyone.end());
  EXPECT_EQ(arrived, everyone) << joiner->Transcript();
  const int atHost = host->WaitFor("MSG type=20481 from=0 size=4 player=" + std::to_string(joinerId), kWait);
  EXPECT_GE(atHost, 0) << host->Transcript();
  // After the drain, the outer wait starts one line past the first type-20507 record with no wait
  // at all, and it must find no other lobby record.
  ASSERT_TRUE(joiner->Sync());
  EXPECT_LT(joiner->WaitFor("LOBBY type=", seconds(0), joiner->WaitFor("LOBBY type=20507", seconds(0)) + 1), 0)
      << "more than one connection result:\n" << joiner->Transcript();
}

// `host` is the host's whole command, `password` is what the joiner gives, and `record` is the
// prefix its first lobby line must start with.
struct RefusalCase {
  const char* what;
  const char* host;
  const char* password;
  const char* record;
};

// This makes gtest name each case by `what` in its output.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class Refusals : public CommProcesses, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ARefusedJoinerGetsTheRecordOfItsCause) {
  const RefusalCase& c = GetParam();
  auto host = Host(c.host);
  auto joiner = Start("Joe");
  // The join itself answers 0 even when it is refused; the refusal arrives afterwards as a lobby
  // record.
  FindAndJoin(*joiner, c.password);
  const int at = joiner->WaitFor("LOBBY type=", kWait);
  ASSERT_GE(at, 0) << joiner->Transcript();
  EXPECT_EQ(joiner->Lines()[static_cast<size_t>(at)].substr(0, std::string(c.record).size()), c.record)
      << joiner->Transcript();
  ASSERT_TRUE(host->Sync());
  // The first type-20481 line is skipped, and after it there must be no arrival with a player, so
  // the host's list held only one player.
  EXPECT_LT(host->WaitFor("MSG type=20481 from=0 size=4 player=", seconds(0),
                          host->WaitFor("MSG type=20481", seconds(0)) + 1), 0)
      << "the host listed a refused joiner:\n" << host->Transcript();
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals,
                         ::testing::Values(RefusalCase{"a wrong password", "host G1 8 pw=pw", "xx", "LOBBY type=-5 "},
                                           RefusalCase{"a game at its limit", "host G1 1", "", "LOBBY type=20513 "}));

TEST_F(CommProcesses, ThreePlayersExchangeFiveHundredGuaranteedMessagesEachInOrder) {
  auto host = Host("host G1 8");
  auto second = Start("Ben");
  FindAndJoin(*second, "");
  ASSERT_GE(second->WaitFor("LOBBY type=20507", kWait), 0) << second->Transcript();
  auto third = Start("Cal");
  FindAndJoin(*third, "");
  ASSERT_GE(third->WaitFor("LOBBY type=20507", kWait), 0) << third->Transcript();
  std::vector<PeerProcess*> all = {host.get(), second.get(), third.get()};
  // Three players, so each peer must see three arrivals, one of them its own.
  for (PeerProcess* p : all) ASSERT_EQ(p->Collect("MSG type=20481 ", 3, kWait).size(), 3u) << p->Transcript();
  // Each peer sends 500 guaranteed messages of 200 bytes to all, so each receives 2 × 500 = 1000.
  for (PeerProcess* p : all) p->Send("send all 500 200 g");
  for (PeerProcess* p : all) {
    const std::vector<std::string> got = p->Collect("MSG type=1000 ", 1000, seconds(60));
    ASSERT_EQ(got.size(), 1000u) << "messages lost";
    // A sender seen for the first time expects 0. Each line must carry the expected seq, and the
    // next one expected becomes seq + 1, so a gap counts once and the count then carries on from
    // it. Seqs 0..499 leave 500.
    std::map<long long, long long> next;  // sender -> the sequence number expected
    int broken = 0;
    for (const std::string& line : got) {
      const long long from = Field(line, "from"), seq = Field(line, "seq");
      if (seq != next[from] || Field(line, "intact") != 1) ++broken;
      next[from] = seq + 1;
    }
    EXPECT_EQ(broken, 0) << "messages out of order or damaged";
    // Exactly two senders means no peer received its own messages.
    EXPECT_EQ(next.size(), 2u) << "the messages should come from the two others";
    for (const auto& [from, count] : next) EXPECT_EQ(count, 500) << "from " << from;
  }
}

TEST_F(CommProcesses, AJoinerKilledOutrightIsLostAtTheHost) {
  auto host = Host("host G1 8");
  auto joiner = Start("Joe");
  FindAndJoin(*joiner, "");
  ASSERT_GE(joiner->WaitFor("LOBBY type=20507", kWait), 0) << joiner->Transcript();
  const long long joinerId = MyId(*joiner);
  ASSERT_GE(host->WaitFor("MSG type=20481 from=0 size=4 player=" + std::to_string(joinerId), kWait), 0)
      << host->Transcript();
  // The process dies without leaving, so the host learns of it only through the link going silent.
  joiner->Kill();
  // The link falls silent: lost after the stand-in's time-out (5.5 s) and a margin.
  EXPECT_GE(host->WaitFor("LOBBY type=20516 from=0 size=31 text=Player Joe Connection was Lost", seconds(20)), 0)
      << host->Transcript();
  // Once the loss is reported, the joiner's own id must come as the sender of an empty type-20482
  // record.
  EXPECT_GE(host->WaitFor("MSG type=20482 from=" + std::to_string(joinerId) + " size=0", seconds(5)), 0)
      << host->Transcript();
}

}  // namespace
