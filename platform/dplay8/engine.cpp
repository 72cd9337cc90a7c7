// The engine's life: Initialize and Close, the worker thread, and the handler's messages.
#include "platform/dplay8/engine.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace dp8 {

namespace {

constexpr size_t kKeptReports = 256;
// Between two polls the worker hands this many messages to the handler before it services the
// network again, so that a flood does not starve ENet's acknowledgements.
constexpr int kMessagesPerService = 64;
// Between those batches only the links are serviced (finding games and the timers cost system
// calls that the acknowledgements do not need), unless the last whole pass is this old.
constexpr uint64_t kWholePassMs = 5;

std::once_flag g_enetStarted;

}  // namespace

Engine::Engine(Role role) : role_(role) {
  std::call_once(g_enetStarted, [] { enet_initialize(); });
}

Engine::~Engine() {
  // The worker holds a reference to the engine while it runs, so it has ended, or this is its
  // own last act.
  if (worker_.joinable()) {
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();
    else
      worker_.join();
  }
  for (Pending& p : pending_) {
    if (p.packet != nullptr) enet_packet_destroy(p.packet);
    if (p.device != nullptr) p.device->Release();
  }
  if (device_ != nullptr) device_->Release();
}

bool Engine::OnWorker() const { return workerId_ == std::this_thread::get_id(); }

bool Engine::SendNeedsWake(uint64_t nowUs) const {
  // Within the window the worker is due to look again by its end (see Run); from the handler it
  // flushes before it waits.
  return !OnWorker() && nowUs >= sendFlushedUs_ + kSendWindowUs;
}

HRESULT Engine::Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler) {
  HRESULT failure;
  if (TakeFailure(DP8Call::Initialize, &failure)) return failure;
  if (handler == nullptr) return DPNERR_INVALIDPARAM;
  {
    Lock lock(mutex_);
    if (initialized_) return DPNERR_ALREADYINITIALIZED;
    // A worker that closed from inside its handler cannot start its own successor.
    if (OnWorker()) return DPNERR_NOTALLOWED;
  }
  std::lock_guard<std::mutex> life(lifecycle_);
  Lock lock(mutex_);
  if (initialized_) return DPNERR_ALREADYINITIALIZED;
  if (released_) return DPNERR_INVALIDOBJECT;
  // That worker may still be delivering its last messages.
  if (worker_.joinable()) {
    std::thread finishing = std::move(worker_);
    lock.unlock();
    finishing.join();
    lock.lock();
  }
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return DPNERR_OUTOFMEMORY;
  context_ = context;
  handler_ = handler;
  stopRequested_ = false;
  stopping_ = false;
  initialized_ = true;
  Reset();
  worker_ = std::thread([self = shared_from_this()] { self->Run(); });
  workerId_ = worker_.get_id();
  return DPN_OK;
}

HRESULT Engine::Close() {
  {
    Lock lock(mutex_);
    if (OnWorker()) {
      // From inside the handler: the worker is not polling, so the network can go now; what
      // Close causes is delivered once the handler returns, and then the worker ends.
      if (!initialized_) return DPNERR_UNINITIALIZED;
      initialized_ = false;
      Teardown();
      stopping_ = true;
      return DPN_OK;
    }
  }
  std::lock_guard<std::mutex> life(lifecycle_);
  Lock lock(mutex_);
  const bool open = initialized_;
  if (open) {
    initialized_ = false;
    stopRequested_ = true;
    Wake();
  }
  // A Close from inside the handler leaves the worker delivering its last messages: no handler
  // runs once this returns, whether it closed now or the handler did.
  std::thread finishing = std::move(worker_);
  lock.unlock();
  if (finishing.joinable()) finishing.join();
  lock.lock();
  workerId_ = std::thread::id{};
  return open ? DPN_OK : DPNERR_UNINITIALIZED;
}

void Engine::Release() {
  {
    Lock lock(mutex_);
    released_ = true;
  }
  Close();
}

void Engine::Reset() {
  session_ = Session::None;
  localId_ = hostId_ = successor_ = 0;
  nextId_ = 1;
  players_.clear();
  links_.clear();
  local_.reset();
  networkCut_ = false;
  cutAddresses_.clear();
  joining_ = 0;
  waitingJoins_.clear();
  connect_ = ConnectOp{};
  desc_ = dp8wire::Desc{};
  password_.clear();
}

