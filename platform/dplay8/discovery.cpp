// Finding games: enumeration queries broadcast or sent to a host, and the hosts' answers.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dplay8/engine.h"
#include "platform/netif.h"

namespace dp8 {

namespace {

// Values used when EnumHosts is given zero: 5 sends, 1500 ms apart, completing 1500 ms after the
// last send.
constexpr DWORD kDefaultEnumCount = 5;
constexpr DWORD kDefaultEnumInterval = 1500;
constexpr DWORD kDefaultEnumTimeout = 1500;
// An endAt of kNever means no timeout, so only a cancel ends that enumeration.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// Limits how many datagrams one ServiceDiscovery call reads from a socket.
constexpr size_t kDatagramsPerPass = 64;

// True when every listed interface is loopback, including when none is listed.
bool OnlyLoopback() {
  for (const PlatformNetInterface& i : PlatformNetInterfaces())
    if (!i.loopback) return false;
  return true;
}

constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;

// ip and port are in host order; shared lets several processes bind the same discovery port, and
// broadcast permits sending to broadcast addresses. Returns -1 on failure, closing the socket.
int OpenUdp(uint32_t ip, uint16_t port, bool shared, bool broadcast) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  if (shared) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (broadcast) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(ip);
  at.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendDatagram(int fd, const std::vector<uint8_t>& bytes, const dp8wire::Address& to) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(to.ip);
  at.sin_port = htons(to.port);
  // The send result is ignored and a lost datagram is not resent; MSG_NOSIGNAL keeps a failed send
  // from raising SIGPIPE.
  sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&at), sizeof at);
}

std::string Describe(const dp8wire::Address& a) { return PlatformAddressText(a.ip) + ":" + std::to_string(a.port); }

// Where a broadcast goes: every interface that broadcasts, loopback always.
std::vector<dp8wire::Address> BroadcastTargets(uint16_t port) {
  // The loopback broadcast comes first; interfaces that share a broadcast address add it only
  // once.
  std::vector<dp8wire::Address> targets{{kLoopbackBroadcast, port}};
  for (const PlatformNetInterface& i : PlatformNetInterfaces()) {
    if (!i.broadcast) continue;
    const dp8wire::Address to{PlatformBroadcastAddress(i), port};
    if (std::find(targets.begin(), targets.end(), to) == targets.end()) targets.push_back(to);
  }
  return targets;
}

}  // namespace

// Hosts share the discovery port; a machine with loopback alone listens on its loopback broadcast.
bool Engine::OpenDiscovery() {
  // An already open socket is kept.
  if (discoveryFd_ >= 0) return true;
  const uint16_t port = DP8DiscoveryPort();
  // A loopback-only machine binds the loopback broadcast address, the same target that
  // BroadcastTargets and EnumHosts send queries to.
  discoveryFd_ = OpenUdp(OnlyLoopback() ? kLoopbackBroadcast : INADDR_ANY, port, true, false);
  if (discoveryFd_ < 0) Report("cannot listen for enumerations on port " + std::to_string(port));
  return discoveryFd_ >= 0;
}

