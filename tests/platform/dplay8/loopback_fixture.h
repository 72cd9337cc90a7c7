// What every DirectPlay test on loopback takes: a discovery port of its own and an application
// of its own, so that tests running side by side never find each other's games.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// A UDP port nobody holds right now (the system picks it).
inline uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  socklen_t length = sizeof at;
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
  close(fd);
  return ntohs(at.sin_port);
}

inline uint32_t RandomApplication() {
  uint32_t value = 0;
  while (value == 0) getrandom(&value, sizeof value, 0);
  return value;
}
