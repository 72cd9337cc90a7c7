// Winsock's answers that live in storage of the calling thread: another thread's calls leave them be.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/netif.h"
#include "platform/winsock.h"

namespace {

// The main thread keeps the pointers that inet_ntoa and gethostbyname return, then another thread
// makes the same calls with different values. If both threads' answers shared one buffer, the
// other thread's calls would overwrite what text and host point at.
TEST(WinsockThreads, InetNtoaAndGethostbynameAnswersBelongToTheCallingThread) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  in_addr mine{htonl(0x01020304)};
  const char* text = inet_ntoa(mine);
  const hostent* host = gethostbyname("10.0.0.1");
  ASSERT_NE(host, nullptr);
  std::thread other([] {
    in_addr theirs{htonl(0x05060708)};
    EXPECT_STREQ(inet_ntoa(theirs), "5.6.7.8");
    const hostent* h = gethostbyname("192.168.9.9");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "192.168.9.9");
  });
  // Joining first means every call on the other thread has finished before the main thread's old
  // answers are checked.
  other.join();
  EXPECT_STREQ(text, "1.2.3.4");
  EXPECT_STREQ(host->h_name, "10.0.0.1");
  in_addr address;
  std::memcpy(&address.s_addr, host->h_addr, 4);
  EXPECT_EQ(ntohl(address.s_addr), 0x0A000001u);
  WSACleanup();
}

}  // namespace
