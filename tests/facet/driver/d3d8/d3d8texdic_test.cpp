// Texture dictionaries of native textures on the Direct3D 8 driver: the round trip, compressed
// textures on devices with and without their format, and hostile chunks.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8texdic.h"
#include "facet/engine_fixture.h"

namespace d3d8drivertest {
namespace {

// The dictionary chunk of `bytes`, read after its header; null when it is refused.
TexDictionary* ReadDictionary(std::vector<uint8_t> bytes) {
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  TexDictionary* dictionary = nullptr;
  if (babinary_FindChunk(in.get(), CHUNK_TEXDICTIONARY, nullptr, nullptr)) dictionary = babintex_DictionaryStreamRead(in.get());
  in.reset();
  return dictionary;
}

std::vector<Texture*> TexturesOf(TexDictionary* dictionary) {
  std::vector<Texture*> out;
  batextur_DictionaryForAllTextures(
      dictionary,
      [](Texture* t, void* list) -> Texture* {
        static_cast<std::vector<Texture*>*>(list)->push_back(t);
        return t;
      },
      &out);
  return out;
}

std::vector<uint8_t> LevelBytes(Raster* raster, int level) {
  uint8_t* pixels = baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKREAD);
  EXPECT_NE(pixels, nullptr);
  if (pixels == nullptr) return {};
  const size_t bytes = static_cast<size_t>(raster->stride) * raster->height;
  std::vector<uint8_t> out(pixels, pixels + bytes);
  baraster_Unlock(raster);
  return out;
}

void FillLevel(Raster* raster, int level, uint8_t seed) {
  uint8_t* pixels = baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKWRITE);
  ASSERT_NE(pixels, nullptr);
  for (int32_t i = 0; i < raster->stride * raster->height; ++i) pixels[i] = static_cast<uint8_t>(seed + 7 * i);
  baraster_Unlock(raster);
}

class NativeTextureTest : public DriverTest {
 protected:
  void StartOn(const D3D8Adapter& adapter) {
    Script({adapter});
    ASSERT_TRUE(Start());
    takeError();
  }
  void TearDown() override {
    d3d8texdic_SetNativeConversion(0);
    DriverTest::TearDown();
  }
  // A dictionary of a mip-mapped 8888 texture and a palettised one, written out.
  std::vector<uint8_t> TwoTextureDictionary() {
    TexDictionary* dictionary = batextur_DictionaryCreate();
    Raster* skin = baraster_Create(8, 4, 0, RASTER_TEXTURE | RASTER_FORMAT_8888 | RASTER_MIPMAP);
    EXPECT_NE(skin, nullptr);
    for (int level = 0; level < baraster_GetNumLevels(skin); ++level) FillLevel(skin, level, static_cast<uint8_t>(level * 50));
    Texture* first = batextur_SetName(batextur_Create(skin), "bass_skin");
    batextur_SetMaskName(first, "bass_mask");
    first->filterAddressing = 0x3304;
    Raster* lure = baraster_Create(4, 4, 0, RASTER_TEXTURE | RASTER_FORMAT_888 | RASTER_PAL8);
    EXPECT_NE(lure, nullptr);
    FillLevel(lure, 0, 3);
    uint8_t* palette = baraster_LockPalette(lure, RASTER_LOCKWRITE);
    for (int i = 0; i < 1024; ++i) palette[i] = static_cast<uint8_t>(255 - i);
    baraster_UnlockPalette(lure);
    Texture* second = batextur_SetName(batextur_Create(lure), "spinner");
    second->filterAddressing = 0x1102;
    batextur_DictionaryAddTexture(dictionary, first);
    batextur_DictionaryAddTexture(dictionary, second);
    written = {LevelBytes(skin, 0), LevelBytes(skin, 1), LevelBytes(skin, 2), LevelBytes(skin, 3), LevelBytes(lure, 0)};
    Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
    EXPECT_EQ(babintex_DictionaryStreamWrite(dictionary, out), dictionary);
    const uint32_t size = babintex_DictionaryStreamGetSize(dictionary);
    std::vector<uint8_t> bytes = closedStreamBytes(out);
    EXPECT_EQ(bytes.size(), 12u + size);
    batextur_DictionaryDestroy(dictionary);
    return bytes;
  }
  std::vector<std::vector<uint8_t>> written;
};

