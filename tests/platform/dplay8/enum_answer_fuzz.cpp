// Fuzz target over an enumeration answer as a finder's peer receives it: the datagram goes to a
// real peer's enumeration socket while it enumerates, and must be turned into an
// ENUM_HOSTS_RESPONSE whose fields stay inside what was received, or be refused. Seeds: answers
// from our encoder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/com.h"
#include "platform/dplay8.h"
#include "platform/dplay8/wire.h"
#include "platform/netif.h"

using namespace dp8wire;

namespace {

constexpr GUID kApp = {0x7E57AB1E, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};

void Check(bool condition) {
  if (!condition) std::abort();
}

// The finder: one peer enumerating for ever on loopback, and the socket the fuzzer answers from.
struct Finder {
  IDirectPlay8Peer* peer = nullptr;
  int listener = -1;      // plays the discovery port: learns the finder's address and query id
  sockaddr_in asker{};
  uint32_t query = 0;
  std::atomic<int> responses{0};
};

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
  ++f->responses;
  return DPN_OK;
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
    made->peer->EnumHosts(&desc, host, nullptr, nullptr, 0, INFINITE, 60000, INFINITE, nullptr, &handle, 0);
    host->Release();
    // The first query tells where answers go and which id they carry.
    uint8_t buffer[2048];
    socklen_t askerLength = sizeof made->asker;
    const ssize_t got = recvfrom(made->listener, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&made->asker),
                                 &askerLength);
    Frame frame;
    Check(got > 0 && Decode(buffer, static_cast<size_t>(got), &frame, nullptr));
    made->query = std::get<EnumQuery>(frame).query;
    return made;
  }();
  return *f;
}

// UDP datagrams the kernel has dropped for a full receive buffer, machine-wide: a loaded machine
// can leave the peer's worker off its socket while the fuzzer's datagrams pile up.
long DroppedDatagrams() {
  FILE* snmp = std::fopen("/proc/net/snmp", "r");
  if (snmp == nullptr) return -1;
  char names[4096], values[4096];
  long dropped = -1;
  while (dropped < 0 && std::fgets(names, sizeof names, snmp) != nullptr &&
         std::fgets(values, sizeof values, snmp) != nullptr) {
    if (std::strncmp(names, "Udp:", 4) != 0) continue;
    // The column of "RcvbufErrors" in the names' line gives the value's column.
    int column = 0;
    for (const char* at = names; (at = std::strchr(at, ' ')) != nullptr && std::strncmp(at + 1, "RcvbufErrors", 12) != 0; ++at)
      ++column;
    const char* value = values;
    for (int i = 0; i <= column && value != nullptr; ++i) value = std::strchr(value + 1, ' ');
    if (value != nullptr) dropped = std::strtol(value, nullptr, 10);
  }
  std::fclose(snmp);
  return dropped;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  Finder& f = TheFinder();
  Desc desc{DPNSESSION_MIGRATE_HOST | DPNSESSION_REQUIREPASSWORD, {}, kApp, 8, 1, u"G1"};
  FuzzWriteSeed(folder, "answer", Encode(EnumAnswer{f.query, desc, {0, 2302}, {}}));
  FuzzWriteSeed(folder, "answer-data", Encode(EnumAnswer{f.query, desc, {0x7F000001, 40000}, {1, 2, 3}}));
  desc.name = u"";
  FuzzWriteSeed(folder, "nameless", Encode(EnumAnswer{f.query, desc, {0, 1}, {}}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Finder& f = TheFinder();
  std::vector<uint8_t> datagram(data, data + size);
  // Most inputs answer the query the finder asked: the id sits right after the kind.
  if (size >= 6 && size % 4 != 3) std::memcpy(datagram.data() + 2, &f.query, 4);
  const int before = f.responses.load();
  const long droppedBefore = DroppedDatagrams();
  sendto(f.listener, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&f.asker), sizeof f.asker);
  // The peer's worker takes it (or drops it) before the next input; a decodable answer to our
  // query shows up as one response.
  Frame frame;
  const bool answer = Decode(datagram.data(), datagram.size(), &frame, nullptr) &&
                      std::holds_alternative<EnumAnswer>(frame) && std::get<EnumAnswer>(frame).query == f.query &&
                      std::get<EnumAnswer>(frame).desc.application == kApp;
  // A loaded machine can keep the worker from it for a while: the wait ends when the response
  // comes, and only a missing one waits the whole 5 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (answer && f.responses.load() == before && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  // One response to an answer, unless the kernel dropped a datagram meanwhile (it may be this one).
  if (answer && !(f.responses.load() == before && DroppedDatagrams() > droppedBefore))
    Check(f.responses.load() == before + 1);
  return 0;
}
