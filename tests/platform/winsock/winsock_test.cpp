// Winsock on BSD sockets: start-up counting, address texts, the machine's own addresses, and
// datagrams over loopback with select.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/netif.h"
#include "platform/winsock.h"

namespace {

// WSAStartup for the test's length, whatever happens in it.
class Started {
 public:
  // Asks for version 1.1; ok records success so the destructor balances only a start-up that
  // counted.
  Started() {
    WSADATA data;
    ok = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  }
  ~Started() {
    if (ok) WSACleanup();
  }
  bool ok = false;
};

// Deleter for a SOCKET kept on the heap, so a null SocketPtr can stand for a failed socket and a
// held one is closed however the test leaves, assertion failures included.
struct SocketClose {
  void operator()(SOCKET* s) const {
    closesocket(*s);
    delete s;
  }
};
using SocketPtr = std::unique_ptr<SOCKET, SocketClose>;

// A UDP socket bound to 127.0.0.1 on a port the system picks.
SocketPtr LoopbackSocket(sockaddr_in* where) {
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return nullptr;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = inet_addr("127.0.0.1");
  // Port 0 lets bind pick a free port; getsockname below writes the chosen address into *where, so
  // a caller can send to it or compare a sender's port.
  at.sin_port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    closesocket(s);
    return nullptr;
  }
  int length = sizeof *where;
  getsockname(s, reinterpret_cast<sockaddr*>(where), &length);
  return SocketPtr(new SOCKET(s));
}

TEST(Winsock, EachStartupNeedsItsCleanupAndNothingWorksBeforeOne) {
  // The count must start at zero; a start-up left standing by an earlier test would let the socket
  // call below succeed.
  ASSERT_EQ(WinsockStartupCount(), 0);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  // MAKEWORD puts the major version in the low byte, so this asks for 0.9, below 1.0; the refusal
  // must not count, as the count is 2 after the next two calls.
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  // A second start-up, even with an older version, succeeds and raises the count to 2, and each
  // needs its own WSACleanup.
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 0), &data), 0);
  EXPECT_EQ(WinsockStartupCount(), 2);
  // After one cleanup the count is 1, so sockets still work; the second cleanup brings it to 0 and
  // a third fails with WSANOTINITIALISED.
  EXPECT_EQ(WSACleanup(), 0);
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_NE(s, INVALID_SOCKET) << "one start-up still stands";
  closesocket(s);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WinsockStartupCount(), 0);
}

struct AddressCase {
  const char* text;
  ULONG expected;  // network order
};

