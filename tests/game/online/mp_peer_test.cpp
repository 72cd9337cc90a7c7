// Online sessions in separate processes on loopback, each an mp_peer: name numbers, arrivals and
// departures, chat, status words, the host's migration, the day's totals, the clock and a hostile
// player. Each test owns its processes, its discovery port and its application.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/online/mp_process_fixture.h"
#include "game/online/session.h"
#include "platform/dplay8/loopback_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kWait = seconds(15);

class MpSessions : public ::testing::Test {
 protected:
  // A connected peer under `name`.
  std::unique_ptr<MpPeer> Start(const std::string& name) {
    auto peer = std::make_unique<MpPeer>(port_, application_);
    EXPECT_GE(peer->WaitFor("READY", kWait), 0) << "mp_peer did not start";
    peer->Send("name " + name);
    EXPECT_EQ(peer->Ask("connect", "connect ", kWait), "connect 0") << peer->Transcript();
    return peer;
  }
  std::unique_ptr<MpPeer> Host(const std::string& name) {
    auto host = Start(name);
    EXPECT_EQ(host->Ask("host G1 8", "host ", kWait), "host 0") << host->Transcript();
    return host;
  }
  std::unique_ptr<MpPeer> Join(const std::string& name) {
    auto peer = Start(name);
    EXPECT_EQ(peer->Ask("find G1", "FOUND ", kWait), "FOUND G1") << peer->Transcript();
    EXPECT_EQ(peer->Ask("join G1", "join ", kWait), "join 0") << peer->Transcript();
    return peer;
  }
  // The peer's table once it equals `expected` (or the last one seen after the wait).
  static std::string TableOnce(MpPeer& peer, const std::string& expected, milliseconds wait = kWait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    std::string table;
    do {
      table = peer.Ask("table", "TABLE", kWait);
      if (table == expected) break;
      std::this_thread::sleep_for(milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return table;
  }
  // The number after "own=" of "master", once the transport knows it.
  static long MyId(MpPeer& peer) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    long id = -1;
    do {
      const std::string line = peer.Ask("master", "MASTER ", kWait);
      const size_t at = line.find("own=");
      id = at == std::string::npos ? -1 : std::stol(line.substr(at + 4));
      if (id > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return id;
  }
  static long MasterOf(MpPeer& peer) {
    const std::string line = peer.Ask("master", "MASTER ", kWait);
    return line.size() > 7 ? std::stol(line.substr(7)) : -1;
  }

  const uint16_t port_ = FreeUdpPort();
  const uint32_t application_ = RandomApplication();
};

// The "names" line of rows in id order.
struct Row {
  long id;
  std::string display;
};
std::string NamesOf(std::vector<Row> rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
  std::string line = "NAMES";
  for (const Row& r : rows) line += " " + std::to_string(r.id) + ":" + r.display;
  return line;
}

TEST_F(MpSessions, PlayersOfOneNameAreNumberedInRowOrderAndKeepTheirNumbers) {
  auto a = Host("Bob");
  auto b = Join("Bob");
  const long ida = MyId(*a), idb = MyId(*b);
  ASSERT_GT(ida, 0);
  ASSERT_GT(idb, 0);
  // The first two in row order are 1 and 2.
  const std::vector<Row> two = {{std::min(ida, idb), "Bob(1)"}, {std::max(ida, idb), "Bob(2)"}};
  const std::string rest2 = NamesOf(two);
  const auto waitNames = [&](MpPeer& peer, const std::string& expected) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    std::string seen;
    while (std::chrono::steady_clock::now() < until) {
      seen = peer.Ask("names", "NAMES", kWait);
      if (seen == expected) break;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return seen;
  };
  EXPECT_EQ(waitNames(*a, rest2), rest2) << a->Transcript();
  EXPECT_EQ(waitNames(*b, rest2), rest2) << b->Transcript();
  EXPECT_GE(a->WaitFor("QUICK Bob", kWait), 0) << "the host announces the joiner";

  auto c = Join("Bob");
  const long idc = MyId(*c);
  std::vector<Row> three = two;
  three.push_back({idc, "Bob(3)"});
  const std::string rest3 = NamesOf(three);
  for (MpPeer* peer : {a.get(), b.get(), c.get()}) EXPECT_EQ(waitNames(*peer, rest3), rest3) << peer->Transcript();
  const int joined = b->WaitFor("QUICK Bob(3) has joined the game. ms=3000", kWait);
  const int joinedUnnumbered = b->WaitFor("QUICK Bob has joined the game. ms=3000", milliseconds(0));
  EXPECT_TRUE(joined >= 0 || joinedUnnumbered >= 0) << b->Transcript();
}

TEST_F(MpSessions, ChatFlagsTheClockAndALeaverReachTheOthers) {
  auto a = Host("A");
  auto b = Join("B");
  const long idb = MyId(*b);
  ASSERT_GE(a->WaitFor("QUICK B has joined the game. ms=3000", kWait), 0) << a->Transcript();
  a->Send("clock 4242");

  EXPECT_EQ(b->Ask("chat    ", "chat ", kWait), "chat -1");
  a->Send("sink on");
  EXPECT_EQ(b->Ask("chat hello", "chat ", kWait), "chat 0");
  const int line = a->WaitFor("CHAT B: hello", kWait);
  ASSERT_GE(line, 0) << a->Transcript();
  EXPECT_GE(a->WaitFor("SOUND 3135", kWait, line), 0);
  a->Ask("sink off", "sink", kWait);
  b->Send("chat hello");
  EXPECT_GE(a->WaitFor("QUICK B says: hello ms=3000", kWait), 0) << a->Transcript();
  EXPECT_TRUE(a->Lines("CHAT   ").empty() && a->Lines("QUICK B says:    ").empty()) << "the blank line went nowhere";

  // B's word as A's table shows it.
  const auto flagsOfB = [&] {
    const std::string table = a->Ask("table", "TABLE", kWait);
    const std::string row = " " + std::to_string(idb) + ":B:";
    const size_t at = table.find(row);
    return at == std::string::npos ? -1L : std::stol(table.substr(at + row.size()));
  };
  const std::string toggled = b->Ask("toggle 1", "toggle ", kWait);
  ASSERT_FALSE(toggled.empty());
  const long word = std::stol(toggled.substr(7));
  EXPECT_EQ(word & 1, 1);
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (flagsOfB() != word && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(flagsOfB(), word);

  // The host's clock reaches the client within a period and a half.
  EXPECT_GE(b->WaitFor("CLOCK 4242", seconds(9)), 0) << b->Transcript();

  b->Send("leave");
  EXPECT_GE(a->WaitFor("QUICK B has left the game. ms=3000", kWait), 0) << a->Transcript();
  const std::string alone = TableOnce(*a, "TABLE " + std::to_string(MyId(*a)) + ":A:0:0:0");
  EXPECT_EQ(std::count(alone.begin(), alone.end(), ' '), 1) << alone;
}

TEST_F(MpSessions, WhenTheHostLeavesExactlyOneOtherAnnouncesItselfAndBothRecordIt) {
  auto a = Host("A");
  auto b = Join("B");
  auto c = Join("C");
  ASSERT_GE(a->WaitFor("QUICK C has joined the game.", kWait), 0) << a->Transcript();
  const long ida = MyId(*a);
  // Each joiner records the host once its game info (1016) arrives.
  for (MpPeer* peer : {b.get(), c.get()}) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (MasterOf(*peer) != ida && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
    ASSERT_EQ(MasterOf(*peer), ida) << peer->Transcript();
  }
  const int fromB = b->Count(), fromC = c->Count();
  a->Send("leave");
  a->Send("quit");
  // The new host is whoever the transport makes host; the other hears it once.
  long master = -1;
  const auto until = std::chrono::steady_clock::now() + seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    const long mb = MasterOf(*b), mc = MasterOf(*c);
    if (mb != ida && mb == mc) {
      master = mb;
      break;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  ASSERT_GT(master, 0) << b->Transcript() << c->Transcript();
  MpPeer& other = master == MyId(*b) ? *c : *b;
  MpPeer& newHost = master == MyId(*b) ? *b : *c;
  std::this_thread::sleep_for(milliseconds(500));
  const std::vector<std::string> heard = other.Lines("MSG type=1008 from=" + std::to_string(master), &other == b.get() ? fromB : fromC);
  EXPECT_EQ(heard.size(), 1u) << other.Transcript();
  EXPECT_TRUE(newHost.Lines("MSG type=1008 ", &newHost == b.get() ? fromB : fromC).empty()) << newHost.Transcript();
}

// A password game whose host quits moves to its joiner, which lists it under its own name: a
// player who listed it under the old host sees it renamed and joins the new host with the password.
TEST_F(MpSessions, APasswordGameWhoseHostLeftIsListedUnderItsNewHostAndTakesItsPassword) {
  auto hal = Start("Hal");
  ASSERT_EQ(hal->Ask("host TLake+Hal 8 secret", "host ", kWait), "host 0") << hal->Transcript();
  auto ann = Start("Ann");
  ASSERT_EQ(ann->Ask("find TLake+Hal", "FOUND ", kWait), "FOUND TLake+Hal") << ann->Transcript();
  ASSERT_EQ(ann->Ask("join TLake+Hal secret", "join ", kWait), "join 0") << ann->Transcript();
  ASSERT_GE(hal->WaitFor("QUICK Ann has joined the game.", kWait), 0) << hal->Transcript();
  auto cy = Start("Cy");
  ASSERT_EQ(cy->Ask("find TLake+Hal", "FOUND ", kWait), "FOUND TLake+Hal") << cy->Transcript();
  const long annId = MyId(*ann);
  hal->Send("leave");
  hal->Send("quit");
  const auto until = std::chrono::steady_clock::now() + seconds(20);
  while (MasterOf(*ann) != annId && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(100));
  ASSERT_EQ(MasterOf(*ann), annId) << ann->Transcript();

  // Cy's list asks again every 5 s.
  std::string found;
  for (int round = 0; round < 2 && found != "FOUND TLake+Ann"; ++round) found = cy->Ask("find TLake+Ann", "FOUND ", seconds(15));
  ASSERT_EQ(found, "FOUND TLake+Ann") << cy->Ask("list", "LIST", kWait) << "\n" << ann->Transcript();
  EXPECT_EQ(cy->Ask("list", "LIST", kWait), "LIST TLake+Ann");
  ASSERT_EQ(cy->Ask("join TLake+Ann secret", "join ", kWait), "join 0") << cy->Transcript();
  std::string outcome;
  for (const auto end = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < end;) {
    outcome = cy->Ask("lobby", "lobby ", kWait);
    if (outcome != "lobby 0") break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(outcome, "lobby " + std::to_string(LOBBY_CONNECTED)) << cy->Transcript();
  EXPECT_GE(ann->WaitFor("QUICK Cy has joined the game.", kWait), 0) << ann->Transcript();
}

TEST_F(MpSessions, TheHostGathersTheDaysTotalsAndGivesUpOnASilentPlayer) {
  auto a = Host("A");
  auto b = Join("B");
  auto c = Join("C");
  ASSERT_GE(a->WaitFor("QUICK C has joined the game.", kWait), 0) << a->Transcript();
  const long idb = MyId(*b), idc = MyId(*c);
  b->Ask("totals 3 7.9", "totals", kWait);
  c->Ask("totals 1 2.5", "totals", kWait);
  const int gatheredAt = c->Count();
  const int hostAt = a->Count();
  const std::string gathered = a->Ask("gather", "gather ms=", seconds(20));
  ASSERT_FALSE(gathered.empty()) << a->Transcript();
  EXPECT_LT(std::stol(gathered.substr(10)), 5000) << "it waited although every player answered";
  const std::string table = a->Ask("table", "TABLE", kWait);
  EXPECT_NE(table.find(" " + std::to_string(idb) + ":B:"), std::string::npos);
  EXPECT_NE(table.find(":3:7.9"), std::string::npos) << table;
  EXPECT_NE(table.find(" " + std::to_string(idc) + ":C:"), std::string::npos);
  EXPECT_NE(table.find(":1:2.5"), std::string::npos) << table;
  EXPECT_GE(b->WaitFor("HOOK end trip", kWait), 0);

  // The next day C is silent, once its word with the first day's mark has reached the host.
  ASSERT_GE(c->WaitFor("MSG type=1007 ", kWait, gatheredAt), 0) << c->Transcript();
  ASSERT_GE(a->WaitFor("MSG type=1050 from=" + std::to_string(idc) + " ", kWait, hostAt), 0) << a->Transcript();
  std::this_thread::sleep_for(milliseconds(500));
  a->Ask("sync 1", "SYNC ", kWait);
  c->Ask("mute on", "mute", kWait);
  const std::string waited = a->Ask("gather", "gather ms=", seconds(20));
  ASSERT_FALSE(waited.empty()) << a->Transcript();
  EXPECT_GE(std::stol(waited.substr(10)), 4900);
  EXPECT_LT(std::stol(waited.substr(10)), 8000);
}

TEST_F(MpSessions, AHostilePlayerChangesNothingAndEachOfItsMessagesIsReported) {
  auto host = Host("Host");
  auto victim = Join("Victim");
  auto rogue = Join("Rogue");
  ASSERT_GE(host->WaitFor("QUICK Rogue has joined the game.", kWait), 0) << host->Transcript();
  const long victimId = MyId(*victim), rogueId = MyId(*rogue), hostId = MyId(*host);
  ASSERT_EQ(MasterOf(*victim), hostId);
  const std::string to = std::to_string(victimId);
  const std::string scene = "63003c0207000000000000000000000000000000";  // lake 99, weather 7
  const std::string table(5201 * 2, '0');
  const struct {
    const char* type;
    std::string hex;
  } attacks[] = {
      {"1030", "68656c6c6f"},  // "hello" without its NUL
      {"1006", "0102"},
      {"1050", "0102"},
      {"1004", scene},
      {"1006", "00100000"},
      {"1007", "10000000"},
      {"1010", table},
      {"1011", ""},
      {"1013", ""},
      {"1036", ""},
      {"1008", ""},  // naming itself: filled below
  };
  // The host greets every player again for the one who joined: the attacks count from after that.
  const int rogueJoined = victim->WaitFor("QUICK Rogue has joined the game.", kWait);
  ASSERT_GE(rogueJoined, 0) << victim->Transcript();
  ASSERT_GE(victim->WaitFor("MSG type=1001 from=" + std::to_string(hostId) + " ", kWait, rogueJoined), 0)
      << victim->Transcript();
  const int from = victim->Count();
  char self[9];
  std::snprintf(self, sizeof self, "%02lx%02lx%02lx%02lx", rogueId & 0xFF, (rogueId >> 8) & 0xFF, (rogueId >> 16) & 0xFF,
                (rogueId >> 24) & 0xFF);
  for (const auto& attack : attacks) {
    const std::string hex = std::string(attack.type) == "1008" ? std::string(self) : attack.hex;
    EXPECT_EQ(rogue->Ask("raw " + to + " " + attack.type + " " + hex, "raw ", kWait), "raw 0");
  }
  for (const auto& attack : attacks) {
    const std::string handled = "MSG type=" + std::string(attack.type) + " from=" + std::to_string(rogueId);
    EXPECT_GE(victim->WaitFor(handled, kWait, from), 0) << attack.type << "\n" << victim->Transcript();
  }
  const std::vector<std::string> dropped = victim->Lines("REPORT OnlineSession: message ", from);
  EXPECT_EQ(dropped.size(), std::size(attacks)) << victim->Transcript();
  for (const std::string& line : victim->Lines("MSG ", from)) {
    if (line.find(" from=" + std::to_string(rogueId) + " ") == std::string::npos) continue;
    if (line.find("type=1050 ") != std::string::npos && line.find(" size=4 ") != std::string::npos) continue;  // its own word
    EXPECT_NE(line.find(" result=-1"), std::string::npos) << line;
  }
  EXPECT_TRUE(victim->Lines("HOOK ", from).empty()) << victim->Transcript();
  EXPECT_TRUE(victim->Lines("CLOCK ", from).empty()) << victim->Transcript();
  EXPECT_TRUE(victim->Lines("QUICK ", from).empty()) << victim->Transcript();
  EXPECT_EQ(MasterOf(*victim), hostId);
  EXPECT_EQ(victim->Ask("sync 1", "SYNC ", kWait), "SYNC 1") << "the victim lives on";
}

// A player floods the others with chat lines: each receiver shows a burst of them (and one more for
// every second the flood lasts) and handles the player's next message without waiting for the
// flood to be shown a line a frame.
TEST_F(MpSessions, AFloodOfChatLinesShowsABurstAndHoldsUpNothingBehindIt) {
  auto host = Host("Host");
  auto rogue = Join("Rogue");
  ASSERT_GE(host->WaitFor("QUICK Rogue has joined the game.", kWait), 0) << host->Transcript();
  const long rogueId = MyId(*rogue);
  const int from = host->Count();
  constexpr int kFlood = 3000;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(rogue->Ask("flood " + std::to_string(kFlood) + " all 1030 7370616d00", "flood ", kWait), "flood 0");  // "spam"
  // The word the rogue sends after its flood: the host has handled the flood once it holds it.
  const std::string word = rogue->Ask("set 4096", "set ", kWait);
  ASSERT_GT(word.size(), 4u) << rogue->Transcript();
  const std::string row = " " + std::to_string(rogueId) + ":Rogue:" + word.substr(4) + ":";
  std::string table;
  for (const auto until = began + seconds(30); std::chrono::steady_clock::now() < until;) {
    table = host->Ask("table", "TABLE", kWait);
    if (table.find(row) != std::string::npos) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_NE(table.find(row), std::string::npos) << table << "\n" << host->Transcript();
  const auto took = std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - began).count();
  const size_t shown = host->Lines("QUICK Rogue says: spam", from).size();
  EXPECT_GE(shown, ONLINE_ALLOWANCE_BURST);
  EXPECT_LE(shown, ONLINE_ALLOWANCE_BURST + static_cast<size_t>(took) + 1) << "in " << took << " s";
  EXPECT_EQ(host->Lines("REPORT OnlineSession: message 1030 from " + std::to_string(rogueId), from).size(), 1u);
}

// A player floods the host with lobby requests: the host, which answers each with its lobby to
// every player, sends the others a burst of lobbies (and one more a second), not one a request.
TEST_F(MpSessions, AFloodOfLobbyRequestsMakesTheHostSendTheOthersABurstNotOneARequest) {
  auto host = Host("Host");
  auto victim = Join("Victim");
  auto rogue = Join("Rogue");
  ASSERT_GE(victim->WaitFor("QUICK Rogue has joined the game.", kWait), 0) << victim->Transcript();
  const long hostId = MyId(*host), rogueId = MyId(*rogue);
  ASSERT_GE(victim->WaitFor("MSG type=1001 from=" + std::to_string(hostId), kWait), 0) << victim->Transcript();
  std::this_thread::sleep_for(milliseconds(300));
  const int from = victim->Count();
  const auto began = std::chrono::steady_clock::now();
  constexpr int kFlood = 2000;
  EXPECT_EQ(rogue->Ask("flood " + std::to_string(kFlood) + " " + std::to_string(hostId) + " 1002", "flood ", kWait), "flood 0");
  // A chat line after the flood: the host has taken every request once it shows.
  EXPECT_EQ(rogue->Ask("raw " + std::to_string(hostId) + " 1030 646f6e6500", "raw ", kWait), "raw 0");  // "done"
  ASSERT_GE(host->WaitFor("QUICK Rogue says: done", seconds(30)), 0) << host->Transcript();
  // Then the victim has had all the host sent once its lines stop growing for a second.
  for (int lines = -1; lines != victim->Count() && std::chrono::steady_clock::now() - began < seconds(40);) {
    lines = victim->Count();
    std::this_thread::sleep_for(seconds(1));
  }
  const auto took = std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now() - began).count();
  const size_t lobbies = victim->Lines("MSG type=1001 from=" + std::to_string(hostId), from).size();
  EXPECT_LE(lobbies, ONLINE_ALLOWANCE_BURST + static_cast<size_t>(took) + 1) << "in " << took << " s";
  EXPECT_EQ(host->Lines("REPORT OnlineSession: message 1002 from " + std::to_string(rogueId), 0).size(), 1u);
}

}  // namespace
