// Game messages through the transport beside the DirectPlay stand-in alone, over loopback in
// this process. CommMessages: 1,000 messages sent by the transport to a stand-in peer and 1,000
// sent back, taken off the queue with PeekSize and Receive. Beside it, the same 2,000 between
// two stand-in peers, each counted by the handler alone
// (StandInHandlerMessages).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/dplay8.h"
#include "platform/netif.h"
#include "toolbox/tbcomm.h"

namespace {

// Each direction carries this many messages per iteration, so one iteration counts 2000 items.
constexpr int kMessages = 1000;

// Binds port 0 on loopback to learn a port the system finds free, then closes it so the discovery
// code can take it.
uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  socklen_t length = sizeof at;
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
  close(fd);
  return ntohs(at.sin_port);
}

// A random Data1 on top of the fixed application id gives each call its own id, so enumeration
// finds only the host made with it.
GUID BenchApplication() {
  GUID app = TBCommApplication;
  getrandom(&app.Data1, sizeof app.Data1, 0);
  return app;
}

// Yields in a loop for up to 20 seconds. The false it returns on timeout becomes a skipped
// benchmark.
bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done())
    if (std::chrono::steady_clock::now() > until) return false;
    else std::this_thread::yield();
  return true;
}

// A stand-in peer that hosts or joins and counts what it receives.
class RawPeer {
 public:
  // The device address names the TCP/IP provider and serves both Host and EnumHosts. Handler
  // receives this object as its context.
  explicit RawPeer(const GUID& app) : application_(app) {
    CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                     reinterpret_cast<void**>(&peer_));
    CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Address,
                     reinterpret_cast<void**>(&device_));
    device_->SetSP(&CLSID_DP8SP_TCPIP);
    peer_->Initialize(this, &RawPeer::Handler, 0);
  }
  ~RawPeer() {
    peer_->Close(0);
    peer_->Release();
    device_->Release();
    std::lock_guard<std::mutex> held(lock_);
    // found_ is released under lock_ because the handler writes it.
    if (found_ != nullptr) found_->Release();
  }
  bool Host() {
    std::u16string name = u"Bench";
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = application_;
    desc.pwszSessionName = name.data();
    return peer_->Host(&desc, &device_, 1, nullptr, nullptr, nullptr, 0) == DPN_OK;
  }
  bool Join() {
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = application_;
    DPNHANDLE handle = 0;
    // The probe repeats every 200 ms with no end until it is cancelled. The handler keeps only the
    // first response.
    peer_->EnumHosts(&desc, nullptr, device_, nullptr, 0, INFINITE, 200, INFINITE, nullptr, &handle, 0);
    if (!WaitFor([&] {
          std::lock_guard<std::mutex> held(lock_);
          return found_ != nullptr;
        }))
      return false;
    peer_->CancelAsyncOperation(handle, 0);
    DPN_APPLICATION_DESC target;
    IDirectPlay8Address* address = nullptr;
    {
      // Under the lock, the description is copied and the address gets its own reference, so it
      // stays valid after the lock drops. It is released after Connect.
      std::lock_guard<std::mutex> held(lock_);
      target = foundDesc_;
      address = found_;
      address->AddRef();
    }
    // The copied description's string pointers came from the response message, so they are cleared
    // rather than handed to Connect.
    target.pwszSessionName = nullptr;
    target.pwszPassword = nullptr;
    DPNHANDLE connect = 0;
    const HRESULT hr = peer_->Connect(&target, address, device_, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &connect, 0);
    address->Release();
    if (FAILED(hr)) return false;
    // The handler sets connected_ to 1 or -1. Only 1 counts as joined.
    return WaitFor([&] { return connected_.load() != 0; }) && connected_.load() == 1;
  }
  // The id of the first other player this peer saw.
  DPNID Other() const { return other_.load(); }
  IDirectPlay8Peer* peer() { return peer_; }
  std::atomic<int> received{0};

 private:
  static HRESULT Handler(PVOID context, DWORD id, PVOID message) {
    auto* self = static_cast<RawPeer*>(context);
    switch (id) {
      case DPN_MSGID_RECEIVE:
        // The count is relaxed because it is only read as a total through WaitFor.
        self->received.fetch_add(1, std::memory_order_relaxed);
        break;
      case DPN_MSGID_CREATE_PLAYER: {
        const DPNID player = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
        DWORD size = 0;
        // The first call only learns the size. The buffer is made of 64-bit words for alignment,
        // rounded up: 52 bytes give 7 words, which is 56 bytes.
        if (self->peer_->GetPeerInfo(player, nullptr, &size, 0) == DPNERR_BUFFERTOOSMALL) {
          std::vector<uint64_t> words((size + 7) / 8);
          auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(words.data());
          info->dwSize = sizeof(DPN_PLAYER_INFO);
          // Only a player that is not local is recorded, so other_ names the far side.
          if (self->peer_->GetPeerInfo(player, info, &size, 0) == DPN_OK && !(info->dwPlayerFlags & DPNPLAYER_LOCAL))
            self->other_ = player;
        }
        break;
      }
      case DPN_MSGID_CONNECT_COMPLETE:
        self->connected_ = SUCCEEDED(static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode) ? 1 : -1;
        break;
      case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        const auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
        std::lock_guard<std::mutex> held(self->lock_);
        if (self->found_ == nullptr) {
          self->foundDesc_ = *m->pApplicationDescription;
          // Duplicate gives found_ its own reference, independent of the message.
          m->pAddressSender->Duplicate(&self->found_);
        }
        break;
      }
      default:
        break;
    }
    return DPN_OK;
  }

  GUID application_;
  IDirectPlay8Peer* peer_ = nullptr;
  IDirectPlay8Address* device_ = nullptr;
  std::mutex lock_;
  IDirectPlay8Address* found_ = nullptr;
  DPN_APPLICATION_DESC foundDesc_{};
  std::atomic<int> connected_{0};
  std::atomic<DPNID> other_{0};
};

