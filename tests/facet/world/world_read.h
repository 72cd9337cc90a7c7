// A world chunk read from bytes that begin with its header, as the world tests and
// the world fuzz target read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/world/babinwor.h"

// Null when the bytes hold no world chunk or the reader refused it.
inline World* readWorldBytes(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  uint32_t length = 0;
  World* world = babinary_FindChunk(in, CHUNK_WORLD, &length, nullptr) ? babinwor_StreamRead(in, length) : nullptr;
  bastream_Close(in, nullptr);
  return world;
}
