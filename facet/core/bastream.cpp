#include "facet/core/bastream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bafsys_internal.h"

namespace {

struct StreamGlobals {
  FreeList* streamFreeList;
};

int32_t moduleOffset = -1;

StreamGlobals* globals() { return badevice_Globals<StreamGlobals>(moduleOffset); }

const FileFunctions& files() { return badevice_engineInstance->fileFuncs; }

constexpr uint32_t MEMORY_GROWTH = 512;

// Reads and skips of bytes in memory: past the end, what is left and the end of the stream.
uint32_t readMemory(StreamMemory& m, void* buffer, uint32_t length) {
  const size_t left = m.size > m.position ? m.size - m.position : 0;
  if (length > left) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_ENDOFSTREAM);
    length = static_cast<uint32_t>(left);
  }
  if (length != 0) std::memcpy(buffer, m.data + m.position, length);
  m.position += length;
  return length;
}

bool skipMemory(StreamMemory& m, uint32_t length) {
  if (length > m.size - m.position) {
    m.position = m.size;
    baerr_Record(PLUGIN_ID_CORE, BAERR_ENDOFSTREAM);
    return false;
  }
  m.position += length;
  return true;
}

}  // namespace

void* bastream_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  globals()->streamFreeList = bamemory_FreeListCreate(sizeof(Stream), 10, alignof(Stream));
  return globals()->streamFreeList != nullptr ? instance : nullptr;
}

void* bastream_ModuleClose(void* instance, int32_t, int32_t) {
  if (globals()->streamFreeList != nullptr) bamemory_FreeListDestroy(globals()->streamFreeList);
  globals()->streamFreeList = nullptr;
  return instance;
}

Stream* bastream_Initialize(Stream* stream, uint32_t owned, uint32_t type, uint32_t access, const void* data) {
  std::memset(stream, 0, sizeof(*stream));
  stream->type = type;
  stream->access = access;
  stream->owned = owned;
  stream->fileAt = stream->fileSize = -1;
  switch (type) {
    case STREAM_FILE:
      stream->file = const_cast<void*>(data);
      if (data == nullptr || files().tell(stream->file) == -1) return nullptr;
      return stream;
    case STREAM_FILENAME: {
      const char* mode = access == STREAM_READ ? "rb" : access == STREAM_WRITE ? "wb" : access == STREAM_APPEND ? "ab"
                                                                                                                : nullptr;
      if (mode == nullptr) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_STREAMACCESS);
        return nullptr;
      }
      stream->file = data != nullptr ? files().open(static_cast<const char*>(data), mode) : nullptr;
      if (stream->file == nullptr) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_FILENOTOPEN);
        return nullptr;
      }
      if (access == STREAM_READ) {
        stream->fileAt = 0;
        stream->fileSize = bafsys_StartReading(stream->file, &stream->fileBuffer);
      }
      return stream;
    }
    case STREAM_MEMORY: {
      const auto* record = static_cast<const MemoryRecord*>(data);
      if (access == STREAM_WRITE) return stream;
      if (access != STREAM_READ && access != STREAM_APPEND) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_STREAMACCESS);
        return nullptr;
      }
      if (record == nullptr) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
        return nullptr;
      }
      stream->memory.data = record->start;
      stream->memory.size = record->length;
      stream->memory.position = access == STREAM_APPEND ? record->length : 0;
      return stream;
    }
    case STREAM_CUSTOM:
      if (data == nullptr) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
        return nullptr;
      }
      stream->custom = *static_cast<const StreamCustom*>(data);
      return stream;
    default:
      baerr_Record(PLUGIN_ID_CORE, BAERR_STREAMTYPE);
      return nullptr;
  }
}

Stream* bastream_Open(uint32_t type, uint32_t access, const void* data) {
  auto* stream = static_cast<Stream*>(badevice_FreeListAlloc(globals()->streamFreeList));
  if (stream == nullptr) return nullptr;
  if (bastream_Initialize(stream, 1, type, access, data) == nullptr) {
    badevice_FreeListFree(globals()->streamFreeList, stream);
    return nullptr;
  }
  return stream;
}

int32_t bastream_Close(Stream* stream, void* data) {
  int32_t result = 1;
  switch (stream->type) {
    case STREAM_FILE:
      break;
    case STREAM_FILENAME:
      if (stream->held.data != nullptr) bamemory_Free(stream->held.data);
      // Buffered bytes that cannot be written fail the close: the file is not whole.
      if (files().close(stream->file) != 0) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_WRITE);
        result = 0;
      }
      std::free(stream->fileBuffer);
      break;
    case STREAM_MEMORY:
      if (stream->access != STREAM_READ && data != nullptr) {
        auto* record = static_cast<MemoryRecord*>(data);
        record->start = stream->memory.data;
        record->length = static_cast<uint32_t>(stream->memory.position);
      }
      break;
    case STREAM_CUSTOM:
      if (stream->custom.close != nullptr) stream->custom.close(stream->custom.data);
      break;
    default:
      baerr_Record(PLUGIN_ID_CORE, BAERR_STREAMTYPE);
      return 0;
  }
  if (stream->owned) badevice_FreeListFree(globals()->streamFreeList, stream);
  return result;
}

