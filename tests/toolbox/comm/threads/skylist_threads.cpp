// The transport's listing client against a fake master on loopback: a listed game hosted where the
// machine's address counts as public reports to the master its settings name, answers queries
// through PeekSize's pump and says goodbye when it leaves; without a master nothing is sent.
#include <algorithm>
#include <string>

#include "toolbox/comm/fake_master.h"
#include "toolbox/comm/skyquery.h"
#include "toolbox/comm/threads/comm_fixture.h"

namespace {

using std::chrono::milliseconds;

constexpr char kListingKey[] = "KpWrzL";

// The loopback interface and a public one: the machine counts as reachable by the listing, while
// every socket stays on loopback (Winsock binds the public test address as loopback).
std::vector<PlatformNetInterface> PublicInterfaces() {
  PlatformNetInterface wan;
  wan.name = "wan0";
  PlatformParseAddress("203.0.113.5", &wan.address);
  wan.netmask = 0xFFFFFF00u;
  wan.broadcast = false;
  return {PlatformLoopbackInterface(), wan};
}

}  // namespace

class ListedGame : public CommTest {
 protected:
  // A transport with the listing key, the master's settings given, hosting "G1" under the public
  // interface list.
  CommPtr HostListed(const std::string& master) {
    CommPtr comm(TBCommCreate(TBCOMM_DIRECTPLAY, "Jdfgmjno5888", application_, "Ann", "Lakeside", kListingKey, 0));
    EXPECT_NE(comm, nullptr);
    if (comm == nullptr) return comm;
    TBCommListingSettings settings;
    settings.master = master;
    settings.port = master_.Port();
    comm->SetListingSettings(settings);
    PlatformSetNetInterfaces(PublicInterfaces());
    bool isPrivate = true;
    comm->GetLocalAddress(&isPrivate);
    EXPECT_FALSE(isPrivate) << "the test's interface list does not count as public";
    EXPECT_EQ(comm->CreateGame("G1", nullptr, 8, 0), DPN_OK);
    return comm;
  }

  // Pumps the transport (PeekSize) until the master has `count` datagrams or time runs out.
  std::vector<FakeMaster::Datagram> PumpUntil(TBComm& comm, size_t count,
                                              milliseconds timeout = milliseconds(5000)) {
    std::vector<FakeMaster::Datagram> got;
    WaitUntil(
        [&] {
          uint32_t size = 0;
          comm.PeekSize(&size);
          for (FakeMaster::Datagram& d : master_.Take(milliseconds(1))) got.push_back(d);
          return got.size() >= count;
        },
        timeout);
    return got;
  }

  void TearDown() override {
    // The key is never reported.
    for (const std::string& text : reports_.Take())
      EXPECT_EQ(text.find(kListingKey), std::string::npos) << "a report holds the listing key: " << text;
    CommTest::TearDown();
  }

  FakeMaster master_;
};

TEST_F(ListedGame, AHostedPublicGameSendsItsHeartbeatAndAnswersAStatusQueryWithTheSessionsInfo) {
  CommPtr comm = HostListed("127.0.0.1");
  ASSERT_NE(comm, nullptr);
  ASSERT_TRUE(DPlay(*comm).Listed()) << "the listing client did not start";
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<TBCommPlayer> players;
    comm->GetPlayerList(&players);
    return players.size() == 1;
  })) << "the host's own player was not listed";

  const std::vector<FakeMaster::Datagram> beats = PumpUntil(*comm, 1);
  ASSERT_EQ(beats.size(), 1u);
  const std::string prefix = "\\heartbeat\\" + std::to_string(beats[0].port) + "\\gamename\\Jdfgmjno5888";
  EXPECT_EQ(beats[0].text, prefix);

  master_.Query(beats[0].port, "\\status\\");
  const std::vector<FakeMaster::Datagram> replies = PumpUntil(*comm, 1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text,
            "\\numplayers\\1\\maxplayers\\8\\gamemode\\Open\\player_0\\Lakeside\\final\\\\queryid\\1.1");

  // Closing the game is a state change.
  comm->SetGameOpen(false);
  EXPECT_EQ(master_.Texts(), std::vector<std::string>{prefix + "\\statechanged\\1"});
}

TEST_F(ListedGame, LeavingSendsTheExitingHeartbeat) {
  CommPtr comm = HostListed("127.0.0.1");
  ASSERT_NE(comm, nullptr);
  const std::vector<FakeMaster::Datagram> beats = PumpUntil(*comm, 1);
  ASSERT_EQ(beats.size(), 1u);
  comm->Leave();
  EXPECT_FALSE(DPlay(*comm).Listed());
  EXPECT_EQ(master_.Texts(), std::vector<std::string>{beats[0].text + "\\statechanged\\2"});
}

struct UnlistedCase {
  const char* name;
  const char* master;   // the setting
  bool publicAddress;   // the interface list
  const char* key;      // the listing key
};

class UnlistedGames : public ListedGame, public ::testing::WithParamInterface<UnlistedCase> {};