void Engine::ServiceDiscovery(int fd) {
  uint8_t buffer[2048];
  for (size_t n = 0; n < kDatagramsPerPass; ++n) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's full length even when it exceeds the buffer,
    // which the size check below uses to refuse it; a negative result means the nonblocking socket
    // is drained.
    const ssize_t got = recvfrom(fd, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) return;
    // While the network is cut, datagrams are still read but dropped.
    if (networkCut_) continue;
    const dp8wire::Address sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    if (static_cast<size_t>(got) > sizeof buffer) {
      Report("refused a datagram of " + std::to_string(got) + " bytes from " + Describe(sender));
      continue;
    }
    dp8wire::Frame frame;
    std::string why;
    if (!dp8wire::Decode(buffer, static_cast<size_t>(got), &frame, &why)) {
      Report("refused a datagram from " + Describe(sender) + ": " + why);
      continue;
    }
    // The socket decides which kind is accepted: queries only on the discovery socket, answers
    // only on the enumeration socket; anything else is reported.
    if (fd == discoveryFd_ && std::holds_alternative<dp8wire::EnumQuery>(frame)) {
      OnQuery(buffer, static_cast<size_t>(got), sender, fd);
    } else if (fd == enumFd_ && std::holds_alternative<dp8wire::EnumAnswer>(frame)) {
      auto& answer = std::get<dp8wire::EnumAnswer>(frame);
      // Answers match by the random query id, so answers for cancelled or finished enumerations
      // are dropped.
      const auto e = std::find_if(enumerations_.begin(), enumerations_.end(), [&answer](const Enumeration& x) {
        return x.query == answer.query && !x.cancelled;
      });
      if (e == enumerations_.end()) continue;
      // A zero application GUID in the enumeration accepts every game; otherwise the answer's GUID
      // must match.
      if (!(e->application == GUID{}) && !(answer.desc.application == e->application)) continue;
      Pending found;
      found.what = Message::EnumResponse;
      found.desc = std::move(answer.desc);
      // An answer carrying IP 0 is credited to the datagram's source IP, keeping the port the
      // answer gives.
      found.from = {answer.address.ip != 0 ? answer.address.ip : sender.ip, answer.address.port};
      found.bytes = std::move(answer.data);
      // Latency is measured from the latest send, so with repeated sends an answer to an earlier
      // query looks faster.
      found.latency = static_cast<DWORD>(NowMs() - e->lastSend);
      found.userContext = e->userContext;
      // The queued message takes its own reference to the enumeration's device.
      if (e->device != nullptr) {
        e->device->AddRef();
        found.device = e->device;
      }
      Queue(std::move(found));
    } else {
      Report(std::string("refused a datagram from ") + Describe(sender) + ": a " +
             dp8wire::KindName(dp8wire::KindOf(frame)) + " frame");
    }
  }
}

void Engine::OnQuery(const uint8_t* data, size_t size, const dp8wire::Address& from, int fd) {
  dp8wire::Frame frame;
  // The bytes are decoded here because the game-port path passes raw data.
  if (!dp8wire::Decode(data, size, &frame, nullptr) || !std::holds_alternative<dp8wire::EnumQuery>(frame)) return;
  auto& query = std::get<dp8wire::EnumQuery>(frame);
  // Only a host with a running session queues queries for its handler.
  if (!IsHost() || !InSession()) return;
  if (!(query.application == GUID{}) && !(query.application == desc_.application)) return;
  Pending asked;
  asked.what = Message::EnumQuery;
  asked.from = from;
  asked.query = query.query;
  asked.bytes = std::move(query.data);
  // The arrival socket is kept so Answer replies from the same one.
  asked.socket = fd;
  if (device_ != nullptr) {
    device_->AddRef();
    asked.device = device_;
  }
  Queue(std::move(asked));
}

// The handler let the query be answered: from the socket it came on, if that is still ours.
void Engine::Answer(const Pending& query, const void* response, DWORD responseSize) {
  // The state is checked again because it may have changed while the query waited in the queue.
  if (!IsHost() || !InSession() || networkCut_) return;
  const bool onGamePort = host_ != nullptr && query.socket == host_->socket;
  // A socket that is neither the discovery socket nor the current game socket is no longer ours,
  // so no answer is sent.
  if (query.socket != discoveryFd_ && !onGamePort) return;
  dp8wire::EnumAnswer answer;
  answer.query = query.query;
  answer.desc = CurrentDesc();
  // The answer carries the bound address; when that IP is 0 the enumerator substitutes the
  // sender's IP.
  answer.address = {boundIp_, boundPort_};
  if (response != nullptr && responseSize > 0) {
    const auto* bytes = static_cast<const uint8_t*>(response);
    answer.data.assign(bytes, bytes + responseSize);
  }
  SendDatagram(query.socket, dp8wire::Encode(answer), query.from);
}

