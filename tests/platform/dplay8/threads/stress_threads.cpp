// Five seconds of joins, leaves and sends among three peers of one process, each on its own
// thread: no handler runs twice at once, nothing arrives from a player not created, and every
// peer closes cleanly. Run under ThreadSanitizer by ./test.sh.
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "platform/dplay8/threads/peer_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Counts what a peer's handler sees and checks it as it comes.
struct Watch {
  std::mutex lock;
  std::set<DPNID> created;
  int faults = 0;
  int received = 0;
  int sessions = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
};

HRESULT Watching(PVOID context, DWORD id, PVOID message) {
  auto* w = static_cast<Watch*>(context);
  if (w->inside.fetch_add(1) != 0) w->overlapped = true;
  {
    std::lock_guard<std::mutex> held(w->lock);
    switch (id) {
      case DPN_MSGID_CREATE_PLAYER: {
        const DPNID player = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
        if (!w->created.insert(player).second) ++w->faults;
        break;
      }
      case DPN_MSGID_DESTROY_PLAYER:
        if (w->created.erase(static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer) != 1) ++w->faults;
        break;
      case DPN_MSGID_RECEIVE:
        if (w->created.count(static_cast<DPNMSG_RECEIVE*>(message)->dpnidSender) == 0) ++w->faults;
        ++w->received;
        break;
      case DPN_MSGID_CONNECT_COMPLETE:
        if (static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode == DPN_OK) ++w->sessions;
        break;
      default: break;
    }
  }
  w->inside.fetch_sub(1);
  return DPN_OK;
}

struct Found {
  std::mutex lock;
  DPN_APPLICATION_DESC desc{};
  IDirectPlay8Address* host = nullptr;
};

HRESULT Finding(PVOID context, DWORD id, PVOID message) {
  auto* f = static_cast<Found*>(context);
  if (id != DPN_MSGID_ENUM_HOSTS_RESPONSE) return DPN_OK;
  const auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
  std::lock_guard<std::mutex> held(f->lock);
  if (f->host != nullptr) return DPN_OK;
  f->desc = *m->pApplicationDescription;
  f->desc.pwszSessionName = nullptr;
  m->pAddressSender->Duplicate(&f->host);
  return DPN_OK;
}

class Stress : public LoopbackTest {};

TEST_F(Stress, FiveSecondsOfJoinsLeavesAndSendsAmongThreePeersKeepEveryHandlerConsistent) {
  DP8SetLinkTimeout(1000);
  TestPeer finder(application_, "Finder");
  auto host = NewPeer("Host");
  ASSERT_EQ(host->Host("G1", 8), DPN_OK);

  // Where the game is, found once.
  Found found;
  IDirectPlay8Peer* seeker = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                             reinterpret_cast<void**>(&seeker)),
            S_OK);
  ASSERT_EQ(seeker->Initialize(&found, Finding, 0), DPN_OK);
  DPN_APPLICATION_DESC look{};
  look.dwSize = sizeof look;
  look.guidApplication = application_;
  DPNHANDLE handle = 0;
  ASSERT_EQ(seeker->EnumHosts(&look, nullptr, finder.device(), nullptr, 0, INFINITE, 100, INFINITE, nullptr, &handle, 0),
            DPNSUCCESS_PENDING);
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard<std::mutex> held(found.lock);
      if (found.host != nullptr) break;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  seeker->Close(0);
  seeker->Release();
  ASSERT_NE(found.host, nullptr);
  AddressPtr hostAddress(found.host);

  // Five seconds at least, and on until the guests have got in kJoins times, however slow the
  // machine; a minute at most.
  constexpr int kJoins = 5;
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> faults{0}, joins{0}, overlaps{0};
  const auto going = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now < start + seconds(60) && (now < start + seconds(5) || joins.load() < kJoins);
  };
  const auto guest = [&](unsigned seed) {
    std::mt19937 random(seed);
    AddressPtr device = NewAddress();
    while (going()) {
      Watch watch;
      IDirectPlay8Peer* peer = nullptr;
      CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                       reinterpret_cast<void**>(&peer));
      peer->Initialize(&watch, Watching, 0);
      DPN_APPLICATION_DESC desc = found.desc;
      DPNHANDLE connect = 0;
      peer->Connect(&desc, hostAddress.get(), device.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &connect, 0);
      // Every other guest waits (a second at most) for its join to finish, so that joins happen
      // on a loaded machine too; the others send while the join may still run.
      if (random() % 2 == 0) {
        for (int wait = 0; wait < 100; ++wait) {
          {
            std::lock_guard<std::mutex> held(watch.lock);
            if (watch.sessions > 0) break;
          }
          std::this_thread::sleep_for(milliseconds(10));
        }
      }
      // Send, then for a while in the session.
      const int rounds = 5 + static_cast<int>(random() % 20);
      for (int r = 0; r < rounds; ++r) {
        uint32_t value = random();
        DPN_BUFFER_DESC buffer{sizeof value, reinterpret_cast<BYTE*>(&value)};
        DPNHANDLE sent = 0;
        const DWORD flags = (random() % 2 ? DPNSEND_GUARANTEED : 0) | DPNSEND_NOLOOPBACK;
        peer->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &sent, flags);
        std::this_thread::sleep_for(milliseconds(random() % 15));
      }
      // Leave by closing (every player is destroyed by then), or by dropping the object outright.
      const bool close = random() % 2 == 0;
      if (close) peer->Close(0);
      peer->Release();
      std::lock_guard<std::mutex> held(watch.lock);
      faults += watch.faults + (close && !watch.created.empty() ? 1 : 0);
      joins += watch.sessions;
      overlaps += watch.overlapped ? 1 : 0;
    }
  };
  std::thread second(guest, 2u), third(guest, 3u);
  int hostSends = 0;
  while (going()) {
    host->Send(DPNID_ALL_PLAYERS_GROUP, static_cast<uint32_t>(hostSends++), DPNSEND_NOLOOPBACK);
    std::this_thread::sleep_for(milliseconds(3));
  }
  second.join();
  third.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GE(joins.load(), kJoins) << "the guests hardly ever got in";
  EXPECT_FALSE(host->Overlapped());
  // Every guest is gone from the host once its link has closed or timed out.
  DPNID ids[16];
  DWORD count = 16;
  for (int i = 0; i < 100; ++i) {
    count = 16;
    ASSERT_EQ(host->peer()->EnumPlayersAndGroups(ids, &count, DPNENUM_PLAYERS), DPN_OK);
    if (count == 1) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(count, 1u) << host->Transcript();
}

}  // namespace