TEST_F(NativeTextureTest, ADictionaryRoundTripsInReversedOrder) {
  StartOn(BaseAdapter());
  auto dictionary = owned(ReadDictionary(TwoTextureDictionary()));
  ASSERT_NE(dictionary, nullptr);
  const std::vector<Texture*> textures = TexturesOf(dictionary.get());
  ASSERT_EQ(textures.size(), 2u);
  // Written spinner first (the front of the list); each read texture goes to the front again.
  Texture* skin = textures[0];
  Texture* lure = textures[1];
  EXPECT_STREQ(skin->name, "bass_skin");
  EXPECT_STREQ(skin->mask, "bass_mask");
  EXPECT_EQ(skin->filterAddressing, 0x3304u);
  EXPECT_STREQ(lure->name, "spinner");
  EXPECT_EQ(lure->filterAddressing, 0x1102u);
  ASSERT_EQ(baraster_GetNumLevels(skin->raster), 4);
  for (int level = 0; level < 4; ++level) EXPECT_EQ(LevelBytes(skin->raster, level), written[level]) << level;
  EXPECT_EQ(LevelBytes(lure->raster, 0), written[4]);
  uint8_t* palette = baraster_LockPalette(lure->raster, RASTER_LOCKREAD);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette[0], 255);
  EXPECT_EQ(palette[1023], 0);
  baraster_UnlockPalette(lure->raster);
}

// Byte offsets inside the written dictionary: its header, struct and count (28 bytes), then the first
// native chunk's header (12) and struct header (12), then the fixed fields.
constexpr size_t FIRST_FIXED = 28 + 12 + 12;

TEST_F(NativeTextureTest, HostileNativeTexturesAreRefusedWhole) {
  StartOn(BaseAdapter());
  const std::vector<uint8_t> good = TwoTextureDictionary();
  struct Case {
    const char* what;
    size_t offset;  // byte to change, or the length to cut to when `cut`
    uint8_t value;
    bool cut;
  };
  const Case cases[] = {
      {"another platform", FIRST_FIXED, 9, false},
      {"a level size one too large", FIRST_FIXED + 88 + 1024, 0x41, false},  // the palettised texture's level 0
      {"a level size far too large", FIRST_FIXED + 88 + 1024 + 3, 0x7F, false},
      {"an unknown compression", FIRST_FIXED + 87, 7, false},
      {"more levels than the raster has", FIRST_FIXED + 85, 9, false},
      {"cut inside the fixed fields", FIRST_FIXED + 40, 0, true},
      {"cut inside the palette", FIRST_FIXED + 88 + 500, 0, true},
      {"cut inside a level", FIRST_FIXED + 88 + 1024 + 4 + 10, 0, true},
      {"cut before the second texture", FIRST_FIXED + 88 + 1024 + 4 + 16 + 12, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.cut) {
      bytes.resize(c.offset);
    } else {
      ASSERT_LT(c.offset, bytes.size()) << c.what;
      bytes[c.offset] = c.value;
    }
    EXPECT_EQ(ReadDictionary(bytes), nullptr) << c.what;
    takeError();
  }
  // A name that fills its whole field is cut to 31 characters, not read past.
  std::vector<uint8_t> bytes = good;
  std::memset(bytes.data() + FIRST_FIXED + 8, 'w', 32);
  auto dictionary = owned(ReadDictionary(bytes));
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(std::string(TexturesOf(dictionary.get())[1]->name), std::string(31, 'w'));
}

