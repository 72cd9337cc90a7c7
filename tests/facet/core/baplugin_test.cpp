/*
 * Tests for the plugin registry and plugin extension chunks. A registry starts at a base struct
 * size, and each registration gets an offset padded to eight bytes; constructors run in order, and
 * destructors run in reverse, also when a constructor fails. Registering is only allowed after
 * engine init and before open, and engine term resets the registry to its base size. The stream
 * tests register per-plugin readers, writers and sizers, write an object's extension chunk to
 * memory, and read it back.
 */
#include "facet/core/baplugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "facet/engine_fixture.h"
#include "facet/core/bastream.h"

namespace {

// Records each constructor and destructor call with the offset it received, so that tests can
// check the order.
std::vector<std::string> calls;

void* ctor(void* object, int32_t offset, int32_t) {
  calls.push_back("ctor " + std::to_string(offset));
  return object;
}
// A null return signals failure, and batkreg_InitObject then fails the whole object.
void* failingCtor(void*, int32_t offset, int32_t) {
  calls.push_back("ctor " + std::to_string(offset) + " fails");
  return nullptr;
}
void* dtor(void* object, int32_t offset, int32_t) {
  calls.push_back("dtor " + std::to_string(offset));
  return object;
}

// Registration happens between engine init and open.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    takeError();
    ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0), 1);
    calls.clear();
  }
  void TearDown() override { EXPECT_EQ(badevice_EngineTerm(), 1); }
  // The member is built when the fixture is constructed, before SetUp initializes the engine. Its
  // base size of 16 makes 16 the first plugin offset.
  PluginRegistry registry = batkreg_Registry(16);
};

}  // namespace

TEST_F(RegistryTest, SameIdTwiceReturnsTheFirstOffsetWithPluginLateError) {
  const int32_t first = batkreg_AddPlugin(&registry, 4, 0x100, nullptr, nullptr, nullptr);
  EXPECT_EQ(first, 16);
  takeError();
  // A second registration with the same ID gets the first offset back with BAERR_PLUGINLATE, and
  // the size stays as it was.
  EXPECT_EQ(batkreg_AddPlugin(&registry, 12, 0x100, nullptr, nullptr, nullptr), first);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, BAERR_PLUGINLATE);
  EXPECT_EQ(batkreg_GetPluginOffset(&registry, 0x100), first);
  EXPECT_EQ(batkreg_GetPluginOffset(&registry, 0x101), -1);
}

TEST_F(RegistryTest, PluginDataIsPaddedToEightBytes) {
  // A 1-byte plugin at 16 takes 8 bytes, so the next plugin starts at 24. 12 bytes at 24 take 16,
  // ending at 40. A 0-byte plugin sits at 40 and adds nothing.
  EXPECT_EQ(batkreg_AddPlugin(&registry, 1, 0x100, nullptr, nullptr, nullptr), 16);
  EXPECT_EQ(batkreg_AddPlugin(&registry, 12, 0x101, nullptr, nullptr, nullptr), 24);
  EXPECT_EQ(batkreg_AddPlugin(&registry, 0, 0x102, nullptr, nullptr, nullptr), 40);
  EXPECT_EQ(registry.sizeOfStruct, 40);
}

TEST_F(RegistryTest, AThirdConstructorFailingRunsDestructorsTwoThenOne) {
  batkreg_AddPlugin(&registry, 8, 1, ctor, dtor, nullptr);
  batkreg_AddPlugin(&registry, 8, 2, ctor, dtor, nullptr);
  batkreg_AddPlugin(&registry, 8, 3, failingCtor, dtor, nullptr);
  alignas(8) char object[64] = {};
  EXPECT_EQ(batkreg_InitObject(&registry, object), nullptr);
  // The constructor at 32 fails, so only the two that succeeded are undone, newest first.
  EXPECT_EQ(calls, (std::vector<std::string>{"ctor 16", "ctor 24", "ctor 32 fails", "dtor 24", "dtor 16"}));
  calls.clear();
  batkreg_DeInitObject(&registry, object);
  // Deinit runs every destructor, from the last registered to the first.
  EXPECT_EQ(calls, (std::vector<std::string>{"dtor 32", "dtor 24", "dtor 16"}));
}

TEST_F(RegistryTest, ReservedMaximumRefusesLargerRegistrationsWithoutError) {
  EXPECT_EQ(batkreg_ReserveSpace(&registry, 16), 1);
  EXPECT_EQ(batkreg_AddPlugin(&registry, 8, 1, nullptr, nullptr, nullptr), 16);
  takeError();
  // A request beyond the reserved maximum returns -1 and sets no error.
  EXPECT_EQ(batkreg_AddPlugin(&registry, 9, 2, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR);
  EXPECT_EQ(batkreg_ReserveSpace(&registry, 8), 0) << "plugins are already registered";
}

TEST_F(RegistryTest, TermReturnsTheRegistryToItsBaseSize) {
  // The static registry outlives the engine term below, which shows that term resets it to its
  // base size of 32.
  static PluginRegistry lasting = batkreg_Registry(32);
  batkreg_AddPlugin(&lasting, 8, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(lasting.sizeOfStruct, 40);
  ASSERT_EQ(badevice_EngineTerm(), 1);
  EXPECT_EQ(lasting.sizeOfStruct, 32);
  EXPECT_EQ(lasting.firstRegEntry, nullptr);
  EXPECT_EQ(batkreg_AddPlugin(&lasting, 8, 1, nullptr, nullptr, nullptr), -1) << "no registry before init";
  // The engine is initialized again so that the fixture's TearDown can terminate it.
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0), 1);
}

