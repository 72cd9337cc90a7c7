// Our DirectPlay 8: peer sessions hosted, found, joined and played over ENet (reliable and
// unreliable UDP), with games found by UDP broadcast on the local network. It offers the
// interfaces, methods, flags, structures, messages and results the transport calls, created with
// CoCreateInstance (platform/com.h): the peer, the client (it enumerates hosts, never hosts or
// joins), the lobbied application (a stand-in that never has a lobby connection) and the address.
//
// Threads. Each initialised peer or client owns one worker thread of its own. Every message of
// that object reaches the handler given to Initialize on that thread, one at a time, in the order
// the events happened (never two at once, never on the caller's thread). The methods may be
// called from any thread, the handler's included. Close from another thread returns after the
// handler has returned from the last message (Close may therefore not be called while holding a
// lock the handler waits for); Close from inside the handler returns at once, and the worker
// delivers what Close caused once the handler returns, then ends. Host returns after the handler
// has seen CREATE_PLAYER for the local player (from inside the handler, that message follows it).
// Buffers in a message (a RECEIVE's data, an ENUM_HOSTS_RESPONSE's description and addresses) are
// valid while the handler runs; the handler duplicates what it keeps.
//
// A session is a full mesh: every player holds a link to every other one; the host admits
// joiners one at a time. What a player may rely on:
// - A joiner's handler gets CREATE_PLAYER for itself (DPNPLAYER_LOCAL), then for every player
//   already in (ids ascending; the host's GetPeerInfo says DPNPLAYER_HOST), then CONNECT_COMPLETE.
//   Every other player gets CREATE_PLAYER for the joiner before anything the joiner sends.
// - The host checks the application GUID (DPNERR_INVALIDAPPLICATION), the instance GUID when the
//   joiner names one (DPNERR_INVALIDINSTANCE), the password of a session with
//   DPNSESSION_REQUIREPASSWORD (DPNERR_INVALIDPASSWORD) and the player limit (DPNERR_SESSIONFULL),
//   then asks its handler (INDICATE_CONNECT); an answer other than DPN_OK reaches the joiner as
//   DPNERR_HOSTREJECTEDCONNECTION. A joiner that cannot reach every player gets
//   DPNERR_PLAYERNOTREACHABLE.
// - DPNSEND_GUARANTEED messages arrive once and in the order each sender sent them; others may be
//   lost, never damaged or duplicated. SendTo copies the payload and returns DPN_OK at once: no
//   SEND_COMPLETE follows. A message goes out at once when the worker has sent none for half a
//   millisecond, else with its next flush, at most half a millisecond later.
//   DPNID_ALL_PLAYERS_GROUP reaches every player, the sender too unless DPNSEND_NOLOOPBACK.
// - A player whose link falls silent is destroyed with DPNDESTROYPLAYERREASON_CONNECTIONLOST
//   within DP8LinkTimeout() and a tenth of it (5.5 seconds unless a test sets it); one that
//   closes, with DPNDESTROYPLAYERREASON_NORMAL; one the host removes with DestroyPeer, with
//   DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER (that player gets TERMINATE_SESSION).
// - When the host goes, in a session with DPNSESSION_MIGRATE_HOST, every machine gets
//   DESTROY_PLAYER for it, then HOST_MIGRATE naming the remaining player with the lowest id, which
//   is the host from then on; in a session with a password it checks joiners against the password
//   it was let in with (a password set after it joined is not sent to it, and a session whose
//   password its host does not know admits no one). Without it the others get TERMINATE_SESSION
//   (DPNERR_HOSTTERMINATEDSESSION when the host closed, DPNERR_CONNECTIONLOST when it was lost),
//   then DESTROY_PLAYER for every player with DPNDESTROYPLAYERREASON_SESSIONTERMINATED.
// - SetApplicationDesc on the host reaches every player, the host too, as APPLICATION_DESC;
//   SetPeerInfo in a session reaches every player as PEER_INFO.
// - Close ends the session for this machine: the handler gets DESTROY_PLAYER for every player,
//   the local one last, with DPNDESTROYPLAYERREASON_NORMAL. Cancelled or closed enumerations end
//   with ASYNC_OP_COMPLETE (DPNERR_USERCANCEL), a cancelled Connect with CONNECT_COMPLETE.
// - The sender of every message and event is the player of the link it came on: a peer cannot
//   speak for another, and only the host's link may add, remove or rename players, change the
//   description or name a new host. A frame that breaks a rule, or that does not decode, closes
//   its link with a report (DP8TakeReports); the session goes on for the others.
//
// Finding games. Hosts listen for enumeration queries on a UDP port they share (6073, the
// "discovery port"; DP8SetDiscoveryPort or the environment variable TIDEWAKE_DP8_DISCOVERY_PORT
// choose another). EnumHosts to a host name asks that machine; without one it broadcasts on every
// IPv4 interface that can, loopback included (127.255.255.255), so a game hosted by another
// process of the same machine is found even where loopback is the only interface. A host name
// on loopback is asked by the loopback broadcast, so every game of this machine answers; another
// host name is asked on its discovery port, where one game of that machine answers (a "port" in
// the host address asks that game's own port instead). EnumHosts sends at once, then every retry
// interval; hosts answer queries for their application GUID or for none.
//
// Addresses: a device address holds the provider (SetSP) and may hold the adapter (SetDevice,
// one of EnumServiceProviders' adapters for CLSID_DP8SP_TCPIP) and a "port" (0: any). Host and
// Connect bind the adapter's address (any address without one; 127.0.0.1 when loopback is the only
// interface) and the port (Host: the first free of 2302 to 2400 without one; Connect: any). A host
// address holds "hostname" (dotted or a name) and "port" (2302 when absent). Adapters are named
// "<interface> - IPv4 - <address>" ("eth0 - IPv4 - 192.168.1.20"), so a name holds the address.
//
// The numeric values of the constants are our own except where callers pass them as numbers.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/handles.h"
#include "platform/win32.h"

