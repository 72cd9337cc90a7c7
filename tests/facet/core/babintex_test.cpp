// Texture streams in the core: string chunks, texture references and what reading one does to the
// module's mip-level settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/core/texture_fixture.h"

namespace {

// Owns its bytes so the memory record points at storage that lives as long as the stream. The
// destructor closes the stream before the vector is freed, because members are destroyed only
// after the destructor body has run.
struct Reader {
  std::vector<uint8_t> bytes;
  MemoryRecord record;
  Stream* stream;
  explicit Reader(std::vector<uint8_t> b) : bytes(std::move(b)) {
    // Set in the body, after the bytes have been moved in, so the record points at the moved-to
    // buffer.
    record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  }
  ~Reader() { bastream_Close(stream, nullptr); }
};

// What the read callback saw of the module's settings, and the textures it made.
struct SeenSettings {
  std::string name, mask;
  int32_t mipmapping = -1, automatic = -1;
};
SeenSettings seenSettings;
// Serves as the texture read callback. It stores the name and mask it was asked for, along with
// the module's mipmapping and automatic-mipmapping settings at that moment. It then returns a new
// texture of that name, so the read succeeds.
Texture* recordingRead(const char* name, const char* mask) {
  seenSettings = {name, mask, batextur_GetMipmapping(), batextur_GetAutoMipmapping()};
  return batextur_SetName(batextur_Create(nullptr), name);
}

using TextureStreamTest = MemoryRasterTest;

TEST_F(TextureStreamTest, StringsArePaddedWithZerosToWholeWords) {
  struct Case {
    const char* text;
    uint32_t size;
  };
  // Each size is the text plus its terminating zero, rounded up to a multiple of four. For
  // example, "grass" is 5+1=6, giving 8, and "largemouth" is 10+1=11, giving 12. A null string is
  // written as an empty one of 4 bytes.
  for (const Case& c : {Case{nullptr, 4}, Case{"", 4}, Case{"abc", 4}, Case{"grass", 8}, Case{"pikes", 8},
                        Case{"walleye", 8}, Case{"largemouth", 12}}) {
    EXPECT_EQ(babintex_StringStreamGetSize(c.text), c.size) << (c.text ? c.text : "null");
    auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
    ASSERT_EQ(babintex_StringStreamWrite(c.text, out.get()), c.text);
    const std::vector<uint8_t> bytes = closedStreamBytes(out.release());
    // The 12 bytes of the string chunk's header come before the padded text.
    ASSERT_EQ(bytes.size(), 12u + c.size);
    const std::string text = c.text ? c.text : "";
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 12 + text.size()), text);
    for (size_t i = 12 + text.size(); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
    Reader in(bytes);
    // With a null buffer the reader allocates the string itself, and it is freed with
    // bamemory_Free.
    char* back = babintex_StringStreamRead(nullptr, 0, in.stream);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back), text);
    bamemory_Free(back);
  }
}

TEST_F(TextureStreamTest, StringReadsSkipOtherChunksKeepLowBytesAndStopAtTheBuffer) {
  std::vector<uint8_t> bytes;
  putChunkHeader(bytes, CHUNK_STRUCT, 4);
  putU32(bytes, 0xFFFFFFFF);
  putChunkHeader(bytes, CHUNK_UNICODESTRING, 8);
  bytes.insert(bytes.end(), {'b', 0x01, 'a', 0x02, 's', 0x03, 0, 0});
  putChunkHeader(bytes, CHUNK_STRING, 300);
  bytes.insert(bytes.end(), 299, 'x');
  bytes.push_back(0);
  putChunkHeader(bytes, CHUNK_STRING, 4);
  bytes.insert(bytes.end(), {'e', 'n', 'd', 0});
  Reader in(bytes);
  char buffer[16];
  // The struct chunk is skipped. Each two-byte character of the unicode chunk keeps only its low
  // byte, so 'b',1,'a',2,'s',3 reads as "bas".
  ASSERT_NE(babintex_StringStreamRead(buffer, sizeof buffer, in.stream), nullptr);
  EXPECT_STREQ(buffer, "bas");
  char small[TEXTURE_STREAM_NAME_SIZE];
  // Filling the buffer with 0x77 first means the terminator checked below must have been written
  // by the reader.
  std::memset(small, 0x77, sizeof small);
  ASSERT_NE(babintex_StringStreamRead(small, sizeof small, in.stream), nullptr);
  EXPECT_EQ(std::string(small), std::string(127, 'x')) << "cut at the buffer";
  ASSERT_NE(babintex_StringStreamRead(buffer, sizeof buffer, in.stream), nullptr);
  EXPECT_STREQ(buffer, "end") << "the long string was skipped whole";
  EXPECT_EQ(babintex_StringStreamRead(buffer, sizeof buffer, in.stream), nullptr) << "nothing left";
}

TEST_F(TextureStreamTest, ATextureReferenceWritesItsWordAndPaddedNames) {
  auto texture = owned(batextur_SetName(batextur_Create(nullptr), "grass"));
  texture->filterAddressing = 0x3206;
  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  ASSERT_EQ(babintex_TextureStreamWrite(texture.get(), out.get()), texture.get());
  const std::vector<uint8_t> bytes = closedStreamBytes(out.release());
  std::vector<uint8_t> expected;
  // The texture chunk holds the struct (12+4), the name (12+8), the empty mask (12+4) and the
  // extension header (12). That totals 64, which is also what TextureStreamGetSize reports.
  putChunkHeader(expected, CHUNK_TEXTURE, 8 + 4 + 52);
  putChunkHeader(expected, CHUNK_STRUCT, 4);
  putU32(expected, 0x3206);  // no raster, so no word about automatic mip levels
  putChunkHeader(expected, CHUNK_STRING, 8);
  expected.insert(expected.end(), {'g', 'r', 'a', 's', 's', 0, 0, 0});
  putChunkHeader(expected, CHUNK_STRING, 4);
  // An empty mask is written as four zero bytes.
  putU32(expected, 0);
  putChunkHeader(expected, CHUNK_EXTENSION, 0);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(babintex_TextureStreamGetSize(texture.get()), 64u);
}

