// Peers in one process: where and in what order the handler hears of a session, what Close does
// from inside it, refused joins, messages, lost links, the host going, and the seams.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "platform/dplay8/threads/peer_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class Sessions : public LoopbackTest {};

TEST_F(Sessions, HostReturnsAfterTheHandlerSawTheLocalPlayerOnTheWorkerThread) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  const std::vector<std::string> lines = host->Lines();
  ASSERT_EQ(lines.size(), 1u) << host->Transcript();
  EXPECT_EQ(lines[0], "CREATE_PLAYER id=1 name=Host flags=LOCAL|HOST");
  const std::set<std::thread::id> threads = host->HandlerThreads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  EXPECT_EQ(*threads.begin(), DP8WorkerThread(host->peer()));
}

TEST_F(Sessions, AJoinerSeesItselfThenTheHostThenCompletesAndEveryOtherPlayerCreatesItFirst) {
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  auto third = NewPeer("Third");
  ASSERT_EQ(host->Host("G1", 8, "pw"), DPN_OK);
  ASSERT_EQ(second->Join("G1", "pw"), DPN_OK) << second->Transcript();
  ASSERT_EQ(third->Join("G1", "pw"), DPN_OK) << third->Transcript();
  const std::vector<std::string> expected = {"CREATE_PLAYER id=3 name=Third flags=LOCAL",
                                             "CREATE_PLAYER id=1 name=Host flags=HOST",
                                             "CREATE_PLAYER id=2 name=Second flags=-", "CONNECT_COMPLETE local=3"};
  EXPECT_EQ(third->Matching("C"), expected) << third->Transcript();
  for (TestPeer* other : {host.get(), second.get()}) {
    ASSERT_GE(other->WaitFor("CREATE_PLAYER id=3 name=Third flags=-"), 0) << other->Transcript();
    // Third's first message comes after its creation everywhere.
    ASSERT_EQ(third->Send(DPNID_ALL_PLAYERS_GROUP, 77), DPN_OK);
  }
  for (TestPeer* other : {host.get(), second.get()}) {
    const int received = other->WaitFor("RECEIVE from=3");
    ASSERT_GE(received, 0) << other->Transcript();
    EXPECT_GT(received, other->WaitFor("CREATE_PLAYER id=3"));
  }
  for (TestPeer* p : {host.get(), second.get(), third.get()}) EXPECT_FALSE(p->Overlapped());
}

TEST_F(Sessions, AMemberGreetingANewcomerAtOnceReachesItAfterItsJoinAndKeepsItsLink) {
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  auto third = NewPeer("Third");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(second->Join("G1"), DPN_OK);
  // The second greets the third as soon as it hears of it, while the host is still letting it in.
  second->SetHook([](TestPeer& self, DWORD id, void* message, HRESULT*) {
    if (id == DPN_MSGID_CREATE_PLAYER && static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer == 3) {
      EXPECT_EQ(self.Send(3, 0x600D), DPN_OK);
    }
    return false;
  });
  ASSERT_EQ(third->Join("G1"), DPN_OK) << third->Transcript();
  const int greeted = third->WaitFor("RECEIVE from=2");
  ASSERT_GE(greeted, 0) << third->Transcript();
  EXPECT_GT(greeted, third->WaitFor("CONNECT_COMPLETE"));
  EXPECT_EQ(third->Received(), (std::vector<std::pair<DPNID, uint32_t>>{{2, 0x600D}}));
  // Both keep their link: nobody is lost, and the third's answer arrives.
  ASSERT_EQ(third->Send(2, 0xA115), DPN_OK);
  ASSERT_TRUE(second->WaitReceived(1)) << second->Transcript();
  EXPECT_EQ(second->Received().back(), (std::pair<DPNID, uint32_t>{3, 0xA115}));
  EXPECT_TRUE(second->Matching("DESTROY_PLAYER").empty()) << second->Transcript();
  EXPECT_TRUE(third->Matching("DESTROY_PLAYER").empty()) << third->Transcript();
}

