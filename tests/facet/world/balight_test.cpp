/*
 * Tests the light module together with a counting plugin that is registered before the engine
 * opens. The plugin's construct and destruct callbacks count every light made and unmade, and its
 * stream callbacks carry one 4-byte word that is written only when it is nonzero. Helpers write a
 * light to a memory stream, and read one back after finding its chunk header. lightChunk builds a
 * chunk by hand, so the tests can check layout, short structs, version limits and truncation byte
 * for byte. The fixture checks at teardown that the two counters match, so every test must destroy
 * each light it makes.
 */
#include "facet/world/balight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/engine_fixture.h"

namespace {

// Plugin id used both to register the plugin and to look up its offset inside a light in
// pluginWord.
constexpr uint32_t TEST_LIGHT_PLUGIN = 0x321;

// Globals because the plugin callbacks are free functions with no context argument; beforeOpen
// resets both and TearDown compares them.
int32_t constructed = 0;
int32_t destructed = 0;

// Zeroes the plugin word so a new light carries no plugin data, because wordSize reports 0 bytes
// for a zero word.
void* countConstruct(void* object, int32_t offset, int32_t) {
  ++constructed;
  *reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset) = 0;
  return object;
}
void* countDestruct(void* object, int32_t, int32_t) {
  ++destructed;
  return object;
}
// Decodes the word little-endian, so bytes 34 12 00 00 give 0x1234; any length other than 4, or a
// short read, returns nullptr, which is how truncated sub-chunks make the whole read fail.
Stream* readWord(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  uint8_t bytes[4];
  if (length != 4 || bastream_Read(stream, bytes, 4) != 4) return nullptr;
  *reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset) =
      static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24));
  return stream;
}
Stream* writeWord(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  return babinary_StreamWriteInt32(stream, reinterpret_cast<const int32_t*>(static_cast<const char*>(object) + offset),
                                   4);
}
// A zero word asks for no sub-chunk at all, which is why RoundTrip sees a size of 64 with a
// nonzero word and 48 with a zero one.
int32_t wordSize(const void* object, int32_t offset, int32_t) {
  return *reinterpret_cast<const int32_t*>(static_cast<const char*>(object) + offset) != 0 ? 4 : 0;
}

// Returns a reference into the light at the offset the module reports for the plugin, so it is
// only valid after registerLights has run.
int32_t& pluginWord(Light* light) {
  return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(light) + balight_GetPluginOffset(TEST_LIGHT_PLUGIN));
}

// The light module and a plugin that counts lights made and unmade, with one word of stream data.
void registerLights() {
  // The module must be registered first, then the plugin with its 4 bytes, then the stream
  // callbacks for the same id; all of this has to happen before the engine opens.
  ASSERT_GE(badevice_EngineRegisterPlugin(balight_GlobalsSize, 0x505, balight_Open, balight_Close), 0);
  ASSERT_GE(balight_RegisterPlugin(4, TEST_LIGHT_PLUGIN, countConstruct, countDestruct, nullptr), 0);
  ASSERT_GE(balight_RegisterPluginStream(TEST_LIGHT_PLUGIN, readWord, writeWord, wordSize), 0);
}

class LightTest : public EngineTest {
 protected:
  void beforeOpen() override {
    registerLights();
    // Reset after registration so lights counted by an earlier test don't carry over.
    constructed = destructed = 0;
  }
  void TearDown() override {
    EXPECT_EQ(constructed, destructed) << "every light made was destroyed";
    EngineTest::TearDown();
  }
};

std::vector<uint8_t> writeLight(const Light* light) {
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  EXPECT_NE(stream, nullptr);
  // A successful write returns the light that was passed in.
  EXPECT_EQ(balight_StreamWrite(light, stream), light);
  return closedStreamBytes(stream);
}

