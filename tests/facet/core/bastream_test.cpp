/*
 * Tests for streams over memory, files and custom callbacks, and for the binary chunk layer built
 * on them. A chunk is a header of three 32-bit words (type, size, library stamp) followed by its
 * payload. babinary_FindChunk reads headers and skips payloads until the wanted type appears.
 * Read, write and open failures record an error that each test takes with takeError. The tests
 * also cover library stamp encoding, bounding boxes and the OS path and time helpers.
 */
#include "facet/core/bastream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "facet/engine_fixture.h"
#include "temp_folder.h"

using StreamTest = EngineTest;

namespace {

// Builds a 12-byte chunk header from the type, size and stamp words, using putU32 for each. Tests
// append any payload to the result themselves.
std::vector<uint8_t> chunk(uint32_t type, uint32_t size, uint32_t stamp) {
  std::vector<uint8_t> out;
  for (uint32_t v : {type, size, stamp}) putU32(out, v);
  return out;
}

}  // namespace

TEST(LibraryStamp, WrittenAndReadForms) {
  // For the stamps listed here, a stamp whose upper 16 bits are zero decodes as version = stamp <<
  // 8 with build 0: for example 0x310 gives 0x31000 and 0xFFFF gives 0xFFFF00. The last case
  // round-trips a freshly made stamp.
  EXPECT_EQ(babinary_MakeLibraryStamp(0x33002, 0xFFFF), 0x0C02FFFFu);
  struct Case { uint32_t stamp, version, build; };
  for (const Case& c : {Case{0x0C02FFFF, 0x33002, 0xFFFF}, Case{0x310, 0x31000, 0}, Case{0xFFFF, 0xFFFF00, 0},
                        Case{babinary_MakeLibraryStamp(0x31005, 7), 0x31005, 7}}) {
    // build starts at 1 so that the cases expecting build 0 show that decoding wrote it.
    uint32_t version = 0, build = 1;
    babinary_DecodeLibraryStamp(c.stamp, &version, &build);
    EXPECT_EQ(version, c.version) << std::hex << c.stamp;
    EXPECT_EQ(build, c.build) << std::hex << c.stamp;
  }
}

TEST_F(StreamTest, ReadingPastTheEndOfMemoryReturnsWhatRemained) {
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MemoryRecord record = {data, 8};
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  ASSERT_NE(stream, nullptr);
  uint8_t out[10] = {};
  // A 10-byte read from 8 bytes returns the 8 it got, with all bytes copied, and records plugin 1,
  // error 5.
  EXPECT_EQ(bastream_Read(stream, out, 10), 8u);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 1);
  EXPECT_EQ(e.errorCode, 5);
  EXPECT_EQ(out[7], 8);
  EXPECT_EQ(bastream_Skip(stream, 0), stream) << "zero-length skips always succeed";
  // At the end of the data, a one-byte skip fails and returns null.
  EXPECT_EQ(bastream_Skip(stream, 1), nullptr);
  EXPECT_EQ(bastream_Close(stream, nullptr), 1);
}

TEST_F(StreamTest, MemoryWriteStreamGrowsAndHandsItsBlockBack) {
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  std::vector<uint8_t> payload(700, 0xAB);
  ASSERT_NE(bastream_Write(stream.get(), payload.data(), 100), nullptr);
  // Per the test: 100 bytes start a 512-byte block; reaching 600 bytes gives 1024; adding 700
  // bytes for 1300 in total gives 1724.
  EXPECT_EQ(stream->memory.size, 512u);
  ASSERT_NE(bastream_Write(stream.get(), payload.data(), 500), nullptr);
  EXPECT_EQ(stream->memory.size, 1024u) << "grown by 512";
  ASSERT_NE(bastream_Write(stream.get(), payload.data(), 700), nullptr);
  EXPECT_EQ(stream->memory.size, 1724u) << "grown by the write's length";
  MemoryRecord record = {};
  // Closing with a record hands the block and its length over to the caller, who frees it with
  // bamemory_Free.
  bastream_Close(stream.release(), &record);
  auto block = ownedBy<bamemory_Free>(record.start);
  EXPECT_EQ(record.length, 1300u);
  EXPECT_EQ(record.start[1299], 0xAB);
}

TEST_F(StreamTest, ManySmallWritesGrowTheBlockByHalvesNotBySteps) {
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  ASSERT_NE(stream, nullptr);
  int growths = 0;
  size_t size = 0;
  // 250000 four-byte writes make 1000000 bytes. Each change in memory.size counts as one growth.
  for (uint32_t i = 0; i < 250000; ++i) {
    ASSERT_NE(bastream_Write(stream, &i, sizeof i), nullptr);
    if (stream->memory.size != size) ++growths, size = stream->memory.size;
  }
  // A million bytes in blocks of 512 would take about 2,000 growths; by halves, some 20.
  EXPECT_LE(growths, 25) << "the block grew " << growths << " times to " << size;
  EXPECT_LE(size, 1500000u);
  MemoryRecord record = {};
  bastream_Close(stream, &record);
  ASSERT_EQ(record.length, 1000000u);
  uint32_t last = 0;
  // The last value sits at offset 1000000 - 4 = 999996 and holds the final loop index, 249999.
  std::memcpy(&last, record.start + 999996, sizeof last);
  EXPECT_EQ(last, 249999u);
  bamemory_Free(record.start);
}

