// One ENet connection to a host's port on loopback, speaking the session's frames straight and
// serviced on the caller's thread: the hostile peers and the joiners that never finish.
#pragma once

#include <arpa/inet.h>
#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/dplay8/threads/peer_fixture.h"
#include "platform/dplay8/wire.h"

using Bytes = std::vector<uint8_t>;

class RawClient {
 public:
  // from: the loopback address it speaks from (127.0.0.1 unless given).
  explicit RawClient(uint16_t port, uint32_t data = dp8wire::kConnectData, uint32_t from = INADDR_LOOPBACK) {
    enet_initialize();
    ENetAddress local{};
    local.host = htonl(from);
    host_ = enet_host_create(&local, 1, 2, 0, 0);
    if (host_ == nullptr) return;
    ENetAddress to{};
    to.host = htonl(INADDR_LOOPBACK);
    to.port = port;
    peer_ = enet_host_connect(host_, &to, 2, data);
    connected_ = Until(ENET_EVENT_TYPE_CONNECT, std::chrono::seconds(5));
  }
  ~RawClient() {
    if (host_ != nullptr) enet_host_destroy(host_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  void Send(const Bytes& bytes, bool reliable = true) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer_, reliable ? 0 : 1, packet);
    enet_host_flush(host_);
  }
  // True when the other end closed the connection within the time; what it said before is kept.
  bool Closed(std::chrono::milliseconds timeout) {
    if (!closed_) closed_ = Until(ENET_EVENT_TYPE_DISCONNECT, timeout);
    return closed_;
  }
  // Keeps the connection alive for a moment without saying anything; true once it is closed.
  bool Service() { return Closed(std::chrono::milliseconds(1)); }
  const std::vector<dp8wire::Frame>& heard() const { return heard_; }
  // The result of the goodbye it heard, 0 when none.
  HRESULT Goodbye() const {
    for (const dp8wire::Frame& f : heard_)
      if (const auto* bye = std::get_if<dp8wire::Goodbye>(&f)) return static_cast<HRESULT>(bye->result);
    return 0;
  }

 private:
  bool Until(ENetEventType type, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    ENetEvent e;
    do {
      if (enet_host_service(host_, &e, timeout.count() > 1 ? 10 : 0) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        dp8wire::Frame f;
        if (dp8wire::Decode(e.packet->data, e.packet->dataLength, &f, nullptr)) heard_.push_back(f);
        enet_packet_destroy(e.packet);
      }
      if (e.type == type) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  bool closed_ = false;
  std::vector<dp8wire::Frame> heard_;
};

inline uint16_t GamePort(IDirectPlay8Peer* peer) {
  IDirectPlay8Address* addresses[1] = {};
  DWORD count = 1;
  if (peer->GetLocalHostAddresses(addresses, &count, 0) != DPN_OK) return 0;
  AddressPtr address(addresses[0]);
  WCHAR name[32];
  BYTE value[64];
  DWORD nameLength = 32, size = sizeof value, type = 0;
  address->GetComponentByIndex(2, name, &nameLength, value, &size, &type);
  DWORD port = 0;
  std::memcpy(&port, value, sizeof port);
  return static_cast<uint16_t>(port);
}
