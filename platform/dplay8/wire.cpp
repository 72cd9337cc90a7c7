/*
 * Turns frames into little-endian byte packets and back. Encode writes a two-byte header, then
 * std::visit runs Encoder, which calls the Writer primitives field by field in a fixed order.
 * Decode checks the header, then Read pulls the same fields in the same order through a Reader,
 * whose first failure sticks and makes every later read a no-op. WriteDataHeader and DecodeData
 * handle Data frames without a Writer or Reader, using the same byte layout as Encode and Decode.
 * Writers clip counts to their limits, and readers reject counts over them.
 */
#include "platform/dplay8/wire.h"

#include <algorithm>
#include <cstring>

namespace dp8wire {

namespace {

// --- Writing ---------------------------------------------------------------------------------

class Writer {
 public:
  // Every wider writer bottoms out here, low byte first, so U16(0x1234) appends 0x34 then 0x12.
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  // Written field by field rather than as the struct's memory, so the 16 bytes do not depend on
  // padding or the host's byte order.
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (const BYTE b : g.Data4) U8(b);
  }
  // Clipped rather than refused: a 2000-unit text goes out as count 1024 followed by its first
  // 1024 units, so the u16 count always fits and the reader's limit check passes.
  void Text(const std::u16string& text) {
    const size_t count = std::min(text.size(), kMaxTextUnits);
    U16(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) U16(text[i]);
  }
  // The count written is the clipped one, so the header and the bytes that follow always agree;
  // anything past the limit is dropped.
  void Bytes(const uint8_t* data, size_t size, size_t limit) {
    const size_t count = std::min(size, limit);
    U32(static_cast<uint32_t>(count));
    out_.insert(out_.end(), data, data + count);
  }
  void Bytes(const std::vector<uint8_t>& data, size_t limit) { Bytes(data.data(), data.size(), limit); }
  void Where(const Address& a) {
    U32(a.ip);
    U16(a.port);
  }
  void Session(const Desc& d) {
    U32(d.flags);
    Guid(d.instance);
    Guid(d.application);
    U32(d.maxPlayers);
    U32(d.currentPlayers);
    Text(d.name);
  }
  void Member(const Player& p) {
    U32(p.id);
    U32(p.flags);
    Text(p.name);
    Bytes(p.data, kMaxBlob);
    Where(p.address);
  }
  // Moves the buffer out, leaving it in a moved-from state; Encode calls this once per Writer.
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// The wire has no field tags, so each overload must write exactly the fields, in exactly the
// order, that the matching case in Read reads.
struct Encoder {
  Writer& w;
  void operator()(const Hello& f) {
    w.Guid(f.application);
    w.Guid(f.instance);
    w.Text(f.password);
    w.Text(f.name);
    w.Bytes(f.data, kMaxBlob);
    w.Bytes(f.connectData, kMaxBlob);
  }
  void operator()(const Welcome& f) {
    w.U32(f.you);
    w.U64(f.token);
    w.Session(f.desc);
    // Clipped like texts, so the count written never exceeds what the reader accepts.
    const size_t count = std::min(f.players.size(), kMaxPlayers);
    w.U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) w.Member(f.players[i]);
    w.Bytes(f.replyData, kMaxBlob);
  }
  void operator()(const Link& f) {
    w.U32(f.id);
    w.U64(f.token);
  }
  // A LinkAccepted packet is just the two header bytes.
  void operator()(const LinkAccepted&) {}
  void operator()(const PlayerAdded& f) {
    w.Member(f.player);
    w.U64(f.token);
  }
  void operator()(const PlayerRemoved& f) {
    w.U32(f.id);
    w.U32(f.reason);
  }
  void operator()(const PlayerInfo& f) {
    w.Text(f.name);
    w.Bytes(f.data, kMaxBlob);
  }
  void operator()(const Description& f) { w.Session(f.desc); }
  void operator()(const HostChanged& f) { w.U32(f.host); }
  void operator()(const Data& f) {
    w.U32(f.addressee);
    w.U32(f.flags);
    // The payload is a pointer and size, so it uses the raw overload.
    w.Bytes(f.payload, f.size, kMaxPayload);
  }
  void operator()(const Goodbye& f) {
    w.U32(f.result);
    w.Bytes(f.data, kMaxBlob);
  }
  void operator()(const EnumQuery& f) {
    w.Guid(f.application);
    w.U32(f.query);
    w.Bytes(f.data, kMaxEnumData);
  }
  void operator()(const EnumAnswer& f) {
    w.U32(f.query);
    w.Session(f.desc);
    w.Where(f.address);
    w.Bytes(f.data, kMaxEnumData);
  }
};

// --- Reading ---------------------------------------------------------------------------------

// Reads fields off the packet; the first failure sticks and names what was being read.
class Reader {
 public:
  // Nothing is copied: at_ and end_ point into the caller's buffer, which must outlive the Reader
  // and any payload pointer that View hands out.
  Reader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  size_t left() const { return static_cast<size_t>(end_ - at_); }
  // Only the first reason is kept, so the reason reported is where decoding first went wrong, not
  // a later read that failed because of it.
  void Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
  }