TEST_F(Sessions, LeaversHeardFirstFromThemselvesLeaveTheOthersLinkToTheHostAlone) {
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(second->Join("G1"), DPN_OK);
  // Each leaver's goodbye reaches the second directly, the host's removal of it one hop later.
  std::vector<std::string> gone;
  for (DPNID id = 3; id <= 5; ++id) {
    auto leaver = NewPeer("Leaver");
    ASSERT_EQ(leaver->Join("G1"), DPN_OK) << leaver->Transcript();
    const std::string created = "CREATE_PLAYER id=" + std::to_string(id);
    ASSERT_GE(second->WaitFor(created), 0) << second->Transcript();
    ASSERT_EQ(leaver->peer()->Close(0), DPN_OK);
    const std::string destroyed = "DESTROY_PLAYER id=" + std::to_string(id);
    gone.push_back(destroyed + " reason=NORMAL");
    ASSERT_GE(second->WaitFor(destroyed), 0) << second->Transcript();
    ASSERT_GE(host->WaitFor(destroyed), 0) << host->Transcript();
  }
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_EQ(host->Send(2, 0x0B0E), DPN_OK);
  ASSERT_TRUE(second->WaitReceived(1)) << second->Transcript();
  EXPECT_EQ(second->Matching("DESTROY_PLAYER"), gone) << second->Transcript();
  EXPECT_TRUE(second->Matching("HOST_MIGRATE").empty()) << second->Transcript();
}

struct Refusal {
  const char* what;
  std::string password;  // the host's
  DWORD max;
  bool refuse;           // the host's handler says no
  std::string tried;     // the joiner's password
  HRESULT expected;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.what; }

std::string RefusalName(const ::testing::TestParamInfo<Refusal>& info) {
  static const char* const kNames[] = {"WrongPassword", "MissingPassword", "HandlerRefuses", "Full"};
  return kNames[info.index];
}

class Refusals : public LoopbackTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, ARefusedJoinCompletesWithItsReasonAndTheHostCreatesNobody) {
  const Refusal& c = GetParam();
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", c.max, c.password), DPN_OK);
  host->SetHook([&c](TestPeer&, DWORD id, void*, HRESULT* answer) {
    if (id != DPN_MSGID_INDICATE_CONNECT || !c.refuse) return false;
    *answer = DPNERR_GENERIC;
    return true;
  });
  TestPeer joiner(application_, "Joiner");
  EXPECT_EQ(joiner.Join("G1", c.tried), c.expected) << joiner.Transcript();
  EXPECT_TRUE(joiner.Matching("CREATE_PLAYER").empty()) << joiner.Transcript();
  EXPECT_EQ(host->WaitFor("CREATE_PLAYER id=2", milliseconds(300)), -1) << host->Transcript();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(Refusal{"wrong password", "secret", 8, false, "guess", DPNERR_INVALIDPASSWORD},
                      Refusal{"missing password", "secret", 8, false, "", DPNERR_INVALIDPASSWORD},
                      Refusal{"handler refuses", "", 8, true, "", DPNERR_HOSTREJECTEDCONNECTION},
                      Refusal{"full", "", 1, false, "", DPNERR_SESSIONFULL}),
    RefusalName);

TEST_F(Sessions, CloseFromInsideTheHandlerReturnsAndItsDestroyPlayersFollow) {
  // Declared before the peers, whose handlers use them until the peers are gone.
  std::atomic<HRESULT> closed{DPNERR_GENERIC};
  std::atomic<bool> lastHandled{false};
  auto host = NewPeer("Host");
  auto joiner = NewPeer("Joiner");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(joiner->Join("G1"), DPN_OK);
  joiner->SetHook([&closed, &lastHandled](TestPeer& self, DWORD id, void* message, HRESULT*) {
    if (id == DPN_MSGID_RECEIVE) closed = self.peer()->Close(0);
    // The local player's DESTROY_PLAYER, the last message, takes its time.
    if (id == DPN_MSGID_DESTROY_PLAYER && static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer == 2) {
      std::this_thread::sleep_for(milliseconds(300));
      lastHandled = true;
    }
    return false;
  });
  ASSERT_EQ(host->Send(2, 1), DPN_OK);
  ASSERT_GE(joiner->WaitFor("DESTROY_PLAYER id=1"), 0) << joiner->Transcript();
  EXPECT_EQ(closed.load(), DPN_OK);
  // A Close from outside finds the session closed, and returns once no handler runs any more.
  EXPECT_EQ(joiner->peer()->Close(0), DPNERR_UNINITIALIZED);
  EXPECT_TRUE(lastHandled.load()) << "Close returned while the handler still ran";
  const std::vector<std::string> expected = {"DESTROY_PLAYER id=1 reason=NORMAL", "DESTROY_PLAYER id=2 reason=NORMAL"};
  EXPECT_EQ(joiner->Matching("DESTROY_PLAYER"), expected) << joiner->Transcript();
  const int left = host->WaitFor("DESTROY_PLAYER id=2");
  ASSERT_GE(left, 0) << host->Transcript();
  EXPECT_EQ(host->Lines()[left], "DESTROY_PLAYER id=2 reason=NORMAL");
}