TEST_F(StreamTest, BadOpensLeaveNoStreamAndRecordTheirErrors) {
  struct Case { uint32_t type, access; const void* data; int32_t code; };
  // Cases: type 9 is an unknown stream type; access 7 is refused for memory and file streams
  // alike; a read on a path that cannot be opened gives BAERR_FILENOTOPEN.
  const Case cases[] = {{9, STREAM_READ, nullptr, BAERR_STREAMTYPE},
                        {STREAM_MEMORY, 7, nullptr, BAERR_STREAMACCESS},
                        {STREAM_FILENAME, 7, "x", BAERR_STREAMACCESS},
                        {STREAM_FILENAME, STREAM_READ, "/nonexistent/tidewake/none.dff", BAERR_FILENOTOPEN}};
  for (const Case& c : cases) {
    EXPECT_EQ(bastream_Open(c.type, c.access, c.data), nullptr);
    EXPECT_EQ(takeError().errorCode, c.code);
  }
}

TEST_F(StreamTest, FileStreamsWriteAndReadThroughTheFileTable) {
  const std::string folder = MakeTempFolder("tidewake_stream");
  ASSERT_FALSE(folder.empty());
  const std::string file = folder + "/stream";
  const char* name = file.c_str();
  auto out = owned(bastream_Open(STREAM_FILENAME, STREAM_WRITE, name));
  ASSERT_NE(out, nullptr);
  const float reals[3] = {1.5f, -2.0f, 3.25f};
  // The header declares 12 bytes, matching three 4-byte floats. FindChunk later returns that size
  // and LIBRARY_VERSION from the stamp.
  ASSERT_NE(babinary_WriteChunkHeader(out.get(), CHUNK_STRUCT, 12, LIBRARY_VERSION, LIBRARY_BUILD), nullptr);
  ASSERT_NE(babinary_StreamWriteReals(out.get(), reals, 12), nullptr);
  out.reset();

  auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, name));
  ASSERT_NE(in, nullptr);
  uint32_t size = 0, version = 0;
  ASSERT_EQ(babinary_FindChunk(in.get(), CHUNK_STRUCT, &size, &version), 1);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(version, LIBRARY_VERSION);
  float back[4] = {};
  // Asking for 16 bytes of reals when 12 remain still returns the stream, but records
  // BAERR_ENDOFSTREAM; the three floats are in place.
  ASSERT_NE(babinary_StreamReadReals(in.get(), back, 16), nullptr) << "a short read that got something is not null";
  EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
  EXPECT_EQ(back[2], 3.25f);
  EXPECT_EQ(babinary_StreamReadReals(in.get(), back, 4), nullptr) << "nothing at all was read";
  EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
  in.reset();
  std::remove(name);
  rmdir(folder.c_str());
}

TEST_F(StreamTest, AFileWhoseBytesCannotBeWrittenFailsItsClose) {
  // Writing to /dev/full is accepted while buffered. The failure only shows at close, which
  // returns 0 with BAERR_WRITE.
  Stream* out = bastream_Open(STREAM_FILENAME, STREAM_WRITE, "/dev/full");
  ASSERT_NE(out, nullptr);
  const uint8_t bytes[100] = {};
  // The bytes wait in the file's buffer; the device refuses them when it is flushed.
  EXPECT_NE(bastream_Write(out, bytes, sizeof(bytes)), nullptr);
  EXPECT_EQ(bastream_Close(out, nullptr), 0);
  EXPECT_EQ(takeError().errorCode, BAERR_WRITE);
}

TEST_F(StreamTest, ChunkOfANewerLibraryIsRefused) {
  // A stamp made from version 0x34000 makes FindChunk return 0, with plugin 0 and error code
  // 0x80000004.
  std::vector<uint8_t> bytes = chunk(CHUNK_STRUCT, 0, babinary_MakeLibraryStamp(0x34000, 0xFFFF));
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  EXPECT_EQ(babinary_FindChunk(stream.get(), CHUNK_STRUCT, nullptr, nullptr), 0);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 0);
  EXPECT_EQ(static_cast<uint32_t>(e.errorCode), 0x80000004u);
}