  // After a failure every read returns zero or empty without moving, so a case can read a whole
  // frame and check ok() once at the end.
  uint8_t U8(const char* what) {
    if (!Need(1, what)) return 0;
    return *at_++;
  }
  uint16_t U16(const char* what) {
    if (!Need(2, what)) return 0;
    // The bytes are promoted to int before the shift, so the high byte is not lost.
    const uint16_t v = static_cast<uint16_t>(at_[0] | (at_[1] << 8));
    at_ += 2;
    return v;
  }
  uint32_t U32(const char* what) {
    if (!Need(4, what)) return 0;
    const uint32_t v = static_cast<uint32_t>(at_[0]) | (static_cast<uint32_t>(at_[1]) << 8) |
                       (static_cast<uint32_t>(at_[2]) << 16) | (static_cast<uint32_t>(at_[3]) << 24);
    at_ += 4;
    return v;
  }
  // Low word first: the bytes 01 00 00 00 02 00 00 00 read as 0x0000000200000001.
  uint64_t U64(const char* what) {
    const uint64_t low = U32(what);
    return low | (static_cast<uint64_t>(U32(what)) << 32);
  }
  GUID Guid(const char* what) {
    GUID g{};
    // All 16 bytes are checked up front, so a short GUID fails before any part of it is read.
    if (!Need(16, what)) return g;
    g.Data1 = U32(what);
    g.Data2 = U16(what);
    g.Data3 = U16(what);
    for (BYTE& b : g.Data4) b = U8(what);
    return g;
  }
  std::u16string Text(const char* what) {
    const uint16_t count = U16(what);
    std::u16string text;
    if (!ok()) return text;
    // The limit is checked before the length, so an oversized count is reported as too long rather
    // than as truncated.
    if (count > kMaxTextUnits) {
      Fail(std::string(what) + " longer than " + std::to_string(kMaxTextUnits) + " units");
      return text;
    }
    // Checking that every unit is present before resizing means the loop below cannot fail partway
    // through.
    if (!Need(size_t{count} * 2, what)) return text;
    text.resize(count);
    for (auto& unit : text) unit = U16(what);
    return text;
  }
  // The bytes' place in the packet (not copied); null on failure.
  const uint8_t* View(size_t limit, uint32_t* size, const char* what) {
    const uint32_t count = U32(what);
    if (!ok()) return nullptr;
    // Example: a payload count of 2000000 fails with "payload of 2000000 bytes, more than 1048576"
    // before anything is read.
    if (count > limit) {
      Fail(std::string(what) + " of " + std::to_string(count) + " bytes, more than " + std::to_string(limit));
      return nullptr;
    }
    if (!Need(count, what)) return nullptr;
    const uint8_t* start = at_;
    // *size is written only on success, so the caller's value is untouched on failure.
    at_ += count;
    *size = count;
    return start;
  }
  std::vector<uint8_t> Bytes(size_t limit, const char* what) {
    uint32_t size = 0;
    const uint8_t* start = View(limit, &size, what);
    return start != nullptr ? std::vector<uint8_t>(start, start + size) : std::vector<uint8_t>{};
  }
  Address Where(const char* what) {
    Address a;
    a.ip = U32(what);
    a.port = U16(what);
    return a;
  }
  // Every integer and GUID field shares the label "desc", so a short description fails with
  // "truncated desc" unless it breaks off inside the name.
  Desc Session() {
    Desc d;
    d.flags = U32("desc");
    d.instance = Guid("desc");
    d.application = Guid("desc");
    d.maxPlayers = U32("desc");
    d.currentPlayers = U32("desc");
    d.name = Text("session name");
    return d;
  }
  Player Member() {
    Player p;
    p.id = U32("player");
    p.flags = U32("player");
    p.name = Text("player name");
    p.data = Bytes(kMaxBlob, "player data");
    p.address = Where("player address");
    return p;
  }

