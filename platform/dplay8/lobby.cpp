// The lobbied application: no lobby client exists here, so there is never a connection.
#include <atomic>
#include <new>

#include "platform/dplay8/engine.h"
#include "platform/dplay8/unknown.h"

namespace dp8 {

namespace {

// Keeps only whether Initialize has run and Close has not yet undone it. No lobby connection is
// ever made, so connection settings are never found.
class LobbiedApplication final : public Unknown<IDirectPlay8LobbiedApplication, IID_IDirectPlay8LobbiedApplication> {
 public:
  // A handler is required, and a second Initialize before Close fails. Any connection handle asked
  // for comes back as 0.
  HRESULT Initialize(PVOID, PFNDPNMESSAGEHANDLER handler, DPNHANDLE* connection, DWORD) override {
    if (handler == nullptr) return DPNERR_INVALIDPARAM;
    if (initialized_) return DPNERR_ALREADYINITIALIZED;
    initialized_ = true;
    if (connection != nullptr) *connection = 0;
    return DPN_OK;
  }
  // Once initialized there is still no connection, so every handle is invalid. Before that, the
  // uninitialized error comes first.
  HRESULT GetConnectionSettings(DPNHANDLE, DPL_CONNECTION_SETTINGS*, DWORD*, DWORD) override {
    return initialized_ ? DPNERR_INVALIDHANDLE : DPNERR_UNINITIALIZED;
  }
  HRESULT Close(DWORD) override {
    if (!initialized_) return DPNERR_UNINITIALIZED;
    initialized_ = false;
    return DPN_OK;
  }

 private:
  ~LobbiedApplication() = default;
  std::atomic<bool> initialized_{false};
};

}  // namespace

HRESULT CreateLobbiedApplication(REFIID riid, void** object) {
  // With nothrow new, a failed allocation becomes E_OUTOFMEMORY instead of an exception.
  auto* lobbied = new (std::nothrow) LobbiedApplication;
  if (lobbied == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = lobbied->QueryInterface(riid, object);
  lobbied->Release();
  return hr;
}

}  // namespace dp8
