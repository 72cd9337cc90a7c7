// What the lake world and the simulation call of online play. The lake row may not include the
// front end: it calls through this table, which online play fills (OnlineExports,
// game/online/exports.h) and the shell installs before its first step. Tests of the lake row
// install recording doubles. Every entry is set once installed.
#pragma once

#include <cstdint>

class OnlineSession;

// Bits of the status flags.
enum : uint32_t {
  ONLINE_READY = 0x1,
  ONLINE_SCENE_SET = 0x4,      // the host's scene settings are in place
  ONLINE_SERVES_SCENE = 0x8,   // the host serves scene settings to joiners
  ONLINE_END_OF_DAY = 0x10,
};
// Chat kind that goes as game message 1000.
constexpr int32_t ONLINE_CHAT_GAME = 3;

// Transports of Connect.
enum OnlineTransport : int32_t { ONLINE_INTERNET = 1, ONLINE_LOCAL_NETWORK = 2 };

struct OnlineImports {
  // The one session, null when there is none.
  OnlineSession* (*Session)();
  // Makes an empty session the one session (a session already there is destroyed first).
  OnlineSession* (*CreateSession)();
  // Destroys the one session, which disconnects destroying the transport; the global is cleared.
  void (*DestroySession)();
  // Creates the transport, which the session then holds; a failed connect leaves it without one.
  bool (*Connect)(OnlineSession* session, OnlineTransport transport);
  bool (*HasTransport)(OnlineSession* session);
  // Leaves the session; with destroy it deletes the transport.
  void (*Disconnect)(OnlineSession* session, bool destroy);
  // Whether this machine hosts the session.
  bool (*CheckMaster)(OnlineSession* session);
  // The own player's status flags (ONLINE_END_OF_DAY ...).
  uint32_t (*GetMyStatusFlags)(OnlineSession* session);
  // Set or clear bits of the own status flags (each sent to the others).
  void (*SetMyStatusFlags)(OnlineSession* session, uint32_t bits);
  void (*ClearMyStatusFlags)(OnlineSession* session, uint32_t bits);
  // A client asks the host for the scene settings.
  void (*RequestSceneSettings)(OnlineSession* session);
  // Opens the chat of the session (the loading screen's end, in an online game).
  void (*CreateChat)(OnlineSession* session);
  // Once a frame while a session exists: the host check and the transport's queue.
  void (*Poll)(OnlineSession* session);
  // Sends a chat line to a player or to all (0); -1 without a transport or text.
  int32_t (*SendChat)(OnlineSession* session, uint32_t to, int32_t kind, const char* text);
  // Sends the game clock to the other players.
  void (*SendClock)(OnlineSession* session);
  // Host only: the receivers (0 all) OR the flags into their own status word.
  void (*SendSetFlags)(OnlineSession* session, uint32_t flags, uint32_t to);
  // The chat window is open and its element holds the mouse capture / and the pointer is over it.
  bool (*ChatHasCapture)();
  bool (*ChatIsMouseOver)();
  // The main menu's multiplayer road (set-up, game list, lobby), modal.
  void (*RunMPSetup)();
  // The host screen and the joining player's wait screen of a multiplayer game, modal; each
  // follows its result (left in the screens' result word).
  void (*RunMPLanHost)();
  void (*RunMPRemoteWait)();
  // Queues a short pop-up message while a scene with its camera exists.
  void (*ShowQuickMessage)(const char* text, uint32_t milliseconds, bool now);
  // The clock rate of an online game (game seconds per real second) that its lobby set: 60 /
  // minutes per day x 8; 8 until a lobby sets one.
  float (*TimeScale)();

  // The tournament's field. The own player id (0 while unknown); the id of a row of the player
  // table (0 past its end); a player's name and home town in a temporary text (null for an id no
  // player has); the day totals a player reported (false for an id no player has).
  uint32_t (*GetMyId)(OnlineSession* session);
  uint32_t (*PlayerId)(OnlineSession* session, int32_t row);
  const char* (*PlayerName)(OnlineSession* session, uint32_t id);
  const char* (*PlayerTown)(OnlineSession* session, uint32_t id);
  bool (*PlayerTotals)(OnlineSession* session, uint32_t id, int32_t* count, float* weight);
  // Host only: gathers every player's day totals.
  void (*GatherFishTotals)(OnlineSession* session);
  // Host only: the field's table (the day, then 100 records of 52 bytes) to every player; the
  // day-over and tournament-over messages and the scene settings to a player or to all (0).
  void (*SendAnglerInfo)(OnlineSession* session, const uint8_t* table, uint32_t bytes);
  void (*SendDayOver)(OnlineSession* session, uint32_t to);
  void (*SendTournamentOver)(OnlineSession* session, uint32_t to);
  void (*SendSceneSettings)(OnlineSession* session, uint32_t to);
  // The day check-in screen of an online tournament's later days, modal.
  void (*RunDayCheckIn)();
  // Whether a lobby program launched the game; the return to the multiplayer screens.
  bool (*IsLobbyLaunched)(OnlineSession* session);
  void (*ExitToLobby)(OnlineSession* session);
};

// The installed table.
extern OnlineImports Online;
void InstallOnline(const OnlineImports& table);
