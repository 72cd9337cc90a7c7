// A recording stand-in for the rendering driver and an engine session over it:
// tests start the engine on it headless and read back the requests it saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bastream.h"
#include "facet/owners.h"

struct RecordingDriver {
  // What happened, in order: "req N" for device requests, and whatever test
  // plugins add.
  std::vector<std::string> trace;
  DeviceBlock block = {};
  bool failOpen = false;
  bool failStart = false;
  bool answerSubSystems = false;  // the driver handles requests 13-18 itself
  int32_t beginUpdates = 0;
  int32_t endUpdates = 0;
  // Standard functions a test serves (set before the engine opens); camera begin and end
  // update count the calls unless a test serves them.
  StandardFunction standards[STD_FUNCTIONCOUNT] = {};

  RecordingDriver();
  ~RecordingDriver();
  std::vector<int> requests() const;

  static RecordingDriver* current;
};

// Init, open and start over a fresh recording driver; the reverse on exit.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Between init and open, for tests that register plugins first.
  virtual void beforeOpen() {}
  // The memory functions the engine is initialised with; null: the runtime library's.
  virtual const MemoryFunctions* memoryFunctions() const { return nullptr; }

  RecordingDriver driver;
  int windowStandIn = 0;
};

// Engine memory functions over the runtime library's that fail on request: after
// FailAllocationAfter(n), n more allocations (malloc, realloc or calloc) succeed and the next
// one returns null; after that all succeed again.
extern const MemoryFunctions failingMemory;
void FailAllocationAfter(int successes);

// An engine session over failingMemory.
class OutOfMemoryEngineTest : public EngineTest {
 protected:
  const MemoryFunctions* memoryFunctions() const override { return &failingMemory; }
};

// The pending error, read and cleared.
ErrorRecord takeError();

// Little-endian writers for hand-made stream fixtures.
void putU32(std::vector<uint8_t>& out, uint32_t value);
void putF32(std::vector<uint8_t>& out, float value);
// Readers and a writer of the same fields at a byte offset (the machine's order).
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset);
V3d v3At(const std::vector<uint8_t>& bytes, size_t offset);
void setWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word);
// A chunk header of this library's version.
void putChunkHeader(std::vector<uint8_t>& out, uint32_t type, uint32_t size);
// Closes a memory write stream and returns what it holds.
std::vector<uint8_t> closedStreamBytes(Stream* out);

// What a writer puts into a memory stream.
std::vector<uint8_t> written(const std::function<bool(Stream*)>& write);
// Runs a reader over bytes held in a memory stream.
template <typename T>
T readBytes(std::vector<uint8_t>& bytes, T (*read)(Stream*)) {
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  T result = read(stream);
  bastream_Close(stream, nullptr);
  return result;
}

// A fresh temporary folder, removed with its files at destruction; path is empty when none
// could be made.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path;
};

uint32_t getU32(const std::vector<uint8_t>& bytes, size_t at);
void setU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
void setF32(std::vector<uint8_t>& bytes, size_t at, float value);
