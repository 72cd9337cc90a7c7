// The DirectPlay 8 transport on the game thread: set-up, hosting, finding and joining games,
// sending, the player list, leaving and the listing client's hooks.
#include "toolbox/comm/tbdplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "toolbox/comm/skyquery.h"
#include "toolbox/tbassert.h"

namespace {

// How long the game thread waits for the lobby's answer before it gives up.
constexpr DWORD kLobbyWaitMs = 10000;
// Session age in milliseconds given to staleAge, both in the constructor and again in SetUp once
// the addresses exist.
constexpr DWORD kStaleSessionMs = 60000;
// Retry interval for EnumHosts; with an INFINITE count and timeout, the enumeration keeps running
// until Leave cancels all asynchronous operations.
constexpr DWORD kEnumRetryMs = 5000;
// PumpListing calls the listing client's process hook only when more than this many milliseconds
// have passed since the last pump.
constexpr DWORD kListingPumpMs = 20;
// Room for player ids in GetPlayerList; if EnumPlayersAndGroups fails, for example when it needs
// more room, playerCount stays 0 and the cached list is returned unchanged.
constexpr int kMaxEnumeratedPlayers = 500;
constexpr char kNamelessGame[] = "this is a GameName Error Game. See TBDPlay::CreateGame";

// Widens byte by byte, taking each byte as unsigned so a high byte such as 0xE9 becomes U+00E9,
// not a negative value. It stops at NUL or after `limit` characters, and a null text gives an
// empty string.
std::u16string WideOf(const char* text, size_t limit) {
  std::u16string wide;
  for (; text != nullptr && *text != 0 && wide.size() < limit; ++text) wide += static_cast<unsigned char>(*text);
  return wide;
}

// A DirectPlay structure read into a buffer of `size` bytes, aligned for it.
template <typename T>
struct Sized {
  // Rounds the byte count up to whole 8-byte words, never below sizeof(T). For example, 13 bytes
  // gives 2 words (16 bytes). The uint64_t storage gives the structure 8-byte alignment.
  explicit Sized(DWORD size) : words((std::max<size_t>(size, sizeof(T)) + 7) / 8) {}
  T* get() { return reinterpret_cast<T*>(words.data()); }
  std::vector<uint64_t> words;
};

// Reads the session's description into `desc`; true when it came, else `hr` says why.
bool FetchApplicationDesc(IDirectPlay8Peer* peer, const GUID& application, Sized<DPN_APPLICATION_DESC>& desc,
                          HRESULT& hr) {
  // Two-call size probe: a null buffer must be answered with BUFFERTOOSMALL and the needed size.
  // Any other answer, success included, returns false with that code in `hr`.
  DWORD size = 0;
  hr = peer->GetApplicationDesc(nullptr, &size, 0);
  if (hr != DPNERR_BUFFERTOOSMALL) return false;
  // Replaces the caller's buffer with one of the reported size. dwSize holds the structure's size,
  // not the buffer's, and the application GUID is filled in before the second call.
  desc = Sized<DPN_APPLICATION_DESC>(size);
  desc.get()->dwSize = sizeof(DPN_APPLICATION_DESC);
  desc.get()->guidApplication = application;
  hr = peer->GetApplicationDesc(desc.get(), &size, 0);
  return SUCCEEDED(hr);
}

}  // namespace

// Drops the references the session holds on the addresses the host answered from and through.
TBCMSessionDP::~TBCMSessionDP() {
  if (sender != nullptr) sender->Release();
  if (device != nullptr) device->Release();
}

// A null game name or key becomes empty. hasListingKey is set only for a non-empty key, which
// StartListing requires.
TBDPlay::TBDPlay(const GUID& app, const char* game, const char* key)
    : application(app), gameName(game != nullptr ? game : ""), listingKey(key != nullptr ? key : ""),
      hasListingKey(key != nullptr && *key != 0) {
  staleAge = kStaleSessionMs;
  // The listing hooks come from SkyListingClient. Every use below checks the table and the
  // individual hook for null before calling it.
  listing = SkyListingClient();
  // CoUninitialize runs in the destructor only when this call succeeded, which keeps the two calls
  // balanced.
  comInitialised = SUCCEEDED(CoInitialize(nullptr));
}