// ---------------------------------------------------------------------------------------------
// Identities
inline constexpr GUID CLSID_DirectPlay8Peer = {0x81ECAAAC, 0x0376, 0x4A23, {0x95, 0x0F, 0x17, 0xEE, 0x93, 0x96, 0x62, 0x98}};
inline constexpr GUID CLSID_DirectPlay8Client = {0x87AC1BF7, 0xC8B6, 0x48FF, {0xA8, 0xD4, 0x4A, 0x83, 0xC4, 0x1A, 0xBB, 0x4E}};
inline constexpr GUID CLSID_DirectPlay8LobbiedApplication = {0x09760804, 0x4D60, 0x44EE, {0xA2, 0x4C, 0x0B, 0xB8, 0x7A, 0x4F, 0x87, 0x20}};
inline constexpr GUID CLSID_DirectPlay8Address = {0x2A57BE12, 0xB0FB, 0x4808, {0x83, 0x89, 0x89, 0xD3, 0xCC, 0x92, 0xC0, 0x9D}};
inline constexpr GUID IID_IDirectPlay8Peer = {0x5CF13E19, 0x0238, 0x4087, {0xBE, 0x5F, 0x0E, 0x0A, 0x7A, 0x58, 0x70, 0xE8}};
inline constexpr GUID IID_IDirectPlay8Client = {0x34C79EC4, 0x7399, 0x4689, {0xB5, 0x76, 0x58, 0x9C, 0x5A, 0xFE, 0x97, 0x12}};
inline constexpr GUID IID_IDirectPlay8LobbiedApplication = {0x9CD7F69B, 0xA1BA, 0x4ED9, {0x89, 0xE9, 0x19, 0xF3, 0xC9, 0xA6, 0x5F, 0x34}};
inline constexpr GUID IID_IDirectPlay8Address = {0x15C0A75A, 0x30CB, 0x4809, {0x82, 0xE3, 0x61, 0x54, 0x0B, 0xCB, 0xD4, 0x98}};
// Service providers: TCP/IP is the one offered; IPX is known by name only.
inline constexpr GUID CLSID_DP8SP_TCPIP = {0xBDF2BE95, 0x38E1, 0x4ADE, {0x92, 0x7F, 0xFF, 0xE6, 0x9B, 0x27, 0xC1, 0x13}};
inline constexpr GUID CLSID_DP8SP_IPX = {0xCFFC2D2E, 0x04B8, 0x4032, {0xAD, 0xC0, 0xB1, 0xB2, 0x36, 0x79, 0xCF, 0x3B}};

