// The COM surface: which classes and interfaces CoCreateInstance makes, references, GUIDs, the
// lobby stand-in and addresses with their components.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/dplay8.h"

namespace {

// Deleter for Owned: it gives back the one reference the pointer holds instead of deleting it. It
// skips null, so an empty result from a failed creation can still be held.
struct Release {
  void operator()(IUnknown* u) const {
    if (u != nullptr) u->Release();
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Release>;

template <typename T>
Owned<T> Create(const CLSID& clsid, const IID& iid) {
  // Starts null, so a failed CoCreateInstance leaves the returned Owned empty; tests check it
  // before use.
  void* object = nullptr;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object);
  return Owned<T>(static_cast<T*>(object));
}

struct ClassCase {
  const char* what;
  const CLSID* clsid;
  const IID* iid;
  HRESULT expected;
};

TEST(Com, CoCreateInstanceMakesTheOfferedClassesForTheirInterfacesOnly) {
  // A class id that no case offers, used to reach REGDB_E_CLASSNOTREG.
  const CLSID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const ClassCase cases[] = {
      {"peer", &CLSID_DirectPlay8Peer, &IID_IDirectPlay8Peer, S_OK},
      {"peer as IUnknown", &CLSID_DirectPlay8Peer, &IID_IUnknown, S_OK},
      {"client", &CLSID_DirectPlay8Client, &IID_IDirectPlay8Client, S_OK},
      {"lobbied application", &CLSID_DirectPlay8LobbiedApplication, &IID_IDirectPlay8LobbiedApplication, S_OK},
      {"address", &CLSID_DirectPlay8Address, &IID_IDirectPlay8Address, S_OK},
      {"peer as a client", &CLSID_DirectPlay8Peer, &IID_IDirectPlay8Client, E_NOINTERFACE},
      {"address as a peer", &CLSID_DirectPlay8Address, &IID_IDirectPlay8Peer, E_NOINTERFACE},
      {"a class not offered", &unknown, &IID_IUnknown, REGDB_E_CLASSNOTREG},
  };
  for (const ClassCase& c : cases) {
    // Starts non-null so the next check proves that a failed call writes null into the out pointer
    // rather than leaving it as it was.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, &object), c.expected) << c.what;
    EXPECT_EQ(object != nullptr, c.expected == S_OK) << c.what;
    // Each successful creation hands over one reference, given back here.
    if (object != nullptr) static_cast<IUnknown*>(object)->Release();
  }
  // Passing an existing object as the outer unknown asks for aggregation, which the peer class
  // refuses.
  Owned<IDirectPlay8Address> outer = Create<IDirectPlay8Address>(CLSID_DirectPlay8Address, IID_IDirectPlay8Address);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectPlay8Peer, outer.get(), CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer, &object),
            CLASS_E_NOAGGREGATION);
}

TEST(Com, ReferencesCountUpAndDownAndQueryInterfaceAddsOne) {
  Owned<IDirectPlay8Peer> peer = Create<IDirectPlay8Peer>(CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer);
  ASSERT_NE(peer, nullptr);
  // A created object starts with one reference, so AddRef makes two. The QueryInterface below adds
  // a third, and the first Release brings it back to two.
  EXPECT_EQ(peer->AddRef(), 2u);
  void* same = nullptr;
  ASSERT_EQ(peer->QueryInterface(IID_IUnknown, &same), S_OK);
  // Asking for IUnknown yields the very same pointer, not a separate object.
  EXPECT_EQ(same, static_cast<void*>(peer.get()));
  EXPECT_EQ(peer->Release(), 2u);
  EXPECT_EQ(peer->Release(), 1u);
  // A refused query writes null into the out pointer and adds no reference, so one remains for the
  // Owned to release.
  EXPECT_EQ(peer->QueryInterface(IID_IDirectPlay8Client, &same), E_NOINTERFACE);
  EXPECT_EQ(same, nullptr);
}

