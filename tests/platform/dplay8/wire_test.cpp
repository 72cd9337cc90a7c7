// The stand-in's wire: the bytes of every frame kind, round trips, and what the decoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "platform/dplay8.h"
#include "platform/dplay8/wire.h"

namespace {

using namespace dp8wire;
using Bytes = std::vector<uint8_t>;

constexpr GUID kApplication = {0x04030201, 0x0605, 0x0807, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
constexpr GUID kInstance = {0xA3A2A1A0, 0xA5A4, 0xA7A6, {0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}};

// Little-endian pieces for the expected bytes.
void Put(Bytes& b, std::initializer_list<int> bytes) {
  for (const int v : bytes) b.push_back(static_cast<uint8_t>(v));
}
// Low byte first, so 0x7F000001 becomes 01 00 00 7F.
void Put32(Bytes& b, uint32_t v) { Put(b, {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
// Data1 goes out as a little-endian 32-bit word, Data2 and Data3 as little-endian 16-bit words,
// and the eight Data4 bytes as they stand.
void PutGuid(Bytes& b, const GUID& g) {
  Put32(b, g.Data1);
  Put(b, {g.Data2 & 0xFF, g.Data2 >> 8, g.Data3 & 0xFF, g.Data3 >> 8});
  for (const BYTE x : g.Data4) b.push_back(x);
}
void PutText(Bytes& b, const std::u16string& t) {
  Put(b, {int(t.size() & 0xFF), int(t.size() >> 8)});
  for (const char16_t u : t) Put(b, {u & 0xFF, u >> 8});
}
// Every frame opens with the version byte, then the kind byte.
Bytes Head(Kind kind) { return {kVersion, static_cast<uint8_t>(kind)}; }

Desc SessionDesc() {
  Desc d;
  d.flags = DPNSESSION_MIGRATE_HOST | DPNSESSION_REQUIREPASSWORD;
  d.instance = kInstance;
  d.application = kApplication;
  d.maxPlayers = 8;
  d.currentPlayers = 1;
  d.name = u"G1";
  return d;
}
void PutDesc(Bytes& b) {
  // The bytes follow SessionDesc field by field. The flags are pinned as a literal number, so they
  // match only while the two flag constants combine to it.
  Put32(b, 0x84);
  PutGuid(b, kInstance);
  PutGuid(b, kApplication);
  Put32(b, 8);
  Put32(b, 1);
  PutText(b, u"G1");
}

// A name for failure messages, a frame value, and the exact bytes that frame must encode to.
struct Pinned {
  const char* what;
  Frame frame;
  Bytes bytes;
};

std::vector<Pinned> PinnedFrames() {
  std::vector<Pinned> all;
  {
    Bytes b = Head(Kind::Hello);
    PutGuid(b, kApplication);
    PutGuid(b, kInstance);
    PutText(b, u"pw");
    PutText(b, u"\u00E9x");
    // After the two texts comes a blob: a 32-bit byte count, then the bytes.
    Put32(b, 2);
    Put(b, {0xDE, 0xAD});
    Put32(b, 0);
    all.push_back({"Hello", Hello{kApplication, kInstance, u"pw", u"\u00E9x", {0xDE, 0xAD}, {}}, b});
  }
  {
    Bytes b = Head(Kind::Welcome);
    Put32(b, 2);
    // The 64-bit token 0x1122334455667788 is written as two 32-bit words, low half first.
    Put32(b, 0x55667788);
    Put32(b, 0x11223344);
    PutDesc(b);
    Put32(b, 1);
    Put32(b, 1);
    Put32(b, DPNPLAYER_HOST);
    PutText(b, u"H");
    Put32(b, 0);
    Put32(b, 0x7F000001);
    // The port goes out as 16 bits little-endian: 2302 is 0x08FE, so FE 08.
    Put(b, {0xFE, 0x08});
    Put32(b, 1);
    Put(b, {0x42});
    Welcome w{2, 0x1122334455667788ull, SessionDesc(), {Player{1, DPNPLAYER_HOST, u"H", {}, {0x7F000001, 2302}}}, {0x42}};
    all.push_back({"Welcome", w, b});
  }
  {
    Bytes b = Head(Kind::Link);
    Put32(b, 3);
    Put32(b, 0xCAFEBABE);
    // As in Welcome, the 64-bit value is written low word first: 0xCAFEBABE, then 0x01020304.
    Put32(b, 0x01020304);
    all.push_back({"Link", Link{3, 0x01020304CAFEBABEull}, b});
  }
  // A LinkAccepted frame is the two-byte head with nothing after it.
  all.push_back({"LinkAccepted", LinkAccepted{}, Head(Kind::LinkAccepted)});
  {
    Bytes b = Head(Kind::PlayerAdded);
    Put32(b, 4);
    Put32(b, 0);
    PutText(b, u"J");
    Put32(b, 1);
    Put(b, {0x07});
    Put32(b, 0xC0A80114);
    // Port 0x1234 as 34 12.
    Put(b, {0x34, 0x12});
    Put32(b, 9);
    Put32(b, 0);
    all.push_back({"PlayerAdded", PlayerAdded{Player{4, 0, u"J", {0x07}, {0xC0A80114, 0x1234}}, 9}, b});
  }
  {
    Bytes b = Head(Kind::PlayerRemoved);
    Put32(b, 4);
    Put32(b, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
    all.push_back({"PlayerRemoved", PlayerRemoved{4, DPNDESTROYPLAYERREASON_CONNECTIONLOST}, b});
  }
  {
    Bytes b = Head(Kind::PlayerInfo);
    PutText(b, u"Al");
    Put32(b, 3);
    Put(b, {'T', 'X', 0});
    all.push_back({"PlayerInfo", PlayerInfo{u"Al", {'T', 'X', 0}}, b});
  }
  {
    Bytes b = Head(Kind::Description);
    PutDesc(b);
    all.push_back({"Description", Description{SessionDesc()}, b});
  }
  {
    Bytes b = Head(Kind::HostChanged);
    Put32(b, 2);
    all.push_back({"HostChanged", HostChanged{2}, b});
  }
  {
    // The frame holds a pointer to the payload rather than a copy, so the bytes are static to stay
    // valid after PinnedFrames returns.
    static const uint8_t payload[] = {0xE8, 0x03, 0x00, 0x00, 0x09};
    Bytes b = Head(Kind::Data);
    Put32(b, 0);
    Put32(b, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    Put32(b, 5);
    Put(b, {0xE8, 0x03, 0x00, 0x00, 0x09});
    all.push_back({"Data", Data{0, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK, payload, 5}, b});
  }
  {
    Bytes b = Head(Kind::Goodbye);
    // The HRESULT is carried as its unsigned 32-bit pattern. The zero after it is the empty blob's
    // count.
    Put32(b, static_cast<uint32_t>(DPNERR_HOSTREJECTEDCONNECTION));
    Put32(b, 0);
    all.push_back({"Goodbye", Goodbye{static_cast<uint32_t>(DPNERR_HOSTREJECTEDCONNECTION), {}}, b});
  }
  {
    Bytes b = Head(Kind::EnumQuery);
    PutGuid(b, kApplication);
    Put32(b, 77);
    Put32(b, 0);
    all.push_back({"EnumQuery", EnumQuery{kApplication, 77, {}}, b});
  }
  {
    Bytes b = Head(Kind::EnumAnswer);
    Put32(b, 77);
    PutDesc(b);
    Put32(b, 0);
    // An address of 0 with port 2302.
    Put(b, {0xFE, 0x08});
    Put32(b, 2);
    Put(b, {1, 2});
    all.push_back({"EnumAnswer", EnumAnswer{77, SessionDesc(), {0, 2302}, {1, 2}}, b});
  }
  return all;
}

TEST(Wire, EachFrameKindHasItsPinnedBytesAndDecodesBackToThem) {
  for (const Pinned& p : PinnedFrames()) {
    // Encoding must match the pinned bytes exactly. Decoding them and encoding again then shows
    // that Decode drops nothing Encode wrote.
    EXPECT_EQ(Encode(p.frame), p.bytes) << p.what;
    Frame back;
    std::string why;
    ASSERT_TRUE(Decode(p.bytes.data(), p.bytes.size(), &back, &why)) << p.what << ": " << why;
    EXPECT_EQ(KindOf(back), KindOf(p.frame)) << p.what;
    EXPECT_EQ(Encode(back), p.bytes) << p.what << " does not round-trip";
  }
}

TEST(Wire, DataHeadersWrittenInPlaceMatchTheEncoder) {
  static const uint8_t payload[] = {1, 2, 3};
  const Bytes encoded = Encode(Data{7, DPNSEND_GUARANTEED, payload, 3});
  Bytes written(kDataHeader + 3);
  // WriteDataHeader fills only the first kDataHeader bytes, so a sender can put the payload
  // straight after the header. The result must equal what Encode builds.
  WriteDataHeader(written.data(), 7, DPNSEND_GUARANTEED, 3);
  std::copy(payload, payload + 3, written.begin() + kDataHeader);
  EXPECT_EQ(written, encoded);
}

// The receiver's fast read of data frames takes exactly what Decode takes as a Data frame.
TEST(Wire, DataFramesReadInPlaceAgreeWithTheDecoder) {
  static const uint8_t payload[] = {9, 8, 7, 6, 5};
  const Bytes good = Encode(Data{0xFFFFFFFEu, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK, payload, 5});
  const Bytes empty = Encode(Data{3, 0, nullptr, 0});
  Bytes longer = good;
  longer.push_back(0);
  Bytes oldVersion = good;
  oldVersion[0] = kVersion + 1;
  Bytes sizeTooBig = good;
  // The header is version, kind, then three 32-bit words: addressee, flags and size. Byte 10 is
  // the size's low byte, so 6 claims one byte more than follows and 4 claims one fewer.
  sizeTooBig[10] = 6;
  Bytes sizeTooSmall = good;
  sizeTooSmall[10] = 4;
  Bytes overLimit = Bytes(kDataHeader, 0);
  // This packet is a header alone, claiming one byte over kMaxPayload.
  WriteDataHeader(overLimit.data(), 1, 0, static_cast<uint32_t>(kMaxPayload + 1));
  struct Case {
    const char* what;
    Bytes packet;
    bool data;
  };
  const Case cases[] = {
      {"a data frame", good, true},
      {"an empty payload", empty, true},
      {"a byte after the payload", longer, false},
      {"another version", oldVersion, false},
      {"a size past the packet", sizeTooBig, false},
      {"a size short of the packet", sizeTooSmall, false},
      {"a size over the limit", overLimit, false},
      {"the header cut short", Bytes(good.begin(), good.begin() + kDataHeader - 1), false},
      {"a goodbye", Encode(Goodbye{0, {}}), false},
      {"nothing", Bytes{}, false},
  };
  for (const Case& c : cases) {
    Data fast;
    EXPECT_EQ(DecodeData(c.packet.data(), c.packet.size(), &fast), c.data) << c.what;
    Frame full;
    const bool decoded = Decode(c.packet.data(), c.packet.size(), &full, nullptr);
    EXPECT_EQ(decoded && std::holds_alternative<Data>(full), c.data) << c.what;
    // The fields are compared only where both readers accepted the packet.
    if (!c.data || !decoded) continue;
    const Data& d = std::get<Data>(full);
    EXPECT_EQ(fast.addressee, d.addressee) << c.what;
    EXPECT_EQ(fast.flags, d.flags) << c.what;
    EXPECT_EQ(fast.size, d.size) << c.what;
    // The payload pointers are compared, not the bytes. Both readers must point into the packet
    // itself, at the same place.
    EXPECT_EQ(fast.payload, d.payload) << c.what;
  }
  Data fast;
  ASSERT_TRUE(DecodeData(good.data(), good.size(), &fast));
  EXPECT_EQ(fast.addressee, 0xFFFFFFFEu);
  EXPECT_EQ(fast.flags, static_cast<uint32_t>(DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK));
  ASSERT_EQ(fast.size, 5u);
  EXPECT_TRUE(std::equal(payload, payload + 5, fast.payload));
}

TEST(Wire, TextsKeepEveryUnitPayloadsStayWholeAndPlayerDataIsClippedToItsLimit) {
  std::u16string every;
  // This builds units 1 through 1023, 1023 in all, which is within the 1024-unit text limit
  // checked below.
  for (char16_t u = 1; u < 1024; ++u) every += u;
  Bytes big(70000);
  // The i * 7 pattern makes a dropped or shifted byte show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  const Bytes encoded = Encode(Hello{kApplication, {}, every, u"", big, {}});
  Frame back;
  ASSERT_TRUE(Decode(encoded.data(), encoded.size(), &back, nullptr));
  EXPECT_EQ(std::get<Hello>(back).password, every);
  // Hello's player data over kMaxBlob is not refused: it comes back cut to its first kMaxBlob
  // bytes.
  EXPECT_EQ(std::get<Hello>(back).data, Bytes(big.begin(), big.begin() + kMaxBlob));
  const Bytes data = Encode(Data{0, 0, big.data(), static_cast<uint32_t>(big.size())});
  ASSERT_TRUE(Decode(data.data(), data.size(), &back, nullptr));
  const Data& d = std::get<Data>(back);
  // A 70000-byte Data payload is under kMaxPayload, so it decodes whole.
  ASSERT_EQ(d.size, big.size());
  EXPECT_TRUE(std::equal(big.begin(), big.end(), d.payload));
  const Bytes named = Encode(PlayerInfo{every, {}});
  ASSERT_TRUE(Decode(named.data(), named.size(), &back, nullptr));
  EXPECT_EQ(std::get<PlayerInfo>(back).name, every);
}

struct WireRefusal {
  const char* what;
  Bytes packet;
  const char* why;
};

TEST(Wire, TheDecoderRefusesWhatIsNotAWholeFrame) {
  const Bytes link = Encode(Link{3, 9});
  Bytes truncated(link.begin(), link.end() - 1);
  Bytes trailing = link;
  trailing.push_back(0);
  Bytes pastEnd = Head(Kind::Data);
  Put32(pastEnd, 0);
  Put32(pastEnd, 0);
  // The size claims 100 bytes, but only 3 follow.
  Put32(pastEnd, 100);
  Put(pastEnd, {1, 2, 3});
  Bytes tooLong = Head(Kind::Data);
  Put32(tooLong, 0);
  Put32(tooLong, 0);
  Put32(tooLong, static_cast<uint32_t>(kMaxPayload + 1));
  Bytes longText = Head(Kind::PlayerInfo);
  // The count 0x0401 is 1025 units, one over the limit, and no units follow it.
  Put(longText, {0x01, 0x04});  // 1025 units
  Bytes manyPlayers = Head(Kind::Welcome);
  Put32(manyPlayers, 2);
  Put32(manyPlayers, 0);
  Put32(manyPlayers, 0);
  PutDesc(manyPlayers);
  // The packet ends right after this count of 257. The expected reason is the count, not
  // truncation, so the count is refused before any player bytes are read.
  Put32(manyPlayers, 257);
  const WireRefusal cases[] = {
      {"empty", {}, "truncated version"},
      {"version alone", {kVersion}, "truncated kind"},
      {"other version", {2, static_cast<uint8_t>(Kind::LinkAccepted)}, "version 2, not 1"},
      {"unknown kind", {kVersion, 99}, "unknown kind 99"},
      {"kind zero", {kVersion, 0}, "unknown kind 0"},
      {"truncated", truncated, "truncated token"},
      {"trailing byte", trailing, "1 bytes after a Link frame"},
      {"length past the packet", pastEnd, "truncated payload"},
      {"payload over its limit", tooLong, "payload of 1048577 bytes, more than 1048576"},
      {"text over its limit", longText, "player name longer than 1024 units"},
      {"too many players", manyPlayers, "player count 257 over 256"},
  };
  for (const WireRefusal& c : cases) {
    Frame frame;
    std::string why;
    EXPECT_FALSE(Decode(c.packet.data(), c.packet.size(), &frame, &why)) << c.what;
    // The reason strings are compared exactly, so any change to Decode's wording must be made here
    // too.
    EXPECT_EQ(why, c.why) << c.what;
  }
}

}  // namespace
