/*
 * Implements the recording driver, the engine session fixture and the byte helpers declared beside
 * them. The driver's constructor makes itself current and hands the engine a getter for its block.
 * The block's system callback logs each request into the trace as "req N" and answers it from the
 * driver's flags and tables. The callbacks here reach the driver only through the static current
 * pointer, so one driver is live at a time. SetUp runs init, open and start, then clears the trace
 * and the pending error so a test sees only its own requests; TearDown reverses the steps. One
 * countdown, shared by three allocators, fails a chosen allocation.
 */
#include "facet/engine_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "temp_folder.h"

// Set by the constructor and cleared by the destructor; the callbacks below dereference it
// unchecked, so they may only run while a RecordingDriver exists.
RecordingDriver* RecordingDriver::current = nullptr;

namespace {

int32_t standardCameraBegin(void*, void*, int32_t) {
  ++RecordingDriver::current->beginUpdates;
  return 1;
}

int32_t standardCameraEnd(void*, void*, int32_t) {
  ++RecordingDriver::current->endUpdates;
  return 1;
}

// Logs the request before answering it. OPEN and START fail when the matching flag is set,
// REGISTER copies the driver's whole block into out, and any request not listed answers 0.
int32_t system(DeviceBlock*, int32_t request, void* out, void*, int32_t number) {
  RecordingDriver* d = RecordingDriver::current;
  d->trace.push_back("req " + std::to_string(request));
  switch (request) {
    case DEVICE_OPEN:
      return d->failOpen ? 0 : 1;
    case DEVICE_START:
      return d->failStart ? 0 : 1;
    case DEVICE_CLOSE:
    case DEVICE_STOP:
      return 1;
    case DEVICE_REGISTER:
      std::memcpy(out, &d->block, sizeof(DeviceBlock));
      return 1;
    // Clears the first number entries, installs the two counting camera functions, then lets every
    // entry a test set in standards replace them, bounded by both number and STD_FUNCTIONCOUNT.
    case DEVICE_STANDARDS: {
      auto* table = static_cast<StandardFunctions*>(out);
      for (int32_t i = 0; i < number; ++i) table->fn[i] = nullptr;
      table->fn[STD_CAMERABEGINUPDATE] = standardCameraBegin;
      table->fn[STD_CAMERAENDUPDATE] = standardCameraEnd;
      for (int32_t i = 0; i < number && i < STD_FUNCTIONCOUNT; ++i) {
        if (d->standards[i] != nullptr) table->fn[i] = d->standards[i];
      }
      return 1;
    }
    case DEVICE_GETNUMSUBSYSTEMS:
      // Answering 0 refuses the request; with answerSubSystems set, three subsystems are reported
      // through out.
      if (!d->answerSubSystems) return 0;
      *static_cast<int32_t*>(out) = 3;
      return 1;
    default:
      return 0;
  }
}

DeviceBlock* getBlock() { return &RecordingDriver::current->block; }

// Allocations still allowed before the forced failure; any negative value forces none.
int allocationsBeforeFailure = -1;

// True when this allocation is the one asked to fail.
bool failNow() {
  if (allocationsBeforeFailure < 0) return false;
  // Post-decrement: from 2 the calls see 2, 1 and 0, so the third fails; the counter then sits at
  // -1, and every later call succeeds.
  return allocationsBeforeFailure-- == 0;
}

void* failingMalloc(size_t size) { return failNow() ? nullptr : std::malloc(size); }
void* failingRealloc(void* block, size_t size) { return failNow() ? nullptr : std::realloc(block, size); }
void* failingCalloc(size_t count, size_t size) { return failNow() ? nullptr : std::calloc(count, size); }

}  // namespace

// Becomes current first, because getBlock, registered last, reaches the block through current.
RecordingDriver::RecordingDriver() {
  current = this;
  block.gammaCorrection = 1.0f;
  block.system = system;
  block.zBufferNear = 0.0f;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(getBlock);
}