TEST_P(UnlistedGames, NothingIsSentWithoutAMasterAPublicAddressOrAKey) {
  const UnlistedCase& t = GetParam();
  CommPtr comm(TBCommCreate(TBCOMM_DIRECTPLAY, "Jdfgmjno5888", application_, "Ann", "Lakeside", t.key, 0));
  ASSERT_NE(comm, nullptr);
  TBCommListingSettings settings;
  settings.master = t.master;
  settings.port = master_.Port();
  comm->SetListingSettings(settings);
  if (t.publicAddress) PlatformSetNetInterfaces(PublicInterfaces());
  ASSERT_EQ(comm->CreateGame("G1", nullptr, 8, 0), DPN_OK);
  EXPECT_FALSE(DPlay(*comm).Listed());
  PumpUntil(*comm, 1, milliseconds(300));
  comm->Leave();
  EXPECT_TRUE(master_.Texts().empty()) << "an unlisted game reached the master";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnlistedGames,
                         ::testing::Values(UnlistedCase{"NoMaster", "", true, kListingKey},
                                           UnlistedCase{"PrivateAddress", "127.0.0.1", false, kListingKey},
                                           UnlistedCase{"NoKey", "127.0.0.1", true, nullptr},
                                           UnlistedCase{"EmptyKey", "127.0.0.1", true, ""}),
                         [](const ::testing::TestParamInfo<UnlistedCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The seam: what the transport asks of the listing client, and how often

namespace {

// Counts the transport's calls; reset by each test.
struct ListingCalls {
  int starts = 0;
  int processes = 0;
  int changes = 0;
  int stops = 0;
  std::string address, game, key, master;
  uint16_t port = 0;
};
ListingCalls gListingCalls;
int gListingClientToken = 0;

void* RecordStart(const char* address, const char* game, const char* key, const TBCommListingSettings& settings,
                  TBComm*) {
  ++gListingCalls.starts;
  gListingCalls.address = address;
  gListingCalls.game = game;
  gListingCalls.key = key;
  gListingCalls.master = settings.master;
  gListingCalls.port = settings.port;
  return &gListingClientToken;
}

constexpr TBCommListingClient kRecordingListing = {
    &RecordStart, [](void*) { ++gListingCalls.processes; }, [](void*) { ++gListingCalls.changes; },
    [](void*) { ++gListingCalls.stops; }};

}  // namespace

class ListingSeam : public ListedGame {
 protected:
  void SetUp() override {
    ListedGame::SetUp();
    gListingCalls = ListingCalls();
  }
  void TearDown() override {
    PlatformUseRealClock();
    gListingCalls = ListingCalls();
    ListedGame::TearDown();
  }
};

TEST_F(ListingSeam, TheClientIsStartedWithTheGameKeyAndMasterPumpedAtMostEveryTwentyMsAndToldOfChanges) {
  CommPtr comm(TBCommCreate(TBCOMM_DIRECTPLAY, "Jdfgmjno5888", application_, "Ann", "Lakeside", kListingKey, 0));
  ASSERT_NE(comm, nullptr);
  comm->SetListingClient(&kRecordingListing);
  TBCommListingSettings settings;
  settings.master = "master.example.test";
  settings.port = 27911;
  comm->SetListingSettings(settings);
  PlatformSetNetInterfaces(PublicInterfaces());
  ASSERT_EQ(comm->CreateGame("G1", nullptr, 8, 0), DPN_OK);
  ASSERT_EQ(gListingCalls.starts, 1);
  EXPECT_EQ(gListingCalls.address, "203.0.113.5");
  EXPECT_EQ(gListingCalls.game, "Jdfgmjno5888");
  EXPECT_EQ(gListingCalls.key, kListingKey);
  EXPECT_EQ(gListingCalls.master, "master.example.test");
  EXPECT_EQ(gListingCalls.port, 27911);

  // Pumped at the last step whatever came before; then not again within 20 ms.
  uint32_t size = 0;
  PlatformSetTestClock(100000);
  comm->PeekSize(&size);
  PlatformAdvanceTestClock(21);
  comm->PeekSize(&size);
  const int pumped = gListingCalls.processes;
  ASSERT_GE(pumped, 1);
  PlatformAdvanceTestClock(20);
  for (int i = 0; i < 5; ++i) comm->PeekSize(&size);
  EXPECT_EQ(gListingCalls.processes, pumped) << "pumped again within 20 ms";
  PlatformAdvanceTestClock(1);
  comm->PeekSize(&size);
  EXPECT_EQ(gListingCalls.processes, pumped + 1);

  comm->SetGameOpen(false);
  comm->SetSessionName("G2");
  comm->SetMaxPlayers(6);
  comm->ListingStateChanged();
  EXPECT_EQ(gListingCalls.changes, 4) << "open flag, name, limit and the game's own change";
  comm->Leave();
  EXPECT_EQ(gListingCalls.stops, 1);
  comm->PeekSize(&size);
  EXPECT_EQ(gListingCalls.processes, pumped + 1) << "pumped after leaving";
}
