#include <algorithm>
#include <cstdio>

#include "facet/core/badevice.h"
#include "facet/core/bafsys_internal.h"
#include "facet/core/bamemory.h"
#include "facet/world/readexact_internal.h"

namespace world {

namespace {

// Bytes left in a file stream from where it stands, and where it stands when the runtime
// library's table tells it at no cost; -1 when the file cannot tell.
int64_t FileBytesLeft(Stream* stream, int64_t* at) {
  // A file the stream opened by name for reading knows where it stands; its size is asked once.
  if (stream->type == STREAM_FILENAME && stream->fileAt >= 0) {
    if (stream->fileSize < 0) stream->fileSize = bafsys_FileSize(stream->file);
    if (stream->fileSize >= 0) {
      *at = stream->fileAt;
      return stream->fileSize >= stream->fileAt ? stream->fileSize - stream->fileAt : -1;
    }
  }
  const int64_t left = bafsys_BytesLeft(stream->file, at);
  if (left >= 0) return left;
  const FileFunctions& files = badevice_engineInstance->fileFuncs;
  const long here = files.tell(stream->file);
  if (here < 0 || files.seek(stream->file, 0, SEEK_END) != 0) return -1;
  const long end = files.tell(stream->file);
  if (files.seek(stream->file, here, SEEK_SET) != 0) return -1;
  return end >= here ? int64_t{end} - here : -1;
}

}  // namespace

ChunkBody::ChunkBody(Stream* stream, uint32_t length) : length_(length) {
  constexpr uint32_t FIRST_STEP = 1u << 16;
  if (const uint8_t* inPlace = bastream_TakeInPlace(stream, length)) {
    // The body is read where it lies.
    record_ = {const_cast<uint8_t*>(inPlace), length};
    body_ = bastream_Open(STREAM_MEMORY, STREAM_READ, &record_);
    return;
  }
  // A window onto a file holds what it has left; a file, what lies past where it stands.
  const bool inWindow = stream->type == STREAM_CUSTOM && stream->custom.read == readWindow &&
                        static_cast<const Window*>(stream->custom.data)->left >= length;
  int64_t start = -1;
  const bool inFile = (stream->type == STREAM_FILE || stream->type == STREAM_FILENAME) && length > FIRST_STEP &&
                      FileBytesLeft(stream, &start) >= int64_t{length};
  if (inWindow || inFile) {
    // The file holds the whole body: it is read where it lies, through a window.
    const bool byName = inFile && stream->type == STREAM_FILENAME && stream->access == STREAM_READ;
    window_ = {stream, length, byName ? start : -1};
    const StreamCustom window = {nullptr, readWindow, nullptr, skipWindow, &window_};
    body_ = bastream_Open(STREAM_CUSTOM, STREAM_READ, &window);
    return;
  }
  uint32_t room = 0;
  uint32_t have = 0;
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
  dropRest();
  if (body_ != nullptr) bastream_Close(body_, nullptr);
  if (bytes_ != nullptr) bamemory_Free(bytes_);
  // The source goes on after the body, as it does after a body read whole.
  if (window_.source != nullptr && window_.left > 0) bastream_Skip(window_.source, window_.left);
}

void ChunkBody::dropRest() const {
  if (rest_ != nullptr) bamemory_Free(rest_);
  rest_ = nullptr;
  restStart_ = 0;
  restSize_ = 0;
}

int64_t ChunkBody::fileAt() const {
  if (body_ == nullptr || window_.source == nullptr || window_.start < 0) return -1;
  return window_.start + (length_ - window_.left);
}

bool ChunkBody::peek(const FilePiece* pieces, int32_t count, bool withRest) const {
  dropRest();
  if (body_ == nullptr || window_.source == nullptr || window_.start < 0) return false;
  constexpr int32_t MOST_PIECES = 63;
  if (count < 0 || count > MOST_PIECES) return false;
  uint64_t total = 0;
  for (int32_t i = 0; i < count; ++i) total += pieces[i].bytes;
  if (total > window_.left) return false;
  const int64_t at = window_.start + (length_ - window_.left);
  // The rest is no larger than what the file's size, asked of the file, says is there.
  const int64_t size = window_.source->fileSize;
  const int64_t restAt = at + static_cast<int64_t>(total);
  const bool rest = withRest && size >= restAt && size - restAt <= REST_MOST;
  FilePiece all[MOST_PIECES + 1];
  std::copy(pieces, pieces + count, all);
  if (rest && size > restAt) {
    // The rest lies as far into a cache line as in the file, which the system copies faster.
    constexpr size_t LINE = 64;
    restSize_ = static_cast<size_t>(size - restAt);
    rest_ = static_cast<uint8_t*>(bamemory_Malloc(restSize_ + LINE - 1));
    if (rest_ == nullptr) restSize_ = 0;
    if (rest_ != nullptr) {
      restStart_ = (static_cast<uintptr_t>(restAt) - reinterpret_cast<uintptr_t>(rest_)) & (LINE - 1);
      all[count++] = {rest_ + restStart_, static_cast<uint32_t>(restSize_)};
    }
  }
  if (bafsys_ReadPiecesAt(window_.source->file, at, all, count) != static_cast<int64_t>(total + restSize_)) {
    dropRest();
    return false;
  }
  peeked_ = total;
  return true;
}

bool ChunkBody::take(uint32_t bytes) {
  if (rest_ == nullptr || bytes != peeked_) {
    dropRest();
    return bastream_Skip(body_, bytes) != nullptr;
  }
  // The window moves past the pieces with its file's stream, which reads the rest from memory.
  if (!bastream_HoldFileRest(window_.source, rest_, restSize_, bytes, restStart_)) {
    dropRest();
    return bastream_Skip(body_, bytes) != nullptr;
  }
  rest_ = nullptr;
  restStart_ = 0;
  restSize_ = 0;
  window_.left -= bytes;
  return true;
}

uint32_t ChunkBody::readWindow(void* data, void* buffer, uint32_t length) {
  auto* window = static_cast<Window*>(data);
  uint32_t take = length;
  if (take > window->left) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_ENDOFSTREAM);
    take = window->left;
  }
  const uint32_t got = take == 0 ? 0 : bastream_Read(window->source, buffer, take);
  window->left -= got;
  return got;
}

int32_t ChunkBody::skipWindow(void* data, uint32_t length) {
  auto* window = static_cast<Window*>(data);
  if (length > window->left) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_ENDOFSTREAM);
    return 0;
  }
  if (bastream_Skip(window->source, length) == nullptr) return 0;
  window->left -= length;
  return 1;
}

}  // namespace world
