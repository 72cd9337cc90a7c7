// The multiplayer screens, all modal, all from "Multiplayer.tbv":
//   MPSetup      "MPSetup.tbi"      local network or internet, and the online name
//   MPLanSelect  "MPLanSelect.tbi"  the games on the local network or at a typed address
//   MPLanHost    "MPLanHost.tbi"    names and creates a game
//   MPPassword   "MPPassword.tbi"   a game's password
//   MPLobbyHost  "MPLobbyHostTour.tbi" / "MPLobbyHostTrip.tbi"  the host's lobby
//   MPLobbyJoin  "MPLobbyJoinTour.tbi" / "MPLobbyJoinTrip.tbi"  the joining players' lobby
//   MPRemoteWait "MPRemoteWait.tbi" a lobby-launched game waits for the host's game information
//   MPWaiting    "MPWaiting.tbi"    a tournament day's check-in
//   OnlineInterface "Multiplayer.tbi"  a bare test screen; nothing opens it
// The lobbies exchange the ten-byte lobby settings (LobbyData) through the online session; what a
// host sends is checked before a joiner takes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/online/messages.h"
#include "game/screens/proginterface.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/tbcomm.h"

class BadWordList;
class OnlineSession;
class TBBitmapTable;

constexpr const char* MP_VOLUME = "Multiplayer.tbv";

enum : uint32_t {
  MPSETUP_NAME = 33004,
  MPSETUP_KIND = 33005,
  MPSETUP_OK = 33006,
  MPSETUP_CANCEL = 33007,

  MPLAN_AREA = 33100,
  MPLAN_STATE = 33102,
  MPLAN_LIST = 33104,
  MPLAN_HOST = 33106,
  MPLAN_JOIN = 33107,
  MPLAN_BACK = 33108,
  MPLAN_ADDRESS = 33110,
  MPLAN_SEARCH = 33111,
  MPLAN_OWN_ADDRESS = 33113,

  MPHOST_KIND = 33156,
  MPHOST_NAME = 33157,
  MPHOST_PASSWORD = 33158,
  MPHOST_MAX = 33159,
  MPHOST_CREATE = 33160,
  MPHOST_BACK = 33161,

  MPLOBBY_PLAYER_AREA = 33200,
  MPLOBBY_PLAYERS = 33202,
  MPLOBBY_TEXT = 33204,
  MPLOBBY_CHAT = 33206,
  MPLOBBY_GAME_NAME = 33210,
  MPLOBBY_SKILL = 33211,
  MPLOBBY_LAKE = 33212,
  MPLOBBY_SEASON = 33213,
  MPLOBBY_MAP = 33215,
  MPLOBBY_READY = 33216,
  MPLOBBY_START = 33218,
  MPLOBBY_LEAVE = 33219,
  MPLOBBY_HOST_ADDRESS = 33222,
  MPLOBBY_SPECIES = 33224,
  MPLOBBY_MINUTES = 33226,
  // A joining lobby whose player has become the host closes with the game list's Host: the host's
  // lobby opens in its place.
  MPLOBBY_AS_HOST = MPLAN_HOST,

  MPWAIT_TITLE = 33301,
  MPWAIT_AREA = 33302,
  MPWAIT_PLAYERS = 33303,
  MPWAIT_START = 33304,
  MPWAIT_READY = 33305,

  MPPASSWORD_FIELD = 33401,
  MPPASSWORD_OK = 33403,
  MPPASSWORD_CANCEL = 33404,

  MPREMOTE_CONTINUE = 33500,
  MPREMOTE_BACK = 33502,
  MPREMOTE_WAITING = 33162,
  MPREMOTE_ASKING = 33163,

  ONLINEUI_AREA = 23000,
  ONLINEUI_LINE1 = 23002,
  ONLINEUI_LINE2 = 23003,
  ONLINEUI_LINE3 = 23004,
  ONLINEUI_CONNECT = 23005,
  ONLINEUI_LEAVE = 23006,
};

// A ready player's row in the lobbies' and the check-in's player lists takes the lists' pressed
// look, stored in its item (no pointer sets it); their layouts give that look the ready colour.
constexpr uint32_t MP_READY_LOOK = TBITEM_PRESSED;

