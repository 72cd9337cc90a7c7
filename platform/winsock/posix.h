// The system's socket calls behind platform/winsock.h, in a file of their own: Winsock's names and
// the system's cannot meet in one file. Addresses and ports are in network order; a failing call
// returns -1 with the system's errno in *error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace winsock_posix {

// Winsock's numbers for family, type and protocol are the system's on Linux; checked here.
int Socket(int family, int type, int protocol, int* error);
int Bind(int fd, uint32_t address, uint16_t port, int* error);
int LocalName(int fd, uint32_t* address, uint16_t* port, int* error);
int SendTo(int fd, const void* data, size_t size, uint32_t address, uint16_t port, int* error);
// The datagram's whole length (it may exceed `size`; the buffer then holds its start).
long ReceiveFrom(int fd, void* buffer, size_t size, uint32_t* address, uint16_t* port, int* error);
int Close(int fd, int* error);

struct Wait {
  int fd;
  bool read, write, except;  // asked, then answered
  bool invalid;              // not an open descriptor
};
// Milliseconds: -1 waits for ever.
int Poll(std::vector<Wait>* waits, int milliseconds, int* error);

int HostName(std::string* name, int* error);
// The IPv4 addresses the resolver gives for a name, host order.
bool Resolve(const std::string& name, std::vector<uint32_t>* addresses);

}  // namespace winsock_posix
