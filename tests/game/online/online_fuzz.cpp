// Fuzz target over the online session's message handler: byte 0 picks the sender (the host, this
// machine, another player, a stranger or the transport), byte 1 the type (one of the game's and the
// transport's, or, past them, the next four bytes as any type), the rest is the body. A client's
// session handles it, then a host's; whatever comes, the table stays within its eight rows and
// every row's name stays terminated. Seeds: bodies laid out by the session's own writers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/online/messages.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kTypes[] = {MSG_QUICK_TEXT, MSG_LOBBY_DATA, MSG_REQUEST_LOBBY, MSG_GO_FISHING, MSG_SCENE_SETTINGS,
                               MSG_REQUEST_SCENE, MSG_CLOCK, MSG_SET_FLAGS, MSG_MASTER, MSG_FISH_TOTALS,
                               MSG_ANGLER_INFO, MSG_DAY_OVER, MSG_TOURNAMENT_OVER, MSG_START_DAY, MSG_NAME_NUMBER,
                               MSG_HOST_ADDRESS, MSG_GAME_INFO, MSG_CHAT, MSG_CHAT_PRIVATE, MSG_SYSTEM_MENU,
                               MSG_BUSY, MSG_STATUS, TBCM_PLAYER_JOINED, TBCM_PLAYER_LEFT};
constexpr uint32_t kSenders[] = {1, 2, 3, 77, 0};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

void Check(bool condition) {
  if (!condition) std::abort();
}

ScriptedTransport* gNext = nullptr;
TBComm* TakeNext(const OnlineConnectInfo&) {
  TBComm* t = gNext;
  gNext = nullptr;
  return t;
}

std::vector<uint8_t> Seed(uint8_t sender, uint8_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes = {sender, type};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

uint8_t IndexOf(uint32_t type) {
  for (size_t i = 0; i < kTypeCount; ++i)
    if (kTypes[i] == type) return static_cast<uint8_t>(i);
  return 0;
}

// A session with the host 1, this machine 2 and a player 3 ("Bob", twice named alike).
std::unique_ptr<OnlineSession> MakeSession(bool host) {
  auto* t = new ScriptedTransport(host ? 1 : 2);
  t->host = 1;
  t->AddPlayer(1, "Bob", false);
  t->AddPlayer(2, "Bob", false);
  t->AddPlayer(3, "Ann", false);
  gNext = t;
  auto session = std::make_unique<OnlineSession>(RecordingHooks(TakeNext));
  session->Connect(1);
  session->RefreshPlayers();
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  // A chat loads the word filter, which looks for its files on disk: in the scratch folder.
  FuzzScratchFolder();
  // The session times its waits and its clock messages: a clock that stands still (and that its
  // sleeps advance) makes every run take the same paths for the same inputs.
  PlatformSetTestClock(100000);
  AnglerTable table{};
  table.day = 1;
  table.records[0].id = 2;
  table.records[0].totalWeight = 3.5f;
  FuzzWriteSeed(folder, "lobby", Seed(0, IndexOf(MSG_LOBBY_DATA), WriteLobbyData(LobbyData{2, 1, 3, 1, 60})));
  FuzzWriteSeed(folder, "scene", Seed(0, IndexOf(MSG_SCENE_SETTINGS), WriteSceneSettings(SceneSettings{3, 60, 1, 2, 1, 80, 68})));
  FuzzWriteSeed(folder, "fish", Seed(2, IndexOf(MSG_FISH_TOTALS), WriteFishTotals(FishTotals{3, 7.9f})));
  FuzzWriteSeed(folder, "number", Seed(0, IndexOf(MSG_NAME_NUMBER), WriteNameNumber(NameNumber{3, 2})));
  FuzzWriteSeed(folder, "info", Seed(0, IndexOf(MSG_GAME_INFO), WriteGameInfo(GameInfo{8, "TMyGame+Bob"})));
  FuzzWriteSeed(folder, "chat", Seed(2, IndexOf(MSG_CHAT), WriteText("Nice bass!")));
  FuzzWriteSeed(folder, "master", Seed(0, IndexOf(MSG_MASTER), WriteWord(1)));
  FuzzWriteSeed(folder, "status", Seed(2, IndexOf(MSG_STATUS), WriteWord(STATUS_READY | STATUS_FISH_IN)));
  FuzzWriteSeed(folder, "joined", Seed(4, IndexOf(TBCM_PLAYER_JOINED), WriteWord(9)));
  FuzzWriteSeed(folder, "anglers", Seed(0, IndexOf(MSG_ANGLER_INFO), WriteAnglerTable(table)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t sender = kSenders[data[0] % (sizeof kSenders / sizeof kSenders[0])];
  size_t at = 2;
  uint32_t type = 0;
  if (data[1] < kTypeCount) {
    type = kTypes[data[1]];
  } else if (size >= 6) {
    std::memcpy(&type, data + 2, 4);
    at = 6;
  }
  const std::vector<uint8_t> body(data + at, data + size);
  for (bool host : {false, true}) {
    std::unique_ptr<OnlineSession> session = MakeSession(host);
    session->OnMessage(type, sender, body.empty() ? nullptr : body.data(), static_cast<uint32_t>(body.size()));
    Check(session->PlayerCount() >= 0 && session->PlayerCount() <= ONLINE_MAX_PLAYERS);
    for (int32_t i = 0; i < session->PlayerCount(); ++i) Check(std::memchr(session->Player(i)->name, 0, ONLINE_NAME_CHARS) != nullptr);
    Check(session->lake >= -1 && session->lake < ONLINE_LAKES);
  }
  return 0;
}
