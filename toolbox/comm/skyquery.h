// The Skylist listing client: a hosted internet game announces itself to the listing master with
// heartbeats ("\heartbeat\<port>\gamename\<name>") and answers the backslash-separated queries
// that arrive on its own UDP port with the game's answers. One Winsock datagram socket, served on
// the game thread: SkyProcess sends what the heartbeat timing asks for, then drains the queries
// waiting on the socket (select with a zero time-out before each recvfrom), never blocking.
//
// Replies are built in an output of SKY_OUTPUT_SIZE bytes and leave as datagrams of at most
// SKY_PACKET_LIMIT bytes, each ending "\queryid\<query>.<packet>"; a long answer is cut only where
// a key begins. A querying address gets at most `queriesPerSecond` queries answered in any second
// (the master's setting); the rest are dropped unread, so that nobody can aim replies at a third
// party.
//
// The transport reaches the client through TBCommListingClient (SkyListingClient): a SkyQuery
// owns a started client; deleting it sends the exiting heartbeat and closes the socket.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32.h"
#include "toolbox/tbcomm.h"

constexpr int SKY_OUTPUT_SIZE = 1400;    // the reply being built, and each answer's room
constexpr int SKY_PACKET_LIMIT = 1350;   // one datagram, "\queryid\..." included
constexpr int SKY_QUERY_BYTES = 255;     // a query is read up to this many bytes
constexpr int SKY_PORT_RANGE = 100;      // Init tries base .. base + 99
constexpr int SKY_MAX_CHALLENGE = 128;   // a longer "\secure\" challenge gets no reply at all
constexpr int SKY_MAX_ECHO = 1350;       // an echo value must be shorter than 1351 characters
constexpr DWORD SKY_RETRY_MS = 30000;    // the first heartbeat's repeat until the first query
constexpr DWORD SKY_HEARTBEAT_MS = 300000;
constexpr uint8_t SKY_MAX_RETRIES = 10;
constexpr int SKY_SENDERS = 64;          // querying addresses the limit follows at once
constexpr int SKY_DRAIN_LIMIT = 256;     // datagrams read by one Process

enum SkyInitResult : int {
  SKY_INIT_OK = 0,
  SKY_INIT_NO_SOCKET = 1,  // no socket could be made
  SKY_INIT_NO_PORT = 2,    // no port of the range could be bound or read back
  SKY_INIT_NO_MASTER = 3,  // the master's host is not set or cannot be found
};

// The heartbeat's "\statechanged\" value.
enum SkyStateChange : int {
  SKY_STATE_NONE = 0,      // a plain heartbeat
  SKY_STATE_CHANGED = 1,   // name, player limit, open flag or lobby data changed
  SKY_STATE_EXITING = 2,   // the game leaves the listing
};

// An IPv4 address and port, both in host order (127.0.0.1 is 0x7F000001).
struct SkyAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// An answer of the game: writes NUL-terminated text into `output` (`size` bytes of room, given
// zeroed).
using SkyAnswer = void (*)(char* output, int size, void* user);
struct SkyAnswers {
  SkyAnswer basic = nullptr;    // "\gamename\..\gamever\.."
  SkyAnswer info = nullptr;     // host name, port, map, type, players, limit, mode
  SkyAnswer rules = nullptr;    // "\timelimit\..\password\.."
  SkyAnswer players = nullptr;  // "\Player_0\..\NumFish_0\..\FishWeight_0\.." ...
};

// Where the listing master is and how many queries an address may have answered in a second.
struct SkyMaster {
  std::string host;  // name or dotted address; empty: nothing is announced
  uint16_t port = TBCOMM_LISTING_PORT;
  int queriesPerSecond = TBCOMM_LISTING_QUERIES_PER_SECOND;
};

// Sends a datagram in place of the socket (the test seam below); returns the bytes sent or -1.
using SkySend = int (*)(void* context, const char* data, int length, SkyAddress to);

// The client record.
struct SkyClient {
  UINT_PTR socket = ~static_cast<UINT_PTR>(0);  // queries arrive and heartbeats leave here
  bool winsockStarted = false;
  std::string gameName;                // at most 64 characters
  std::string secretKey;               // the listing key: enciphers challenges, never shown
  SkyAnswers answers;
  void* user = nullptr;
  bool heartbeatSent = false;
  DWORD lastHeartbeat = 0;             // GetTickCount of the last heartbeat
  uint32_t queryId = 0;                // + 1 per query handled
  uint32_t packetNumber = 0;           // reset per query
  uint32_t queryPort = 0;              // the bound port
  uint8_t retries = 1;                 // 0: no more 30-second repeats
  SkyAddress master;
  void (*rawPacket)(SkyClient* client, const char* packet, SkyAddress from) = nullptr;  // ';' packets
  int queriesPerSecond = TBCOMM_LISTING_QUERIES_PER_SECOND;
  // The per-address limit: who asked lately, since when and how often.
  struct Sender {
    uint32_t ip = 0;
    DWORD since = 0;
    int count = 0;
    bool used = false;
  };
  std::array<Sender, SKY_SENDERS> senders{};
  // The reply being built and where it goes.
  char output[SKY_OUTPUT_SIZE] = {};
  size_t used = 0;
  SkyAddress replyTo;
  SkySend send = nullptr;
  void* sendContext = nullptr;
};

// Opens the socket on `localAddress` (127.0.0.1 binds any address) at the first free port of
// basePort .. basePort + 99 (base 0: the system chooses), reads the port back and finds the
// master. 0 or a SkyInitResult; on failure nothing stays open.
int SkyInit(SkyClient* client, const char* localAddress, int basePort, const char* gameName, const char* key,
            const SkyAnswers& answers, void* user, const SkyMaster& master);
// The heartbeat timing, then the waiting queries.
void SkyProcess(SkyClient* client);
// A heartbeat now, with "\statechanged\<change>" unless SKY_STATE_NONE.
void SkyHeartbeat(SkyClient* client, SkyStateChange change);
// Closes the socket and forgets the record's state.
void SkyShutdown(SkyClient* client);

// One received query (NUL-terminated, at most SKY_QUERY_BYTES) from `from`: the replies leave at
// once. The limit is not applied here (SkyProcess applies it first).
void SkyHandleQuery(SkyClient* client, const char* packet, SkyAddress from);
// Whether a query from `ip` may be answered at `now`; counts it when it may.
bool SkyAllowQuery(SkyClient* client, uint32_t ip, DWORD now);

// The challenge cipher over `data` in place, and the unpadded Base64 of its bytes.
void SkyEncipher(uint8_t* data, size_t length, const uint8_t* key, size_t keyLength);
std::string SkyEncode(const uint8_t* data, size_t length);

// The transport's handle on a started client.
class SkyQuery {
 public:
  SkyQuery() = default;
  SkyQuery(const SkyQuery&) = delete;
  SkyQuery& operator=(const SkyQuery&) = delete;
  // Sends the exiting heartbeat and closes the socket.
  virtual ~SkyQuery();
  SkyClient client;
  bool started = false;
};

// The listing client the DirectPlay transport starts for a listed game: the transport's
// ListingAnswer answers, the master from its listing settings.
const TBCommListingClient* SkyListingClient();

// Test seam: `send` takes every datagram the client sends (heartbeats and replies) in place of
// the socket; null sends through the socket again.
void SkySetSender(SkyClient* client, SkySend send, void* context);
