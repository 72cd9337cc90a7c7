// TBDPlay: the transport over DirectPlay 8 (platform/dplay8.h) with the TCP/IP provider. The
// peer's worker thread runs MessageHandler, which turns every event into a queued record and
// keeps the player and session lists; the game thread calls the operations of TBComm.
//
// What the handler leaves to the game thread: a session ended by TERMINATE_SESSION is left on the
// game thread's next PeekSize, PeekLobbySize or Receive (Close waits for the handler, so the
// handler cannot close its own object cleanly).
#pragma once

#include <atomic>
#include <string>

#include "platform/dplay8.h"
#include "toolbox/tbcomm.h"

// An enumerated session: the host's description with copies of its texts, where it answered from.
class TBCMSessionDP : public TBCMSession {
 public:
  ~TBCMSessionDP() override;
  uint32_t number = 0;
  DPN_APPLICATION_DESC desc = {};
  std::u16string wideName;       // desc.pwszSessionName points here
  IDirectPlay8Address* sender = nullptr;
  IDirectPlay8Address* device = nullptr;
  bool passwordRequired = false;
};

class TBDPlay : public TBComm {
 public:
  TBDPlay(const GUID& application, const char* gameName, const char* key);
  ~TBDPlay() override;

  // Makes the DirectPlay objects; 0 or the failing step's result (reported).
  int SetUp(int kind, const char* playerName, const char* playerDescription, int client);

  int EnumProviders() override;
  int GetSessions(TBCMSessionEntry* entries, int count, uint32_t flags) override;
  int Join(const char* sessionName, const char* password, uint32_t flags) override;
  int GetPlayerList(std::vector<TBCommPlayer>* out) override;
  int SetPlayerInfo(const char* name, const char* description) override;
  bool IsHost(uint32_t id) override;
  int Send(uint32_t to, uint32_t type, const void* body, uint32_t length, bool guaranteed) override;
  int Receive(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t flags) override;
  int PeekSize(uint32_t* size) override;
  int SetGameOpen(bool open) override;
  int RemovePlayer(uint32_t id) override;
  int ConnectionStatus() override;
  int Leave() override;
  int Connect(const char* hostName) override;
  int CreateGame(const char* sessionName, const char* password, int maxPlayers, uint32_t flags) override;
  int ReceiveLobby(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t flags) override;
  int PeekLobbySize(uint32_t* size) override;
  int64_t GetMyId() override;
  const char* GetLocalAddress(bool* isPrivate) override;
  int SetSessionName(const char* name) override;
  int SetMaxPlayers(int count) override;
  int SetQueryCallback(TBCommQueryCallback callback) override;
  void ListingStateChanged() override;

  // The listing service's answers (kind 1 info, 2 players, 3 basic, 4 rules) appended to
  // `output` (NUL-terminated, `size` bytes of room); the query callback answers instead when set.
  void ListingAnswer(int kind, char* output, int size) override;

  // A game message as peers send it: the u32 type, little-endian, then `length` bytes of body
  // (zeros when `body` is null) into `out`, which holds length + 4 bytes.
  static void WritePayload(uint8_t* out, uint32_t type, const void* body, uint32_t length);

  static HRESULT MessageHandler(PVOID context, DWORD messageId, PVOID message);
  static HRESULT LobbyHandler(PVOID context, DWORD messageId, PVOID message);

  // The object the handler runs on (the peer or the client), for the platform's test seams.
  IUnknown* Object() const;
  // Whether the listing client runs.
  bool Listed() const { return listingClient != nullptr; }

 private:
  int ListProviders(const GUID* provider);
  int ChooseAdapter();
  int MakeAddress(IDirectPlay8Address** address, const char* creationFailure, const char* providerFailure);
  int StartEnumeration();
  HRESULT InitialisePeer();
  void StartListing();
  void StopListing();
  void PumpListing();
  void RunPendingLeave();
  HRESULT ReadApplicationDesc();

  // Handler steps, on the worker thread.
  HRESULT OnConnectComplete(const DPNMSG_CONNECT_COMPLETE& m);
  HRESULT OnCreatePlayer(const DPNMSG_CREATE_PLAYER& m);
  HRESULT OnDestroyPlayer(const DPNMSG_DESTROY_PLAYER& m);
  HRESULT OnEnumResponse(const DPNMSG_ENUM_HOSTS_RESPONSE& m);
  void TakeAnswer(TBCMSessionDP& session, const DPNMSG_ENUM_HOSTS_RESPONSE& m, DWORD now);
  HRESULT OnIndicateConnect();
  HRESULT OnReceive(const DPNMSG_RECEIVE& m);
  HRESULT OnTerminateSession();

  GUID application;
  std::string gameName;
  std::string listingKey;
  bool hasListingKey = false;
  IDirectPlay8Peer* peer = nullptr;
  IDirectPlay8Client* client = nullptr;
  IDirectPlay8LobbiedApplication* lobbied = nullptr;
  IDirectPlay8Address* device = nullptr;
  IDirectPlay8Address* host = nullptr;
  GUID serviceProvider = {};
  std::atomic<int> playerCount{0};
  uint32_t sessionCounter = 0;  // under the lock
  std::atomic<bool> initialised{false};
  std::atomic<bool> enumerating{false};
  std::atomic<uint32_t> hostPlayer{0};
  DPNHANDLE enumHandle = 0;
  DPNHANDLE sendHandle = 0;
  DPNHANDLE lobbyConnection = 0;
  HANDLE connectEvent = nullptr;
  HANDLE lobbyEvent = nullptr;
  std::atomic<int> connectionStatus{0};
  std::atomic<bool> leavePending{false};
  void* listingClient = nullptr;
  DWORD lastPump = 0;
  TBCommQueryCallback queryCallback = nullptr;
  std::string localAddress;
  bool comInitialised = false;
};

// Whether an IPv4 address (host order) is one the listing service cannot reach: 10/8, 172.16/12,
// 192.168/16, loopback 127/8 and link-local 169.254/16.
bool TBCommIsPrivateAddress(uint32_t address);