 private:
  // Returns false without a new reason once failed, which keeps the first reason.
  bool Need(size_t bytes, const char* what) {
    if (!ok()) return false;
    if (left() < bytes) {
      Fail(std::string("truncated ") + what);
      return false;
    }
    return true;
  }

  const uint8_t* at_;
  const uint8_t* end_;
  std::string why_;
};

// Decode only calls this with a kind inside the enum's range. The order of each case's reads is
// the wire format and must match Encoder.
Frame Read(Kind kind, Reader& r) {
  switch (kind) {
    case Kind::Hello: {
      Hello f;
      f.application = r.Guid("application");
      f.instance = r.Guid("instance");
      f.password = r.Text("password");
      f.name = r.Text("player name");
      f.data = r.Bytes(kMaxBlob, "player data");
      f.connectData = r.Bytes(kMaxBlob, "connect data");
      return f;
    }
    case Kind::Welcome: {
      Welcome f;
      f.you = r.U32("id");
      f.token = r.U64("token");
      f.desc = r.Session();
      const uint32_t count = r.U32("player count");
      // Failing here makes ok() false, so the loop below does not run: a count of 300 fails with
      // "player count 300 over 256".
      if (count > kMaxPlayers) r.Fail("player count " + std::to_string(count) + " over " + std::to_string(kMaxPlayers));
      // Also stops at the first truncated member instead of looping through the rest of a large
      // count.
      for (uint32_t i = 0; i < count && r.ok(); ++i) f.players.push_back(r.Member());
      f.replyData = r.Bytes(kMaxBlob, "reply data");
      return f;
    }
    case Kind::Link: {
      Link f;
      f.id = r.U32("id");
      f.token = r.U64("token");
      return f;
    }
    case Kind::LinkAccepted: return LinkAccepted{};
    case Kind::PlayerAdded: {
      PlayerAdded f;
      f.player = r.Member();
      f.token = r.U64("token");
      return f;
    }
    case Kind::PlayerRemoved: {
      PlayerRemoved f;
      f.id = r.U32("id");
      f.reason = r.U32("reason");
      return f;
    }
    case Kind::PlayerInfo: {
      PlayerInfo f;
      f.name = r.Text("player name");
      f.data = r.Bytes(kMaxBlob, "player data");
      return f;
    }
    case Kind::Description: return Description{r.Session()};
    case Kind::HostChanged: return HostChanged{r.U32("host")};
    case Kind::Data: {
      Data f;
      f.addressee = r.U32("addressee");
      f.flags = r.U32("send flags");
      // Points into the packet, so the frame is valid only while the packet is.
      f.payload = r.View(kMaxPayload, &f.size, "payload");
      return f;
    }
    case Kind::Goodbye: {
      Goodbye f;
      f.result = r.U32("result");
      f.data = r.Bytes(kMaxBlob, "goodbye data");
      return f;
    }
    case Kind::EnumQuery: {
      EnumQuery f;
      f.application = r.Guid("application");
      f.query = r.U32("query id");
      f.data = r.Bytes(kMaxEnumData, "query data");
      return f;
    }
    case Kind::EnumAnswer: {
      EnumAnswer f;
      f.query = r.U32("query id");
      f.desc = r.Session();
      f.address = r.Where("session address");
      f.data = r.Bytes(kMaxEnumData, "response data");
      return f;
    }
  }
  // Reached only for a value outside the named kinds; it gives the function a return on every
  // path.
  return LinkAccepted{};
}

}  // namespace

