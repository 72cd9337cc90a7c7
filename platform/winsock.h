// Our Winsock 1.1: the datagram sockets of the listing client and the lookups of the machine's
// own address, on BSD sockets. A SOCKET is the system's descriptor. What differs from the system's
// calls is Winsock's: WSAStartup must come first (WSACleanup undoes one WSAStartup; the calls in
// between fail with WSANOTINITIALISED otherwise), errors are read with WSAGetLastError (per
// thread), select ignores its first argument and rewrites its sets to the ready sockets, and a
// datagram longer than recvfrom's buffer fails with WSAEMSGSIZE (the buffer holds its start).
//
// gethostbyname of the machine's own name (gethostname's answer, any case, or an empty name)
// answers the addresses of its network interfaces (platform/netif.h), loopback only when there is
// no other, as Windows does, never what a hosts file says. A dotted address answers itself;
// other names go to the system's resolver. Its answer, like inet_ntoa's, lives in storage of the
// calling thread until that thread's next call.
//
// This header stands in for the system's socket headers: a file includes one or the other.
#pragma once

#ifdef AF_INET
#error "platform/winsock.h stands in for the system's socket headers: include one or the other"
#endif

// The system's fd_set, FD_* and select come first; Winsock's set takes their names below, and
// select is overloaded for it.
#include <sys/select.h>

#include "platform/win32.h"

using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;
constexpr ULONG INADDR_ANY = 0x00000000u;
constexpr ULONG INADDR_LOOPBACK = 0x7F000001u;
constexpr ULONG INADDR_BROADCAST = 0xFFFFFFFFu;
constexpr ULONG INADDR_NONE = 0xFFFFFFFFu;

// Errors (WSAGetLastError).
constexpr int WSAEINTR = 10004;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSANO_DATA = 11004;

// Addresses: in_addr and the ports of sockaddr_in are in network order.
struct in_addr {
  ULONG s_addr;
};
struct sockaddr {
  USHORT sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  SHORT sin_family;
  USHORT sin_port;
  in_addr sin_addr;
  char sin_zero[8];
};
using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;

// One machine's addresses: h_addr_list ends with a null, each entry h_length (4) bytes.
struct hostent {
  char* h_name;
  char** h_aliases;
  SHORT h_addrtype;
  SHORT h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Winsock's set: a count and the sockets, not a bit field.
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SETSIZE 64
struct WinsockFdSet {
  UINT fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
#define fd_set WinsockFdSet

inline void WinsockFdZero(fd_set* set) { set->fd_count = 0; }
inline int WinsockFdIsSet(SOCKET s, const fd_set* set) {
  for (UINT i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return 1;
  return 0;
}
// A full set takes no more (as Winsock's FD_SET).
inline void WinsockFdAdd(SOCKET s, fd_set* set) {
  if (!WinsockFdIsSet(s, set) && set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline void WinsockFdClear(SOCKET s, fd_set* set) {
  for (UINT i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) {
      set->fd_array[i] = set->fd_array[--set->fd_count];
      return;
    }
  }
}
#define FD_ZERO(set) WinsockFdZero(set)
#define FD_SET(s, set) WinsockFdAdd(static_cast<SOCKET>(s), (set))
#define FD_CLR(s, set) WinsockFdClear(static_cast<SOCKET>(s), (set))
#define FD_ISSET(s, set) WinsockFdIsSet(static_cast<SOCKET>(s), (set))

constexpr USHORT htons(USHORT v) { return static_cast<USHORT>((v >> 8) | (v << 8)); }
constexpr USHORT ntohs(USHORT v) { return htons(v); }
constexpr ULONG htonl(ULONG v) {
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
constexpr ULONG ntohl(ULONG v) { return htonl(v); }

// Versions 1.0 to 2.2 are offered; a lower request fails with WSAVERNOTSUPPORTED (returned, as
// Winsock does, not set). Counted: each success needs its WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();

// AF_INET only; SOCK_DGRAM with IPPROTO_UDP (or 0), SOCK_STREAM with IPPROTO_TCP (or 0).
SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int length);
int getsockname(SOCKET s, sockaddr* name, int* length);
// A null timeout waits for ever; an empty call (no socket in any set) fails with WSAEINVAL.
int select(int ignored, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
int closesocket(SOCKET s);

// Four decimal parts 0 to 255 ("1.2.3.4"), in network order; INADDR_NONE for anything else
// ("1.2.3.256", short, octal and hex forms among them).
ULONG inet_addr(const char* text);
char* inet_ntoa(in_addr address);
int gethostname(char* name, int length);
hostent* gethostbyname(const char* name);

// Test seam: the interfaces behind the own name's addresses are platform/netif.h's list
// (PlatformSetNetInterfaces); while a test's list is set, bind takes the address of one of its
// interfaces other than loopback as 127.0.0.1, so that a test "public" address stays on this
// machine. WinsockStartupCount is how many WSAStartup calls wait for their
// WSACleanup.
int WinsockStartupCount();
