// Peers of this process for the tests: each records what its handler gets, one line a message
// (as dp8probe prints them), on which thread, and whether two messages ever overlapped. Every
// test keeps its sockets on loopback with a discovery port and an application of its own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/dplay8.h"
#include "platform/dplay8/loopback_fixture.h"
#include "platform/netif.h"

// Each byte becomes one UTF-16 unit, with no UTF-8 decoding, so only single-byte text comes
// through as written.
inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::string Narrow(const WCHAR* text) {
  std::string out;
  // A null pointer gives "". Units above 0xFF become '?', so u"Ab€" gives "Ab?".
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text <= 0xFF ? *text : '?');
  return out;
}

// An address of ours, with its own reference, released by the owner.
struct AddressRelease {
  void operator()(IDirectPlay8Address* a) const {
    // Accepts null, so an AddressPtr from a failed creation can still be destroyed.
    if (a != nullptr) a->Release();
  }
};
using AddressPtr = std::unique_ptr<IDirectPlay8Address, AddressRelease>;

// If creation fails, the result is an empty AddressPtr. Otherwise the address is bound to the
// TCP/IP provider, so it can serve as a device address for Host, EnumHosts and Connect.
inline AddressPtr NewAddress() {
  IDirectPlay8Address* a = nullptr;
  CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Address,
                   reinterpret_cast<void**>(&a));
  if (a != nullptr) a->SetSP(&CLSID_DP8SP_TCPIP);
  return AddressPtr(a);
}

inline std::string ReasonName(DWORD reason) {
  switch (reason) {
    case DPNDESTROYPLAYERREASON_NORMAL: return "NORMAL";
    case DPNDESTROYPLAYERREASON_CONNECTIONLOST: return "CONNECTIONLOST";
    case DPNDESTROYPLAYERREASON_SESSIONTERMINATED: return "SESSIONTERMINATED";
    case DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER: return "HOSTDESTROYEDPLAYER";
    // Unknown reasons are printed as their decimal value, so the transcript still shows them.
    default: return std::to_string(reason);
  }
}

// Wraps one peer whose handler context is this object, which is why copying is deleted. Handler
// threads append lines and payloads under lock_ and wake grew_. Test threads read snapshots or
// wait on grew_.
class TestPeer {
 public:
  // Runs inside the handler before the message is recorded; its answer (when it gives one) is
  // the handler's.
  using Hook = std::function<bool(TestPeer& self, DWORD id, void* message, HRESULT* answer)>;

