// Addresses: ordered lists of named components.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/dplay8/engine.h"
#include "platform/dplay8/unknown.h"
#include "platform/netif.h"

namespace dp8 {

namespace {

struct Component {
  std::u16string name;
  DWORD type = 0;
  std::vector<uint8_t> value;
};

// A WCHAR text of `bytes` bytes that ends with its NUL.
bool IsWideText(const void* data, DWORD bytes) {
  // An odd byte count cannot hold whole WCHARs, and fewer than two bytes cannot hold the
  // terminator; for example, 6 bytes pass only when bytes 4 and 5 are both zero.
  if (bytes < 2 || bytes % 2 != 0) return false;
  WCHAR last;
  // The last two bytes are read through memcpy, so the caller's buffer is never accessed as an
  // aligned WCHAR.
  std::memcpy(&last, static_cast<const BYTE*>(data) + bytes - 2, 2);
  return last == 0;
}

// A narrow string passes when its last byte is the NUL, so a single zero byte, the empty string,
// is accepted.
bool IsNarrowText(const void* data, DWORD bytes) {
  return bytes >= 1 && static_cast<const BYTE*>(data)[bytes - 1] == 0;
}

// What a known key must hold.
bool FitsKey(const std::u16string& name, DWORD type) {
  // Only the hostname, port, provider and device names are restricted to particular types; any
  // other name accepts each type that AddComponent's own shape check lets through.
  if (name == DPNA_KEY_HOSTNAME) return type == DPNA_DATATYPE_STRING || type == DPNA_DATATYPE_STRING_ANSI;
  if (name == DPNA_KEY_PORT) return type == DPNA_DATATYPE_DWORD;
  if (name == DPNA_KEY_PROVIDER || name == DPNA_KEY_DEVICE) return type == DPNA_DATATYPE_GUID;
  return true;
}

// A reference-counted address holding its components in insertion order; lock_ guards components_,
// and each method that reads or changes the list takes it.
class Address final : public Unknown<IDirectPlay8Address, IID_IDirectPlay8Address> {
 public:
  Address() = default;
  // Duplicate uses this constructor so the copy owns a separate component list.
  explicit Address(std::vector<Component> components) : components_(std::move(components)) {}