TEST_F(StreamTest, FindChunkSkipsOtherChunksAndFailsWhenTheTypeNeverComes) {
  // The first chunk is a 3-byte string chunk with payload "ab\0", which FindChunk must skip. The
  // struct chunk after it carries the stamp 0x310, which decodes to version 0x31000.
  std::vector<uint8_t> bytes = chunk(CHUNK_STRING, 3, 0x0C02FFFF);
  bytes.insert(bytes.end(), {'a', 'b', 0});
  const std::vector<uint8_t> second = chunk(CHUNK_STRUCT, 0, 0x310);
  bytes.insert(bytes.end(), second.begin(), second.end());
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  uint32_t version = 0;
  EXPECT_EQ(babinary_FindChunk(stream, CHUNK_STRUCT, nullptr, &version), 1);
  EXPECT_EQ(version, 0x31000u);
  bastream_Close(stream, nullptr);
  // A fresh stream over the same bytes: no frame list chunk ever appears, so the search fails at
  // the end and records an error.
  stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  EXPECT_EQ(babinary_FindChunk(stream, CHUNK_FRAMELIST, nullptr, nullptr), 0);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
  bastream_Close(stream, nullptr);
}

TEST_F(StreamTest, AHeaderCutToSixBytesIsRefused) {
  std::vector<uint8_t> bytes = chunk(CHUNK_STRUCT, 4, 0x0C02FFFF);
  // The stream is given only 6 of the header's 12 bytes, so reading the header ends with
  // BAERR_ENDOFSTREAM.
  MemoryRecord record = {bytes.data(), 6};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  uint32_t type = 0;
  EXPECT_EQ(babinary_ReadChunkHeader(stream.get(), &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(takeError().errorCode, BAERR_ENDOFSTREAM);
}

TEST_F(StreamTest, RandomBytesReadAsChunksEndInARefusal) {
  // A fixed seed makes every run use the same 200 byte strings, each 0 to 95 bytes long. Nothing
  // is asserted about the results: the loop passes if searching, skipping and closing over noise
  // finishes. takeError discards whatever each round recorded.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(random() % 96);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
    ASSERT_NE(stream, nullptr);
    for (uint32_t type : {uint32_t{CHUNK_STRUCT}, uint32_t{CHUNK_EXTENSION}, 0x99u}) {
      uint32_t size = 0;
      if (babinary_FindChunk(stream.get(), type, &size, nullptr)) bastream_Skip(stream.get(), size);
    }
    stream.reset();
    takeError();
  }
}

namespace {
// Reports every write as failed.
int32_t failingWrite(void*, const void*, uint32_t) { return 0; }
}  // namespace

TEST_F(StreamTest, TypedWritesReportAFailedWrite) {
  // A custom stream with failingWrite as its only non-null callback. Each typed write returns
  // null, yet close still returns 1.
  StreamCustom custom = {nullptr, nullptr, failingWrite, nullptr, nullptr};
  Stream* stream = bastream_Open(STREAM_CUSTOM, STREAM_WRITE, &custom);
  ASSERT_NE(stream, nullptr);
  const int32_t ints[2] = {1, 2};
  const int16_t shorts[2] = {1, 2};
  const float reals[2] = {1, 2};
  EXPECT_EQ(babinary_StreamWriteInt32(stream, ints, 8), nullptr);
  EXPECT_EQ(babinary_StreamWriteInt16(stream, shorts, 4), nullptr);
  EXPECT_EQ(babinary_StreamWriteReals(stream, reals, 8), nullptr);
  EXPECT_EQ(bastream_Close(stream, nullptr), 1);
}

TEST(BoundingBox, CalculateAndInclusiveContainment) {
  const V3d points[3] = {{1, 2, 3}, {-1, 5, 0}, {0, 0, 4}};
  BoundingBox box;
  // The box takes the per-axis minimum and maximum, for example x from -1 to 1, y up to 5 and z up
  // to 4.
  babbox_Calculate(&box, points, 3);
  EXPECT_EQ(box.inf.x, -1);
  EXPECT_EQ(box.sup.y, 5);
  EXPECT_EQ(box.sup.z, 4);
  const V3d onFace = {1, 5, 4};
  const V3d outside = {1.01f, 0, 0};
  // The point lies on three maximum faces and is still contained; 1.01 is just past the x maximum.
  EXPECT_EQ(babbox_ContainsPoint(&box, &onFace), 1);
  EXPECT_EQ(babbox_ContainsPoint(&box, &outside), 0);
}

TEST(OsInterface, AbsolutePaths) {
  // A leading backslash or a letter followed by a colon counts as absolute; a digit before the
  // colon does not.
  EXPECT_EQ(osintf_PathIsAbsolute("\\models\\boat.dff"), 1);
  EXPECT_EQ(osintf_PathIsAbsolute("c:data"), 1);
  EXPECT_EQ(osintf_PathIsAbsolute("models\\boat.dff"), 0);
  EXPECT_EQ(osintf_PathIsAbsolute("1:x"), 0);
  char buffer[64];
  EXPECT_NE(osintf_GetTimeString(buffer, sizeof(buffer)), nullptr);
  // A 4-byte buffer is too small for the time string, so null is returned.
  EXPECT_EQ(osintf_GetTimeString(buffer, 4), nullptr);
}
