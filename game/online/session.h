// The online session: this machine's side of a multiplayer game. It owns the transport (a TBComm),
// keeps the table of the players with their names, status words and day totals, elects and
// remembers the host ("master"), sends the game messages (messages.h) and handles every one that
// arrives, once a frame from Poll, on the game thread.
//
// Receiving is strict: a message that only the host sends is taken only from the recorded master
// (learnt from the transport's host flag while none is recorded), a message meant for the host is
// handled only on the host, a 1008 only when the transport confirms the named player as host, a
// fixed body only at its exact length, a text only with its NUL, and the scene settings are
// clamped to their ranges. Anything else is dropped and reported (TBErrorMessage and the
// Diagnostic hook).
//
// The session reaches the game only through its hooks (OnlineGameHooks), which the shell fills
// from the game (exports.cpp) and tests and mp_peer fill with their own; every hook may be null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/online/messages.h"
#include "toolbox/tbcomm.h"
#include "toolbox/tbtimer.h"

class BadWordList;
class TBComm;
class TripConditions;

// Status flag bits; each machine owns its word and broadcasts it as 1050.
enum OnlineStatus : uint32_t {
  STATUS_READY = 0x1,             // ready / in the day
  STATUS_LOBBY_STARTED = 0x2,     // the lobby accepted the start
  STATUS_SCENE_SET = 0x4,         // scene settings in place
  STATUS_SERVES_SCENE = 0x8,      // the host serves scene settings to joiners
  STATUS_DAY_MAY_START = 0x10,    // applying scene settings starts the day
  STATUS_FISH_IN = 0x20,          // end-of-day totals sent or received
  STATUS_DAY_OVER = 0x40,
  STATUS_TOURNAMENT_OVER = 0x80,
  STATUS_LOBBY_DATA = 0x100,      // lobby data received
  STATUS_GAME_INFO = 0x200,       // game info received
};

// Kinds of SendChat.
enum OnlineChatKind : int32_t { CHAT_LINE = 0, CHAT_PRIVATE = 1, CHAT_ANNOUNCE = 3 };

// What OnMessage made of a message. A non-zero result ends Poll's drain for this frame.
enum OnlineHandled : int32_t {
  HANDLED_DROPPED = -1,   // refused (reported); Poll goes on
  HANDLED_GO_ON = 0,
  HANDLED_END_DRAIN = 1,  // lobby data: the screens act on it first
  HANDLED_TEXT = 2,       // 1000 and 1030: the text is in the poll result
};

// Connect's results.
enum OnlineConnectResult : int32_t {
  CONNECT_OK = 0,
  CONNECT_FAILED = 1,
  CONNECT_ALREADY = 2,
  CONNECT_NO_TABLE = 3,
  CONNECT_INFO_REFUSED = -5,
};

// ReportError's codes.
enum OnlineLobbyEvent : int32_t {
  LOBBY_NONE = 0,
  LOBBY_CONNECTED = 1,      // 20507
  LOBBY_CONNECT_FAILED = 2, // 20513
  LOBBY_WRONG_PASSWORD = 3, // -5
  LOBBY_ERROR_TEXT = 4,     // 20516, shown as a quick message
};

constexpr int32_t ONLINE_MAX_PLAYERS = 8;
constexpr uint32_t ONLINE_NAME_CHARS = 26;
constexpr uint32_t ONLINE_DESCRIPTION_CHARS = 52;
constexpr uint32_t ONLINE_QUICK_MESSAGE_MS = 3000;
constexpr uint32_t ONLINE_CLOCK_PERIOD_MS = 5000;
constexpr uint32_t ONLINE_GATHER_LIMIT_MS = 5000;
constexpr int32_t ONLINE_CHAT_SOUND = 3135;
constexpr int32_t ONLINE_LAKES = 10;
// A received text (1000, 1030) is cut to the longest line the chat entry lets a player type.
constexpr uint32_t ONLINE_TEXT_CHARS = 255;
// Texts (1000, 1030) and requests to the host (1002, 1005, 1017) a player may send at once, and the
// time that earns it one more of each. A hand-typed chat, the news of catches and the requests of
// a join or a day stay far below; a flood is dropped instead of holding up, a text a frame, every
// message behind it, of filling the screen with its lines for hours, or of having the host send
// its lobby to every player once for each request.
constexpr uint32_t ONLINE_ALLOWANCE_BURST = 8;
constexpr uint32_t ONLINE_ALLOWANCE_EARN_MS = 1000;