// A query sent to the game port (a host address with a "port") is answered there too.
bool Engine::InterceptQuery(ENetHost* host) {
  // True means the packet is consumed here; while the network or this sender is cut, every packet
  // is swallowed.
  if (networkCut_) return true;
  const dp8wire::Address from{ntohl(host->receivedAddress.host), host->receivedAddress.port};
  if (cutAddresses_.count({from.ip, from.port}) != 0) return true;
  const uint8_t* data = host->receivedData;
  const size_t size = host->receivedDataLength;
  // The two header bytes are checked before a full decode, so other game traffic returns false
  // cheaply.
  if (size < 2 || data[0] != dp8wire::kVersion || data[1] != static_cast<uint8_t>(dp8wire::Kind::EnumQuery))
    return false;
  dp8wire::Frame frame;
  if (!dp8wire::Decode(data, size, &frame, nullptr)) return false;
  OnQuery(data, size, from, host->socket);
  return true;
}

HRESULT Engine::EnumHosts(const DPN_APPLICATION_DESC* application, IDirectPlay8Address* hostAddress,
                          IDirectPlay8Address* device, const void* userData, DWORD userDataSize, DWORD count,
                          DWORD interval, DWORD timeout, PVOID userContext, DPNHANDLE* handle) {
  HRESULT failure;
  // A failure queued for this call through TakeFailure is returned before any other check.
  if (TakeFailure(DP8Call::EnumHosts, &failure)) return failure;
  if (application == nullptr || handle == nullptr || (userData == nullptr && userDataSize > 0))
    return DPNERR_INVALIDPOINTER;
  if (application->dwSize != sizeof(DPN_APPLICATION_DESC) || userDataSize > dp8wire::kMaxEnumData)
    return DPNERR_INVALIDPARAM;
  GUID provider;
  // A device naming a provider other than TCP/IP is refused; a device without a provider is
  // accepted.
  if (device != nullptr && AddressGuid(device, DPNA_KEY_PROVIDER, &provider) && !(provider == CLSID_DP8SP_TCPIP))
    return DPNERR_ADDRESSING;
  const uint16_t discovery = DP8DiscoveryPort();
  Enumeration e;
  e.userContext = userContext;
  e.application = application->guidApplication;
  std::string name;
  // Without a nonempty hostname, broadcast and target keep the Enumeration's defaults.
  if (hostAddress != nullptr && AddressText(hostAddress, DPNA_KEY_HOSTNAME, &name) && !name.empty()) {
    uint32_t ip = 0;
    // A literal address is parsed first; otherwise the name is resolved and the first IPv4 result
    // is used.
    if (!PlatformParseAddress(name, &ip)) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_DGRAM;
      addrinfo* found = nullptr;
      if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return DPNERR_INVALIDHOSTADDRESS;
      ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
      freeaddrinfo(found);
    }
    DWORD port = 0;
    // Only ports 1 to 65535 count; for example, 0 or 70000 falls back to the discovery port.
    const bool portGiven = AddressDword(hostAddress, DPNA_KEY_PORT, &port) && port > 0 && port < 65536;
    e.broadcast = false;
    // Every game of this machine answers on the loopback broadcast.
    e.target = {PlatformIsLoopback(ip) && !portGiven ? kLoopbackBroadcast : ip,
                portGiven ? static_cast<uint16_t>(port) : discovery};
  }
  if (userDataSize > 0)
    e.data.assign(static_cast<const uint8_t*>(userData), static_cast<const uint8_t*>(userData) + userDataSize);
  // A count of INFINITE keeps sending until the enumeration is cancelled.
  e.remaining = count == 0 ? kDefaultEnumCount : count;
  e.interval = interval == 0 ? kDefaultEnumInterval : interval;
  e.timeout = timeout == 0 ? kDefaultEnumTimeout : timeout;
  // Answers echo this random id, tying them to this enumeration.
  getrandom(&e.query, sizeof e.query, 0);

  // Everything above ran without the lock; shared engine state is touched only below it.
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (enumFd_ < 0) {
    // One socket on an ephemeral port sends all enumerations, bound to loopback on a loopback-only
    // machine.
    enumFd_ = OpenUdp(OnlyLoopback() ? INADDR_LOOPBACK : INADDR_ANY, 0, false, true);
    if (enumFd_ < 0) return DPNERR_GENERIC;
  }
  // The enumeration keeps its own duplicate, so the caller may release its device.
  if (device != nullptr) device->Duplicate(&e.device);
  e.handle = nextHandle_++;
  // The first query is due at once, and Wake lets the service loop send it.
  e.nextSend = NowMs();
  *handle = e.handle;
  enumerations_.push_back(std::move(e));
  Wake();
  // The final result comes later as an AsyncOpComplete message.
  return DPNSUCCESS_PENDING;
}

