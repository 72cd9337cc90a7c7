/*
 * Runs one online game over a TBComm transport. Connect builds the transport and registers the
 * listing query callback, and StartSession creates or joins a game. Poll drains incoming messages
 * through Handle, whose handlers check the sender and body before they change players, scene
 * settings or the game through the hooks. The session keeps a fixed players table refreshed from
 * the transport, along with its own id and the master (host) id, and it takes over as master when
 * the transport reports this machine as host. Host-only senders go through CheckMaster, handlers
 * of host-bound data mostly accept a sender only when FromMaster does, and Disconnect resets all
 * of this state.
 */
#include "game/online/session.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "game/online/badwords.h"
#include "platform/clock.h"
#include "game/world/tripconditions.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbcomm.h"
#include "toolbox/tbstring.h"

OnlineSession* TheOnlineSession = nullptr;

namespace {

// The session the transport's query callback answers for (the callback carries no user value).
OnlineSession* gListedSession = nullptr;

// Failed receives tolerated in one Poll before it stops draining, with a 10 ms sleep after each.
constexpr uint32_t kReceiveRetries = 10;
// Session names are cut to this many characters before the game name is taken from them.
constexpr size_t kGameNameChars = 99;
// The scene settings' ranges: lake index, season, weather, lighting slot, temperatures (°F).
constexpr int32_t kAirLow = 0, kAirHigh = 120, kWaterLow = 32, kWaterHigh = 100;
// The days of year a trip may be on (a leap year's last is 365).
constexpr int32_t kLastDayOfYear = 365;

// Indexed by the game mode hook's 0..2 in the listing answer; any other mode lists an empty type.
const char* const kGameTypes[] = {"Fishing Trip", "Tournament", "Career"};

// Appends to a listing answer without passing its size.
void Append(char* output, int32_t size, const std::string& text) {
  // The buffer holds a NUL-terminated string whose used length is found with strnlen bounded by
  // size, and at most size-1-used characters are added so the terminator always fits. Example: a
  // 10-byte buffer holding "abcdef" has room 3, so "ghijk" adds only "ghi"; a buffer with no
  // terminator inside size gets nothing.
  if (output == nullptr || size <= 0) return;
  const size_t used = strnlen(output, static_cast<size_t>(size));
  if (used >= static_cast<size_t>(size)) return;
  const size_t room = static_cast<size_t>(size) - 1 - used;
  const size_t n = std::min(room, text.size());
  std::memcpy(output + used, text.data(), n);
  output[used + n] = 0;
}

// The game's name in a session name "<T><game>+<host>": from the second character to the last '+'.
std::string ListedGameName(const std::string& session) {
  // Example: "TBay+Ann" has '+' at 4 and gives "Bay". "X+Ann" gives an empty name, and a name with
  // no '+' comes back whole, its kind letter included.
  std::string name = session.substr(0, kGameNameChars);
  const size_t plus = name.rfind('+');
  if (plus == std::string::npos) return name;
  return plus <= 1 ? std::string() : name.substr(1, plus - 1);
}

// A weight a catch can have: a number of pounds from 0 to ONLINE_MOST_POUNDS (NaN fails both).
bool WeightInRange(float pounds) { return pounds >= 0.0f && pounds <= ONLINE_MOST_POUNDS; }

// One weight out of range in any record refuses the whole table.
bool TableWeightsInRange(const AnglerTable& table) {
  return std::all_of(std::begin(table.records), std::end(table.records), [](const AnglerRecord& r) {
    return WeightInRange(r.totalWeight) && WeightInRange(r.dayWeight);
  });
}

// A host's address as a transport writes it: an IPv4 address in dots (at most 15 characters), the
// transport's "192.168." when it finds none, or nothing.
bool LooksLikeHostAddress(const char* text) {
  const size_t n = std::strlen(text);
  return n <= 15 && std::strspn(text, "0123456789.") == n;
}

void CopyName(char* to, size_t size, const char* from) {
  // snprintf cuts a long name to size-1 characters and terminates it; a null name becomes empty.
  std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace

// The session is its own timer, which SendClock uses to space its clock messages.
OnlineSession::OnlineSession(const OnlineGameHooks& hooks_) : TBTimer(0xFFFFFFFFu, true), hooks(hooks_) {}

OnlineSession::~OnlineSession() {
  // The global pointer is cleared only when it names this session.
  Disconnect(true);
  if (TheOnlineSession == this) TheOnlineSession = nullptr;
}

// ---- reports -----------------------------------------------------------------------------------

void OnlineSession::Diagnostic(const char* format, ...) {
  // The line is formatted into 512 bytes and cut beyond that; without the hook nothing is
  // formatted.
  if (hooks.Diagnostic == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  hooks.Diagnostic(line);
}

OnlineHandled OnlineSession::Drop(uint32_t type, uint32_t sender, const char* reason) {
  // Every refusal is logged and given to the diagnostic hook, and HANDLED_DROPPED tells Poll not
  // to let the message end the drain or count as its last result.
  const std::string line = TBFormatString("OnlineSession: message %u from %u dropped: %s", type, sender, reason);
  TBErrorMessage("%s", line.c_str());
  if (hooks.Diagnostic != nullptr) hooks.Diagnostic(line.c_str());
  return HANDLED_DROPPED;
}

void OnlineSession::ShowQuick(const char* text) {
  if (hooks.ShowQuickMessage != nullptr) hooks.ShowQuickMessage(text, ONLINE_QUICK_MESSAGE_MS, false);
}

// ---- connection --------------------------------------------------------------------------------

int32_t OnlineSession::Connect(int32_t type) {
  // A second Connect keeps the first transport and reports CONNECT_ALREADY.
  if (transport != nullptr) {
    TBErrorMessage("Connect.cpp - You've already got a connection going!");
    return CONNECT_ALREADY;
  }
  // Type 1 uses the listing game and key (through MakeTransport when that hook is set), and type 2
  // uses a direct game named after the angler. Type 0 fails before anything is built; any other
  // type is logged and then fails with no transport.
  if (type == 0) return CONNECT_FAILED;
  const char* name = hooks.AnglerName != nullptr ? hooks.AnglerName() : "";
  const char* town = hooks.AnglerTown != nullptr ? hooks.AnglerTown() : "";
  if (type == 1) {
    const OnlineConnectInfo info{listingGame.c_str(), listingKey.c_str(), name, town};
    transport = hooks.MakeTransport != nullptr
                    ? hooks.MakeTransport(info)
                    : TBCommCreate(TBCOMM_DIRECTPLAY, info.gameName, TBCommApplication, name, town, info.key, 0);
  } else if (type == 2) {
    const std::string game = TBFormatString("Tidewake Game with %s", name);
    transport = TBCommCreate(TBCOMM_DIRECTPLAY, game.c_str(), TBCommApplication, name, town, nullptr, 1);
  } else {
    TBErrorMessage("Bad Transport type asked for");
  }
  if (transport == nullptr) {
    Disconnect(true);
    return CONNECT_FAILED;
  }
  // The callback carries no user value, so gListedSession records which session answers queries.
  transport->SetQueryCallback(&OnlineSession::SkylistQueryCallback);
  transport->SetListingSettings(listing);
  gListedSession = this;
  localAddress = transport->GetLocalAddress(nullptr);
  // The table is emptied and the limit reset until the transport reports a session of its own.
  std::fill(std::begin(players), std::end(players), OnlinePlayer{});
  playerCount = 0;
  maxPlayers = ONLINE_MAX_PLAYERS;
  if (!filter) filter = std::make_unique<BadWordList>();
  int32_t result = CONNECT_OK;
  // A refused player info fails the whole connection, and the Disconnect below destroys the new
  // transport before the result returns.
  if (transport->SetPlayerInfo(name, town) != 0) result = CONNECT_INFO_REFUSED;
  const std::string session = transport->SessionName();
  if (!session.empty()) {
    gameName = session;
    maxPlayers = transport->MaxPlayers();
  }
  if (result != CONNECT_OK) Disconnect(true);
  return result;
}

// Returns -1 without a transport or when joining without a name; otherwise it returns the
// transport's result, where 0 means success and also records the session name.
int32_t OnlineSession::StartSession(bool join, const char* name, int32_t max, const char* password) {
  if (transport == nullptr) return -1;
  const char* angler = hooks.AnglerName != nullptr ? hooks.AnglerName() : "";
  const std::string session = name != nullptr ? name : TBFormatString("Tidewake with %s", angler);
  transport->SetPlayerInfo(angler, hooks.AnglerTown != nullptr ? hooks.AnglerTown() : "");
  int32_t result;
  if (join) {
    // Joining needs the listed session name; only a created game may default to the angler's name.
    if (name == nullptr) return -1;
    result = transport->Join(name, password, 0);
  } else {
    result = transport->CreateGame(session.c_str(), password, max, 0);
    const int64_t id = transport->GetMyId();
    // The creator is both itself and the master; an id of 0 or less leaves both at 0.
    ownId = masterId = id > 0 ? static_cast<uint32_t>(id) : 0;
    if (localAddress == nullptr) localAddress = transport->GetLocalAddress(nullptr);
    // SendHostAddress passes CheckMaster only once the transport reports this id as host.
    SendHostAddress();
    Diagnostic("My ID = %u, Master = %u", ownId, masterId);
  }
  if (result == 0) gameName = session;
  return result;
}

// With destroy false the transport stays (ExitToLobby keeps it for the game list) and only the
// game is left. Either way every player, id, name and address is reset.
int32_t OnlineSession::Disconnect(bool destroy) {
  if (transport != nullptr) transport->Leave();
  if (hooks.DestroyChat != nullptr) hooks.DestroyChat();
  if (destroy) {
    delete transport;
    transport = nullptr;
    if (gListedSession == this) gListedSession = nullptr;
  }
  std::fill(std::begin(players), std::end(players), OnlinePlayer{});
  gameName.clear();
  playerCount = 0;
  departed.clear();
  ownId = masterId = 0;
  localAddress = nullptr;
  hostAddress.clear();
  return 0;
}

// ---- the drains --------------------------------------------------------------------------------

OnlinePollResult OnlineSession::Poll() {
  pollText.clear();
  // When the transport names this machine host but masterId does not, this machine takes over. An
  // open lobby whose player has no scene settings yet is then reopened as the host's lobby.
  if (transport != nullptr && ownId != 0 && masterId != ownId && transport->IsHost(ownId)) {
    TakeOver();
    const bool lobby = hooks.LobbyOpen != nullptr && hooks.LobbyOpen();
    if (lobby && !(GetMyStatusFlags() & STATUS_SCENE_SET) && hooks.ReopenLobbyAsHost != nullptr) hooks.ReopenLobbyAsHost();
  }
  // The host left: the transport's new host is the master, also when its word (1008) came before
  // the transport's news and was dropped then.
  if (transport != nullptr && masterId != 0 && masterId != ownId && !transport->IsHost(masterId)) {
    for (const OnlinePlayer& p : players) {
      // The first other listed player the transport calls host becomes master; if none is found,
      // masterId stays as it was.
      if (p.id == 0 || p.id == masterId || p.id == ownId || !transport->IsHost(p.id)) continue;
      masterId = p.id;
      Diagnostic("My ID = %u, Master = %u", ownId, masterId);
      break;
    }
  }
  OnlineHandled last = HANDLED_GO_ON;
  std::vector<uint8_t> buffer;
  // The drain stops at the first result other than HANDLED_GO_ON (a text or lobby data), after
  // kReceiveRetries failed receives, when a handler leaves no transport, or in a nested Poll made
  // while a MSG_BUSY message is being handled.
  for (uint32_t failures = 0; transport != nullptr && last == HANDLED_GO_ON && !busy;) {
    uint32_t size = 0;
    if (transport->PeekSize(&size) != 0) break;
    // At least 8 bytes are allocated so even an empty body has a buffer, and room goes in as the
    // buffer size and comes back as the length passed on.
    buffer.assign(std::max<uint32_t>(size, 8), 0);
    uint32_t type = 0, sender = 0, room = static_cast<uint32_t>(buffer.size());
    if (transport->Receive(&type, &sender, buffer.data(), &room, 0) != 0) {
      if (++failures >= kReceiveRetries) break;
      Sleep(10);
      continue;
    }
    busy = type == MSG_BUSY;
    const OnlineHandled handled = OnMessage(type, sender, room > 0 ? buffer.data() : nullptr, room);
    // A dropped message neither ends the drain nor replaces the last result.
    if (handled != HANDLED_DROPPED) last = handled;
    busy = false;
  }
  // The text pointer stays valid only until the next Poll clears pollText.
  lastPoll = OnlinePollResult{last, last == HANDLED_TEXT ? pollText.c_str() : nullptr};
  return lastPoll;
}

// Drains the transport's lobby channel (connection outcomes and error texts) rather than game
// messages, and stops at the first outcome; LOBBY_NONE means nothing of interest came.
int32_t OnlineSession::ReportError() {
  int32_t last = LOBBY_NONE;
  std::vector<uint8_t> buffer;
  while (transport != nullptr && last == LOBBY_NONE && !busy) {
    uint32_t size = 0;
    if (transport->PeekLobbySize(&size) != 0) break;
    buffer.assign(std::max<uint32_t>(size, 8), 0);
    uint32_t type = 0, sender = 0, room = static_cast<uint32_t>(buffer.size());
    if (transport->ReceiveLobby(&type, &sender, buffer.data(), &room, 0) != 0) break;
    const char* text = nullptr;
    switch (type) {
      case TBCM_CONNECTED: last = LOBBY_CONNECTED; break;
      case TBCM_CONNECT_FAILED: last = LOBBY_CONNECT_FAILED; break;
      case TBCM_WRONG_PASSWORD: last = LOBBY_WRONG_PASSWORD; break;
      case TBCM_ERROR_TEXT:
        if (!ReadText(buffer.data(), room, &text)) {
          Drop(type, sender, "text without its end");
          break;
        }
        // Messages already shown or queued are cleared before the error text is queued.
        if (hooks.ClearQuickMessages != nullptr) hooks.ClearQuickMessages();
        ShowQuick(TBFormatString("The following error was encountered: %s", text).c_str());
        last = LOBBY_ERROR_TEXT;
        break;
      default: break;
    }
  }
  return last;
}

// ---- players -----------------------------------------------------------------------------------

void OnlineSession::RefreshPlayers() {
  if (transport == nullptr) return;
  // Old rows are set aside so a returning id keeps its flags, name number, totals and allowances,
  // while its name and description are retaken from the transport.
  OnlinePlayer saved[ONLINE_MAX_PLAYERS];
  int32_t savedCount = 0;
  for (; savedCount < ONLINE_MAX_PLAYERS && players[savedCount].id != 0; ++savedCount) {
    saved[savedCount] = players[savedCount];
    saved[savedCount].present = false;
  }
  std::vector<TBCommPlayer> list;
  // A failed list leaves the table untouched.
  if (transport->GetPlayerList(&list) != 0) return;
  std::fill(std::begin(players), std::end(players), OnlinePlayer{});
  int32_t rows = 0;
  for (const TBCommPlayer& p : list) {
    // Players beyond ONLINE_MAX_PLAYERS are not listed.
    if (rows >= ONLINE_MAX_PLAYERS) break;
    OnlinePlayer row{};
    row.id = p.id;
    for (int32_t i = 0; i < savedCount; ++i)
      if (saved[i].id == p.id) row = saved[i];
    row.present = true;
    CopyName(row.name, sizeof row.name, p.name);
    CopyName(row.description, sizeof row.description, p.description);
    players[rows++] = row;
  }
  playerCount = rows;
  // Each old id missing from the new list is noted as departed under its last name.
  for (int32_t i = 0; i < savedCount; ++i)
    if (FindPlayer(saved[i].id) == nullptr) NoteDeparted(saved[i]);
}

// The transport drops a player as it leaves, so a refresh (a lobby's list, say) may take the row
// before its departure message comes: the name is kept for that message.
void OnlineSession::NoteDeparted(const OnlinePlayer& row) {
  // At most ONLINE_MAX_PLAYERS names are kept, and the oldest is dropped first.
  if (departed.size() >= ONLINE_MAX_PLAYERS) departed.erase(departed.begin());
  departed.emplace_back(row.id, row.name);
}

// Every call refreshes from the transport; null means the table is empty.
const OnlinePlayer* OnlineSession::GetPlayers() {
  if (transport != nullptr) RefreshPlayers();
  return playerCount > 0 ? players : nullptr;
}

OnlinePlayer* OnlineSession::FindPlayer(uint32_t id) {
  if (id == 0) return nullptr;
  // The table fills from index 0 without gaps, so the first empty id ends the search; id 0 never
  // matches.
  for (int32_t i = 0; i < ONLINE_MAX_PLAYERS && players[i].id != 0; ++i)
    if (players[i].id == id) return &players[i];
  return nullptr;
}

std::string OnlineSession::GetPlayerName(uint32_t id) {
  const OnlinePlayer* p = FindPlayer(id);
  if (p == nullptr) return "";
  // Players sharing a name carry a number from NumberEqualNames: "Ann" with number 2 shows as
  // "Ann(2)".
  return p->nameNumber != 0 ? TBFormatString("%s(%d)", p->name, p->nameNumber) : std::string(p->name);
}

uint32_t OnlineSession::GetMyStatusFlags() {
  const OnlinePlayer* me = GetMyEntry();
  return me != nullptr ? me->statusFlags : 0;
}

// Changes only this machine's row and sends nothing. The Set, Clear and Toggle methods below send
// the whole new word, which the MSG_STATUS handler stores in place of the old one.
void OnlineSession::SetOwnFlagsLocally(uint32_t flags) {
  if (OnlinePlayer* me = GetMyEntry()) me->statusFlags = flags;
}

void OnlineSession::SetStatusFlags(uint32_t bits) {
  OnlinePlayer* me = GetMyEntry();
  if (me == nullptr || transport == nullptr) return;
  me->statusFlags |= bits;
  Send(0, MSG_STATUS, WriteWord(me->statusFlags), true);
}

void OnlineSession::ClearStatusFlags(uint32_t bits) {
  OnlinePlayer* me = GetMyEntry();
  if (me == nullptr || transport == nullptr) return;
  me->statusFlags &= ~bits;
  Send(0, MSG_STATUS, WriteWord(me->statusFlags), true);
}

void OnlineSession::ToggleStatusFlags(uint32_t bits) {
  OnlinePlayer* me = GetMyEntry();
  if (me == nullptr || transport == nullptr) return;
  if (me->statusFlags & bits)
    me->statusFlags &= ~bits;
  else
    me->statusFlags |= bits;
  Send(0, MSG_STATUS, WriteWord(me->statusFlags), true);
}

// The cached id comes first; before one is set, the transport answers, and -1 means no transport.
int64_t OnlineSession::GetMyId() const {
  if (ownId != 0) return ownId;
  return transport != nullptr ? transport->GetMyId() : -1;
}

// True only while the transport names this machine host. It fills ownId when that is still 0 and
// takes over when masterId points elsewhere, so every host-only sender also sets the master state
// right.
bool OnlineSession::CheckMaster() {
  if (transport == nullptr) return false;
  if (ownId == 0) {
    const int64_t id = GetMyId();
    if (id > 0) ownId = static_cast<uint32_t>(id);
  }
  if (ownId == 0 || !transport->IsHost(ownId)) return false;
  const int64_t id = transport->GetMyId();
  if (id > 0) ownId = static_cast<uint32_t>(id);
  if (masterId != ownId) TakeOver();
  return true;
}

// This machine has become the host: it says so, and the game is listed under its name.
void OnlineSession::TakeOver() {
  masterId = ownId;
  AnnounceMaster(true);
  SendHostAddress();
  ListUnderOwnName();
}

// A session name "<kind><game>+<host>" names the host that lists the game.
void OnlineSession::ListUnderOwnName() {
  // Example: "TBay+Ann" on a machine whose host name is "Bob" becomes "TBay+Bob". A name without
  // '+', or one already ending in this machine's name, is left as it is.
  const size_t plus = gameName.rfind('+');
  if (plus == std::string::npos) return;
  // The host name hook comes first and the angler's name second; with neither, nothing changes.
  const char* own = hooks.HostName != nullptr ? hooks.HostName() : hooks.AnglerName != nullptr ? hooks.AnglerName() : nullptr;
  if (own == nullptr || *own == 0 || gameName.compare(plus + 1, std::string::npos, own) == 0) return;
  SetGameName((gameName.substr(0, plus + 1) + own).c_str());
}

// When no master is known, the first sender the transport calls host is taken as master; after
// that, only the master passes.
bool OnlineSession::FromMaster(uint32_t sender) {
  if (sender == 0 || transport == nullptr) return false;
  if (masterId == 0 && transport->IsHost(sender)) masterId = sender;
  return sender == masterId;
}

void OnlineSession::AnnounceMaster(bool guaranteed) { Send(0, MSG_MASTER, WriteWord(masterId), guaranteed); }

// ---- game name and limit -----------------------------------------------------------------------

void OnlineSession::SetGameName(const char* name) {
  if (transport == nullptr || name == nullptr) return;
  // The name is stored only when the transport accepts it, and the same holds for the limit below.
  if (transport->SetSessionName(name) != 0) return;
  gameName = name;
  Diagnostic("Game Name Set: %s", name);
}

void OnlineSession::SetMaxPlayers(int32_t count) {
  if (transport == nullptr) return;
  if (transport->SetMaxPlayers(count) != 0) return;
  maxPlayers = count;
  Diagnostic("Max Players Set: %d", count);
}

void OnlineSession::CopyGameName() {
  if (transport != nullptr) gameName = transport->SessionName();
}

const char* OnlineSession::GetLocalAddress() const {
  return transport != nullptr ? transport->GetLocalAddress(nullptr) : nullptr;
}

void OnlineSession::CloseGame() {
  // Only the host closes the game, which the listing answer then reports as closedplaying; on a
  // client nothing happens.
  if (CheckMaster()) transport->SetGameOpen(false);
}

// ---- senders -----------------------------------------------------------------------------------

int32_t OnlineSession::Send(uint32_t to, uint32_t type, const MessageBody& body, bool guaranteed) {
  if (transport == nullptr) return -1;
  // An empty body goes as a null pointer with length 0.
  return transport->Send(to, type, body.empty() ? nullptr : body.data(), static_cast<uint32_t>(body.size()), guaranteed);
}

// Leading blanks are skipped, and an all-blank text is not sent (-1). Private chats and
// announcements use their own types, and a plain line is also shown locally through the chat sink
// under this player's name; all kinds are sent unguaranteed.
int32_t OnlineSession::SendChat(uint32_t to, int32_t kind, const char* text) {
  if (transport == nullptr || text == nullptr) return -1;
  while (*text == ' ') ++text;
  if (*text == 0) return -1;
  uint32_t type = MSG_CHAT;
  if (kind == CHAT_PRIVATE) type = MSG_CHAT_PRIVATE;
  if (kind == CHAT_ANNOUNCE) type = MSG_QUICK_TEXT;
  if (kind == CHAT_LINE && chatSink != nullptr) {
    const int64_t me = GetMyId();
    chatSink(me > 0 ? GetPlayerName(static_cast<uint32_t>(me)).c_str() : "", text);
  }
  return Send(to, type, WriteText(text), false);
}

// The species is sent only in a tournament and is 0 otherwise; the lake and the day length come
// from the session's own fields.
LobbyData OnlineSession::OwnLobbyData() {
  LobbyData data;
  const TripConditions* trip = hooks.Trip != nullptr ? hooks.Trip() : nullptr;
  const bool tournament = hooks.HasTournament != nullptr && hooks.HasTournament();
  data.skillLevel = static_cast<int8_t>(hooks.SkillLevel != nullptr ? hooks.SkillLevel() : 0);
  data.species = static_cast<int8_t>(tournament && hooks.Species != nullptr ? hooks.Species() : 0);
  data.lake = static_cast<int8_t>(lake);
  data.season = static_cast<int8_t>(trip != nullptr ? trip->season : 0);
  data.dayLength = static_cast<int8_t>(dayLength);
  return data;
}

// A start goes as MSG_GO_FISHING and anything else as plain lobby data, both guaranteed, and the
// listing is told that its state changed.
void OnlineSession::SendLobbyData(const LobbyData& data, bool start) {
  Send(0, start ? MSG_GO_FISHING : MSG_LOBBY_DATA, WriteLobbyData(data), true);
  if (transport != nullptr) transport->ListingStateChanged();
}

void OnlineSession::RequestLobbyData() {
  Send(masterId, MSG_REQUEST_LOBBY, {}, true);
  Diagnostic("Lobby Data Requested: (%u)", masterId);
}

// The host marks itself as having the scene set before it sends.
void OnlineSession::SendSceneSettings(uint32_t to) {
  if (transport == nullptr) return;
  SetStatusFlags(STATUS_SCENE_SET);
  SceneSettings s;
  TripConditions* trip = hooks.Trip != nullptr ? hooks.Trip() : nullptr;
  s.lake = static_cast<int8_t>(lake);
  s.dayLength = static_cast<int8_t>(dayLength);
  if (trip != nullptr) {
    // The players take temperatures only within these ranges: the host plays what it sends.
    trip->airTemperature = std::clamp<int32_t>(trip->airTemperature, kAirLow, kAirHigh);
    trip->waterTemperature = std::clamp<int32_t>(trip->waterTemperature, kWaterLow, kWaterHigh);
    s.season = static_cast<int8_t>(trip->season);
    s.weather = static_cast<int8_t>(trip->weather);
    s.lightingSlot = static_cast<int8_t>(trip->lightingSlot);
    s.airTemperature = static_cast<int8_t>(trip->airTemperature);
    s.waterTemperature = static_cast<int8_t>(trip->waterTemperature);
    // The water's temperature at the angler turns on the day: the players fish the host's.
    if (trip->dayOfYear >= 0 && trip->dayOfYear <= kLastDayOfYear) s.dayOfYear = static_cast<int16_t>(trip->dayOfYear);
  }
  Send(to, MSG_SCENE_SETTINGS, WriteSceneSettings(s), true);
  transport->ListingStateChanged();
  Diagnostic("Scene Settings Sent: (%d) [%d, %d, %d, %d, %d]", static_cast<int>(to), s.lake, s.dayLength, s.season,
             s.weather, s.lightingSlot);
}

void OnlineSession::RequestSceneSettings() {
  Send(masterId, MSG_REQUEST_SCENE, {}, true);
  Diagnostic("Scene Settings Requested: (%u)", masterId);
}

// The values are taken as they come; OnSceneSettings has already clamped them.
void OnlineSession::ApplySceneSettings(const SceneSettings& s) {
  SetStatusFlags(STATUS_SCENE_SET);
  lake = s.lake;
  dayLength = s.dayLength;
  if (TripConditions* trip = hooks.Trip != nullptr ? hooks.Trip() : nullptr) {
    trip->season = s.season;
    trip->weather = s.weather;
    trip->lightingSlot = s.lightingSlot;
    trip->airTemperature = s.airTemperature;
    trip->waterTemperature = s.waterTemperature;
    // A host that sends no day leaves the player's own.
    if (s.dayOfYear >= 0) trip->dayOfYear = s.dayOfYear;
  }
  Diagnostic("Scene Settings Set. [%d, %d, %d, %d, %d, %d]", s.lake, s.dayLength, s.season, s.weather, s.lightingSlot,
             s.airTemperature);
  // A day that was waiting only for these settings may now start.
  if ((GetMyStatusFlags() & STATUS_DAY_MAY_START) && hooks.SetDayState != nullptr) hooks.SetDayState(true, 0);
}

void OnlineSession::SendClock() {
  if (!CheckMaster()) return;
  // Sent at most once per ONLINE_CLOCK_PERIOD_MS. The timer restarts before the hook is asked, so
  // a machine without a lake clock still waits a full period before it asks again.
  if (Elapsed(0) <= ONLINE_CLOCK_PERIOD_MS) return;
  SetElapsed(0);
  uint32_t ms = 0;
  if (hooks.GetLakeClock == nullptr || !hooks.GetLakeClock(&ms)) return;
  Send(0, MSG_CLOCK, WriteWord(ms), false);
}

void OnlineSession::SendSetFlags(uint32_t bits, uint32_t to) {
  if (CheckMaster()) Send(to, MSG_SET_FLAGS, WriteWord(bits), true);
}

// Host only. It clears every row's totals and, except on its own row, the STATUS_FISH_IN mark, and
// fills its own row from the livewell. It then sends the bodiless request and polls until every
// listed row is marked, the transport is gone, or the limit has passed on both clocks.
void OnlineSession::GatherFishTotals() {
  if (!CheckMaster()) return;
  if (hooks.EndTrip != nullptr) hooks.EndTrip();
  int32_t rows = 0;
  for (; rows < ONLINE_MAX_PLAYERS && players[rows].id != 0; ++rows) {
    players[rows].fishCount = 0;
    players[rows].fishWeight = 0.0f;
    // Last day's mark must not count as this day's answer.
    if (players[rows].id != ownId) players[rows].statusFlags &= ~STATUS_FISH_IN;
  }
  if (OnlinePlayer* me = GetMyEntry()) {
    int32_t count = 0;
    float weight = 0.0f;
    if (hooks.LivewellTotals != nullptr) hooks.LivewellTotals(&count, &weight);
    me->fishCount = count;
    me->fishWeight = weight;
  }
  SetStatusFlags(STATUS_FISH_IN);
  // OnFishTotals accepts replies only while this flag is set.
  gathering = true;
  Send(0, MSG_FISH_TOTALS, {}, true);
  // The answers come from other machines, on the wall clock: the wait lasts its limit there as
  // well as on the game's clock, so that a game on the test clock (whose sleeps pass no time)
  // waits for its peers as a player's game does.
  TBTimer waited;
  waited.Elapsed(0);
  const auto began = std::chrono::steady_clock::now();
  constexpr auto kWallLimit = std::chrono::milliseconds(ONLINE_GATHER_LIMIT_MS);
  for (;;) {
    Poll();
    bool all = true;
    for (int32_t i = 0; i < rows && i < ONLINE_MAX_PLAYERS && players[i].id != 0; ++i)
      all = all && (players[i].statusFlags & STATUS_FISH_IN) != 0;
    const bool over = waited.Elapsed(0) >= ONLINE_GATHER_LIMIT_MS && std::chrono::steady_clock::now() - began >= kWallLimit;
    if (all || transport == nullptr || over) break;
    // Each round waits one millisecond on the game's clock and one on the wall clock.
    Sleep(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gathering = false;
}

void OnlineSession::SendHostAddress() {
  if (!CheckMaster()) return;
  // The address recorded at connect or at game creation, or empty when none was found.
  hostAddress = localAddress != nullptr ? localAddress : "";
  Send(0, MSG_HOST_ADDRESS, WriteText(hostAddress.c_str()), true);
}

void OnlineSession::SendGameInfo(uint32_t to) {
  if (!CheckMaster()) return;
  GameInfo info;
  // The limit is clamped into GameInfo's byte, so 300 goes as 255.
  info.maxPlayers = static_cast<uint8_t>(std::clamp(maxPlayers, 0, 255));
  info.name = gameName;
  Send(to, MSG_GAME_INFO, WriteGameInfo(info), true);
  Diagnostic("Sending Game Info: %d %s", info.maxPlayers, info.name.c_str());
}

void OnlineSession::RequestGameInfo() {
  // A request is the same type with no body; OnGameInfo tells the two apart by length.
  Send(masterId, MSG_GAME_INFO, {}, true);
  Diagnostic("Requesting Game Info from master (%u)", masterId);
}

void OnlineSession::SendAnglerInfo(const AnglerTable& table) { Send(0, MSG_ANGLER_INFO, WriteAnglerTable(table), true); }

void OnlineSession::SendDayOver(uint32_t to) {
  if (CheckMaster()) Send(to, MSG_DAY_OVER, {}, true);
}

void OnlineSession::SendStartDay(uint32_t to) {
  if (CheckMaster()) Send(to, MSG_START_DAY, {}, true);
}

void OnlineSession::SendTournamentOver(uint32_t to) {
  if (CheckMaster()) Send(to, MSG_TOURNAMENT_OVER, {}, true);
}

void OnlineSession::ExitToLobby() {
  // Only a DirectPlay transport counts as connected; it is kept (Disconnect without destroy) for
  // the game list.
  const bool connected = transport != nullptr && transport->Kind() == TBCOMM_DIRECTPLAY;
  if (connected) Disconnect(false);
  if (hooks.ReturnToLobby != nullptr) hooks.ReturnToLobby(connected);
}

// ---- receiving ---------------------------------------------------------------------------------

OnlineHandled OnlineSession::OnMessage(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length) {
  // A null body counts as empty for every handler and for the Handled hook.
  if (body == nullptr) length = 0;
  const OnlineHandled result = Handle(type, sender, body, length);
  if (hooks.Handled != nullptr) hooks.Handled(type, sender, length, result);
  return result;
}

// Routes each message by type; unknown types are ignored with HANDLED_GO_ON so the drain goes on.
OnlineHandled OnlineSession::Handle(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length) {
  uint32_t word = 0;
  switch (type) {
    case MSG_QUICK_TEXT:
    case MSG_CHAT:
      return OnChat(type, sender, body, length);
    case MSG_LOBBY_DATA:
    case MSG_GO_FISHING:
      return OnLobbyData(type, sender, body, length);
    case MSG_REQUEST_LOBBY:
    case MSG_REQUEST_SCENE:
      return OnHostBound(type, sender, length);
    case MSG_SCENE_SETTINGS:
      return OnSceneSettings(sender, body, length);
    case MSG_MASTER:
      return OnMaster(sender, body, length);
    case MSG_FISH_TOTALS:
      return OnFishTotals(sender, body, length);
    case MSG_GAME_INFO:
      return OnGameInfo(sender, body, length);
    case MSG_CLOCK:
    case MSG_SET_FLAGS:
    case MSG_ANGLER_INFO:
    case MSG_DAY_OVER:
    case MSG_TOURNAMENT_OVER:
    case MSG_START_DAY:
    case MSG_NAME_NUMBER:
    case MSG_HOST_ADDRESS:
    case MSG_SYSTEM_MENU:
      return OnFromMaster(type, sender, body, length);
    case MSG_STATUS:
      if (!ReadWord(body, length, &word)) return Drop(type, sender, "not a 4-byte word");
      // Status from a sender not in the table is read but not stored.
      if (OnlinePlayer* p = FindPlayer(sender)) p->statusFlags = word;
      return HANDLED_GO_ON;
    case TBCM_PLAYER_JOINED:
      // Arrivals come from the transport itself with sender 0, and they carry the new id as a
      // word.
      if (sender != 0) return Drop(type, sender, "a player's arrival sent by a player");
      if (!ReadWord(body, length, &word)) return Drop(type, sender, "not a 4-byte word");
      PlayerJoined(word);
      return HANDLED_GO_ON;
    case TBCM_PLAYER_LEFT:
      PlayerLeft(sender);
      return HANDLED_GO_ON;
    default:
      return HANDLED_GO_ON;
  }
}

// Spends one of a player's messages of a kind; false while none is left. The allowance grows by
// one for every ONLINE_ALLOWANCE_EARN_MS up to ONLINE_ALLOWANCE_BURST. The first refusal of a run
// is reported, the rest of it dropped quietly.
bool OnlineSession::Spend(OnlineAllowance& allowance, uint32_t type, uint32_t sender) {
  // Example: with 0 left and 2.5 earning periods since earnedAt, 2 are earned and earnedAt moves
  // on by 2 periods, so the half period carries over. A full allowance keeps earnedAt at now, so
  // time spent full earns nothing.
  const uint32_t now = timeGetTime();
  if (allowance.left >= ONLINE_ALLOWANCE_BURST) {
    allowance.earnedAt = now;
  } else if (const uint32_t earned = (now - allowance.earnedAt) / ONLINE_ALLOWANCE_EARN_MS; earned > 0) {
    // earned is capped before the addition, so a long silence fills the allowance up to the burst
    // and no further.
    allowance.left = std::min(ONLINE_ALLOWANCE_BURST, allowance.left + std::min(earned, ONLINE_ALLOWANCE_BURST));
    allowance.earnedAt += earned * ONLINE_ALLOWANCE_EARN_MS;
  }
  if (allowance.left > 0) {
    --allowance.left;
    // Any accepted message ends a refusing run, so the next refusal is reported again.
    allowance.refusing = false;
    return true;
  }
  if (!allowance.refusing) Drop(type, sender, "sent faster than a player does (the rest of the run is dropped unreported)");
  allowance.refusing = true;
  return false;
}

OnlineHandled OnlineSession::OnChat(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length) {
  const char* text = nullptr;
  // The text must end inside the body. An unknown sender, or one past its text allowance, is
  // dropped.
  if (!ReadText(body, length, &text)) return Drop(type, sender, "text without its end");
  OnlinePlayer* player = FindPlayer(sender);
  if (player == nullptr) return Drop(type, sender, "a text from a player not in the game");
  if (!Spend(player->texts, type, sender)) return HANDLED_DROPPED;
  // The stored text is cut to ONLINE_TEXT_CHARS.
  pollText.assign(text, strnlen(text, ONLINE_TEXT_CHARS));
  // Announcements skip the word filter and show as quick messages.
  if (type == MSG_QUICK_TEXT) {
    ShowQuick(pollText.c_str());
    return HANDLED_TEXT;
  }
  // An empty chat line is accepted but shows nothing and plays no sound.
  if (pollText.empty()) return HANDLED_GO_ON;
  // A modified peer could skip its own filter.
  std::vector<char> line(pollText.begin(), pollText.end());
  line.push_back(0);
  if (filter) filter->Filter(line.data());
  pollText = line.data();
  const std::string name = GetPlayerName(sender);
  // The line goes to the chat sink when one is set, and otherwise shows as a quick message with
  // the sender's name.
  if (chatSink != nullptr)
    chatSink(name.c_str(), pollText.c_str());
  else
    ShowQuick(TBFormatString("%s says: %s", name.c_str(), pollText.c_str()).c_str());
  if (hooks.PlaySound != nullptr) hooks.PlaySound(ONLINE_CHAT_SOUND);
  return HANDLED_TEXT;
}

OnlineHandled OnlineSession::OnLobbyData(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length) {
  LobbyData data;
  // The sender is checked first, then the exact 10-byte body.
  if (!FromMaster(sender)) return Drop(type, sender, "lobby data from a player who is not the host");
  if (!ReadLobbyData(body, length, &data)) return Drop(type, sender, "lobby data not of 10 bytes");
  const bool start = type == MSG_GO_FISHING;
  if (hooks.OnLobbyData != nullptr) hooks.OnLobbyData(&data, start);
  // Marks this player as having lobby data, and HANDLED_END_DRAIN stops Poll so the lobby acts on
  // it before more messages are read.
  SetStatusFlags(STATUS_LOBBY_DATA);
  Diagnostic("Lobby Data Received: %d %d %d %d %d %s", data.skillLevel, data.species, data.lake, data.season,
             data.dayLength, start ? "Go Fishing" : "");
  return HANDLED_END_DRAIN;
}

OnlineHandled OnlineSession::OnHostBound(uint32_t type, uint32_t sender, uint32_t length) {
  // Requests carry no body. They are answered only on the host, and only for a listed player
  // within its request allowance.
  if (length != 0) return Drop(type, sender, "a request with a body");
  if (!CheckMaster()) return Drop(type, sender, "a request for the host on a client");
  OnlinePlayer* player = FindPlayer(sender);
  if (player == nullptr) return Drop(type, sender, "a request from a player not in the game");
  if (!Spend(player->requests, type, sender)) return HANDLED_DROPPED;
  if (type == MSG_REQUEST_LOBBY) {
    // With the host's lobby open, null data asks the lobby screen to send its current settings;
    // otherwise the session's own are sent.
    if (hooks.LobbyOpen != nullptr && hooks.LobbyOpen()) {
      if (hooks.OnLobbyData != nullptr) hooks.OnLobbyData(nullptr, false);
    } else {
      SendLobbyData(OwnLobbyData(), false);
    }
  }
  // Scene settings go only to the asker, once the host serves a scene, so a lobby request also
  // brings them.
  if (GetMyStatusFlags() & STATUS_SERVES_SCENE) SendSceneSettings(sender);
  return HANDLED_GO_ON;
}

OnlineHandled OnlineSession::OnSceneSettings(uint32_t sender, const uint8_t* body, uint32_t length) {
  SceneSettings s;
  if (!FromMaster(sender)) return Drop(MSG_SCENE_SETTINGS, sender, "scene settings from a player who is not the host");
  if (!ReadSceneSettings(body, length, &s)) return Drop(MSG_SCENE_SETTINGS, sender, "scene settings not of 20 bytes");
  if (s.dayLength <= 0) return Drop(MSG_SCENE_SETTINGS, sender, "a day length of 0 or less");
  // Each field is clamped rather than refused: a lake of 40 becomes ONLINE_LAKES - 1, and an air
  // temperature of -5 becomes 0.
  s.lake = static_cast<int8_t>(std::clamp<int32_t>(s.lake, 0, ONLINE_LAKES - 1));
  s.season = static_cast<int8_t>(std::clamp<int32_t>(s.season, SEASON_SPRING, SEASON_WINTER));
  s.weather = static_cast<int8_t>(std::clamp<int32_t>(s.weather, WEATHER_SUNNY, WEATHER_RAIN));
  s.lightingSlot = static_cast<int8_t>(std::clamp<int32_t>(s.lightingSlot, 0, LIGHTING_DARKEST));
  s.airTemperature = static_cast<int8_t>(std::clamp<int32_t>(s.airTemperature, kAirLow, kAirHigh));
  s.waterTemperature = static_cast<int8_t>(std::clamp<int32_t>(s.waterTemperature, kWaterLow, kWaterHigh));
  // A day past 365 becomes -1, which ApplySceneSettings reads as no day sent.
  if (s.dayOfYear > kLastDayOfYear) s.dayOfYear = -1;
  ApplySceneSettings(s);
  return HANDLED_GO_ON;
}

OnlineHandled OnlineSession::OnMaster(uint32_t sender, const uint8_t* body, uint32_t length) {
  uint32_t named = 0;
  if (!ReadWord(body, length, &named)) return Drop(MSG_MASTER, sender, "not a 4-byte word");
  // A name the transport does not confirm as host is dropped.
  if (transport == nullptr || named == 0 || !transport->IsHost(named)) {
    // A machine that is the host says so once; it never answers an answer.
    if (transport != nullptr && ownId != 0 && transport->IsHost(ownId) && masterId == ownId) AnnounceMaster(false);
    return Drop(MSG_MASTER, sender, "names a player who is not the host");
  }
  masterId = named;
  Diagnostic("My ID = %u, Master = %u", ownId, masterId);
  return HANDLED_GO_ON;
}

OnlineHandled OnlineSession::OnFishTotals(uint32_t sender, const uint8_t* body, uint32_t length) {
  // The same type serves both ways: on the host it is a 10-byte reply, and on a client it is an
  // empty request.
  if (CheckMaster()) {
    FishTotals totals;
    // The day is scored once the gathering ends: a later reply would only reset the host's word,
    // its ready mark with it, in the next day's check-in.
    if (!gathering) return Drop(MSG_FISH_TOTALS, sender, "a reply outside the day's gathering");
    if (!ReadFishTotals(body, length, &totals)) return Drop(MSG_FISH_TOTALS, sender, "a reply not of 10 bytes");
    if (!WeightInRange(totals.weight)) return Drop(MSG_FISH_TOTALS, sender, "a weight that is not 0 to 10,000 pounds");
    // Each accepted reply also sets the host's own word, locally only, to ready and in.
    SetOwnFlagsLocally(STATUS_READY | STATUS_FISH_IN);
    // The host's own row is filled by GatherFishTotals and never by a reply.
    if (OnlinePlayer* p = FindPlayer(sender); p != nullptr && sender != ownId) {
      p->fishCount = totals.count;
      p->fishWeight = totals.weight;
      p->statusFlags |= STATUS_FISH_IN;
      // The sender is told that its answer arrived.
      SendSetFlags(STATUS_FISH_IN, sender);
    }
    Diagnostic("Fish Received (%u) #: %d, Wt: %f", sender, totals.count, static_cast<double>(totals.weight));
    return HANDLED_GO_ON;
  }
  if (!FromMaster(sender)) return Drop(MSG_FISH_TOTALS, sender, "a request from a player who is not the host");
  if (length != 0) return Drop(MSG_FISH_TOTALS, sender, "a request with a body");
  // A client that has already answered this day only marks itself ready and sends nothing again.
  const uint32_t sent = GetMyStatusFlags() & STATUS_FISH_IN;
  SetOwnFlagsLocally(STATUS_READY | sent);
  if (sent) return HANDLED_GO_ON;
  if (hooks.EndTrip != nullptr) hooks.EndTrip();
  int32_t count = 0;
  float weight = 0.0f;
  if (hooks.LivewellTotals != nullptr) hooks.LivewellTotals(&count, &weight);
  FishTotals totals;
  // The count is clamped into a byte: 300 fish go as 255.
  totals.count = static_cast<uint8_t>(std::clamp(count, 0, 255));
  totals.weight = weight;
  Send(masterId, MSG_FISH_TOTALS, WriteFishTotals(totals), true);
  SetOwnFlagsLocally(STATUS_READY | STATUS_FISH_IN);
  Diagnostic("Fish Sent #: %d, Wt: %f", totals.count, static_cast<double>(totals.weight));
  return HANDLED_GO_ON;
}

OnlineHandled OnlineSession::OnGameInfo(uint32_t sender, const uint8_t* body, uint32_t length) {
  // An empty body is a request, served on the host only and within the asker's allowance when the
  // asker is listed; a body is the host's information for this client.
  if (length == 0) {
    if (!CheckMaster()) return Drop(MSG_GAME_INFO, sender, "a request for the host on a client");
    OnlinePlayer* player = FindPlayer(sender);
    if (player != nullptr && !Spend(player->requests, MSG_GAME_INFO, sender)) return HANDLED_DROPPED;
    SendGameInfo(sender);
    return HANDLED_GO_ON;
  }
  GameInfo info;
  if (!FromMaster(sender)) return Drop(MSG_GAME_INFO, sender, "game info from a player who is not the host");
  if (!ReadGameInfo(body, length, &info)) return Drop(MSG_GAME_INFO, sender, "game info without its text's end");
  // The transport takes the limit and the name, and the stored name is then read back from it.
  SetMaxPlayers(info.maxPlayers);
  SetGameName(info.name.c_str());
  CopyGameName();
  Diagnostic("Updating Game Info: %d %s", info.maxPlayers, info.name.c_str());
  SetStatusFlags(STATUS_GAME_INFO);
  return HANDLED_GO_ON;
}

OnlineHandled OnlineSession::OnFromMaster(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length) {
  if (!FromMaster(sender)) return Drop(type, sender, "sent by a player who is not the host");
  uint32_t word = 0;
  const char* text = nullptr;
  switch (type) {
    case MSG_CLOCK:
      if (!ReadWord(body, length, &word)) return Drop(type, sender, "not a 4-byte word");
      if (hooks.SetLakeClock != nullptr) hooks.SetLakeClock(word);
      return HANDLED_GO_ON;
    case MSG_SET_FLAGS:
      if (!ReadWord(body, length, &word)) return Drop(type, sender, "not a 4-byte word");
      SetStatusFlags(word);
      return HANDLED_GO_ON;
    case MSG_ANGLER_INFO: {
      auto table = std::make_unique<AnglerTable>();
      // The table is decoded into a heap object, and only a client in a tournament passes it on.
      if (!ReadAnglerTable(body, length, table.get())) return Drop(type, sender, "a table not of 5,201 bytes");
      if (!TableWeightsInRange(*table)) return Drop(type, sender, "a table with a weight that is not 0 to 10,000 pounds");
      if (!CheckMaster() && hooks.HasTournament != nullptr && hooks.HasTournament() && hooks.UpdateAnglerInfo != nullptr)
        hooks.UpdateAnglerInfo(*table);
      return HANDLED_GO_ON;
    }
    case MSG_NAME_NUMBER: {
      NameNumber number;
      if (!ReadNameNumber(body, length, &number)) return Drop(type, sender, "not of 5 bytes");
      // A number for an unknown player is ignored but still logged.
      if (OnlinePlayer* p = FindPlayer(number.id)) p->nameNumber = number.number;
      Diagnostic("Name Enum Set: %u -> %d", number.id, number.number);
      return HANDLED_GO_ON;
    }
    case MSG_HOST_ADDRESS:
      if (!ReadText(body, length, &text)) return Drop(type, sender, "text without its end");
      if (!LooksLikeHostAddress(text)) return Drop(type, sender, "a host address not of at most 15 digits and dots");
      hostAddress = text;
      if (hooks.ShowHostAddress != nullptr) hooks.ShowHostAddress(hostAddress.c_str());
      Diagnostic("Host IP Set: %s", hostAddress.c_str());
      return HANDLED_GO_ON;
    default:
      break;
  }
  // The messages without a body.
  if (length != 0) return Drop(type, sender, "a body where none belongs");
  switch (type) {
    case MSG_DAY_OVER:
      // A second day-over for the same day is ignored.
      if (GetMyStatusFlags() & STATUS_DAY_OVER) return HANDLED_GO_ON;
      SetOwnFlagsLocally(STATUS_READY);
      SetStatusFlags(STATUS_DAY_OVER);
      if (hooks.RunStandings != nullptr) hooks.RunStandings();
      // The day state is set only while the tournament has not ended.
      if (!(GetMyStatusFlags() & STATUS_TOURNAMENT_OVER) && hooks.SetDayState != nullptr) hooks.SetDayState(true, 5);
      return HANDLED_GO_ON;
    case MSG_TOURNAMENT_OVER:
      if (hooks.HasTournament == nullptr || !hooks.HasTournament()) return HANDLED_GO_ON;
      // Only a tournament takes this; the mark is set locally and not sent.
      SetOwnFlagsLocally(GetMyStatusFlags() | STATUS_TOURNAMENT_OVER);
      if (hooks.SetDayState != nullptr) hooks.SetDayState(false, 6);
      return HANDLED_GO_ON;
    case MSG_START_DAY:
      if (hooks.StartDay != nullptr) hooks.StartDay();
      return HANDLED_GO_ON;
    case MSG_SYSTEM_MENU:
      // The lake's own menu: opened over the lobby, it would end the player's stay in the game.
      if (!OnTheLake()) return Drop(type, sender, "the lake's system menu while not on the lake");
      if (hooks.OpenSystemMenu != nullptr) hooks.OpenSystemMenu();
      return HANDLED_GO_ON;
    default:
      return HANDLED_GO_ON;
  }
}

// On the lake means the lake clock hook answers and no lobby is open.
bool OnlineSession::OnTheLake() {
  uint32_t milliseconds = 0;
  const bool lake = hooks.GetLakeClock != nullptr && hooks.GetLakeClock(&milliseconds);
  return lake && !(hooks.LobbyOpen != nullptr && hooks.LobbyOpen());
}

void OnlineSession::PlayerJoined(uint32_t id) {
  // The table is refreshed first so the joiner is listed, and ownId is retaken from the transport.
  RefreshPlayers();
  if (transport != nullptr) {
    const int64_t mine = transport->GetMyId();
    if (mine > 0) ownId = static_cast<uint32_t>(mine);
  }
  // The host sends the joiner its address, the game info (only without an open lobby), the
  // master's id and the lobby settings, then numbers any equal names.
  if (CheckMaster()) {
    SendHostAddress();
    const bool lobby = hooks.LobbyOpen != nullptr && hooks.LobbyOpen();
    if (!lobby) SendGameInfo(id);
    AnnounceMaster(false);
    if (lobby) {
      if (hooks.OnLobbyData != nullptr) hooks.OnLobbyData(nullptr, false);
    } else {
      SendLobbyData(OwnLobbyData(), false);
    }
    // A later joiner missed the numbers given before it came.
    for (int32_t i = 0; i < ONLINE_MAX_PLAYERS && players[i].id != 0; ++i)
      if (players[i].nameNumber != 0 && id != ownId)
        Send(id, MSG_NAME_NUMBER, WriteNameNumber(NameNumber{players[i].id, static_cast<int8_t>(players[i].nameNumber)}), true);
    // Example: with rows Ann, Bob, Ann(2) and Ann, i=0 groups {0,2,3}, the highest number is 2, so
    // row 0 becomes Ann(3) and row 3 Ann(4), each sent to all; row 2 keeps its number.
    NumberEqualNames();
  }
  // Every machine, host or client, sends the joiner its own status word.
  Send(id, MSG_STATUS, WriteWord(GetMyStatusFlags()), false);
  // No announcement is made for this machine itself or for a name not yet known.
  if (id != ownId) {
    const std::string name = GetPlayerName(id);
    if (!name.empty()) ShowQuick(TBFormatString("%s has joined the game.", name.c_str()).c_str());
  }
  Diagnostic("Player Added: %u", id);
}

void OnlineSession::NumberEqualNames() {
  int32_t rows = 0;
  while (rows < ONLINE_MAX_PLAYERS && players[rows].id != 0) ++rows;
  for (int32_t i = 0; i < rows; ++i) {
    std::vector<int32_t> group;
    for (int32_t j = i; j < rows; ++j)
      if (TBStrCmp(players[i].name, players[j].name) == 0) group.push_back(j);
    if (group.size() < 2) continue;
    int32_t next = 0;
    for (int32_t j : group) next = std::max(next, players[j].nameNumber);
    ++next;
    for (int32_t j : group) {
      if (players[j].nameNumber != 0) continue;
      players[j].nameNumber = next++;
      Send(0, MSG_NAME_NUMBER, WriteNameNumber(NameNumber{players[j].id, static_cast<int8_t>(players[j].nameNumber)}), true);
    }
  }
}

void OnlineSession::PlayerLeft(uint32_t id) {
  // The refresh records the leaver in departed. A leave whose player was never listed shows
  // nothing, and each name is announced once.
  RefreshPlayers();
  const auto gone = std::find_if(departed.begin(), departed.end(), [id](const auto& d) { return d.first == id; });
  if (gone == departed.end()) return;
  ShowQuick(TBFormatString("%s has left the game.", gone->second.c_str()).c_str());
  departed.erase(gone);
}

// ---- the listing service -----------------------------------------------------------------------

void OnlineSession::AnswerQuery(int32_t kind, char* output, int32_t size) {
  // Answers the listing service by kind: kind 3 writes the game and version into a cleared buffer,
  // while kinds 1, 2 and 4 append the host line, each player's fish and the time limit and
  // password mark to whatever the buffer holds.
  if (output == nullptr || size <= 0) return;
  if (kind == 3) {
    output[0] = 0;
    Append(output, size, TBFormatString("\\gamename\\%s\\gamever\\%s", listingGame.c_str(), ONLINE_GAME_VERSION));
    return;
  }
  if (kind == 1) {
    const TripConditions* trip = hooks.Trip != nullptr ? hooks.Trip() : nullptr;
    const int32_t mode = hooks.GameMode != nullptr ? hooks.GameMode() : 0;
    Append(output, size, TBFormatString("\\hostname\\%s", ListedGameName(gameName).c_str()));
    Append(output, size, TBFormatString("\\hostport\\%d", transport != nullptr ? static_cast<int>(transport->Port()) : 0));
    Append(output, size, TBFormatString("\\mapname\\%s", trip != nullptr ? trip->lakeName : ""));
    Append(output, size, TBFormatString("\\gametype\\%s", mode >= 0 && mode <= 2 ? kGameTypes[mode] : ""));
    Append(output, size, TBFormatString("\\numplayers\\%d", playerCount));
    Append(output, size, TBFormatString("\\maxplayers\\%d", maxPlayers));
    Append(output, size,
           TBFormatString("\\gamemode\\%s", transport != nullptr && transport->GameOpen() ? "openplaying" : "closedplaying"));
  } else if (kind == 2) {
    for (int32_t i = 0; i < playerCount; ++i) {
      const OnlinePlayer& p = players[i];
      // The weight is listed in whole pounds, cut toward zero.
      Append(output, size, TBFormatString("\\Player_%d\\%s\\NumFish_%d\\%d\\FishWeight_%d\\%d", i, p.name, i, p.fishCount, i,
                                     static_cast<int>(p.fishWeight)));
    }
  } else if (kind == 4) {
    Append(output, size, TBFormatString("\\timelimit\\%d", dayLength));
    Append(output, size, TBFormatString("\\password\\%d", transport != nullptr && transport->HasPassword() ? 1 : 0));
  }
}

// Static, so it has no session of its own; with none registered, the query gets no answer.
void OnlineSession::SkylistQueryCallback(int kind, char* output, int size) {
  if (gListedSession != nullptr) gListedSession->AnswerQuery(kind, output, size);
}
