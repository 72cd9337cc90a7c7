// The identity and reference count of the stand-in's plain COM objects (addresses, the lobbied
// application): one interface, deleted when its last reference goes.
#pragma once

#include <atomic>

#include "platform/win32.h"

namespace dp8 {

template <typename Interface, const IID& kIid>
class Unknown : public Interface {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == kIid) {
      AddRef();
      *object = static_cast<Interface*>(this);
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

 protected:
  virtual ~Unknown() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace dp8
