// The Skylist listing client over Winsock: the socket, heartbeats, queries and their replies.
#include "toolbox/comm/skyquery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/winsock.h"
#include "toolbox/tbassert.h"

namespace {

// Transmit, SkyHeartbeat, SkyProcess and SkyShutdown compare the record's socket with this value
// to tell whether one is open.
constexpr SOCKET kNoSocket = INVALID_SOCKET;
// "\queryid\4294967295.4294967295" and its NUL: what a packet keeps free for its id.
constexpr size_t kQueryIdRoom = 32;
// A packet's text before its id.
constexpr size_t kDataLimit = SKY_PACKET_LIMIT - kQueryIdRoom;
// SkyInit keeps at most this many characters of the game name, which bounds the heartbeat text
// built in SkyHeartbeat.
constexpr size_t kMaxGameName = 64;

// The keys a query may hold, in the order they are answered.
enum SkyKey { KEY_BASIC, KEY_INFO, KEY_RULES, KEY_PLAYERS, KEY_STATUS, KEY_PACKETS, KEY_ECHO, KEY_SECURE, KEY_COUNT };
// Indexed by SkyKey; each name is looked up in a query as "\name\".
constexpr const char* kKeys[KEY_COUNT] = {"basic", "info", "rules", "players", "status", "packets", "echo", "secure"};

sockaddr_in SocketAddress(SkyAddress a) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(a.port);
  out.sin_addr.s_addr = htonl(a.ip);
  return out;
}

// The test sender takes priority over the socket, so datagrams go to it even when no socket is
// open. With neither a sender nor a socket the result is -1 and nothing leaves, and no caller
// checks the result.
int Transmit(SkyClient* c, const char* data, size_t length, SkyAddress to) {
  if (c->send != nullptr) return c->send(c->sendContext, data, static_cast<int>(length), to);
  if (c->socket == kNoSocket) return -1;
  const sockaddr_in at = SocketAddress(to);
  return sendto(c->socket, data, static_cast<int>(length), 0, reinterpret_cast<const sockaddr*>(&at), sizeof at);
}

// ---- Init's steps ------------------------------------------------------------------------------

bool OpenSocket(SkyClient* c) {
  c->socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  return c->socket != kNoSocket;
}

// The first port of the range that binds; base 0 lets the system choose.
bool BindInRange(SkyClient* c, const char* localAddress, int basePort) {
  // Only where it is told: a client told loopback is reachable from this machine alone.
  ULONG ip = INADDR_ANY;
  // inet_addr already returns network order, so ip goes into sin_addr unchanged. Text that is not
  // a dotted address makes Init fail with SKY_INIT_NO_PORT.
  if (localAddress != nullptr && *localAddress != 0) {
    ip = inet_addr(localAddress);
    if (ip == INADDR_NONE) return false;
  }
  // Tries base, base + 1 and so on for SKY_PORT_RANGE ports, stopping at the top of the port
  // space: base 65500 tries only 65500..65535 before failing.
  for (int i = 0; i < SKY_PORT_RANGE; ++i) {
    const int port = basePort + i;
    if (port > 65535) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<USHORT>(port));
    at.sin_addr.s_addr = ip;
    if (bind(c->socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) return true;
    // Port 0 asks the system to choose, so a failed bind there ends the search instead of moving
    // on to the fixed ports 1, 2 and so on.
    if (basePort == 0) return false;
  }
  return false;
}

// Needed when base 0 let the system choose: queryPort is the port the heartbeat announces, so a
// port read back as 0 counts as failure.
bool ReadPortBack(SkyClient* c) {
  sockaddr_in at{};
  int length = sizeof at;
  if (getsockname(c->socket, reinterpret_cast<sockaddr*>(&at), &length) != 0) return false;
  c->queryPort = ntohs(at.sin_port);
  return c->queryPort != 0;
}

// A dotted address, else (but for the broadcast address) the resolver's first answer.
bool FindMaster(SkyClient* c, const SkyMaster& master) {
  // An empty host fails Init with SKY_INIT_NO_MASTER.
  if (master.host.empty()) return false;
  ULONG ip = inet_addr(master.host.c_str());
  if (ip == INADDR_NONE) {
    // inet_addr gives INADDR_NONE for the broadcast address as well, so without this check that
    // text would fall through to the resolver; here it is refused instead.
    if (master.host == "255.255.255.255") return false;
    // Only the resolver's first address is used. It arrives in network order and is stored in host
    // order below.
    const hostent* found = gethostbyname(master.host.c_str());
    if (found == nullptr || found->h_addr_list[0] == nullptr) return false;
    std::memcpy(&ip, found->h_addr_list[0], sizeof ip);
  }
  c->master.ip = ntohl(ip);
  c->master.port = master.port;
  return true;
}