// Removes the getter before current goes null, so it is never left reading through a null driver.
RecordingDriver::~RecordingDriver() {
  badevice_SetDriver(nullptr);
  current = nullptr;
}

// Only trace entries starting with "req " are parsed, so entries added by test plugins are
// skipped; for "req 7", substr(4) gives "7".
std::vector<int> RecordingDriver::requests() const {
  std::vector<int> out;
  for (const std::string& t : trace) {
    if (t.rfind("req ", 0) == 0) out.push_back(std::stoi(t.substr(4)));
  }
  return out;
}

// Fields in the order malloc, free, realloc, calloc. Free is the plain runtime one, so it never
// fails and never moves the countdown.
const MemoryFunctions failingMemory = {failingMalloc, std::free, failingRealloc, failingCalloc};

void FailAllocationAfter(int successes) { allocationsBeforeFailure = successes; }

ErrorRecord takeError() {
  ErrorRecord e;
  baerr_ErrorGet(&e);
  return e;
}

void EngineTest::SetUp() {
  // Clears an error or countdown left by an earlier test before init, so neither leaks into this
  // one.
  takeError();
  FailAllocationAfter(-1);
  ASSERT_EQ(badevice_EngineInit(memoryFunctions(), 0, 0x10000), 1);
  beforeOpen();
  ASSERT_EQ(badevice_EngineOpen(&windowStandIn), 1);
  ASSERT_EQ(badevice_EngineStart(), 1);
  // Drops the requests made by init, open and start, so requests() begins at the test's first
  // request.
  driver.trace.clear();
  takeError();
}

void EngineTest::TearDown() {
  EXPECT_EQ(badevice_EngineStop(), 1);
  EXPECT_EQ(badevice_EngineClose(), 1);
  EXPECT_EQ(badevice_EngineTerm(), 1);
  // Reset after the engine is down, so a countdown that was never reached cannot fail the next
  // test's init.
  FailAllocationAfter(-1);
  takeError();
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
  // Least significant byte first: 0x11223344 pushes 44, 33, 22, 11.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putF32(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  putU32(out, bits);
}

// Uses host byte order, unlike getU32, which always decodes little-endian.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t word;
  std::memcpy(&word, bytes.data() + offset, sizeof word);
  return word;
}

V3d v3At(const std::vector<uint8_t>& bytes, size_t offset) {
  V3d v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

void setWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word) { std::memcpy(bytes.data() + offset, &word, sizeof word); }

void putChunkHeader(std::vector<uint8_t>& out, uint32_t type, uint32_t size) {
  putU32(out, type);
  putU32(out, size);
  putU32(out, babinary_MakeLibraryStamp(LIBRARY_VERSION, LIBRARY_BUILD));
}

// The stream's buffer is copied out and then freed with the engine allocator, so the caller holds
// only the vector.
std::vector<uint8_t> closedStreamBytes(Stream* out) {
  MemoryRecord record = {};
  bastream_Close(out, &record);
  std::vector<uint8_t> bytes(record.start, record.start + record.length);
  bamemory_Free(record.start);
  return bytes;
}

std::vector<uint8_t> written(const std::function<bool(Stream*)>& write) {
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  const bool ok = write(stream);
  EXPECT_TRUE(ok) << "the writer failed";
  return closedStreamBytes(stream);
}

uint32_t getU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  // at() throws when any of the four bytes lies past the end, where wordAt would read out of
  // bounds.
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes.at(at + static_cast<size_t>(i))} << (8 * i);
  return v;
}

void setU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

void setF32(std::vector<uint8_t>& bytes, size_t at, float value) {
  uint32_t v;
  std::memcpy(&v, &value, 4);
  setU32(bytes, at, v);
}

TempFolder::TempFolder() : path(MakeTempFolder("tidewake")) {}

TempFolder::~TempFolder() {
  // An empty path means no folder was made, so there is nothing to remove.
  if (!path.empty()) std::filesystem::remove_all(path);
}
