/*
 * Implements the scripted transport and the recording hooks that the session tests and the bench
 * share. Feed and FeedLobby wrap a body in a TBCMMsg and append it to the game or lobby queue;
 * Receive, ReceiveLobby and the two Peek methods drain those queues through the base class's
 * ReceiveFrom and PeekFrom. AddPlayer builds player rows and can queue an arrival the way the
 * transport would. Send always counts, and keeps a copy in `sent` only while `record` is set.
 * RecordingHooks resets the global TheHookRecord and returns hooks that read their canned answers
 * from it or log each call into it, so tests must set its fields after calling RecordingHooks.
 */
#include "game/online/scripted_transport_fixture.h"

#include <cstdio>
#include <cstring>

#include "game/world/tripconditions.h"

// The hook lambdas capture nothing, so this one global is how they reach the test's canned values
// and the call log.
HookRecord TheHookRecord;

ScriptedTransport::ScriptedTransport(uint32_t own_) : own(own_) {
  // Fills the base's kind and id fields as well as `own`; GetMyId answers from `own`.
  kind = TBCOMM_DIRECTPLAY;
  ownId = own_;
}

void ScriptedTransport::Feed(uint32_t type, uint32_t sender, const std::vector<uint8_t>& body) {
  // An empty body goes in as a null pointer with length 0 rather than the data pointer of an empty
  // vector.
  AppendMessage(TBCMMsg::Make(type, sender, body.empty() ? nullptr : body.data(), static_cast<uint32_t>(body.size())));
}

void ScriptedTransport::FeedLobby(uint32_t type, const std::vector<uint8_t>& body) {
  AppendLobby(TBCMMsg::Make(type, 0, body.empty() ? nullptr : body.data(), static_cast<uint32_t>(body.size())));
}

void ScriptedTransport::AddPlayer(uint32_t id, const char* name, bool announce) {
  TBCommPlayer p;
  p.id = id;
  // snprintf cuts a long name to the field's size and always ends it with a NUL.
  std::snprintf(p.name, sizeof p.name, "%s", name);
  // The own row takes the description that SetPlayerInfo stored, if there is one; every other row
  // gets "Town of <name>".
  if (id == own && !playerTown.empty())
    std::snprintf(p.description, sizeof p.description, "%s", playerTown.c_str());
  else
    std::snprintf(p.description, sizeof p.description, "Town of %s", name);
  p.remote = id != own;
  InsertPlayer(p);
  // The arrival comes from sender 0, with the id as four little-endian bytes in the body: id
  // 0x0102 gives {2, 1, 0, 0}.
  if (announce) Feed(TBCM_PLAYER_JOINED, 0, {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)});
}

void ScriptedTransport::RemovePlayerAndAnnounce(uint32_t id) {
  // The row goes before the departure is queued, so the session sees a list that no longer has the
  // player when it handles the message.
  ErasePlayer(id);
  Feed(TBCM_PLAYER_LEFT, id, {});
}

size_t ScriptedTransport::Queued() {
  TBLock held(lock);
  return messages.Count();
}

int ScriptedTransport::GetPlayerList(std::vector<TBCommPlayer>* out) {
  TBLock held(lock);
  *out = players;
  return 0;
}

int ScriptedTransport::SetPlayerInfo(const char* name, const char* description) {
  // With refuseInfo set it fails before storing anything, which is how the tests reach Connect's
  // CONNECT_INFO_REFUSED.
  if (refuseInfo) return -1;
  // A null name or description is stored as an empty string.
  playerName = name != nullptr ? name : "";
  playerTown = description != nullptr ? description : "";
  return 0;
}

// Id 0 stands for the own player, and a host of 0 means nobody is host. With own 2 and host 2,
// IsHost(0) and IsHost(2) are true.
bool ScriptedTransport::IsHost(uint32_t id) { return host != 0 && (id == 0 ? own : id) == host; }

int ScriptedTransport::Send(uint32_t to, uint32_t type, const void* body, uint32_t length, bool guaranteed) {
  // Counted even when not recorded, so a run with `record` false still shows how many sends there
  // were.
  ++sends;
  if (!record) return 0;
  const auto* bytes = static_cast<const uint8_t*>(body);
  // A null body is recorded as empty whatever length was passed.
  sent.push_back(SentMessage{to, type, std::vector<uint8_t>(bytes, bytes + (bytes != nullptr ? length : 0)), guaranteed});
  return 0;
}

int ScriptedTransport::Receive(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t) {
  return ReceiveFrom(messages, TBCOMM_EMPTY, type, sender, buffer, size);
}

int ScriptedTransport::PeekSize(uint32_t* size) { return PeekFrom(messages, TBCOMM_EMPTY, size); }

int ScriptedTransport::ReceiveLobby(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t) {
  return ReceiveFrom(lobby, TBCOMM_LOBBY_EMPTY, type, sender, buffer, size);
}

