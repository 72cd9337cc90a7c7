// Messages of 16, 256 and 5,205 bytes, guaranteed and not, from one peer to another over
// loopback: through our DirectPlay 8 (SendTo on the benchmark's thread, counted in the receiving
// peer's handler on its worker) and through plain ENet calls with the same payloads (two hosts
// serviced on the benchmark's thread, or each on a thread of its own). Each iteration sends a
// batch and waits until it has arrived (or, unguaranteed, until nothing more comes); items are
// messages.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/dplay8.h"
#include "platform/dplay8/loopback_fixture.h"
#include "platform/netif.h"

namespace {

constexpr int kBatch = 1000;
constexpr auto kQuiet = std::chrono::milliseconds(200);

struct Counter {
  std::mutex lock;
  std::condition_variable grew;
  // Counted without the lock, as the plain ENet receivers count: the lock is taken only to wake
  // the waiter.
  std::atomic<long> received{0};
  std::atomic<long> target{0};  // the waiter is woken when this many have come
  HRESULT connected = DPNERR_GENERIC;
  bool completed = false;
};

HRESULT Count(PVOID context, DWORD id, PVOID message) {
  auto* c = static_cast<Counter*>(context);
  if (id == DPN_MSGID_RECEIVE) {
    // Only the batch's last message wakes the benchmark's thread.
    if (c->received.fetch_add(1) + 1 == c->target.load()) {
      std::lock_guard<std::mutex> held(c->lock);
      c->grew.notify_all();
    }
    return DPN_OK;
  }
  if (id == DPN_MSGID_CONNECT_COMPLETE) {
    std::lock_guard<std::mutex> held(c->lock);
    c->connected = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
    c->completed = true;
    c->grew.notify_all();
  }
  return DPN_OK;
}

// Waits until `target` messages have come, or nothing more came for kQuiet.
long WaitFor(Counter& c, long target) {
  std::unique_lock<std::mutex> held(c.lock);
  c.target.store(target);
  long seen = -1;
  while (c.received.load() < target && c.received.load() != seen) {
    seen = c.received.load();
    c.grew.wait_for(held, kQuiet, [&] { return c.received.load() >= target; });
  }
  return c.received.load();
}

template <typename T>
T* Make(const CLSID& clsid, const IID& iid) {
  void* object = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object);
  return static_cast<T*>(object);
}

void DP8Messages(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const bool guaranteed = state.range(1) != 0;
  PlatformSetNetInterfaces({PlatformLoopbackInterface()});
  DP8SetDiscoveryPort(FreeUdpPort());
  const GUID application = {RandomApplication(), 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  Counter atHost, atJoiner;
  auto* host = Make<IDirectPlay8Peer>(CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer);
  auto* joiner = Make<IDirectPlay8Peer>(CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer);
  auto* device = Make<IDirectPlay8Address>(CLSID_DirectPlay8Address, IID_IDirectPlay8Address);
  device->SetSP(&CLSID_DP8SP_TCPIP);
  host->Initialize(&atHost, Count, 0);
  joiner->Initialize(&atJoiner, Count, 0);
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  desc.guidApplication = application;
  desc.dwMaxPlayers = 2;
  host->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
  IDirectPlay8Address* where[1] = {};
  DWORD count = 1;
  host->GetLocalHostAddresses(where, &count, 0);
  DPNHANDLE handle = 0;
  joiner->Connect(&desc, where[0], device, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &handle, 0);
  {
    std::unique_lock<std::mutex> held(atJoiner.lock);
    atJoiner.grew.wait_for(held, std::chrono::seconds(10), [&] { return atJoiner.completed; });
  }
  if (atJoiner.connected != DPN_OK) {
    state.SkipWithError("the joiner did not get in");
  } else {
    std::vector<BYTE> payload(size, 0x5A);
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(size), payload.data()};
    const DWORD flags = DPNSEND_NOLOOPBACK | (guaranteed ? DPNSEND_GUARANTEED : 0);
    long expected = 0, arrived = 0;
    for (auto _ : state) {
      for (int i = 0; i < kBatch; ++i) {
        DPNHANDLE sent = 0;
        joiner->SendTo(1, &buffer, 1, 0, nullptr, &sent, flags);
      }
      expected += kBatch;
      arrived = WaitFor(atHost, expected);
      expected = arrived;
    }
    state.SetItemsProcessed(arrived);
    state.SetBytesProcessed(arrived * static_cast<long>(size));
  }
  where[0]->Release();
  joiner->Close(0);
  host->Close(0);
  joiner->Release();
  host->Release();
  device->Release();
  DP8SetDiscoveryPort(0);
  PlatformUseRealNetInterfaces();
}