  HRESULT Duplicate(IDirectPlay8Address** copy) override {
    if (copy == nullptr) return DPNERR_INVALIDPOINTER;
    // The list is copied into the new object while the lock is held, so later changes to either
    // address do not show in the other.
    std::lock_guard<std::mutex> held(lock_);
    *copy = new (std::nothrow) Address(components_);
    // The nothrow allocation yields null on failure, which is reported as DPNERR_OUTOFMEMORY with
    // *copy left null.
    return *copy != nullptr ? DPN_OK : DPNERR_OUTOFMEMORY;
  }
  HRESULT SetSP(const GUID* provider) override {
    if (provider == nullptr) return DPNERR_INVALIDPOINTER;
    // This goes through AddComponent, so a second call replaces the earlier provider instead of
    // adding another.
    return AddComponent(DPNA_KEY_PROVIDER, provider, sizeof(GUID), DPNA_DATATYPE_GUID);
  }
  HRESULT SetDevice(const GUID* device) override {
    if (device == nullptr) return DPNERR_INVALIDPOINTER;
    return AddComponent(DPNA_KEY_DEVICE, device, sizeof(GUID), DPNA_DATATYPE_GUID);
  }
  HRESULT GetNumComponents(DWORD* count) override {
    if (count == nullptr) return DPNERR_INVALIDPOINTER;
    std::lock_guard<std::mutex> held(lock_);
    *count = static_cast<DWORD>(components_.size());
    return DPN_OK;
  }
  HRESULT GetComponentByIndex(DWORD index, WCHAR* name, DWORD* nameLength, void* buffer, DWORD* bufferSize,
                              DWORD* dataType) override {
    // name and buffer may be null to ask for sizes; only the two length outputs and dataType must
    // be given.
    if (nameLength == nullptr || bufferSize == nullptr || dataType == nullptr) return DPNERR_INVALIDPOINTER;
    std::lock_guard<std::mutex> held(lock_);
    if (index >= components_.size()) return DPNERR_DOESNOTEXIST;
    const Component& c = components_[index];
    // The count is in WCHARs and includes the terminating NUL: a 4-character name needs 5.
    const DWORD nameNeeded = static_cast<DWORD>(c.name.size() + 1);
    const DWORD valueNeeded = static_cast<DWORD>(c.value.size());
    // nameNeeded is at least 1, so a null name always lands here; both needed sizes are reported
    // together so the caller can resize and retry once, and dataType is left unwritten.
    if (*nameLength < nameNeeded || *bufferSize < valueNeeded || (name == nullptr && nameNeeded > 0) ||
        (buffer == nullptr && valueNeeded > 0)) {
      *nameLength = nameNeeded;
      *bufferSize = valueNeeded;
      return DPNERR_BUFFERTOOSMALL;
    }
    // c_str supplies the NUL already counted in nameNeeded.
    std::memcpy(name, c.name.c_str(), nameNeeded * sizeof(WCHAR));
    // A zero-length value skips the copy, so a null buffer is allowed for an empty value.
    if (valueNeeded > 0) std::memcpy(buffer, c.value.data(), valueNeeded);
    *nameLength = nameNeeded;
    *bufferSize = valueNeeded;
    *dataType = c.type;
    return DPN_OK;
  }
  HRESULT AddComponent(const WCHAR* name, const void* data, DWORD dataSize, DWORD dataType) override {
    if (name == nullptr || name[0] == 0) return DPNERR_INVALIDPARAM;
    // A null pointer passes only with size zero, and only BINARY accepts zero bytes, so only a
    // binary component can be stored empty.
    if (data == nullptr && dataSize > 0) return DPNERR_INVALIDPOINTER;
    bool fits = false;
    // Any type not listed leaves fits false and is refused below.
    switch (dataType) {
      case DPNA_DATATYPE_STRING: fits = IsWideText(data, dataSize); break;
      case DPNA_DATATYPE_STRING_ANSI: fits = IsNarrowText(data, dataSize); break;
      case DPNA_DATATYPE_DWORD: fits = dataSize == sizeof(DWORD); break;
      case DPNA_DATATYPE_GUID: fits = dataSize == sizeof(GUID); break;
      case DPNA_DATATYPE_BINARY: fits = true; break;
      default: break;
    }
    Component c;
    c.name = name;
    c.type = dataType;
    // All validation happens before the lock is taken, so refused input never touches the list.
    if (!fits || !FitsKey(c.name, dataType)) return DPNERR_INVALIDPARAM;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The value bytes are copied, so the caller's buffer is not needed after the call returns.
    c.value.assign(bytes, bytes + dataSize);
    std::lock_guard<std::mutex> held(lock_);
    // Names stay unique: an existing name is overwritten in place and keeps its index, otherwise
    // the component goes at the end; adding a port twice leaves one port component.
    const auto same = std::find_if(components_.begin(), components_.end(),
                                   [&c](const Component& old) { return old.name == c.name; });
    if (same != components_.end())
      *same = std::move(c);
    else
      components_.push_back(std::move(c));
    return DPN_OK;
  }

 private:
  // The destructor is private, so code outside the class cannot delete an Address directly.
  ~Address() = default;