// The heaviest weight in pounds a day's catch or a tournament's total may have: none comes near it,
// and the standings' whole pounds hold it. A reply or a table beyond it (or not a number) is refused.
constexpr float ONLINE_MOST_POUNDS = 10000.0f;

// What a player may still send of one kind; its first refusal in a run is reported.
struct OnlineAllowance {
  uint32_t left = ONLINE_ALLOWANCE_BURST;
  uint32_t earnedAt = 0;  // timeGetTime when it last grew or was last full
  bool refusing = false;
};
// The listing identity's defaults ("Multiplayer" "ListingGameName" and "ListingKey").
constexpr const char* ONLINE_LISTING_GAME = "Jdfgmjno5888";
constexpr const char* ONLINE_LISTING_KEY = "KpWrzL";
constexpr const char* ONLINE_GAME_VERSION = "1.0.0.0";

// One row of the player table; a zero id ends the list.
struct OnlinePlayer {
  uint32_t id = 0;
  char name[ONLINE_NAME_CHARS] = {};
  char description[ONLINE_DESCRIPTION_CHARS] = {};  // the home town the player joined with
  bool present = false;                             // found by the last refresh
  uint32_t statusFlags = 0;
  int32_t fishCount = 0;     // end-of-day totals that player reported
  float fishWeight = 0.0f;
  int32_t nameNumber = 0;    // tells apart players of the same name; 0: none
  OnlineAllowance texts;     // of 1000 and 1030
  OnlineAllowance requests;  // of 1002, 1005 and 1017 to the host
};

// What Connect hands the transport maker.
struct OnlineConnectInfo {
  const char* gameName;    // the listing game name
  const char* key;         // the listing key
  const char* playerName;
  const char* playerTown;
};

// What the session calls of the game. Null entries are skipped.
struct OnlineGameHooks {
  // The transport (null: TBCommCreate of a DirectPlay peer); tests install a scripted one.
  TBComm* (*MakeTransport)(const OnlineConnectInfo& info) = nullptr;
  // The angler joining with this machine: name and home town.
  const char* (*AnglerName)() = nullptr;
  const char* (*AnglerTown)() = nullptr;
  // The name a game this machine hosts is listed under (null: the angler's name).
  const char* (*HostName)() = nullptr;
  // The current lake's game clock in milliseconds of the day; false without a lake.
  bool (*GetLakeClock)(uint32_t* milliseconds) = nullptr;
  void (*SetLakeClock)(uint32_t milliseconds) = nullptr;
  // Ends the own trip (the lake scene's EndTrip).
  void (*EndTrip)() = nullptr;
  // The livewell's fish count and total weight in pounds.
  void (*LivewellTotals)(int32_t* count, float* weight) = nullptr;
  // The trip conditions the scene settings carry; the game mode and the angler's skill level.
  TripConditions* (*Trip)() = nullptr;
  int32_t (*GameMode)() = nullptr;
  int32_t (*SkillLevel)() = nullptr;
  // The tournament: whether one runs, its target species, the host's table of its field, the
  // standings screen (modal), and the day state (the scene's day-over flag and the state word).
  bool (*HasTournament)() = nullptr;
  int32_t (*Species)() = nullptr;
  void (*UpdateAnglerInfo)(const AnglerTable& table) = nullptr;
  void (*RunStandings)() = nullptr;
  void (*SetDayState)(bool dayOver, int32_t tournamentState) = nullptr;
  // The lobby screen: open or not, its data handler (null data: a request), its host-address
  // field, and reopening itself as host after a migration.
  bool (*LobbyOpen)() = nullptr;
  void (*OnLobbyData)(const LobbyData* data, bool start) = nullptr;
  void (*ShowHostAddress)(const char* address) = nullptr;
  void (*ReopenLobbyAsHost)() = nullptr;
  // The waiting screen's start (1014) and the system menu's deferred opening (1036).
  void (*StartDay)() = nullptr;
  void (*OpenSystemMenu)() = nullptr;
  // Quick messages, the chat sound and the chat's end with the session.
  void (*ShowQuickMessage)(const char* text, uint32_t milliseconds, bool now) = nullptr;
  void (*ClearQuickMessages)() = nullptr;
  void (*PlaySound)(int32_t handle) = nullptr;
  void (*DestroyChat)() = nullptr;
  // ExitToLobby: with a transport the play ends and the network screen opens (connected true),
  // else the main menu shows.
  void (*ReturnToLobby)(bool connected) = nullptr;
  // Every diagnostic line and every report of a dropped message.
  void (*Diagnostic)(const char* line) = nullptr;
  // Every message OnMessage took, with what it made of it.
  void (*Handled)(uint32_t type, uint32_t sender, uint32_t length, OnlineHandled result) = nullptr;
};