// Reads a light from bytes that hold the light chunk's header first.
Light* readLight(const std::vector<uint8_t>& bytes) {
  // Copied because the memory record needs a writable buffer that lives as long as the stream, and
  // the argument is const.
  std::vector<uint8_t> copy = bytes;
  MemoryRecord record = {copy.data(), static_cast<uint32_t>(copy.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  Light* light = nullptr;
  uint32_t length = 0;
  // If no light chunk is found, the result stays nullptr and no light is made.
  if (babinary_FindChunk(stream.get(), CHUNK_LIGHT, &length, nullptr)) light = balight_StreamRead(stream.get());
  stream.reset();
  return light;
}

// A light chunk by hand: a struct of `structLength` bytes (its fields, then 0xEE filler).
std::vector<uint8_t> lightChunk(uint32_t structLength, uint32_t structVersion = LIBRARY_VERSION) {
  // Fields in stream order: radius 2, red, green and blue 0.5, minusCosAngle -0.25, then a word
  // with flags 0x80 in bits 16 to 23 and type 1. resize pads with 0xEE when structLength is over
  // 24, and drops trailing fields when it is under, so lightChunk(8) keeps only radius and red.
  std::vector<uint8_t> fields;
  for (float f : {2.0f, 0.5f, 0.5f, 0.5f, -0.25f}) putF32(fields, f);
  putU32(fields, (0x80u << 16) | 0x01u);
  fields.resize(structLength, 0xEE);
  std::vector<uint8_t> out;
  // The light chunk's length covers the struct header, the struct body and the empty extension
  // header.
  putChunkHeader(out, CHUNK_LIGHT, CHUNK_HEADER_SIZE + structLength + CHUNK_HEADER_SIZE);
  putU32(out, CHUNK_STRUCT);
  putU32(out, structLength);
  putU32(out, babinary_MakeLibraryStamp(structVersion, LIBRARY_BUILD));
  out.insert(out.end(), fields.begin(), fields.end());
  putChunkHeader(out, CHUNK_EXTENSION, 0);
  return out;
}

TEST_F(LightTest, NewLightDefaults) {
  // A counter of 7 should give a new light a lightFrame of 6, one behind, so the light counts as
  // not yet visited.
  badevice_engineInstance->lightFrameCounter = 7;
  Light* light = balight_Create(LIGHT_DIRECTIONAL);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->object.type, LIGHT_OBJECT_TYPE);
  EXPECT_EQ(light->object.subType, LIGHT_DIRECTIONAL);
  // The default colour is white, so privateFlags 0x01 matches the value the colour test expects
  // for grey colours.
  EXPECT_EQ(light->object.flags, 0x03);
  EXPECT_EQ(light->object.privateFlags, 0x01);
  EXPECT_EQ(light->object.frame, nullptr);
  EXPECT_EQ(light->object.sync(&light->object), &light->object);
  EXPECT_EQ(light->radius, 0.0f);
  EXPECT_EQ(light->color.red, 1.0f);
  EXPECT_EQ(light->color.green, 1.0f);
  EXPECT_EQ(light->color.blue, 1.0f);
  EXPECT_EQ(light->color.alpha, 1.0f);
  EXPECT_EQ(light->minusCosAngle, 1.0f);
  EXPECT_TRUE(lllist_Empty(&light->WorldSectorsInLight));
  EXPECT_EQ(light->lightFrame, 6) << "counts as not yet visited this frame";
  EXPECT_EQ(constructed, 1);
  EXPECT_EQ(balight_Destroy(light), 1);
  EXPECT_EQ(destructed, 1);
}

TEST_F(LightTest, ColourSetsTheGreyFlag) {
  struct Case {
    RGBAReal colour;
    uint8_t grey;
  };
  // The flag is 0x01 only when red, green and blue are all equal; alpha plays no part, since the
  // all-zero case with alpha 0 is still grey.
  const Case cases[] = {
      {{1.0f, 0.5f, 1.0f, 1.0f}, 0},    {{0.3f, 0.3f, 0.3f, 1.0f}, 0x01}, {{0.3f, 0.3f, 0.4f, 0.2f}, 0},
      {{0.2f, 0.3f, 0.3f, 1.0f}, 0},    {{0.0f, 0.0f, 0.0f, 0.0f}, 0x01},
  };
  auto light = owned(balight_Create(LIGHT_AMBIENT));
  for (const Case& c : cases) {
    EXPECT_EQ(balight_SetColor(light.get(), &c.colour), light.get());
    EXPECT_EQ(light->object.privateFlags, c.grey) << c.colour.red << " " << c.colour.green << " " << c.colour.blue;
    EXPECT_EQ(light->color.green, c.colour.green);
    EXPECT_EQ(light->color.alpha, c.colour.alpha);
  }
}

TEST_F(LightTest, ConeAngle) {
  struct Case {
    float angle;
    bool accepted;
    float stored;  // minusCosAngle after the call
    float readBack;
  };
  const float pi = std::numbers::pi_v<float>;
  // An accepted angle stores -cos(angle): pi/3 has cosine 0.5, so 0.5 is stored as -0.5, and
  // reading back gives acos(0.5) = pi/3. Refused angles return nullptr and leave the 0.25 written
  // before the call.
  const Case cases[] = {
      {0.0f, true, -1.0f, 0.0f},
      {pi / 3, true, -0.5f, pi / 3},
      {pi / 2, true, 0.0f, pi / 2},
      {pi, true, 1.0f, pi},
      // Radians up to 180, not pi: 4 radians is taken as it stands.
      {4.0f, true, -std::cos(4.0f), std::acos(std::cos(4.0f))},
      {180.0f, true, -std::cos(180.0f), std::acos(std::cos(180.0f))},
      {-0.1f, false, 0.25f, std::acos(-0.25f)},
      {181.0f, false, 0.25f, std::acos(-0.25f)},
  };
  auto light = owned(balight_Create(LIGHT_SPOT));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    // Set before each call so a refused call shows the value unchanged.
    light->minusCosAngle = 0.25f;
    EXPECT_EQ(balight_SetConeAngle(light.get(), c.angle), c.accepted ? light.get() : nullptr);
    EXPECT_NEAR(light->minusCosAngle, c.stored, 1e-6f);
    EXPECT_NEAR(balight_GetConeAngle(light.get()), c.readBack, 1e-5f);
  }
  // Out of the cosine's range: clamped to the ends.
  light->minusCosAngle = 1.5f;
  EXPECT_EQ(balight_GetConeAngle(light.get()), pi);
  light->minusCosAngle = -1.5f;
  EXPECT_EQ(balight_GetConeAngle(light.get()), 0.0f);
}