// ---- replies -----------------------------------------------------------------------------------

void SendPacket(SkyClient* c) {
  // An empty output sends no datagram and uses up no packet number, so an answer that wrote
  // nothing leaves no blank packet.
  if (c->used == 0) return;
  // Packet numbers start again at 1 for each query, because SkyHandleQuery resets them to 0; the
  // second datagram of query 7 ends "\queryid\7.2".
  ++c->packetNumber;
  // AppendWhole keeps used at or below kDataLimit, which leaves at least kQueryIdRoom bytes of the
  // output for this suffix and its NUL.
  const int n = std::snprintf(c->output + c->used, sizeof c->output - c->used, "\\queryid\\%u.%u", c->queryId,
                              c->packetNumber);
  if (n > 0) c->used += static_cast<size_t>(n);
  // The output is emptied whatever the send returns, so the next piece always starts a fresh
  // packet.
  Transmit(c, c->output, c->used, c->replyTo);
  c->used = 0;
  c->output[0] = 0;
}

void AppendWhole(SkyClient* c, const char* text, size_t length) {
  // Sends what is already built before a piece that would carry the packet past kDataLimit.
  // Callers never pass more than kDataLimit, so the piece always fits after that send.
  if (c->used + length > kDataLimit) SendPacket(c);
  std::memcpy(c->output + c->used, text, length);
  c->used += length;
  c->output[c->used] = 0;
}

// The last place at or before `limit` where a key begins (backslashes counted in pairs); 0 when
// there is none past the start.
size_t KeyBoundary(const char* text, size_t length, size_t limit) {
  // last stays 0 when no key starts after index 0 within the limit, and AppendSplit reads 0 as "no
  // boundary".
  size_t last = 0;
  size_t slashes = 0;
  for (size_t i = 0; i < length && i <= limit; ++i) {
    if (text[i] != '\\') continue;
    // Backslashes take turns opening a key and opening its value, so a backslash that has an even
    // count of backslashes before it begins a key. In "\a\1\b\2" with limit 5 they sit at 0, 2, 4
    // and 6; index 4 is the last key start in reach, so the text is cut into "\a\1" and "\b\2".
    if (slashes % 2 == 0 && i > 0) last = i;
    ++slashes;
  }
  return last;
}

// Appends a piece of an answer: a piece that does not fit sends the output first; a piece longer
// than a packet goes in parts cut where a key begins.
void AppendSplit(SkyClient* c, const char* text, size_t length) {
  // With kDataLimit at 1318, a 2000-byte answer whose last key start at or before 1318 lies at
  // 1300 goes out as 1300 bytes, then 700, each sent ahead of the output when it would not fit.
  while (length > kDataLimit) {
    size_t cut = KeyBoundary(text, length, kDataLimit);
    if (cut == 0) cut = kDataLimit;  // one key and value longer than a packet
    AppendWhole(c, text, cut);
    text += cut;
    length -= cut;
  }
  if (length > 0) AppendWhole(c, text, length);
}

void AppendText(SkyClient* c, const char* text) { AppendSplit(c, text, std::strlen(text)); }

void AppendAnswer(SkyClient* c, SkyAnswer answer) {
  if (answer == nullptr) return;
  // The buffer starts zeroed, as SkyAnswer promises, so an answer that writes nothing leaves empty
  // text and adds nothing.
  char piece[SKY_OUTPUT_SIZE] = {};
  answer(piece, sizeof piece, c->user);
  // Forces a terminator even when the callback filled all SKY_OUTPUT_SIZE bytes, so strlen stops
  // inside the buffer.
  piece[sizeof piece - 1] = 0;
  AppendText(c, piece);
}

// The value after "\key\" up to the next backslash; false when the packet lacks the key.
bool FindKey(const char* packet, const char* key, std::string* value) {
  // strstr finds the first "\key\" anywhere in the packet, so a key named twice is answered only
  // once.
  const std::string marker = std::string("\\") + key + "\\";
  const char* at = std::strstr(packet, marker.c_str());
  if (at == nullptr) return false;
  at += marker.size();
  const char* end = std::strchr(at, '\\');
  // The value runs to the next backslash, or to the end of the packet when no backslash follows,
  // and may be empty.
  value->assign(at, end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at));
  return true;
}