TBDPlay::~TBDPlay() {
  // Close waits for the handler, so the lock is not held around it.
  Leave();
  // Peer and client are released only after Leave has closed them, then nulled so Object returns
  // nothing.
  if (peer != nullptr) peer->Release();
  if (client != nullptr) client->Release();
  peer = nullptr;
  client = nullptr;
  if (device != nullptr) device->Release();
  if (host != nullptr) host->Release();
  // The lobbied application is closed before its last release.
  if (lobbied != nullptr) {
    lobbied->Close(0);
    lobbied->Release();
  }
  if (connectEvent != nullptr) CloseHandle(connectEvent);
  if (lobbyEvent != nullptr) CloseHandle(lobbyEvent);
  if (comInitialised) CoUninitialize();
}

// Prefers the peer; the client is returned only in client mode, when no peer exists.
IUnknown* TBDPlay::Object() const {
  if (peer != nullptr) return peer;
  return client;
}

// ---------------------------------------------------------------------------------------------
// Set-up

int TBDPlay::SetUp(int transportKind, const char* playerName, const char* playerDescription, int clientMode) {
  // clientMode 0 builds a peer and sets its player info; any other value builds a client, and
  // player info is not sent here.
  HRESULT hr;
  if (clientMode == 0) {
    hr = CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                          reinterpret_cast<void**>(&peer));
    if (FAILED(hr)) {
      TBErrorMessage("TBDPlay - CoCreateInstance Returned %d", static_cast<int>(hr));
      return hr;
    }
    if (FAILED(hr = InitialisePeer())) return hr;
    SetPlayerInfo(playerName, playerDescription);
  } else {
    hr = CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Client,
                          reinterpret_cast<void**>(&client));
    if (FAILED(hr)) {
      TBErrorMessage("TBDPlay - CoCreateInstance Returned %d", static_cast<int>(hr));
      return hr;
    }
    if (FAILED(hr = InitialisePeer())) return hr;
  }

  // The lock is dropped before EnumProviders, because ListProviders takes it itself.
  bool none;
  {
    TBLock held(lock);
    none = providers.empty();
  }
  if (none) EnumProviders();
  {
    TBLock held(lock);
    // With no provider at all, set-up stops early and reports 0, leaving the lobby and addresses
    // unmade.
    if (providers.empty()) return 0;
  }
  // Any transport kind other than DirectPlay is refused, but only after the provider list has been
  // checked.
  if (transportKind != TBCOMM_DIRECTPLAY) return TBCOMM_REFUSED;
  // The list is rebuilt as TCP/IP adapters: with a provider GUID, ListProviders records each
  // entry's GUID as an adapter of that provider.
  ClearProviders();
  ListProviders(&CLSID_DP8SP_TCPIP);

  // No matching adapter is reported, then returns 0, so the caller cannot tell this apart from
  // success.
  const int chosen = ChooseAdapter();
  if (chosen < 0) {
    TBErrorMessage("TBDPlay - CoCreateInstance Returned %d", 0);
    return 0;
  }
  // Copied under the lock, so later changes to the providers list cannot alter the entry while
  // set-up reads it.
  TBCMProvider entry;
  {
    TBLock held(lock);
    entry = providers[static_cast<size_t>(chosen)];
  }

  hr = CoCreateInstance(CLSID_DirectPlay8LobbiedApplication, nullptr, CLSCTX_INPROC_SERVER,
                        IID_IDirectPlay8LobbiedApplication, reinterpret_cast<void**>(&lobbied));
  if (FAILED(hr)) {
    TBErrorMessage("DirectPlay Lobby creation failed with %0X", static_cast<unsigned>(hr));
    return hr;
  }
  // Auto-reset events, created unsignalled, so each wait consumes a single signal.
  connectEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  lobbyEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);

  // MakeAddress returns 0 or the failing HRESULT. On a SetSP failure, the address it made stays in
  // the member and is released by the destructor.
  if ((hr = MakeAddress(&device, "DirectPlay Device Address creation failed with %0X",
                        "DirectPlay Device Address Set Service Provider failed with %0X")) != 0)
    return hr;
  // The device address is bound to the chosen adapter only when one was recorded. The host address
  // carries just the provider until Connect adds a host name.
  if (entry.hasAdapter) device->SetDevice(&entry.adapter);
  if ((hr = MakeAddress(&host, "DirectPlay Host Address creation failed with %0X",
                        "DirectPlay Host Address Set Service Provider failed with %0X")) != 0)
    return hr;

  serviceProvider = entry.provider;
  staleAge = kStaleSessionMs;

  // A non-zero lobbyConnection after Initialize means the lobby launched the game; otherwise
  // set-up ends here with 0.
  hr = lobbied->Initialize(this, &TBDPlay::LobbyHandler, &lobbyConnection, 0);
  if (FAILED(hr)) return hr;
  if (lobbyConnection == 0) return 0;
  // Launched by a lobby: its connect message comes on the lobby's thread.
  if (WaitForSingleObject(lobbyEvent, kLobbyWaitMs) != WAIT_OBJECT_0) {
    TBErrorMessage("TBDPlay - the lobby did not answer within %u ms", static_cast<unsigned>(kLobbyWaitMs));
    return DPNERR_TIMEDOUT;
  }
  // When launched by a lobby, the session's name and player limit are taken from the current
  // application description.
  return ReadApplicationDesc();
}

