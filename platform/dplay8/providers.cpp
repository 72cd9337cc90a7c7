// Service providers and adapters: TCP/IP, with one adapter per IPv4 interface.
#include <cstring>

#include "platform/dplay8/engine.h"
#include "platform/netif.h"

namespace dp8 {

namespace {

// The name of the one provider, listed when no provider is asked for.
constexpr char16_t kTcpIpName[] = u"DirectPlay8 TCP/IP Service Provider";
// Adapter GUIDs carry the interface's address in their last four bytes.
constexpr GUID kAdapterBase = {0x54574950, 0x4164, 0x6170, {0x74, 0x65, 0x72, 0x00, 0, 0, 0, 0}};

// One row of an enumeration. EnumProviders copies the GUID and the name into the caller's buffer.
struct Entry {
  GUID guid;
  std::u16string name;
};

// One adapter per interface the platform reports, named by the interface name and its dotted
// address.
std::vector<Entry> Adapters() {
  std::vector<Entry> entries;
  for (const PlatformNetInterface& i : PlatformNetInterfaces())
    entries.push_back({AdapterGuid(i.address), Wide(i.name + " - IPv4 - " + PlatformAddressText(i.address))});
  return entries;
}

}  // namespace

GUID AdapterGuid(uint32_t ip) {
  GUID g = kAdapterBase;
  g.Data4[4] = static_cast<BYTE>(ip >> 24);
  g.Data4[5] = static_cast<BYTE>(ip >> 16);
  g.Data4[6] = static_cast<BYTE>(ip >> 8);
  g.Data4[7] = static_cast<BYTE>(ip);
  return g;
}

// The inverse of AdapterGuid. With the last four bytes cleared, the GUID must equal the base
// exactly; otherwise ip is left untouched.
bool AdapterAddress(const GUID& adapter, uint32_t* ip) {
  GUID base = adapter;
  std::memset(base.Data4 + 4, 0, 4);
  if (!(base == kAdapterBase)) return false;
  *ip = (static_cast<uint32_t>(adapter.Data4[4]) << 24) | (static_cast<uint32_t>(adapter.Data4[5]) << 16) |
        (static_cast<uint32_t>(adapter.Data4[6]) << 8) | adapter.Data4[7];
  return true;
}

// A null provider lists the TCP/IP provider itself, and the TCP/IP provider lists its adapters.
// The buffer holds the structs first and then all their names, so the size is worked out before
// anything is written.
HRESULT EnumProviders(const GUID* provider, DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* bufferSize, DWORD* count) {
  if (bufferSize == nullptr || count == nullptr) return DPNERR_INVALIDPOINTER;
  std::vector<Entry> entries;
  if (provider == nullptr)
    entries.push_back({CLSID_DP8SP_TCPIP, kTcpIpName});
  else if (*provider == CLSID_DP8SP_TCPIP)
    entries = Adapters();
  else
    return DPNERR_DOESNOTEXIST;
  // The entries, then their names.
  size_t needed = entries.size() * sizeof(DPN_SERVICE_PROVIDER_INFO);
  for (const Entry& e : entries) needed += (e.name.size() + 1) * sizeof(WCHAR);
  // With no buffer, or one too small, both the size needed and the count are reported so the
  // caller can call again. One entry named kTcpIpName, 35 units, needs one struct plus 36 WCHARs.
  if (buffer == nullptr || *bufferSize < needed) {
    *bufferSize = static_cast<DWORD>(needed);
    *count = static_cast<DWORD>(entries.size());
    return DPNERR_BUFFERTOOSMALL;
  }
  // The names begin right after the last struct.
  auto* names = reinterpret_cast<WCHAR*>(buffer + entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    DPN_SERVICE_PROVIDER_INFO& info = buffer[i];
    info = DPN_SERVICE_PROVIDER_INFO{};
    info.guid = entries[i].guid;
    info.pwszName = names;
    std::memcpy(names, entries[i].name.c_str(), (entries[i].name.size() + 1) * sizeof(WCHAR));
    names += entries[i].name.size() + 1;
  }
  *bufferSize = static_cast<DWORD>(needed);
  *count = static_cast<DWORD>(entries.size());
  return DPN_OK;
}

HRESULT ProviderCaps(const GUID* provider, DPN_SP_CAPS* caps) {
  // Only the TCP/IP provider has caps, and dwSize must match exactly.
  if (provider == nullptr || caps == nullptr) return DPNERR_INVALIDPOINTER;
  if (caps->dwSize != sizeof(DPN_SP_CAPS)) return DPNERR_INVALIDPARAM;
  if (!(*provider == CLSID_DP8SP_TCPIP)) return DPNERR_DOESNOTEXIST;
  caps->dwFlags = 0;
  caps->dwNumThreads = 1;
  caps->dwDefaultEnumCount = 5;
  caps->dwDefaultEnumRetryInterval = 1500;
  caps->dwDefaultEnumTimeout = 1500;
  caps->dwMaxEnumPayloadSize = static_cast<DWORD>(dp8wire::kMaxEnumData);
  caps->dwBuffersPerThread = 1;
  caps->dwSystemBufferSize = 65536;
  return DPN_OK;
}

}  // namespace dp8