void Engine::Wake() {
  if (wakeFd_ < 0 || wakePending_.exchange(true)) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

uint64_t Engine::Queue(Pending&& pending) {
  pending.seq = ++queued_;
  pending_.push_back(std::move(pending));
  return queued_;
}

void Engine::WaitDelivered(Lock& lock, uint64_t seq) {
  changed_.wait(lock, [this, seq] { return delivered_ >= seq; });
}

HRESULT Engine::Call(DWORD messageId, void* message) {
  // Read without the lock: only Initialize writes them, before the worker starts.
  return handler_(context_, messageId, message);
}

void Engine::Report(const std::string& line) {
  if (std::getenv("TIDEWAKE_DEBUG") != nullptr) std::fprintf(stderr, "dplay8: %s\n", line.c_str());
  reports_.push_back(line);
  while (reports_.size() > kKeptReports) reports_.pop_front();
}

std::vector<std::string> Engine::TakeReports() {
  Lock lock(mutex_);
  std::vector<std::string> taken(reports_.begin(), reports_.end());
  reports_.clear();
  return taken;
}

std::thread::id Engine::WorkerThread() {
  Lock lock(mutex_);
  return workerId_;
}

HRESULT Engine::Feed(DWORD messageId, void* message) {
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  if (OnWorker()) {
    lock.unlock();
    return Call(messageId, message);
  }
  HRESULT answer = DPN_OK;
  Pending p;
  p.what = Message::Fed;
  p.messageId = messageId;
  p.message = message;
  p.answer = &answer;
  const uint64_t seq = Queue(std::move(p));
  Wake();
  WaitDelivered(lock, seq);
  return answer;
}

HRESULT Engine::Cut(DPNID player, bool all) {
  Lock lock(mutex_);
  if (!initialized_) return DPNERR_UNINITIALIZED;
  const uint64_t lostAt = NowMs() + linkTimeout_;
  bool found = all;
  for (auto& [serial, link] : links_) {
    if (!all && (link->player != player || player == 0)) continue;
    found = true;
    if (link->cut) continue;
    link->cut = true;
    link->lostAt = lostAt;
    cutAddresses_.insert({link->address.ip, link->address.port});
    // Forget the connection without a word: the other end hears nothing more.
    if (link->peer != nullptr) {
      link->peer->data = nullptr;
      enet_peer_reset(link->peer);
      link->peer = nullptr;
    }
  }
  if (all) networkCut_ = true;
  Wake();
  return found ? DPN_OK : DPNERR_INVALIDPLAYER;
}

int Engine::PollTimeout(uint64_t now) const {
  // ENet needs servicing for its retransmissions and pings while links exist.
  uint64_t due = now + (host_ != nullptr ? 10 : 200);
  for (const Enumeration& e : enumerations_) {
    if (e.remaining > 0) due = std::min(due, e.nextSend);
    if (e.endAt != 0) due = std::min(due, e.endAt);
  }
  for (const auto& [serial, link] : links_) {
    if (link->cut) due = std::min(due, link->lostAt);
    if (link->deadline != 0) due = std::min(due, link->deadline);
  }
  return due > now ? static_cast<int>(due - now) : 0;
}

void Engine::Run() {
  Lock lock(mutex_);
  for (;;) {
    if (stopRequested_ && !stopping_) {
      Teardown();
      stopping_ = true;
    }
    if (!stopping_) ServiceNetwork();
    // Deliver what is waiting: the whole queue is taken at once (one swap, no copy; what the
    // handler or the network queues meanwhile waits for the next round) and handed over a batch
    // per lock, servicing the network between batches.
    while (!pending_.empty()) {
      handing_.swap(pending_);
      for (size_t from = 0; from < handing_.size();) {
        const size_t to = std::min(handing_.size(), from + kMessagesPerService);
        lock.unlock();
        for (size_t i = from; i < to; ++i) {
          Pending& p = handing_[i];
          if (!released_.load(std::memory_order_acquire)) Deliver(p);
          if (p.packet != nullptr) enet_packet_destroy(p.packet);
          p.packet = nullptr;
          if (p.device != nullptr) p.device->Release();
          p.device = nullptr;
        }
        const uint64_t last = handing_[to - 1].seq;
        const bool all = to == handing_.size();
        if (all) handing_.clear();  // keeps its room for the next round
        lock.lock();
        delivered_ = std::max(delivered_, last);
        changed_.notify_all();
        if (to - from == kMessagesPerService && !stopping_) {
          if (NowMs() >= wholePassMs_ + kWholePassMs)
            ServiceNetwork();
          else
            ServiceLinks();
        }
        if (all) break;
        from = to;
      }
    }
    if (stopping_) break;

    pollfd fds[4];
    nfds_t count = 0;
    fds[count++] = {wakeFd_, POLLIN, 0};
    if (host_ != nullptr) fds[count++] = {host_->socket, POLLIN, 0};
    if (discoveryFd_ >= 0) fds[count++] = {discoveryFd_, POLLIN, 0};
    if (enumFd_ >= 0) fds[count++] = {enumFd_, POLLIN, 0};
    const uint64_t nowUs = NowUs();
    uint64_t timeoutUs = static_cast<uint64_t>(PollTimeout(nowUs / 1000)) * 1000;
    // Sends since the last flush go out when the window ends; just after a flush the worker looks
    // again then, so that a send in the window need not wake it.
    if (host_ != nullptr && nowUs < sendFlushedUs_ + kSendWindowUs)
      timeoutUs = std::min(timeoutUs, sendFlushedUs_ + kSendWindowUs - nowUs);
    else if (host_ != nullptr && sendsQueued_)
      timeoutUs = 0;
    const timespec timeout{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000) * 1000};
    lock.unlock();
    ppoll(fds, count, &timeout, nullptr);
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t value;
      [[maybe_unused]] const ssize_t got = read(fds[0].fd, &value, sizeof value);
    }
    lock.lock();
    wakePending_ = false;
  }
  // Nothing waits on this worker any more, and no handler runs on it.
  workerId_ = std::thread::id{};
  delivered_ = queued_;
  changed_.notify_all();
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
}