void AnswerKey(SkyClient* c, SkyKey key, const std::string& value) {
  const SkyAnswer four[4] = {c->answers.basic, c->answers.info, c->answers.rules, c->answers.players};
  switch (key) {
    case KEY_BASIC:
    case KEY_INFO:
    case KEY_RULES:
    case KEY_PLAYERS:
      AppendAnswer(c, four[key]);
      break;
    case KEY_STATUS:
      // The four answers run together into the current packet and are cut by AppendSplit only
      // where they overflow.
      for (const SkyAnswer a : four) AppendAnswer(c, a);
      break;
    case KEY_PACKETS:
      // Each its own packet; the players' leaves with "\final\".
      for (int i = 0; i < 4; ++i) {
        AppendAnswer(c, four[i]);
        // Sending after each of the first three answers gives each its own datagram. SendPacket
        // skips an empty output, so a missing answer makes no blank packet.
        if (i < 3) SendPacket(c);
      }
      break;
    case KEY_ECHO:
      // An echo longer than SKY_MAX_ECHO is dropped without a word. One that fits goes back under
      // "\echo\" and can still be cut by AppendSplit.
      if (value.size() <= static_cast<size_t>(SKY_MAX_ECHO)) AppendText(c, ("\\echo\\" + value).c_str());
      break;
    default:
      break;
  }
}

// ---- queries -----------------------------------------------------------------------------------

void DrainQueries(SkyClient* c) {
  // A single SkyProcess reads at most SKY_DRAIN_LIMIT datagrams, so a flood cannot hold the game
  // thread; any left wait for the next call.
  for (int n = 0; n < SKY_DRAIN_LIMIT; ++n) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(c->socket, &readable);
    timeval none{0, 0};
    // A zero time-out turns select into a poll, so the loop ends as soon as nothing more is
    // waiting. Winsock ignores select's first argument.
    if (select(0, &readable, nullptr, nullptr, &none) <= 0 || !FD_ISSET(c->socket, &readable)) return;
    char packet[SKY_QUERY_BYTES + 1];
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int got = recvfrom(c->socket, packet, SKY_QUERY_BYTES, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got == SOCKET_ERROR) continue;  // too long or refused: skipped
    packet[got] = 0;
    const SkyAddress sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    // Packets that begin with ';' go to rawPacket ahead of the rate limit, and are dropped when no
    // handler is set; every other packet is a query.
    if (packet[0] == ';') {
      if (c->rawPacket != nullptr) c->rawPacket(c, packet, sender);
      continue;
    }
    // The limit is checked before any parsing, so a refused query costs neither a parse nor a
    // reply.
    if (!SkyAllowQuery(c, sender.ip, GetTickCount())) continue;
    SkyHandleQuery(c, packet, sender);
  }
}

// ---- the transport's client --------------------------------------------------------------------

// The transport's answers for the client's callbacks.
template <int Kind>
void TransportAnswer(char* output, int size, void* user) {
  static_cast<TBComm*>(user)->ListingAnswer(Kind, output, size);
}

void* StartClient(const char* address, const char* gameName, const char* key, const TBCommListingSettings& settings,
                  TBComm* comm) {
  auto* query = new SkyQuery;
  SkyAnswers answers;
  // This fixes the Kind number that ListingAnswer receives for each answer: basic 3, info 1, rules
  // 4, players 2.
  answers.basic = &TransportAnswer<3>;
  answers.info = &TransportAnswer<1>;
  answers.rules = &TransportAnswer<4>;
  answers.players = &TransportAnswer<2>;
  SkyMaster master;
  master.host = settings.master;
  master.port = settings.port;
  master.queriesPerSecond = settings.queriesPerSecond;
  // Base port 0 lets the system choose the query port, and the TBComm becomes the user pointer of
  // every answer. On failure SkyInit has already closed what it opened, and started is still
  // false, so this delete sends no exiting heartbeat.
  if (SkyInit(&query->client, address, 0, gameName, key, answers, comm, master) != SKY_INIT_OK) {
    delete query;
    return nullptr;
  }
  query->started = true;
  return query;
}

void ProcessClient(void* query) { SkyProcess(&static_cast<SkyQuery*>(query)->client); }
// A state change sends a heartbeat with "\statechanged\1" at once instead of waiting for the
// timer.
void ClientStateChanged(void* query) { SkyHeartbeat(&static_cast<SkyQuery*>(query)->client, SKY_STATE_CHANGED); }
void StopClient(void* query) { delete static_cast<SkyQuery*>(query); }

