// The transport's operations against stand-in peers of this process: sending, the player limit,
// renaming, joining, the player list and the local address.
#include <cstring>
#include <future>

#include "platform/netif.h"
#include "toolbox/comm/threads/comm_fixture.h"

namespace {

using std::chrono::seconds;

// The ids of the remote players the transport lists.
std::vector<uint32_t> RemoteIds(TBComm& comm) {
  // Works on the caller's copy of the list and keeps only entries flagged remote, which drops the
  // local player. Tests poll its size to see a peer being listed or leaving.
  std::vector<TBCommPlayer> players;
  comm.GetPlayerList(&players);
  std::vector<uint32_t> ids;
  for (const TBCommPlayer& p : players)
    if (p.remote) ids.push_back(p.id);
  return ids;
}

// A peer that keeps the bytes of every payload it receives.
class RecordingPeer {
 public:
  RecordingPeer(std::unique_ptr<TestPeer> peer) : peer_(std::move(peer)) {
    // The hook runs on the peer's callback thread while tests read from the main thread, so every
    // access to payloads_ holds lock_. Each payload is copied into a vector this object owns.
    peer_->SetHook([this](TestPeer&, DWORD id, void* message, HRESULT*) {
      if (id == DPN_MSGID_RECEIVE) {
        const auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        std::lock_guard<std::mutex> held(lock_);
        payloads_.emplace_back(m->pReceiveData, m->pReceiveData + m->dwReceiveDataSize);
      }
      return false;
    });
  }
  TestPeer& peer() { return *peer_; }
  // Returns a copy taken under the lock, so a caller can inspect it while the hook keeps
  // appending.
  std::vector<std::vector<uint8_t>> Payloads() {
    std::lock_guard<std::mutex> held(lock_);
    return payloads_;
  }

 private:
  std::unique_ptr<TestPeer> peer_;
  std::mutex lock_;
  std::vector<std::vector<uint8_t>> payloads_;
};

}  // namespace

class TransportSession : public CommTest {
 protected:
  // The transport hosts "G1"; a stand-in peer "Zed" joins it and is listed.
  void HostWithJoiner(int max = 8) {
    comm_ = Hosted(max);
    ASSERT_NE(comm_, nullptr);
    joiner_ = std::make_unique<RecordingPeer>(NewPeer("Zed"));
    ASSERT_EQ(joiner_->peer().Join("G1"), DPN_OK) << joiner_->peer().Transcript();
    // The joiner is listed asynchronously, so this polls until exactly one remote player appears.
    // The id is then read from that single entry.
    ASSERT_TRUE(WaitUntil([&] { return RemoteIds(*comm_).size() == 1; })) << "the joiner was not listed";
    joinerId_ = RemoteIds(*comm_)[0];
  }
  void TearDown() override {
    // Releases the joiner first, so its leave is handled while the transport still exists. Then
    // the transport, and both before the base fixture tears down.
    joiner_.reset();
    comm_.reset();
    CommTest::TearDown();
  }
  CommPtr comm_;
  std::unique_ptr<RecordingPeer> joiner_;
  // Stays 0 until HostWithJoiner runs. 0 is also the "everyone" target of Send.
  uint32_t joinerId_ = 0;
};

TEST_F(TransportSession, SendBeforeTheOwnIdIsKnownReturnsMinusFourAndSendsNothing) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  EXPECT_EQ(comm->GetMyId(), -1);
  // Arms one failure for the next SendTo. If Send had reached SendTo, it would have used this
  // failure up.
  DP8FailCalls(DP8Call::SendTo, DPNERR_GENERIC, 1);
  const uint8_t body[3] = {1, 2, 3};
  EXPECT_EQ(comm->Send(0, 1000, body, sizeof body, true), TBCOMM_NO_ID);
  // The scripted failure is still waiting: the transport never called SendTo.
  auto* peer = static_cast<IDirectPlay8Peer*>(DPlay(*comm).Object());
  DPN_BUFFER_DESC buffer{sizeof body, const_cast<BYTE*>(body)};
  DPNHANDLE handle = 0;
  // Getting the scripted error from this direct call proves the failure was still pending, so the
  // transport made no send.
  EXPECT_EQ(peer->SendTo(0, &buffer, 1, 0, nullptr, &handle, 0), DPNERR_GENERIC);
}

struct SendCase {
  const char* what;
  uint32_t type;
  uint32_t length;
  bool toAll;
  bool guaranteed;
};

