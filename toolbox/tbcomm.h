// TBComm: the Toolbox's one connection to other players. The game creates one transport with
// TBCommCreate and talks to it only through the operations below: host or join a session, list
// games and players, send game messages and drain the two queues the transport's own threads fill.
//
// Threads. The network's threads turn every event into a TBCMMsg and append it, under the
// transport's lock, to the message queue (game messages, players joining and leaving) or to the
// lobby queue (connection results and errors); the game thread takes records off the front, so
// they arrive in the order they were queued. Everything else is called on the game thread. Lists
// the game reads (players, sessions) are handed out as copies made under the lock.
//
// Results: 0 success; DirectPlay's result codes passed through; or the transport's own small
// codes (TBCommResult). System message types are in TBCommSystemMessage.
//
// On the wire a game message is its u32 type, little-endian, then its body.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "toolbox/tbcritsec.h"

enum TBCommResult : int {
  TBCOMM_OK = 0,
  TBCOMM_FAILED = -1,         // no transport object, not found or refused
  TBCOMM_EMPTY = -2,          // queue empty, buffer too small or no memory
  TBCOMM_LOBBY_EMPTY = -3,    // lobby queue empty
  TBCOMM_NO_ID = -4,          // own id not yet known when sending
  TBCOMM_REFUSED = -5,        // a provider other than TCP/IP; as a lobby record: wrong password
};

// Record types the transport queues itself (never sent by players).
enum TBCommSystemMessage : uint32_t {
  TBCM_PLAYER_JOINED = 20481,     // messages: sender 0, body the u32 new player id
  TBCM_PLAYER_LEFT = 20482,       // messages: sender the player, no body
  TBCM_CONNECTED = 20507,         // lobby: the join succeeded
  TBCM_CONNECT_FAILED = 20513,    // lobby: the host refused or could not be reached
  TBCM_ERROR_TEXT = 20516,        // lobby: sender 0, body a NUL-terminated text
  TBCM_IGNORED_TYPE = 20523,      // a received message of this type is never queued
  TBCM_WRONG_PASSWORD = 0xFFFFFFFBu,  // lobby: -5, the password was refused
};

// The one transport kind.
constexpr int TBCOMM_DIRECTPLAY = 8;

// The game's application identity; every copy of the program uses it to find the others.
inline constexpr GUID TBCommApplication = {0x1D3A6E52, 0x7A41, 0x4C0B, {0x9E, 0x2D, 0x54, 0x69, 0x64, 0x65, 0x77, 0x6B}};

// A queued record: header and body in one allocation (Make), freed with delete.
class TBCMMsg {
 public:
  // A record with a body of `size` bytes, zeroed, or copied from `body` when given; null when
  // the memory cannot be had.
  static TBCMMsg* Make(uint32_t type, uint32_t sender, const void* body, uint32_t size);
  // A text record (TBCM_ERROR_TEXT): the body is the text with its NUL.
  static TBCMMsg* MakeText(uint32_t type, const char* text);
  virtual ~TBCMMsg() = default;
  static void operator delete(void* p) { ::operator delete(p); }

  uint8_t* body() { return size ? reinterpret_cast<uint8_t*>(this + 1) : nullptr; }
  const uint8_t* body() const { return size ? reinterpret_cast<const uint8_t*>(this + 1) : nullptr; }

  TBCMMsg* next = nullptr;
  TBCMMsg* previous = nullptr;
  uint32_t size = 0;
  uint32_t sender = 0;
  uint32_t type = 0;

 private:
  TBCMMsg() = default;
};

// A queue of records, oldest first. Not locked itself: the transport holds its lock around it.
class TBCMQueue {
 public:
  TBCMQueue() = default;
  ~TBCMQueue() { Clear(); }
  TBCMQueue(const TBCMQueue&) = delete;
  TBCMQueue& operator=(const TBCMQueue&) = delete;
  // -1 for a null record, else 0; the queue owns the record.
  int Append(TBCMMsg* msg);
  TBCMMsg* Front() const { return head; }
  // Unlinks and returns the front record (null when empty); the caller deletes it.
  TBCMMsg* PopFront();
  void Clear();
  size_t Count() const { return count; }

 private:
  TBCMMsg* head = nullptr;
  TBCMMsg* tail = nullptr;
  size_t count = 0;
};