// Ends everything on the network (on the worker): enumerations, a join under way, the session.
void Engine::Teardown() {
  for (Enumeration& e : enumerations_) EndEnumeration(e, DPNERR_USERCANCEL);
  enumerations_.clear();
  if (session_ == Session::Joining) {
    FailJoin(DPNERR_USERCANCEL);
  } else if (session_ == Session::Joined) {
    if (IsHost() && (desc_.flags & DPNSESSION_MIGRATE_HOST) != 0) {
      // Name the successor: the remaining player with the lowest id.
      for (const auto& [id, player] : players_) {
        if (id != localId_ && player->created) {
          SendToMembers(dp8wire::HostChanged{id}, 0);
          break;
        }
      }
    }
    const HRESULT goodbye =
        IsHost() && (desc_.flags & DPNSESSION_MIGRATE_HOST) == 0 ? DPNERR_HOSTTERMINATEDSESSION : DPN_OK;
    for (auto& [serial, link] : links_)
      if (link->peer != nullptr && link->connected) Send(*link, dp8wire::Goodbye{static_cast<uint32_t>(goodbye), {}});
    // Remote players first, the local one last.
    for (const auto& [id, player] : players_)
      if (!player->local && player->created) QueueDestroy(player, DPNDESTROYPLAYERREASON_NORMAL);
    if (local_ != nullptr && local_->created) QueueDestroy(local_, DPNDESTROYPLAYERREASON_NORMAL);
  }
  EndNetwork();
  if (enumFd_ >= 0) close(enumFd_);
  enumFd_ = -1;
  session_ = Session::None;
  Reset();
}

