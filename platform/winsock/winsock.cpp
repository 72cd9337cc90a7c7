// Winsock over the system's sockets (winsock/posix.cpp makes the calls).
#include "platform/winsock.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/netif.h"
#include "platform/winsock/posix.h"

namespace {

// How many WSAStartup calls still wait for their WSACleanup; the socket calls and name lookups
// fail with WSANOTINITIALISED while it is zero, but inet_addr and inet_ntoa do not check it.
std::atomic<int> g_startups{0};
// Per thread and set only on failure, so it keeps the last failure's code across later successes.
thread_local int t_lastError = 0;

int Fail(int error) {
  t_lastError = error;
  return SOCKET_ERROR;
}

// Winsock lacks codes for some errnos, so near ones are shared: EBADF reads as WSAENOTSOCK,
// ECONNREFUSED as WSAECONNRESET, and any errno not listed as WSAEINVAL.
int FromErrno(int error) {
  switch (error) {
    case EACCES: return WSAEACCES;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case ENETUNREACH: return WSAENETUNREACH;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ECONNREFUSED:
    case ECONNRESET: return WSAECONNRESET;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINTR: return WSAEINTR;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EFAULT: return WSAEFAULT;
    default: return WSAEINVAL;
  }
}

SOCKET FailSocket(int error) {
  t_lastError = error;
  return INVALID_SOCKET;
}

bool Started() {
  if (g_startups.load() > 0) return true;
  t_lastError = WSANOTINITIALISED;
  return false;
}

// The descriptor behind a SOCKET, or -1 (WSAENOTSOCK set).
int DescriptorOf(SOCKET s) {
  // INVALID_SOCKET and any value past INT_MAX name no descriptor; smaller values go to the system,
  // which reports those not open.
  if (s > static_cast<SOCKET>(INT_MAX)) {
    t_lastError = WSAENOTSOCK;
    return -1;
  }
  return static_cast<int>(s);
}

// A sockaddr_in the caller passes, or false (error set).
bool ReadAddress(const sockaddr* name, int length, uint32_t* address, uint16_t* port) {
  // The buffer must hold a whole sockaddr_in; it is copied out so a sockaddr of any alignment can
  // be read.
  if (name == nullptr || length < static_cast<int>(sizeof(sockaddr_in))) {
    t_lastError = WSAEFAULT;
    return false;
  }
  sockaddr_in in;
  std::memcpy(&in, name, sizeof in);
  if (in.sin_family != AF_INET) {
    t_lastError = WSAEAFNOSUPPORT;
    return false;
  }
  *address = in.sin_addr.s_addr;
  *port = in.sin_port;
  return true;
}

bool WriteAddress(uint32_t address, uint16_t port, sockaddr* name, int* length) {
  // Too small a buffer fails with WSAEFAULT and nothing is written; on success *length becomes
  // sizeof(sockaddr_in).
  if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in))) {
    t_lastError = WSAEFAULT;
    return false;
  }
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = port;
  out.sin_addr.s_addr = address;
  std::memcpy(name, &out, sizeof out);
  *length = sizeof out;
  return true;
}

// gethostbyname's answer, kept per thread as Winsock keeps it.
struct HostAnswer {
  std::string name;
  std::vector<std::array<char, 4>> addresses;
  // Points into addresses, one entry each, ended by a null.
  std::vector<char*> list;
  char* aliases[1] = {nullptr};
  hostent entry{};
};
// One answer per thread, replaced by that thread's next gethostbyname, so a returned hostent stays
// valid until then.
thread_local HostAnswer t_host;

hostent* Answer(const std::string& name, const std::vector<uint32_t>& addresses) {
  HostAnswer& a = t_host;
  a.name = name;
  a.addresses.clear();
  for (const uint32_t address : addresses) {
    // The host-order address is split high byte first, giving network-order bytes: 0x0A000005
    // becomes 0A 00 00 05.
    a.addresses.push_back({static_cast<char>(address >> 24), static_cast<char>(address >> 16),
                           static_cast<char>(address >> 8), static_cast<char>(address)});
  }
  // Pointers are taken only after every address is added, since growing addresses may move its
  // arrays.
  a.list.clear();
  for (auto& bytes : a.addresses) a.list.push_back(bytes.data());
  a.list.push_back(nullptr);
  a.entry.h_name = a.name.data();
  a.entry.h_aliases = a.aliases;
  a.entry.h_addrtype = AF_INET;
  a.entry.h_length = 4;
  a.entry.h_addr_list = a.list.data();
  return &a.entry;
}

