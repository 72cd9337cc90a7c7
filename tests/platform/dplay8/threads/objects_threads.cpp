// What needs an initialised peer or client but no session: providers and adapters, the client's
// limits, and events.
#include <chrono>
#include <thread>

#include "platform/dplay8/threads/peer_fixture.h"
#include "platform/event.h"

namespace {

using std::chrono::milliseconds;

// Closes the peer before dropping the reference, so a test that ends early through an ASSERT still
// shuts the object down before its last reference is given up.
struct PeerRelease {
  void operator()(IDirectPlay8Peer* p) const {
    p->Close(0);
    p->Release();
  }
};
// The client counterpart of PeerRelease. Its Close also runs after a test has already closed the
// client, and that call's result is ignored.
struct ClientRelease {
  void operator()(IDirectPlay8Client* c) const {
    c->Close(0);
    c->Release();
  }
};

// A message handler that accepts every message with DPN_OK and records nothing, for objects whose
// messages the test never reads.
HRESULT Quiet(PVOID, DWORD, PVOID) { return DPN_OK; }

PlatformNetInterface Interface(const char* name, uint32_t address) {
  PlatformNetInterface i;
  i.name = name;
  i.address = address;
  i.netmask = 0xFFFFFF00u;
  i.broadcast = true;
  return i;
}

// Uses the two-call pattern. The first call, with no buffer, must answer DPNERR_BUFFERTOOSMALL
// with the size needed. Any other answer, such as DPNERR_UNINITIALIZED or DPNERR_DOESNOTEXIST, is
// left in *result and the list is empty. A null provider lists providers, and a provider GUID
// lists that provider's adapters. Names are narrowed while the buffer is still alive.
std::vector<std::pair<GUID, std::string>> Providers(IDirectPlay8Peer* peer, const GUID* provider, HRESULT* result) {
  DWORD size = 0, count = 0;
  *result = peer->EnumServiceProviders(provider, nullptr, nullptr, &size, &count, 0);
  if (*result != DPNERR_BUFFERTOOSMALL) return {};
  std::vector<BYTE> buffer(size);
  auto* infos = reinterpret_cast<DPN_SERVICE_PROVIDER_INFO*>(buffer.data());
  *result = peer->EnumServiceProviders(provider, nullptr, infos, &size, &count, 0);
  std::vector<std::pair<GUID, std::string>> found;
  // Entries are read only when the second call succeeded, so a failed fill gives an empty list.
  for (DWORD i = 0; i < count && *result == DPN_OK; ++i) found.emplace_back(infos[i].guid, Narrow(infos[i].pwszName));
  return found;
}

TEST(Providers, TcpIpIsTheProviderAndEachInterfaceIsAnAdapterNamedWithItsAddress) {
  std::unique_ptr<IDirectPlay8Peer, PeerRelease> peer;
  {
    IDirectPlay8Peer* raw = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                               reinterpret_cast<void**>(&raw)),
              S_OK);
    peer.reset(raw);
  }
  HRESULT result;
  // Enumerating before Initialize must be refused.
  Providers(peer.get(), nullptr, &result);
  EXPECT_EQ(result, DPNERR_UNINITIALIZED);
  ASSERT_EQ(peer->Initialize(nullptr, Quiet, 0), DPN_OK);
  const auto providers = Providers(peer.get(), nullptr, &result);
  ASSERT_EQ(result, DPN_OK);
  ASSERT_EQ(providers.size(), 1u);
  EXPECT_TRUE(providers[0].first == CLSID_DP8SP_TCPIP);

  PlatformSetNetInterfaces({PlatformLoopbackInterface(), Interface("eth0", 0xC0A80114)});
  const auto adapters = Providers(peer.get(), &CLSID_DP8SP_TCPIP, &result);
  // The real interfaces are restored before any ASSERT below, so a failing check cannot leave the
  // fake list in place for later tests.
  PlatformUseRealNetInterfaces();
  ASSERT_EQ(result, DPN_OK);
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].second, "lo - IPv4 - 127.0.0.1");
  EXPECT_EQ(adapters[1].second, "eth0 - IPv4 - 192.168.1.20");
  EXPECT_FALSE(adapters[0].first == adapters[1].first);
  Providers(peer.get(), &CLSID_DP8SP_IPX, &result);
  EXPECT_EQ(result, DPNERR_DOESNOTEXIST);

  DPN_SP_CAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(peer->GetSPCaps(&CLSID_DP8SP_TCPIP, &caps, 0), DPN_OK);
  EXPECT_GT(caps.dwDefaultEnumRetryInterval, 0u);
  // A dwSize smaller than the structure is rejected rather than partly filled.
  caps.dwSize = 4;
  EXPECT_EQ(peer->GetSPCaps(&CLSID_DP8SP_TCPIP, &caps, 0), DPNERR_INVALIDPARAM);
}

