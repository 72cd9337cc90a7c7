// Sessions: hosting, joining, the links of the mesh, the players and the frames they send.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dplay8/engine.h"
#include "platform/netif.h"

namespace dp8 {

namespace {

using dp8wire::Kind;

constexpr uint32_t kConnectMagic = dp8wire::kConnectData;
constexpr uint32_t kByeMagic = dp8wire::kGoodbyeData;
// Channel 0 carries reliable frames and channel 1 unguaranteed data. OnReceive refuses any frame
// but Data on channel 1.
constexpr size_t kChannels = 2;
constexpr uint8_t kReliable = 0;
constexpr uint8_t kUnreliable = 1;
// The most peers one ENet host keeps. It is also the most targets one SendTo can reach.
constexpr size_t kPeersPerHost = 128;
// Joiners waiting for their turn, at most; and Hellos of one address waiting for its password pause.
constexpr size_t kWaitingJoins = 32;
constexpr size_t kGuessesWaiting = 4;
// When hosting without a port, these ports are tried in order. Bind's error text names the same
// range.
constexpr uint16_t kFirstHostPort = 2302;
constexpr uint16_t kLastHostPort = 2400;
constexpr uint16_t kDefaultConnectPort = 2302;
// Goodbyes and disconnects get this long to go out when a session ends.
constexpr uint64_t kFarewellMs = 500;

// The engine whose ENet host this thread is servicing, for the static Intercept callback. It is
// set only around enet_host_service loops.
thread_local Engine* t_servicing = nullptr;

// ENet keeps the IP in network byte order; dp8wire addresses hold it in host order.
dp8wire::Address AddressOf(const ENetAddress& a) { return {ntohl(a.host), a.port}; }

ENetAddress EnetAddress(uint32_t ip, uint16_t port) {
  ENetAddress a{};
  a.host = htonl(ip);
  a.port = port;
  return a;
}

std::string Describe(const dp8wire::Address& a) { return PlatformAddressText(a.ip) + ":" + std::to_string(a.port); }

// A 64-bit token, never 0. If getrandom does not fill it, a value derived from the clock is used,
// and the loop repeats while the result is 0.
uint64_t Token() {
  uint64_t token = 0;
  while (token == 0) {
    if (getrandom(&token, sizeof token, 0) != static_cast<ssize_t>(sizeof token)) token = NowMs() * 0x9E3779B97F4A7C15ull;
  }
  return token;
}

bool IsNullGuid(const GUID& g) { return g == GUID{}; }

// Compares every unit, so that the time taken says nothing about where a guess went wrong.
bool SamePassword(const std::u16string& a, const std::u16string& b) {
  // Walks to the longer length, padding the shorter string with 0, and ORs every difference
  // together. "ab" against "abc" sets differ from the length check and again from 'c' against the
  // padding.
  const size_t n = std::max(a.size(), b.size());
  unsigned differ = a.size() != b.size() ? 1u : 0u;
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = i < a.size() ? a[i] : 0;
    const char16_t y = i < b.size() ? b[i] : 0;
    differ |= static_cast<unsigned>(x ^ y);
  }
  return differ == 0;
}

// A null text becomes the empty string.
std::u16string TextOf(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// True when every interface is loopback, and also when there are none. Bind then binds to loopback
// instead of any address.
bool OnlyLoopback() {
  for (const PlatformNetInterface& i : PlatformNetInterfaces())
    if (!i.loopback) return false;
  return true;
}

// The ENet minimum and maximum time-outs are both the link time-out. Pings come every tenth of it
// but at least 50 ms apart: 10000 ms gives 1000 ms, and 300 ms gives 50 ms.
void Configure(ENetPeer* peer, DWORD timeout) {
  enet_peer_timeout(peer, 0, timeout, timeout);
  enet_peer_ping_interval(peer, std::max<DWORD>(50, timeout / 10));
}

// Unguaranteed messages are lost only where the network loses them, never to ENet's throttle.
// Once connected: the handshake checks that both ends still have the throttle it offered.
void NeverThrottle(ENetPeer* peer) {
  // A deceleration of 0 keeps ENet's throttle from ever falling.
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

// The address of a host name: dotted, or through the resolver.
bool Resolve(const std::string& name, uint32_t* ip) {
  // Dotted text needs no lookup.
  if (PlatformParseAddress(name, ip)) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // Only IPv4 is asked for, and only the first result is used.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return true;
}

}  // namespace

// --- Binding -----------------------------------------------------------------------------------

bool Engine::OpenHost(uint32_t ip, uint16_t port) {
  const ENetAddress at = EnetAddress(ip, port);
  // Bandwidth limits of 0 leave ENet unlimited.
  ENetHost* h = enet_host_create(&at, kPeersPerHost, kChannels, 0, 0);
  if (h == nullptr) return false;
  // Every datagram reaches Intercept first. When InterceptQuery takes one, Intercept returns 1 and
  // ENet skips it.
  h->intercept = &Engine::Intercept;
  // Room for the largest payload plus the frame's own bytes.
  h->maximumPacketSize = dp8wire::kMaxPayload + 64;
  ENetAddress bound{};
  // A port of 0 lets the system choose, so the real port is read back for boundPort_.
  enet_socket_get_address(h->socket, &bound);
  host_ = h;
  boundIp_ = ip;
  boundPort_ = bound.port;
  return true;
}

// Picks the local address and port from the device. A named provider must be TCP/IP, a named
// adapter gives its own address, and a given port is used as it is. On failure, why gets the
// reason.
bool Engine::Bind(IDirectPlay8Address* device, bool hosting, std::string* why) {
  GUID provider;
  if (device != nullptr && AddressGuid(device, DPNA_KEY_PROVIDER, &provider) && !(provider == CLSID_DP8SP_TCPIP)) {
    *why = "the device names a provider other than TCP/IP";
    return false;
  }
  // On a machine with only loopback interfaces, the bind goes to loopback; otherwise to any
  // address, unless an adapter narrows it below.
  uint32_t ip = OnlyLoopback() ? INADDR_LOOPBACK : INADDR_ANY;
  GUID adapter;
  if (device != nullptr && AddressGuid(device, DPNA_KEY_DEVICE, &adapter) && !AdapterAddress(adapter, &ip)) {
    *why = "the device names an adapter that does not exist";
    return false;
  }
  DWORD port = 0;
  // port stays 0 when the device has none, so a joiner gets a port the system chooses.
  const bool portGiven = device != nullptr && AddressDword(device, DPNA_KEY_PORT, &port);
  // Checked before the cast to uint16_t, which would otherwise wrap 70000 to 4464.
  if (port > 65535) {
    *why = "port " + std::to_string(port) + " is out of range";
    return false;
  }
  // A given port is tried once, even when hosting. A joiner with no port binds to port 0.
  if (portGiven || !hosting) {
    if (OpenHost(ip, static_cast<uint16_t>(port))) return true;
    *why = "cannot bind " + Describe({ip, static_cast<uint16_t>(port)});
    return false;
  }
  for (uint16_t p = kFirstHostPort; p <= kLastHostPort; ++p)
    if (OpenHost(ip, p)) return true;
  *why = "no free port from 2302 to 2400";
  return false;
}

// ENet's intercept hook carries no engine pointer, so the engine comes from t_servicing. Outside a
// servicing loop nothing is intercepted.
int Engine::Intercept(ENetHost* host, ENetEvent*) {
  Engine* engine = t_servicing;
  return engine != nullptr && engine->InterceptQuery(host) ? 1 : 0;
}

// --- Servicing ---------------------------------------------------------------------------------

void Engine::ServiceNetwork() {
  // One pass at a single now: link events first, then both discovery sockets, enumerations, and
  // last the timers.
  const uint64_t now = NowMs();
  wholePassMs_ = now;
  ServiceLinks();
  if (discoveryFd_ >= 0) ServiceDiscovery(discoveryFd_);
  if (enumFd_ >= 0) ServiceDiscovery(enumFd_);
  ServiceEnumerations(now);
  CheckTimers(now);
}

void Engine::ServiceLinks() {
  if (host_ == nullptr) return;
  // This pass flushes what the callers queued.
  if (sendsQueued_) {
    // Cleared so that the next SendTo decides again whether it must wake the worker. The flush
    // time is kept for its SendNeedsWake call.
    sendsQueued_ = false;
    sendFlushedUs_ = NowUs();
  }
  // Set only for this loop, so that Intercept can find the engine.
  t_servicing = this;
  ENetEvent e;
  // A bounded pass: what is left waits for the next one.
  for (int handled = 0; host_ != nullptr && handled < 4096 && enet_host_service(host_, &e, 0) > 0; ++handled) {
    // A handler may end the network: a failed join calls EndNetwork, which sets host_ to null.
    // That is why the loop checks host_ before each service, and it handles at most 4096 events
    // per pass.
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: OnConnect(e.peer, e.data); break;
      case ENET_EVENT_TYPE_RECEIVE: OnReceive(e.peer, e.packet, e.channelID); break;
      case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(e.peer, e.data); break;
      default: break;
    }
  }
  t_servicing = nullptr;
}

void Engine::CheckTimers(uint64_t now) {
  // Serials are gathered first and acted on afterwards, because LinkLost and Refuse erase entries
  // from links_.
  std::vector<uint64_t> lost, silent;
  for (const auto& [serial, link] : links_) {
    // A cut link is lost once lostAt has passed. A link that is not cut but has a deadline has
    // gone silent once the deadline passes.
    if (link->cut && now >= link->lostAt) lost.push_back(serial);
    if (!link->cut && link->deadline != 0 && now >= link->deadline) silent.push_back(serial);
  }
  for (const uint64_t serial : lost) LinkLost(serial, false);
  for (const uint64_t serial : silent) {
    // Looked up again, because an earlier LinkLost or Refuse in this pass may have erased it.
    Link* link = FindLink(serial);
    if (link == nullptr) continue;
    // A joiner past its deadline is told DPNERR_TIMEDOUT and lost. Any other link is refused, with
    // the reason depending on whether it was waiting for an announcement.
    if (link->role == LinkRole::Joiner) {
      Report("gave up on the joiner at " + Describe(link->address) + ": it did not finish in time");
      Send(*link, dp8wire::Goodbye{static_cast<uint32_t>(DPNERR_TIMEDOUT), {}});
      LinkLost(serial, false);
      continue;
    }
    Refuse(*link, link->claiming ? "a Link for a player the host never announced" : "nothing said in time");
  }
  // Parked Hellos whose address pause has ended are checked here.
  ReleaseGuesses(now);
  // A join ends when it is cancelled or when its deadline passes: three link time-outs from
  // Connect, reset to two from the Welcome.
  if (session_ == Session::Joining && (connect_.cancel || now >= connect_.deadline))
    FailJoin(connect_.cancel ? DPNERR_USERCANCEL : DPNERR_TIMEDOUT);
}

// Serials are never reused, so a stale serial finds nothing. peer->data points at the Link so that
// ENet events find it, while links_ owns it.
Link* Engine::NewLink(ENetPeer* peer, LinkRole role) {
  auto link = std::make_unique<Link>();
  link->serial = nextLink_++;
  link->peer = peer;
  link->role = role;
  link->address = AddressOf(peer->address);
  peer->data = link.get();
  Link* raw = link.get();
  links_[raw->serial] = std::move(link);
  return raw;
}

Link* Engine::FindLink(uint64_t serial) {
  const auto it = links_.find(serial);
  return it != links_.end() ? it->second.get() : nullptr;
}

// An unknown id gives a null PlayerRef.
PlayerRef Engine::FindPlayer(DPNID id) const {
  const auto it = players_.find(id);
  return it != players_.end() ? it->second : nullptr;
}

// Only players whose creation was queued count, the local one included. Joiners that have not
// finished do not count.
size_t Engine::CreatedCount() const {
  return static_cast<size_t>(
      std::count_if(players_.begin(), players_.end(), [](const auto& entry) { return entry.second->created; }));
}

dp8wire::Desc Engine::CurrentDesc() const {
  dp8wire::Desc d = desc_;
  d.currentPlayers = static_cast<uint32_t>(CreatedCount());
  return d;
}

// created is set as the message is queued, so counts and lookups see the player at once, before
// the application hears of it.
void Engine::QueueCreate(const PlayerRef& player) {
  player->created = true;
  Pending p;
  p.what = Message::CreatePlayer;
  p.player = player;
  Queue(std::move(p));
}

void Engine::QueueDestroy(const PlayerRef& player, DWORD reason) {
  Pending p;
  p.what = Message::DestroyPlayer;
  p.player = player;
  p.reason = reason;
  Queue(std::move(p));
}

// Every control frame goes reliable on channel 0. A link with no peer, or a failed send, returns
// false, and a packet ENet did not take is freed here.
bool Engine::Send(Link& link, const dp8wire::Frame& frame) {
  if (link.peer == nullptr) return false;
  const std::vector<uint8_t> bytes = dp8wire::Encode(frame);
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet == nullptr) return false;
  if (enet_peer_send(link.peer, kReliable, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

// One packet is shared by every member link except the one for except. Player ids start at 1, so 0
// leaves no one out. If no link took the packet, its count is 0 and it is freed here.
void Engine::SendToMembers(const dp8wire::Frame& frame, DPNID except) {
  const std::vector<uint8_t> bytes = dp8wire::Encode(frame);
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet == nullptr) return;
  for (const auto& [serial, link] : links_)
    if (link->role == LinkRole::Member && link->peer != nullptr && link->player != except)
      enet_peer_send(link->peer, kReliable, packet);
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

// Optionally says goodbye first, but only on a connected link. The peer then ends gracefully if
// connected, so that queued frames still go out, and is reset otherwise. The Link is destroyed, so
// link must not be used after this call.
void Engine::DropLink(Link& link, HRESULT goodbye, bool sayGoodbye) {
  if (link.peer != nullptr) {
    if (sayGoodbye && link.connected) Send(link, dp8wire::Goodbye{static_cast<uint32_t>(goodbye), {}});
    // Unhooked first, so that the later disconnect event finds no Link.
    link.peer->data = nullptr;
    if (link.peer->state == ENET_PEER_STATE_CONNECTED)
      enet_peer_disconnect_later(link.peer, kByeMagic);
    else
      enet_peer_reset(link.peer);
  }
  links_.erase(link.serial);
}

// Logs the refusal, sends DPNERR_INVALIDPARAM as a goodbye if the link is connected, and then
// handles the link as lost, not normally, by its role.
void Engine::Refuse(Link& link, const std::string& why) {
  std::string who = "the link from " + Describe(link.address);
  if (link.player != 0) who += " (player " + std::to_string(link.player) + ")";
  Report("refused " + who + ": " + why);
  if (link.peer != nullptr && link.connected)
    Send(link, dp8wire::Goodbye{static_cast<uint32_t>(DPNERR_INVALIDPARAM), {}});
  LinkLost(link.serial, false);
}

// What the end of a link means, by what the link was.
void Engine::LinkLost(uint64_t serial, bool normal) {
  // A serial that is already gone is ignored, so a second call does nothing.
  Link* link = FindLink(serial);
  if (link == nullptr) return;
  // The role, player and indicated flag are copied out because DropLink destroys the Link.
  const LinkRole role = link->role;
  const DPNID player = link->player;
  const bool indicated = link->indicated;
  DropLink(*link, DPN_OK, false);
  switch (role) {
    case LinkRole::Unknown: break;
    case LinkRole::Joiner: {
      // A joiner that left before its Link.
      waitingJoins_.erase(std::remove(waitingJoins_.begin(), waitingJoins_.end(), serial), waitingJoins_.end());
      guessing_.erase(std::remove(guessing_.begin(), guessing_.end(), serial), guessing_.end());
      // A joiner that was already welcomed has a player the members were told of, so it is removed
      // there too. If the application had accepted it, it gets IndicatedConnectAborted.
      if (const PlayerRef p = FindPlayer(player)) {
        players_.erase(player);
        SendToMembers(dp8wire::PlayerRemoved{player, DPNDESTROYPLAYERREASON_NORMAL}, 0);
        if (indicated) {
          Pending aborted;
          aborted.what = Message::IndicatedConnectAborted;
          aborted.userContext = p->context;
          Queue(std::move(aborted));
        }
      }
      // If this joiner held the turn, the next waiting joiner starts.
      if (joining_ == serial) {
        joining_ = 0;
        NextJoin();
      }
      break;
    }
    case LinkRole::ToHost:
      // Before the Welcome, the host never answered; after it, the connection was lost.
      if (session_ == Session::Joining) FailJoin(connect_.welcomed ? DPNERR_CONNECTIONLOST : DPNERR_NOCONNECTION);
      break;
    case LinkRole::Mesh:
      if (session_ == Session::Joining) FailJoin(DPNERR_PLAYERNOTREACHABLE);
      break;
    case LinkRole::Member:
      // normal is true when a Goodbye frame came, or when the disconnect carried kByeMagic.
      PlayerGone(player, normal ? DPNDESTROYPLAYERREASON_NORMAL : DPNDESTROYPLAYERREASON_CONNECTIONLOST);
      break;
  }
}

// Links we opened already have a Link. An incoming connection gets one only if its connect data is
// kConnectMagic and we are joined, and it then has one link time-out to say who it is.
void Engine::OnConnect(ENetPeer* peer, uint32_t data) {
  auto* link = static_cast<Link*>(peer->data);
  if (link == nullptr) {
    // Someone connects to us: only in a session, and only our own kind.
    const dp8wire::Address from = AddressOf(peer->address);
    if (data != kConnectMagic || session_ != Session::Joined) {
      Report("refused a connection from " + Describe(from) +
             (data != kConnectMagic ? ": it is not a DirectPlay link" : ": no session takes links now"));
      enet_peer_disconnect_now(peer, 0);
      return;
    }
    link = NewLink(peer, LinkRole::Unknown);
    link->deadline = NowMs() + linkTimeout_;
    Configure(peer, linkTimeout_);
  }
  // Once connected, a link to the host sends the Hello kept in connect_, and a mesh link sends our
  // id and token.
  link->connected = true;
  NeverThrottle(peer);
  if (link->role == LinkRole::ToHost) Send(*link, connect_.hello);
  if (link->role == LinkRole::Mesh) Send(*link, dp8wire::Link{localId_, connect_.token});
}

// Each packet is either destroyed here or kept by a queued Receive. A handler that keeps it sets
// packet to nullptr.
void Engine::OnReceive(ENetPeer* peer, ENetPacket* packet, uint8_t channel) {
  auto* link = static_cast<Link*>(peer->data);
  if (link == nullptr) {
    enet_packet_destroy(packet);
    return;
  }
  // Data from a player in the session, the bulk of the traffic, is read in place.
  dp8wire::Data data;
  // Member data takes the fast path. Anything else, including data that DecodeData rejects, is
  // decoded as a whole frame.
  if (link->role == LinkRole::Member && dp8wire::DecodeData(packet->data, packet->dataLength, &data)) {
    OnData(*link, data, packet);
    if (packet != nullptr) enet_packet_destroy(packet);
    return;
  }
  dp8wire::Frame frame;
  std::string why;
  if (!dp8wire::Decode(packet->data, packet->dataLength, &frame, &why)) {
    enet_packet_destroy(packet);
    Refuse(*link, "a frame that does not decode: " + why);
    return;
  }
  // Only Data frames may use the unguaranteed channel.
  if (channel != kReliable && dp8wire::KindOf(frame) != Kind::Data) {
    enet_packet_destroy(packet);
    Refuse(*link, std::string("a ") + dp8wire::KindName(dp8wire::KindOf(frame)) + " frame on the unguaranteed channel");
    return;
  }
  OnFrame(*link, frame, packet);
  if (packet != nullptr) enet_packet_destroy(packet);
}

void Engine::OnDisconnect(ENetPeer* peer, uint32_t data) {
  auto* link = static_cast<Link*>(peer->data);
  if (link == nullptr) return;
  link->peer = nullptr;  // ENet has reset it
  peer->data = nullptr;
  // The disconnect is normal if the link said goodbye first or the peer sent kByeMagic.
  LinkLost(link->serial, link->goodbye || data == kByeMagic);
}

// --- Frames ------------------------------------------------------------------------------------

void Engine::OnFrame(Link& link, dp8wire::Frame& frame, ENetPacket*& packet) {
  const Kind kind = dp8wire::KindOf(frame);
  const std::string name = dp8wire::KindName(kind);
  // First, by link role. An unknown link may only say Hello (to a host in a session) or Link. A
  // joiner may say only Link or Goodbye, and a mesh link only LinkAccepted or Goodbye. The host
  // link, while joining, may send the Welcome, the final LinkAccepted, and news.
  switch (link.role) {
    case LinkRole::Unknown:
      // Each branch hands the frame to one handler and returns, so no frame is handled twice.
      if (kind == Kind::Hello && IsHost() && InSession()) return OnHello(link, std::get<dp8wire::Hello>(frame));
      if (kind == Kind::Link && InSession() && !link.claiming) return OnMemberLink(link, std::get<dp8wire::Link>(frame));
      return Refuse(link, "a " + name + " frame from a link that has not said who it is");
    case LinkRole::Joiner:
      if (kind == Kind::Link) return OnJoinerLink(link, std::get<dp8wire::Link>(frame));
      if (kind == Kind::Goodbye) {
        link.goodbye = true;
        return LinkLost(link.serial, true);
      }
      return Refuse(link, "a " + name + " frame from a joiner");
    case LinkRole::Mesh:
      if (kind == Kind::LinkAccepted) return OnMeshAccepted(link);
      if (kind == Kind::Goodbye) return FailJoin(DPNERR_PLAYERNOTREACHABLE);
      return Refuse(link, "a " + name + " frame before it accepted our link");
    case LinkRole::ToHost:
      if (kind == Kind::Welcome && !connect_.welcomed) return OnWelcome(link, std::get<dp8wire::Welcome>(frame));
      if (kind == Kind::Goodbye) {
        const auto result = static_cast<HRESULT>(std::get<dp8wire::Goodbye>(frame).result);
        return FailJoin(FAILED(result) ? result : DPNERR_HOSTTERMINATEDSESSION);
      }
      // The host's LinkAccepted completes the join only after the Welcome and once every mesh link
      // has accepted. An earlier LinkAccepted falls through to the refusal.
      if (kind == Kind::LinkAccepted && connect_.welcomed && connect_.meshWaiting == 0) return OnJoined();
      if (!connect_.welcomed || (kind != Kind::PlayerAdded && kind != Kind::PlayerRemoved &&
                                 kind != Kind::Description && kind != Kind::HostChanged))
        return Refuse(link, "a " + name + " frame from the host while joining");
      break;  // the host's news while joining, taken as in the session
    case LinkRole::Member: break;
  }

  // A player's link: it speaks for that player alone.
  const bool fromHost = link.player == hostId_;
  switch (kind) {
    case Kind::Data:
      // Data is taken only from members. From the host link while joining, it falls through to the
      // refusal below.
      if (link.role != LinkRole::Member) break;
      return OnData(link, std::get<dp8wire::Data>(frame), packet);
    case Kind::PlayerInfo: {
      if (link.role != LinkRole::Member) break;
      const PlayerRef p = FindPlayer(link.player);
      if (p == nullptr) break;
      auto& info = std::get<dp8wire::PlayerInfo>(frame);
      // The player's name and data are replaced, and the application gets PeerInfo.
      p->name = std::move(info.name);
      p->data = std::move(info.data);
      Pending changed;
      changed.what = Message::PeerInfo;
      changed.player = p;
      Queue(std::move(changed));
      return;
    }
    case Kind::Goodbye: {
      const auto& bye = std::get<dp8wire::Goodbye>(frame);
      link.goodbye = true;
      // The host ends the session for us: it closed without migration, or it destroyed us.
      if (fromHost && static_cast<HRESULT>(bye.result) == DPNERR_HOSTTERMINATEDSESSION && InSession()) {
        // Dropped without a goodbye of ours. Terminate then ends the rest of the network.
        DropLink(link, DPN_OK, false);
        return Terminate(DPNERR_HOSTTERMINATEDSESSION, bye.data);
      }
      // Any other goodbye ends only this link, as a normal leave.
      return LinkLost(link.serial, true);
    }
    case Kind::PlayerAdded:
      if (!fromHost) return Refuse(link, "only the host adds players");
      return OnPlayerAdded(link, std::get<dp8wire::PlayerAdded>(frame));
    case Kind::PlayerRemoved: {
      if (!fromHost) return Refuse(link, "only the host removes players");
      const auto& removed = std::get<dp8wire::PlayerRemoved>(frame);
      // Neither the host nor we ourselves can be removed this way.
      if (removed.id == hostId_ || removed.id == localId_)
        return Refuse(link, "a PlayerRemoved for player " + std::to_string(removed.id) + ", who is not another player");
      // Its own goodbye may have come first.
      if (FindPlayer(removed.id) == nullptr) return;
      // A reason outside NORMAL to HOSTDESTROYEDPLAYER becomes NORMAL.
      const DWORD reason = removed.reason >= DPNDESTROYPLAYERREASON_NORMAL &&
                                   removed.reason <= DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER
                               ? removed.reason
                               : static_cast<DWORD>(DPNDESTROYPLAYERREASON_NORMAL);
      return PlayerGone(removed.id, reason);
    }
    case Kind::Description: {
      if (!fromHost) return Refuse(link, "only the host changes the description");
      const auto& d = std::get<dp8wire::Description>(frame).desc;
      // A password the session no longer asks for is forgotten; one set later is not learnt here.
      if ((d.flags & DPNSESSION_REQUIREPASSWORD) == 0) password_.clear();
      // Only the flags, maximum and name are taken; the instance and application stay as the
      // Welcome gave them.
      desc_.flags = d.flags;
      desc_.maxPlayers = d.maxPlayers;
      desc_.name = d.name;
      // While joining, the change is stored but the application is not told.
      if (InSession()) {
        Pending changed;
        changed.what = Message::ApplicationDesc;
        Queue(std::move(changed));
      }
      return;
    }
    case Kind::HostChanged: {
      if (!fromHost) return Refuse(link, "only the host names a new host");
      const DPNID next = std::get<dp8wire::HostChanged>(frame).host;
      const PlayerRef p = FindPlayer(next);
      // The new host must be another player we know.
      if (next == hostId_ || p == nullptr) return Refuse(link, "a HostChanged naming player " + std::to_string(next));
      // Only remembered here. HostGone uses it when the host leaves.
      successor_ = next;
      return;
    }
    default: break;
  }
  Refuse(link, "a " + name + " frame from a player in the session");
}

void Engine::OnData(Link& link, const dp8wire::Data& data, ENetPacket*& packet) {
  // Data must be addressed to every player or to us.
  if (data.addressee != DPNID_ALL_PLAYERS_GROUP && data.addressee != localId_)
    return Refuse(link, "data addressed to player " + std::to_string(data.addressee));
  PlayerRef from = FindPlayer(link.player);
  // A member linked during our join but not yet created. Its payload is copied, because the packet
  // is freed after this call, and it is held for OnJoined.
  if (from != nullptr && !from->created && session_ == Session::Joining && link.role == LinkRole::Member) {
    // A player that accepted our link may speak before the host has let us in: it waits for our join.
    Pending held;
    held.what = Message::Receive;
    held.player = from;
    held.bytes.assign(data.payload, data.payload + data.size);
    held.size = data.size;
    connect_.held.push_back(std::move(held));
    return;
  }
  if (from == nullptr || !from->created) return Refuse(link, "data from a player not in the session");
  // Made where it waits: a Pending is large, and this is once per message.
  Pending& r = pending_.emplace_back();
  // Numbered by hand, since this Pending does not go through Queue. The Pending keeps the ENet
  // packet and points into it, and packet is set to nullptr so the caller does not free it.
  r.seq = ++queued_;
  r.what = Message::Receive;
  r.player = std::move(from);
  r.packet = packet;
  r.data = data.payload;
  r.size = data.size;
  packet = nullptr;
}

// --- Hosting -----------------------------------------------------------------------------------

HRESULT Engine::Host(const DPN_APPLICATION_DESC* application, IDirectPlay8Address** devices, DWORD deviceCount,
                     void* playerContext) {
  HRESULT failure;
  if (TakeFailure(DP8Call::Host, &failure)) return failure;
  // Arguments are checked before the lock. Only the first device is used, and it must be present.
  if (application == nullptr || (deviceCount > 0 && devices == nullptr)) return DPNERR_INVALIDPOINTER;
  if (application->dwSize != sizeof(DPN_APPLICATION_DESC) || deviceCount == 0 || devices[0] == nullptr)
    return DPNERR_INVALIDPARAM;
  const std::u16string password = TextOf(application->pwszPassword);
  // A session that requires a password must be given one.
  if ((application->dwFlags & DPNSESSION_REQUIREPASSWORD) != 0 && password.empty()) return DPNERR_INVALIDPARAM;
  GUID instance;
  CoCreateGuid(&instance);

  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  // Only a peer can host.
  if (role_ != Role::Peer) return DPNERR_UNSUPPORTED;
  if (session_ != Session::None) return DPNERR_ALREADYCONNECTED;
  // The link time-out is read once per session.
  linkTimeout_ = DP8LinkTimeout();
  std::string why;
  if (!Bind(devices[0], true, &why)) {
    Report("cannot host: " + why);
    return DPNERR_ADDRESSING;
  }
  // The device is kept for IndicateConnect messages and released in EndNetwork.
  devices[0]->Duplicate(&device_);
  desc_ = dp8wire::Desc{};
  // Only the migration and password flags are kept.
  desc_.flags = application->dwFlags & (DPNSESSION_MIGRATE_HOST | DPNSESSION_REQUIREPASSWORD);
  desc_.instance = instance;
  desc_.application = application->guidApplication;
  desc_.maxPlayers = application->dwMaxPlayers;
  desc_.name = TextOf(application->pwszSessionName);
  password_ = (desc_.flags & DPNSESSION_REQUIREPASSWORD) != 0 ? password : std::u16string();
  OpenDiscovery();
  // The host is always player 1, and joiners get 2 and up.
  localId_ = hostId_ = 1;
  nextId_ = 2;
  local_ = std::make_shared<Player>();
  local_->id = localId_;
  local_->name = localName_;
  local_->data = localData_;
  local_->local = true;
  local_->context = playerContext;
  players_[localId_] = local_;
  session_ = Session::Joined;
  QueueCreate(local_);
  // The host is in the session at once. A caller off the worker thread waits until its own
  // CreatePlayer has been delivered before Host returns.
  const uint64_t seq = queued_;
  Wake();
  if (!OnWorker()) WaitDelivered(lock, seq);
  return DPN_OK;
}

void Engine::OnHello(Link& link, dp8wire::Hello& hello) {
  link.role = LinkRole::Joiner;
  link.hello = std::move(hello);
  // The whole join, its wait in the queue included, is done within the link time-out from
  // here: joiners that never finish hold the queue no longer than that, all of them at once.
  link.deadline = NowMs() + linkTimeout_;
  // While the address is still in its pause, the Hello is parked instead of checked.
  if (guard_.CheckableAt(link.address.ip) > NowMs()) return ParkGuess(link);
  TakeHello(link);
}

// A Hello from an address that must wait: a few wait for their check, the others get the answer
// they would have had at their deadline. Other addresses never wait behind them.
void Engine::ParkGuess(Link& link) {
  // Counts the Hellos already parked from the same IP. With kGuessesWaiting at 4, a fifth Hello is
  // dropped with DPNERR_TIMEDOUT.
  const size_t fromThere = static_cast<size_t>(std::count_if(guessing_.begin(), guessing_.end(), [&](uint64_t serial) {
    const Link* parked = FindLink(serial);
    return parked != nullptr && parked->address.ip == link.address.ip;
  }));
  if (fromThere >= kGuessesWaiting) return DropLink(link, DPNERR_TIMEDOUT, true);
  guessing_.push_back(link.serial);
}

// Checked as the Hello comes (or once its address's pause is over), so that a refused joiner
// never waits in the queue; a wrong password slows its address down.
void Engine::TakeHello(Link& link) {
  const HRESULT refusal = HelloRefusal(link.hello);
  // The guard learns only from password outcomes. A wrong password lengthens the address's pause,
  // capped at half the link time-out, and a right one clears it; other refusals leave it alone.
  // With a 10000 ms time-out, the 4th to 8th wrong guesses wait 250, 500, 1000, 2000 and 4000 ms,
  // and from the 9th on 5000 ms.
  if ((desc_.flags & DPNSESSION_REQUIREPASSWORD) != 0) {
    if (refusal == DPNERR_INVALIDPASSWORD)
      guard_.Wrong(link.address.ip, NowMs(), linkTimeout_ / 2);
    else if (refusal == DPN_OK)
      guard_.Right(link.address.ip);
  }
  if (refusal != DPN_OK) return DropLink(link, refusal, true);
  // Only one join at a time is indicated. Others queue up to kWaitingJoins (32), and past that the
  // joiner is told the session is full.
  if (joining_ != 0) {
    if (waitingJoins_.size() >= kWaitingJoins) {
      Report("refused the joiner at " + Describe(link.address) + ": " + std::to_string(kWaitingJoins) +
             " joins wait already");
      return DropLink(link, DPNERR_SESSIONFULL, true);
    }
    waitingJoins_.push_back(link.serial);
    return;
  }
  // StartJoin may refuse without taking the turn, so NextJoin then serves anyone still waiting.
  StartJoin(link);
  NextJoin();
}

// The first Hello of each address whose pause is over; a wrong one starts the next pause.
void Engine::ReleaseGuesses(uint64_t now) {
  for (auto it = guessing_.begin(); it != guessing_.end();) {
    Link* link = FindLink(*it);
    // An entry whose link is gone, or is no longer a joiner, is dropped.
    if (link == nullptr || link->role != LinkRole::Joiner) {
      it = guessing_.erase(it);
      continue;
    }
    // Still in its pause, so it stays parked.
    if (guard_.CheckableAt(link->address.ip) > now) {
      ++it;
      continue;
    }
    // After a wrong guess the pause for that address is in force again, so later Hellos from it
    // stay parked.
    it = guessing_.erase(it);
    TakeHello(*link);
  }
}

HRESULT Engine::HelloRefusal(const dp8wire::Hello& h) const {
  // The order of the checks decides the error: application, then instance (a null instance matches
  // any), then password, then room.
  if (!(h.application == desc_.application)) return DPNERR_INVALIDAPPLICATION;
  if (!IsNullGuid(h.instance) && !(h.instance == desc_.instance)) return DPNERR_INVALIDINSTANCE;
  // A host that does not know the session's password admits no one.
  if ((desc_.flags & DPNSESSION_REQUIREPASSWORD) != 0 && (password_.empty() || !SamePassword(h.password, password_)))
    return DPNERR_INVALIDPASSWORD;
  // A maximum of 0 means no limit. Only created players count, the host included.
  if (desc_.maxPlayers != 0 && CreatedCount() >= desc_.maxPlayers) return DPNERR_SESSIONFULL;
  return DPN_OK;
}

// The checks again (the session may have changed while it waited), then the handler is asked; a
// refusal goes back as a goodbye.
void Engine::StartJoin(Link& link) {
  const HRESULT refusal = HelloRefusal(link.hello);
  if (refusal != DPN_OK) {
    DropLink(link, refusal, true);
    return;
  }
  // The turn is taken before the application answers. FinishIndicate, or the loss of the link,
  // gives it back.
  joining_ = link.serial;
  Pending ask;
  ask.what = Message::IndicateConnect;
  ask.link = link.serial;
  // The joiner's connect data and address go out with the IndicateConnect message.
  ask.bytes = link.hello.connectData;
  ask.from = link.address;
  if (device_ != nullptr) {
    // The message holds its own reference to the device.
    device_->AddRef();
    ask.device = device_;
  }
  Queue(std::move(ask));
}

void Engine::NextJoin() {
  // Starts waiting joiners in order until one holds the turn. A stale serial, or a joiner
  // StartJoin refuses, is skipped.
  while (joining_ == 0 && !waitingJoins_.empty()) {
    const uint64_t serial = waitingJoins_.front();
    waitingJoins_.pop_front();
    if (Link* link = FindLink(serial); link != nullptr && link->role == LinkRole::Joiner) StartJoin(*link);
  }
}

void Engine::FinishIndicate(uint64_t serial, HRESULT answer, void* context, const std::vector<uint8_t>& reply) {
  Link* link = FindLink(serial);
  // The application's answer to IndicateConnect. If the joiner or the session went away meanwhile,
  // an accepted answer is undone with IndicatedConnectAborted, and the turn is freed.
  if (link == nullptr || link->role != LinkRole::Joiner || !IsHost() || !InSession()) {
    if (answer == DPN_OK) {
      Pending aborted;
      aborted.what = Message::IndicatedConnectAborted;
      aborted.userContext = context;
      Queue(std::move(aborted));
    }
    if (joining_ == serial) {
      joining_ = 0;
      NextJoin();
    }
    Wake();
    return;
  }
  if (answer != DPN_OK) {
    // A rejection drops the joiner with DPNERR_HOSTREJECTEDCONNECTION and passes the turn on.
    DropLink(*link, DPNERR_HOSTREJECTEDCONNECTION, true);
    joining_ = 0;
    NextJoin();
    Wake();
    return;
  }
  // The joiner is now a player but not yet created; it is created once it links back with this
  // token. The turn stays held until then.
  auto player = std::make_shared<Player>();
  player->id = nextId_++;
  player->token = Token();
  player->name = link->hello.name;
  player->data = link->hello.data;
  player->address = link->address;
  player->link = serial;
  player->context = context;
  players_[player->id] = player;
  link->player = player->id;
  link->indicated = true;

  // The Welcome lists only created players. The host's own record carries no address, so the
  // joiner uses the address it reached the host at.
  dp8wire::Welcome welcome;
  welcome.you = player->id;
  welcome.token = player->token;
  welcome.desc = CurrentDesc();
  welcome.replyData = reply;
  for (const auto& [id, p] : players_) {
    if (!p->created) continue;
    dp8wire::Player record{id, id == hostId_ ? DPNPLAYER_HOST : 0u, p->name, p->data, p->local ? dp8wire::Address{} : p->address};
    welcome.players.push_back(std::move(record));
  }
  Send(*link, welcome);
  // Members learn the joiner and its token before it links, so they can accept its mesh links.
  SendToMembers(dp8wire::PlayerAdded{{player->id, 0, player->name, player->data, player->address}, player->token}, 0);
  Wake();
}

void Engine::OnJoinerLink(Link& link, const dp8wire::Link& claim) {
  // The last step of a join: the Link must carry the id and token from the Welcome. The link then
  // becomes a member link, loses its deadline, and its player is created, and the turn passes on.
  const PlayerRef p = FindPlayer(link.player);
  if (!link.indicated || p == nullptr || claim.id != link.player || claim.token != p->token)
    return Refuse(link, "a Link that does not match its welcome");
  link.role = LinkRole::Member;
  link.deadline = 0;
  p->address = link.address;
  QueueCreate(p);
  Send(link, dp8wire::LinkAccepted{});
  joining_ = 0;
  NextJoin();
}

// --- Joining -----------------------------------------------------------------------------------

HRESULT Engine::Connect(const DPN_APPLICATION_DESC* application, IDirectPlay8Address* hostAddress,
                        IDirectPlay8Address* device, const void* userData, DWORD userDataSize, void* playerContext,
                        void* asyncContext, DPNHANDLE* handle) {
  HRESULT failure;
  if (TakeFailure(DP8Call::Connect, &failure)) return failure;
  if (role_ != Role::Peer) return DPNERR_UNSUPPORTED;
  // Arguments are checked before the lock, and the host name is resolved here, which may wait on
  // the resolver.
  if (application == nullptr || hostAddress == nullptr || (userData == nullptr && userDataSize > 0))
    return DPNERR_INVALIDPOINTER;
  if (application->dwSize != sizeof(DPN_APPLICATION_DESC) || userDataSize > dp8wire::kMaxBlob) return DPNERR_INVALIDPARAM;
  std::string hostName;
  uint32_t ip = 0;
  if (!AddressText(hostAddress, DPNA_KEY_HOSTNAME, &hostName) || hostName.empty()) return DPNERR_ADDRESSING;
  if (!Resolve(hostName, &ip)) return DPNERR_INVALIDHOSTADDRESS;
  // An address without a port uses 2302.
  DWORD port = kDefaultConnectPort;
  AddressDword(hostAddress, DPNA_KEY_PORT, &port);
  if (port == 0 || port > 65535) return DPNERR_INVALIDHOSTADDRESS;

  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (session_ != Session::None) return DPNERR_ALREADYCONNECTED;
  linkTimeout_ = DP8LinkTimeout();
  // Each attempt starts from a fresh ConnectOp with a new handle.
  connect_ = ConnectOp{};
  connect_.handle = nextHandle_++;
  connect_.asyncContext = asyncContext;
  connect_.playerContext = playerContext;
  if (handle != nullptr) *handle = connect_.handle;
  HRESULT outcome;
  // When TakeFailure gives an outcome, the connect completes with it as a message and no network
  // is opened.
  if (TakeFailure(DP8Call::ConnectOutcome, &outcome)) {
    Pending done;
    done.what = Message::ConnectComplete;
    done.handle = connect_.handle;
    done.userContext = asyncContext;
    done.result = outcome;
    Queue(std::move(done));
    Wake();
    return DPNSUCCESS_PENDING;
  }
  std::string why;
  // Passing false means a joiner binds without a fixed port unless the device gives one.
  if (!Bind(device, false, &why)) {
    Report("cannot connect: " + why);
    return DPNERR_ADDRESSING;
  }
  if (device != nullptr) device->Duplicate(&device_);
  // The Hello is kept in connect_ and sent once the host link connects, in OnConnect.
  dp8wire::Hello& hello = connect_.hello;
  hello.application = application->guidApplication;
  hello.instance = application->guidInstance;
  hello.password = TextOf(application->pwszPassword);
  hello.name = localName_;
  hello.data = localData_;
  if (userDataSize > 0) hello.connectData.assign(static_cast<const uint8_t*>(userData),
                                                 static_cast<const uint8_t*>(userData) + userDataSize);
  const ENetAddress at = EnetAddress(ip, static_cast<uint16_t>(port));
  ENetPeer* peer = enet_host_connect(host_, &at, kChannels, kConnectMagic);
  if (peer == nullptr) {
    // Bind opened an ENet host, which is closed again.
    EndNetwork();
    return DPNERR_GENERIC;
  }
  Configure(peer, linkTimeout_);
  connect_.hostLink = NewLink(peer, LinkRole::ToHost)->serial;
  // The whole join must finish within three link time-outs, or CheckTimers fails it.
  connect_.deadline = NowMs() + 3 * static_cast<uint64_t>(linkTimeout_);
  session_ = Session::Joining;
  Wake();
  return DPNSUCCESS_PENDING;
}

void Engine::OnWelcome(Link& link, dp8wire::Welcome& welcome) {
  // One host, distinct ids, none of them ours.
  DPNID host = 0;
  std::set<DPNID> ids;
  for (const dp8wire::Player& p : welcome.players) {
    if (p.id == 0 || p.id == welcome.you || !ids.insert(p.id).second)
      return Refuse(link, "a Welcome listing player " + std::to_string(p.id) + " twice or as ours");
    // The host is found by its flag. A second host flag sets host to 0xFFFFFFFF, which the check
    // below refuses.
    if ((p.flags & DPNPLAYER_HOST) != 0) host = host == 0 ? p.id : DPNID{0xFFFFFFFFu};
  }
  if (welcome.you == 0 || host == 0 || host == 0xFFFFFFFFu || !(welcome.desc.application == connect_.hello.application))
    return Refuse(link, "a Welcome without one host, an id or our application");

  connect_.welcomed = true;
  connect_.token = welcome.token;
  connect_.reply = std::move(welcome.replyData);
  // The deadline is reset, giving the mesh links two link time-outs from the Welcome.
  connect_.deadline = NowMs() + 2 * static_cast<uint64_t>(linkTimeout_);
  localId_ = welcome.you;
  hostId_ = host;
  desc_ = welcome.desc;
  // The password we were let in with: this machine checks it once the session's host moves here.
  password_ = (desc_.flags & DPNSESSION_REQUIREPASSWORD) != 0 ? connect_.hello.password : std::u16string();
  local_ = std::make_shared<Player>();
  local_->id = localId_;
  local_->name = localName_;
  local_->data = localData_;
  local_->local = true;
  local_->context = connect_.playerContext;
  players_[localId_] = local_;
  // The host link now speaks for the host player.
  link.player = host;
  for (dp8wire::Player& record : welcome.players) {
    auto p = std::make_shared<Player>();
    p->id = record.id;
    p->name = std::move(record.name);
    p->data = std::move(record.data);
    players_[p->id] = p;
    // The host is reached over the link we already have.
    if (p->id == host) {
      p->link = link.serial;
      p->address = link.address;
      continue;
    }
    // A player the host reaches on its own loopback lives on the host's machine.
    dp8wire::Address at = record.address;
    if (at.ip == 0 || (PlatformIsLoopback(at.ip) && !PlatformIsLoopback(link.address.ip))) at.ip = link.address.ip;
    p->address = at;
    const ENetAddress where = EnetAddress(at.ip, at.port);
    // Every other player gets its own mesh link, and each must accept before our Link goes to the
    // host.
    ENetPeer* peer = enet_host_connect(host_, &where, kChannels, kConnectMagic);
    // If a link to any one player cannot be opened, the whole join fails.
    if (peer == nullptr) return FailJoin(DPNERR_PLAYERNOTREACHABLE);
    Configure(peer, linkTimeout_);
    Link* mesh = NewLink(peer, LinkRole::Mesh);
    mesh->player = p->id;
    p->link = mesh->serial;
    ++connect_.meshWaiting;
  }
  // With no other players, the Link goes to the host at once.
  if (connect_.meshWaiting == 0) Send(link, dp8wire::Link{localId_, connect_.token});
}

void Engine::OnMeshAccepted(Link& link) {
  link.role = LinkRole::Member;
  // When the last mesh link accepts, our Link goes to the host, and the host's LinkAccepted then
  // completes the join.
  if (--connect_.meshWaiting == 0) {
    if (Link* toHost = FindLink(connect_.hostLink)) Send(*toHost, dp8wire::Link{localId_, connect_.token});
  }
}

void Engine::OnJoined() {
  // The host link becomes a member link. The local player is created first, then every player
  // whose link is a member link.
  if (Link* toHost = FindLink(connect_.hostLink)) toHost->role = LinkRole::Member;
  session_ = Session::Joined;
  QueueCreate(local_);
  for (const auto& [id, p] : players_) {
    const Link* link = p->local ? nullptr : FindLink(p->link);
    if (link != nullptr && link->role == LinkRole::Member) QueueCreate(p);
  }
  Pending done;
  done.what = Message::ConnectComplete;
  done.handle = connect_.handle;
  done.userContext = connect_.asyncContext;
  done.result = DPN_OK;
  done.bytes = std::move(connect_.reply);
  done.player = local_;
  Queue(std::move(done));
  // Data held during the join is delivered after ConnectComplete, and only from players that are
  // still here and created.
  for (Pending& held : connect_.held)
    if (held.player->created && FindPlayer(held.player->id) == held.player) Queue(std::move(held));
  connect_ = ConnectOp{};
}

void Engine::FailJoin(HRESULT result) {
  Pending done;
  done.what = Message::ConnectComplete;
  done.handle = connect_.handle;
  done.userContext = connect_.asyncContext;
  // The failure goes out as ConnectComplete; a result that is not a failure becomes
  // DPNERR_GENERIC. Everything is then torn down, back to Session::None, so Connect can be called
  // again.
  done.result = FAILED(result) ? result : DPNERR_GENERIC;
  Queue(std::move(done));
  EndNetwork();
  session_ = Session::None;
  players_.clear();
  local_.reset();
  localId_ = hostId_ = successor_ = 0;
  connect_ = ConnectOp{};
}

// --- Members -----------------------------------------------------------------------------------

void Engine::OnMemberLink(Link& link, const dp8wire::Link& claim) {
  // An incoming link claims a player. For an unknown player, a host refuses the claim, while any
  // other member keeps it until the host's PlayerAdded or until the link's deadline.
  const PlayerRef p = FindPlayer(claim.id);
  if (p == nullptr) {
    // The host's PlayerAdded may come after the joiner's Link; it waits for it until its deadline.
    if (!IsHost()) {
      link.claim = claim;
      link.claiming = true;
      return;
    }
    return Refuse(link, "a Link for player " + std::to_string(claim.id) + ", whom the host never announced");
  }
  // A player is linked only once, so a local, created or already linked player is refused.
  if (p->local || p->created || p->link != 0)
    return Refuse(link, "a Link in the name of player " + std::to_string(claim.id) + ", who is linked already");
  if (claim.token != p->token) return Refuse(link, "a Link for player " + std::to_string(claim.id) + " with the wrong token");
  AcceptMember(link, p);
}

void Engine::AcceptMember(Link& link, const PlayerRef& player) {
  // Turns the link into the player's member link, clears its deadline and any claim, creates the
  // player, and confirms with LinkAccepted.
  link.role = LinkRole::Member;
  link.player = player->id;
  link.deadline = 0;
  link.claiming = false;
  player->link = link.serial;
  player->address = link.address;
  QueueCreate(player);
  Send(link, dp8wire::LinkAccepted{});
}

void Engine::OnPlayerAdded(Link& host, dp8wire::PlayerAdded& added) {
  dp8wire::Player& record = added.player;
  // Id 0 and ids already known are refused.
  if (record.id == 0 || FindPlayer(record.id) != nullptr)
    return Refuse(host, "a PlayerAdded for player " + std::to_string(record.id) + ", who is here already");
  auto p = std::make_shared<Player>();
  p->id = record.id;
  p->name = std::move(record.name);
  p->data = std::move(record.data);
  p->token = added.token;
  p->address = record.address;
  players_[p->id] = p;
  // A link that claimed this id before the announcement is settled now: accepted on a matching
  // token and refused otherwise. Only the first such link is looked at.
  for (auto& [serial, link] : links_) {
    if (link->role != LinkRole::Unknown || !link->claiming || link->claim.id != p->id) continue;
    if (link->claim.token == p->token)
      AcceptMember(*link, p);
    else
      Refuse(*link, "a Link for player " + std::to_string(p->id) + " with the wrong token");
    break;
  }
}

void Engine::PlayerGone(DPNID id, DWORD reason) {
  const PlayerRef p = FindPlayer(id);
  // The local player is never removed this way. Once we are joined, the host's departure goes to
  // HostGone.
  if (p == nullptr || p->local) return;
  if (id == hostId_ && session_ == Session::Joined) return HostGone(reason);
  players_.erase(id);
  if (Link* link = FindLink(p->link)) {
    const bool meshWaiting = link->role == LinkRole::Mesh;
    DropLink(*link, DPN_OK, false);
    // A player who left while we were linking to it is no longer waited for.
    if (meshWaiting && session_ == Session::Joining && --connect_.meshWaiting == 0) {
      if (Link* toHost = FindLink(connect_.hostLink)) Send(*toHost, dp8wire::Link{localId_, connect_.token});
    }
  }
  // Only players the application was told about get DestroyPlayer.
  if (p->created) QueueDestroy(p, reason);
  // As host, we tell the remaining members.
  if (IsHost() && InSession()) SendToMembers(dp8wire::PlayerRemoved{id, reason}, 0);
}

void Engine::HostGone(DWORD reason) {
  // Without migration the session ends: a normal leave gives HOSTTERMINATEDSESSION, anything else
  // CONNECTIONLOST.
  if ((desc_.flags & DPNSESSION_MIGRATE_HOST) == 0) {
    return Terminate(reason == DPNDESTROYPLAYERREASON_NORMAL ? DPNERR_HOSTTERMINATEDSESSION : DPNERR_CONNECTIONLOST, {});
  }
  if (const PlayerRef host = FindPlayer(hostId_)) {
    players_.erase(hostId_);
    if (Link* link = FindLink(host->link)) DropLink(*link, DPN_OK, false);
    if (host->created) QueueDestroy(host, reason);
  }
  // The successor the host named, else the remaining player with the lowest id.
  DPNID next = 0;
  if (const PlayerRef named = FindPlayer(successor_); named != nullptr && named->created) next = successor_;
  // players_ is ordered by id, so the first created player found has the lowest id, and that may
  // be the local one.
  for (auto it = players_.begin(); next == 0 && it != players_.end(); ++it)
    if (it->second->created) next = it->first;
  successor_ = 0;
  hostId_ = next;
  Pending migrate;
  migrate.what = Message::HostMigrate;
  migrate.player = FindPlayer(next);
  Queue(std::move(migrate));
  // Only the new host opens discovery and continues the numbering.
  if (next == localId_) BecomeHost();
}

void Engine::BecomeHost() {
  // New ids continue past the highest known one, so no id is reused: with players 1, 3 and 7, the
  // next is at least 8.
  for (const auto& [id, p] : players_) nextId_ = std::max(nextId_, id + 1);
  OpenDiscovery();
}

void Engine::Terminate(HRESULT result, const std::vector<uint8_t>& data) {
  // TerminateSession is queued before the DestroyPlayer messages for every created player, with
  // the local player last. The session then ends as Terminated, not None, so Host and Connect,
  // which need None, are refused afterwards.
  Pending end;
  end.what = Message::TerminateSession;
  end.result = result;
  end.bytes = data;
  Queue(std::move(end));
  for (const auto& [id, p] : players_)
    if (!p->local && p->created) QueueDestroy(p, DPNDESTROYPLAYERREASON_SESSIONTERMINATED);
  if (local_ != nullptr && local_->created) QueueDestroy(local_, DPNDESTROYPLAYERREASON_SESSIONTERMINATED);
  EndNetwork();
  session_ = Session::Terminated;
  players_.clear();
  local_.reset();
}

// Closes the links (letting what is queued go out for a moment), the ENet host and the discovery
// socket. On the worker, or before the worker has seen them.
void Engine::EndNetwork() {
  if (host_ != nullptr) {
    for (auto& [serial, link] : links_) {
      if (link->peer == nullptr) continue;
      // Links are unhooked first, so events during the farewell find no Link.
      link->peer->data = nullptr;
      if (link->peer->state == ENET_PEER_STATE_CONNECTED)
        enet_peer_disconnect_later(link->peer, kByeMagic);
      else
        enet_peer_reset(link->peer);
      link->peer = nullptr;
    }
    // The farewell lasts the shorter of 500 ms and the link time-out. Packets received during it
    // are freed unread.
    const uint64_t until = NowMs() + std::min<uint64_t>(kFarewellMs, linkTimeout_);
    // Intercept still applies while servicing during the farewell.
    t_servicing = this;
    ENetEvent e;
    while (host_->connectedPeers > 0 && NowMs() < until) {
      if (enet_host_service(host_, &e, 5) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
    t_servicing = nullptr;
    enet_host_destroy(host_);
    host_ = nullptr;
  }
  // The Links go with the ENet host, and the join lists that hold their serials are cleared too.
  links_.clear();
  joining_ = 0;
  waitingJoins_.clear();
  guessing_.clear();
  if (discoveryFd_ >= 0) close(discoveryFd_);
  discoveryFd_ = -1;
  if (device_ != nullptr) device_->Release();
  device_ = nullptr;
}

// --- The methods of a session ------------------------------------------------------------------

HRESULT Engine::SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DPNHANDLE* handle, DWORD flags) {
  HRESULT failure;
  if (TakeFailure(DP8Call::SendTo, &failure)) return failure;
  // Sizes are checked before the lock: the gathered buffers must fit kMaxPayload.
  if (buffers == nullptr && bufferCount > 0) return DPNERR_INVALIDPOINTER;
  size_t total = 0;
  for (DWORD i = 0; i < bufferCount; ++i) {
    if (buffers[i].pBufferData == nullptr && buffers[i].dwBufferSize > 0) return DPNERR_INVALIDPOINTER;
    total += buffers[i].dwBufferSize;
  }
  if (total > dp8wire::kMaxPayload) return DPNERR_SENDTOOLARGE;
  if (handle != nullptr) *handle = 0;

  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (session_ != Session::Joined) return DPNERR_NOCONNECTION;
  bool loopback = false;
  // A stack array; add never stores more than kPeersPerHost targets.
  ENetPeer* targets[kPeersPerHost];
  size_t count = 0;
  // Only a player with a live member link is reached.
  const auto add = [&](const Player* p) {
    const Link* link = FindLink(p->link);
    if (link != nullptr && link->peer != nullptr && link->role == LinkRole::Member && count < kPeersPerHost)
      targets[count++] = link->peer;
  };
  if (to == DPNID_ALL_PLAYERS_GROUP) {
    for (const auto& [id, p] : players_)
      if (!p->local && p->created) add(p.get());
    // A broadcast loops back to us unless DPNSEND_NOLOOPBACK is set, and a send to ourselves only
    // loops back.
    loopback = (flags & DPNSEND_NOLOOPBACK) == 0;
  } else if (to == localId_) {
    loopback = true;
  } else {
    const auto it = players_.find(to);
    // A named player must be created. If it has no usable link, nothing goes out and DPN_OK is
    // still returned.
    if (it == players_.end() || !it->second->created) return DPNERR_INVALIDPLAYER;
    add(it->second.get());
  }
  const bool guaranteed = (flags & DPNSEND_GUARANTEED) != 0;
  bool wake = false;
  if (count > 0) {
    // One packet holds the Data header with the buffers gathered after it, and all targets share
    // it. Guaranteed sends go reliable on channel 0, the rest unreliable on channel 1.
    ENetPacket* packet =
        enet_packet_create(nullptr, dp8wire::kDataHeader + total, guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) return DPNERR_OUTOFMEMORY;
    dp8wire::WriteDataHeader(packet->data, to, flags, static_cast<uint32_t>(total));
    size_t at = dp8wire::kDataHeader;
    for (DWORD i = 0; i < bufferCount; ++i) {
      if (buffers[i].dwBufferSize > 0) std::memcpy(packet->data + at, buffers[i].pBufferData, buffers[i].dwBufferSize);
      at += buffers[i].dwBufferSize;
    }
    for (size_t i = 0; i < count; ++i) enet_peer_send(targets[i], guaranteed ? kReliable : kUnreliable, packet);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    // Only the first send since a flush decides when the next flush comes.
    if (!sendsQueued_ && SendNeedsWake(NowUs())) wake = true;
    sendsQueued_ = true;
  }
  if (loopback) {
    // The loopback copy is queued as a Receive from the local player, with the bytes copied out of
    // the caller's buffers.
    Pending r;
    r.what = Message::Receive;
    r.player = local_;
    for (DWORD i = 0; i < bufferCount; ++i)
      r.bytes.insert(r.bytes.end(), buffers[i].pBufferData, buffers[i].pBufferData + buffers[i].dwBufferSize);
    r.size = static_cast<uint32_t>(total);
    Queue(std::move(r));
  }
  if (loopback || wake) Wake();
  return DPN_OK;
}

HRESULT Engine::SetInfo(const DPN_PLAYER_INFO* info, DPNHANDLE* handle) {
  HRESULT failure;
  if (TakeFailure(DP8Call::SetPeerInfo, &failure)) return failure;
  if (info == nullptr) return DPNERR_INVALIDPOINTER;
  if (info->dwSize != sizeof(DPN_PLAYER_INFO)) return DPNERR_INVALIDPARAM;
  // Data over kMaxBlob, or a size without data, is refused only when the data flag is set.
  if ((info->dwInfoFlags & DPNINFO_DATA) != 0 &&
      (info->dwDataSize > dp8wire::kMaxBlob || (info->pvData == nullptr && info->dwDataSize > 0)))
    return DPNERR_INVALIDPARAM;
  if (handle != nullptr) *handle = 0;
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  // Stored even outside a session, so the next Host or Connect uses it.
  if ((info->dwInfoFlags & DPNINFO_NAME) != 0) localName_ = TextOf(info->pwszName);
  if ((info->dwInfoFlags & DPNINFO_DATA) != 0) {
    const auto* bytes = static_cast<const uint8_t*>(info->pvData);
    localData_.assign(bytes, bytes + info->dwDataSize);
  }
  if (local_ != nullptr) {
    local_->name = localName_;
    local_->data = localData_;
  }
  // Only a peer in a session tells the others, and it also reports the change to itself as
  // PeerInfo.
  if (session_ == Session::Joined && role_ == Role::Peer) {
    SendToMembers(dp8wire::PlayerInfo{localName_, localData_}, 0);
    Pending changed;
    changed.what = Message::PeerInfo;
    changed.player = local_;
    Queue(std::move(changed));
    Wake();
  }
  return DPN_OK;
}

HRESULT Engine::GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size) {
  HRESULT failure;
  if (TakeFailure(DP8Call::GetPeerInfo, &failure)) return failure;
  if (size == nullptr) return DPNERR_INVALIDPOINTER;
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (session_ != Session::Joined && session_ != Session::Joining) return DPNERR_NOCONNECTION;
  const PlayerRef p = FindPlayer(id);
  if (p == nullptr) return DPNERR_INVALIDPLAYER;
  // A player that is known but not yet created gives DPNERR_CONNECTING.
  if (!p->created) return DPNERR_CONNECTING;
  const size_t nameBytes = (p->name.size() + 1) * sizeof(WCHAR);
  // The layout is the struct, then the name with its terminator, then the data. A name "Ann" with
  // 10 bytes of data needs the struct plus 4 WCHARs plus 10 bytes.
  const size_t needed = sizeof(DPN_PLAYER_INFO) + nameBytes + p->data.size();
  if (info == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    return DPNERR_BUFFERTOOSMALL;
  }
  // dwSize is checked only after the size test, so a size query needs no buffer at all.
  if (info->dwSize != sizeof(DPN_PLAYER_INFO)) return DPNERR_INVALIDPARAM;
  auto* after = reinterpret_cast<BYTE*>(info + 1);
  info->dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
  info->pwszName = reinterpret_cast<WCHAR*>(after);
  std::memcpy(after, p->name.c_str(), nameBytes);
  info->pvData = p->data.empty() ? nullptr : after + nameBytes;
  if (!p->data.empty()) std::memcpy(after + nameBytes, p->data.data(), p->data.size());
  info->dwDataSize = static_cast<DWORD>(p->data.size());
  info->dwPlayerFlags = (p->local ? DPNPLAYER_LOCAL : 0u) | (id == hostId_ ? DPNPLAYER_HOST : 0u);
  *size = static_cast<DWORD>(needed);
  return DPN_OK;
}

HRESULT Engine::EnumPlayers(DPNID* ids, DWORD* count, DWORD) {
  HRESULT failure;
  if (TakeFailure(DP8Call::EnumPlayersAndGroups, &failure)) return failure;
  if (count == nullptr) return DPNERR_INVALIDPOINTER;
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (session_ != Session::Joined) return DPNERR_NOCONNECTION;
  // Only created players, the local one included, in id order.
  std::vector<DPNID> created;
  for (const auto& [id, p] : players_)
    if (p->created) created.push_back(id);
  if (ids == nullptr || *count < created.size()) {
    *count = static_cast<DWORD>(created.size());
    return DPNERR_BUFFERTOOSMALL;
  }
  std::copy(created.begin(), created.end(), ids);
  *count = static_cast<DWORD>(created.size());
  return DPN_OK;
}

HRESULT Engine::DestroyPeer(DPNID id, const void* data, DWORD size) {
  HRESULT failure;
  if (TakeFailure(DP8Call::DestroyPeer, &failure)) return failure;
  if (data == nullptr && size > 0) return DPNERR_INVALIDPOINTER;
  if (size > dp8wire::kMaxBlob) return DPNERR_INVALIDPARAM;
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (session_ != Session::Joined) return DPNERR_NOCONNECTION;
  // Only the host can remove players.
  if (!IsHost()) return DPNERR_NOTHOST;
  const PlayerRef p = FindPlayer(id);
  if (p == nullptr || p->local || !p->created) return DPNERR_INVALIDPLAYER;
  if (Link* link = FindLink(p->link)) {
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // The player is told HOSTTERMINATEDSESSION along with the data; its OnFrame takes that Goodbye
    // as the end of its session.
    Send(*link, dp8wire::Goodbye{static_cast<uint32_t>(DPNERR_HOSTTERMINATEDSESSION), bytes});
    DropLink(*link, DPN_OK, false);
  }
  players_.erase(id);
  QueueDestroy(p, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER);
  SendToMembers(dp8wire::PlayerRemoved{id, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER}, 0);
  Wake();
  return DPN_OK;
}

HRESULT Engine::GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size) {
  HRESULT failure;
  if (TakeFailure(DP8Call::GetApplicationDesc, &failure)) return failure;
  if (size == nullptr) return DPNERR_INVALIDPOINTER;
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (session_ != Session::Joined) return DPNERR_NOCONNECTION;
  const dp8wire::Desc d = CurrentDesc();
  // Only the host hands out the password; other players see none.
  const std::u16string password = IsHost() ? password_ : std::u16string();
  const size_t nameBytes = (d.name.size() + 1) * sizeof(WCHAR);
  // With no password, no space is kept for it, and pwszPassword stays null from the zeroed struct.
  const size_t passwordBytes = password.empty() ? 0 : (password.size() + 1) * sizeof(WCHAR);
  const size_t needed = sizeof(DPN_APPLICATION_DESC) + nameBytes + passwordBytes;
  if (buffer == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    return DPNERR_BUFFERTOOSMALL;
  }
  if (buffer->dwSize != sizeof(DPN_APPLICATION_DESC)) return DPNERR_INVALIDPARAM;
  auto* after = reinterpret_cast<BYTE*>(buffer + 1);
  *buffer = DPN_APPLICATION_DESC{};
  buffer->dwSize = sizeof(DPN_APPLICATION_DESC);
  buffer->dwFlags = d.flags;
  buffer->guidInstance = d.instance;
  buffer->guidApplication = d.application;
  buffer->dwMaxPlayers = d.maxPlayers;
  buffer->dwCurrentPlayers = d.currentPlayers;
  buffer->pwszSessionName = reinterpret_cast<WCHAR*>(after);
  std::memcpy(after, d.name.c_str(), nameBytes);
  if (!password.empty()) {
    buffer->pwszPassword = reinterpret_cast<WCHAR*>(after + nameBytes);
    std::memcpy(after + nameBytes, password.c_str(), passwordBytes);
  }
  *size = static_cast<DWORD>(needed);
  return DPN_OK;
}

HRESULT Engine::SetApplicationDesc(const DPN_APPLICATION_DESC* application) {
  HRESULT failure;
  if (TakeFailure(DP8Call::SetApplicationDesc, &failure)) return failure;
  if (application == nullptr) return DPNERR_INVALIDPOINTER;
  if (application->dwSize != sizeof(DPN_APPLICATION_DESC)) return DPNERR_INVALIDPARAM;
  const std::u16string password = TextOf(application->pwszPassword);
  const bool locked = (application->dwFlags & DPNSESSION_REQUIREPASSWORD) != 0;
  if (locked && password.empty()) return DPNERR_INVALIDPARAM;
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (session_ != Session::Joined) return DPNERR_NOCONNECTION;
  if (!IsHost()) return DPNERR_NOTHOST;
  // The maximum may not fall below the players already created, and 0 means no limit.
  if (application->dwMaxPlayers != 0 && application->dwMaxPlayers < CreatedCount()) return DPNERR_INVALIDPARAM;
  // Migration cannot be changed here; only the password flag follows the caller.
  desc_.flags = (desc_.flags & DPNSESSION_MIGRATE_HOST) | (locked ? DPNSESSION_REQUIREPASSWORD : 0u);
  desc_.maxPlayers = application->dwMaxPlayers;
  desc_.name = TextOf(application->pwszSessionName);
  password_ = locked ? password : std::u16string();
  // The members get the new description, with the player count filled in.
  SendToMembers(dp8wire::Description{CurrentDesc()}, 0);
  Pending changed;
  changed.what = Message::ApplicationDesc;
  Queue(std::move(changed));
  Wake();
  return DPN_OK;
}

HRESULT Engine::GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count) {
  HRESULT failure;
  if (TakeFailure(DP8Call::GetLocalHostAddresses, &failure)) return failure;
  if (count == nullptr) return DPNERR_INVALIDPOINTER;
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (host_ == nullptr || session_ != Session::Joined) return DPNERR_NOCONNECTION;
  std::vector<uint32_t> ips;
  // Bound to one address, that address is reported. Bound to any address, each interface's address
  // is reported. Every address carries the bound port.
  if (boundIp_ != INADDR_ANY)
    ips.push_back(boundIp_);
  else
    for (const PlatformNetInterface& i : PlatformNetInterfaces()) ips.push_back(i.address);
  if (addresses == nullptr || *count < ips.size()) {
    *count = static_cast<DWORD>(ips.size());
    return DPNERR_BUFFERTOOSMALL;
  }
  for (size_t i = 0; i < ips.size(); ++i) addresses[i] = NewHostAddress(ips[i], boundPort_);
  *count = static_cast<DWORD>(ips.size());
  return DPN_OK;
}

}  // namespace dp8