TEST_F(LightTest, RadiusMarksTheFrameDirty) {
  auto light = owned(balight_Create(LIGHT_POINT));
  EXPECT_EQ(balight_SetRadius(light.get(), 3.0f), light.get()) << "without a frame";
  auto frame = owned(baframe_Create());
  balight_SetFrame(light.get(), frame.get());
  EXPECT_EQ(light->object.frame, frame.get());
  // Taking the LTM and syncing clears the frame's dirty state, so the later check sees only what
  // SetRadius does.
  baframe_GetLTM(frame.get());
  basync_SyncDirtyFrames();
  ASSERT_EQ(baframe_IsDirty(frame.get()), 0u);
  EXPECT_EQ(balight_SetRadius(light.get(), 5.0f), light.get());
  EXPECT_EQ(light->radius, 5.0f);
  EXPECT_NE(baframe_IsDirty(frame.get()), 0u);
  // Destroying the light while its frame is still alive should take the light off the frame's
  // object list.
  light.reset();
  EXPECT_TRUE(lllist_Empty(&frame->objectList)) << "a destroyed light leaves its frame";
}

TEST_F(LightTest, RoundTrip) {
  auto light = owned(balight_Create(LIGHT_SOFTSPOT));
  light->object.flags = LIGHT_LIGHTWORLD;
  balight_SetRadius(light.get(), 7.5f);
  const RGBAReal colour = {0.25f, 0.5f, 0.75f, 0.3f};
  balight_SetColor(light.get(), &colour);
  balight_SetConeAngle(light.get(), 0.6f);
  // A nonzero plugin word makes the extension carry one sub-chunk.
  pluginWord(light.get()) = 0x1234;

  const std::vector<uint8_t> bytes = writeLight(light.get());
  // The size that StreamGetSize reports leaves out the light chunk's own header.
  ASSERT_EQ(bytes.size(), CHUNK_HEADER_SIZE + balight_StreamGetSize(light.get()));
  // 48 is a 12-byte struct header, a 24-byte body and a 12-byte extension header; the 16 is a
  // 12-byte sub-chunk header plus the 4-byte word.
  EXPECT_EQ(balight_StreamGetSize(light.get()), 48u + 16u) << "struct, extension and one 4-byte sub-chunk";
  auto back = owned(readLight(bytes));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->object.subType, LIGHT_SOFTSPOT);
  EXPECT_EQ(back->object.flags, LIGHT_LIGHTWORLD);
  EXPECT_EQ(back->object.privateFlags, 0);
  EXPECT_EQ(back->radius, 7.5f);
  EXPECT_EQ(back->color.red, 0.25f);
  EXPECT_EQ(back->color.green, 0.5f);
  EXPECT_EQ(back->color.blue, 0.75f);
  EXPECT_EQ(back->color.alpha, 1.0f) << "alpha is not stored";
  EXPECT_EQ(back->minusCosAngle, light->minusCosAngle);
  EXPECT_EQ(pluginWord(back.get()), 0x1234);

  // A grey light reads back grey.
  const RGBAReal grey = {0.4f, 0.4f, 0.4f, 1.0f};
  balight_SetColor(light.get(), &grey);
  // A zero word writes no sub-chunk, so the size falls back to 48.
  pluginWord(light.get()) = 0;
  auto greyBack = owned(readLight(writeLight(light.get())));
  ASSERT_NE(greyBack, nullptr);
  EXPECT_EQ(greyBack->object.privateFlags, LIGHT_PRIVATE_GREY);
  EXPECT_EQ(balight_StreamGetSize(light.get()), 48u);
}