int ScriptedTransport::PeekLobbySize(uint32_t* size) { return PeekFrom(lobby, TBCOMM_LOBBY_EMPTY, size); }

int ScriptedTransport::Join(const char* sessionName, const char* password, uint32_t) {
  SetSessionNameText(sessionName);
  SetPasswordText(password);
  // Join adds the own row but does not set `host`; tests name the host themselves.
  AddPlayer(own, playerName.c_str());
  return 0;
}

int ScriptedTransport::CreateGame(const char* sessionName, const char* password, int maxPlayers_, uint32_t) {
  // A null session name is turned into an empty one here, while Join passes its name on unchanged.
  SetSessionNameText(sessionName != nullptr ? sessionName : "");
  SetPasswordText(password);
  maxPlayers = maxPlayers_;
  // The creator becomes the host, so IsHost is true for the own id from now on.
  host = own;
  AddPlayer(own, playerName.c_str());
  return 0;
}

int ScriptedTransport::Leave() {
  // Leave only counts, so the player list and the queues stay as they were.
  ++leaves;
  return 0;
}

const char* ScriptedTransport::GetLocalAddress(bool* isPrivate) {
  // Always reports a private loopback address, which is the text the host-address case expects to
  // see sent.
  if (isPrivate != nullptr) *isPrivate = true;
  return "127.0.0.1";
}

int ScriptedTransport::SetSessionName(const char* name) {
  SetSessionNameText(name);
  return 0;
}

int ScriptedTransport::SetMaxPlayers(int count) {
  maxPlayers = count;
  return 0;
}

int ScriptedTransport::SetQueryCallback(TBCommQueryCallback callback) {
  // Kept so that tests can call the listing callback themselves, as a query for the listing would.
  query = callback;
  return 0;
}

int ScriptedTransport::SetGameOpen(bool open) {
  gameOpen = open;
  return 0;
}

namespace {

void Note(const std::string& call) { TheHookRecord.calls.push_back(call); }

}  // namespace

OnlineGameHooks RecordingHooks(TBComm* (*maker)(const OnlineConnectInfo&)) {
  // Starts from a fresh record: empty logs, hasLake true, no tournament and no lobby.
  TheHookRecord = HookRecord{};
  OnlineGameHooks h;
  h.MakeTransport = maker;
  h.AnglerName = [] { return "Me"; };
  h.AnglerTown = [] { return "Home"; };
  h.GetLakeClock = [](uint32_t* ms) {
    *ms = TheHookRecord.lakeClock;
    return TheHookRecord.hasLake;
  };
  h.SetLakeClock = [](uint32_t ms) { Note("clock " + std::to_string(ms)); };
  h.EndTrip = [] { Note("end trip"); };
  h.LivewellTotals = [](int32_t* count, float* weight) {
    *count = TheHookRecord.livewellCount;
    *weight = TheHookRecord.livewellWeight;
  };
  h.Trip = [] { return &TheTripConditions; };
  h.GameMode = [] { return int32_t{1}; };
  h.SkillLevel = [] { return int32_t{2}; };
  h.HasTournament = [] { return TheHookRecord.tournament; };
  h.Species = [] { return int32_t{3}; };
  h.UpdateAnglerInfo = [](const AnglerTable& t) { Note("angler info day " + std::to_string(t.day)); };
  h.RunStandings = [] { Note("standings"); };
  // to_string of a bool goes through int, so this logs "day state 1 5" and not "true".
  h.SetDayState = [](bool over, int32_t state) { Note("day state " + std::to_string(over) + " " + std::to_string(state)); };
  h.LobbyOpen = [] { return TheHookRecord.lobbyOpen; };
  h.OnLobbyData = [](const LobbyData* d, bool start) {
    // A null LobbyData is logged as a request for the lobby, not as lobby data.
    Note(d == nullptr ? "lobby request" : "lobby data " + std::to_string(d->lake) + (start ? " start" : ""));
  };
  h.ShowHostAddress = [](const char* a) { Note(std::string("host address ") + a); };
  h.ReopenLobbyAsHost = [] { Note("reopen lobby"); };
  h.StartDay = [] { Note("start day"); };
  h.OpenSystemMenu = [] { Note("system menu"); };
  h.ShowQuickMessage = [](const char* text, uint32_t ms, bool) { Note(std::string("quick ") + text + " " + std::to_string(ms)); };
  h.ClearQuickMessages = [] { Note("clear quick"); };
  h.PlaySound = [](int32_t handle) { Note("sound " + std::to_string(handle)); };
  h.DestroyChat = [] {};
  h.ReturnToLobby = [](bool connected) { Note("return to lobby " + std::to_string(connected)); };
  // Diagnostics go to their own list, so tests that compare `calls` exactly are not affected by
  // them.
  h.Diagnostic = [](const char* line) { TheHookRecord.diagnostics.push_back(line); };
  return h;
}