// The machine's own addresses: its interfaces', loopback only when there is no other.
std::vector<uint32_t> OwnAddresses() {
  std::vector<uint32_t> outside, loopback;
  for (const PlatformNetInterface& i : PlatformNetInterfaces()) (i.loopback ? loopback : outside).push_back(i.address);
  if (!outside.empty()) return outside;
  if (loopback.empty()) loopback.push_back(INADDR_LOOPBACK);
  return loopback;
}

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (data == nullptr) return WSAEFAULT;
  // A WORD version holds the major number in its low byte: MAKEWORD(2, 2) is 2.2.
  const BYTE major = LOBYTE(versionRequested);
  const BYTE minor = HIBYTE(versionRequested);
  if (major < 1) return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof *data);
  // A request above 2.2, such as 3.0 or 2.5, is granted as 2.2; any other from 1.0 up is granted
  // as asked.
  data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : versionRequested;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "Tidewake sockets");
  std::strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 0xFFFF;
  // 65535 less 28 bytes of IPv4 and UDP headers, the largest UDP payload.
  data->iMaxUdpDg = 0xFFFF - 28;
  // Counted only after every check passes, so a failed call needs no WSACleanup.
  ++g_startups;
  return 0;
}

int WSACleanup() {
  int count = g_startups.load();
  // compare_exchange_weak reloads count when another thread changed it first, so concurrent calls
  // never take the count below zero.
  do {
    if (count == 0) return Fail(WSANOTINITIALISED);
  } while (!g_startups.compare_exchange_weak(count, count - 1));
  return 0;
}

int WSAGetLastError() { return t_lastError; }

namespace {

// Under a test's interface list, the address (network order) of a listed interface other than
// loopback: bound as loopback, so that what is bound there stays on this machine.
bool StandsForLoopback(uint32_t address) {
  // Only while a test's list is set; wildcard and loopback addresses are bound as given.
  if (!PlatformNetInterfacesScripted()) return false;
  const uint32_t host = ntohl(address);
  if (host == INADDR_ANY || PlatformIsLoopback(host)) return false;
  for (const PlatformNetInterface& i : PlatformNetInterfaces())
    if (!i.loopback && i.address == host) return true;
  return false;
}

}  // namespace

SOCKET socket(int family, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  if (family != AF_INET) return FailSocket(WSAEAFNOSUPPORT);
  if (type != SOCK_DGRAM && type != SOCK_STREAM) return FailSocket(WSAESOCKTNOSUPPORT);
  // A protocol of 0 takes the type's own; a mismatched one, such as IPPROTO_TCP with SOCK_DGRAM,
  // fails.
  const int expected = type == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP;
  if (protocol != 0 && protocol != expected) return FailSocket(WSAEPROTONOSUPPORT);
  int error = 0;
  const int fd = winsock_posix::Socket(family, type, protocol, &error);
  if (fd < 0) return FailSocket(FromErrno(error));
  return static_cast<SOCKET>(fd);
}

int bind(SOCKET s, const sockaddr* name, int length) {
  if (!Started()) return SOCKET_ERROR;
  const int fd = DescriptorOf(s);
  uint32_t address;
  uint16_t port;
  if (fd < 0 || !ReadAddress(name, length, &address, &port)) return SOCKET_ERROR;
  if (StandsForLoopback(address)) address = htonl(INADDR_LOOPBACK);
  int error = 0;
  return winsock_posix::Bind(fd, address, port, &error) != 0 ? Fail(FromErrno(error)) : 0;
}

int getsockname(SOCKET s, sockaddr* name, int* length) {
  if (!Started()) return SOCKET_ERROR;
  const int fd = DescriptorOf(s);
  if (fd < 0) return SOCKET_ERROR;
  uint32_t address;
  uint16_t port;
  int error = 0;
  if (winsock_posix::LocalName(fd, &address, &port, &error) != 0) return Fail(FromErrno(error));
  return WriteAddress(address, port, name, length) ? 0 : SOCKET_ERROR;
}

int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
  if (!Started()) return SOCKET_ERROR;
  std::vector<winsock_posix::Wait> waits;
  // A socket named in several sets gets one Wait carrying each set's flag, so poll sees each
  // descriptor once.
  const auto add = [&waits](fd_set* set, bool winsock_posix::Wait::*flag) {
    if (set == nullptr) return true;
    for (UINT i = 0; i < set->fd_count; ++i) {
      const int fd = DescriptorOf(set->fd_array[i]);
      if (fd < 0) return false;
      winsock_posix::Wait* wait = nullptr;
      for (auto& w : waits)
        if (w.fd == fd) wait = &w;
      if (wait == nullptr) wait = &waits.emplace_back(winsock_posix::Wait{fd, false, false, false, false});
      wait->*flag = true;
    }
    return true;
  };
  if (!add(readSet, &winsock_posix::Wait::read) || !add(writeSet, &winsock_posix::Wait::write) ||
      !add(exceptSet, &winsock_posix::Wait::except))
    return SOCKET_ERROR;
  // No socket in any set fails rather than sleeping.
  if (waits.empty()) return Fail(WSAEINVAL);
  int milliseconds = -1;
  if (timeout != nullptr) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Fail(WSAEINVAL);
    // Microseconds round up, so the wait is never shorter than asked: 1 s and 1500 µs give 1002
    // ms; longer waits are capped at INT_MAX ms.
    const long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    milliseconds = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }
  int error = 0;
  const int ready = winsock_posix::Poll(&waits, milliseconds, &error);
  if (ready < 0) return Fail(FromErrno(error));
  // A descriptor that is not open fails the whole call with WSAENOTSOCK and leaves the sets as
  // passed.
  for (const auto& w : waits)
    if (w.invalid) return Fail(WSAENOTSOCK);
  // Each set is rebuilt holding only its ready sockets, in their original order.
  const auto keep = [&waits](fd_set* set, bool winsock_posix::Wait::*flag) {
    if (set == nullptr) return;
    fd_set kept{};
    for (UINT i = 0; i < set->fd_count; ++i)
      for (const auto& w : waits)
        if (w.fd == static_cast<int>(set->fd_array[i]) && w.*flag) kept.fd_array[kept.fd_count++] = set->fd_array[i];
    *set = kept;
  };
  keep(readSet, &winsock_posix::Wait::read);
  keep(writeSet, &winsock_posix::Wait::write);
  keep(exceptSet, &winsock_posix::Wait::except);
  // The sum of ready entries over the three sets.
  return ready;
}

