// The stand-in's own wire. Session frames travel as ENet packets, one frame per packet: on
// channel 0 (reliable, in order) every frame but unguaranteed data, which goes on channel 1
// (unreliable, sequenced). Enumeration queries and answers are plain UDP datagrams.
//
// Every packet and datagram is: u8 version (kVersion), u8 kind (Kind), then the kind's fields,
// little-endian, field by field, with nothing after the last. Field types:
//   u8, u16, u32, u64   unsigned integers
//   guid                u32 Data1, u16 Data2, u16 Data3, 8 bytes Data4 (16 bytes)
//   text                u16 count, then count 16-bit units (no NUL; at most kMaxTextUnits)
//   bytes               u32 count, then count bytes (at most the limit named with the field)
//   address             u32 IPv4 address (host order: 192.168.1.20 is 0xC0A80114), u16 port
//   desc                u32 flags (DPNSESSION_*), guid instance, guid application,
//                       u32 max players (0: none), u32 current players, text session name
//   player              u32 id, u32 flags (DPNPLAYER_HOST), text name, bytes data (kMaxBlob),
//                       address where its link can be reached (0: the host's own address)
//
// Kinds and their fields:
//   Hello         joiner to host, first frame of a join: guid application, guid instance (zero:
//                 any), text password, text name, bytes data (kMaxBlob), bytes connect data (kMaxBlob)
//   Welcome       host to joiner, it is let in: u32 its id, u64 its token, desc, u32 player count
//                 (at most kMaxPlayers), that many player, bytes reply data (kMaxBlob)
//   Link          joiner to each player, then to the host once every player is linked:
//                 u32 its id, u64 the token the host gave it
//   LinkAccepted  the answer to Link: no fields
//   PlayerAdded   host to players: player, u64 the joiner's token
//   PlayerRemoved host to players: u32 id, u32 reason (DPNDESTROYPLAYERREASON_*)
//   PlayerInfo    a player to every other about itself: text name, bytes data (kMaxBlob)
//   Description   host to players: desc
//   HostChanged   host to players before it leaves: u32 the new host's id
//   Data          a player to one or all: u32 addressee (DPNID_ALL_PLAYERS_GROUP: all),
//                 u32 send flags (DPNSEND_*), bytes payload (kMaxPayload)
//   Goodbye       the last frame on a link: u32 result (DPN_OK when leaving, else why the link
//                 ends: a refused join, a closed session), bytes data (kMaxBlob)
//   EnumQuery     UDP, to the discovery port: guid application (zero: any), u32 query id,
//                 bytes user data (kMaxEnumData)
//   EnumAnswer    UDP, back to the asker: u32 query id, desc (no password, the flag only),
//                 address of the session (0: the answer's own address), bytes response data
//                 (kMaxEnumData)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/win32.h"

namespace dp8wire {

constexpr uint8_t kVersion = 1;
// ENet's connect carries kConnectData (a connection without it is not ours and is refused); the
// disconnect that follows a goodbye carries kGoodbyeData.
constexpr uint32_t kConnectData = 0x38445754;  // "TWD8"
constexpr uint32_t kGoodbyeData = 0x21455942;
constexpr size_t kMaxTextUnits = 1024;
constexpr size_t kMaxBlob = 16384;
constexpr size_t kMaxPlayers = 256;
constexpr size_t kMaxPayload = 1024 * 1024;
constexpr size_t kMaxEnumData = 1000;

enum class Kind : uint8_t {
  Hello = 1,
  Welcome = 2,
  Link = 3,
  LinkAccepted = 4,
  PlayerAdded = 5,
  PlayerRemoved = 6,
  PlayerInfo = 7,
  Description = 8,
  HostChanged = 9,
  Data = 10,
  Goodbye = 11,
  EnumQuery = 12,
  EnumAnswer = 13,
};

struct Address {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const Address&) const = default;
};

struct Desc {
  uint32_t flags = 0;
  GUID instance{};
  GUID application{};
  uint32_t maxPlayers = 0;
  uint32_t currentPlayers = 0;
  std::u16string name;
};

struct Player {
  uint32_t id = 0;
  uint32_t flags = 0;
  std::u16string name;
  std::vector<uint8_t> data;
  Address address;
};

struct Hello {
  GUID application{};
  GUID instance{};
  std::u16string password;
  std::u16string name;
  std::vector<uint8_t> data;
  std::vector<uint8_t> connectData;
};

struct Welcome {
  uint32_t you = 0;
  uint64_t token = 0;
  Desc desc;
  std::vector<Player> players;
  std::vector<uint8_t> replyData;
};

struct Link {
  uint32_t id = 0;
  uint64_t token = 0;
};

struct LinkAccepted {};

struct PlayerAdded {
  Player player;
  uint64_t token = 0;
};

struct PlayerRemoved {
  uint32_t id = 0;
  uint32_t reason = 0;
};

struct PlayerInfo {
  std::u16string name;
  std::vector<uint8_t> data;
};

struct Description {
  Desc desc;
};

struct HostChanged {
  uint32_t host = 0;
};

// The payload is not copied: it points into the decoded packet.
struct Data {
  uint32_t addressee = 0;
  uint32_t flags = 0;
  const uint8_t* payload = nullptr;
  uint32_t size = 0;
};

struct Goodbye {
  uint32_t result = 0;
  std::vector<uint8_t> data;
};

struct EnumQuery {
  GUID application{};
  uint32_t query = 0;
  std::vector<uint8_t> data;
};

struct EnumAnswer {
  uint32_t query = 0;
  Desc desc;
  Address address;
  std::vector<uint8_t> data;
};

// One alternative per Kind, in the Kind's order.
using Frame = std::variant<Hello, Welcome, Link, LinkAccepted, PlayerAdded, PlayerRemoved, PlayerInfo, Description,
                           HostChanged, Data, Goodbye, EnumQuery, EnumAnswer>;

Kind KindOf(const Frame& frame);
const char* KindName(Kind kind);

// The whole packet. Encoding never fails: callers keep to the limits (Encode clips texts and
// blobs to them).
std::vector<uint8_t> Encode(const Frame& frame);

// The packet as a frame, or false with why not in *why ("truncated desc", "unknown kind 99").
// A frame must fill the packet exactly; every count is checked against its limit and against
// what is left.
bool Decode(const uint8_t* packet, size_t size, Frame* frame, std::string* why);

// Data frames are built straight into the packet: kDataHeader bytes, then the payload.
constexpr size_t kDataHeader = 1 + 1 + 4 + 4 + 4;
void WriteDataHeader(uint8_t* out, uint32_t addressee, uint32_t flags, uint32_t size);
// True, with the fields, when the packet is a whole Data frame exactly as Decode reads it; false
// for anything else (Decode then says why).
bool DecodeData(const uint8_t* packet, size_t size, Data* data);

}  // namespace dp8wire