// A dictionary of one native texture chunk of one level, written by hand: a raster header of
// `format` (its raster format bits), alpha, width x height at `depth` bits and `compression`, then
// the level's size field and `data` (which may hold less than the field says).
std::vector<uint8_t> OneLevelDictionary(uint32_t format, uint8_t depth, uint8_t compression, uint16_t width,
                                        uint16_t height, uint32_t levelSize, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> native;
  putU32(native, 8);
  putU32(native, 0x1102);
  char name[32] = "scales";
  native.insert(native.end(), name, name + 32);
  native.insert(native.end(), 32, 0);
  putU32(native, format);
  putU32(native, 1);
  for (uint8_t v : {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(height),
                    static_cast<uint8_t>(height >> 8), depth, uint8_t{1}, uint8_t{4}, compression}) {
    native.push_back(v);  // one level, a texture
  }
  putU32(native, levelSize);
  native.insert(native.end(), data.begin(), data.end());
  std::vector<uint8_t> bytes;
  putChunkHeader(bytes, CHUNK_TEXDICTIONARY, 16 + 12 + 12 + static_cast<uint32_t>(native.size()) + 12 + 12);
  putChunkHeader(bytes, CHUNK_STRUCT, 4);
  putU32(bytes, 1);
  putChunkHeader(bytes, CHUNK_TEXTURENATIVE, 12 + static_cast<uint32_t>(native.size()) + 12);
  putChunkHeader(bytes, CHUNK_STRUCT, static_cast<uint32_t>(native.size()));
  bytes.insert(bytes.end(), native.begin(), native.end());
  putChunkHeader(bytes, CHUNK_EXTENSION, 0);
  putChunkHeader(bytes, CHUNK_EXTENSION, 0);
  return bytes;
}

// One DXT3 block of 4 x 4: alpha 0 for even pixels, 255 for odd; red everywhere. The header has
// the format the device gives a texture of no format.
std::vector<uint8_t> Dxt3Dictionary() {
  std::vector<uint8_t> block(8, 0xF0);
  for (uint8_t v : {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}) block.push_back(v);
  return OneLevelDictionary(RASTER_FORMAT_8888, 16, 3, 4, 4, 16, block);
}

TEST_F(NativeTextureTest, ACompressedTextureTheDeviceCannotTakeLoadsOnlyWithConversion) {
  D3D8Adapter adapter = BaseAdapter();
  std::erase(adapter.textureFormats, D3DFMT_DXT3);
  StartOn(adapter);
  EXPECT_EQ(ReadDictionary(Dxt3Dictionary()), nullptr) << "the conversion switch is off";

  d3d8texdic_SetNativeConversion(1);
  auto dictionary = owned(ReadDictionary(Dxt3Dictionary()));
  ASSERT_NE(dictionary, nullptr);
  Raster* raster = TexturesOf(dictionary.get())[0]->raster;
  EXPECT_EQ(raster->format & (RASTER_PIXELFORMATMASK >> 8), RASTER_FORMAT_4444 >> 8);
  uint8_t texel[4] = {};
  ASSERT_NE(baimras_RasterGetPixelRGBA(texel, raster, 0, 0), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{0xF0, 0, 0, 0}));
  ASSERT_NE(baimras_RasterGetPixelRGBA(texel, raster, 1, 0), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{0xF0, 0, 0, 255}));
}

// The process's peak resident memory so far.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// With conversion on, a level is rebuilt from its stored bytes: one whose size field claims far
// more than the chunk holds (768 MB in a chunk of a few bytes) is refused having taken no more
// memory than the bytes that are there, whether a plain level of one row or compressed blocks of
// the wrong size.
TEST_F(NativeTextureTest, ALevelClaimingMoreThanTheChunkHoldsIsRefusedWithoutTakingThatMemory) {
  D3D8Adapter adapter = BaseAdapter();
  std::erase(adapter.textureFormats, D3DFMT_A4R4G4B4);  // 4444 rasters become 1555 ones
  std::erase(adapter.textureFormats, D3DFMT_DXT3);
  StartOn(adapter);
  d3d8texdic_SetNativeConversion(1);
  constexpr uint32_t claimed = 768u << 20;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"a 16-bit row", OneLevelDictionary(RASTER_FORMAT_4444, 16, 0, 4, 1, claimed, std::vector<uint8_t>(8, 0x3C))},
      {"DXT3 blocks", OneLevelDictionary(RASTER_FORMAT_8888, 16, 3, 4, 4, claimed, std::vector<uint8_t>(16, 0xF0))},
  };
  for (const Case& c : cases) {
    const long before = PeakKilobytes();
    EXPECT_EQ(ReadDictionary(c.bytes), nullptr) << c.what;
    takeError();
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << c.what << ": kilobytes more at the peak";
  }
  // The same chunks with their true sizes read.
  const Case whole[] = {
      {"a 16-bit row", OneLevelDictionary(RASTER_FORMAT_4444, 16, 0, 4, 1, 8, std::vector<uint8_t>(8, 0x3C))},
      {"DXT3 blocks", Dxt3Dictionary()},
  };
  for (const Case& c : whole) {
    TexDictionary* dictionary = ReadDictionary(c.bytes);
    EXPECT_NE(dictionary, nullptr) << c.what;
    if (dictionary != nullptr) batextur_DictionaryDestroy(dictionary);
    ErrorRecord e;
    baerr_ErrorGet(&e);
    EXPECT_EQ(e.errorCode, BAERR_NOERROR) << c.what << std::hex << " " << e.pluginID << " " << e.errorCode;
  }
}