int recvfrom(SOCKET s, char* buffer, int length, int, sockaddr* from, int* fromLength) {
  if (!Started()) return SOCKET_ERROR;
  const int fd = DescriptorOf(s);
  if (fd < 0) return SOCKET_ERROR;
  // A from buffer needs a fromLength big enough for a sockaddr_in; flags are ignored.
  if (buffer == nullptr || length < 0 ||
      (from != nullptr && (fromLength == nullptr || *fromLength < static_cast<int>(sizeof(sockaddr_in)))))
    return Fail(WSAEFAULT);
  uint32_t address = 0;
  uint16_t port = 0;
  int error = 0;
  const long got = winsock_posix::ReceiveFrom(fd, buffer, static_cast<size_t>(length), &address, &port, &error);
  if (got < 0) return Fail(FromErrno(error));
  if (from != nullptr) WriteAddress(address, port, from, fromLength);
  // A datagram longer than the buffer, say 100 bytes into 64, fails with WSAEMSGSIZE after the
  // sender's address and the first 64 bytes are written; the rest is dropped.
  if (got > length) return Fail(WSAEMSGSIZE);
  return static_cast<int>(got);
}

int sendto(SOCKET s, const char* buffer, int length, int, const sockaddr* to, int toLength) {
  if (!Started()) return SOCKET_ERROR;
  const int fd = DescriptorOf(s);
  uint32_t address;
  uint16_t port;
  if (fd < 0 || !ReadAddress(to, toLength, &address, &port)) return SOCKET_ERROR;
  // The address is checked before the buffer, so a bad address is reported first.
  if (buffer == nullptr || length < 0) return Fail(WSAEFAULT);
  int error = 0;
  const int sent = winsock_posix::SendTo(fd, buffer, static_cast<size_t>(length), address, port, &error);
  return sent < 0 ? Fail(FromErrno(error)) : sent;
}

int closesocket(SOCKET s) {
  if (!Started()) return SOCKET_ERROR;
  const int fd = DescriptorOf(s);
  if (fd < 0) return SOCKET_ERROR;
  int error = 0;
  return winsock_posix::Close(fd, &error) != 0 ? Fail(FromErrno(error)) : 0;
}

ULONG inet_addr(const char* text) {
  uint32_t address;
  // The parsed host-order value is turned to network order.
  if (text == nullptr || !PlatformParseAddress(text, &address)) return INADDR_NONE;
  return htonl(address);
}

char* inet_ntoa(in_addr address) {
  // Per thread: each call on a thread overwrites the text its previous call returned.
  thread_local char text[16];
  const std::string dotted = PlatformAddressText(ntohl(address.s_addr));
  std::memcpy(text, dotted.c_str(), dotted.size() + 1);
  return text;
}

int gethostname(char* name, int length) {
  if (!Started()) return SOCKET_ERROR;
  std::string own;
  int error = 0;
  if (winsock_posix::HostName(&own, &error) != 0) return Fail(FromErrno(error));
  // The buffer needs room for the terminator too: a three-letter name needs a length of at least
  // 4.
  if (name == nullptr || length <= static_cast<int>(own.size())) return Fail(WSAEFAULT);
  std::memcpy(name, own.c_str(), own.size() + 1);
  return 0;
}

hostent* gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  std::string own;
  int error = 0;
  // A failure leaves own empty, so then only an empty name is taken as the machine's own.
  winsock_posix::HostName(&own, &error);
  const std::string asked = name != nullptr ? name : "";
  // The own name matches in any case and is answered with its interface addresses, not the
  // resolver's.
  if (asked.empty() || strcasecmp(asked.c_str(), own.c_str()) == 0) return Answer(own, OwnAddresses());
  uint32_t address;
  if (PlatformParseAddress(asked, &address)) return Answer(asked, {address});
  std::vector<uint32_t> found;
  // A resolver failure or no IPv4 address gives WSAHOST_NOT_FOUND.
  if (!winsock_posix::Resolve(asked, &found)) {
    t_lastError = WSAHOST_NOT_FOUND;
    return nullptr;
  }
  return Answer(asked, found);
}

int WinsockStartupCount() { return g_startups.load(); }