// Relies on Frame's alternatives following Kind's numbering from 1: Data is alternative index 9,
// giving Kind 10.
Kind KindOf(const Frame& frame) { return static_cast<Kind>(frame.index() + 1); }

const char* KindName(Kind kind) {
  static const char* const kNames[] = {"Hello",         "Welcome",     "Link",        "LinkAccepted", "PlayerAdded",
                                       "PlayerRemoved", "PlayerInfo",  "Description", "HostChanged",  "Data",
                                       "Goodbye",       "EnumQuery",   "EnumAnswer"};
  // Kind 0 wraps to a huge index and, like 99 (index 98), gives "unknown" instead of reading past
  // the table.
  const size_t index = static_cast<size_t>(kind) - 1;
  return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "unknown";
}

std::vector<uint8_t> Encode(const Frame& frame) {
  Writer w;
  w.U8(kVersion);
  w.U8(static_cast<uint8_t>(KindOf(frame)));
  std::visit(Encoder{w}, frame);
  return w.Take();
}

// The version and kind are read even from a short packet: a one-byte packet fails with "truncated
// kind".
bool Decode(const uint8_t* packet, size_t size, Frame* frame, std::string* why) {
  Reader r(packet, size);
  const uint8_t version = r.U8("version");
  const uint8_t kind = r.U8("kind");
  // Checked only after both bytes were read, so a truncation reason is never replaced by a version
  // mismatch.
  if (r.ok() && version != kVersion) r.Fail("version " + std::to_string(version) + ", not " + std::to_string(kVersion));
  if (r.ok() && (kind < static_cast<uint8_t>(Kind::Hello) || kind > static_cast<uint8_t>(Kind::EnumAnswer)))
    r.Fail("unknown kind " + std::to_string(kind));
  // On failure a default Frame fills the slot and is then discarded.
  Frame read = r.ok() ? Read(static_cast<Kind>(kind), r) : Frame{};
  // A Link frame is 2 + 4 + 8 = 14 bytes, so a 16-byte Link packet fails with "2 bytes after a
  // Link frame".
  if (r.ok() && r.left() != 0)
    r.Fail(std::to_string(r.left()) + " bytes after a " + KindName(static_cast<Kind>(kind)) + " frame");
  if (!r.ok()) {
    if (why != nullptr) *why = r.why();
    return false;
  }
  *frame = std::move(read);
  return true;
}

// out must have room for kDataHeader (14) bytes. The addressee, flags and payload count go at
// offsets 2, 6 and 10, each low byte first, which is exactly what Encoder writes for Data, so
// Decode reads these packets too.
void WriteDataHeader(uint8_t* out, uint32_t addressee, uint32_t flags, uint32_t size) {
  out[0] = kVersion;
  out[1] = static_cast<uint8_t>(Kind::Data);
  for (int i = 0; i < 4; ++i) {
    out[2 + i] = static_cast<uint8_t>(addressee >> (8 * i));
    out[6 + i] = static_cast<uint8_t>(flags >> (8 * i));
    out[10 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
}

bool DecodeData(const uint8_t* packet, size_t size, Data* data) {
  // The size check comes before any byte is read, and it guarantees that size - kDataHeader below
  // cannot wrap.
  if (size < kDataHeader || packet[0] != kVersion || packet[1] != static_cast<uint8_t>(Kind::Data)) return false;
  const auto u32 = [packet](size_t at) {
    return static_cast<uint32_t>(packet[at]) | static_cast<uint32_t>(packet[at + 1]) << 8 |
           static_cast<uint32_t>(packet[at + 2]) << 16 | static_cast<uint32_t>(packet[at + 3]) << 24;
  };
  const uint32_t length = u32(10);
  // The payload must fill the rest of the packet exactly: a 114-byte packet needs a length of 100.
  // Any other value returns false, as Decode's trailing-byte and truncation checks would.
  if (length > kMaxPayload || length != size - kDataHeader) return false;
  data->addressee = u32(2);
  data->flags = u32(6);
  data->payload = packet + kDataHeader;
  data->size = length;
  return true;
}

}  // namespace dp8wire
