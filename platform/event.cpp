/*
 * Implements Win32-style events on one mutex and condition variable per event. CreateEventA
 * allocates an Event behind a HANDLE, SetEvent and ResetEvent find it again through EventOf, and
 * Wait, the kernel-object override, blocks until the event is signalled or the time runs out.
 */
#include "platform/event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

class Event final : public PlatformKernelObject {
 public:
  Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  // The predicate catches a Set made before the wait began and spurious wakeups. An auto-reset
  // event clears the signal under the same lock, so a waiter that finds it already consumed keeps
  // waiting.
  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> held(lock_);
    const auto ready = [this] { return signalled_; };
    if (milliseconds == INFINITE) {
      changed_.wait(held, ready);
    } else if (!changed_.wait_for(held, std::chrono::milliseconds(milliseconds), ready)) {
      return WAIT_TIMEOUT;
    }
    if (!manualReset_) signalled_ = false;
    return WAIT_OBJECT_0;
  }

  void Set() {
    std::lock_guard<std::mutex> held(lock_);
    signalled_ = true;
    // An auto-reset event releases one waiter; the others keep waiting.
    if (manualReset_)
      changed_.notify_all();
    else
      changed_.notify_one();
  }

  void Reset() {
    std::lock_guard<std::mutex> held(lock_);
    signalled_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const bool manualReset_;
  bool signalled_;
};

Event* EventOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  // dynamic_cast gives null for a handle to another kind of kernel object, so SetEvent and
  // ResetEvent return FALSE for it.
  return dynamic_cast<Event*>(static_cast<PlatformKernelObject*>(handle));
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name != nullptr) return nullptr;
  return static_cast<PlatformKernelObject*>(new Event(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  Event* e = EventOf(event);
  if (e == nullptr) return FALSE;
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  Event* e = EventOf(event);
  if (e == nullptr) return FALSE;
  e->Reset();
  return TRUE;
}
