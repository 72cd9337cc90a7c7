// Fuzz target over an enumeration answer as a finder's peer receives it: the datagram goes to a
// real peer's enumeration socket while it enumerates, and must be turned into an
// ENUM_HOSTS_RESPONSE whose fields stay inside what was received, or be refused. Seeds: answers
// from our encoder.
//
// The peer's worker takes the datagram, so what it runs would land in whichever input runs then:
// the worker is kept in the handler between inputs. Each input sends its datagram and then a
// fence, an answer of our own that the handler knows by its data; then the worker goes on from the
// last fence, takes both and stops at the new fence's response before the input ends. The finder sends
// its one query at the start and then only listens, so no clock wakes the worker in between.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/com.h"
#include "platform/dplay8.h"
#include "platform/dplay8/wire.h"
#include "platform/netif.h"

using namespace dp8wire;

namespace {

constexpr GUID kApp = {0x7E57AB1E, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
// The fence's data, which no answer of the fuzzer carries by chance.
constexpr uint8_t kFence[16] = {'t', 'i', 'd', 'e', 'w', 'a', 'k', 'e', '-', 'f', 'e', 'n', 'c', 'e', 0xFE, 0x01};

void Check(bool condition) {
  if (!condition) std::abort();
}

// The finder: one peer enumerating on loopback, and the socket the fuzzer answers from.
struct Finder {
  IDirectPlay8Peer* peer = nullptr;
  int listener = -1;  // plays the discovery port: learns the finder's address and query id
  sockaddr_in asker{};
  uint32_t query = 0;
  std::vector<uint8_t> fence;
  std::mutex lock;
  std::condition_variable changed;
  int responses = 0;      // to answers other than fences
  uint64_t fences = 0;    // fence responses the handler has taken
  uint64_t released = 0;  // the fence after which the worker may go on
};

bool IsFence(const DPNMSG_ENUM_HOSTS_RESPONSE* m) {
  return m->dwResponseDataSize == sizeof kFence && std::memcmp(m->pvResponseData, kFence, sizeof kFence) == 0;
}

HRESULT Handler(PVOID context, DWORD id, PVOID message) {
  auto* f = static_cast<Finder*>(context);
  if (id != DPN_MSGID_ENUM_HOSTS_RESPONSE) return DPN_OK;
  const auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
  const DPN_APPLICATION_DESC* d = m->pApplicationDescription;
  Check(d != nullptr && d->dwSize == sizeof(DPN_APPLICATION_DESC) && d->guidApplication == kApp);
  Check(d->pwszSessionName != nullptr && d->pwszPassword == nullptr);
  size_t units = 0;
  while (d->pwszSessionName[units] != 0) ++units;
  Check(units <= kMaxTextUnits);
  Check(m->dwResponseDataSize <= kMaxEnumData && (m->dwResponseDataSize == 0 || m->pvResponseData != nullptr));
  DWORD count = 0;
  Check(m->pAddressSender->GetNumComponents(&count) == DPN_OK && count == 3);
  std::unique_lock<std::mutex> guard(f->lock);
  if (!IsFence(m)) {
    ++f->responses;
    return DPN_OK;
  }
  // The worker waits here until the next input lets it go on.
  const uint64_t fence = ++f->fences;
  f->changed.notify_all();
  f->changed.wait(guard, [f, fence] { return f->released >= fence; });
  return DPN_OK;
}

// Sends a datagram to the finder's enumeration socket.
void SendToFinder(const Finder& f, const void* bytes, size_t size) {
  sendto(f.listener, bytes, size, 0, reinterpret_cast<const sockaddr*>(&f.asker), sizeof f.asker);
}

// Sends the fence, lets the worker go on from the last one and waits until it stops at the new one.
// Whatever was sent before waits in the socket with the fence, so that the worker finds it all at
// once however fast it is.
void PassFence(Finder& f) {
  std::unique_lock<std::mutex> guard(f.lock);
  // Counted before sending: a worker that runs free (at the start) may take the fence at once.
  const uint64_t next = f.fences + 1;
  guard.unlock();
  SendToFinder(f, f.fence.data(), f.fence.size());
  guard.lock();
  f.released = next - 1;
  f.changed.notify_all();
  f.changed.wait(guard, [&f, next] { return f.fences >= next; });
}

Finder& TheFinder() {
  static Finder* f = [] {
    auto* made = new Finder;
    PlatformSetNetInterfaces({PlatformLoopbackInterface()});
    made->listener = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(made->listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t length = sizeof at;
    getsockname(made->listener, reinterpret_cast<sockaddr*>(&at), &length);
    CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                     reinterpret_cast<void**>(&made->peer));
    made->peer->Initialize(made, Handler, 0);
    IDirectPlay8Address* host = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Address,
                     reinterpret_cast<void**>(&host));
    const DWORD port = ntohs(at.sin_port);
    host->AddComponent(DPNA_KEY_HOSTNAME, u"127.0.0.1", sizeof(u"127.0.0.1"), DPNA_DATATYPE_STRING);
    host->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kApp;
    DPNHANDLE handle = 0;
    // One query, then listening for ever.
    made->peer->EnumHosts(&desc, host, nullptr, nullptr, 0, 1, 0, INFINITE, nullptr, &handle, 0);
    host->Release();
    // The query tells where answers go and which id they carry.
    uint8_t buffer[2048];
    socklen_t askerLength = sizeof made->asker;
    const ssize_t got = recvfrom(made->listener, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&made->asker),
                                 &askerLength);
    Frame frame;
    Check(got > 0 && Decode(buffer, static_cast<size_t>(got), &frame, nullptr));
    made->query = std::get<EnumQuery>(frame).query;
    const Desc fenceDesc{0, {}, kApp, 8, 1, u"Fence"};
    made->fence = Encode(EnumAnswer{made->query, fenceDesc, {0x7F000001, 7}, {std::begin(kFence), std::end(kFence)}});
    PassFence(*made);  // from here on the worker runs only inside an input
    return made;
  }();
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  TheFinder();
  // The query id is drawn afresh in every run and put into the inputs as they are tried: the seeds
  // carry none, so that they are the same bytes in every run.
  Desc desc{DPNSESSION_MIGRATE_HOST | DPNSESSION_REQUIREPASSWORD, {}, kApp, 8, 1, u"G1"};
  FuzzWriteSeed(folder, "answer", Encode(EnumAnswer{0, desc, {0, 2302}, {}}));
  FuzzWriteSeed(folder, "answer-data", Encode(EnumAnswer{0, desc, {0x7F000001, 40000}, {1, 2, 3}}));
  desc.name = u"";
  FuzzWriteSeed(folder, "nameless", Encode(EnumAnswer{0, desc, {0, 1}, {}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Finder& f = TheFinder();
  std::vector<uint8_t> datagram(data, data + size);
  // Most inputs answer the query the finder asked: the id sits right after the kind.
  if (size >= 6 && size % 4 != 3) std::memcpy(datagram.data() + 2, &f.query, 4);
  Frame frame;
  const bool answer = Decode(datagram.data(), datagram.size(), &frame, nullptr) &&
                      std::holds_alternative<EnumAnswer>(frame) && std::get<EnumAnswer>(frame).query == f.query &&
                      std::get<EnumAnswer>(frame).desc.application == kApp;
  int before;
  {
    std::lock_guard<std::mutex> guard(f.lock);
    before = f.responses;
  }
  SendToFinder(f, datagram.data(), datagram.size());
  // The worker takes the datagram before the fence: a decodable answer to our query shows up as
  // one response by then, anything else as none.
  PassFence(f);
  std::lock_guard<std::mutex> guard(f.lock);
  Check(f.responses == before + (answer ? 1 : 0));
  return 0;
}
