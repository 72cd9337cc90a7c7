/*
 * Minimal COM: a per-thread start counter, creation of the table's classes by matching CLSID, and
 * version 4 GUIDs made from random bytes.
 */
#include "platform/com.h"

#include <sys/random.h>

#include <random>

#include "platform/dplay8/engine.h"

namespace {

thread_local int t_initialized = 0;

struct ClassEntry {
  const CLSID* clsid;
  HRESULT (*create)(REFIID riid, void** object);
};

// The classes the platform offers.
constexpr ClassEntry kClasses[] = {
    {&CLSID_DirectPlay8Peer, dp8::CreatePeer},
    {&CLSID_DirectPlay8Client, dp8::CreateClient},
    {&CLSID_DirectPlay8LobbiedApplication, dp8::CreateLobbiedApplication},
    {&CLSID_DirectPlay8Address, dp8::CreateAddress},
};

}  // namespace

HRESULT CoInitialize(LPVOID) { return t_initialized++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Extra calls stop at zero instead of going negative.
  if (t_initialized > 0) --t_initialized;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID riid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const ClassEntry& c : kClasses) {
    if (!(*c.clsid == clsid)) continue;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    HRESULT failure;
    // When dp8::TakeFailure yields a result for DP8Call::CreateInstance, that result is returned
    // and nothing is created.
    if (dp8::TakeFailure(DP8Call::CreateInstance, &failure)) return failure;
    return c.create(riid, object);
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (guid == nullptr) return E_INVALIDARG;
  BYTE bytes[16];
  // A failed or short read from getrandom falls back to std::random_device for all 16 bytes.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (BYTE& b : bytes) b = static_cast<BYTE>(device());
  }
  bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  // Bytes are packed big-endian: bytes 12 34 56 78 give Data1 0x12345678.
  guid->Data1 = (static_cast<DWORD>(bytes[0]) << 24) | (static_cast<DWORD>(bytes[1]) << 16) |
                (static_cast<DWORD>(bytes[2]) << 8) | bytes[3];
  guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return S_OK;
}
