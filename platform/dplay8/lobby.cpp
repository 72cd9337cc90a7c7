// The lobbied application: no lobby client exists here, so there is never a connection.
#include <atomic>
#include <new>

#include "platform/dplay8/engine.h"

namespace dp8 {

namespace {

class LobbiedApplication final : public IDirectPlay8LobbiedApplication {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirectPlay8LobbiedApplication) {
      AddRef();
      *object = static_cast<IDirectPlay8LobbiedApplication*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Initialize(PVOID, PFNDPNMESSAGEHANDLER handler, DPNHANDLE* connection, DWORD) override {
    if (handler == nullptr) return DPNERR_INVALIDPARAM;
    if (initialized_) return DPNERR_ALREADYINITIALIZED;
    initialized_ = true;
    if (connection != nullptr) *connection = 0;
    return DPN_OK;
  }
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
  std::atomic<ULONG> references_{1};
  std::atomic<bool> initialized_{false};
};

}  // namespace

HRESULT CreateLobbiedApplication(REFIID riid, void** object) {
  auto* lobbied = new (std::nothrow) LobbiedApplication;
  if (lobbied == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = lobbied->QueryInterface(riid, object);
  lobbied->Release();
  return hr;
}

}  // namespace dp8