TEST(Winsock, InetAddrTakesFourDecimalPartsAndNothingElse) {
  const AddressCase cases[] = {
      {"1.2.3.4", htonl(0x01020304)},   {"255.255.255.255", INADDR_NONE}, {"0.0.0.0", 0},
      {"192.168.1.20", htonl(0xC0A80114)}, {"1.2.3.256", INADDR_NONE},   {"1.2.3", INADDR_NONE},
      {"1.2.3.4.5", INADDR_NONE},        {"01.2.3.4", htonl(0x01020304)}, {"1.2.3.4 ", INADDR_NONE},
      {"0x1.2.3.4", INADDR_NONE},        {"", INADDR_NONE},              {"-1.2.3.4", INADDR_NONE},
      {"1..3.4", INADDR_NONE},           {"1000.2.3.4", INADDR_NONE},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(inet_addr(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST(Winsock, InetNtoaWritesTheDottedTextAndByteOrderHelpersSwap) {
  in_addr a{htonl(0xC0A80114)};
  EXPECT_STREQ(inet_ntoa(a), "192.168.1.20");
  a.s_addr = htonl(0x7F000001);
  EXPECT_STREQ(inet_ntoa(a), "127.0.0.1");
  // These equalities hold on a little-endian host, where htons and htonl reverse the bytes; the
  // round trip on the next line holds on any host.
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(ntohs(htons(27900)), 27900);
  EXPECT_EQ(htonl(0x01020304), 0x04030201u);
}

struct OwnCase {
  const char* what;
  std::vector<PlatformNetInterface> interfaces;
  std::vector<std::string> expected;
};

PlatformNetInterface Interface(const char* name, uint32_t address, bool loopback) {
  PlatformNetInterface i;
  i.name = name;
  i.address = address;
  i.netmask = loopback ? 0xFF000000u : 0xFFFFFF00u;
  i.loopback = loopback;
  i.broadcast = true;
  return i;
}

TEST(Winsock, TheOwnNameAnswersTheInterfacesAndLoopbackOnlyWhenThereIsNoOther) {
  Started started;
  ASSERT_TRUE(started.ok);
  char own[256];
  ASSERT_EQ(gethostname(own, static_cast<int>(sizeof own)), 0);
  const PlatformNetInterface lo = PlatformLoopbackInterface();
  const OwnCase cases[] = {
      {"loopback and a network", {lo, Interface("eth0", 0xC0A80114, false)}, {"192.168.1.20"}},
      {"two networks", {Interface("eth0", 0x0A000002, false), lo, Interface("wlan0", 0xC0A80005, false)},
       {"10.0.0.2", "192.168.0.5"}},
      {"loopback alone", {lo}, {"127.0.0.1"}},
  };
  for (const OwnCase& c : cases) {
    // Replaces the interface list that gethostbyname answers from; PlatformUseRealNetInterfaces
    // after the loop puts the real one back.
    PlatformSetNetInterfaces(c.interfaces);
    // Both the machine's own name and the empty name must answer the same list, with h_name set to
    // the own name.
    for (const char* name : {static_cast<const char*>(own), ""}) {
      const hostent* h = gethostbyname(name);
      ASSERT_NE(h, nullptr) << c.what;
      EXPECT_EQ(h->h_addrtype, AF_INET);
      EXPECT_EQ(h->h_length, 4);
      std::vector<std::string> got;
      for (char** a = h->h_addr_list; *a != nullptr; ++a) {
        in_addr address;
        // Each h_addr_list entry is a 4-byte address in network order, copied into s_addr for
        // inet_ntoa.
        std::memcpy(&address.s_addr, *a, 4);
        got.push_back(inet_ntoa(address));
      }
      EXPECT_EQ(got, c.expected) << c.what << " for \"" << name << '"';
      EXPECT_STREQ(h->h_name, own);
    }
  }
  PlatformUseRealNetInterfaces();
  // A dotted address resolves to a hostent holding that same address.
  const hostent* dotted = gethostbyname("10.1.2.3");
  ASSERT_NE(dotted, nullptr);
  in_addr address;
  std::memcpy(&address.s_addr, dotted->h_addr, 4);
  EXPECT_STREQ(inet_ntoa(address), "10.1.2.3");
}

TEST(Winsock, ADatagramGoesOverLoopbackAndSelectSaysWhenOneWaits) {
  Started started;
  ASSERT_TRUE(started.ok);
  sockaddr_in aAt{}, bAt{};
  SocketPtr a = LoopbackSocket(&aAt);
  SocketPtr b = LoopbackSocket(&bAt);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(aAt.sin_family, AF_INET);
  EXPECT_NE(aAt.sin_port, 0);

  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(*b, &readable);
  timeval none{0, 0};
  // With a zero timeout select only polls: nothing was sent, so it returns 0 and clears b from the
  // set. Winsock ignores the first argument, so 0 is passed.
  EXPECT_EQ(select(0, &readable, nullptr, nullptr, &none), 0);
  EXPECT_FALSE(FD_ISSET(*b, &readable)) << "select keeps only ready sockets";

  // sizeof message counts the terminating NUL, so the receiver gets it too and EXPECT_STREQ can
  // read the buffer as text.
  const char message[] = "\\heartbeat\\2302";
  ASSERT_EQ(sendto(*a, message, sizeof message, 0, reinterpret_cast<sockaddr*>(&bAt), sizeof bAt),
            static_cast<int>(sizeof message));
  FD_ZERO(&readable);
  FD_SET(*a, &readable);
  FD_SET(*b, &readable);
  // Both sockets are watched for up to one second; only b has a datagram waiting, so the count is
  // 1 and a is cleared.
  timeval second{1, 0};
  ASSERT_EQ(select(0, &readable, nullptr, nullptr, &second), 1);
  EXPECT_TRUE(FD_ISSET(*b, &readable));
  EXPECT_FALSE(FD_ISSET(*a, &readable));

  char buffer[64];
  sockaddr_in from{};
  int fromLength = sizeof from;
  ASSERT_EQ(recvfrom(*b, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength),
            static_cast<int>(sizeof message));
  EXPECT_STREQ(buffer, message);
  EXPECT_EQ(from.sin_port, aAt.sin_port);
  EXPECT_EQ(from.sin_addr.s_addr, inet_addr("127.0.0.1"));
}

TEST(Winsock, ADatagramLongerThanTheBufferFailsWithMessageSizeAndKeepsItsStart) {
  Started started;
  ASSERT_TRUE(started.ok);
  sockaddr_in aAt{}, bAt{};
  SocketPtr a = LoopbackSocket(&aAt);
  SocketPtr b = LoopbackSocket(&bAt);
  ASSERT_TRUE(a && b);
  // 300 bytes against a 255-byte buffer: recvfrom must fail with WSAEMSGSIZE yet fill the buffer
  // with the datagram's first 255 bytes, so the last byte, zero before, becomes 'q'.
  const std::string long_(300, 'q');
  ASSERT_EQ(sendto(*a, long_.data(), 300, 0, reinterpret_cast<sockaddr*>(&bAt), sizeof bAt), 300);
  char buffer[255] = {};
  sockaddr_in from{};
  int fromLength = sizeof from;
  EXPECT_EQ(recvfrom(*b, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(buffer[254], 'q');
}

TEST(Winsock, BadArgumentsFailWithWinsocksErrors) {
  Started started;
  ASSERT_TRUE(started.ok);
  // A family other than AF_INET is refused by family; a datagram socket asked for TCP is refused
  // by protocol.
  EXPECT_EQ(socket(23, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_TCP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
  sockaddr_in at{};
  SocketPtr s = LoopbackSocket(&at);
  ASSERT_TRUE(s);
  // A length of 8 is shorter than a sockaddr_in, which bind reports as WSAEFAULT.
  EXPECT_EQ(bind(*s, reinterpret_cast<sockaddr*>(&at), 8), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  sockaddr_in again{};
  SocketPtr other = LoopbackSocket(&again);
  ASSERT_TRUE(other);
  // A second bind of a taken port.
  const SOCKET third = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // at holds the port s is bound to, so a fresh socket binding the same address finds it taken.
  EXPECT_EQ(bind(third, reinterpret_cast<sockaddr*>(&at), sizeof at), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  closesocket(third);
  fd_set empty;
  FD_ZERO(&empty);
  timeval none{0, 0};
  // A select with no socket in any set is an error, WSAEINVAL, not a timeout returning 0.
  EXPECT_EQ(select(0, &empty, nullptr, nullptr, &none), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  char name[2];
  // A buffer too small for the name and its terminator makes gethostname fail with WSAEFAULT.
  EXPECT_EQ(gethostname(name, 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

}  // namespace