// ---------------------------------------------------------------------------------------------
// Results
constexpr HRESULT MakeDPNSuccess(DWORD code) { return static_cast<HRESULT>(0x00150000u | code); }
constexpr HRESULT MakeDPNError(DWORD code) { return static_cast<HRESULT>(0x80150000u | code); }
constexpr HRESULT DPN_OK = S_OK;
constexpr HRESULT DPNSUCCESS_PENDING = MakeDPNSuccess(0x0E);
constexpr HRESULT DPNERR_GENERIC = E_FAIL;
constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DPNERR_INVALIDPOINTER = E_POINTER;
constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DPNERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DPNERR_ADDRESSING = MakeDPNError(0x010);
constexpr HRESULT DPNERR_ALREADYCONNECTED = MakeDPNError(0x020);
constexpr HRESULT DPNERR_ALREADYINITIALIZED = MakeDPNError(0x040);
constexpr HRESULT DPNERR_BUFFERTOOSMALL = MakeDPNError(0x100);
constexpr HRESULT DPNERR_CONNECTING = MakeDPNError(0x150);
constexpr HRESULT DPNERR_CONNECTIONLOST = MakeDPNError(0x160);
constexpr HRESULT DPNERR_DOESNOTEXIST = MakeDPNError(0x170);
constexpr HRESULT DPNERR_INVALIDAPPLICATION = MakeDPNError(0x2A0);
constexpr HRESULT DPNERR_INVALIDFLAGS = MakeDPNError(0x2B0);
constexpr HRESULT DPNERR_INVALIDHANDLE = MakeDPNError(0x2C0);
constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = MakeDPNError(0x2D0);
constexpr HRESULT DPNERR_INVALIDINSTANCE = MakeDPNError(0x2E0);
constexpr HRESULT DPNERR_INVALIDOBJECT = MakeDPNError(0x2F0);
constexpr HRESULT DPNERR_INVALIDPASSWORD = MakeDPNError(0x300);
constexpr HRESULT DPNERR_INVALIDPLAYER = MakeDPNError(0x310);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = MakeDPNError(0x410);
constexpr HRESULT DPNERR_HOSTTERMINATEDSESSION = MakeDPNError(0x420);
constexpr HRESULT DPNERR_NOCONNECTION = MakeDPNError(0x500);
constexpr HRESULT DPNERR_NOTALLOWED = MakeDPNError(0x510);
constexpr HRESULT DPNERR_NOTHOST = MakeDPNError(0x530);
constexpr HRESULT DPNERR_PLAYERNOTREACHABLE = MakeDPNError(0x590);
constexpr HRESULT DPNERR_SENDTOOLARGE = MakeDPNError(0x5A0);
constexpr HRESULT DPNERR_SESSIONFULL = MakeDPNError(0x5B0);
constexpr HRESULT DPNERR_TIMEDOUT = MakeDPNError(0x5C0);
constexpr HRESULT DPNERR_UNINITIALIZED = MakeDPNError(0x5D0);
constexpr HRESULT DPNERR_UNSUPPORTED = MakeDPNError(0x5E0);
constexpr HRESULT DPNERR_USERCANCEL = MakeDPNError(0x5F0);

// ---------------------------------------------------------------------------------------------
// Basic types
using DPNID = DWORD;
using DPNHANDLE = DWORD;
constexpr DPNID DPNID_ALL_PLAYERS_GROUP = 0;

// Called on the object's worker thread with the context given to Initialize, a DPN_MSGID_* and
// the matching DPNMSG_* structure.
using PFNDPNMESSAGEHANDLER = HRESULT (*)(PVOID userContext, DWORD messageId, PVOID message);

// Never used by the stand-in: pass null.
struct DPN_SECURITY_DESC;
struct DPN_SECURITY_CREDENTIALS;