HRESULT TBDPlay::InitialisePeer() {
  // Initialisation runs once; Leave clears the flag, so the next operation after a Close
  // initialises the object again.
  if (initialised.load()) return DPN_OK;
  // Without a peer or a client this returns E_FAIL.
  HRESULT hr = E_FAIL;
  if (peer != nullptr)
    hr = peer->Initialize(this, &TBDPlay::MessageHandler, 0);
  else if (client != nullptr)
    hr = client->Initialize(this, &TBDPlay::MessageHandler, 0);
  if (SUCCEEDED(hr)) initialised = true;
  return hr;
}

int TBDPlay::MakeAddress(IDirectPlay8Address** address, const char* creationFailure, const char* providerFailure) {
  HRESULT hr = CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Address,
                                reinterpret_cast<void**>(address));
  if (FAILED(hr)) {
    TBErrorMessage(creationFailure, static_cast<unsigned>(hr));
    return hr;
  }
  hr = (*address)->SetSP(&CLSID_DP8SP_TCPIP);
  if (FAILED(hr)) {
    TBErrorMessage(providerFailure, static_cast<unsigned>(hr));
    return hr;
  }
  return 0;
}

int TBDPlay::EnumProviders() {
  {
    TBLock held(lock);
    // Enumerates only into an empty list; a null GUID asks for every service provider.
    if (!providers.empty()) return 0;
  }
  return ListProviders(nullptr);
}

int TBDPlay::ListProviders(const GUID* provider) {
  DWORD size = 0, count = 0;
  HRESULT hr = E_FAIL;
  std::vector<uint64_t> buffer;
  // The first pass has no buffer and learns the size. Only BUFFERTOOSMALL leads to a second pass
  // with a buffer of that many bytes rounded up to 8-byte words.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto* entries = buffer.empty() ? nullptr : reinterpret_cast<DPN_SERVICE_PROVIDER_INFO*>(buffer.data());
    if (peer != nullptr)
      hr = peer->EnumServiceProviders(provider, nullptr, entries, &size, &count, 0);
    else if (client != nullptr)
      hr = client->EnumServiceProviders(provider, nullptr, entries, &size, &count, 0);
    if (hr != DPNERR_BUFFERTOOSMALL) break;
    buffer.assign((size + 7) / 8, 0);
  }
  if (FAILED(hr)) {
    TBErrorMessage("Gag me with a spoon, Enum Transports failed with code, %oX", static_cast<unsigned>(hr));
    return hr;
  }
  const auto* entries = reinterpret_cast<const DPN_SERVICE_PROVIDER_INFO*>(buffer.data());
  TBLock held(lock);
  // The empty-buffer check covers a first pass that did not ask for room, when no entries were
  // read.
  for (DWORD i = 0; i < count && !buffer.empty(); ++i) {
    TBCMProvider p;
    // When listing one provider's adapters, every entry keeps that provider's GUID, and the
    // entry's own GUID becomes its adapter.
    p.provider = provider != nullptr ? *provider : entries[i].guid;
    if (provider != nullptr) {
      p.adapter = entries[i].guid;
      p.hasAdapter = true;
    }
    // The kind follows the provider GUID, so every adapter listed under TCP/IP counts as TCPIP.
    p.kind = p.provider == CLSID_DP8SP_TCPIP ? TBCMProvider::TCPIP
             : p.provider == CLSID_DP8SP_IPX ? TBCMProvider::IPX
                                             : TBCMProvider::OTHER;
    if (entries[i].pwszName != nullptr) {
      char name[260];
      TBCommWideToText(name, entries[i].pwszName, sizeof name);
      p.name = name;
    }
    providers.push_back(p);
  }
  return 0;
}