constexpr uint32_t MPLAN_REFRESH_MS = 1500;
constexpr uint32_t MPLOBBY_PLAYERS_MS = 500;
constexpr uint32_t MPWAIT_REFRESH_MS = 250;
constexpr uint32_t MPREMOTE_ASK_MS = 250;
constexpr uint32_t MPLAN_JOINING_MS = 60000;
constexpr int32_t MPHOST_NAME_CHARS = 25;
constexpr int32_t MPLAN_LIST_GAMES = 4096 / 16;  // the game list's room
constexpr int32_t MPLOBBY_SKILLS = 5;             // skill levels 0..4
constexpr int32_t MPLOBBY_SEASONS = 4;            // 0 spring .. 3 winter
constexpr int32_t MPLOBBY_SPECIES_GROUPS = 7;           // target groups 0..6
constexpr int32_t MPLOBBY_TOURNAMENT_DAYS = 3;

constexpr const char* MP_INVALID_ADDRESS = "The IP address is not valid.";
constexpr const char* MP_INVALID_NAME = "Please enter a valid game name.";
constexpr const char* MP_NOT_READY = "Some players are not ready yet. Do you wish to start anyways?";
constexpr const char* MP_CONNECTION_FAILED = "The connection failed.";
constexpr const char* MP_WRONG_PASSWORD = "The password was invalid.";
constexpr const char* MP_NO_SKYLIST = "Skylist doesn't exist or isn't installed correctly.";
constexpr const char* MP_SKYLIST_KEY = "Software\\Skylist\\Skylist Arcade";
constexpr const char* MP_OWN_GAME_ID = "Jdfgmjno5888";

// The address typed: only digits and dots (at most 20) count; exactly three dots, no dot at the
// end, four numbers each below 256. False leaves the octets as they were.
bool ParseMPAddress(const char* text, int32_t octets[4]);
// "T"/"F" + game name + "+" + host.
std::string MPSessionName(bool tournament, const char* game, const char* host);
// The game name a session name shows: from its second character to its last '+' (the rest when
// it holds none).
std::string MPShownGameName(const char* session);
// A game list line: "name\tkind\tpassword mark\thost\tplayers/max".
std::string MPGameListLine(const TBCMSessionEntry& entry);
// The password field's text as the result: leading blanks and 0xFA characters skipped.
std::string MPPasswordText(const char* text);
// Minutes per day of a lobby: the chosen ones in a tournament, else 60; the game's time scale.
int32_t MPDayMinutes(bool tournament, int32_t chosen);
float MPTimeScale(int32_t minutes);
// The species byte sent for a selector index (index 4 goes as 5).
int8_t MPSpeciesByte(int32_t index);
// Whether lobby data from the host may be taken: skill 0..4, season 0..3, species 0..6 and a
// positive day length (the lake index is clamped, not refused); the reason when not.
bool MPCheckLobbyData(const LobbyData& data, std::string* why);

// What the multiplayer screens keep across screens.
struct MPState {
  float timeScale = 8.0f;   // the game's time scale the lobby set (60 / minutes x 8)
  bool inputBlocked = false;  // the scene's input block (the day check-in clears it)
  int32_t tournamentDay = 1;  // the day the check-in shows without a tournament
};
extern MPState TheMPState;

class MPSetup : public DialogInterface {
 public:
  MPSetup();
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

class MPPassword : public DialogInterface {
 public:
  MPPassword();
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  uint32_t FirstKeyWidget() const override { return MPPASSWORD_FIELD; }
  std::string answer;  // the typed password (empty when cancelled)
  bool cancelled = false;
};

class MPLanSelect : public DialogInterface {
 public:
  MPLanSelect();
  ~MPLanSelect() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // Each frame: the list's refresh and the watch of a join.
  void OnFrame() override;
  void Refresh(bool force);
  // "Your Address": the session's local address.
  void ShowOwnAddress(OnlineSession* session);
  void WatchConnection();
  void Join();
  // Runs the host dialog over the list; whether it created a game.
  bool Host();