// Flags
constexpr DWORD DPNSESSION_MIGRATE_HOST = 0x0004;
constexpr DWORD DPNSESSION_REQUIREPASSWORD = 0x0080;
constexpr DWORD DPNPLAYER_LOCAL = 0x0002;
constexpr DWORD DPNPLAYER_HOST = 0x0004;
constexpr DWORD DPNINFO_NAME = 0x0001;
constexpr DWORD DPNINFO_DATA = 0x0002;
constexpr DWORD DPNSEND_GUARANTEED = 0x0008;
constexpr DWORD DPNSEND_NOLOOPBACK = 0x0020;
constexpr DWORD DPNCONNECT_OKTOQUERYFORADDRESSING = 0x0001;
constexpr DWORD DPNHOST_OKTOQUERYFORADDRESSING = 0x0001;
constexpr DWORD DPNCANCEL_CONNECT = 0x0001;
constexpr DWORD DPNCANCEL_ENUM = 0x0002;
constexpr DWORD DPNCANCEL_ALL_OPERATIONS = 0x8000;
constexpr DWORD DPNSETPEERINFO_SYNC = 0x80000000u;
constexpr DWORD DPNSETCLIENTINFO_SYNC = 0x80000000u;
constexpr DWORD DPNENUM_PLAYERS = 0x0001;
constexpr DWORD DPNLOBBY_REGISTER = 0x0001;

// Why a player was destroyed (DPNMSG_DESTROY_PLAYER::dwReason).
enum DPNDESTROYPLAYERREASON : DWORD {
  DPNDESTROYPLAYERREASON_NORMAL = 1,
  DPNDESTROYPLAYERREASON_CONNECTIONLOST = 2,
  DPNDESTROYPLAYERREASON_SESSIONTERMINATED = 3,
  DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER = 4,
};

// ---------------------------------------------------------------------------------------------
// Structures. dwSize must be the structure's sizeof; a wrong size is DPNERR_INVALIDPARAM.
struct DPN_APPLICATION_DESC {
  DWORD dwSize;
  DWORD dwFlags;                 // DPNSESSION_*
  GUID guidInstance;             // made by Host
  GUID guidApplication;
  DWORD dwMaxPlayers;            // 0: no limit
  DWORD dwCurrentPlayers;
  WCHAR* pwszSessionName;
  WCHAR* pwszPassword;
  PVOID pvReservedData;          // unused
  DWORD dwReservedDataSize;
  PVOID pvApplicationReservedData;  // unused
  DWORD dwApplicationReservedDataSize;
};
using PDPN_APPLICATION_DESC = DPN_APPLICATION_DESC*;

struct DPN_PLAYER_INFO {
  DWORD dwSize;
  DWORD dwInfoFlags;    // DPNINFO_*: which of name and data are given
  WCHAR* pwszName;
  PVOID pvData;
  DWORD dwDataSize;
  DWORD dwPlayerFlags;  // DPNPLAYER_* (read only)
};

struct DPN_SERVICE_PROVIDER_INFO {
  DWORD dwFlags;
  GUID guid;  // the provider, or the adapter when a provider's adapters are listed
  WCHAR* pwszName;
  PVOID pvReserved;
  DWORD dwReserved;
};

struct DPN_SP_CAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwNumThreads;
  DWORD dwDefaultEnumCount;          // EnumHosts with count 0
  DWORD dwDefaultEnumRetryInterval;  // ... with retry interval 0
  DWORD dwDefaultEnumTimeout;        // ... with time-out 0
  DWORD dwMaxEnumPayloadSize;        // user data of a query and of an answer
  DWORD dwBuffersPerThread;
  DWORD dwSystemBufferSize;
};

struct DPN_BUFFER_DESC {
  DWORD dwBufferSize;
  BYTE* pBufferData;
};