// What the last Poll handled: the last result other than HANDLED_DROPPED, and with HANDLED_TEXT
// the text, a copy the session keeps until the next Poll.
struct OnlinePollResult {
  OnlineHandled result = HANDLED_GO_ON;
  const char* text = nullptr;
};

class OnlineSession : public TBTimer {
 public:
  explicit OnlineSession(const OnlineGameHooks& hooks = OnlineGameHooks{});
  // Disconnect(destroy).
  ~OnlineSession() override;
  OnlineSession(const OnlineSession&) = delete;
  OnlineSession& operator=(const OnlineSession&) = delete;

  // Creates the transport (type 1, a DirectPlay peer) and the player table; OnlineConnectResult.
  int32_t Connect(int32_t type);
  // Joins the listed game `name` or hosts one under it (null: "Tidewake with <angler>"), with an
  // optional password; the transport's result, -1 without a transport or, joining, a name.
  int32_t StartSession(bool join, const char* name, int32_t maxPlayers, const char* password);
  // Leaves; with destroy the transport goes too. Returns 0.
  int32_t Disconnect(bool destroy);
  // Drains the message queue (see the header's first lines).
  OnlinePollResult Poll();
  // What the last Poll handled (the program loop's, once a frame).
  OnlinePollResult LastPoll() const { return lastPoll; }
  // Drains the lobby queue; the last OnlineLobbyEvent.
  int32_t ReportError();
  // The handler of one message.
  OnlineHandled OnMessage(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length);

  // Kind CHAT_LINE (and unknown kinds): 1030, first given to the chat sink under the own name;
  // CHAT_PRIVATE: 1031; CHAT_ANNOUNCE: 1000. Leading blanks are skipped; -1 without a transport
  // or a text.
  int32_t SendChat(uint32_t to, int32_t kind, const char* text);

  void RefreshPlayers();
  // Refreshes and returns the table, null when it is empty.
  const OnlinePlayer* GetPlayers();
  int32_t PlayerCount() const { return playerCount; }
  const OnlinePlayer* Player(int32_t row) const { return row >= 0 && row < playerCount ? &players[row] : nullptr; }
  // "name" or "name(number)"; empty for an unknown id.
  std::string GetPlayerName(uint32_t id);
  OnlinePlayer* FindPlayer(uint32_t id);
  OnlinePlayer* GetMyEntry() { return FindPlayer(ownId); }
  uint32_t GetMyStatusFlags();
  void SetStatusFlags(uint32_t bits);
  void ClearStatusFlags(uint32_t bits);
  void ToggleStatusFlags(uint32_t bits);
  // The own id, else the transport's, else -1.
  int64_t GetMyId() const;
  bool CheckMaster();
  uint32_t MasterId() const { return masterId; }

  void SetGameName(const char* name);
  void SetMaxPlayers(int32_t count);
  void CopyGameName();
  const char* GameName() const { return gameName.c_str(); }
  int32_t MaxPlayers() const { return maxPlayers; }
  const char* GetLocalAddress() const;
  const char* HostAddress() const { return hostAddress.c_str(); }
  bool IsLobbyLaunched() const { return false; }  // no lobby program launches the game
  void CloseGame();
  bool HasTransport() const { return transport != nullptr; }
  TBComm* Transport() const { return transport; }