void Engine::Deliver(Pending& p) {
  switch (p.what) {
    case Message::Receive: {
      DPNMSG_RECEIVE m{sizeof m, p.player->id, p.player->context, const_cast<BYTE*>(p.data), p.size, 0};
      if (p.packet == nullptr) m.pReceiveData = p.bytes.data();
      Call(DPN_MSGID_RECEIVE, &m);
      break;
    }
    case Message::CreatePlayer: {
      DPNMSG_CREATE_PLAYER m{sizeof m, p.player->id, p.player->context};
      Call(DPN_MSGID_CREATE_PLAYER, &m);
      p.player->context = m.pvPlayerContext;
      break;
    }
    case Message::DestroyPlayer: {
      DPNMSG_DESTROY_PLAYER m{sizeof m, p.player->id, p.player->context, p.reason};
      Call(DPN_MSGID_DESTROY_PLAYER, &m);
      break;
    }
    case Message::ConnectComplete: {
      DPNMSG_CONNECT_COMPLETE m{sizeof m,
                                p.handle,
                                p.userContext,
                                p.result,
                                p.bytes.empty() ? nullptr : p.bytes.data(),
                                static_cast<DWORD>(p.bytes.size()),
                                p.player != nullptr ? p.player->id : 0};
      Call(DPN_MSGID_CONNECT_COMPLETE, &m);
      break;
    }
    case Message::IndicateConnect: {
      IDirectPlay8Address* player = NewHostAddress(p.from.ip, p.from.port);
      DPNMSG_INDICATE_CONNECT m{sizeof m, p.bytes.empty() ? nullptr : p.bytes.data(),
                                static_cast<DWORD>(p.bytes.size()), nullptr, 0, nullptr, nullptr, player, p.device};
      const HRESULT answer = Call(DPN_MSGID_INDICATE_CONNECT, &m);
      std::vector<uint8_t> reply;
      if (answer == DPN_OK && m.pvReplyData != nullptr && m.dwReplyDataSize > 0) {
        const auto* bytes = static_cast<const uint8_t*>(m.pvReplyData);
        reply.assign(bytes, bytes + std::min<size_t>(m.dwReplyDataSize, dp8wire::kMaxBlob));
      }
      if (player != nullptr) player->Release();
      {
        Lock lock(mutex_);
        FinishIndicate(p.link, answer, m.pvPlayerContext, reply);
      }
      if (m.pvReplyData != nullptr) {
        DPNMSG_RETURN_BUFFER back{sizeof back, DPN_OK, m.pvReplyData, m.pvReplyContext};
        Call(DPN_MSGID_RETURN_BUFFER, &back);
      }
      break;
    }
    case Message::IndicatedConnectAborted: {
      DPNMSG_INDICATED_CONNECT_ABORTED m{sizeof m, p.userContext};
      Call(DPN_MSGID_INDICATED_CONNECT_ABORTED, &m);
      break;
    }
    case Message::HostMigrate: {
      DPNMSG_HOST_MIGRATE m{sizeof m, p.player->id, p.player->context};
      Call(DPN_MSGID_HOST_MIGRATE, &m);
      break;
    }
    case Message::TerminateSession: {
      DPNMSG_TERMINATE_SESSION m{sizeof m, p.result, p.bytes.empty() ? nullptr : p.bytes.data(),
                                 static_cast<DWORD>(p.bytes.size())};
      Call(DPN_MSGID_TERMINATE_SESSION, &m);
      break;
    }
    case Message::ApplicationDesc: {
      DPNMSG_APPLICATION_DESC m{sizeof m};
      Call(DPN_MSGID_APPLICATION_DESC, &m);
      break;
    }
    case Message::PeerInfo: {
      DPNMSG_PEER_INFO m{sizeof m, p.player->id, p.player->context};
      Call(DPN_MSGID_PEER_INFO, &m);
      break;
    }
    case Message::EnumQuery: {
      IDirectPlay8Address* sender = NewHostAddress(p.from.ip, p.from.port);
      DPNMSG_ENUM_HOSTS_QUERY m{sizeof m,
                                sender,
                                p.device,
                                p.bytes.empty() ? nullptr : p.bytes.data(),
                                static_cast<DWORD>(p.bytes.size()),
                                static_cast<DWORD>(dp8wire::kMaxEnumData),
                                nullptr,
                                0,
                                nullptr};
      const HRESULT answer = Call(DPN_MSGID_ENUM_HOSTS_QUERY, &m);
      if (sender != nullptr) sender->Release();
      if (answer == DPN_OK) {
        Lock lock(mutex_);
        Answer(p, m.pvResponseData, std::min<DWORD>(m.dwResponseDataSize, dp8wire::kMaxEnumData));
      }
      if (m.pvResponseData != nullptr) {
        DPNMSG_RETURN_BUFFER back{sizeof back, DPN_OK, m.pvResponseData, m.pvResponseContext};
        Call(DPN_MSGID_RETURN_BUFFER, &back);
      }
      break;
    }
    case Message::EnumResponse: {
      std::u16string name = p.desc.name;
      DPN_APPLICATION_DESC desc{};
      desc.dwSize = sizeof desc;
      desc.dwFlags = p.desc.flags;
      desc.guidInstance = p.desc.instance;
      desc.guidApplication = p.desc.application;
      desc.dwMaxPlayers = p.desc.maxPlayers;
      desc.dwCurrentPlayers = p.desc.currentPlayers;
      desc.pwszSessionName = name.data();
      IDirectPlay8Address* sender = NewHostAddress(p.from.ip, p.from.port);
      DPNMSG_ENUM_HOSTS_RESPONSE m{sizeof m,
                                   sender,
                                   p.device,
                                   &desc,
                                   p.bytes.empty() ? nullptr : p.bytes.data(),
                                   static_cast<DWORD>(p.bytes.size()),
                                   p.userContext,
                                   p.latency};
      Call(DPN_MSGID_ENUM_HOSTS_RESPONSE, &m);
      if (sender != nullptr) sender->Release();
      break;
    }
    case Message::AsyncOpComplete: {
      DPNMSG_ASYNC_OP_COMPLETE m{sizeof m, p.handle, p.userContext, p.result};
      Call(DPN_MSGID_ASYNC_OP_COMPLETE, &m);
      break;
    }
    case Message::ReturnBuffer: break;
    case Message::Fed: {
      const HRESULT answer = Call(p.messageId, p.message);
      Lock lock(mutex_);
      *p.answer = answer;
      break;
    }
  }
}

}  // namespace dp8