constexpr TBCommListingClient kSkylist = {&StartClient, &ProcessClient, &ClientStateChanged, &StopClient};

}  // namespace

int SkyInit(SkyClient* c, const char* localAddress, int basePort, const char* gameName, const char* key,
            const SkyAnswers& answers, void* user, const SkyMaster& master) {
  *c = SkyClient();
  // The reset above gives retries 1, no socket and no test sender. WSAStartup is matched by
  // WSACleanup in SkyShutdown, under the guard of winsockStarted.
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return SKY_INIT_NO_SOCKET;
  c->winsockStarted = true;
  // assign with position 0 and count kMaxGameName keeps at most the first 64 characters.
  c->gameName.assign(gameName != nullptr ? gameName : "", 0, kMaxGameName);
  c->secretKey = key != nullptr ? key : "";
  c->answers = answers;
  c->user = user;
  c->queriesPerSecond = master.queriesPerSecond;
  int result = SKY_INIT_OK;
  // Each step runs only if the step before it succeeded, and the first failure decides the result.
  // A negative base port fails as SKY_INIT_NO_PORT without any bind attempt.
  if (!OpenSocket(c)) {
    result = SKY_INIT_NO_SOCKET;
  } else if (basePort < 0 || !BindInRange(c, localAddress, basePort) || !ReadPortBack(c)) {
    result = SKY_INIT_NO_PORT;
  } else if (!FindMaster(c, master)) {
    TBErrorMessage("SkyQuery::Init - the listing master \"%s\" cannot be found", master.host.c_str());
    result = SKY_INIT_NO_MASTER;
  }
  // On any failure the socket is closed and Winsock cleaned up. No heartbeat goes out here:
  // SkyProcess sends the first one because heartbeatSent is still false.
  if (result != SKY_INIT_OK) SkyShutdown(c);
  return result;
}

void SkyHeartbeat(SkyClient* c, SkyStateChange change) {
  // A test sender alone is enough, even with no socket.
  if (c->socket == kNoSocket && c->send == nullptr) return;
  char text[160];
  // The text fits: "\heartbeat\" and "\gamename\" take 21 characters, the port at most 10 and the
  // name at most 64, which makes 95; "\statechanged\2" adds 15, so 110 of the 160 bytes.
  int n = std::snprintf(text, sizeof text, "\\heartbeat\\%u\\gamename\\%s", c->queryPort, c->gameName.c_str());
  if (change != SKY_STATE_NONE && n > 0 && static_cast<size_t>(n) < sizeof text)
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\\statechanged\\%d", static_cast<int>(change));
  if (n <= 0) return;
  // snprintf returns the length it would have written, so the sent length is capped at what the
  // buffer actually holds.
  Transmit(c, text, std::min(static_cast<size_t>(n), sizeof text - 1), c->master);
  // The time is recorded even when the send fails, so the next heartbeat waits for its usual
  // interval.
  c->lastHeartbeat = GetTickCount();
  c->heartbeatSent = true;
}

void SkyProcess(SkyClient* c) {
  if (c->socket == kNoSocket) return;
  const DWORD now = GetTickCount();
  // The first call sends a heartbeat, and later ones send another every SKY_HEARTBEAT_MS. The test
  // now < lastHeartbeat catches GetTickCount wrapping past zero and sends one at once.
  if (!c->heartbeatSent || now - c->lastHeartbeat > SKY_HEARTBEAT_MS || now < c->lastHeartbeat) {
    SkyHeartbeat(c, SKY_STATE_NONE);
  } else if (c->retries >= 1 && now - c->lastHeartbeat > SKY_RETRY_MS) {
    SkyHeartbeat(c, SKY_STATE_NONE);
    if (++c->retries > SKY_MAX_RETRIES) c->retries = 0;
  }
  // With no socket the function returned above, so nothing is drained even when a test sender is
  // set.
  DrainQueries(c);
}

void SkyShutdown(SkyClient* c) {
  // The resets to kNoSocket and false make a second call close nothing and skip WSACleanup.
  if (c->socket != kNoSocket) closesocket(c->socket);
  c->socket = kNoSocket;
  if (c->winsockStarted) WSACleanup();
  c->winsockStarted = false;
  // The key goes with the record.
  std::fill(c->secretKey.begin(), c->secretKey.end(), '\0');
  c->secretKey.clear();
}