// ---------------------------------------------------------------------------------------------
// Messages (the handler's message id and structure)
constexpr DWORD DPN_MSGID_ASYNC_OP_COMPLETE = 0xFFFF0001u;
constexpr DWORD DPN_MSGID_APPLICATION_DESC = 0xFFFF0002u;
constexpr DWORD DPN_MSGID_CONNECT_COMPLETE = 0xFFFF0005u;
constexpr DWORD DPN_MSGID_CREATE_PLAYER = 0xFFFF0007u;
constexpr DWORD DPN_MSGID_DESTROY_PLAYER = 0xFFFF0009u;
constexpr DWORD DPN_MSGID_ENUM_HOSTS_QUERY = 0xFFFF000Au;
constexpr DWORD DPN_MSGID_ENUM_HOSTS_RESPONSE = 0xFFFF000Bu;
constexpr DWORD DPN_MSGID_HOST_MIGRATE = 0xFFFF000Du;
constexpr DWORD DPN_MSGID_INDICATE_CONNECT = 0xFFFF000Eu;
constexpr DWORD DPN_MSGID_INDICATED_CONNECT_ABORTED = 0xFFFF000Fu;
constexpr DWORD DPN_MSGID_RECEIVE = 0xFFFF0011u;
constexpr DWORD DPN_MSGID_PEER_INFO = 0xFFFF0013u;
constexpr DWORD DPN_MSGID_RETURN_BUFFER = 0xFFFF0014u;
constexpr DWORD DPN_MSGID_TERMINATE_SESSION = 0xFFFF0016u;

struct IDirectPlay8Address;
struct IDirectPlay8LobbiedApplication;

// An EnumHosts ended (its count and time-out ran out: DPN_OK; cancelled or closed: DPNERR_USERCANCEL).
struct DPNMSG_ASYNC_OP_COMPLETE {
  DWORD dwSize;
  DPNHANDLE hAsyncOp;
  PVOID pvUserContext;
  HRESULT hResultCode;
};

// The session's description changed; GetApplicationDesc reads the new one.
struct DPNMSG_APPLICATION_DESC {
  DWORD dwSize;
};

// The outcome of Connect: DPN_OK once every player is reached, else why not.
struct DPNMSG_CONNECT_COMPLETE {
  DWORD dwSize;
  DPNHANDLE hAsyncOp;
  PVOID pvUserContext;  // Connect's async context
  HRESULT hResultCode;
  PVOID pvApplicationReplyData;  // what the host's INDICATE_CONNECT answered
  DWORD dwApplicationReplyDataSize;
  DPNID dpnidLocal;  // 0 on failure
};

// A player is in; the handler may set its context, which later messages about it carry.
struct DPNMSG_CREATE_PLAYER {
  DWORD dwSize;
  DPNID dpnidPlayer;
  PVOID pvPlayerContext;
};

struct DPNMSG_DESTROY_PLAYER {
  DWORD dwSize;
  DPNID dpnidPlayer;
  PVOID pvPlayerContext;
  DWORD dwReason;  // DPNDESTROYPLAYERREASON_*
};

// On a host: someone looks for games. Return DPN_OK to answer; pvResponseData (at most
// dwMaxResponseDataSize bytes, kept by the handler until RETURN_BUFFER names pvResponseContext)
// goes with the answer.
struct DPNMSG_ENUM_HOSTS_QUERY {
  DWORD dwSize;
  IDirectPlay8Address* pAddressSender;
  IDirectPlay8Address* pAddressDevice;
  PVOID pvReceivedData;
  DWORD dwReceivedDataSize;
  DWORD dwMaxResponseDataSize;
  PVOID pvResponseData;
  DWORD dwResponseDataSize;
  PVOID pvResponseContext;
};

// A host answered EnumHosts. pAddressSender holds "hostname" and "port" to Connect to.
struct DPNMSG_ENUM_HOSTS_RESPONSE {
  DWORD dwSize;
  IDirectPlay8Address* pAddressSender;
  IDirectPlay8Address* pAddressDevice;
  const DPN_APPLICATION_DESC* pApplicationDescription;  // no password, only the flag
  PVOID pvResponseData;
  DWORD dwResponseDataSize;
  PVOID pvUserContext;  // EnumHosts' context
  DWORD dwRoundTripLatencyMS;
};

struct DPNMSG_HOST_MIGRATE {
  DWORD dwSize;
  DPNID dpnidNewHost;
  PVOID pvPlayerContext;
};

// On the host: a joiner passed the checks. Return DPN_OK to let it in; pvReplyData goes back with
// its CONNECT_COMPLETE (RETURN_BUFFER then names pvReplyContext); pvPlayerContext becomes the
// joiner's context.
struct DPNMSG_INDICATE_CONNECT {
  DWORD dwSize;
  PVOID pvUserConnectData;
  DWORD dwUserConnectDataSize;
  PVOID pvReplyData;
  DWORD dwReplyDataSize;
  PVOID pvReplyContext;
  PVOID pvPlayerContext;
  IDirectPlay8Address* pAddressPlayer;
  IDirectPlay8Address* pAddressDevice;
};