// The first TCP/IP adapter whose name holds the local address (any, when it is private).
int TBDPlay::ChooseAdapter() {
  bool isPrivate = true;
  const char* text = GetLocalAddress(&isPrivate);
  // For a private or unknown address the search text is empty, and find of an empty string matches
  // at position 0, so the first TCP/IP entry is chosen.
  const std::string address = (text != nullptr && !isPrivate) ? text : "";
  TBLock held(lock);
  for (size_t i = 0; i < providers.size(); ++i)
    if (providers[i].kind == TBCMProvider::TCPIP && providers[i].name.find(address) != std::string::npos)
      return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Finding, hosting and joining games

int TBDPlay::StartEnumeration() {
  // Re-initialises after a Leave. The returned capabilities are not used, and the handle is kept
  // in enumHandle.
  HRESULT hr = InitialisePeer();
  if (FAILED(hr)) return hr;
  DPN_SP_CAPS caps = {};
  caps.dwSize = sizeof caps;
  DPN_APPLICATION_DESC desc = {};
  desc.dwSize = sizeof desc;
  desc.guidApplication = application;
  if (peer != nullptr) {
    peer->GetSPCaps(&serviceProvider, &caps, 0);
    hr = peer->EnumHosts(&desc, host, device, nullptr, 0, INFINITE, kEnumRetryMs, INFINITE, nullptr, &enumHandle, 0);
  } else if (client != nullptr) {
    client->GetSPCaps(&serviceProvider, &caps, 0);
    hr = client->EnumHosts(&desc, host, device, nullptr, 0, INFINITE, kEnumRetryMs, INFINITE, nullptr, &enumHandle, 0);
  } else {
    return -1;
  }
  return FAILED(hr) ? hr : 0;
}

int TBDPlay::GetSessions(TBCMSessionEntry* entries, int count, uint32_t) {
  // Stale sessions are dropped first, and enumeration is started only when it is not already
  // running; Leave clears that flag.
  DropStaleSessions(false);
  int result = 0;
  if (!enumerating.load()) {
    result = StartEnumeration();
    if (result == 0) enumerating = true;
  }
  // A null or empty array still starts enumeration and returns its result.
  if (entries == nullptr || count <= 0) return result;
  TBLock held(lock);
  int written = 0;
  for (const auto& listed : sessions) {
    if (written == count) break;
    // The cast relies on every session in the list being a TBCMSessionDP.
    const auto& s = static_cast<const TBCMSessionDP&>(*listed);
    TBCMSessionEntry& e = entries[written++];
    e = TBCMSessionEntry();
    // snprintf truncates a name that is too long for the entry and always terminates it.
    std::snprintf(e.name, sizeof e.name, "%s", s.name.c_str());
    e.passwordRequired = s.passwordRequired ? 1 : 0;
    e.currentPlayers = s.desc.dwCurrentPlayers;
    e.maxPlayers = s.desc.dwMaxPlayers;
  }
  // Slots beyond the listed sessions are reset to defaults, so the caller never reads stale
  // entries.
  for (int i = written; i < count; ++i) entries[i] = TBCMSessionEntry();
  return result;
}

int TBDPlay::Connect(const char* hostName) {
  if (hostName == nullptr || *hostName == 0) return -1;
  if (host == nullptr) return -1;
  const std::u16string wide = WideOf(hostName, 260);
  // The length in bytes includes the terminator; for "abc" it is 2 * 3 + 2 = 8.
  const HRESULT hr = host->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(), static_cast<DWORD>(2 * wide.size() + 2),
                                        DPNA_DATATYPE_STRING);
  if (FAILED(hr)) return hr;
  // Enumeration restarts with the host address now naming that host, whether or not one was
  // already running.
  return StartEnumeration();
}

int TBDPlay::Join(const char* name, const char* joinPassword, uint32_t) {
  // Joining needs a peer; a client object cannot join here.
  if (name == nullptr || peer == nullptr) return -1;
  DPN_APPLICATION_DESC desc;
  std::u16string wideName;
  IDirectPlay8Address* sender = nullptr;
  IDirectPlay8Address* adapter = nullptr;
  {
    // Copies under the lock: the handler may drop the session while the connect starts.
    TBLock held(lock);
    // The name must match exactly; the first session with that name is used.
    const auto it = std::find_if(sessions.begin(), sessions.end(),
                                 [&](const std::unique_ptr<TBCMSession>& s) { return s->name == name; });
    if (it == sessions.end()) return -1;
    const auto& s = static_cast<const TBCMSessionDP&>(**it);
    desc = s.desc;
    wideName = s.wideName;
    sender = s.sender;
    adapter = s.device;
    // The extra references keep both addresses alive after the lock is released, even if the
    // handler drops the session.
    if (sender != nullptr) sender->AddRef();
    if (adapter != nullptr) adapter->AddRef();
  }
  if (connectEvent != nullptr) ResetEvent(connectEvent);
  InitialisePeer();
  const std::u16string widePassword = WideOf(joinPassword, 255);
  // The copied description's text pointers are re-aimed at locals that live until Connect returns.
  // A null password sends none, but an empty one sends an empty string.
  desc.pwszPassword = joinPassword != nullptr ? const_cast<WCHAR*>(widePassword.c_str()) : nullptr;
  desc.pwszSessionName = wideName.data();
  // The outcome may come before Connect returns: the status is set first.
  connectionStatus = 1;
  DPNHANDLE handle = 0;
  const HRESULT hr = peer->Connect(&desc, sender, adapter, nullptr, nullptr, nullptr, 0, nullptr, this, &handle,
                                   DPNCONNECT_OKTOQUERYFORADDRESSING);
  if (sender != nullptr) sender->Release();
  if (adapter != nullptr) adapter->Release();
  // A failed start returns the status to 0 and gives back the HRESULT.
  if (FAILED(hr)) {
    connectionStatus = 0;
    return hr;
  }
  return 0;
}

