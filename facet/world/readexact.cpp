#include "facet/core/bamemory.h"
#include "facet/world/readexact_internal.h"

namespace world {

ChunkBody::ChunkBody(Stream* stream, uint32_t length) {
  constexpr uint32_t FIRST_STEP = 1u << 16;
  uint32_t have = 0;
  uint32_t room = 0;
  while (have < length) {
    // Double what was read so far, so the memory never runs far ahead of the bytes.
    uint32_t grown = room == 0 ? FIRST_STEP : room;
    grown = length - room < grown ? length : room + grown;
    auto* bigger = static_cast<uint8_t*>(bamemory_Realloc(bytes_, grown));
    if (bigger == nullptr) {
      baerr_Record(PLUGIN_ID_CORE, baerr_ErrorCode(BAERR_NOMEM, grown));
      return;
    }
    bytes_ = bigger;
    room = grown;
    if (!readExact(stream, bytes_ + have, room - have)) return;
    have = room;
  }
  record_ = {bytes_, length};
  body_ = bastream_Open(STREAM_MEMORY, STREAM_READ, &record_);
}

ChunkBody::~ChunkBody() {
  if (body_ != nullptr) bastream_Close(body_, nullptr);
  if (bytes_ != nullptr) bamemory_Free(bytes_);
}

}  // namespace world