uint32_t bastream_Read(Stream* stream, void* buffer, uint32_t length) {
  switch (stream->type) {
    case STREAM_FILE:
    case STREAM_FILENAME: {
      if (stream->held.data != nullptr) {
        const uint32_t got = readMemory(stream->held, buffer, length);
        stream->fileAt += got;
        return got;
      }
      const auto got = static_cast<uint32_t>(files().read(buffer, 1, length, stream->file));
      if (stream->fileAt >= 0) stream->fileAt += got;
      if (got < length) baerr_Record(PLUGIN_ID_CORE, files().eof(stream->file) ? int32_t{BAERR_ENDOFSTREAM} : int32_t{BAERR_READ});
      return got;
    }
    case STREAM_MEMORY:
      return readMemory(stream->memory, buffer, length);
    case STREAM_CUSTOM:
      return stream->custom.read != nullptr ? stream->custom.read(stream->custom.data, buffer, length) : 0;
    default:
      baerr_Record(PLUGIN_ID_CORE, BAERR_STREAMTYPE);
      return 0;
  }
}

Stream* bastream_Write(Stream* stream, const void* buffer, uint32_t length) {
  switch (stream->type) {
    case STREAM_FILE:
    case STREAM_FILENAME:
      if (files().write(buffer, 1, length, stream->file) != length) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_WRITE);
        return nullptr;
      }
      return stream;
    case STREAM_MEMORY: {
      StreamMemory& m = stream->memory;
      if (m.data == nullptr) {
        m.data = static_cast<uint8_t*>(bamemory_Malloc(MEMORY_GROWTH));
        if (m.data == nullptr) {
          baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
          return nullptr;
        }
        m.size = MEMORY_GROWTH;
      }
      if (m.size - m.position < length) {
        // Grown by half again at least, so that many small writes copy each byte a few times only.
        const size_t grown = m.size + std::max<size_t>({length, m.size / 2, MEMORY_GROWTH});
        auto* data = static_cast<uint8_t*>(bamemory_Realloc(m.data, grown));
        if (data == nullptr) {
          baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
          return nullptr;
        }
        m.data = data;
        m.size = grown;
      }
      if (length != 0) std::memcpy(m.data + m.position, buffer, length);
      m.position += length;
      return stream;
    }
    case STREAM_CUSTOM:
      return stream->custom.write != nullptr && stream->custom.write(stream->custom.data, buffer, length) > 0 ? stream
                                                                                                             : nullptr;
    default:
      baerr_Record(PLUGIN_ID_CORE, BAERR_STREAMTYPE);
      return nullptr;
  }
}

Stream* bastream_Skip(Stream* stream, uint32_t length) {
  if (length == 0) return stream;
  switch (stream->type) {
    case STREAM_FILE:
    case STREAM_FILENAME:
      if (stream->held.data != nullptr) {
        const size_t from = stream->held.position;
        const bool skipped = skipMemory(stream->held, length);
        stream->fileAt += static_cast<int64_t>(stream->held.position - from);
        return skipped ? stream : nullptr;
      }
      if (files().seek(stream->file, static_cast<long>(length), 1) != 0) {
        if (files().eof(stream->file)) baerr_Record(PLUGIN_ID_CORE, BAERR_ENDOFSTREAM);
        // Where a failed seek leaves the file is not known.
        stream->fileAt = -1;
        return nullptr;
      }
      if (stream->fileAt >= 0) stream->fileAt += length;
      return stream;
    case STREAM_MEMORY:
      return skipMemory(stream->memory, length) ? stream : nullptr;
    case STREAM_CUSTOM:
      return stream->custom.skip != nullptr && stream->custom.skip(stream->custom.data, length) > 0 ? stream : nullptr;
    default:
      baerr_Record(PLUGIN_ID_CORE, BAERR_STREAMTYPE);
      return nullptr;
  }
}

bool bastream_HoldFileRest(Stream* stream, uint8_t* rest, size_t size, uint32_t skip, size_t start) {
  if (stream->type != STREAM_FILENAME || stream->access != STREAM_READ || stream->fileAt < 0 ||
      stream->held.data != nullptr || rest == nullptr) {
    return false;
  }
  stream->held = {start, start + size, rest};
  stream->fileAt += skip;
  return true;
}

const uint8_t* bastream_TakeInPlace(Stream* stream, uint32_t length) {
  StreamMemory* m = nullptr;
  if (stream->type == STREAM_MEMORY && stream->access == STREAM_READ) m = &stream->memory;
  if (stream->type == STREAM_FILENAME && stream->held.data != nullptr) m = &stream->held;
  if (m == nullptr || m->position > m->size || m->size - m->position < length) return nullptr;
  const uint8_t* at = m->data + m->position;
  m->position += length;
  if (stream->type == STREAM_FILENAME) stream->fileAt += length;
  return at;
}

const int32_t bastream_GlobalsSize = sizeof(StreamGlobals);