TEST_F(Sessions, GuaranteedMessagesArriveInOrderOnceFromEachSenderAndNotAtTheSender) {
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  auto third = NewPeer("Third");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(second->Join("G1"), DPN_OK);
  ASSERT_EQ(third->Join("G1"), DPN_OK);
  ASSERT_GE(second->WaitFor("CREATE_PLAYER id=3"), 0);
  constexpr uint32_t kCount = 300;
  std::vector<std::thread> senders;
  for (TestPeer* p : {host.get(), second.get(), third.get()})
    senders.emplace_back([p] {
      for (uint32_t i = 0; i < kCount; ++i) p->Send(DPNID_ALL_PLAYERS_GROUP, i);
    });
  for (std::thread& t : senders) t.join();
  const DPNID ids[] = {1, 2, 3};
  TestPeer* peers[] = {host.get(), second.get(), third.get()};
  for (int k = 0; k < 3; ++k) {
    TestPeer* p = peers[k];
    p->WaitReceived(2 * kCount);
    std::map<DPNID, uint32_t> next;
    for (const auto& [from, value] : p->Received()) {
      ASSERT_NE(from, ids[k]) << "a message came back to its sender";
      ASSERT_EQ(value, next[from]) << "from player " << from << " at player " << ids[k];
      ++next[from];
    }
    EXPECT_EQ(p->Received().size(), 2 * kCount);
  }
}

// SendTo returns before its message is on the network: what a player sent just before it closes
// still reaches the others, all of it and before they hear that it left. The joiner sends and
// closes from inside its handler, where its worker cannot have sent anything yet.
TEST_F(Sessions, MessagesSentJustBeforeCloseArriveBeforeTheSenderLeaves) {
  constexpr uint32_t kCount = 200;
  std::atomic<HRESULT> closed{DPNERR_GENERIC};
  std::atomic<int> refused{0};
  auto host = NewPeer("Host");
  auto joiner = NewPeer("Joiner");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(joiner->Join("G1"), DPN_OK);
  joiner->SetHook([&closed, &refused](TestPeer& self, DWORD id, void*, HRESULT*) {
    if (id != DPN_MSGID_RECEIVE) return false;
    for (uint32_t i = 0; i < kCount; ++i)
      if (self.Send(1, i) != DPN_OK) ++refused;
    closed = self.peer()->Close(0);
    return false;
  });
  ASSERT_EQ(host->Send(2, 1), DPN_OK);
  const int left = host->WaitFor("DESTROY_PLAYER id=2");
  ASSERT_GE(left, 0) << host->Transcript();
  const std::vector<std::pair<DPNID, uint32_t>> received = host->Received();
  // The host hears the leave while the joiner's Close may still be waiting for its worker.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (closed.load() == DPNERR_GENERIC && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(closed.load(), DPN_OK);
  EXPECT_EQ(refused.load(), 0);
  EXPECT_EQ(host->Lines()[left], "DESTROY_PLAYER id=2 reason=NORMAL");
  ASSERT_EQ(received.size(), kCount) << "messages heard before the sender left";
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(received[i], std::make_pair(DPNID{2}, i)) << i;
}

TEST_F(Sessions, LoopbackSendsReachTheSenderAndNoLoopbackOnesDoNot) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(host->Send(DPNID_ALL_PLAYERS_GROUP, 5, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK), DPN_OK);
  ASSERT_EQ(host->Send(DPNID_ALL_PLAYERS_GROUP, 6, DPNSEND_GUARANTEED), DPN_OK);
  ASSERT_EQ(host->Send(1, 7, 0), DPN_OK);
  ASSERT_TRUE(host->WaitReceived(2));
  ASSERT_TRUE(host->Sync());
  const std::vector<std::pair<DPNID, uint32_t>> expected = {{1, 6}, {1, 7}};
  EXPECT_EQ(host->Received(), expected);
  EXPECT_EQ(host->Send(9, 1), DPNERR_INVALIDPLAYER);
}