// Makes gtest label each instance with its what text instead of raw bytes.
void PrintTo(const SendCase& c, std::ostream* out) { *out << c.what; }

class SentPayloads : public TransportSession, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SentPayloads, APayloadIsTheTypeLittleEndianThenTheBodyByteForByte) {
  const SendCase& c = GetParam();
  HostWithJoiner();
  std::vector<uint8_t> body(c.length);
  // The bytes differ from one position to the next (3, 10, 17, …), so a shifted or reordered body
  // fails the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_EQ(comm_->Send(c.toAll ? 0 : joinerId_, c.type, body.data(), c.length, c.guaranteed), DPN_OK);
  ASSERT_TRUE(WaitUntil([&] { return joiner_->Payloads().size() == 1; })) << joiner_->peer().Transcript();
  const std::vector<uint8_t> got = joiner_->Payloads()[0];
  // The first case's type 0x04030201 must lead the payload as bytes 01 02 03 04, which tells
  // little-endian from big-endian.
  EXPECT_EQ(got, Payload(c.type, body));
  // Never back to the sender.
  for (const Taken& t : DrainMessages(*comm_)) EXPECT_NE(t.type, c.type) << "the sender got its own message";
}

// Covers a single target and all targets, a body of several kilobytes, an unguaranteed send, and a
// zero-length body.
INSTANTIATE_TEST_SUITE_P(Cases, SentPayloads,
                         ::testing::Values(SendCase{"to one, guaranteed", 0x04030201u, 16, false, true},
                                           SendCase{"to all, guaranteed", 1006, 5205, true, true},
                                           SendCase{"to one, not guaranteed", 1050, 4, false, false},
                                           SendCase{"an empty body", 1008, 0, true, true}));

TEST_F(TransportSession, AMessageFromAJoinerArrivesWithItsSenderAndBody) {
  HostWithJoiner();
  // Removes the join notifications, so the next message taken is the joiner's payload.
  DrainMessages(*comm_);
  std::vector<uint8_t> bytes = Payload(1030, {5, 6, 7});
  DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), bytes.data()};
  DPNHANDLE handle = 0;
  ASSERT_EQ(joiner_->peer().peer()->SendTo(0, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK),
            DPN_OK);
  uint32_t size = 0;
  // PeekSize returns 0 once a message is queued; arrival is asynchronous, hence the poll.
  ASSERT_TRUE(WaitUntil([&] { return comm_->PeekSize(&size) == 0; }));
  const Taken t = TakeMessage(*comm_);
  EXPECT_EQ(t.type, 1030u);
  EXPECT_EQ(t.sender, joinerId_);
  EXPECT_EQ(t.body, (std::vector<uint8_t>{5, 6, 7}));
}

struct LimitCase {
  int asked;
  // Requests below the two players present (1, 0, -3) must come back as 2. Requests of 2 and 5 are
  // kept as given.
  int expected;  // two players are in
};

class PlayerLimit : public TransportSession, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PlayerLimit, TheLimitNeverFallsBelowThePlayersIn) {
  HostWithJoiner();
  ASSERT_EQ(comm_->SetMaxPlayers(GetParam().asked), DPN_OK);
  // Polled, because the new limit is read back only after it has taken effect.
  EXPECT_TRUE(WaitUntil([&] { return comm_->MaxPlayers() == GetParam().expected; }))
      << "asked " << GetParam().asked << ": expected " << GetParam().expected << ", came " << comm_->MaxPlayers();
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerLimit,
                         ::testing::Values(LimitCase{1, 2}, LimitCase{0, 2}, LimitCase{-3, 2}, LimitCase{2, 2},
                                           LimitCase{5, 5}));

