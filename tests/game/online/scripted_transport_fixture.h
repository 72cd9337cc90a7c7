// A transport for the session's tests: it keeps its players and queues as the real one does, and
// records what the session sends. Tests feed it messages and lobby records, arrivals and
// departures, and say who is the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/online/session.h"
#include "toolbox/tbcomm.h"

struct SentMessage {
  uint32_t to;
  uint32_t type;
  std::vector<uint8_t> body;
  bool guaranteed;
};

class ScriptedTransport : public TBComm {
 public:
  explicit ScriptedTransport(uint32_t own = 1);

  // Feeding.
  void Feed(uint32_t type, uint32_t sender, const std::vector<uint8_t>& body);
  void FeedLobby(uint32_t type, const std::vector<uint8_t>& body);
  // A player in the list (and, with `announce`, its arrival queued as the transport does).
  void AddPlayer(uint32_t id, const char* name, bool announce = true);
  // Leaves the list, its departure queued.
  void RemovePlayerAndAnnounce(uint32_t id);
  size_t Queued();
  void ErasePlayerForTest(uint32_t id) { ErasePlayer(id); }
  void SetPasswordForTest(const char* password) { SetPasswordText(password); }
  const TBCommListingSettings& ListingSettingsForTest() const { return listingSettings; }

  int GetPlayerList(std::vector<TBCommPlayer>* out) override;
  int SetPlayerInfo(const char* name, const char* description) override;
  bool IsHost(uint32_t id) override;
  int Send(uint32_t to, uint32_t type, const void* body, uint32_t length, bool guaranteed) override;
  int Receive(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t flags) override;
  int PeekSize(uint32_t* size) override;
  int ReceiveLobby(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t flags) override;
  int PeekLobbySize(uint32_t* size) override;
  int Join(const char* sessionName, const char* password, uint32_t flags) override;
  int CreateGame(const char* sessionName, const char* password, int maxPlayers, uint32_t flags) override;
  int Leave() override;
  int64_t GetMyId() override { return own; }
  const char* GetLocalAddress(bool* isPrivate) override;
  int SetSessionName(const char* name) override;
  int SetMaxPlayers(int count) override;
  int SetQueryCallback(TBCommQueryCallback callback) override;
  int SetGameOpen(bool open) override;

  uint32_t own;
  uint32_t host = 0;            // the player the transport takes for the host
  bool refuseInfo = false;      // SetPlayerInfo fails
  std::string playerName = "Me";
  std::string playerTown;       // the description SetPlayerInfo gave; the own player's in the list
  std::vector<SentMessage> sent;
  bool record = true;           // false: sends are only counted
  size_t sends = 0;
  int leaves = 0;
  TBCommQueryCallback query = nullptr;
};

// Session hooks that note every call of the game into `calls` ("quick <text> <ms>", "clock 42" ...).
struct HookRecord {
  std::vector<std::string> calls;
  std::vector<std::string> diagnostics;
  uint32_t lakeClock = 0;
  bool hasLake = true;
  bool tournament = false;
  bool lobbyOpen = false;
  int32_t livewellCount = 0;
  float livewellWeight = 0.0f;
};
extern HookRecord TheHookRecord;
// The hooks that fill TheHookRecord (reset it first), making transports with `maker`.
OnlineGameHooks RecordingHooks(TBComm* (*maker)(const OnlineConnectInfo&) = nullptr);
