/*
 * Carries out the Winsock layer's calls on the system's sockets, each as one system call whose
 * failure returns -1 with errno copied out through Fail. Addresses and ports pass through
 * untouched in network order; only Resolve gives host order. Poll turns the caller's read, write
 * and except requests into pollfd events and writes the answers back into the same Wait entries.
 */
#include "platform/winsock/posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace winsock_posix {

namespace {

sockaddr_in Address(uint32_t address, uint16_t port) {
  // Zero-initialised so sin_zero is zero; address and port are stored as given, already in network
  // order.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = port;
  return a;
}

int Fail(int* error) {
  *error = errno;
  return -1;
}

}  // namespace

int Socket(int family, int type, int protocol, int* error) {
  static_assert(AF_INET == 2 && SOCK_STREAM == 1 && SOCK_DGRAM == 2 && IPPROTO_UDP == 17 && IPPROTO_TCP == 6);
  // SOCK_CLOEXEC keeps the descriptor from passing to programs started by exec.
  const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? Fail(error) : fd;
}

int Bind(int fd, uint32_t address, uint16_t port, int* error) {
  const sockaddr_in a = Address(address, port);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ? Fail(error) : 0;
}

int LocalName(int fd, uint32_t* address, uint16_t* port, int* error) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return Fail(error);
  *address = a.sin_addr.s_addr;
  *port = a.sin_port;
  return 0;
}

int SendTo(int fd, const void* data, size_t size, uint32_t address, uint16_t port, int* error) {
  const sockaddr_in a = Address(address, port);
  // MSG_NOSIGNAL turns a send on a broken stream into an EPIPE error instead of a SIGPIPE signal.
  const ssize_t sent = ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  return sent < 0 ? Fail(error) : static_cast<int>(sent);
}

long ReceiveFrom(int fd, void* buffer, size_t size, uint32_t* address, uint16_t* port, int* error) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  // MSG_TRUNC makes Linux return the datagram's full length even when it was cut to fit, which
  // recvfrom turns into WSAEMSGSIZE.
  const ssize_t got = ::recvfrom(fd, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &length);
  if (got < 0) return Fail(error);
  *address = a.sin_addr.s_addr;
  *port = a.sin_port;
  return static_cast<long>(got);
}

int Close(int fd, int* error) { return ::close(fd) != 0 ? Fail(error) : 0; }

int Poll(std::vector<Wait>* waits, int milliseconds, int* error) {
  std::vector<pollfd> fds;
  fds.reserve(waits->size());
  for (const Wait& w : *waits) {
    short events = 0;
    if (w.read) events |= POLLIN;
    if (w.write) events |= POLLOUT;
    if (w.except) events |= POLLPRI;
    fds.push_back({w.fd, events, 0});
  }
  int ready;
  do {
    // A wait interrupted by a signal starts again with the whole timeout.
    ready = ::poll(fds.data(), fds.size(), milliseconds);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Fail(error);
  int count = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    Wait& w = (*waits)[i];
    const short got = fds[i].revents;
    // Set for a descriptor that is not open; select turns it into WSAENOTSOCK.
    w.invalid = (got & POLLNVAL) != 0;
    // An error or a hang-up makes a waiting read return at once, as Winsock reports it readable.
    w.read = w.read && (got & (POLLIN | POLLERR | POLLHUP)) != 0;
    w.write = w.write && (got & (POLLOUT | POLLERR)) != 0;
    w.except = w.except && (got & POLLPRI) != 0;
    // Each answered flag counts once, so a socket both readable and writable adds two.
    count += (w.read ? 1 : 0) + (w.write ? 1 : 0) + (w.except ? 1 : 0);
  }
  return count;
}

int HostName(std::string* name, int* error) {
  char buffer[256] = {};
  // The buffer is zeroed and one byte held back, so a name cut short still ends with a terminator.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return Fail(error);
  *name = buffer;
  return 0;
}

bool Resolve(const std::string& name, std::vector<uint32_t>* addresses) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
  for (const addrinfo* i = found; i != nullptr; i = i->ai_next) {
    const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr);
    bool seen = false;
    // Addresses already in the list, from the resolver or the caller, are skipped; the result is
    // true whenever the list ends non-empty.
    for (const uint32_t b : *addresses) seen = seen || a == b;
    if (!seen) addresses->push_back(a);
  }
  ::freeaddrinfo(found);
  return !addresses->empty();
}

}  // namespace winsock_posix
