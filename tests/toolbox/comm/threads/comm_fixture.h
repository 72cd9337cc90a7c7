// The transport over the DirectPlay stand-in, in this process, on loopback: made through
// TBCommCreate, fed handler events through the stand-in's DP8Deliver, and read back through the
// game thread's operations. Reports are captured under a lock (the handler reports on its worker).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dplay8/threads/peer_fixture.h"
#include "toolbox/comm/tbdplay.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbcomm.h"

// Deleter that lets CommPtr destroy a transport with plain delete; when TBCommCreate refuses,
// CommPtr simply holds null, which the tests compare with nullptr.
struct CommDelete {
  void operator()(TBComm* comm) const { delete comm; }
};
using CommPtr = std::unique_ptr<TBComm, CommDelete>;

// One queued record, as the game thread takes it.
struct Taken {
  // The receive call's return value; only 0 means a record was taken, and any other value leaves
  // body empty.
  int result = 0;
  uint32_t type = 0;
  uint32_t sender = 0;
  std::vector<uint8_t> body;
  // Reads the body as a C string, so the text stops at the first zero byte; an empty body yields
  // "" without touching data().
  std::string Text() const {
    return body.empty() ? std::string() : std::string(reinterpret_cast<const char*>(body.data()));
  }
};

// Installs Sink as the report sink for its lifetime. Texts and the mutex are function-local
// statics because Sink is a plain function with no object, and the handler's worker may report
// while the game thread calls Take.
class ThreadReports {
 public:
  ThreadReports() { previous_ = TBSetReportSink(&ThreadReports::Sink); }
  ~ThreadReports() {
    // The old sink is restored before the list is cleared, so a report made after this line goes
    // to the previous sink and not into the list.
    TBSetReportSink(previous_);
    std::lock_guard<std::mutex> held(Lock());
    Texts().clear();
  }
  // Swaps out every text reported since the last Take, leaving the list empty; tests call it once
  // to discard earlier reports and again to see only what one step reported.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> held(Lock());
    std::vector<std::string> all;
    all.swap(Texts());
    return all;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  // The report kind is ignored; only the text is kept, copied into a std::string.
  static void Sink(TBReportKind, const char* text) {
    std::lock_guard<std::mutex> held(Lock());
    Texts().push_back(text);
  }
  TBReportSink previous_ = nullptr;
};

// Each test gets reports_ installed before any transport exists; application_ and NewPeer are
// inherited from LoopbackTest.
class CommTest : public LoopbackTest {
 protected:
  // Passes no listing key and flags 0; while one transport is alive a second Create returns null,
  // so a test must reset the first before making another.
  CommPtr Create(const char* player = "Ann", const char* description = "Lakeside") {
    return CommPtr(TBCommCreate(TBCOMM_DIRECTPLAY, "Jdfgmjno5888", application_, player, description, nullptr, 0));
  }
  static TBDPlay& DPlay(TBComm& comm) { return static_cast<TBDPlay&>(comm); }

 public:
  // Public twin of DPlay so that helpers outside the fixture, such as NumPlayers and Answer, can
  // reach TBDPlay members; the unchecked cast needs a transport made as TBCOMM_DIRECTPLAY.
  static TBDPlay& DPlayOf(TBComm& comm) { return static_cast<TBDPlay&>(comm); }

 protected:
  static HRESULT Deliver(TBComm& comm, DWORD id, void* message) {
    return DP8Deliver(DPlay(comm).Object(), id, message);
  }

  // A hosted game "G1" for `max` players; the own player's CREATE_PLAYER is handled.
  CommPtr Hosted(int max = 8, const char* password = nullptr, const char* player = "Ann") {
    CommPtr comm = Create(player);
    EXPECT_NE(comm, nullptr);
    // Returns before the CreateGame call so that a null transport is never dereferenced; callers
    // still ASSERT_NE on the result.
    if (comm == nullptr) return comm;
    EXPECT_EQ(comm->CreateGame("G1", password, max, 0), DPN_OK);
    return comm;
  }

  // Offers `room` bytes; on success the body shrinks to the size written, for example 4 bytes out
  // of a room of 64, and on failure it is emptied.
  static Taken TakeMessage(TBComm& comm, uint32_t room = 65536) {
    Taken t;
    t.body.resize(room);
    uint32_t size = room;
    t.result = comm.Receive(&t.type, &t.sender, t.body.data(), &size, 0);
    t.body.resize(t.result == 0 ? size : 0);
    return t;
  }
  static Taken TakeLobby(TBComm& comm, uint32_t room = 65536) {
    Taken t;
    t.body.resize(room);
    uint32_t size = room;
    t.result = comm.ReceiveLobby(&t.type, &t.sender, t.body.data(), &size, 0);
    t.body.resize(t.result == 0 ? size : 0);
    return t;
  }
  // Takes records while PeekSize returns 0 and stops at the first other code, such as
  // TBCOMM_EMPTY.
  static std::vector<Taken> DrainMessages(TBComm& comm) {
    std::vector<Taken> all;
    for (uint32_t size = 0; comm.PeekSize(&size) == 0;) all.push_back(TakeMessage(comm));
    return all;
  }
  static std::vector<Taken> DrainLobby(TBComm& comm) {
    std::vector<Taken> all;
    for (uint32_t size = 0; comm.PeekLobbySize(&size) == 0;) all.push_back(TakeLobby(comm));
    return all;
  }

  // Waits until `done` holds, pumping nothing; false after `timeout`.
  template <typename Done>
  static bool WaitUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The deadline uses std::chrono::steady_clock, not the platform clock that some tests fix, so
    // waiting still times out while the test clock stands still.
    const auto until = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before any sleep, so one that already holds returns true at once;
    // otherwise it is polled every 5 ms.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  ThreadReports reports_;
};

// Puts the type first as four little-endian bytes, then the body; for example, type 1005 (0x3ED)
// gives ED 03 00 00 followed by the body.
inline std::vector<uint8_t> Payload(uint32_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                                static_cast<uint8_t>(type >> 16), static_cast<uint8_t>(type >> 24)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// The message points into `bytes`, so the vector must outlive it; an empty vector gives a null
// data pointer with size 0.
inline DPNMSG_RECEIVE ReceiveOf(DPNID from, std::vector<uint8_t>& bytes) {
  DPNMSG_RECEIVE m{};
  m.dwSize = sizeof m;
  m.dpnidSender = from;
  m.pReceiveData = bytes.empty() ? nullptr : bytes.data();
  m.dwReceiveDataSize = static_cast<DWORD>(bytes.size());
  return m;
}
