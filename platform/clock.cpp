/*
 * Backs the WinMM clock, Sleep and the timers with a clock chosen through an atomic pointer: the
 * steady clock or a test counter. Timers share one mutex-guarded map served by two firers: a
 * detached thread for timers made under the real clock, and FireTestTimers, run from test-clock
 * Sleep or advance, for the rest. Each firer picks the earliest due event, reschedules or erases
 * it, then runs the callback with the lock released while marking it as running. timeKillEvent
 * waits on that mark.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct ClockBackend {
  DWORD (*now)();
  void (*sleep)(DWORD ms);
};

DWORD RealNow() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Truncated to 32 bits, so readings wrap and are compared by unsigned subtraction.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealSleep(DWORD ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Read from the sound timer's thread as well as the game thread.
std::atomic<DWORD> g_testNow{0};

void FireTestTimers();

DWORD TestNow() { return g_testNow.load(); }
void TestSleep(DWORD ms) {
  g_testNow.fetch_add(ms);
  FireTestTimers();
}

constexpr ClockBackend kRealClock = {RealNow, RealSleep};
constexpr ClockBackend kTestClock = {TestNow, TestSleep};

std::atomic<const ClockBackend*> g_clock{&kRealClock};

// --- Multimedia timers ------------------------------------------------------------------------

using Steady = std::chrono::steady_clock;

struct TimerEvent {
  UINT delay;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
  bool periodic;
  bool onTestClock;  // fired by the test clock's advance, never by the thread
  DWORD testDue;
  Steady::time_point realDue;
};

struct Timers {
  std::mutex lock;
  std::condition_variable changed;
  std::map<UINT, TimerEvent> events;
  UINT nextId = 1;
  UINT running = 0;  // the id whose callback runs, 0 for none
  std::thread::id runner;
  bool threadAlive = false;
  int periods = 0;
  bool refuse = false;
};

// Never destroyed: the timer thread may still be winding down while the program exits.
Timers& TheTimers() {
  static Timers* timers = new Timers;
  return *timers;
}

// Runs one callback with the lock released; `id` counts as running meanwhile.
void RunCallback(Timers& t, std::unique_lock<std::mutex>& held, UINT id, const TimerEvent& event) {
  t.running = id;
  t.runner = std::this_thread::get_id();
  // The lock is released so a callback can make or kill timers itself; the notify that follows
  // wakes a timeKillEvent waiting on this id.
  held.unlock();
  event.callback(id, 0, event.user, 0, 0);
  held.lock();
  t.running = 0;
  t.changed.notify_all();
}

// The one thread behind every timer made under the real clock. It ends when none is left.
void TimerThread() {
  Timers& t = TheTimers();
  std::unique_lock<std::mutex> held(t.lock);
  for (;;) {
    auto next = t.events.end();
    for (auto it = t.events.begin(); it != t.events.end(); ++it)
      if (!it->second.onTestClock && (next == t.events.end() || it->second.realDue < next->second.realDue)) next = it;
    if (next == t.events.end()) {
      // Cleared under the lock, so a later timeSetEvent sees it and starts a new thread.
      t.threadAlive = false;
      return;
    }
    const auto now = Steady::now();
    const Steady::time_point due = next->second.realDue;  // the event may be killed while waiting
    if (due > now) {
      // After waking, by timeout or by a change, the earliest event is chosen again, since events
      // may have been added or killed.
      t.changed.wait_until(held, due);
      continue;
    }
    const UINT id = next->first;
    const TimerEvent event = next->second;
    if (event.periodic) {
      // A callback that overran skips the periods it missed instead of firing them back to back.
      auto& due = next->second.realDue;
      due += std::chrono::milliseconds(event.delay);
      // With delay 10, due 100 and now 125, due becomes 110, which is still past, so it is set to
      // 135.
      if (due < now) due = now + std::chrono::milliseconds(event.delay);
    } else {
      // A one-shot is erased before it runs, so during its callback timeKillEvent finds it only as
      // running.
      t.events.erase(next);
    }
    RunCallback(t, held, id, event);
  }
}

thread_local bool t_firingTestTimers = false;

void FireTestTimers() {
  if (t_firingTestTimers) return;  // a callback that sleeps does not fire timers within itself
  t_firingTestTimers = true;
  Timers& t = TheTimers();
  std::unique_lock<std::mutex> held(t.lock);
  for (;;) {
    const DWORD now = g_testNow.load();
    auto next = t.events.end();
    for (auto it = t.events.begin(); it != t.events.end(); ++it) {
      const TimerEvent& e = it->second;
      // The difference is read as a signed 32-bit value so wraparound still compares right: with
      // now 5 and due 0xFFFFFFFE the difference is 7, so the event is due.
      if (!e.onTestClock || static_cast<int32_t>(now - e.testDue) < 0) continue;
      if (next == t.events.end() || static_cast<int32_t>(e.testDue - next->second.testDue) < 0) next = it;
    }
    if (next == t.events.end()) break;
    const UINT id = next->first;
    const TimerEvent event = next->second;
    // The clock is read again on each pass, so a 35 ms advance over a timer first due at 10 with
    // delay 10 fires it at 10, 20 and 30.
    if (event.periodic)
      next->second.testDue += event.delay;
    else
      t.events.erase(next);
    RunCallback(t, held, id, event);
  }
  t_firingTestTimers = false;
}

}  // namespace

DWORD timeGetTime() { return g_clock.load()->now(); }

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD ms) { g_clock.load()->sleep(ms); }

MMRESULT timeBeginPeriod(UINT periodMs) {
  if (periodMs < 1 || periodMs > 1000000) return TIMERR_NOCANDO;
  Timers& t = TheTimers();
  std::lock_guard<std::mutex> held(t.lock);
  ++t.periods;
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT periodMs) {
  if (periodMs < 1 || periodMs > 1000000) return TIMERR_NOCANDO;
  Timers& t = TheTimers();
  std::lock_guard<std::mutex> held(t.lock);
  if (t.periods == 0) return TIMERR_NOCANDO;
  --t.periods;
  return TIMERR_NOERROR;
}

UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  (void)resolutionMs;
  if (callback == nullptr || delayMs < 1 || delayMs > 1000000) return 0;
  Timers& t = TheTimers();
  std::lock_guard<std::mutex> held(t.lock);
  if (t.refuse) return 0;
  TimerEvent event{};
  event.delay = delayMs;
  event.callback = callback;
  event.user = user;
  event.periodic = (flags & TIME_PERIODIC) != 0;
  // The clock in force at creation decides which firer owns the timer for its whole life.
  event.onTestClock = g_clock.load() == &kTestClock;
  event.testDue = g_testNow.load() + delayMs;
  event.realDue = Steady::now() + std::chrono::milliseconds(delayMs);
  UINT id = t.nextId;
  while (id == 0 || t.events.count(id) != 0) ++id;
  t.nextId = id + 1;
  t.events.emplace(id, event);
  if (!event.onTestClock) {
    if (!t.threadAlive) {
      t.threadAlive = true;
      std::thread(TimerThread).detach();
    }
    // Wakes the thread so a timer due sooner than the one it is waiting for is not missed.
    t.changed.notify_all();
  }
  return id;
}

MMRESULT timeKillEvent(UINT id) {
  Timers& t = TheTimers();
  std::unique_lock<std::mutex> held(t.lock);
  // An id counts as known while it is pending or while its callback runs.
  if (t.events.erase(id) == 0 && t.running != id) return MMSYSERR_INVALPARAM;
  t.changed.notify_all();
  // No wait on the thread that last ran a callback, so a callback that kills its own timer does
  // not block on itself.
  if (t.runner != std::this_thread::get_id())
    t.changed.wait(held, [&] { return t.running != id; });
  return TIMERR_NOERROR;
}

void PlatformSetTestClock(DWORD ms) {
  g_testNow.store(ms);
  g_clock.store(&kTestClock);
  Timers& t = TheTimers();
  std::lock_guard<std::mutex> held(t.lock);
  for (auto& [id, event] : t.events)
    if (event.onTestClock) event.testDue = ms + event.delay;
}

void PlatformAdvanceTestClock(DWORD ms) {
  g_testNow.fetch_add(ms);
  g_clock.store(&kTestClock);
  FireTestTimers();
}

// Test-clock timers stay in the map, but nothing fires them until the test clock is used again:
// the thread skips them and real Sleep never calls FireTestTimers.
void PlatformUseRealClock() { g_clock.store(&kRealClock); }

void PlatformRefuseTimers(bool refuse) {
  Timers& t = TheTimers();
  std::lock_guard<std::mutex> held(t.lock);
  t.refuse = refuse;
}