// A player of the session, as GetPlayerList copies it out.
struct TBCommPlayer {
  uint32_t id = 0;
  char name[26] = {};          // at most 25 used
  char description[52] = {};   // at most 51 used
  uint32_t remote = 0;         // 1 for every player but this machine's own
  uint32_t present = 0;        // seen by the last refresh
};

// One listed game, as GetSessions writes it.
struct TBCMSessionEntry {
  char name[260] = {};
  uint32_t passwordRequired = 0;
  uint32_t currentPlayers = 0;
  uint32_t maxPlayers = 0;
};

// A session found by enumeration; the transport's kind derives its own.
class TBCMSession {
 public:
  virtual ~TBCMSession() = default;
  std::string name;
  uint32_t lastSeen = 0;  // timeGetTime when it last answered
};

// A service provider or one of its adapters.
struct TBCMProvider {
  enum Kind : uint32_t { IPX = 16, TCPIP = 8, OTHER = 0x40000000 };
  Kind kind = OTHER;
  GUID provider = {};
  GUID adapter = {};
  bool hasAdapter = false;
  std::string name;
};

// Where the listing service's master is and how hard queries may press: the game's settings
// ("Multiplayer" "ListingMaster", "ListingMasterPort", "ListingQueryLimit"). Without a master host
// nothing is announced.
constexpr uint16_t TBCOMM_LISTING_PORT = 27900;
constexpr int TBCOMM_LISTING_QUERIES_PER_SECOND = 4;
struct TBCommListingSettings {
  std::string master;                                        // name or dotted address
  uint16_t port = TBCOMM_LISTING_PORT;
  int queriesPerSecond = TBCOMM_LISTING_QUERIES_PER_SECOND;  // answered per querying address
};

// What the listing-service client offers the transport; null entries are skipped. The DirectPlay
// kind starts with the Skylist client (toolbox/comm/skyquery.h); SetListingClient replaces it.
struct TBCommListingClient {
  // Starts reporting: the local address text, the game name, the listing key, the master and the
  // transport (whose ListingAnswer builds the replies). Returns an opaque client, null on failure.
  void* (*start)(const char* address, const char* gameName, const char* key, const TBCommListingSettings& settings,
                 class TBComm* comm);
  void (*process)(void* client);
  void (*stateChanged)(void* client);
  void (*stop)(void* client);  // sends the exiting report and frees the client
};

// The game's listing answer: (kind 1 info, 2 players, 3 basic, 4 rules; output; its size).
using TBCommQueryCallback = void (*)(int kind, char* output, int size);

class TBComm {
 public:
  TBComm();
  TBComm(const TBComm&) = delete;
  TBComm& operator=(const TBComm&) = delete;
  // Clears every list, frees the texts and forgets the instance.
  virtual ~TBComm();

  // Drops the sessions not seen for longer than the stale age (every session with `all`).
  virtual void DropStaleSessions(bool all);
  virtual int ClearProviders();
  virtual void ClearMessages();
  virtual int EnumProviders();
  // Copies the listed games into `entries` (room for `count`), as many as fit; the entries
  // after the last written one are cleared (empty name).
  virtual int GetSessions(TBCMSessionEntry* entries, int count, uint32_t flags);
  // Joins the listed game of that name; the outcome arrives on the lobby queue.
  virtual int Join(const char* sessionName, const char* password, uint32_t flags);
  // A copy of the player list, sorted by signed id; 0 on success.
  virtual int GetPlayerList(std::vector<TBCommPlayer>* out);
  virtual int SetPlayerInfo(const char* name, const char* description);
  // Whether the player (0: this machine's own) is the session's host.
  virtual bool IsHost(uint32_t id);
  // Sends `length` bytes of `body` as a message of `type` to `to` (0: every other player).
  virtual int Send(uint32_t to, uint32_t type, const void* body, uint32_t length, bool guaranteed);
  // Takes the front message record: its type, sender and body into the caller's places (*size in:
  // the buffer's room, out: the body's size). -2 when empty, an argument is missing or the body
  // does not fit (the record stays queued).
  virtual int Receive(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t flags);
  // The front message's body size: 0 a message waits, -2 none, -1 not connected.
  virtual int PeekSize(uint32_t* size);
  virtual int SetGameOpen(bool open);
  virtual int RemovePlayer(uint32_t id);
  // The connection status word, -1 when not connected.
  virtual int ConnectionStatus();
  virtual int Leave();
  // Looks for games on one machine (its name or dotted address).
  virtual int Connect(const char* hostName);
  // Stores a non-zero target; returns 1.
  virtual int SetNotificationTarget(uint32_t target);
  virtual int CreateGame(const char* sessionName, const char* password, int maxPlayers, uint32_t flags);
  // The lobby queue's twins of Receive and PeekSize (-3 when empty).
  virtual int ReceiveLobby(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t flags);
  virtual int PeekLobbySize(uint32_t* size);
  // This machine's player id, -1 when none is known.
  virtual int64_t GetMyId();
  // The local address text ("192.168.1.20"); *isPrivate says whether it is a private one.
  // Null when the machine's addresses cannot be read. The text lives until the next call.
  virtual const char* GetLocalAddress(bool* isPrivate);
  virtual int SetSessionName(const char* name);
  virtual int SetMaxPlayers(int count);
  virtual int SetQueryCallback(TBCommQueryCallback callback);
  virtual void ListingStateChanged() {}
  // The listing service's answer of `kind` (1 info, 2 players, 3 basic, 4 rules) appended to
  // `output` (NUL-terminated, `size` bytes of room). The base answers nothing.
  virtual void ListingAnswer(int kind, char* output, int size);