int TBDPlay::CreateGame(const char* name, const char* gamePassword, int limit, uint32_t) {
  // The limit is stored even when hosting is refused below.
  maxPlayers = limit;
  if (client != nullptr) {
    TBErrorMessage("Client version not suported yet!");
    return -1;
  }
  if (peer == nullptr) return -1;
  InitialisePeer();
  gameOpen = true;
  // A null name hosts under the fixed kNamelessGame text, and the stored session name is then left
  // unchanged.
  std::u16string wideName = WideOf(name != nullptr ? name : kNamelessGame, 260);
  std::u16string widePassword = WideOf(gamePassword, 255);
  DPN_APPLICATION_DESC desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DPNSESSION_MIGRATE_HOST;
  desc.pwszSessionName = wideName.data();
  // Any non-null password, even an empty one, makes the session require a password.
  if (gamePassword != nullptr) {
    desc.pwszPassword = widePassword.data();
    desc.dwFlags |= DPNSESSION_REQUIREPASSWORD;
  }
  SetPasswordText(gamePassword);
  desc.guidApplication = application;
  // A negative limit becomes 0.
  desc.dwMaxPlayers = static_cast<DWORD>(std::max(limit, 0));
  IDirectPlay8Address* devices[1] = {device};
  const HRESULT hr = peer->Host(&desc, device != nullptr ? devices : nullptr, device != nullptr ? 1 : 0, nullptr,
                                nullptr, nullptr, DPNHOST_OKTOQUERYFORADDRESSING);
  bool isPrivate = true;
  // Called only to learn whether the local address is private; on success, listing starts just for
  // a public address.
  GetLocalAddress(&isPrivate);
  if (hr == DPN_OK) {
    if (!isPrivate) StartListing();
    DropStaleSessions(true);
    connectionStatus = 1;
    if (name != nullptr) SetSessionNameText(name);
  }
  return hr;
}

int TBDPlay::Leave() {
  // Cleared first, so a TERMINATE_SESSION already seen does not cause a second leave.
  leavePending = false;
  HRESULT result = 0;
  if (peer != nullptr) {
    // Cancelling everything before Close stops the endless host enumeration started by
    // StartEnumeration.
    peer->CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS);
    result = peer->Close(0);
  } else if (client != nullptr) {
    result = client->Close(0);
  }
  // Resetting these flags makes the next enumeration or connect initialise and enumerate afresh.
  initialised = false;
  enumerating = false;
  connectionStatus = 0;
  if (connectEvent != nullptr) ResetEvent(connectEvent);
  ClearProviders();
  ClearMessages();
  DropStaleSessions(true);
  {
    TBLock held(lock);
    lobby.Clear();
  }
  StopListing();
  // The game is reported as open again after leaving.
  gameOpen = true;
  return result;
}

// The leave a TERMINATE_SESSION asked for, on the game thread; what the lobby queue holds (the
// "Session Lost" record among it) stays for the game to read.
void TBDPlay::RunPendingLeave() {
  // exchange lets only one caller run the leave for a given request.
  if (!leavePending.exchange(false)) return;
  TBCMQueue kept;
  {
    TBLock held(lock);
    while (TBCMMsg* msg = lobby.PopFront()) kept.Append(msg);
  }
  Leave();
  TBLock held(lock);
  while (TBCMMsg* msg = kept.PopFront()) lobby.Append(msg);
}

// ---------------------------------------------------------------------------------------------
// Players