// For one benchmark run, COM is initialised, interfaces are cut to loopback and discovery uses a
// free port. The destructor undoes these steps in reverse order.
struct LoopbackOnly {
  LoopbackOnly() {
    CoInitialize(nullptr);
    PlatformSetNetInterfaces({PlatformLoopbackInterface()});
    DP8SetDiscoveryPort(FreePort());
  }
  ~LoopbackOnly() {
    DP8SetDiscoveryPort(0);
    PlatformUseRealNetInterfaces();
    CoUninitialize();
  }
};

void CommMessages(benchmark::State& state) {
  const auto size = static_cast<uint32_t>(state.range(0));
  LoopbackOnly loopback;
  const GUID app = BenchApplication();
  std::unique_ptr<TBComm> comm(TBCommCreate(TBCOMM_DIRECTPLAY, "Jdfgmjno5888", app, "Bench", "", nullptr, 0));
  if (comm == nullptr || comm->CreateGame("Bench", nullptr, 8, 0) != DPN_OK) return state.SkipWithError("no game");
  RawPeer other(app);
  if (!other.Join() || other.Other() == 0) return state.SkipWithError("the peer did not join");
  std::vector<TBCommPlayer> players;
  comm->GetPlayerList(&players);
  uint32_t otherId = 0;
  for (const TBCommPlayer& p : players)
    if (p.remote) otherId = p.id;
  std::vector<uint8_t> body(size, 0x5A), payload(size + 4, 0x5A), in(size + 64);
  // The raw payload starts with 0xE8, 0x03, 0, 0, which is 1000 with the low byte first, the same
  // 1000 passed to Send. The rest is size bytes of 0x5A.
  std::memset(payload.data(), 0, 4);
  payload[0] = 0xE8;
  payload[1] = 0x03;
  // Drain the arrivals first.
  for (uint32_t waiting = 0; comm->PeekSize(&waiting) == 0;) {
    uint32_t type, sender, room = static_cast<uint32_t>(in.size());
    comm->Receive(&type, &sender, in.data(), &room, 0);
  }
  for (auto _ : state) {
    other.received = 0;
    for (int n = 0; n < kMessages; ++n) comm->Send(otherId, 1000, body.data(), size, true);
    DPN_BUFFER_DESC buffer{size + 4, payload.data()};
    for (int n = 0; n < kMessages; ++n) {
      DPNHANDLE handle = 0;
      other.peer()->SendTo(other.Other(), &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    }
    int taken = 0;
    // Receive returns 0 for each record taken. The loop yields whenever the queue is empty until
    // all 1000 are in.
    while (taken < kMessages) {
      uint32_t waiting = 0;
      if (comm->PeekSize(&waiting) != 0) {
        std::this_thread::yield();
        continue;
      }
      uint32_t type, sender, room = static_cast<uint32_t>(in.size());
      if (comm->Receive(&type, &sender, in.data(), &room, 0) == 0) ++taken;
    }
    if (!WaitFor([&] { return other.received.load() >= kMessages; })) return state.SkipWithError("messages lost");
  }
  // Both directions count, giving 2000 items and 2000 × size bytes per iteration.
  state.SetItemsProcessed(state.iterations() * 2 * kMessages);
  state.SetBytesProcessed(state.iterations() * 2 * kMessages * size);
}

void StandInHandlerMessages(benchmark::State& state) {
  const auto size = static_cast<uint32_t>(state.range(0));
  LoopbackOnly loopback;
  const GUID app = BenchApplication();
  RawPeer host(app), other(app);
  if (!host.Host() || !other.Join() || other.Other() == 0) return state.SkipWithError("the peer did not join");
  // The host must see the joiner before sending, because SendTo addresses host.Other().
  if (!WaitFor([&] { return host.Other() != 0; })) return state.SkipWithError("the host did not see the joiner");
  std::vector<uint8_t> payload(size + 4, 0x5A);
  for (auto _ : state) {
    host.received = 0;
    other.received = 0;
    DPN_BUFFER_DESC buffer{size + 4, payload.data()};
    for (int n = 0; n < kMessages; ++n) {
      DPNHANDLE handle = 0;
      host.peer()->SendTo(host.Other(), &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    }
    for (int n = 0; n < kMessages; ++n) {
      DPNHANDLE handle = 0;
      other.peer()->SendTo(other.Other(), &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    }
    if (!WaitFor([&] { return host.received.load() >= kMessages && other.received.load() >= kMessages; }))
      return state.SkipWithError("messages lost");
  }
  state.SetItemsProcessed(state.iterations() * 2 * kMessages);
  state.SetBytesProcessed(state.iterations() * 2 * kMessages * size);
}

}  // namespace

// Wall time is measured, so the yields and waits count. The sizes are 16 and 5205 bytes.
BENCHMARK(CommMessages)->Arg(16)->Arg(5205)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StandInHandlerMessages)->Arg(16)->Arg(5205)->Unit(benchmark::kMillisecond)->UseRealTime();