TEST(Com, InitializeCountsPerThreadAndGuidsAreFreshVersionFour) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // A second CoInitialize on the same thread answers S_FALSE but still counts. It needs its own
  // CoUninitialize, which is why two follow before a fresh call answers S_OK again.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // The version sits in the top four bits of Data3. The variant is the top two bits of Data4[0],
    // binary 10 as in RFC 4122.
    EXPECT_EQ(g.Data3 >> 12, 4) << "version";
    EXPECT_EQ(g.Data4[0] >> 6, 2) << "variant";
    // Each GUID's 16 raw bytes go into the set, so 100 distinct entries means no repeat.
    seen.insert(std::string(reinterpret_cast<const char*>(&g), sizeof g));
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(Com, TheLobbiedApplicationNeverHasAConnection) {
  Owned<IDirectPlay8LobbiedApplication> lobbied =
      Create<IDirectPlay8LobbiedApplication>(CLSID_DirectPlay8LobbiedApplication, IID_IDirectPlay8LobbiedApplication);
  ASSERT_NE(lobbied, nullptr);
  // Seeded with 99 so the test can see Initialize overwrite it with 0.
  DPNHANDLE connection = 99;
  const PFNDPNMESSAGEHANDLER handler = [](PVOID, DWORD, PVOID) -> HRESULT { return DPN_OK; };
  // Before Initialize, even the settings query is refused as uninitialized.
  EXPECT_EQ(lobbied->GetConnectionSettings(0, nullptr, nullptr, 0), DPNERR_UNINITIALIZED);
  ASSERT_EQ(lobbied->Initialize(nullptr, handler, &connection, 0), DPN_OK);
  EXPECT_EQ(connection, 0u);
  EXPECT_EQ(lobbied->Initialize(nullptr, handler, &connection, 0), DPNERR_ALREADYINITIALIZED);
  DWORD size = 0;
  // Handle 0 names no connection, so asking for its settings is refused as an invalid handle.
  EXPECT_EQ(lobbied->GetConnectionSettings(connection, nullptr, &size, 0), DPNERR_INVALIDHANDLE);
  EXPECT_EQ(lobbied->Close(0), DPN_OK);
  // Close returns the object to its uninitialized state, so a second Close is refused.
  EXPECT_EQ(lobbied->Close(0), DPNERR_UNINITIALIZED);
}

// One component read by index, as its name and bytes.
struct Component {
  std::u16string name;
  DWORD type;
  std::vector<BYTE> value;
};

// Reads one component into fixed buffers of 64 name characters and 256 bytes, expecting both to be
// enough. The name is taken up to its NUL, and the value is cut to the size written back.
Component At(IDirectPlay8Address* a, DWORD index) {
  WCHAR name[64];
  BYTE value[256];
  DWORD nameLength = 64, size = sizeof value, type = 0;
  EXPECT_EQ(a->GetComponentByIndex(index, name, &nameLength, value, &size, &type), DPN_OK);
  return {name, type, std::vector<BYTE>(value, value + size)};
}

TEST(Address, ComponentsKeepTheirOrderAndASecondAddReplacesTheValue) {
  Owned<IDirectPlay8Address> a = Create<IDirectPlay8Address>(CLSID_DirectPlay8Address, IID_IDirectPlay8Address);
  // SetSP stores the provider as the first component: named "provider", of GUID type, as the
  // checks below expect.
  ASSERT_EQ(a->SetSP(&CLSID_DP8SP_TCPIP), DPN_OK);
  const WCHAR host[] = u"127.0.0.1";
  ASSERT_EQ(a->AddComponent(DPNA_KEY_HOSTNAME, host, sizeof host, DPNA_DATATYPE_STRING), DPN_OK);
  DWORD port = 2302;
  ASSERT_EQ(a->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD), DPN_OK);
  port = 2400;
  // Adding "port" again replaces its value in place, so the count stays at 3 and index 2 reads
  // 2400.
  ASSERT_EQ(a->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD), DPN_OK);
  DWORD count = 0;
  ASSERT_EQ(a->GetNumComponents(&count), DPN_OK);
  ASSERT_EQ(count, 3u);
  const Component provider = At(a.get(), 0), hostname = At(a.get(), 1), portValue = At(a.get(), 2);
  EXPECT_EQ(provider.name, u"provider");
  EXPECT_EQ(provider.type, DPNA_DATATYPE_GUID);
  EXPECT_EQ(std::memcmp(provider.value.data(), &CLSID_DP8SP_TCPIP, sizeof(GUID)), 0);
  EXPECT_EQ(hostname.name, u"hostname");
  // The string's size includes its NUL: 10 characters of two bytes each make 20.
  EXPECT_EQ(hostname.value.size(), sizeof host);
  EXPECT_EQ(portValue.name, u"port");
  DWORD read = 0;
  std::memcpy(&read, portValue.value.data(), sizeof read);
  EXPECT_EQ(read, 2400u);
}