bool SkyAllowQuery(SkyClient* c, uint32_t ip, DWORD now) {
  SkyClient::Sender* free = nullptr;
  for (SkyClient::Sender& s : c->senders) {
    // A slot expires one second after the first query it counted, and unsigned subtraction keeps
    // this right across a tick wrap. The window does not slide: with queriesPerSecond 2, queries
    // at 0 and 100 ms pass, one at 200 ms is refused, and one at 1000 ms opens the slot again.
    if (s.used && now - s.since >= 1000) s.used = false;  // its second is over
    if (s.used && s.ip == ip) {
      if (s.count >= c->queriesPerSecond) return false;
      ++s.count;
      return true;
    }
    if (!s.used && free == nullptr) free = &s;
  }
  // Every place follows an address that asked within the second: a stranger waits.
  if (free == nullptr || c->queriesPerSecond <= 0) return false;
  *free = SkyClient::Sender{ip, now, 1, true};
  return true;
}

void SkyHandleQuery(SkyClient* c, const char* packet, SkyAddress from) {
  // Each handled query gets a new id, including one dropped below for its challenge.
  ++c->queryId;
  c->packetNumber = 0;
  // Any query ends the 30-second heartbeat repeats.
  c->retries = 0;
  c->used = 0;
  c->output[0] = 0;
  c->replyTo = from;
  // A challenge too long to answer is judged first: such a query gets nothing, not a part of
  // its answer without its end.
  std::string challenge;
  const bool secure = FindKey(packet, kKeys[KEY_SECURE], &challenge);
  // The check comes before any key is answered, so an oversized challenge produces no datagram at
  // all.
  if (secure && challenge.size() > static_cast<size_t>(SKY_MAX_CHALLENGE)) return;
  // Keys are answered in kKeys order whatever order the query names them in; secure is handled
  // last so that "\validate\" follows the answers.
  for (int k = 0; k < KEY_SECURE; ++k) {
    std::string value;
    if (FindKey(packet, kKeys[k], &value)) AnswerKey(c, static_cast<SkyKey>(k), value);
  }
  if (secure) {
    std::vector<uint8_t> bytes(challenge.begin(), challenge.end());
    SkyEncipher(bytes.data(), bytes.size(), reinterpret_cast<const uint8_t*>(c->secretKey.data()), c->secretKey.size());
    AppendText(c, ("\\validate\\" + SkyEncode(bytes.data(), bytes.size())).c_str());
  }
  // "\final\" always closes the reply, so even a query with no known key gets one packet carrying
  // "\final\" and its query id.
  AppendText(c, "\\final\\");
  SendPacket(c);
}

void SkyEncipher(uint8_t* data, size_t length, const uint8_t* key, size_t keyLength) {
  // An empty key leaves the data unchanged.
  if (keyLength == 0) return;
  uint8_t s[256];
  // Key schedule: the 256-entry table starts as the identity, and each entry is swapped with one
  // picked by a running sum of table values and key bytes, reusing the key in cycles.
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + key[k]);
    k = (k + 1) % keyLength;
    std::swap(s[i], s[j]);
  }
  uint8_t x = 0, y = 0;
  for (size_t n = 0; n < length; ++n) {
    // x moves on by the input byte plus one, read before that byte is changed, so the keystream
    // depends on the data as well as on the key.
    x = static_cast<uint8_t>(x + data[n] + 1);
    y = static_cast<uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    data[n] ^= s[static_cast<uint8_t>(s[x] + s[y])];
  }
}

std::string SkyEncode(const uint8_t* data, size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each three input bytes become four characters. A last group of one or two bytes is padded with
  // zero bits, still yields four characters and gets no "=": the single byte 0xFF makes the group
  // 0xFF0000, the indices 63, 48, 0 and 0, and the text "/wAA".
  for (size_t i = 0; i < length; i += 3) {
    const uint32_t group = (static_cast<uint32_t>(data[i]) << 16) |
                           (i + 1 < length ? static_cast<uint32_t>(data[i + 1]) << 8 : 0) |
                           (i + 2 < length ? static_cast<uint32_t>(data[i + 2]) : 0);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3F];
  }
  return out;
}

SkyQuery::~SkyQuery() {
  // started is set only after SkyInit succeeds, so a client that never started sends and closes
  // nothing.
  if (!started) return;
  // The exiting heartbeat has to come before SkyShutdown closes the socket it goes out on.
  SkyHeartbeat(&client, SKY_STATE_EXITING);
  SkyShutdown(&client);
}

const TBCommListingClient* SkyListingClient() { return &kSkylist; }

// Call this after SkyInit, because Init's reset clears send. A null send returns traffic to the
// socket.
void SkySetSender(SkyClient* c, SkySend send, void* context) {
  c->send = send;
  c->sendContext = context;
}