// A compressed texture whose header claims sides beyond the device's largest texture (4096 on the
// stand-in), its blocks all there, is not asked of the device as it stands, as a device would
// refuse it: the reader falls back to a raster the device makes, which with conversion off is
// refused.
TEST_F(NativeTextureTest, ACompressedTextureLargerThanTheDeviceTakesIsNotAskedOfIt) {
  StartOn(BaseAdapter());
  D3DCAPS8 caps{};
  ASSERT_EQ(device()->GetDeviceCaps(&caps), D3D_OK);
  ASSERT_LT(caps.MaxTextureWidth, 8192u);
  Trace();
  constexpr uint32_t blocks = 8192 / 4 * (8192 / 4);
  EXPECT_EQ(ReadDictionary(OneLevelDictionary(RASTER_FORMAT_565, 16, 1, 8192, 8192, 8 * blocks,
                                              std::vector<uint8_t>(8 * blocks, 7))),
            nullptr);
  takeError();
  for (const std::string& call : Calls("CreateTexture(")) {
    unsigned width = 0, height = 0;
    ASSERT_EQ(std::sscanf(call.c_str(), "CreateTexture(%u,%u", &width, &height), 2) << call;
    EXPECT_LE(width, caps.MaxTextureWidth) << call;
    EXPECT_LE(height, caps.MaxTextureHeight) << call;
  }
}

// The stored raster type is a byte of the file: a compressed texture of a type that holds no
// texture (a camera, a depth buffer), or of no type the driver makes, is refused and leaves no
// object on the device; a plain texture of an unknown type too.
TEST_F(NativeTextureTest, ATextureOfAStoredTypeThatHoldsNoTextureIsRefusedLeavingNothing) {
  StartOn(BaseAdapter());
  d3d8texdic_SetNativeConversion(1);
  const UINT live = D3D8LiveObjects(device());
  struct Case {
    const char* what;
    uint8_t type, compression;
  };
  const Case cases[] = {{"DXT3 camera", RASTER_CAMERA, 3},        {"DXT3 depth buffer", RASTER_ZBUFFER, 3},
                        {"DXT1 of type 3", 3, 1},                   {"DXT5 of type 0x84", 0x84, 5},
                        {"plain of type 7", 7, 0},                  {"plain of type 0x44", 0x44, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Dxt3Dictionary();
    bytes[FIRST_FIXED + 86] = c.type;
    bytes[FIRST_FIXED + 87] = c.compression;
    EXPECT_EQ(ReadDictionary(bytes), nullptr) << c.what;
    takeError();
    EXPECT_EQ(D3D8LiveObjects(device()), live) << c.what;
  }
}

// A texture is made on the device only from a chunk that holds its pixels: a header of 4096 x
// 4096 whose level 0 holds a few bytes, or one of no level at all, is refused before any texture
// is made.
TEST_F(NativeTextureTest, ATextureIsMadeOnlyFromAChunkThatHoldsItsPixels) {
  StartOn(BaseAdapter());
  d3d8texdic_SetNativeConversion(1);
  std::vector<uint8_t> noLevel = Dxt3Dictionary();
  noLevel[FIRST_FIXED + 85] = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"32 bits", OneLevelDictionary(RASTER_FORMAT_8888, 32, 0, 4096, 4096, 16, std::vector<uint8_t>(16, 1))},
      {"DXT3", OneLevelDictionary(RASTER_FORMAT_8888, 16, 3, 4096, 4096, 16, std::vector<uint8_t>(16, 1))},
      {"no level", noLevel},
  };
  for (const Case& c : cases) {
    Trace();
    EXPECT_EQ(ReadDictionary(c.bytes), nullptr) << c.what;
    takeError();
    EXPECT_EQ(Calls("CreateTexture("), std::vector<std::string>{}) << c.what;
  }
}