// A texture reference chunk's contents with the given word and names.
std::vector<uint8_t> Reference(uint32_t word, const std::string& name, const std::string& mask) {
  std::vector<uint8_t> bytes;
  putChunkHeader(bytes, CHUNK_STRUCT, 4);
  putU32(bytes, word);
  for (const std::string& text : {name, mask}) {
    // Uses the same padding rule as the writer: "reed" becomes (4+4)&~3 = 8, and "" becomes 4.
    const uint32_t size = static_cast<uint32_t>((text.size() + 4) & ~size_t{3});
    putChunkHeader(bytes, CHUNK_STRING, size);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), size - text.size(), 0);
  }
  putChunkHeader(bytes, CHUNK_EXTENSION, 0);
  return bytes;
}

// Each case sets both settings to 1, and the callback sees what the reference word asks for during
// the read. Word 0x11103 reads with automatic mip levels off and is kept without its 0x10000 bit.
// Words 0x0102 and 0x0306 are kept as 0x1102 and 0x3306: a zero 0x1000 digit is filled from the
// 0x0100 digit.
TEST_F(TextureStreamTest, AMipFilterReadsWithMipLevelsAndTheSettingsComeBack) {
  batextur_SetReadCallback(recordingRead);
  struct Case {
    uint32_t word;
    int32_t mipmapping, automatic;
    uint32_t kept;
  };
  for (const Case& c : {Case{0x1103, 1, 1, 0x1103}, Case{0x11103, 1, 0, 0x1103}, Case{0x1102, 0, 0, 0x1102},
                        Case{0x0102, 0, 0, 0x1102}, Case{0x0306, 1, 1, 0x3306}}) {
    batextur_SetMipmapping(1);
    batextur_SetAutoMipmapping(1);
    // The word is part of the name, so each case's name is new and no texture from an earlier case
    // is found.
    Reader in(Reference(c.word, "walleye" + std::to_string(c.word), "walleye_mask"));
    auto texture = owned(babintex_TextureStreamRead(in.stream));
    ASSERT_NE(texture, nullptr) << std::hex << c.word;
    EXPECT_EQ(seenSettings.mipmapping, c.mipmapping) << std::hex << c.word;
    EXPECT_EQ(seenSettings.automatic, c.automatic) << std::hex << c.word;
    EXPECT_EQ(seenSettings.mask, "walleye_mask");
    EXPECT_EQ(texture->filterAddressing, c.kept) << std::hex << c.word;
    EXPECT_EQ(batextur_GetMipmapping(), 1) << "restored";
    EXPECT_EQ(batextur_GetAutoMipmapping(), 1) << "restored";
  }
}

// The second read differs only in the case of its name, and it returns the first texture with its
// reference count raised to 2. The first texture's filter word is not replaced by the second word.
// That is why it is destroyed twice.
TEST_F(TextureStreamTest, AFoundTextureKeepsItsOwnSettings) {
  batextur_SetReadCallback(recordingRead);
  Texture* first = babintex_TextureStreamRead(Reader(Reference(0x2204, "reed", "")).stream);
  ASSERT_NE(first, nullptr);
  Reader again(Reference(0x1101, "REED", ""));
  EXPECT_EQ(babintex_TextureStreamRead(again.stream), first);
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(first->filterAddressing, 0x2204u);
  batextur_Destroy(first);
  batextur_Destroy(first);
}

// The callback gives no texture, so the read fails with BAERR_TEXTURENOTREAD. The stream is still
// left past the reference's extension chunk, so the string chunk after it is read next.
TEST_F(TextureStreamTest, AnUnreadableTextureLeavesTheStreamAfterItsExtension) {
  batextur_SetReadCallback([](const char*, const char*) -> Texture* { return nullptr; });
  std::vector<uint8_t> bytes = Reference(0x1103, "gone", "");
  putChunkHeader(bytes, CHUNK_STRING, 4);
  bytes.insert(bytes.end(), {'n', 'x', 't', 0});
  Reader in(bytes);
  EXPECT_EQ(babintex_TextureStreamRead(in.stream), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_TEXTURENOTREAD);
  char next[8];
  ASSERT_NE(babintex_StringStreamRead(next, sizeof next, in.stream), nullptr);
  EXPECT_STREQ(next, "nxt");
  EXPECT_EQ(batextur_GetMipmapping(), 0);
}

// Both 400-byte names are cut to one less than TEXTURE_STREAM_NAME_SIZE, and the read still
// succeeds.
TEST_F(TextureStreamTest, ANameLongerThanItsBufferIsCutNotOverrun) {
  batextur_SetReadCallback(recordingRead);
  const std::string longName(400, 'q');
  Reader in(Reference(0x1101, longName, longName));
  auto texture = owned(babintex_TextureStreamRead(in.stream));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(seenSettings.name, std::string(TEXTURE_STREAM_NAME_SIZE - 1, 'q'));
  EXPECT_EQ(seenSettings.mask.size(), TEXTURE_STREAM_NAME_SIZE - 1);
}

}  // namespace