int TBDPlay::SetPlayerInfo(const char* name, const char* description) {
  // With neither object present, nothing is sent and 0 is returned.
  if (peer == nullptr && client == nullptr) return 0;
  InitialisePeer();
  DPN_PLAYER_INFO info = {};
  info.dwSize = sizeof info;
  std::u16string wideName;
  std::string data;
  if (name != nullptr) {
    info.dwInfoFlags |= DPNINFO_NAME;
    wideName = WideOf(name, 260);
    info.pwszName = wideName.data();
  }
  if (description != nullptr) {
    info.dwInfoFlags |= DPNINFO_DATA;
    data = description;
    info.pvData = data.data();
    // The description is sent as bytes with its NUL; "ab" gives 3 bytes.
    info.dwDataSize = static_cast<DWORD>(data.size() + 1);
  }
  // The SYNC flags keep the call from returning until it is done, so the stack buffers outlive it.
  if (peer != nullptr) return peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
  return client->SetClientInfo(&info, nullptr, nullptr, DPNSETCLIENTINFO_SYNC);
}

bool TBDPlay::IsHost(uint32_t id) {
  if (peer == nullptr) return false;
  // An id of 0 means this player's own id.
  if (id == 0) id = ownId.load();
  DWORD size = 0;
  if (peer->GetPeerInfo(id, nullptr, &size, 0) != DPNERR_BUFFERTOOSMALL) return false;
  Sized<DPN_PLAYER_INFO> info(size);
  info.get()->dwSize = sizeof(DPN_PLAYER_INFO);
  if (FAILED(peer->GetPeerInfo(id, info.get(), &size, 0))) return false;
  return (info.get()->dwPlayerFlags & DPNPLAYER_HOST) != 0;
}

int TBDPlay::GetPlayerList(std::vector<TBCommPlayer>* out) {
  if (peer == nullptr) {
    TBLock held(lock);
    if (out != nullptr) *out = players;
    return 0;
  }
  std::vector<DPNID> ids(kMaxEnumeratedPlayers);
  DWORD count = kMaxEnumeratedPlayers;
  TBLock held(lock);
  playerCount = 0;
  // Every cached player is marked absent; only ids DirectPlay still reports are marked present and
  // kept.
  for (TBCommPlayer& p : players) p.present = 0;
  const HRESULT hr = peer->EnumPlayersAndGroups(ids.data(), &count, DPNENUM_PLAYERS);
  if (SUCCEEDED(hr)) {
    playerCount = static_cast<int>(count);
    for (TBCommPlayer& p : players)
      p.present = std::find(ids.begin(), ids.begin() + count, p.id) != ids.begin() + count ? 1 : 0;
    // The cached list only shrinks here. A player enumerated but never cached is not added, which
    // shows up as a size mismatch and an error message.
    std::erase_if(players, [](const TBCommPlayer& p) { return p.present == 0; });
    if (players.size() != count) TBErrorMessage("Player lists out of Sync");
  }
  if (out != nullptr) *out = players;
  return hr;
}

int TBDPlay::RemovePlayer(uint32_t id) {
  {
    TBLock held(lock);
    // An id missing from the cached list is ignored, with result 0.
    if (FindPlayer(id) == nullptr) return 0;
  }
  // Only the host removes players. The local entry is erased before DestroyPeer, whose result is
  // not checked.
  if (IsHost(ownId.load())) {
    ErasePlayer(id);
    peer->DestroyPeer(id, nullptr, 0, 0);
  }
  return 0;
}

int64_t TBDPlay::GetMyId() {
  const uint32_t known = ownId.load();
  // A cached non-zero id is returned without taking the lock.
  if (known != 0) return known;
  TBLock held(lock);
  // Otherwise the first player marked as not remote is taken as this one and cached.
  for (const TBCommPlayer& p : players)
    if (p.remote == 0) {
      ownId = p.id;
      return p.id;
    }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Messages

int TBDPlay::Send(uint32_t to, uint32_t type, const void* body, uint32_t length, bool guaranteed) {
  if (peer == nullptr && client == nullptr) return -1;
  // Sending waits until this player's id is known.
  if (GetMyId() < 0) return TBCOMM_NO_ID;
  // A peer message has a 4-byte header holding the type. A client message has 8 bytes, the type
  // followed by the addressee.
  const uint32_t header = peer != nullptr ? 4 : 8;
  // Rejects lengths whose total would wrap; for example, 0xFFFFFFFE plus 4 exceeds UINT32_MAX.
  if (length > UINT32_MAX - header) return TBCOMM_EMPTY;
  // One buffer per send; DirectPlay copies it.
  std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[length + header]);
  // A failed allocation is reported as TBCOMM_EMPTY, not thrown.
  if (payload == nullptr) return TBCOMM_EMPTY;
  if (header == 4) {
    WritePayload(payload.get(), type, body, length);
  } else {
    // The client's messages name their addressee after the type.
    WritePayload(payload.get() + 4, to, body, length);
    // The type goes into bytes 0 to 3 after WritePayload has put the addressee into bytes 4 to 7.
    for (int i = 0; i < 4; ++i) payload[i] = static_cast<uint8_t>(type >> (8 * i));
  }
  DPN_BUFFER_DESC buffer = {length + header, payload.get()};
  const DWORD flags = DPNSEND_NOLOOPBACK | (guaranteed ? DPNSEND_GUARANTEED : 0);
  // NOLOOPBACK keeps the message from coming back to the sender. Each peer send overwrites
  // sendHandle.
  if (peer != nullptr) return peer->SendTo(to, &buffer, 1, 0, this, &sendHandle, flags);
  return client->Send(&buffer, 1, 0, this, nullptr, flags);
}