// Engine memory that remembers the largest block asked for.
size_t largestBlock = 0;
void* countingMalloc(size_t size) {
  largestBlock = std::max(largestBlock, size);
  return std::malloc(size);
}
void* countingRealloc(void* block, size_t size) {
  largestBlock = std::max(largestBlock, size);
  return std::realloc(block, size);
}
void* countingCalloc(size_t count, size_t size) {
  largestBlock = std::max(largestBlock, count * size);
  return std::calloc(count, size);
}
const MemoryFunctions countingMemory = {countingMalloc, std::free, countingRealloc, countingCalloc};

class NativeTextureMemoryTest : public NativeTextureTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &countingMemory; }
};

// With conversion on, a level's image (4096 x 4096 at 32 bits: 64 MB) is made only once its bytes
// are read: a chunk that holds 8 of the 8 MB its DXT1 level needs is refused before.
TEST_F(NativeTextureMemoryTest, AConvertedLevelIsMadeOnlyFromBytesTheChunkHolds) {
  D3D8Adapter adapter = BaseAdapter();
  std::erase(adapter.textureFormats, D3DFMT_DXT1);
  StartOn(adapter);
  d3d8texdic_SetNativeConversion(1);
  largestBlock = 0;
  EXPECT_EQ(ReadDictionary(OneLevelDictionary(RASTER_FORMAT_565, 16, 1, 4096, 4096, 8u << 20,
                                              std::vector<uint8_t>(8, 7))),
            nullptr);
  takeError();
  EXPECT_LT(largestBlock, size_t{1} << 20);
}

TEST_F(NativeTextureTest, ACompressedTextureLoadsItsBlocksWhereTheDeviceTakesThem) {
  StartOn(BaseAdapter());
  auto dictionary = owned(ReadDictionary(Dxt3Dictionary()));
  ASSERT_NE(dictionary, nullptr);
  Texture* texture = TexturesOf(dictionary.get())[0];
  EXPECT_EQ(d3d8raster_GetExt(texture->raster)->compressedFormat, static_cast<uint32_t>(D3DFMT_DXT3));
  // Written again it stays compressed.
  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  ASSERT_EQ(babintex_DictionaryStreamWrite(dictionary.get(), out.get()), dictionary.get());
  const std::vector<uint8_t> again = closedStreamBytes(out.release());
  EXPECT_EQ(again[FIRST_FIXED + 87], 3);
}

// A palettised texture written where the device takes palettes, read where it does not: with
// conversion on, each stored row of indices is read and the texture comes back in direct colour,
// each texel its palette entry's colour.
TEST_F(NativeTextureTest, APalettisedTextureLoadsThroughConversionWhereTheDeviceHasNoPalettes) {
  StartOn(BaseAdapter());
  const std::vector<uint8_t> bytes = TwoTextureDictionary();
  const std::vector<uint8_t> indices = written[4];
  Stop();
  ASSERT_EQ(badevice_EngineClose(), 1);
  opened_ = false;
  D3D8Adapter noPalettes = BaseAdapter();
  std::erase(noPalettes.textureFormats, D3DFMT_P8);
  StartOn(noPalettes);
  d3d8texdic_SetNativeConversion(1);
  auto dictionary = owned(ReadDictionary(bytes));
  ASSERT_NE(dictionary, nullptr) << "expected the dictionary read through conversion";
  Texture* lure = nullptr;
  for (Texture* t : TexturesOf(dictionary.get()))
    if (std::strcmp(t->name, "spinner") == 0) lure = t;
  ASSERT_NE(lure, nullptr);
  EXPECT_EQ(lure->raster->format & (RASTER_PAL8 >> 8), 0) << "no palette on this device";
  ASSERT_EQ(lure->raster->width, 4);
  ASSERT_EQ(lure->raster->height, 4);
  const int32_t stride = static_cast<int32_t>(indices.size()) / 4;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t index = indices[static_cast<size_t>(y * stride + x)];
      // The palette written held 255 - i at byte i: entry n is {255 - 4n, 254 - 4n, 253 - 4n}.
      const uint8_t want[3] = {static_cast<uint8_t>(255 - 4 * index), static_cast<uint8_t>(254 - 4 * index),
                               static_cast<uint8_t>(253 - 4 * index)};
      uint8_t texel[4] = {};
      ASSERT_NE(baimras_RasterGetPixelRGBA(texel, lure->raster, x, y), nullptr);
      EXPECT_EQ(std::vector<uint8_t>(texel, texel + 3), std::vector<uint8_t>(want, want + 3))
          << "texel (" << x << ", " << y << ") of index " << int{index};
    }
  }
}

