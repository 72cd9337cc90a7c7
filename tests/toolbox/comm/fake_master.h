// A fake listing master on loopback: a UDP socket of its own on 127.0.0.1 that records the
// heartbeats it is sent, sends queries to a game's query port and collects the replies. Only
// loopback is ever addressed. The system's socket headers: a file that includes this one must not
// take platform/winsock.h.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class FakeMaster {
 public:
  struct Datagram {
    std::string text;
    uint16_t port = 0;  // the sender's
  };

  FakeMaster() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    socklen_t length = sizeof at;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
  }
  ~FakeMaster() {
    if (fd_ >= 0) close(fd_);
  }
  FakeMaster(const FakeMaster&) = delete;
  FakeMaster& operator=(const FakeMaster&) = delete;

  uint16_t Port() const { return port_; }

  // Sends `text` (its bytes, no NUL) to the game's query port on loopback.
  void Query(uint16_t gamePort, const std::string& text) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(gamePort);
    sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // Every datagram waiting now, and those that come within `wait` of the last one.
  std::vector<Datagram> Take(std::chrono::milliseconds wait = std::chrono::milliseconds(50)) {
    std::vector<Datagram> got;
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
      char buffer[2048];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) break;
      got.push_back({std::string(buffer, static_cast<size_t>(n)), ntohs(from.sin_port)});
    }
    return got;
  }

  // The texts of Take.
  std::vector<std::string> Texts(std::chrono::milliseconds wait = std::chrono::milliseconds(50)) {
    std::vector<std::string> texts;
    for (const Datagram& d : Take(wait)) texts.push_back(d.text);
    return texts;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Waits until a datagram is readable on the descriptor `fd` (a game's query socket), at most
// `wait`; loopback hands it over at once, this only makes sure.
inline bool ReadableSoon(int fd, std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(wait.count())) > 0;
}
