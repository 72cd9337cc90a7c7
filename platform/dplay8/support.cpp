// The test seams of platform/dplay8.h and small helpers the engine shares.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/dplay8/engine.h"

namespace dp8 {

namespace {

// Used by DP8DiscoveryPort when no port was set and the environment gives no valid one.
constexpr WORD kDefaultDiscoveryPort = 6073;
// Used by DP8LinkTimeout when no timeout was set.
constexpr DWORD kDefaultLinkTimeout = 5000;

// Zero means unset, so DP8SetDiscoveryPort(0) and DP8SetLinkTimeout(0) bring the defaults back.
std::atomic<WORD> g_discoveryPort{0};
std::atomic<DWORD> g_linkTimeout{0};

struct Failures {
  std::mutex lock;
  // For each call, the result to fail with and how many more calls fail. An entry whose count
  // reaches zero is erased, so stored counts stay positive.
  std::map<DP8Call, std::pair<HRESULT, int>> next;
  std::atomic<bool> any{false};  // whether next holds anything: the calls look without the lock
};

// Allocated once, on first use, and never deleted, so it stays valid even for calls made while
// static objects are being destroyed.
Failures& TheFailures() {
  static auto* failures = new Failures;
  return *failures;
}

}  // namespace

// With no failures armed, the acquire load answers false without taking the lock. Each hit uses up
// one from the count: after DP8FailCalls(call, error, 2), the next two TakeFailure(call) return
// true with error, and the third returns false.
bool TakeFailure(DP8Call call, HRESULT* result) {
  Failures& f = TheFailures();
  if (!f.any.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> held(f.lock);
  const auto it = f.next.find(call);
  if (it == f.next.end() || it->second.second <= 0) return false;
  *result = it->second.first;
  // Erasing the spent entry and recomputing any lets callers go back to the lock-free path once
  // every armed failure is used.
  if (--it->second.second == 0) f.next.erase(it);
  f.any.store(!f.next.empty(), std::memory_order_release);
  return true;
}

// Each byte becomes one 16-bit unit of the same value, read as unsigned so bytes above 0x7F are
// not sign-extended: "A\xE9" gives the units 0x41 and 0xE9.
std::u16string Wide(const std::string& text) {
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}

std::string Narrow(const std::u16string& text) {
  std::string narrow(text.size(), '\0');
  // Units above 0xFF become '?': the units 0x41 and 0x20AC give "A?".
  for (size_t i = 0; i < text.size(); ++i) narrow[i] = text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
  return narrow;
}

std::string ResultName(HRESULT result) {
  static const std::pair<HRESULT, const char*> kNames[] = {
      {DPN_OK, "DPN_OK"},
      {DPNSUCCESS_PENDING, "DPNSUCCESS_PENDING"},
      {DPNERR_GENERIC, "DPNERR_GENERIC"},
      {DPNERR_INVALIDPARAM, "DPNERR_INVALIDPARAM"},
      {DPNERR_INVALIDPOINTER, "DPNERR_INVALIDPOINTER"},
      {DPNERR_OUTOFMEMORY, "DPNERR_OUTOFMEMORY"},
      {DPNERR_NOINTERFACE, "DPNERR_NOINTERFACE"},
      {DPNERR_ADDRESSING, "DPNERR_ADDRESSING"},
      {DPNERR_ALREADYCONNECTED, "DPNERR_ALREADYCONNECTED"},
      {DPNERR_ALREADYINITIALIZED, "DPNERR_ALREADYINITIALIZED"},
      {DPNERR_BUFFERTOOSMALL, "DPNERR_BUFFERTOOSMALL"},
      {DPNERR_CONNECTING, "DPNERR_CONNECTING"},
      {DPNERR_CONNECTIONLOST, "DPNERR_CONNECTIONLOST"},
      {DPNERR_DOESNOTEXIST, "DPNERR_DOESNOTEXIST"},
      {DPNERR_INVALIDAPPLICATION, "DPNERR_INVALIDAPPLICATION"},
      {DPNERR_INVALIDFLAGS, "DPNERR_INVALIDFLAGS"},
      {DPNERR_INVALIDHANDLE, "DPNERR_INVALIDHANDLE"},
      {DPNERR_INVALIDHOSTADDRESS, "DPNERR_INVALIDHOSTADDRESS"},
      {DPNERR_INVALIDINSTANCE, "DPNERR_INVALIDINSTANCE"},
      {DPNERR_INVALIDOBJECT, "DPNERR_INVALIDOBJECT"},
      {DPNERR_INVALIDPASSWORD, "DPNERR_INVALIDPASSWORD"},
      {DPNERR_INVALIDPLAYER, "DPNERR_INVALIDPLAYER"},
      {DPNERR_HOSTREJECTEDCONNECTION, "DPNERR_HOSTREJECTEDCONNECTION"},
      {DPNERR_HOSTTERMINATEDSESSION, "DPNERR_HOSTTERMINATEDSESSION"},
      {DPNERR_NOCONNECTION, "DPNERR_NOCONNECTION"},
      {DPNERR_NOTALLOWED, "DPNERR_NOTALLOWED"},
      {DPNERR_NOTHOST, "DPNERR_NOTHOST"},
      {DPNERR_PLAYERNOTREACHABLE, "DPNERR_PLAYERNOTREACHABLE"},
      {DPNERR_SENDTOOLARGE, "DPNERR_SENDTOOLARGE"},
      {DPNERR_SESSIONFULL, "DPNERR_SESSIONFULL"},
      {DPNERR_TIMEDOUT, "DPNERR_TIMEDOUT"},
      {DPNERR_UNINITIALIZED, "DPNERR_UNINITIALIZED"},
      {DPNERR_UNSUPPORTED, "DPNERR_UNSUPPORTED"},
      {DPNERR_USERCANCEL, "DPNERR_USERCANCEL"},
  };
  // A linear scan of the table. A value not in it is printed in hex, 0x1234 as "0x00001234", which
  // fits the 16-byte buffer with its terminator.
  for (const auto& [value, name] : kNames)
    if (value == result) return name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

uint64_t NowMs() {
  // The steady clock never goes back, but its epoch is unspecified, so only differences between
  // readings mean anything.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

uint64_t NowUs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

// An object that does not answer IID_EngineHolder gives null, which each DP8 helper below turns
// into DPNERR_INVALIDOBJECT or an empty result.
std::shared_ptr<Engine> EngineOf(IUnknown* object) {
  if (object == nullptr) return nullptr;
  void* holder = nullptr;
  if (object->QueryInterface(IID_EngineHolder, &holder) != S_OK || holder == nullptr) return nullptr;
  return static_cast<EngineHolder*>(holder)->engine();
}

}  // namespace dp8

void DP8SetDiscoveryPort(WORD port) { dp8::g_discoveryPort = port; }

WORD DP8DiscoveryPort() {
  // A port that was set wins over the environment, and the environment wins over the default.
  if (const WORD set = dp8::g_discoveryPort.load()) return set;
  if (const char* text = std::getenv("TIDEWAKE_DP8_DISCOVERY_PORT")) {
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The whole text must be a decimal number from 1 to 65535: "7000" is taken, while "", "70x",
    // "0" and "70000" fall through to the default.
    if (end != text && *end == 0 && port > 0 && port < 65536) return static_cast<WORD>(port);
  }
  return dp8::kDefaultDiscoveryPort;
}

void DP8SetLinkTimeout(DWORD milliseconds) { dp8::g_linkTimeout = milliseconds; }

DWORD DP8LinkTimeout() {
  const DWORD set = dp8::g_linkTimeout.load();
  return set != 0 ? set : dp8::kDefaultLinkTimeout;
}

// A count of zero or less disarms the call. A positive count replaces any earlier setting for that
// call rather than adding to it.
void DP8FailCalls(DP8Call call, HRESULT result, int count) {
  dp8::Failures& f = dp8::TheFailures();
  std::lock_guard<std::mutex> held(f.lock);
  if (count <= 0)
    f.next.erase(call);
  else
    f.next[call] = {result, count};
  // Kept in step with the map under the lock, so TakeFailure's unlocked check sees every armed
  // failure.
  f.any.store(!f.next.empty(), std::memory_order_release);
}

void DP8ClearFailures() {
  dp8::Failures& f = dp8::TheFailures();
  std::lock_guard<std::mutex> held(f.lock);
  f.next.clear();
  f.any.store(false, std::memory_order_release);
}

HRESULT DP8CutLink(IUnknown* object, DPNID player) {
  const auto engine = dp8::EngineOf(object);
  return engine != nullptr ? engine->Cut(player, false) : DPNERR_INVALIDOBJECT;
}

HRESULT DP8CutNetwork(IUnknown* object) {
  const auto engine = dp8::EngineOf(object);
  return engine != nullptr ? engine->Cut(0, true) : DPNERR_INVALIDOBJECT;
}

HRESULT DP8Deliver(IUnknown* object, DWORD messageId, void* message) {
  const auto engine = dp8::EngineOf(object);
  return engine != nullptr ? engine->Feed(messageId, message) : DPNERR_INVALIDOBJECT;
}

std::vector<std::string> DP8TakeReports(IUnknown* object) {
  const auto engine = dp8::EngineOf(object);
  return engine != nullptr ? engine->TakeReports() : std::vector<std::string>{};
}

// For an object with no engine, the result is a default-constructed id, which compares unequal to
// the id of any running thread.
std::thread::id DP8WorkerThread(IUnknown* object) {
  const auto engine = dp8::EngineOf(object);
  return engine != nullptr ? engine->WorkerThread() : std::thread::id{};
}
