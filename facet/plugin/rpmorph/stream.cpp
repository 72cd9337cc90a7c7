// The geometry's stream entry: the interpolator count, then each interpolator
// as 20 little-endian bytes (flags, start, end, time, next index).
#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rpmorph/rpmorph_internal.h"

namespace {

constexpr int32_t COUNT_SIZE = 4;

void putU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getU32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

float bitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

Stream* fail(int32_t pluginID, int32_t code) {
  baerr_Record(pluginID, code);
  return nullptr;
}

// One record, whole, or failure. A link outside the array and a time that is
// not above 0 are refused: the add-time loop follows both.
bool readRecord(Stream* stream, int32_t count, MorphInterpolator& entry) {
  uint8_t record[MORPH_RECORD_SIZE];
  if (bastream_Read(stream, record, sizeof(record)) != sizeof(record)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return false;
  }
  const float time = bitsFloat(getU32(record + 12));
  const auto next = static_cast<int32_t>(getU32(record + 16));
  if (!(time > 0.0f) || next < 0 || next >= count) {
    baerr_Record(PLUGIN_ID_MORPH, BAERR_INVALIDPARAM);
    return false;
  }
  entry = {getU32(record), static_cast<uint16_t>(getU32(record + 4)), static_cast<uint16_t>(getU32(record + 8)), time,
           1.0f / time, next};
  return true;
}

// The records are read into an array that grows as they arrive, so that a
// count only the entry's length vouches for costs no more memory than the
// stream holds. Null (the array freed) on failure.
MorphInterpolator* readRecords(Stream* stream, int32_t count) {
  MorphInterpolator* entries = nullptr;
  int32_t capacity = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i == capacity) {
      capacity = std::min(count, capacity == 0 ? 64 : capacity * 2);
      auto* grown =
          static_cast<MorphInterpolator*>(bamemory_Realloc(entries, static_cast<size_t>(capacity) * sizeof(*entries)));
      if (grown == nullptr) {
        bamemory_Free(entries);
        baerr_Record(PLUGIN_ID_MORPH, baerr_ErrorCode(BAERR_NOMEM, capacity));
        return nullptr;
      }
      entries = grown;
    }
    if (!readRecord(stream, count, entries[i])) {
      bamemory_Free(entries);
      return nullptr;
    }
  }
  return entries;
}

}  // namespace

int32_t rpmorph_GeometryStreamGetSize(const void* geometry, int32_t, int32_t) {
  return COUNT_SIZE + MORPH_RECORD_SIZE * morph::geometryExt(static_cast<const Geometry*>(geometry))->numInterpolators;
}

Stream* rpmorph_GeometryStreamWrite(Stream* stream, int32_t, const void* geometry, int32_t, int32_t) {
  const morph::GeometryExt* ext = morph::geometryExt(static_cast<const Geometry*>(geometry));
  uint8_t count[COUNT_SIZE];
  putU32(count, static_cast<uint32_t>(ext->numInterpolators));
  if (bastream_Write(stream, count, sizeof(count)) == nullptr) return nullptr;
  for (int32_t i = 0; i < ext->numInterpolators; ++i) {
    const MorphInterpolator& entry = ext->interpolators[i];
    uint8_t record[MORPH_RECORD_SIZE];
    putU32(record, entry.flags);
    putU32(record + 4, entry.startMorphTarget);
    putU32(record + 8, entry.endMorphTarget);
    putU32(record + 12, floatBits(entry.time));
    putU32(record + 16, static_cast<uint32_t>(entry.next));
    if (bastream_Write(stream, record, sizeof(record)) == nullptr) return nullptr;
  }
  return stream;
}

Stream* rpmorph_GeometryStreamRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  if (length < COUNT_SIZE) return fail(PLUGIN_ID_CORE, BAERR_READ);
  uint8_t head[COUNT_SIZE];
  if (bastream_Read(stream, head, sizeof(head)) != sizeof(head)) return fail(PLUGIN_ID_CORE, BAERR_READ);
  const auto count = static_cast<int32_t>(getU32(head));
  int32_t used = COUNT_SIZE;
  if (count >= 1) {
    // The entry must hold the count's records.
    if (count > (length - COUNT_SIZE) / MORPH_RECORD_SIZE) return fail(PLUGIN_ID_CORE, BAERR_READ);
    MorphInterpolator* entries = readRecords(stream, count);
    if (entries == nullptr) return nullptr;
    auto* geometry = static_cast<Geometry*>(object);
    rpmorph_GeometryExtDestructor(geometry, 0, 0);
    morph::GeometryExt* ext = morph::geometryExt(geometry);
    ext->interpolators = entries;
    ext->numInterpolators = count;
    used += MORPH_RECORD_SIZE * count;
  }
  // Whatever else the entry holds is not ours to read.
  return bastream_Skip(stream, static_cast<uint32_t>(length - used));
}