  std::mutex lock_;
  std::vector<Component> components_;
};

// The component `key` with its type and bytes.
bool Read(IDirectPlay8Address* address, const WCHAR* key, DWORD* type, std::vector<uint8_t>* value) {
  // Components are searched in index order and the first whose name equals key is returned.
  if (address == nullptr) return false;
  DWORD count = 0;
  if (address->GetNumComponents(&count) != DPN_OK) return false;
  for (DWORD i = 0; i < count; ++i) {
    WCHAR name[64];
    DWORD nameLength = 64;
    std::vector<uint8_t> buffer(256);
    DWORD size = static_cast<DWORD>(buffer.size());
    HRESULT hr = address->GetComponentByIndex(i, name, &nameLength, buffer.data(), &size, type);
    // On DPNERR_BUFFERTOOSMALL the value buffer grows to the reported size and the call is retried
    // once; a name needing more than 64 WCHARs is not retried, so that component is skipped.
    if (hr == DPNERR_BUFFERTOOSMALL && nameLength <= 64) {
      buffer.resize(size);
      hr = address->GetComponentByIndex(i, name, &nameLength, buffer.data(), &size, type);
    }
    // Components that still fail, or whose name differs, are skipped, so a missing key ends the
    // loop with false.
    if (hr != DPN_OK || std::u16string(name) != std::u16string(key)) continue;
    // The buffer is trimmed to the value's real length; a DWORD port shrinks it from 256 bytes to
    // 4.
    buffer.resize(size);
    *value = std::move(buffer);
    return true;
  }
  return false;
}

}  // namespace

// A new empty address, or null when allocation fails.
IDirectPlay8Address* NewAddress() { return new (std::nothrow) Address; }

// The address names the TCP/IP provider, the IP's text form as a wide hostname, and the port; the
// results of the three setters are not checked.
IDirectPlay8Address* NewHostAddress(uint32_t ip, uint16_t port) {
  IDirectPlay8Address* a = NewAddress();
  if (a == nullptr) return nullptr;
  const std::u16string host = Wide(PlatformAddressText(ip));
  // The port is widened because the port key accepts only a DWORD.
  const DWORD value = port;
  a->SetSP(&CLSID_DP8SP_TCPIP);
  // The size passed counts the NUL, which IsWideText requires: (length + 1) WCHARs.
  a->AddComponent(DPNA_KEY_HOSTNAME, host.c_str(), static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR)),
                  DPNA_DATATYPE_STRING);
  a->AddComponent(DPNA_KEY_PORT, &value, sizeof value, DPNA_DATATYPE_DWORD);
  return a;
}

bool AddressGuid(IDirectPlay8Address* address, const WCHAR* key, GUID* value) {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  // value is written only when the key exists, has type GUID and holds exactly one GUID's bytes.
  if (!Read(address, key, &type, &bytes) || type != DPNA_DATATYPE_GUID || bytes.size() != sizeof(GUID)) return false;
  std::memcpy(value, bytes.data(), sizeof(GUID));
  return true;
}

bool AddressDword(IDirectPlay8Address* address, const WCHAR* key, DWORD* value) {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  // value is written only when the key exists, has type DWORD and holds exactly four bytes.
  if (!Read(address, key, &type, &bytes) || type != DPNA_DATATYPE_DWORD || bytes.size() != sizeof(DWORD)) return false;
  std::memcpy(value, bytes.data(), sizeof(DWORD));
  return true;
}

bool AddressText(IDirectPlay8Address* address, const WCHAR* key, std::string* value) {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  if (!Read(address, key, &type, &bytes)) return false;
  if (type == DPNA_DATATYPE_STRING_ANSI) {
    *value = std::string(reinterpret_cast<const char*>(bytes.data()));
    return true;
  }
  // Wide text is copied into a u16string, cut at its first NUL through c_str, then converted to a
  // narrow string.
  if (type != DPNA_DATATYPE_STRING || bytes.size() < 2) return false;
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  *value = Narrow(std::u16string(wide.c_str()));
  return true;
}

// QueryInterface gives the caller its reference and Release drops the creation one, so a failed
// query frees the object and only the error is returned.
HRESULT CreateAddress(REFIID riid, void** object) {
  IDirectPlay8Address* a = NewAddress();
  if (a == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = a->QueryInterface(riid, object);
  a->Release();
  return hr;
}

}  // namespace dp8
