// A hostile peer, speaking ENet straight: every frame that breaks the wire or the rules is
// refused with a report and closes that link alone; the session goes on for the others.
#include <enet/enet.h>

#include <cctype>
#include <chrono>
#include <random>
#include <thread>

#include "platform/dplay8/threads/peer_fixture.h"
#include "platform/dplay8/threads/raw_client.h"
#include "platform/dplay8/wire.h"

namespace {

using namespace dp8wire;
using std::chrono::milliseconds;
using std::chrono::seconds;

// One frame to send raw, what it is, and a piece of text the host's report must contain.
struct Hostile {
  const char* what;
  Bytes packet;
  const char* reported;  // part of the host's report
};

// Drops the last by bytes; by must not exceed the size.
Bytes Truncate(Bytes b, size_t by) {
  b.resize(b.size() - by);
  return b;
}

std::vector<Hostile> HostileCases() {
  // Built by hand as a Data frame whose stated length runs past the end of the packet, for the
  // case below.
  Bytes pastEnd = {kVersion, static_cast<uint8_t>(Kind::Data), 0, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0, 1, 2, 3};
  Bytes noise(1000000);
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(5205);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  // The first byte is read as the version. The report then names version 165, the decimal value of
  // 0xA5.
  noise[0] = 0xA5;
  return {
      {"a truncated frame", Truncate(Encode(Link{2, 1}), 3), "truncated token"},
      {"a length past the packet", pastEnd, "truncated payload"},
      {"an unknown kind", {kVersion, 99, 1, 2, 3}, "unknown kind 99"},
      {"another version", {7, static_cast<uint8_t>(Kind::Hello)}, "version 7"},
      {"a Link in the name of a player in", Encode(Link{2, 12345}), "player 2, who is linked already"},
      {"a Link for a player nobody announced", Encode(Link{9, 12345}), "whom the host never announced"},
      {"a removal in the host's name", Encode(PlayerRemoved{2, DPNDESTROYPLAYERREASON_NORMAL}), "has not said who it is"},
      {"a new host named by a stranger", Encode(HostChanged{3}), "has not said who it is"},
      {"data in a stranger's name", Encode(Data{0, DPNSEND_GUARANTEED, nullptr, 0}), "has not said who it is"},
      {"a megabyte of noise", noise, "version 165"},
  };
}

// The parameter is an index into HostileCases, which is built anew for each use.
class HostileFrames : public LoopbackTest, public ::testing::WithParamInterface<size_t> {};

class HostilePeers : public LoopbackTest {};

TEST_P(HostileFrames, AFrameThatBreaksTheWireOrTheRulesClosesItsLinkAloneWithAReport) {
  const Hostile c = HostileCases()[GetParam()];
  auto host = NewPeer("Host");
  auto joiner = NewPeer("Joiner");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(joiner->Join("G1"), DPN_OK);
  // Drains the reports from set-up, so only the raw client's report is seen below.
  DP8TakeReports(host->peer());

  // RawClient connects straight to the host's game port, outside any session.
  RawClient raw(GamePort(host->peer()));
  ASSERT_TRUE(raw.connected());
  raw.Send(c.packet);
  // Waits up to 10 s for the host to drop the link.
  EXPECT_TRUE(raw.Closed(seconds(10))) << c.what << ": the link stayed open";

  const std::vector<std::string> reports = DP8TakeReports(host->peer());
  ASSERT_EQ(reports.size(), 1u) << c.what;
  EXPECT_NE(reports[0].find("refused the link from 127.0.0.1:"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find(c.reported), std::string::npos) << c.what << ": " << reports[0];

  // The others go on.
  ASSERT_EQ(joiner->Send(1, 42), DPN_OK);
  // A message from the joiner still reaching the host shows the session went on, and neither side
  // lost a player.
  ASSERT_TRUE(host->WaitReceived(1)) << host->Transcript();
  EXPECT_TRUE(host->Matching("DESTROY_PLAYER").empty()) << host->Transcript();
  EXPECT_TRUE(joiner->Matching("DESTROY_PLAYER").empty()) << joiner->Transcript();
}

std::string CaseName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  // Keeps only the letters and digits of the case text to form the test name.
  for (const char* c = HostileCases()[info.param].what; *c != 0; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

// The range must match the ten entries of HostileCases.
INSTANTIATE_TEST_SUITE_P(Cases, HostileFrames, ::testing::Range<size_t>(0, 10), CaseName);

// A raw client let in as player 2 (its own Hello, Welcome and Link), then speaking beyond itself.
struct Overreach {
  const char* what;
  Frame frame;
  const char* reported;
};

std::vector<Overreach> Overreaches() {
  // A GUID that is not the session's, used in the forged description.
  const GUID strange = {9, 9, 9, {9}};
  return {
      {"adding a player", PlayerAdded{Player{7, 0, u"Ghost", {}, {0x7F000001, 9}}, 1}, "only the host adds players"},
      {"removing the host", PlayerRemoved{1, DPNDESTROYPLAYERREASON_NORMAL}, "only the host removes players"},
      {"renaming the session", Description{Desc{0, strange, strange, 2, 0, u"Mine"}}, "only the host changes"},
      {"naming itself host", HostChanged{2}, "only the host names a new host"},
      {"data addressed to another player", Data{9, DPNSEND_GUARANTEED, nullptr, 0}, "data addressed to player 9"},
      {"a second hello", Hello{}, "a Hello frame from a player in the session"},
  };
}

class Overreaching : public LoopbackTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(Overreaching, APlayerSpeakingForAnotherOrForTheHostIsCutOffAndTheSessionGoesOn) {
  const Overreach c = Overreaches()[GetParam()];
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  RawClient raw(GamePort(host->peer()));
  ASSERT_TRUE(raw.connected());
  // A Hello for the test's application. The host answers with a Welcome carrying the player id and
  // a token, which the Link after it sends back.
  raw.Send(Encode(Hello{application_, {}, u"", u"Raw", {}, {}}));
  // Staying open for half a second shows the Hello was accepted.
  ASSERT_FALSE(raw.Closed(milliseconds(500)));
  ASSERT_FALSE(raw.heard().empty());
  // The last frame heard must be the Welcome.
  const auto* welcome = std::get_if<Welcome>(&raw.heard().back());
  ASSERT_NE(welcome, nullptr);
  raw.Send(Encode(Link{welcome->you, welcome->token}));
  ASSERT_GE(host->WaitFor("CREATE_PLAYER id=2"), 0) << host->Transcript();
  // Clears the reports from admission, so only the overreach's report is counted.
  DP8TakeReports(host->peer());

  raw.Send(Encode(c.frame));
  EXPECT_TRUE(raw.Closed(seconds(10))) << c.what;
  const int gone = host->WaitFor("DESTROY_PLAYER id=2");
  ASSERT_GE(gone, 0) << host->Transcript();
  // The raw player being cut off shows on the host as a lost connection.
  EXPECT_EQ(host->Lines()[gone], "DESTROY_PLAYER id=2 reason=CONNECTIONLOST");
  const std::vector<std::string> reports = DP8TakeReports(host->peer());
  ASSERT_EQ(reports.size(), 1u) << c.what;
  EXPECT_NE(reports[0].find("(player 2)"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find(c.reported), std::string::npos) << c.what << ": " << reports[0];
  // None of the forged changes took effect: there was no migration and no new description.
  EXPECT_TRUE(host->Matching("HOST_MIGRATE").empty());
  EXPECT_TRUE(host->Matching("APPLICATION_DESC").empty());
  auto joiner = NewPeer("Joiner");
  // The host still admits a regular joiner afterward.
  EXPECT_EQ(joiner->Join("G1"), DPN_OK) << joiner->Transcript();
}

std::string OverreachName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (const char* c = Overreaches()[info.param].what; *c != 0; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

// The range must match the six entries of Overreaches.
INSTANTIATE_TEST_SUITE_P(Cases, Overreaching, ::testing::Range<size_t>(0, 6), OverreachName);

TEST_F(HostilePeers, AConnectionThatIsNotOursAndAJoinForAnotherApplicationAreTurnedAway) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  RawClient stranger(GamePort(host->peer()), 0);
  // Either the connection never completes, or the host closes it within 5 s; either way, a report
  // must name it.
  EXPECT_TRUE(!stranger.connected() || stranger.Closed(seconds(5)));
  const std::vector<std::string> reports = DP8TakeReports(host->peer());
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("not a DirectPlay link"), std::string::npos) << reports[0];

  RawClient other(GamePort(host->peer()));
  ASSERT_TRUE(other.connected());
  GUID application = application_;
  // Flipping one bit of Data2 gives an application that differs from the session's.
  application.Data2 ^= 1;
  other.Send(Encode(Hello{application, {}, u"", u"Other", {}, {}}));
  ASSERT_TRUE(other.Closed(seconds(5)));
  ASSERT_FALSE(other.heard().empty());
  const auto* bye = std::get_if<Goodbye>(&other.heard().back());
  ASSERT_NE(bye, nullptr);
  // The host's Goodbye carries DPNERR_INVALIDAPPLICATION, and its handler is never asked about the
  // join.
  EXPECT_EQ(static_cast<HRESULT>(bye->result), DPNERR_INVALIDAPPLICATION);
  EXPECT_TRUE(host->Matching("INDICATE_CONNECT").empty()) << "the handler is not asked";
}

TEST_F(HostilePeers, AHostAnswersQueriesForItsOwnApplicationOrAnyButNotForAnother) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(0x7FFFFFFF);
  to.sin_port = htons(DP8DiscoveryPort());
  GUID other = application_;
  other.Data1 ^= 0x5A5A5A5A;
  // Query ids 1 to 3 go with another application, this application and a default GUID. Only ids 2
  // and 3 are expected to be answered.
  const std::pair<GUID, uint32_t> queries[] = {{other, 1}, {application_, 2}, {GUID{}, 3}};
  for (const auto& [application, id] : queries) {
    const Bytes query = Encode(EnumQuery{application, id, {}});
    sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  std::set<uint32_t> answered;
  // A one-second receive time-out ends the loop once answers stop coming.
  timeval wait{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  uint8_t buffer[2048];
  for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    Frame frame;
    ASSERT_TRUE(Decode(buffer, static_cast<size_t>(got), &frame, nullptr));
    // Every datagram must be an EnumAnswer for this host's application; std::get throws on any
    // other frame.
    const auto& answer = std::get<EnumAnswer>(frame);
    EXPECT_TRUE(answer.desc.application == application_);
    answered.insert(answer.query);
  }
  close(fd);
  EXPECT_EQ(answered, (std::set<uint32_t>{2, 3}));
  // The host's handler saw exactly the two queries it answered.
  EXPECT_EQ(host->Matching("ENUM_HOSTS_QUERY").size(), 2u) << host->Transcript();
}

TEST_F(HostilePeers, NoiseOnTheDiscoveryAndGamePortsIsDroppedAndTheHostStillAnswers) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(0x7FFFFFFF);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // An EnumQuery cut short. Sending it with 0 to 2 bytes fewer gives three broken lengths: 4, 3
  // and 2 bytes.
  const Bytes noise = {kVersion, static_cast<uint8_t>(Kind::EnumQuery), 1, 2};
  for (const uint16_t port : {DP8DiscoveryPort(), GamePort(host->peer())}) {
    to.sin_port = htons(port);
    // Noise for the game port goes straight to loopback, while the discovery port gets the
    // broadcast.
    if (port != DP8DiscoveryPort()) to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 20; ++i)
      sendto(fd, noise.data(), noise.size() - (i % 3), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(fd);
  auto finder = NewPeer("Finder");
  // A real finder still finds the game after all the noise.
  EXPECT_TRUE(finder->Find("G1")) << finder->Transcript();
  const std::vector<std::string> reports = DP8TakeReports(host->peer());
  ASSERT_FALSE(reports.empty());
  // The first report must be for a refused datagram from loopback.
  EXPECT_NE(reports[0].find("refused a datagram from 127.0.0.1:"), std::string::npos) << reports[0];
}

}  // namespace
