// One Poll of a client's session draining 1,000 queued game messages of the kinds a frame brings
// (status words, the clock, flags, name numbers, scene settings; no chat, which ends a drain),
// beside taking the same records off a queue and copying their bodies out with memcpy
// (QueueMemcpy1000).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/online/messages.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "toolbox/tbcomm.h"

namespace {

constexpr int kMessages = 1000;

struct Queued {
  uint32_t type;
  uint32_t sender;
  MessageBody body;
};

// The frame's messages in turn: from the host (1) and from a player (3).
std::vector<Queued> FrameMessages() {
  std::vector<Queued> all;
  for (int i = 0; i < kMessages; ++i) {
    switch (i % 5) {
      case 0: all.push_back({MSG_STATUS, 3, WriteWord(STATUS_READY | static_cast<uint32_t>(i & 0x40))}); break;
      case 1: all.push_back({MSG_CLOCK, 1, WriteWord(static_cast<uint32_t>(i) * 16)}); break;
      case 2: all.push_back({MSG_SET_FLAGS, 1, WriteWord(STATUS_READY)}); break;
      case 3: all.push_back({MSG_NAME_NUMBER, 1, WriteNameNumber(NameNumber{3, static_cast<int8_t>(i & 7)})}); break;
      default: all.push_back({MSG_SCENE_SETTINGS, 1, WriteSceneSettings(SceneSettings{3, 60, 1, 1, 2, 80, 70})}); break;
    }
  }
  return all;
}

ScriptedTransport* gBenchTransport = nullptr;
TBComm* TakeBenchTransport(const OnlineConnectInfo&) {
  TBComm* t = gBenchTransport;
  gBenchTransport = nullptr;
  return t;
}

void SessionPoll1000(benchmark::State& state) {
  const std::vector<Queued> messages = FrameMessages();
  auto* transport = new ScriptedTransport(2);
  transport->record = false;
  transport->host = 1;
  transport->AddPlayer(1, "Host", false);
  transport->AddPlayer(2, "Me", false);
  transport->AddPlayer(3, "Ann", false);
  gBenchTransport = transport;
  OnlineGameHooks hooks;
  hooks.MakeTransport = TakeBenchTransport;
  OnlineSession session(hooks);
  session.Connect(1);
  session.RefreshPlayers();
  session.OnMessage(MSG_MASTER, 1, WriteWord(1).data(), WORD_BYTES);
  for (auto _ : state) {
    state.PauseTiming();
    for (const Queued& m : messages) transport->Feed(m.type, m.sender, m.body);
    state.ResumeTiming();
    benchmark::DoNotOptimize(session.Poll());
    if (transport->Queued() != 0) state.SkipWithError("the poll left messages queued");
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

void QueueMemcpy1000(benchmark::State& state) {
  const std::vector<Queued> messages = FrameMessages();
  TBCMQueue queue;
  std::vector<uint8_t> buffer(64);
  for (auto _ : state) {
    state.PauseTiming();
    for (const Queued& m : messages)
      queue.Append(TBCMMsg::Make(m.type, m.sender, m.body.data(), static_cast<uint32_t>(m.body.size())));
    state.ResumeTiming();
    while (TBCMMsg* msg = queue.PopFront()) {
      std::memcpy(buffer.data(), msg->body(), msg->size);
      benchmark::DoNotOptimize(buffer.data());
      delete msg;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}

}  // namespace

BENCHMARK(SessionPoll1000);
BENCHMARK(QueueMemcpy1000);