// A joiner let in by INDICATE_CONNECT left before it was created.
struct DPNMSG_INDICATED_CONNECT_ABORTED {
  DWORD dwSize;
  PVOID pvPlayerContext;
};

struct DPNMSG_RECEIVE {
  DWORD dwSize;
  DPNID dpnidSender;
  PVOID pvPlayerContext;
  BYTE* pReceiveData;  // valid while the handler runs
  DWORD dwReceiveDataSize;
  DPNHANDLE hBufferHandle;
};

// A player's name or data changed; GetPeerInfo reads them.
struct DPNMSG_PEER_INFO {
  DWORD dwSize;
  DPNID dpnidPeer;
  PVOID pvPlayerContext;
};

// A buffer the handler lent (an enumeration answer's or a connect reply's) is no longer used.
struct DPNMSG_RETURN_BUFFER {
  DWORD dwSize;
  HRESULT hResultCode;
  PVOID pvBuffer;
  PVOID pvUserContext;
};

// The session is over for this machine.
struct DPNMSG_TERMINATE_SESSION {
  DWORD dwSize;
  HRESULT hResultCode;
  PVOID pvTerminateData;  // DestroyPeer's data
  DWORD dwTerminateDataSize;
};

// ---------------------------------------------------------------------------------------------
// Addresses: an ordered list of named components.
constexpr DWORD DPNA_DATATYPE_STRING = 1;       // WCHAR text; size in bytes with the NUL
constexpr DWORD DPNA_DATATYPE_DWORD = 2;
constexpr DWORD DPNA_DATATYPE_GUID = 3;
constexpr DWORD DPNA_DATATYPE_BINARY = 4;
constexpr DWORD DPNA_DATATYPE_STRING_ANSI = 5;  // 8-bit text; size in bytes with the NUL
inline constexpr WCHAR DPNA_KEY_PROVIDER[] = u"provider";
inline constexpr WCHAR DPNA_KEY_DEVICE[] = u"device";
inline constexpr WCHAR DPNA_KEY_HOSTNAME[] = u"hostname";
inline constexpr WCHAR DPNA_KEY_PORT[] = u"port";

struct IDirectPlay8Address : IUnknown {
  virtual HRESULT Duplicate(IDirectPlay8Address** copy) = 0;
  // The "provider" and "device" components.
  virtual HRESULT SetSP(const GUID* provider) = 0;
  virtual HRESULT SetDevice(const GUID* device) = 0;
  virtual HRESULT GetNumComponents(DWORD* count) = 0;
  // nameLength counts WCHARs with the NUL, bufferSize bytes; when either is too small both are
  // set to what is needed and DPNERR_BUFFERTOOSMALL comes back. DPNERR_DOESNOTEXIST past the end.
  virtual HRESULT GetComponentByIndex(DWORD index, WCHAR* name, DWORD* nameLength, void* buffer, DWORD* bufferSize,
                                      DWORD* dataType) = 0;
  // Adds or replaces. "hostname" and "port" must be text and a DWORD, "provider" and "device" GUIDs.
  virtual HRESULT AddComponent(const WCHAR* name, const void* data, DWORD dataSize, DWORD dataType) = 0;

 protected:
  ~IDirectPlay8Address() = default;
};

