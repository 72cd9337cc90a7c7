#include "game/screens/deferred.h"

#include "game/screens/globals.h"

void QueueDeferredCall(void (*call)()) {
  TheScreens.leave = true;
  TheScreens.deferredCall = call;
}

void RunDeferredCall() {
  void (*call)() = TheScreens.deferredCall;
  if (call == nullptr) return;
  // Cleared first: the call may queue the next one.
  TheScreens.deferredCall = nullptr;
  call();
}