void TBDPlay::WritePayload(uint8_t* out, uint32_t type, const void* body, uint32_t length) {
  // Little-endian: type 0x01020304 is written as bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(type >> (8 * i));
  if (length == 0) return;
  if (body != nullptr)
    std::memcpy(out + 4, body, length);
  else
    std::memset(out + 4, 0, length);
}

int TBDPlay::Receive(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t) {
  // A leave asked for by the handler is carried out before the game queue is read.
  RunPendingLeave();
  return ReceiveFrom(messages, TBCOMM_EMPTY, type, sender, buffer, size);
}

int TBDPlay::PeekSize(uint32_t* size) {
  RunPendingLeave();
  if (peer == nullptr && client == nullptr) return -1;
  // The listing client is pumped whenever the game polls for message size.
  const int result = PeekFrom(messages, TBCOMM_EMPTY, size);
  PumpListing();
  return result;
}

int TBDPlay::ReceiveLobby(uint32_t* type, uint32_t* sender, void* buffer, uint32_t* size, uint32_t) {
  RunPendingLeave();
  return ReceiveFrom(lobby, TBCOMM_LOBBY_EMPTY, type, sender, buffer, size);
}

int TBDPlay::PeekLobbySize(uint32_t* size) {
  RunPendingLeave();
  return PeekFrom(lobby, TBCOMM_LOBBY_EMPTY, size);
}

int TBDPlay::ConnectionStatus() {
  if (peer == nullptr && client == nullptr) return -1;
  // Reports -1 before set-up. Otherwise the status is 0 after Leave or a failed join and 1 once a
  // join starts or hosting succeeds.
  return connectionStatus.load();
}