// ---------------------------------------------------------------------------------------------
// The peer
struct IDirectPlay8Peer : IUnknown {
  virtual HRESULT Initialize(PVOID userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
  // Without a provider: the providers (TCP/IP). For CLSID_DP8SP_TCPIP: its adapters, one per IPv4
  // interface. The entries and their names are written into `buffer`; *bufferSize too small gives
  // DPNERR_BUFFERTOOSMALL with the size needed.
  virtual HRESULT EnumServiceProviders(const GUID* provider, const GUID* application, DPN_SERVICE_PROVIDER_INFO* buffer,
                                       DWORD* bufferSize, DWORD* count, DWORD flags) = 0;
  virtual HRESULT GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps, DWORD flags) = 0;
  // count, retry interval (ms) and time-out (ms, after the last query) of 0 take the defaults;
  // INFINITE count or time-out asks until cancelled. Returns DPNSUCCESS_PENDING and the handle.
  virtual HRESULT EnumHosts(PDPN_APPLICATION_DESC application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                            PVOID userEnumData, DWORD userEnumDataSize, DWORD enumCount, DWORD retryInterval,
                            DWORD timeOut, PVOID userContext, DPNHANDLE* handle, DWORD flags) = 0;
  // A handle, or 0 with DPNCANCEL_ALL_OPERATIONS, DPNCANCEL_ENUM or DPNCANCEL_CONNECT.
  virtual HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) = 0;
  // Asynchronous: DPNSUCCESS_PENDING, then CONNECT_COMPLETE.
  virtual HRESULT Connect(const DPN_APPLICATION_DESC* application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                          const DPN_SECURITY_DESC* security, const DPN_SECURITY_CREDENTIALS* credentials,
                          const void* userConnectData, DWORD userConnectDataSize, void* playerContext,
                          void* asyncContext, DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT Host(const DPN_APPLICATION_DESC* application, IDirectPlay8Address** devices, DWORD deviceCount,
                       const DPN_SECURITY_DESC* security, const DPN_SECURITY_CREDENTIALS* credentials,
                       void* playerContext, DWORD flags) = 0;
  virtual HRESULT SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeOut, void* asyncContext,
                         DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext, DPNHANDLE* handle, DWORD flags) = 0;
  // A player known but not yet created answers DPNERR_CONNECTING.
  virtual HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) = 0;
  virtual HRESULT EnumPlayersAndGroups(DPNID* ids, DWORD* count, DWORD flags) = 0;
  virtual HRESULT DestroyPeer(DPNID player, const void* destroyData, DWORD destroyDataSize, DWORD flags) = 0;
  // The description and its texts are written into `buffer`.
  virtual HRESULT GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD flags) = 0;
  // Host only: the name, the password and the player limit (not below the players in) change.
  virtual HRESULT SetApplicationDesc(const DPN_APPLICATION_DESC* application, DWORD flags) = 0;
  // Where this machine's session can be reached: provider, "hostname" and "port" each.
  virtual HRESULT GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count, DWORD flags) = 0;
  // No lobby connection ever exists: DPNERR_INVALIDHANDLE.
  virtual HRESULT RegisterLobby(DPNHANDLE connection, IDirectPlay8LobbiedApplication* lobbied, DWORD flags) = 0;
  virtual HRESULT Close(DWORD flags) = 0;

 protected:
  ~IDirectPlay8Peer() = default;
};

// ---------------------------------------------------------------------------------------------
// The client: it finds hosts and keeps its info; Connect answers DPNERR_UNSUPPORTED, so Send and
// GetApplicationDesc answer DPNERR_NOCONNECTION.
struct IDirectPlay8Client : IUnknown {
  virtual HRESULT Initialize(PVOID userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
  virtual HRESULT EnumServiceProviders(const GUID* provider, const GUID* application, DPN_SERVICE_PROVIDER_INFO* buffer,
                                       DWORD* bufferSize, DWORD* count, DWORD flags) = 0;
  virtual HRESULT GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps, DWORD flags) = 0;
  virtual HRESULT EnumHosts(PDPN_APPLICATION_DESC application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                            PVOID userEnumData, DWORD userEnumDataSize, DWORD enumCount, DWORD retryInterval,
                            DWORD timeOut, PVOID userContext, DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) = 0;
  virtual HRESULT Connect(const DPN_APPLICATION_DESC* application, IDirectPlay8Address* host, IDirectPlay8Address* device,
                          const DPN_SECURITY_DESC* security, const DPN_SECURITY_CREDENTIALS* credentials,
                          const void* userConnectData, DWORD userConnectDataSize, void* asyncContext,
                          DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT Send(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeOut, void* asyncContext,
                       DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD flags) = 0;
  virtual HRESULT SetClientInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext, DPNHANDLE* handle, DWORD flags) = 0;
  virtual HRESULT RegisterLobby(DPNHANDLE connection, IDirectPlay8LobbiedApplication* lobbied, DWORD flags) = 0;
  virtual HRESULT Close(DWORD flags) = 0;

