// A geometry chunk read from bytes that begin with its header, as the geometry tests and fuzz
// targets read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/world/bageomet.h"

// Null when the bytes hold no geometry chunk or the reader refused it.
inline Geometry* readGeometryBytes(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  if (in == nullptr) return nullptr;
  Geometry* geometry = babinary_FindChunk(in, CHUNK_GEOMETRY, nullptr, nullptr) ? bageomet_StreamRead(in) : nullptr;
  bastream_Close(in, nullptr);
  return geometry;
}