  // Listing-service seam: the client the transport starts when it hosts a listed game.
  void SetListingClient(const TBCommListingClient* client) { listing = client; }
  // The master the client reports to; set before the game is hosted.
  void SetListingSettings(const TBCommListingSettings& settings) { listingSettings = settings; }

  // Fields the game reads.
  int Kind() const { return kind; }
  std::string SessionName();
  bool HasPassword();
  int MaxPlayers() const { return maxPlayers.load(); }
  bool GameOpen() const { return gameOpen.load(); }
  uint32_t Port() const { return port.load(); }
  uint32_t NotificationTarget() const { return notificationTarget; }

 protected:
  friend TBComm* TBCommCreate(int, const char*, const GUID&, const char*, const char*, const char*, int);

  // Queue helpers under the lock.
  int AppendMessage(TBCMMsg* msg);
  int AppendLobby(TBCMMsg* msg);
  int ReceiveFrom(TBCMQueue& queue, int emptyResult, uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size);
  int PeekFrom(TBCMQueue& queue, int emptyResult, uint32_t* size);

  // Player list helpers under the lock. Insert: -1 for id 0, -2 when listed, else 0.
  int InsertPlayer(const TBCommPlayer& player);
  TBCommPlayer* FindPlayer(uint32_t id);  // caller holds the lock
  bool ErasePlayer(uint32_t id);

  void SetSessionNameText(const std::string& name);
  void SetPasswordText(const char* password);

  TBCriticalSection lock;
  TBCMQueue messages;
  TBCMQueue lobby;
  std::vector<TBCommPlayer> players;                    // sorted by signed id
  std::vector<std::unique_ptr<TBCMSession>> sessions;   // in the order found
  std::vector<TBCMProvider> providers;
  uint32_t staleAge = 0;
  uint32_t notificationTarget = 0;
  int kind = 0;
  std::atomic<uint32_t> ownId{0};
  std::string sessionName;        // under the lock
  std::string password;           // under the lock
  bool hasPassword = false;       // under the lock
  std::atomic<int> maxPlayers{0};
  std::atomic<bool> gameOpen{true};
  std::atomic<uint32_t> port{0};
  const TBCommListingClient* listing = nullptr;
  TBCommListingSettings listingSettings;
};

// Makes the transport: null while one exists, for a kind other than 8 or when its set-up fails
// (reported). `key` is the listing key (null: never listed); `client` non-zero makes a client
// object, which can find games but neither host nor join.
TBComm* TBCommCreate(int kind, const char* gameName, const GUID& application, const char* playerName,
                     const char* playerDescription, const char* key, int client);

// Text conversion with the system code page, always NUL-terminated within `size` (-1: the
// source's length plus 1). They return what the platform's conversion returns (0 on failure).
int TBCommWideToText(char* text, const WCHAR* wide, int size);
int TBCommTextToWide(WCHAR* wide, const char* text, int size);