 protected:
  ~IDirectPlay8Client() = default;
};

// ---------------------------------------------------------------------------------------------
// The lobbied application: no lobby launches this program, so Initialize answers connection 0
// and no lobby message ever comes.
constexpr DWORD DPL_MSGID_CONNECT = 0x8002;
constexpr DWORD DPLCONNECTSETTINGS_HOST = 0x0001;

struct DPL_CONNECTION_SETTINGS {
  DWORD dwSize;
  DWORD dwFlags;  // DPLCONNECTSETTINGS_HOST
  DPN_APPLICATION_DESC dpnAppDesc;
  IDirectPlay8Address* pdp8HostAddress;
  IDirectPlay8Address** ppdp8DeviceAddresses;
  DWORD cNumDeviceAddresses;
  WCHAR* pwszPlayerName;
};

struct DPL_MESSAGE_CONNECT {
  DWORD dwSize;
  DPNHANDLE hConnectId;
  DPL_CONNECTION_SETTINGS* pdplConnectionSettings;
  PVOID pvLobbyConnectData;
  DWORD dwLobbyConnectDataSize;
  PVOID pvConnectionContext;
};

struct IDirectPlay8LobbiedApplication : IUnknown {
  virtual HRESULT Initialize(PVOID userContext, PFNDPNMESSAGEHANDLER handler, DPNHANDLE* connection, DWORD flags) = 0;
  // DPNERR_INVALIDHANDLE: there is no connection.
  virtual HRESULT GetConnectionSettings(DPNHANDLE connection, DPL_CONNECTION_SETTINGS* settings, DWORD* size,
                                        DWORD flags) = 0;
  virtual HRESULT Close(DWORD flags) = 0;

 protected:
  ~IDirectPlay8LobbiedApplication() = default;
};

// ---------------------------------------------------------------------------------------------
// Test seams. Besides these, platform/netif.h sets the interfaces (adapters, broadcast, binding):
// a list of PlatformLoopbackInterface() alone keeps every socket of a test on loopback.

// The discovery port (0: back to 6073 or the environment's) and the link time-out (0: back to
// 5000 ms); both are read when a session or an enumeration starts.
void DP8SetDiscoveryPort(WORD port);
WORD DP8DiscoveryPort();
void DP8SetLinkTimeout(DWORD milliseconds);
DWORD DP8LinkTimeout();

// The next `count` calls of a kind fail with `result` before doing anything (ConnectOutcome: the
// next Connects start, then complete with `result` without reaching the host).
enum class DP8Call {
  CreateInstance,
  Initialize,
  EnumServiceProviders,
  EnumHosts,
  Host,
  Connect,
  ConnectOutcome,
  SendTo,
  SetPeerInfo,
  GetPeerInfo,
  EnumPlayersAndGroups,
  GetApplicationDesc,
  SetApplicationDesc,
  DestroyPeer,
  GetLocalHostAddresses,
};
void DP8FailCalls(DP8Call call, HRESULT result, int count);
void DP8ClearFailures();

// The network fails under a peer: its link to `player` (CutLink) or all its links and its
// discovery socket (CutNetwork) stop carrying anything either way. Both ends then lose the link
// after the link time-out, as if a cable were pulled.
HRESULT DP8CutLink(IUnknown* object, DPNID player);
HRESULT DP8CutNetwork(IUnknown* object);

// Hands `message` (a DPNMSG_* matching `messageId`) to the object's handler on its worker, after
// what is already waiting, and returns the handler's answer once it has run (from inside the
// handler it runs at once). The stand-in itself takes no notice of it. DPNERR_UNINITIALIZED
// before Initialize.
HRESULT DP8Deliver(IUnknown* object, DWORD messageId, void* message);

// What the object refused or met since the last call, one line each ("refused ...: ..."), oldest
// first (the last 256 are kept). With TIDEWAKE_DEBUG set they also go to standard error.
std::vector<std::string> DP8TakeReports(IUnknown* object);

// The thread that runs the object's handler (a default id while it has none).
std::thread::id DP8WorkerThread(IUnknown* object);