TEST_F(LightTest, ChunkLayout) {
  auto light = owned(balight_Create(LIGHT_POINT));
  balight_SetRadius(light.get(), 2.0f);
  const RGBAReal colour = {0.5f, 0.5f, 0.5f, 1.0f};
  balight_SetColor(light.get(), &colour);
  // These values mirror lightChunk's fields; the byte match needs LIGHT_POINT and
  // LIGHT_LIGHTATOMICS to come out as type 0x01 and flags 0x80 in its last word.
  light->minusCosAngle = -0.25f;
  light->object.flags = LIGHT_LIGHTATOMICS;
  // Byte for byte what lightChunk writes for a 24-byte struct.
  EXPECT_EQ(writeLight(light.get()), lightChunk(LIGHT_STRUCT_SIZE));
}

TEST_F(LightTest, ShortStructReadsZeroes) {
  // The 8-byte struct holds only radius and red; every field after them reads as zero, including
  // the type and flags word.
  auto light = owned(readLight(lightChunk(8)));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->radius, 2.0f);
  EXPECT_EQ(light->color.red, 0.5f);
  EXPECT_EQ(light->color.green, 0.0f);
  EXPECT_EQ(light->object.subType, 0);
  EXPECT_EQ(light->object.flags, 0);
}

TEST_F(LightTest, BadInputIsRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t error;
  };
  const Case cases[] = {
      {"a 28-byte struct", lightChunk(28), BAERR_READ},
      {"a struct of version 0x30FFF", lightChunk(24, 0x30FFF), BAERR_BADVERSION},
      {"a struct of version 0x33003", lightChunk(24, 0x33003), BAERR_BADVERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readLight(c.bytes), nullptr);
    // takeError consumes the error so the next case starts clean.
    EXPECT_EQ(takeError().errorCode, c.error);
  }

  // Cut at every length.
  auto light = owned(balight_Create(LIGHT_POINT));
  // A nonzero word means cuts also land inside the plugin sub-chunk.
  pluginWord(light.get()) = 99;
  const std::vector<uint8_t> whole = writeLight(light.get());
  light.reset();
  // Cuts start at the chunk header size, because shorter inputs fail at FindChunk before any light
  // is made. Each cut must fail, leave an error set, and destroy any light that was partly read.
  for (size_t cut = CHUNK_HEADER_SIZE; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(readLight(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))), nullptr);
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
    EXPECT_EQ(constructed, destructed) << "nothing left behind";
  }
}

TEST_F(LightTest, ReadStructAlone) {
  // A longer struct is skipped past, and the stream stands at the extension.
  std::vector<uint8_t> bytes = lightChunk(32);
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  ASSERT_TRUE(babinary_FindChunk(stream.get(), CHUNK_LIGHT, nullptr, nullptr));
  LightChunkInfo info = {};
  uint32_t consumed = 0;
  EXPECT_EQ(balight_StreamReadStruct(stream.get(), &info, &consumed), &info);
  // 44 is the 12-byte struct header plus the 32-byte body; the 8 filler bytes are skipped, so the
  // stream is left at the extension header.
  EXPECT_EQ(consumed, 44u);
  EXPECT_EQ(info.radius, 2.0f);
  EXPECT_EQ(info.blue, 0.5f);
  EXPECT_EQ(info.minusCosAngle, -0.25f);
  EXPECT_EQ(info.typeAndFlags, 0x800001u);
  uint32_t length = 99;
  EXPECT_TRUE(babinary_FindChunk(stream.get(), CHUNK_EXTENSION, &length, nullptr));
  EXPECT_EQ(length, 0u);
}

// Runs the engine life cycle by hand, so the plugin can be registered between init and open
// without the fixture.
TEST(LightModule, EngineCloseDestroysLightsStillAlive) {
  RecordingDriver driver;
  int window = 0;
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0x10000), 1);
  registerLights();
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  // Reset after start, so only the lights below are counted.
  constructed = destructed = 0;
  Frame* frame = baframe_Create();
  for (int i = 0; i < 25; ++i) {
    Light* light = balight_Create(LIGHT_POINT);
    ASSERT_NE(light, nullptr);
    // Every second light is attached to the frame, 13 of the 25, so the close has to handle both
    // attached and unattached lights.
    if (i % 2 == 0) balight_SetFrame(light, frame);
  }
  balight_Destroy(balight_Create(LIGHT_AMBIENT));
  // 25 kept lights plus the one made and destroyed straight away; closing the engine must destroy
  // the 25 still alive, for 26 in all.
  EXPECT_EQ(constructed, 26);
  EXPECT_EQ(badevice_EngineStop(), 1);
  EXPECT_EQ(badevice_EngineClose(), 1);
  EXPECT_EQ(destructed, 26);
  EXPECT_EQ(badevice_EngineTerm(), 1);
  // Clears any error left behind by the engine shutdown.
  takeError();
}

}  // namespace