TEST(Address, ADuplicateIsACopyThatChangesAlone) {
  Owned<IDirectPlay8Address> a = Create<IDirectPlay8Address>(CLSID_DirectPlay8Address, IID_IDirectPlay8Address);
  const GUID device = {0x11, 0x22, 0x33, {1, 1, 1, 1, 1, 1, 1, 1}};
  ASSERT_EQ(a->SetDevice(&device), DPN_OK);
  IDirectPlay8Address* raw = nullptr;
  // Duplicate hands a new reference out through raw, which copy then owns and releases.
  ASSERT_EQ(a->Duplicate(&raw), DPN_OK);
  Owned<IDirectPlay8Address> copy(raw);
  const DWORD port = 7;
  ASSERT_EQ(copy->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD), DPN_OK);
  DWORD original = 0, copied = 0;
  a->GetNumComponents(&original);
  copy->GetNumComponents(&copied);
  // The port added to the copy leaves the original with only its device component.
  EXPECT_EQ(original, 1u);
  EXPECT_EQ(copied, 2u);
  EXPECT_EQ(At(copy.get(), 0).name, u"device");
}

TEST(Address, ReadingByIndexIntoSmallBuffersAnswersTheSizesNeeded) {
  Owned<IDirectPlay8Address> a = Create<IDirectPlay8Address>(CLSID_DirectPlay8Address, IID_IDirectPlay8Address);
  const WCHAR host[] = u"lake.example";
  ASSERT_EQ(a->AddComponent(DPNA_KEY_HOSTNAME, host, sizeof host, DPNA_DATATYPE_STRING), DPN_OK);
  WCHAR name[4];
  BYTE value[4];
  DWORD nameLength = 4, size = sizeof value, type = 0;
  // Both buffers are too small. The name "hostname" needs 9 characters with its NUL, and the value
  // needs 26 bytes (13 two-byte characters). The call fails and writes those needs back.
  EXPECT_EQ(a->GetComponentByIndex(0, name, &nameLength, value, &size, &type), DPNERR_BUFFERTOOSMALL);
  EXPECT_EQ(nameLength, 9u);
  EXPECT_EQ(size, sizeof host);
  // Index 1 is past the single component.
  EXPECT_EQ(a->GetComponentByIndex(1, name, &nameLength, value, &size, &type), DPNERR_DOESNOTEXIST);
  // A null name-length pointer is refused as an invalid pointer.
  EXPECT_EQ(a->GetComponentByIndex(0, name, nullptr, value, &size, &type), DPNERR_INVALIDPOINTER);
}

struct BadComponent {
  const char* what;
  const WCHAR* name;
  std::vector<BYTE> data;
  DWORD type;
};

TEST(Address, ComponentsThatDoNotFitTheirTypeOrKeyAreRefused) {
  Owned<IDirectPlay8Address> a = Create<IDirectPlay8Address>(CLSID_DirectPlay8Address, IID_IDirectPlay8Address);
  // Each case breaks one rule. A string needs its NUL and an even size. A port given as text and a
  // provider given as a DWORD are refused. A DWORD needs four bytes, the type must be known, and
  // the name must not be empty.
  const BadComponent cases[] = {
      {"text without its NUL", u"hostname", {'a', 0, 'b', 0}, DPNA_DATATYPE_STRING},
      {"text of odd size", u"hostname", {'a', 0, 0}, DPNA_DATATYPE_STRING},
      {"a port that is text", u"port", {'1', 0, 0, 0}, DPNA_DATATYPE_STRING},
      {"a short DWORD", u"port", {1, 0}, DPNA_DATATYPE_DWORD},
      {"a provider that is no GUID", u"provider", {1, 2, 3, 4}, DPNA_DATATYPE_DWORD},
      {"an unknown type", u"extra", {1}, 9},
      {"no name", u"", {1}, DPNA_DATATYPE_BINARY},
  };
  for (const BadComponent& c : cases)
    EXPECT_EQ(a->AddComponent(c.name, c.data.data(), static_cast<DWORD>(c.data.size()), c.type), DPNERR_INVALIDPARAM)
        << c.what;
  // Seeded with 99, so a count of 0 shows that none of the refused adds left anything behind.
  DWORD count = 99;
  a->GetNumComponents(&count);
  EXPECT_EQ(count, 0u);
  const char ansi[] = "127.0.0.1";
  // An ANSI string is taken for the hostname. Its size counts one byte a character plus the NUL.
  EXPECT_EQ(a->AddComponent(DPNA_KEY_HOSTNAME, ansi, sizeof ansi, DPNA_DATATYPE_STRING_ANSI), DPN_OK);
}

}  // namespace
