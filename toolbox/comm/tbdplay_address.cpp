// The local address text and whether the listing service could reach it.
#include <cstring>

#include "platform/winsock.h"
#include "toolbox/comm/tbdplay.h"

bool TBCommIsPrivateAddress(uint32_t address) {
  const uint32_t first = address >> 24;
  const uint32_t second = (address >> 16) & 0xFF;
  if (first == 10 || first == 127) return true;
  if (first == 172 && second >= 16 && second <= 31) return true;
  if (first == 192 && second == 168) return true;
  return first == 169 && second == 254;
}

// The machine's addresses in order: the first public one wins; when all are private the last one
// is given, and "192.168." when it has none.
const char* TBDPlay::GetLocalAddress(bool* isPrivate) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 0), &data) != 0) return nullptr;
  char name[260];
  const hostent* entry = gethostname(name, sizeof name) == 0 ? gethostbyname(name) : nullptr;
  if (entry == nullptr) {
    WSACleanup();
    return nullptr;
  }
  localAddress = "192.168.";
  bool allPrivate = true;
  for (int i = 0; entry->h_addr_list[i] != nullptr; ++i) {
    in_addr address;
    std::memcpy(&address, entry->h_addr_list[i], sizeof address);
    localAddress = inet_ntoa(address);
    if (!TBCommIsPrivateAddress(ntohl(address.s_addr))) {
      allPrivate = false;
      break;
    }
  }
  if (isPrivate != nullptr) *isPrivate = allPrivate;
  WSACleanup();
  return localAddress.c_str();
}