HRESULT Engine::CancelAsyncOperation(DPNHANDLE handle, DWORD flags) {
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  bool found = false;
  // With a handle, the flags are not read; every enumeration with that handle, or the pending
  // join, is marked.
  if (handle != 0) {
    for (Enumeration& e : enumerations_)
      if (e.handle == handle) found = e.cancelled = true;
    if (session_ == Session::Joining && connect_.handle == handle) found = connect_.cancel = true;
    if (!found) return DPNERR_INVALIDHANDLE;
  } else {
    // With handle 0 the flags choose: ALL or ENUM cancels every enumeration, and ALL or CONNECT
    // cancels a pending join.
    if ((flags & (DPNCANCEL_ALL_OPERATIONS | DPNCANCEL_ENUM | DPNCANCEL_CONNECT)) == 0) return DPNERR_INVALIDFLAGS;
    if ((flags & (DPNCANCEL_ALL_OPERATIONS | DPNCANCEL_ENUM)) != 0)
      for (Enumeration& e : enumerations_) e.cancelled = true;
    if ((flags & (DPNCANCEL_ALL_OPERATIONS | DPNCANCEL_CONNECT)) != 0 && session_ == Session::Joining)
      connect_.cancel = true;
  }
  // Cancels only mark; ServiceEnumerations completes and removes cancelled enumerations on its
  // next pass.
  Wake();
  return DPN_OK;
}

void Engine::ServiceEnumerations(uint64_t now) {
  for (auto it = enumerations_.begin(); it != enumerations_.end();) {
    Enumeration& e = *it;
    // A cancelled enumeration completes with DPNERR_USERCANCEL and is removed before sending
    // anything.
    if (e.cancelled) {
      EndEnumeration(e, DPNERR_USERCANCEL);
      it = enumerations_.erase(it);
      continue;
    }
    if (e.remaining > 0 && now >= e.nextSend) {
      const std::vector<uint8_t> query = dp8wire::Encode(dp8wire::EnumQuery{e.application, e.query, e.data});
      if (!networkCut_) {
        for (const dp8wire::Address& to : e.broadcast ? BroadcastTargets(DP8DiscoveryPort())
                                                      : std::vector<dp8wire::Address>{e.target})
          SendDatagram(enumFd_, query, to);
      }
      e.lastSend = now;
      // INFINITE is never decremented, so such an enumeration never reaches its timeout.
      if (e.remaining != INFINITE) --e.remaining;
      e.nextSend = now + e.interval;
      // After the last send it completes timeout ms later: count 2, interval 1500 and timeout 1500
      // send at t and t+1500 and end at t+3000.
      if (e.remaining == 0) e.endAt = e.timeout == INFINITE ? kNever : now + e.timeout;
    }
    // An endAt of 0 means no final send has happened yet.
    if (e.remaining == 0 && e.endAt != 0 && e.endAt != kNever && now >= e.endAt) {
      EndEnumeration(e, DPN_OK);
      it = enumerations_.erase(it);
      continue;
    }
    ++it;
  }
  // The socket is closed once no enumeration remains; the next EnumHosts opens a new one.
  if (enumerations_.empty() && enumFd_ >= 0) {
    close(enumFd_);
    enumFd_ = -1;
  }
}

void Engine::EndEnumeration(Enumeration& e, HRESULT result) {
  Pending done;
  done.what = Message::AsyncOpComplete;
  done.handle = e.handle;
  done.userContext = e.userContext;
  done.result = result;
  Queue(std::move(done));
  // Releasing and clearing the duplicate keeps a second call from releasing it again.
  if (e.device != nullptr) e.device->Release();
  e.device = nullptr;
}

}  // namespace dp8