int TBDPlay::SetGameOpen(bool open) {
  gameOpen = open;
  // The open state appears as "Open" or "Closed" in the listing's info answer.
  ListingStateChanged();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The session's description

HRESULT TBDPlay::ReadApplicationDesc() {
  // Only a peer has a session description to read; in client mode this returns 0.
  if (peer == nullptr) return 0;
  Sized<DPN_APPLICATION_DESC> desc(0);
  HRESULT hr;
  if (!FetchApplicationDesc(peer, application, desc, hr)) return hr;
  char name[260] = {};
  if (desc.get()->pwszSessionName != nullptr) TBCommWideToText(name, desc.get()->pwszSessionName, sizeof name);
  SetSessionNameText(name);
  maxPlayers = static_cast<int>(desc.get()->dwMaxPlayers);
  return hr;
}

int TBDPlay::SetSessionName(const char* name) {
  if (peer == nullptr || name == nullptr) return -1;
  Sized<DPN_APPLICATION_DESC> desc(0);
  HRESULT hr;
  if (!FetchApplicationDesc(peer, application, desc, hr)) return hr;
  std::u16string wide = WideOf(name, 260);
  desc.get()->pwszSessionName = wide.data();
  hr = peer->SetApplicationDesc(desc.get(), 0);
  // The stored name and the listing are updated even if SetApplicationDesc failed.
  SetSessionNameText(name);
  ListingStateChanged();
  return hr;
}

int TBDPlay::SetMaxPlayers(int count) {
  if (peer == nullptr) return -1;
  Sized<DPN_APPLICATION_DESC> desc(0);
  HRESULT hr;
  if (!FetchApplicationDesc(peer, application, desc, hr)) return hr;
  // Never below the current count: asking for 2 with 4 players sets 4, and a negative count is
  // first raised to 0.
  desc.get()->dwMaxPlayers = std::max(static_cast<DWORD>(std::max(count, 0)), desc.get()->dwCurrentPlayers);
  hr = peer->SetApplicationDesc(desc.get(), 0);
  ListingStateChanged();
  return hr;
}

// ---------------------------------------------------------------------------------------------
// The listing client

int TBDPlay::SetQueryCallback(TBCommQueryCallback callback) {
  // A null callback is ignored, so one that is set stays set.
  if (callback != nullptr) queryCallback = callback;
  return 0;
}

void TBDPlay::ListingStateChanged() {
  if (listing != nullptr && listingClient != nullptr && listing->stateChanged != nullptr)
    listing->stateChanged(listingClient);
}

// Only a game with a name, a key and a master to report to is listed.
void TBDPlay::StartListing() {
  // This also refuses to start a second listing client while one is running.
  if (listing == nullptr || listing->start == nullptr || gameName.empty() || !hasListingKey) return;
  if (listingSettings.master.empty() || listingClient != nullptr) return;
  const char* text = GetLocalAddress(nullptr);
  const std::string address = text != nullptr ? text : "";
  port = 0;
  IDirectPlay8Address* addresses[2] = {};
  DWORD count = 2;
  // Only the first two local host addresses are read. If more are needed, the call fails and the
  // port stays 0.
  if (peer != nullptr && SUCCEEDED(peer->GetLocalHostAddresses(addresses, &count, 0))) {
    bool found = false;
    for (DWORD a = 0; a < count && a < 2; ++a) {
      DWORD components = 0;
      addresses[a]->GetNumComponents(&components);
      for (DWORD i = 0; i < components && !found; ++i) {
        WCHAR key[256];
        uint8_t value[1024];
        DWORD keyLength = 256, valueSize = sizeof value, dataType = 0;
        if (FAILED(addresses[a]->GetComponentByIndex(i, key, &keyLength, value, &valueSize, &dataType))) continue;
        char narrow[256];
        TBCommWideToText(narrow, key, sizeof narrow);
        // The first component whose key begins with "port" and holds at least 4 bytes supplies the
        // port.
        if (std::strncmp(narrow, "port", 4) == 0 && valueSize >= 4) {
          uint32_t p;
          std::memcpy(&p, value, 4);
          port = p;
          found = true;
        }
      }
      // Each address is released whether or not a port was found in it.
      addresses[a]->Release();
    }
  }
  listingClient = listing->start(address.c_str(), gameName.c_str(), listingKey.c_str(), listingSettings, this);
  lastPump = timeGetTime();
}

void TBDPlay::StopListing() {
  if (listingClient != nullptr && listing != nullptr && listing->stop != nullptr) listing->stop(listingClient);
  // The handle is forgotten even when no stop hook exists.
  listingClient = nullptr;
}

void TBDPlay::PumpListing() {
  if (listingClient == nullptr || listing == nullptr || listing->process == nullptr) return;
  // Unsigned subtraction survives timer wrap: lastPump 0xFFFFFFF0 and now 0x10 give 32 ms, more
  // than 20, so it pumps.
  if (static_cast<DWORD>(timeGetTime() - lastPump) <= kListingPumpMs) return;
  listing->process(listingClient);
  lastPump = timeGetTime();
}

void TBDPlay::ListingAnswer(int answerKind, char* output, int size) {
  if (output == nullptr || size <= 0) return;
  TBLock held(lock);
  // When a callback is set, it writes the whole answer and the built-in fields are skipped.
  if (queryCallback != nullptr) {
    queryCallback(answerKind, output, size);
    return;
  }
  size_t used = strnlen(output, static_cast<size_t>(size));
  // A buffer with no NUL within `size` bytes is left untouched.
  if (used >= static_cast<size_t>(size)) return;
  const auto append = [&](const char* text) {
    const size_t n = std::strlen(text);
    // A piece is refused unless it fits together with its NUL. With size 32 and 20 bytes used, a
    // 12-character piece needs 33 bytes and is refused.
    if (used + n >= static_cast<size_t>(size)) return false;
    std::memcpy(output + used, text, n + 1);
    used += n;
    return true;
  };
  char piece[128];
  // Each info field is tried on its own, so a shorter one may still fit after a longer one was
  // refused.
  if (answerKind == 1) {
    std::snprintf(piece, sizeof piece, "\\numplayers\\%d", playerCount.load());
    append(piece);
    std::snprintf(piece, sizeof piece, "\\maxplayers\\%d", maxPlayers.load());
    append(piece);
    std::snprintf(piece, sizeof piece, "\\gamemode\\%s", gameOpen.load() ? "Open" : "Closed");
    append(piece);
  } else if (answerKind == 2) {
    int index = 0;
    for (const TBCommPlayer& p : players) {
      std::snprintf(piece, sizeof piece, "\\player_%d\\%s", index++, p.description);
      if (!append(piece)) break;
    }
  }
}