  void SendLobbyData(const LobbyData& data, bool start);
  void RequestLobbyData();
  void SendSceneSettings(uint32_t to);
  void RequestSceneSettings();
  void ApplySceneSettings(const SceneSettings& settings);
  // Host only, each frame: 1006 once more than 5000 ms have passed.
  void SendClock();
  void SendSetFlags(uint32_t bits, uint32_t to);
  // Host only: gathers every player's day totals (up to 5000 ms, on the game's clock and the wall's).
  void GatherFishTotals();
  void SendHostAddress();
  void SendGameInfo(uint32_t to);
  void RequestGameInfo();
  void SendAnglerInfo(const AnglerTable& table);
  void SendDayOver(uint32_t to);
  void SendStartDay(uint32_t to);
  void SendTournamentOver(uint32_t to);
  void ExitToLobby();

  // The listing service's answer of `kind` (1 info, 2 players, 3 basic, 4 rules) into `output`
  // (room for `size` bytes, always terminated): kind 3 writes over it, the others append.
  void AnswerQuery(int32_t kind, char* output, int32_t size);
  // The transport's query callback: the answer of the session that connected last.
  static void SkylistQueryCallback(int kind, char* output, int size);

  // Installed by the chat; receives every chat line (name, text).
  void (*chatSink)(const char* name, const char* text) = nullptr;
  int32_t dayLength = 60;   // minutes of one game day
  int32_t lake = -1;        // the lobby's lake index, 0..9
  std::string listingGame = ONLINE_LISTING_GAME;
  std::string listingKey = ONLINE_LISTING_KEY;
  // The listing master and the per-address query limit ("ListingMaster", "ListingMasterPort",
  // "ListingQueryLimit"); without a master the game is not announced.
  TBCommListingSettings listing;

 private:
  OnlineHandled Handle(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length);
  void Diagnostic(const char* format, ...) __attribute__((format(printf, 2, 3)));
  OnlineHandled Drop(uint32_t type, uint32_t sender, const char* reason);
  int32_t Send(uint32_t to, uint32_t type, const MessageBody& body, bool guaranteed);
  // The sender is the recorded master (recorded from the transport's host flag when none is).
  bool FromMaster(uint32_t sender);
  void AnnounceMaster(bool guaranteed);
  void TakeOver();
  void ListUnderOwnName();
  void NumberEqualNames();
  void PlayerJoined(uint32_t id);
  void PlayerLeft(uint32_t id);
  void ShowQuick(const char* text);
  void NoteDeparted(const OnlinePlayer& row);
  LobbyData OwnLobbyData();
  void SetOwnFlagsLocally(uint32_t flags);
  OnlineHandled OnLobbyData(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length);
  OnlineHandled OnFishTotals(uint32_t sender, const uint8_t* body, uint32_t length);
  OnlineHandled OnChat(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length);
  bool Spend(OnlineAllowance& allowance, uint32_t type, uint32_t sender);
  // A lake runs and no lobby is open.
  bool OnTheLake();
  OnlineHandled OnMaster(uint32_t sender, const uint8_t* body, uint32_t length);
  OnlineHandled OnSceneSettings(uint32_t sender, const uint8_t* body, uint32_t length);
  OnlineHandled OnGameInfo(uint32_t sender, const uint8_t* body, uint32_t length);
  OnlineHandled OnHostBound(uint32_t type, uint32_t sender, uint32_t length);
  OnlineHandled OnFromMaster(uint32_t type, uint32_t sender, const uint8_t* body, uint32_t length);

  OnlineGameHooks hooks;
  TBComm* transport = nullptr;
  uint32_t ownId = 0;
  uint32_t masterId = 0;
  std::string gameName;
  std::string hostAddress;
  const char* localAddress = nullptr;  // the transport's
  int32_t maxPlayers = ONLINE_MAX_PLAYERS;
  OnlinePlayer players[ONLINE_MAX_PLAYERS];
  int32_t playerCount = 0;
  std::vector<std::pair<uint32_t, std::string>> departed;  // rows a refresh dropped: id, name
  bool busy = false;         // a 1039 is being handled: Poll does not start
  bool gathering = false;    // GatherFishTotals waits for the day's replies: the host takes them
  std::string pollText;      // the text of the last Poll's HANDLED_TEXT
  OnlinePollResult lastPoll;  // the last Poll's result
  std::unique_ptr<BadWordList> filter;  // received chat lines pass it too
};

// The one session of the game, null when there is none.
extern OnlineSession* TheOnlineSession;