TEST_F(Sessions, ACutLinkIsLostOnBothEndsAfterTheTimeOut) {
  DP8SetLinkTimeout(600);
  auto host = NewPeer("Host");
  auto joiner = NewPeer("Joiner");
  ASSERT_EQ(host->Host("G1", 8, "", 0), DPN_OK);
  ASSERT_EQ(joiner->Join("G1"), DPN_OK);
  const auto cut = std::chrono::steady_clock::now();
  ASSERT_EQ(DP8CutNetwork(joiner->peer()), DPN_OK);
  const int lost = host->WaitFor("DESTROY_PLAYER id=2", seconds(5));
  ASSERT_GE(lost, 0) << host->Transcript();
  EXPECT_EQ(host->Lines()[lost], "DESTROY_PLAYER id=2 reason=CONNECTIONLOST");
  EXPECT_GE(std::chrono::steady_clock::now() - cut, milliseconds(500));
  // Without migration, the joiner's session ends with the host's link.
  EXPECT_GE(joiner->WaitFor("TERMINATE_SESSION", seconds(5)), 0) << joiner->Transcript();
}

TEST_F(Sessions, TheHostGoingMigratesToTheLowestIdWhichThenTakesNewcomers) {
  DP8SetLinkTimeout(800);
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  auto third = NewPeer("Third");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(second->Join("G1"), DPN_OK);
  ASSERT_EQ(third->Join("G1"), DPN_OK);
  ASSERT_GE(second->WaitFor("CREATE_PLAYER id=3"), 0);
  ASSERT_EQ(DP8CutNetwork(host->peer()), DPN_OK);
  for (TestPeer* p : {second.get(), third.get()}) {
    const int gone = p->WaitFor("DESTROY_PLAYER id=1", seconds(5));
    ASSERT_GE(gone, 0) << p->Transcript();
    EXPECT_EQ(p->Lines()[gone], "DESTROY_PLAYER id=1 reason=CONNECTIONLOST");
    const int migrated = p->WaitFor("HOST_MIGRATE", seconds(5));
    ASSERT_GE(migrated, 0) << p->Transcript();
    EXPECT_EQ(p->Lines()[migrated], "HOST_MIGRATE host=2");
  }
  // Exactly one host: the second says so of itself, the third of the second.
  DWORD size = 0;
  std::vector<BYTE> buffer;
  for (TestPeer* p : {second.get(), third.get()}) {
    size = 0;
    ASSERT_EQ(p->peer()->GetPeerInfo(2, nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    buffer.assign(size, 0);
    auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    info->dwSize = sizeof(DPN_PLAYER_INFO);
    ASSERT_EQ(p->peer()->GetPeerInfo(2, info, &size, 0), DPN_OK);
    EXPECT_NE(info->dwPlayerFlags & DPNPLAYER_HOST, 0u);
    size = 0;
    ASSERT_EQ(p->peer()->GetPeerInfo(3, nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    buffer.assign(size, 0);
    info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    info->dwSize = sizeof(DPN_PLAYER_INFO);
    ASSERT_EQ(p->peer()->GetPeerInfo(3, info, &size, 0), DPN_OK);
    EXPECT_EQ(info->dwPlayerFlags & DPNPLAYER_HOST, 0u);
  }
  auto fourth = NewPeer("Fourth");
  ASSERT_EQ(fourth->Join("G1"), DPN_OK) << fourth->Transcript();
  EXPECT_GE(third->WaitFor("CREATE_PLAYER id=4"), 0) << third->Transcript();
}

TEST_F(Sessions, DestroyPeerRemovesThePlayerEverywhereAndEndsItsSession) {
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  auto third = NewPeer("Third");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(second->Join("G1"), DPN_OK);
  ASSERT_EQ(third->Join("G1"), DPN_OK);
  ASSERT_GE(second->WaitFor("CREATE_PLAYER id=3"), 0);
  EXPECT_EQ(second->peer()->DestroyPeer(3, nullptr, 0, 0), DPNERR_NOTHOST);
  const char data[] = "bye";
  ASSERT_EQ(host->peer()->DestroyPeer(3, data, sizeof data, 0), DPN_OK);
  for (TestPeer* p : {host.get(), second.get()}) {
    const int gone = p->WaitFor("DESTROY_PLAYER id=3");
    ASSERT_GE(gone, 0) << p->Transcript();
    EXPECT_EQ(p->Lines()[gone], "DESTROY_PLAYER id=3 reason=HOSTDESTROYEDPLAYER");
  }
  EXPECT_GE(third->WaitFor("TERMINATE_SESSION"), 0) << third->Transcript();
}

TEST_F(Sessions, DescriptionAndPeerInfoChangesReachEveryPlayer) {
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(second->Join("G1"), DPN_OK);
  std::u16string name = u"G2";
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  desc.pwszSessionName = name.data();
  desc.dwMaxPlayers = 1;
  EXPECT_EQ(host->peer()->SetApplicationDesc(&desc, 0), DPNERR_INVALIDPARAM) << "below the players in";
  desc.dwMaxPlayers = 6;
  EXPECT_EQ(second->peer()->SetApplicationDesc(&desc, 0), DPNERR_NOTHOST);
  ASSERT_EQ(host->peer()->SetApplicationDesc(&desc, 0), DPN_OK);
  for (TestPeer* p : {host.get(), second.get()}) {
    ASSERT_GE(p->WaitFor("APPLICATION_DESC"), 0) << p->Transcript();
    DWORD size = 0;
    ASSERT_EQ(p->peer()->GetApplicationDesc(nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    std::vector<BYTE> buffer(size);
    auto* d = reinterpret_cast<DPN_APPLICATION_DESC*>(buffer.data());
    d->dwSize = 72;  // a 32-bit size is refused
    EXPECT_EQ(p->peer()->GetApplicationDesc(d, &size, 0), DPNERR_INVALIDPARAM);
    d->dwSize = sizeof(DPN_APPLICATION_DESC);
    ASSERT_EQ(p->peer()->GetApplicationDesc(d, &size, 0), DPN_OK);
    EXPECT_EQ(Narrow(d->pwszSessionName), "G2");
    EXPECT_EQ(d->dwMaxPlayers, 6u);
    EXPECT_EQ(d->dwCurrentPlayers, 2u);
  }
  ASSERT_EQ(second->SetName("Renamed"), DPN_OK);
  ASSERT_GE(host->WaitFor("PEER_INFO id=2"), 0) << host->Transcript();
  DWORD size = 0;
  ASSERT_EQ(host->peer()->GetPeerInfo(2, nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
  std::vector<BYTE> buffer(size);
  auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
  info->dwSize = sizeof(DPN_PLAYER_INFO);
  ASSERT_EQ(host->peer()->GetPeerInfo(2, info, &size, 0), DPN_OK);
  EXPECT_EQ(Narrow(info->pwszName), "Renamed");
}

TEST_F(Sessions, PlayersAreListedAscendingAndASmallListAsksForMore) {
  auto host = NewPeer("Host");
  auto second = NewPeer("Second");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  ASSERT_EQ(second->Join("G1"), DPN_OK);
  ASSERT_GE(host->WaitFor("CREATE_PLAYER id=2"), 0);
  DPNID ids[4] = {};
  DWORD count = 1;
  EXPECT_EQ(host->peer()->EnumPlayersAndGroups(ids, &count, DPNENUM_PLAYERS), DPNERR_BUFFERTOOSMALL);
  EXPECT_EQ(count, 2u);
  count = 4;
  ASSERT_EQ(host->peer()->EnumPlayersAndGroups(ids, &count, DPNENUM_PLAYERS), DPN_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 2u);
  EXPECT_EQ(host->peer()->GetPeerInfo(9, nullptr, &count, 0), DPNERR_INVALIDPLAYER);
}

TEST_F(Sessions, LocalHostAddressesNameTheBoundPort) {
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  IDirectPlay8Address* addresses[2] = {};
  DWORD count = 0;
  EXPECT_EQ(host->peer()->GetLocalHostAddresses(addresses, &count, 0), DPNERR_BUFFERTOOSMALL);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(host->peer()->GetLocalHostAddresses(addresses, &count, 0), DPN_OK);
  AddressPtr address(addresses[0]);
  DWORD components = 0;
  ASSERT_EQ(address->GetNumComponents(&components), DPN_OK);
  bool sawPort = false;
  for (DWORD i = 0; i < components; ++i) {
    WCHAR name[32];
    BYTE value[64];
    DWORD nameLength = 32, size = sizeof value, type = 0;
    ASSERT_EQ(address->GetComponentByIndex(i, name, &nameLength, value, &size, &type), DPN_OK);
    if (std::u16string(name) != u"port") continue;
    DWORD port = 0;
    std::memcpy(&port, value, sizeof port);
    EXPECT_GE(port, 2302u);
    EXPECT_LE(port, 2400u);
    sawPort = true;
  }
  EXPECT_TRUE(sawPort);
}

TEST_F(Sessions, AnEnumerationEndsAfterItsCountAndTimeOutOrWhenCancelled) {
  auto finder = NewPeer("Finder");
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  desc.guidApplication = application_;
  DPNHANDLE handle = 0;
  ASSERT_EQ(finder->peer()->EnumHosts(&desc, nullptr, finder->device(), nullptr, 0, 2, 50, 100, nullptr, &handle, 0),
            DPNSUCCESS_PENDING);
  ASSERT_GE(finder->WaitFor("ASYNC_OP_COMPLETE", seconds(5)), 0);
  ASSERT_EQ(finder->peer()->EnumHosts(&desc, nullptr, finder->device(), nullptr, 0, INFINITE, 50, INFINITE, nullptr,
                                      &handle, 0),
            DPNSUCCESS_PENDING);
  EXPECT_EQ(finder->WaitFor("ASYNC_OP_COMPLETE", milliseconds(400), 1), -1) << "an endless enumeration ended";
  ASSERT_EQ(finder->peer()->CancelAsyncOperation(handle, 0), DPN_OK);
  EXPECT_GE(finder->WaitFor("ASYNC_OP_COMPLETE", seconds(5), 1), 0);
  EXPECT_EQ(finder->peer()->CancelAsyncOperation(handle, 0), DPNERR_INVALIDHANDLE);
}

TEST_F(Sessions, DeliverHandsAMessageToTheHandlerOnItsWorkerAndReturnsItsAnswer) {
  auto host = NewPeer("Host");
  std::thread::id seen;
  host->SetHook([&seen](TestPeer&, DWORD id, void*, HRESULT* answer) {
    if (id != DPN_MSGID_INDICATE_CONNECT) return false;
    seen = std::this_thread::get_id();
    *answer = DPNERR_GENERIC;
    return true;
  });
  DPNMSG_INDICATE_CONNECT m{};
  m.dwSize = sizeof m;
  EXPECT_EQ(DP8Deliver(host->peer(), DPN_MSGID_INDICATE_CONNECT, &m), DPNERR_GENERIC);
  EXPECT_EQ(seen, DP8WorkerThread(host->peer()));
  EXPECT_NE(seen, std::this_thread::get_id());
}

TEST_F(Sessions, ScriptedFailuresComeBackFromTheCallsTheyName) {
  auto host = NewPeer("Host");
  DP8FailCalls(DP8Call::Host, DPNERR_OUTOFMEMORY, 1);
  EXPECT_EQ(host->Host("G1", 8), DPNERR_OUTOFMEMORY);
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);
  auto joiner = NewPeer("Joiner");
  DP8FailCalls(DP8Call::ConnectOutcome, DPNERR_PLAYERNOTREACHABLE, 1);
  EXPECT_EQ(joiner->Join("G1"), DPNERR_PLAYERNOTREACHABLE);
  EXPECT_EQ(joiner->Join("G1"), DPN_OK) << joiner->Transcript();
  DP8FailCalls(DP8Call::SendTo, DPNERR_SENDTOOLARGE, 2);
  EXPECT_EQ(joiner->Send(1, 1), DPNERR_SENDTOOLARGE);
  EXPECT_EQ(joiner->Send(1, 1), DPNERR_SENDTOOLARGE);
  EXPECT_EQ(joiner->Send(1, 1), DPN_OK);
  DP8FailCalls(DP8Call::CreateInstance, E_OUTOFMEMORY, 1);
  IDirectPlay8Peer* none = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                             reinterpret_cast<void**>(&none)),
            E_OUTOFMEMORY);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