// A compressed texture whose stored format word is one the device does not keep (here none: the
// device makes its default format) cannot take its blocks as they are: with conversion on it is
// decoded into a raster of its own, red block then blue, and with conversion off it is refused.
TEST_F(NativeTextureTest, ACompressedTextureOfAFormatTheDeviceDoesNotKeepIsDecodedNotWrittenAsBlocks) {
  StartOn(BaseAdapter());
  std::vector<uint8_t> blocks;
  for (const uint16_t colour : {uint16_t{0xF800}, uint16_t{0x001F}}) {
    for (uint8_t v : {0xFF, 0x00, 0, 0, 0, 0, 0, 0}) blocks.push_back(v);  // alpha 255 everywhere
    for (uint8_t v : {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), uint8_t{0}, uint8_t{0},
                      uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}}) {
      blocks.push_back(v);
    }
  }
  const std::vector<uint8_t> bytes = OneLevelDictionary(0, 32, 5, 8, 4, 32, blocks);
  EXPECT_EQ(ReadDictionary(bytes), nullptr) << "the conversion switch is off";
  takeError();

  d3d8texdic_SetNativeConversion(1);
  auto dictionary = owned(ReadDictionary(bytes));
  ASSERT_NE(dictionary, nullptr);
  Raster* raster = TexturesOf(dictionary.get())[0]->raster;
  EXPECT_EQ(d3d8raster_GetExt(raster)->compressedFormat, 0u);
  uint8_t texel[4] = {};
  ASSERT_NE(baimras_RasterGetPixelRGBA(texel, raster, 3, 3), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 3), (std::vector<uint8_t>{0xF0, 0, 0}));
  ASSERT_NE(baimras_RasterGetPixelRGBA(texel, raster, 4, 0), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(texel, texel + 3), (std::vector<uint8_t>{0, 0, 0xF0}));
}

// A texture of no width or no height holds no pixels: plain or compressed, with conversion on or
// off, on a device that takes its blocks or not, it is refused (it was once read, and written back
// as a chunk of no level that nothing reads).
TEST_F(NativeTextureTest, ATextureWithASideOfZeroIsRefused) {
  struct Case {
    const char* what;
    uint8_t compression;
    uint16_t width, height;
  };
  const Case cases[] = {{"DXT1 0 x 0", 1, 0, 0}, {"DXT5 4 x 0", 5, 4, 0}, {"plain 0 x 4", 0, 0, 4}};
  for (const bool blocks : {true, false}) {
    D3D8Adapter adapter = BaseAdapter();
    if (!blocks) adapter.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5};
    StartOn(adapter);
    for (const int32_t convert : {0, 1}) {
      d3d8texdic_SetNativeConversion(convert);
      for (const Case& c : cases) {
        TexDictionary* dictionary = ReadDictionary(OneLevelDictionary(
            RASTER_FORMAT_8888, 32, c.compression, c.width, c.height, 16, std::vector<uint8_t>(16, 0x6B)));
        EXPECT_EQ(dictionary, nullptr) << c.what << (blocks ? " on a DXT device" : "") << " conversion " << convert;
        if (dictionary != nullptr) batextur_DictionaryDestroy(dictionary);
        takeError();
      }
    }
    Stop();
  }
}

}  // namespace
}  // namespace d3d8drivertest