  int32_t octets[4] = {};
  bool addressValid = false;
  int32_t warmUp = 0;
  bool watching = false;
  uint32_t lastRefresh = 0;
  bool refreshed = false;
  bool ownAddressShown = false;
  std::string selected;  // the selected game's session name
  std::vector<std::string> listedNames;  // the listed games' session names, in list order
  std::vector<bool> listedPasswords;
  const char* lastFailure = nullptr;  // the last failure told to the player
  int32_t refreshes = 0;              // list refills
};

class MPLanHost : public DialogInterface {
 public:
  MPLanHost();
  ~MPLanHost() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  bool nameEdited = false;
  BadWordList* filter = nullptr;
};

class MPLobby : public DialogInterface {
 public:
  MPLobby();
  ~MPLobby() override;
  // Slot 10 and 11 of the lobby screens.
  virtual void SendSettings(const LobbyData* data, bool start) = 0;
  virtual void ApplySettings() = 0;
  void OnFrame() override { Frame(); }
  void Frame();
  void RefreshPlayers();
  void ShowLakeMap(int32_t lake);
  void Chat();
  void Ready();
  bool tournament = false;
  bool isHost = false;
  uint32_t lastPlayers = 0;
  bool playersShown = false;
  TBBitmapTable* smallMap = nullptr;
  BadWordList* filter = nullptr;
};

class MPLobbyHost : public MPLobby {
 public:
  MPLobbyHost();
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void SendSettings(const LobbyData* data, bool start) override;
  void ApplySettings() override;
  LobbyData Settings();
  void ReloadSeasons();
  int32_t seasonListLake = -1;
};

class MPLobbyJoin : public MPLobby {
 public:
  MPLobbyJoin();
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void SendSettings(const LobbyData* data, bool start) override;
  void ApplySettings() override;
  LobbyData settings{};
  bool hasSettings = false;
  bool lastRefused = false;  // the last settings received were refused
};

class MPRemoteWait : public DialogInterface {
 public:
  MPRemoteWait();
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void OnFrame() override { Frame(); }
  void Frame();
  int32_t state = MPREMOTE_WAITING;
  uint32_t lastAsk = 0;
  bool asked = false;
};

class MPWaiting : public DialogInterface {
 public:
  MPWaiting();
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void OnFrame() override { Frame(); }
  void Frame();
  // Rows listed by the last refill.
  int32_t listed = 0;
  bool allReady = false;
  uint32_t lastRefresh = 0;
  bool refreshedOnce = false;
  void Finish();
};

class OnlineInterface : public DialogInterface {
 public:
  OnlineInterface();
  ~OnlineInterface() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void OnFrame() override { Frame(); }
  void Frame();
  void Start();
  bool enumerating = false;
  bool connected = false;
};

// The open lobby screen (null when none), the open check-in.
extern MPLobby* TheMPLobby;
extern MPWaiting* TheMPWaiting;

// The session's receiver of lobby data (null data: a request for the settings).
void OnLobbyData(const LobbyData* data, bool start);
// A client's start of the day (1014) closes its check-in.
void CloseMPWaiting();
// The session's call when this player has become the host: an open joining lobby closes, and the
// host's lobby opens in its place.
void ReopenLobbyAsHost();

// Leaving an online game (the session's ExitToLobby): with the transport kept, the control bars
// close, the small scene (a menu scene) takes the lake's place under the background and the LAN
// game list opens from the next frame; without one, the main menu does.
void ReturnToLobby(bool connected);

// The run operations.
void RunMPSetup();
void RunMPLanSelect();
void RunMPLanHost();
void RunMPLobbyHost();
void RunMPLobbyJoin();
// The typed password; false when cancelled or empty.
bool RunMPPassword(std::string* password);
void RunMPRemoteWait();
void RunMPWaiting();
void RunOnlineInterface();

// What the lobby-launched road's screens leave in the result word when their layouts do not load
// (the shell's tests run without them).
struct MPScreensScript {
  int32_t hostResult = 0;
  int32_t waitResult = 0;
};
extern MPScreensScript TheMPScreensScript;
