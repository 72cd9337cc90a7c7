// Inside our DirectPlay 8: the engine behind a peer or a client object. Only the DirectPlay files
// of the platform (platform/dplay8/*.cpp, platform/com.cpp) include this: it includes ENet.
//
// One mutex guards everything of an engine, ENet's host included. The worker thread services the
// network under it and calls the handler without it; the methods lock it on the caller's thread.
// Sockets are made on any thread but closed only by the worker, between two polls, so that no
// descriptor goes away under its poll.
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dplay8.h"
#include "platform/dplay8/guesses.h"
#include "platform/dplay8/wire.h"

namespace dp8 {

// --- Shared helpers (address.cpp, providers.cpp, seams.cpp) ------------------------------------

// A new address object with one reference.
IDirectPlay8Address* NewAddress();
// Provider TCP/IP, "hostname" (dotted) and "port".
IDirectPlay8Address* NewHostAddress(uint32_t ip, uint16_t port);
// Components read through the interface; false when absent or of another type.
bool AddressGuid(IDirectPlay8Address* address, const WCHAR* key, GUID* value);
bool AddressDword(IDirectPlay8Address* address, const WCHAR* key, DWORD* value);
bool AddressText(IDirectPlay8Address* address, const WCHAR* key, std::string* value);

// The adapter GUID of an interface address, and back (false for a GUID that names none).
GUID AdapterGuid(uint32_t ip);
bool AdapterAddress(const GUID& adapter, uint32_t* ip);
HRESULT EnumProviders(const GUID* provider, DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* bufferSize, DWORD* count);
HRESULT ProviderCaps(const GUID* provider, DPN_SP_CAPS* caps);

// The failure seam: true (and the result) when the next call of `call` must fail.
bool TakeFailure(DP8Call call, HRESULT* result);

std::u16string Wide(const std::string& text);
std::string Narrow(const std::u16string& text);
std::string ResultName(HRESULT result);

// --- The engine ----------------------------------------------------------------------------

enum class Role { Peer, Client };

struct Player {
  DPNID id = 0;
  std::u16string name;
  std::vector<uint8_t> data;
  bool local = false;
  bool created = false;       // CREATE_PLAYER is queued: it is in the session
  uint64_t token = 0;         // what its Link must show
  uint64_t link = 0;          // its link's serial (0: the local player, or not linked yet)
  dp8wire::Address address;   // where its link can be reached
  void* context = nullptr;    // the handler's; read and written on the worker only
};
using PlayerRef = std::shared_ptr<Player>;

enum class LinkRole {
  Unknown,   // incoming, nothing said yet
  ToHost,    // ours, to the host (joining, then in the session)
  Joiner,    // on the host: a joiner's, until its Link
  Mesh,      // ours, to a player while joining, until LinkAccepted
  Member,    // a player's link in the session
};

struct Link {
  uint64_t serial = 0;
  ENetPeer* peer = nullptr;
  LinkRole role = LinkRole::Unknown;
  DPNID player = 0;
  dp8wire::Address address;   // the remote end
  bool connected = false;     // ENet's connection is up
  bool goodbye = false;       // it said goodbye: its end is normal
  bool cut = false;           // the cut seam: lost at lostAt
  uint64_t lostAt = 0;
  uint64_t deadline = 0;      // an Unknown link must say something by then; a Joiner be in
  bool indicated = false;     // Joiner: INDICATE_CONNECT let it in
  dp8wire::Hello hello;       // Joiner: its request
  dp8wire::Link claim;        // Unknown: a Link waiting for the host's PlayerAdded
  bool claiming = false;
};

enum class Message {
  Receive,
  CreatePlayer,
  DestroyPlayer,
  ConnectComplete,
  IndicateConnect,
  IndicatedConnectAborted,
  HostMigrate,
  TerminateSession,
  ApplicationDesc,
  PeerInfo,
  EnumQuery,
  EnumResponse,
  AsyncOpComplete,
  ReturnBuffer,
  Fed,  // the DP8Deliver seam
};

// A message waiting for the handler.
struct Pending {
  Message what = Message::Receive;
  uint64_t seq = 0;
  PlayerRef player;
  HRESULT result = DPN_OK;
  DWORD reason = 0;
  DPNHANDLE handle = 0;
  void* userContext = nullptr;
  std::vector<uint8_t> bytes;
  ENetPacket* packet = nullptr;  // Receive: the packet holding the payload
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint64_t link = 0;             // IndicateConnect: the joiner's link
  dp8wire::Desc desc;            // EnumResponse
  dp8wire::Address from;         // EnumResponse: the session; EnumQuery: the asker
  DWORD latency = 0;
  uint32_t query = 0;            // EnumQuery: its id
  int socket = -1;               // EnumQuery: the socket it came on
  IDirectPlay8Address* device = nullptr;  // EnumResponse: one reference, released after delivery
  DWORD messageId = 0;           // Fed
  void* message = nullptr;
  HRESULT* answer = nullptr;
};

struct Enumeration {
  DPNHANDLE handle = 0;
  void* userContext = nullptr;
  GUID application{};
  bool broadcast = true;
  dp8wire::Address target;       // when not broadcast
  std::vector<uint8_t> data;
  DWORD remaining = 0;           // queries still to send (INFINITE: no end)
  DWORD interval = 0;
  DWORD timeout = 0;
  uint64_t nextSend = 0;
  uint64_t lastSend = 0;
  uint64_t endAt = 0;            // 0: not yet known
  uint32_t query = 0;
  IDirectPlay8Address* device = nullptr;  // one reference
  bool cancelled = false;
};

enum class Session { None, Joining, Joined, Terminated };

// Data sent from outside the worker while it flushed such data less than this long ago waits for
// the next flush, at most this long: the first message of a burst goes out at once, the rest of
// the burst shares datagrams.
inline constexpr uint64_t kSendWindowUs = 500;

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  explicit Engine(Role role);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler);
  HRESULT Close();
  // The object's last reference went: close, and deliver nothing more.
  void Release();

  HRESULT EnumServiceProviders(const GUID* provider, DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* bufferSize, DWORD* count);
  HRESULT GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps);
  HRESULT EnumHosts(const DPN_APPLICATION_DESC* application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                    const void* userData, DWORD userDataSize, DWORD count, DWORD interval, DWORD timeout, PVOID userContext,
                    DPNHANDLE* handle);
  HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags);
  HRESULT Connect(const DPN_APPLICATION_DESC* application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                  const void* userData, DWORD userDataSize, void* playerContext, void* asyncContext, DPNHANDLE* handle);
  HRESULT Host(const DPN_APPLICATION_DESC* application, IDirectPlay8Address** devices, DWORD deviceCount,
               void* playerContext);
  HRESULT SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DPNHANDLE* handle, DWORD flags);
  HRESULT SetInfo(const DPN_PLAYER_INFO* info, DPNHANDLE* handle);
  HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size);
  HRESULT EnumPlayers(DPNID* ids, DWORD* count, DWORD flags);
  HRESULT DestroyPeer(DPNID player, const void* data, DWORD size);
  HRESULT GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size);
  HRESULT SetApplicationDesc(const DPN_APPLICATION_DESC* application);
  HRESULT GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count);

  // Seams.
  HRESULT Cut(DPNID player, bool all);
  HRESULT Feed(DWORD messageId, void* message);
  std::vector<std::string> TakeReports();
  std::thread::id WorkerThread();

 private:
  using Lock = std::unique_lock<std::mutex>;

  // engine.cpp: life, the worker, the handler.
  void Run();
  void Wake();
  bool OnWorker() const;
  uint64_t Queue(Pending&& pending);
  void WaitDelivered(Lock& lock, uint64_t seq);
  void Deliver(Pending& pending);
  HRESULT Call(DWORD messageId, void* message);
  void Report(const std::string& line);
  void Teardown();
  void Reset();
  int PollTimeout(uint64_t now) const;
  // Whether a send from another thread must wake the worker now (else it goes out with the next
  // flush, at most kSendWindowUs after the last one).
  bool SendNeedsWake(uint64_t nowUs) const;

  // session.cpp: sessions, links, players and frames.
  bool Bind(IDirectPlay8Address* device, bool hosting, std::string* why);
  bool OpenHost(uint32_t ip, uint16_t port);
  // Everything the worker watches: the links, finding games, the timers.
  void ServiceNetwork();
  // The links alone (ENet's datagrams and acknowledgements), between batches of messages for the
  // handler; the rest waits for the next whole pass, a few milliseconds at most.
  void ServiceLinks();
  void OnConnect(ENetPeer* peer, uint32_t data);
  void OnReceive(ENetPeer* peer, ENetPacket* packet, uint8_t channel);
  void OnDisconnect(ENetPeer* peer, uint32_t data);
  void OnFrame(Link& link, dp8wire::Frame& frame, ENetPacket*& packet);
  void Refuse(Link& link, const std::string& why);
  Link* NewLink(ENetPeer* peer, LinkRole role);
  Link* FindLink(uint64_t serial);
  // Forgets the link; its ENet connection ends after what is queued (with a goodbye first when
  // sayGoodbye).
  void DropLink(Link& link, HRESULT goodbye, bool sayGoodbye);
  void LinkLost(uint64_t serial, bool normal);
  bool Send(Link& link, const dp8wire::Frame& frame);
  void SendToMembers(const dp8wire::Frame& frame, DPNID except);
  void CheckTimers(uint64_t now);
  bool IsHost() const { return localId_ != 0 && hostId_ == localId_; }
  bool InSession() const { return session_ == Session::Joined; }
  size_t CreatedCount() const;
  dp8wire::Desc CurrentDesc() const;
  PlayerRef FindPlayer(DPNID id) const;
  void QueueCreate(const PlayerRef& player);
  void QueueDestroy(const PlayerRef& player, DWORD reason);
  // Host side of a join.
  void OnHello(Link& link, dp8wire::Hello& hello);
  void TakeHello(Link& link);
  void ParkGuess(Link& link);
  HRESULT HelloRefusal(const dp8wire::Hello& hello) const;
  void StartJoin(Link& link);
  void NextJoin();
  void ReleaseGuesses(uint64_t now);
  void FinishIndicate(uint64_t serial, HRESULT answer, void* context, const std::vector<uint8_t>& reply);
  void OnJoinerLink(Link& link, const dp8wire::Link& claim);
  // Joiner side.
  void OnWelcome(Link& link, dp8wire::Welcome& welcome);
  void OnMeshAccepted(Link& link);
  void OnJoined();
  void FailJoin(HRESULT result);
  // Members.
  void OnMemberLink(Link& link, const dp8wire::Link& claim);
  void AcceptMember(Link& link, const PlayerRef& player);
  void OnPlayerAdded(Link& host, dp8wire::PlayerAdded& added);
  void PlayerGone(DPNID id, DWORD reason);
  void HostGone(DWORD reason);
  void BecomeHost();
  void Terminate(HRESULT result, const std::vector<uint8_t>& data);
  void EndNetwork();
  void OnData(Link& link, const dp8wire::Data& data, ENetPacket*& packet);

  // discovery.cpp: finding games.
  bool OpenDiscovery();
  void ServiceDiscovery(int fd);
  void ServiceEnumerations(uint64_t now);
  void OnQuery(const uint8_t* data, size_t size, const dp8wire::Address& from, int fd);
  void Answer(const Pending& query, const void* response, DWORD responseSize);
  void EndEnumeration(Enumeration& e, HRESULT result);
  bool InterceptQuery(ENetHost* host);
  // ENet's hook for every datagram the host receives: the cut seam and queries on the game port.
  static int Intercept(ENetHost* host, ENetEvent* event);

  const Role role_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;

  // Life.
  bool initialized_ = false;
  std::atomic<bool> released_{false};  // read by the worker between messages without the lock
  PVOID context_ = nullptr;
  PFNDPNMESSAGEHANDLER handler_ = nullptr;
  std::thread worker_;
  std::thread::id workerId_;
  // Held by Initialize and by Close from outside the worker, so that they never overlap.
  std::mutex lifecycle_;
  bool stopRequested_ = false;
  bool stopping_ = false;
  int wakeFd_ = -1;
  std::atomic<bool> wakePending_{false};
  std::vector<Pending> pending_;
  std::vector<Pending> handing_;  // the worker's: what it is handing to the handler, without the lock
  uint64_t queued_ = 0;
  uint64_t delivered_ = 0;
  std::deque<std::string> reports_;
  // Data queued in ENet by the callers' threads and not yet flushed, and when the worker last
  // flushed such data: a burst of sends shares datagrams instead of waking the worker for each.
  bool sendsQueued_ = false;
  uint64_t sendFlushedUs_ = 0;
  uint64_t wholePassMs_ = 0;  // when ServiceNetwork last ran

  // The session.
  Session session_ = Session::None;
  ENetHost* host_ = nullptr;
  uint32_t boundIp_ = 0;
  uint16_t boundPort_ = 0;
  IDirectPlay8Address* device_ = nullptr;  // the device the session was made on
  DWORD linkTimeout_ = 0;
  dp8wire::Desc desc_;
  std::u16string password_;  // the session's: the host's own, or the one a joiner was let in with
  DPNID localId_ = 0;
  DPNID hostId_ = 0;
  DPNID successor_ = 0;      // named by the host before it leaves
  DPNID nextId_ = 1;
  std::map<DPNID, PlayerRef> players_;
  std::map<uint64_t, std::unique_ptr<Link>> links_;
  uint64_t nextLink_ = 1;
  std::u16string localName_;
  std::vector<uint8_t> localData_;
  PlayerRef local_;
  bool networkCut_ = false;
  std::set<std::pair<uint32_t, uint16_t>> cutAddresses_;

  // Host side of joins: one at a time, each within the link time-out from its Hello.
  uint64_t joining_ = 0;
  std::deque<uint64_t> waitingJoins_;
  std::deque<uint64_t> guessing_;  // Hellos whose address must wait before its password is checked
  PasswordGuard guard_;

  // Joiner side.
  struct ConnectOp {
    DPNHANDLE handle = 0;
    void* asyncContext = nullptr;
    void* playerContext = nullptr;
    dp8wire::Hello hello;
    uint64_t hostLink = 0;
    bool welcomed = false;
    uint64_t token = 0;
    int meshWaiting = 0;
    std::vector<uint8_t> reply;
    std::vector<Pending> held;  // data from linked players before the host let us in
    bool cancel = false;
    uint64_t deadline = 0;
  } connect_;

  // Finding games.
  int discoveryFd_ = -1;
  int enumFd_ = -1;
  std::vector<Enumeration> enumerations_;
  DPNHANDLE nextHandle_ = 1;
};

// The engine behind a peer or client object (QueryInterface with this IID answers it).
inline constexpr GUID IID_EngineHolder = {0x6A0E2B1F, 0x5E7C, 0x4B7B, {0x9D, 0x33, 0x27, 0x2B, 0x0E, 0xA9, 0x41, 0x55}};
struct EngineHolder {
  virtual std::shared_ptr<Engine> engine() = 0;

 protected:
  ~EngineHolder() = default;
};
std::shared_ptr<Engine> EngineOf(IUnknown* object);

// Factories for CoCreateInstance (com.cpp).
HRESULT CreatePeer(REFIID riid, void** object);
HRESULT CreateClient(REFIID riid, void** object);
HRESULT CreateLobbiedApplication(REFIID riid, void** object);
HRESULT CreateAddress(REFIID riid, void** object);

// The engine's clock: a steady millisecond count; microseconds only for the send window.
uint64_t NowMs();
uint64_t NowUs();

}  // namespace dp8