// Uses no fixture, so it sets and resets the interfaces and the discovery port itself.
TEST(Providers, AHostOnAnAdapterBindsItsAddress) {
  PlatformSetNetInterfaces({PlatformLoopbackInterface()});
  DP8SetDiscoveryPort(FreeUdpPort());
  {
    TestPeer host({RandomApplication(), 1, 2, {3}}, "Host");
    HRESULT result;
    const auto adapters = Providers(host.peer(), &CLSID_DP8SP_TCPIP, &result);
    ASSERT_EQ(adapters.size(), 1u);
    ASSERT_EQ(host.device()->SetDevice(&adapters[0].first), DPN_OK);
    const DWORD port = 0;
    ASSERT_EQ(host.device()->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD), DPN_OK);
    ASSERT_EQ(host.Host("G1", 8), DPN_OK);
    IDirectPlay8Address* addresses[1] = {};
    DWORD count = 1;
    ASSERT_EQ(host.peer()->GetLocalHostAddresses(addresses, &count, 0), DPN_OK);
    AddressPtr address(addresses[0]);
    WCHAR name[32];
    BYTE value[64];
    DWORD nameLength = 32, size = sizeof value, type = 0;
    // Expects the component at index 1 to be "hostname", with its value as a wide string, hence
    // the cast of the byte buffer.
    ASSERT_EQ(address->GetComponentByIndex(1, name, &nameLength, value, &size, &type), DPN_OK);
    EXPECT_EQ(std::u16string(name), u"hostname");
    EXPECT_EQ(Narrow(reinterpret_cast<WCHAR*>(value)), "127.0.0.1");
    // An adapter that is not one of ours cannot be hosted on.
    TestPeer other({RandomApplication(), 1, 2, {3}}, "Other");
    // A GUID matching no enumerated adapter. SetDevice accepts it, and only Host rejects it,
    // leaving a report behind.
    const GUID strange = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ASSERT_EQ(other.device()->SetDevice(&strange), DPN_OK);
    EXPECT_EQ(other.Host("G2", 8), DPNERR_ADDRESSING);
    EXPECT_FALSE(DP8TakeReports(other.peer()).empty());
  }
  DP8SetDiscoveryPort(0);
  PlatformUseRealNetInterfaces();
}

TEST(Client, TheClientFindsButNeitherConnectsNorSends) {
  std::unique_ptr<IDirectPlay8Client, ClientRelease> client;
  {
    IDirectPlay8Client* raw = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Client,
                               reinterpret_cast<void**>(&raw)),
              S_OK);
    client.reset(raw);
  }
  ASSERT_EQ(client->Initialize(nullptr, Quiet, 0), DPN_OK);
  // A second Initialize is refused, and the first one stays in force.
  EXPECT_EQ(client->Initialize(nullptr, Quiet, 0), DPNERR_ALREADYINITIALIZED);
  DPN_APPLICATION_DESC desc{};
  desc.dwSize = sizeof desc;
  EXPECT_EQ(client->Connect(&desc, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0),
            DPNERR_UNSUPPORTED);
  BYTE byte = 1;
  DPN_BUFFER_DESC buffer{1, &byte};
  EXPECT_EQ(client->Send(&buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED), DPNERR_NOCONNECTION);
  DWORD size = 0;
  EXPECT_EQ(client->GetApplicationDesc(nullptr, &size, 0), DPNERR_NOCONNECTION);
  const std::u16string name = u"Angler";
  DPN_PLAYER_INFO info{};
  info.dwSize = sizeof info;
  info.dwInfoFlags = DPNINFO_NAME;
  info.pwszName = const_cast<WCHAR*>(name.c_str());
  EXPECT_EQ(client->SetClientInfo(&info, nullptr, nullptr, DPNSETCLIENTINFO_SYNC), DPN_OK);
  EXPECT_EQ(client->RegisterLobby(1, nullptr, DPNLOBBY_REGISTER), DPNERR_INVALIDHANDLE);
  EXPECT_EQ(client->Close(0), DPN_OK);
  // After one Close the object counts as uninitialised again, so a repeat Close fails.
  EXPECT_EQ(client->Close(0), DPNERR_UNINITIALIZED);
}

TEST(Events, AnAutoResetEventLetsOneWaitThroughPerSetAndAManualOneStaysSet) {
  HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(automatic, nullptr);
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(automatic));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  // One successful wait consumed the single set, so the event is unset again.
  EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_TIMEOUT) << "it fell back";
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "it stays set";
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // Named events are not supported, and creating one yields null.
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "Named"), nullptr);
  EXPECT_TRUE(CloseHandle(automatic));
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(SetEvent(nullptr));
}

TEST(Events, AWaitWithoutTimeOutEndsWhenAnotherThreadSetsTheEvent) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  std::atomic<bool> set{false};
  // The flag is stored before SetEvent, so seeing it true after the wait shows the wait ended
  // because of this thread's set.
  std::thread setter([&] {
    std::this_thread::sleep_for(milliseconds(50));
    set = true;
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(set.load());
  // Joined before CloseHandle, so the setter never touches a closed handle.
  setter.join();
  CloseHandle(event);
}

}  // namespace