// Two plain ENet hosts on loopback, the client connected to the server, with no throttling of
// unreliable packets (as the stand-in sets its links).
struct EnetPair {
  EnetPair() {
    enet_initialize();
    ENetAddress at{};
    at.host = htonl(INADDR_LOOPBACK);
    at.port = 0;
    server = enet_host_create(&at, 4, 2, 0, 0);
    client = enet_host_create(&at, 4, 2, 0, 0);
    enet_socket_get_address(server->socket, &at);
    toServer = enet_host_connect(client, &at, 2, 0);
    ENetEvent e;
    bool up = false;
    for (int i = 0; i < 1000 && !up; ++i) {
      enet_host_service(server, &e, 1);
      if (enet_host_service(client, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) up = true;
    }
    enet_peer_throttle_configure(toServer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION,
                                 0);
  }
  ~EnetPair() {
    enet_host_destroy(client);
    enet_host_destroy(server);
  }
  EnetPair(const EnetPair&) = delete;
  EnetPair& operator=(const EnetPair&) = delete;

  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  ENetPeer* toServer = nullptr;
};

// Datagrams both hosts sent per message that arrived: at 16 bytes about 0.064 (32 messages, or 32
// acknowledgements, to a datagram), at 5,205 bytes about 4.65 (four fragments and their
// acknowledgements); ENet's resends after a late acknowledgement would show above that.
void CountDatagrams(benchmark::State& state, const EnetPair& pair, long arrived) {
  const double sent = static_cast<double>(pair.client->totalSentPackets) + pair.server->totalSentPackets;
  state.counters["datagrams_per_message"] = arrived > 0 ? sent / static_cast<double>(arrived) : 0.0;
}

void PlainEnetMessages(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const bool guaranteed = state.range(1) != 0;
  EnetPair pair;
  ENetHost* server = pair.server;
  ENetHost* client = pair.client;
  ENetPeer* toServer = pair.toServer;
  ENetEvent e;
  std::vector<uint8_t> payload(size, 0x5A);
  long arrived = 0;
  client->totalSentPackets = server->totalSentPackets = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      enet_peer_send(toServer, guaranteed ? 0 : 1,
                     enet_packet_create(payload.data(), size, guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0));
    enet_host_flush(client);
    int got = 0;
    auto last = std::chrono::steady_clock::now();
    while (got < kBatch && std::chrono::steady_clock::now() - last < kQuiet) {
      // The server takes what came (waiting a moment when nothing has); the client takes the
      // acknowledgements.
      if (enet_host_service(server, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(e.packet);
        ++got;
        last = std::chrono::steady_clock::now();
      }
      enet_host_service(client, &e, 0);
    }
    arrived += got;
  }
  CountDatagrams(state, pair, arrived);
  state.SetItemsProcessed(arrived);
  state.SetBytesProcessed(arrived * static_cast<long>(size));
}

// The same over plain ENet with each host serviced on a thread of its own, as the stand-in's
// peers are: the receiving host on a thread that counts, the sending one on the benchmark's.
void PlainEnetThreadedMessages(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const bool guaranteed = state.range(1) != 0;
  EnetPair pair;
  ENetHost* server = pair.server;
  ENetHost* client = pair.client;
  ENetPeer* toServer = pair.toServer;
  ENetEvent e;
  std::atomic<long> received{0};
  std::atomic<bool> done{false};
  client->totalSentPackets = server->totalSentPackets = 0;
  std::thread receiver([&] {
    ENetEvent r;
    while (!done.load(std::memory_order_relaxed)) {
      // Everything waiting, then a wait for the socket.
      while (enet_host_service(server, &r, 0) > 0) {
        if (r.type != ENET_EVENT_TYPE_RECEIVE) continue;
        enet_packet_destroy(r.packet);
        received.fetch_add(1, std::memory_order_release);
      }
      if (enet_host_service(server, &r, 1) > 0 && r.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(r.packet);
        received.fetch_add(1, std::memory_order_release);
      }
    }
  });
  std::vector<uint8_t> payload(size, 0x5A);
  long expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      enet_peer_send(toServer, guaranteed ? 0 : 1,
                     enet_packet_create(payload.data(), size, guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0));
    enet_host_flush(client);
    expected += kBatch;
    long seen = received.load(std::memory_order_acquire);
    auto last = std::chrono::steady_clock::now();
    // The client sends what its window holds back and takes the acknowledgements.
    while (seen < expected && std::chrono::steady_clock::now() - last < kQuiet) {
      enet_host_service(client, &e, 1);
      const long now = received.load(std::memory_order_acquire);
      if (now != seen) last = std::chrono::steady_clock::now();
      seen = now;
    }
    expected = seen;
  }
  done = true;
  receiver.join();
  CountDatagrams(state, pair, expected);
  state.SetItemsProcessed(expected);
  state.SetBytesProcessed(expected * static_cast<long>(size));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int guaranteed : {1, 0})
    for (const int size : {16, 256, 5205}) b->Args({size, guaranteed});
  // CPU is the whole process's: the stand-in's workers and the receiving threads count too. A
  // batch of 5,205-byte messages takes tens of milliseconds: at half a second a repetition held
  // about seven batches, and its wall time swung twofold with the machine's load (threads waiting
  // for a processor) while its processor time moved by a fifth. Two seconds give dozens.
  b->ArgNames({"bytes", "guaranteed"})
      ->UseRealTime()
      ->MeasureProcessCPUTime()
      ->MinTime(2.0)
      ->Unit(benchmark::kMillisecond);
}

BENCHMARK(DP8Messages)->Apply(Sizes);
BENCHMARK(PlainEnetMessages)->Apply(Sizes);
BENCHMARK(PlainEnetThreadedMessages)->Apply(Sizes);

}  // namespace