  // Initialize registers this as the handler context, so the name is set only once messages can be
  // recorded.
  explicit TestPeer(GUID application, const std::string& name = "") : application_(application) {
    CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                     reinterpret_cast<void**>(&peer_));
    device_ = NewAddress();
    EXPECT_EQ(peer_->Initialize(this, &TestPeer::Handler, 0), DPN_OK);
    if (!name.empty()) SetName(name);
  }
  ~TestPeer() {
    if (peer_ != nullptr) {
      peer_->Close(0);
      peer_->Release();
    }
    // Releases an enumeration response that no Join consumed.
    if (foundHost_ != nullptr) foundHost_->Release();
  }
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  IDirectPlay8Peer* peer() const { return peer_; }
  IDirectPlay8Address* device() const { return device_.get(); }
  void SetHook(Hook hook) {
    // Taken under the lock because Handler copies hook_ on handler threads.
    std::lock_guard<std::mutex> held(lock_);
    hook_ = std::move(hook);
  }

  HRESULT SetName(const std::string& name) {
    const std::u16string wide = Wide(name);
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = const_cast<WCHAR*>(wide.c_str());
    return peer_->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
  }

  HRESULT Host(const std::string& name, DWORD max, const std::string& password = "",
               DWORD flags = DPNSESSION_MIGRATE_HOST) {
    std::u16string wideName = Wide(name), widePassword = Wide(password);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    // An empty password means no password: no REQUIREPASSWORD flag and a null pointer. The desc's
    // strings are locals, valid only for the call.
    desc.dwFlags = flags | (password.empty() ? 0 : DPNSESSION_REQUIREPASSWORD);
    desc.guidApplication = application_;
    desc.dwMaxPlayers = max;
    desc.pwszSessionName = wideName.data();
    desc.pwszPassword = password.empty() ? nullptr : widePassword.data();
    IDirectPlay8Address* device = device_.get();
    return peer_->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
  }

  // One enumeration round by broadcast on loopback; false when no game of that name answered.
  bool Find(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = application_;
    DPNHANDLE handle = 0;
    // Counts lines before the round starts, so responses from earlier rounds are not mistaken for
    // this one.
    const int from = static_cast<int>(Lines().size());
    if (peer_->EnumHosts(&desc, nullptr, device_.get(), nullptr, 0, INFINITE, 200, INFINITE, nullptr, &handle, 0) !=
        DPNSUCCESS_PENDING)
      return false;
    // The trailing space keeps "G1" from matching a response for "G10".
    const bool found = WaitFor("ENUM_HOSTS_RESPONSE name=" + name + " ", timeout, from) >= 0;
    // The enumeration runs with unlimited count and time-out, so it is stopped here whether or not
    // a host answered.
    peer_->CancelAsyncOperation(handle, 0);
    return found;
  }

  // Finds the game and joins it; the CONNECT_COMPLETE result (DPNERR_TIMEDOUT when none came).
  HRESULT Join(const std::string& name, const std::string& password = "",
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // A failed search yields DPNERR_DOESNOTEXIST, not a time-out.
    if (!Find(name, timeout)) return DPNERR_DOESNOTEXIST;
    DPN_APPLICATION_DESC desc;
    AddressPtr host;
    {
      std::lock_guard<std::mutex> held(lock_);
      desc = found_;
      // Takes over the reference from the latest response and clears foundHost_, so neither the
      // destructor nor the next response releases it again.
      host.reset(foundHost_);
      foundHost_ = nullptr;
    }
    std::u16string widePassword = Wide(password);
    desc.pwszPassword = password.empty() ? nullptr : widePassword.data();
    desc.pwszSessionName = nullptr;
    // Taken before Connect, so a CONNECT_COMPLETE from an earlier join cannot satisfy this wait.
    const int from = static_cast<int>(Lines().size());
    DPNHANDLE handle = 0;
    const HRESULT started = peer_->Connect(&desc, host.get(), device_.get(), nullptr, nullptr, nullptr, 0, nullptr,
                                           nullptr, &handle, DPNCONNECT_OKTOQUERYFORADDRESSING);
    if (started != DPNSUCCESS_PENDING) return started;
    const int done = WaitFor("CONNECT_COMPLETE", timeout, from);
    if (done < 0) return DPNERR_TIMEDOUT;
    // Record stores connectResult_ before it appends the line, so the result read here belongs to
    // the completion just seen.
    std::lock_guard<std::mutex> held(lock_);
    return connectResult_;
  }

  // Sends the four bytes of value. By default NOLOOPBACK keeps the sender from receiving its own
  // message.
  HRESULT Send(DPNID to, uint32_t value, DWORD flags = DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK) {
    DPN_BUFFER_DESC buffer{sizeof value, reinterpret_cast<BYTE*>(&value)};
    DPNHANDLE handle = 0;
    return peer_->SendTo(to, &buffer, 1, 0, nullptr, &handle, flags);
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> held(lock_);
    // Returns a copy, so callers scan it without holding the lock.
    return lines_;
  }
  // The index of the first line from `from` that starts with `prefix`, or -1 after `timeout`.
  int WaitFor(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10), int from = 0) {
    std::unique_lock<std::mutex> held(lock_);
    int found = -1;
    grew_.wait_for(held, timeout, [&] {
      for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines_.size(); ++i)
        if (lines_[i].rfind(prefix, 0) == 0) return (found = static_cast<int>(i)) >= 0;
      return false;
    });
    return found;
  }
  std::vector<std::string> Matching(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : Lines())
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  std::string Transcript() {
    std::string all;
    for (const std::string& line : Lines()) all += "  " + line + "\n";
    return all;
  }
  std::set<std::thread::id> HandlerThreads() {
    std::lock_guard<std::mutex> held(lock_);
    return threads_;
  }
  // True if any handler call ever began while another was still inside Handler.
  bool Overlapped() const { return overlapped_; }
  // True once `count` payloads have come.
  bool WaitReceived(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> held(lock_);
    return grew_.wait_for(held, timeout, [&] { return received_.size() >= count; });
  }
  // Every message handed to the handler so far has been recorded: Deliver waits for its turn.
  bool Sync() {
    DPNMSG_APPLICATION_DESC marker{sizeof marker};
    // Goes through the same handler as real messages, so it is recorded as an ordinary line.
    return DP8Deliver(peer_, 0x5EC0DE, &marker) == DPN_OK;
  }
  // Payloads received, in order, as their first four bytes.
  std::vector<std::pair<DPNID, uint32_t>> Received() {
    std::lock_guard<std::mutex> held(lock_);
    return received_;
  }

 private:
  static HRESULT Handler(PVOID context, DWORD id, PVOID message) {
    auto* self = static_cast<TestPeer*>(context);
    // fetch_add returns the previous count, so a nonzero value means another call is still inside.
    if (self->inside_.fetch_add(1) != 0) self->overlapped_ = true;
    HRESULT answer = DPN_OK;
    // The hook is copied under the lock but called outside it, so it can call Lines, WaitFor or
    // SetHook without deadlocking.
    Hook hook;
    {
      std::lock_guard<std::mutex> held(self->lock_);
      hook = self->hook_;
      self->threads_.insert(std::this_thread::get_id());
    }
    // The hook runs before Record, so it sees the transcript without this message in it.
    const bool answered = hook && hook(*self, id, message, &answer);
    self->Record(id, message);
    self->inside_.fetch_sub(1);
    return answered ? answer : DPN_OK;
  }

  void Record(DWORD id, void* message) {
    std::string line;
    switch (id) {
      case DPN_MSGID_CREATE_PLAYER: {
        const auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
        line = "CREATE_PLAYER id=" + std::to_string(m->dpnidPlayer) + " " + Describe(m->dpnidPlayer);
        break;
      }
      case DPN_MSGID_DESTROY_PLAYER: {
        const auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
        line = "DESTROY_PLAYER id=" + std::to_string(m->dpnidPlayer) + " reason=" + ReasonName(m->dwReason);
        break;
      }
      case DPN_MSGID_CONNECT_COMPLETE: {
        const auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
        line = "CONNECT_COMPLETE local=" + std::to_string(m->dpnidLocal);
        // The result is stored before the line is appended, which Join relies on.
        std::lock_guard<std::mutex> held(lock_);
        connectResult_ = m->hResultCode;
        break;
      }
      case DPN_MSGID_INDICATE_CONNECT: line = "INDICATE_CONNECT"; break;
      case DPN_MSGID_INDICATED_CONNECT_ABORTED: line = "INDICATED_CONNECT_ABORTED"; break;
      case DPN_MSGID_ENUM_HOSTS_QUERY: line = "ENUM_HOSTS_QUERY"; break;
      case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        const auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
        const DPN_APPLICATION_DESC* d = m->pApplicationDescription;
        line = "ENUM_HOSTS_RESPONSE name=" + Narrow(d->pwszSessionName) + " players=" +
               std::to_string(d->dwCurrentPlayers) + "/" + std::to_string(d->dwMaxPlayers);
        std::lock_guard<std::mutex> held(lock_);
        found_ = *d;
        // The name pointer belongs to the message, so it is cleared. Only the latest response's
        // desc and sender address are kept, the sender duplicated so it outlives the message.
        found_.pwszSessionName = nullptr;
        if (foundHost_ != nullptr) foundHost_->Release();
        m->pAddressSender->Duplicate(&foundHost_);
        break;
      }
      case DPN_MSGID_HOST_MIGRATE:
        line = "HOST_MIGRATE host=" + std::to_string(static_cast<DPNMSG_HOST_MIGRATE*>(message)->dpnidNewHost);
        break;
      case DPN_MSGID_TERMINATE_SESSION: line = "TERMINATE_SESSION"; break;
      case DPN_MSGID_APPLICATION_DESC: line = "APPLICATION_DESC"; break;
      case DPN_MSGID_PEER_INFO:
        line = "PEER_INFO id=" + std::to_string(static_cast<DPNMSG_PEER_INFO*>(message)->dpnidPeer);
        break;
      case DPN_MSGID_RECEIVE: {
        const auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        uint32_t value = 0;
        // Payloads shorter than four bytes are recorded with the value 0.
        if (m->dwReceiveDataSize >= 4) std::memcpy(&value, m->pReceiveData, 4);
        line = "RECEIVE from=" + std::to_string(m->dpnidSender) + " size=" + std::to_string(m->dwReceiveDataSize);
        std::lock_guard<std::mutex> held(lock_);
        received_.emplace_back(m->dpnidSender, value);
        break;
      }
      case DPN_MSGID_ASYNC_OP_COMPLETE: line = "ASYNC_OP_COMPLETE"; break;
      case DPN_MSGID_RETURN_BUFFER: line = "RETURN_BUFFER"; break;
      default: line = "MESSAGE " + std::to_string(id);
    }
    std::lock_guard<std::mutex> held(lock_);
    lines_.push_back(line);
    // Wakes both WaitFor and WaitReceived, which share grew_.
    grew_.notify_all();
  }

  // "flags=LOCAL|HOST" as GetPeerInfo says, from inside the handler.
  std::string Describe(DPNID id) {
    DWORD size = 0;
    // A size probe. Any answer other than BUFFERTOOSMALL, such as for an unknown player, gives
    // "info=none".
    if (peer_->GetPeerInfo(id, nullptr, &size, 0) != DPNERR_BUFFERTOOSMALL) return "info=none";
    std::vector<BYTE> buffer(size);
    auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    info->dwSize = sizeof(DPN_PLAYER_INFO);
    if (peer_->GetPeerInfo(id, info, &size, 0) != DPN_OK) return "info=none";
    std::string flags;
    if (info->dwPlayerFlags & DPNPLAYER_LOCAL) flags += "LOCAL";
    // A local host yields "flags=LOCAL|HOST", and neither flag yields "flags=-".
    if (info->dwPlayerFlags & DPNPLAYER_HOST) flags += flags.empty() ? "HOST" : "|HOST";
    return "name=" + Narrow(info->pwszName) + " flags=" + (flags.empty() ? "-" : flags);
  }

  GUID application_;
  IDirectPlay8Peer* peer_ = nullptr;
  AddressPtr device_;
  // Guards lines_, received_, threads_, hook_, connectResult_, found_ and foundHost_.
  std::mutex lock_;
  std::condition_variable grew_;
  std::vector<std::string> lines_;
  std::vector<std::pair<DPNID, uint32_t>> received_;
  std::set<std::thread::id> threads_;
  Hook hook_;
  // The number of handler calls currently running, used only to detect overlap.
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
  HRESULT connectResult_ = DPN_OK;
  DPN_APPLICATION_DESC found_{};
  // The sender of the latest enumeration response, owned here until Join takes it.
  IDirectPlay8Address* foundHost_ = nullptr;
};

// Loopback only, a discovery port and an application of the test's own, no scripted failures.
class LoopbackTest : public ::testing::Test {
 protected:
  // Each test gets its own discovery port and an application GUID with a random first field, so
  // concurrent or earlier tests' sessions are never found.
  void SetUp() override {
    CoInitialize(nullptr);
    PlatformSetNetInterfaces({PlatformLoopbackInterface()});
    DP8SetDiscoveryPort(FreeUdpPort());
    // Resets any link time-out left by a fixture or test. A subclass may set its own after calling
    // this.
    DP8SetLinkTimeout(0);
    DP8ClearFailures();
    application_ = {RandomApplication(), 0x7E57, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
  }
  // Undoes the SetUp settings, so the next test starts from real interfaces and no scripted
  // failures.
  void TearDown() override {
    DP8ClearFailures();
    DP8SetLinkTimeout(0);
    DP8SetDiscoveryPort(0);
    PlatformUseRealNetInterfaces();
    CoUninitialize();
  }
  std::unique_ptr<TestPeer> NewPeer(const std::string& name) { return std::make_unique<TestPeer>(application_, name); }

  GUID application_{};
};