TEST_F(TransportSession, RenamingTheSessionReachesTheOtherPlayers) {
  HostWithJoiner();
  // Counts the joiner's transcript lines before renaming, so WaitFor only matches a description
  // update logged after this point.
  const int from = static_cast<int>(joiner_->peer().Lines().size());
  ASSERT_EQ(comm_->SetSessionName("Evening Bass"), DPN_OK);
  EXPECT_EQ(comm_->SessionName(), "Evening Bass");
  ASSERT_GE(joiner_->peer().WaitFor("APPLICATION_DESC", seconds(10), from), 0) << joiner_->peer().Transcript();
  DWORD size = 0;
  IDirectPlay8Peer* other = joiner_->peer().peer();
  // A call with no buffer reports the size it needs through size.
  ASSERT_EQ(other->GetApplicationDesc(nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
  // Rounds the size up to whole 8-byte words to get an aligned buffer; for example, 100 bytes
  // become 13 words, or 104 bytes.
  std::vector<uint64_t> words((size + 7) / 8);
  auto* desc = reinterpret_cast<DPN_APPLICATION_DESC*>(words.data());
  // DirectPlay requires dwSize to be filled in before the description is returned.
  desc->dwSize = sizeof(DPN_APPLICATION_DESC);
  ASSERT_EQ(other->GetApplicationDesc(desc, &size, 0), DPN_OK);
  EXPECT_EQ(Narrow(desc->pwszSessionName), "Evening Bass");
}

TEST_F(TransportSession, ThePlayerListIsACopySortedByIdWithTheRemoteFlags) {
  HostWithJoiner();
  std::vector<TBCommPlayer> players;
  ASSERT_EQ(comm_->GetPlayerList(&players), DPN_OK);
  ASSERT_EQ(players.size(), 2u);
  // Ids are compared as signed 32-bit values, which is the order the list must follow.
  EXPECT_LT(static_cast<int32_t>(players[0].id), static_cast<int32_t>(players[1].id));
  for (const TBCommPlayer& p : players) {
    EXPECT_EQ(p.remote, p.id == joinerId_ ? 1u : 0u) << p.name;
    EXPECT_EQ(p.present, 1u);
    // "Ann" is the local player the fixture hosts under; "Zed" is the joiner.
    EXPECT_STREQ(p.name, p.id == joinerId_ ? "Zed" : "Ann");
  }
  // The copy is the caller's: the joiner leaving changes the transport's list, not this one.
  joiner_.reset();
  ASSERT_TRUE(WaitUntil([&] { return RemoteIds(*comm_).empty(); }));
  // The list copied earlier must still hold both players after the transport's own list has
  // emptied.
  EXPECT_EQ(players.size(), 2u);
}

TEST_F(TransportSession, AJoinerThatLeavesIsQueuedAsLeft) {
  HostWithJoiner();
  // Clears the join notifications so the leave is the next message. Resetting the joiner makes its
  // peer leave the session.
  DrainMessages(*comm_);
  joiner_.reset();
  uint32_t size = 0;
  ASSERT_TRUE(WaitUntil([&] { return comm_->PeekSize(&size) == 0; }));
  const Taken t = TakeMessage(*comm_);
  EXPECT_EQ(t.type, TBCM_PLAYER_LEFT);
  EXPECT_EQ(t.sender, joinerId_);
  // An empty lobby queue shows the leave did not also arrive as a lost connection.
  EXPECT_EQ(comm_->PeekLobbySize(&size), TBCOMM_LOBBY_EMPTY) << "a normal leave was reported as lost";
}

TEST_F(TransportSession, JoiningAnUnknownNameFailsAndLeavesTheLockFree) {
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  // An unknown name and a null name both fail with -1 and leave the transport unconnected.
  EXPECT_EQ(comm->Join("Nowhere", nullptr, 0), -1);
  EXPECT_EQ(comm->Join(nullptr, nullptr, 0), -1);
  EXPECT_EQ(comm->ConnectionStatus(), 0);
  // The handler takes the lock on the worker: it must get it.
  std::vector<uint8_t> bytes = Payload(1001, {1});
  DPNMSG_RECEIVE m = ReceiveOf(9, bytes);
  // Runs the receive handler on another thread, as the worker would, and waits at most ten seconds
  // for it.
  auto delivered = std::async(std::launch::async, [&] { return Deliver(*comm, DPN_MSGID_RECEIVE, &m); });
  ASSERT_EQ(delivered.wait_for(seconds(10)), std::future_status::ready) << "the lock was left held";
  EXPECT_EQ(delivered.get(), DPN_OK);
  // The delivered receive must be queued as exactly one message.
  EXPECT_EQ(DrainMessages(*comm).size(), 1u);
}

TEST_F(TransportSession, AJoinerFindsTheGameAndJoinsItWithThePassword) {
  CommPtr host = Hosted(8, "pw");
  ASSERT_NE(host, nullptr);
  // The transport of this process hosts, so the finder is a stand-in peer; the other way round
  // runs between processes (comm_peer).
  auto finder = NewPeer("Zed");
  // A wrong password is refused with DPNERR_INVALIDPASSWORD; the right one then joins the same
  // game.
  EXPECT_EQ(finder->Join("G1", "xx"), DPNERR_INVALIDPASSWORD);
  EXPECT_EQ(finder->Join("G1", "pw"), DPN_OK);
}

TEST_F(TransportSession, ConnectingByHostNameFindsTheGameThereAndTheTransportJoinsIt) {
  auto host = NewPeer("Hal");
  ASSERT_EQ(host->Host("G9", 8, "pw"), DPN_OK);
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  // A null or empty host name is rejected with -1.
  EXPECT_EQ(comm->Connect(nullptr), -1);
  EXPECT_EQ(comm->Connect(""), -1);
  ASSERT_EQ(comm->Connect("127.0.0.1"), 0);
  // Join is retried, because the game on the host may not have been found yet.
  ASSERT_TRUE(WaitUntil([&] { return comm->Join("G9", "pw", 0) == 0; })) << "the game was not found";
  uint32_t size = 0;
  ASSERT_TRUE(WaitUntil([&] { return comm->PeekLobbySize(&size) == 0; }));
  // Connection success is queued on the lobby queue, not the message queue.
  EXPECT_EQ(TakeLobby(*comm).type, TBCM_CONNECTED);
  EXPECT_EQ(comm->ConnectionStatus(), 1);
  const std::vector<uint32_t> others = RemoteIds(*comm);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_TRUE(comm->IsHost(others[0])) << "the host was not seen as host";
  // 0 is the all-players target, not a player, so it never counts as host.
  EXPECT_FALSE(comm->IsHost(0));
  EXPECT_GT(comm->GetMyId(), 0);
  std::vector<uint32_t> joined;
  for (const Taken& t : DrainMessages(*comm))
    if (t.type == TBCM_PLAYER_JOINED) joined.push_back(t.sender);
  // One joined message is for the transport itself and one is for the host.
  EXPECT_EQ(joined.size(), 2u) << "a joiner hears of itself and of the host";
}

// ---------------------------------------------------------------------------------------------
// The local address

struct AddressCase {
  std::vector<const char*> addresses;
  const char* text;
  bool isPrivate;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
  for (const char* a : c.addresses) *out << a << " ";
}

class LocalAddress : public CommTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(LocalAddress, TheFirstPublicAddressWinsAndPrivateRangesAreTakenByNumber) {
  const AddressCase& c = GetParam();
  CommPtr comm = Create();
  ASSERT_NE(comm, nullptr);
  std::vector<PlatformNetInterface> interfaces;
  for (const char* text : c.addresses) {
    PlatformNetInterface i;
    // Interfaces are named eth0, eth1, … in list order, each with a /24 netmask.
    i.name = "eth" + std::to_string(interfaces.size());
    ASSERT_TRUE(PlatformParseAddress(text, &i.address));
    i.netmask = 0xFFFFFF00u;
    i.broadcast = true;
    interfaces.push_back(i);
  }
  PlatformSetNetInterfaces(interfaces);
  // Starts with the opposite of the expected flag, so the check fails unless GetLocalAddress
  // writes it.
  bool isPrivate = !c.isPrivate;
  const char* text = comm->GetLocalAddress(&isPrivate);
  // Restores the loopback-only list before any assertion, so a failure cannot leave the fake
  // interfaces in place for later tests.
  PlatformSetNetInterfaces({PlatformLoopbackInterface()});
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, c.text);
  EXPECT_EQ(isPrivate, c.isPrivate) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalAddress,
    ::testing::Values(AddressCase{{"172.16.0.1"}, "172.16.0.1", true}, AddressCase{{"172.31.255.255"}, "172.31.255.255", true},
                      AddressCase{{"10.1.2.3"}, "10.1.2.3", true}, AddressCase{{"192.168.0.2"}, "192.168.0.2", true},
                      AddressCase{{"127.0.1.1"}, "127.0.1.1", true}, AddressCase{{"169.254.3.4"}, "169.254.3.4", true},
                      AddressCase{{"172.15.0.1"}, "172.15.0.1", false}, AddressCase{{"172.32.0.1"}, "172.32.0.1", false},
                      AddressCase{{"172.2.0.1"}, "172.2.0.1", false}, AddressCase{{"172.150.0.1"}, "172.150.0.1", false},
                      AddressCase{{"203.0.113.5"}, "203.0.113.5", false},
                      AddressCase{{"10.0.0.2", "203.0.113.5", "192.168.1.4"}, "203.0.113.5", false},
                      AddressCase{{"10.0.0.2", "192.168.1.4"}, "192.168.1.4", true}));
