// The interface list behind platform/netif.h.
#include "platform/netif.h"
#include "platform/testsettings.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// The list a test has set with PlatformSetNetInterfaces, or empty for the system's; the mutex
// guards it, since any thread may read it while a test sets or resets it.
struct Seam {
  std::mutex lock;
  std::optional<std::vector<PlatformNetInterface>> scripted;
};

Seam& TheSeam() {
  // Made on the heap and never deleted, so calls made while statics are destroyed at exit still
  // find it.
  static auto* seam = new Seam;
  return *seam;
}

std::vector<PlatformNetInterface> SystemInterfaces() {
  std::vector<PlatformNetInterface> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // Only IPv4 interfaces that are up and carry an address are kept.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) continue;
    PlatformNetInterface entry;
    entry.name = i->ifa_name != nullptr ? i->ifa_name : "";
    entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    // With no netmask reported the interface counts as a single host, all ones; addresses and
    // masks are kept in host order.
    entry.netmask = i->ifa_netmask != nullptr ? ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr)
                                              : 0xFFFFFFFFu;
    entry.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    // Loopback carries broadcasts to 127.255.255.255 to every socket of this machine.
    entry.broadcast = entry.loopback || (i->ifa_flags & IFF_BROADCAST) != 0;
    found.push_back(entry);
  }
  return found;
}

}  // namespace

std::vector<PlatformNetInterface> PlatformNetInterfaces() {
  Seam& seam = TheSeam();
  {
    std::lock_guard<std::mutex> held(seam.lock);
    // A copy is returned, so the caller's list stays whole after the lock is released or the
    // script changes.
    if (seam.scripted) return *seam.scripted;
  }
  // A scripted list comes before the loopback-only setting, which comes before the system's
  // interfaces.
  if (PlatformGetTestSettings().loopbackOnly != 0) return {PlatformLoopbackInterface()};
  return SystemInterfaces();
}

std::string PlatformAddressText(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                address & 0xFF);
  return text;
}

bool PlatformParseAddress(const std::string& text, uint32_t* address) {
  uint32_t value = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const size_t start = at;
    uint32_t number = 0;
    // Each part takes one to three digits: in 1234.1.1.1 the fourth digit ends the first part,
    // which then fails the dot test.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
      number = number * 10 + static_cast<uint32_t>(text[at++] - '0');
    if (at == start || number > 255) return false;
    value = (value << 8) | number;
  }
  // Trailing text such as a fifth part fails here, and *address is written only on success.
  if (at != text.size()) return false;
  *address = value;
  return true;
}

void PlatformSetNetInterfaces(const std::vector<PlatformNetInterface>& interfaces) {
  Seam& seam = TheSeam();
  std::lock_guard<std::mutex> held(seam.lock);
  seam.scripted = interfaces;
}

bool PlatformNetInterfacesScripted() {
  Seam& seam = TheSeam();
  std::lock_guard<std::mutex> held(seam.lock);
  return seam.scripted.has_value();
}

void PlatformUseRealNetInterfaces() {
  Seam& seam = TheSeam();
  std::lock_guard<std::mutex> held(seam.lock);
  seam.scripted.reset();
}

PlatformNetInterface PlatformLoopbackInterface() {
  PlatformNetInterface lo;
  lo.name = "lo";
  lo.address = 0x7F000001u;
  lo.netmask = 0xFF000000u;
  lo.loopback = true;
  lo.broadcast = true;
  return lo;
}