TEST(Registry, RegisteringAfterOpenFails) {
  RecordingDriver driver;
  int window = 0;
  PluginRegistry registry = batkreg_Registry(16);
  ASSERT_EQ(badevice_EngineInit(nullptr, 0, 0), 1);
  // Once the engine is open, both registry paths refuse late plugins.
  ASSERT_EQ(badevice_EngineOpen(&window), 1);
  takeError();
  EXPECT_EQ(batkreg_AddPlugin(&registry, 4, 0x100, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(takeError().errorCode, BAERR_PLUGINLATE);
  EXPECT_EQ(badevice_EngineRegisterPlugin(4, 0x7777, nullptr, nullptr), -1);
  ASSERT_EQ(badevice_EngineClose(), 1);
  ASSERT_EQ(badevice_EngineTerm(), 1);
}

// Extension chunks: plugins with stream functions write their sub-chunks.
namespace {

PluginRegistry streamRegistry = batkreg_Registry(16);

// The layout matches the registrations: a at 16, and b at 24 after padding, with 4-byte data
// padded to 8.
struct Thing {
  char base[16];
  int32_t a;
  int32_t pad;
  int32_t b;
};

// Any sub-chunk whose length is not exactly 4 is refused.
Stream* readInt(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  if (length != 4) return nullptr;
  return babinary_StreamReadInt32(stream, reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset), 4);
}
Stream* writeInt(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  return babinary_StreamWriteInt32(stream, reinterpret_cast<const int32_t*>(static_cast<const char*>(object) + offset),
                                   4);
}
int32_t sizeInt(const void*, int32_t, int32_t) { return 4; }
int32_t alwaysRuns = 0;
void* always(void* object, int32_t, int32_t) {
  ++alwaysRuns;
  return object;
}

class ExtensionTest : public EngineTest {
 protected:
  // The stream registry is global, and engine term clears it, so it is filled again before every
  // test and always gives offsets 16 and 24. 0x201 can be written but not read, and it has a
  // callback that always runs.
  void beforeOpen() override {
    ASSERT_EQ(batkreg_AddPlugin(&streamRegistry, 4, 0x200, nullptr, nullptr, nullptr), 16);
    ASSERT_EQ(batkreg_AddPlugin(&streamRegistry, 4, 0x201, nullptr, nullptr, nullptr), 24);
    batkbin_RegisterPluginStream(&streamRegistry, 0x200, readInt, writeInt, sizeInt);
    batkbin_RegisterPluginStream(&streamRegistry, 0x201, nullptr, writeInt, sizeInt);
    batkbin_SetStreamAlwaysCallBack(&streamRegistry, 0x201, always);
  }

  // Writes the extension to a memory stream and returns a copy of its bytes. The stream's own
  // block is freed here.
  std::vector<uint8_t> write(const Thing& thing) {
    Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
    EXPECT_NE(batkbin_WriteDataChunks(&streamRegistry, stream, &thing), nullptr);
    MemoryRecord record = {};
    bastream_Close(stream, &record);
    std::vector<uint8_t> bytes(record.start, record.start + record.length);
    bamemory_Free(record.start);
    return bytes;
  }
};

}  // namespace

TEST_F(ExtensionTest, RoundTripsAndSkipsSubChunksNobodyReads) {
  const Thing thing = {{}, 11, 0, 22};
  std::vector<uint8_t> bytes = write(thing);
  // The output is one 12-byte extension header and two 16-byte sub-chunks, each a 12-byte header
  // plus 4 data bytes.
  ASSERT_EQ(bytes.size(), 12u + 2 * 16u);
  // Splice in a sub-chunk of a plugin nobody registered; the header's size grows with it.
  const uint8_t foreign[] = {0x99, 0x99, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0x02, 0x0C, 1, 2, 3};
  bytes.insert(bytes.begin() + 12, std::begin(foreign), std::end(foreign));
  // Only the low byte of the declared size is adjusted. That is enough because 32 + 15 is 47,
  // which still fits in one byte.
  bytes[4] = static_cast<uint8_t>(bytes[4] + sizeof(foreign));

  Thing back = {};
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  alwaysRuns = 0;
  EXPECT_NE(batkbin_ReadDataChunks(&streamRegistry, stream.get(), &back), nullptr);
  stream.reset();
  EXPECT_EQ(back.a, 11);
  EXPECT_EQ(back.b, 0) << "0x201 has no reader: skipped";
  // The callback runs once even though 0x201's sub-chunk is skipped unread.
  EXPECT_EQ(alwaysRuns, 1);
}

TEST_F(ExtensionTest, SizeOnlyCountsPluginsThatWrite) {
  // Without a writer, 0x201 is left out of both the size and the written bytes, even though it
  // still has a sizer.
  batkbin_RegisterPluginStream(&streamRegistry, 0x201, nullptr, nullptr, sizeInt);
  const Thing thing = {{}, 5, 0, 6};
  EXPECT_EQ(batkbin_GetDataChunksSize(&streamRegistry, &thing), 16);
  const std::vector<uint8_t> bytes = write(thing);
  EXPECT_EQ(bytes.size(), 12u + 16u);
  EXPECT_EQ(bytes[4], 16);
  // The writer is put back on the shared registry.
  batkbin_RegisterPluginStream(&streamRegistry, 0x201, nullptr, writeInt, sizeInt);
}

TEST_F(ExtensionTest, SubChunksOverrunningTheExtensionAreRefused) {
  std::vector<uint8_t> bytes;
  // 20 bytes is 12 for the sub-chunk header and 8 for its data, so a sub-chunk that claims 400
  // runs past the end.
  putChunkHeader(bytes, CHUNK_EXTENSION, 20);
  putChunkHeader(bytes, 0x200, 400);  // more than the 8 bytes the extension has left
  putU32(bytes, 1);
  putU32(bytes, 2);
  Thing back = {};
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  EXPECT_EQ(batkbin_ReadDataChunks(&streamRegistry, stream, &back), nullptr);
  bastream_Close(stream, nullptr);
  stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  // Skipping applies the same bounds check as reading.
  EXPECT_EQ(batkbin_SkipDataChunks(&streamRegistry, stream), nullptr);
  bastream_Close(stream, nullptr);
  EXPECT_EQ(back.a, 0);
}

TEST_F(ExtensionTest, AnObjectWithoutPluginDataWritesAnEmptyExtension) {
  PluginRegistry bare = batkreg_Registry(16);
  char object[16] = {};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  // With no plugins, the output is only the 12-byte extension header, with a declared size of 0.
  ASSERT_NE(batkbin_WriteDataChunks(&bare, stream.get(), object), nullptr);
  MemoryRecord record = {};
  bastream_Close(stream.release(), &record);
  auto block = ownedBy<bamemory_Free>(record.start);
  ASSERT_EQ(record.length, 12u);
  EXPECT_EQ(record.start[0], CHUNK_EXTENSION);
  EXPECT_EQ(record.start[4], 0);
}

TEST_F(EngineTest, ListArrayGrowsByAQuarterAndRemovesInPlace) {
  ListArray* list = balist_Create(sizeof(int32_t));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(balist_GetData(list), nullptr);
  // A new list has room for 20 entries. The 21st grows it by a quarter: 20 + 20 / 4 = 25.
  for (int32_t i = 0; i < 21; ++i) *static_cast<int32_t*>(balist_AddEntry(list)) = i;
  EXPECT_EQ(list->numAllocated, 25);
  // Removing entry 0 moves the later entries down, so the value 1 now sits at index 0.
  balist_RemoveEntry(list, 0);
  EXPECT_EQ(balist_GetCount(list), 20);
  EXPECT_EQ(*static_cast<int32_t*>(balist_GetEntry(list, 0)), 1);
  auto* block = static_cast<int32_t*>(balist_AddEntries(list, 10));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(balist_GetCount(list), 30);
  // Detaching hands the block to the caller, who frees it with balist_FreeData.
  void* data = balist_DetachData(list);
  ASSERT_NE(data, nullptr);
  balist_FreeData(data);
}

TEST_F(EngineTest, AddingSeveralListEntriesAtOnceMakesRoomForThemAll) {
  struct Case {
    int32_t before, batch;
  };
  // A new list has room for 20.
  const Case cases[] = {{0, 30}, {15, 10}, {19, 2}, {20, 1}, {0, 20}, {5, 100}};
  // Each case checks that the batch starts right after the existing entries, that the old values
  // survive, and that the capacity covers the total. Cases such as 0 + 30 and 5 + 100 need more
  // room than a single growth by a quarter gives.
  for (const Case& c : cases) {
    auto list = owned(balist_Create(sizeof(int32_t)));
    ASSERT_NE(list, nullptr);
    for (int32_t i = 0; i < c.before; ++i) *static_cast<int32_t*>(balist_AddEntry(list.get())) = i;
    auto* batch = static_cast<int32_t*>(balist_AddEntries(list.get(), c.batch));
    ASSERT_NE(batch, nullptr) << c.before << " + " << c.batch;
    EXPECT_EQ(batch, balist_GetEntry(list.get(), c.before));
    EXPECT_EQ(balist_GetCount(list.get()), c.before + c.batch);
    EXPECT_GE(list->numAllocated, c.before + c.batch) << c.before << " + " << c.batch;
    for (int32_t i = 0; i < c.batch; ++i) batch[i] = 1000 + i;
    for (int32_t i = 0; i < c.before + c.batch; ++i) {
      EXPECT_EQ(*static_cast<int32_t*>(balist_GetEntry(list.get(), i)), i < c.before ? i : 1000 + i - c.before);
    }
  }
}
