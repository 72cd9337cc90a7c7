// The extension chunks of plugin data in streams: read, write, size, skip and the rights callback.
#include "facet/core/baplugin.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bastream.h"

// Puts the three stream callbacks on the plugin's existing entry and returns that entry's data
// offset. Returns -1 when the plugin was never added to this registry. A null writer or sizer
// drops the plugin from both sizing and writing.
int32_t batkbin_RegisterPluginStream(PluginRegistry* reg, uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                     PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB) {
  PluginEntry* entry = batkreg_FindEntry(reg, pluginID);
  if (entry == nullptr) return -1;
  entry->readCB = readCB;
  entry->writeCB = writeCB;
  entry->getSizeCB = getSizeCB;
  return entry->offset;
}

// The always callback runs at the end of each successful ReadDataChunks, even when the stream held
// no chunk for this plugin. Returns -1 for an unknown plugin.
int32_t batkbin_SetStreamAlwaysCallBack(PluginRegistry* reg, uint32_t pluginID,
                                        PluginDataChunkAlwaysCallBack alwaysCB) {
  PluginEntry* entry = batkreg_FindEntry(reg, pluginID);
  if (entry == nullptr) return -1;
  entry->alwaysCB = alwaysCB;
  return entry->offset;
}

// This callback is only invoked on request, through batkbin_InvokeRightsCallBack.
int32_t batkbin_SetStreamRightsCallBack(PluginRegistry* reg, uint32_t pluginID,
                                        PluginDataChunkRightsCallBack rightsCB) {
  PluginEntry* entry = batkreg_FindEntry(reg, pluginID);
  if (entry == nullptr) return -1;
  entry->rightsCB = rightsCB;
  return entry->offset;
}

// Walks the extension chunk one sub-chunk header at a time and hands each sub-chunk to the plugin
// whose ID equals its type. `remaining` counts the bytes left in the extension chunk. Every
// failure returns null and leaves the stream partway through the chunk.
const PluginRegistry* batkbin_ReadDataChunks(const PluginRegistry* reg, Stream* stream, void* object) {
  uint32_t remaining = 0;
  // If no extension chunk is found, the whole read fails.
  if (!babinary_FindChunk(stream, CHUNK_EXTENSION, &remaining, nullptr)) return nullptr;
  while (remaining > 0) {
    uint32_t type = 0;
    uint32_t length = 0;
    // A sub-chunk must fit in what is left of the extension chunk.
    if (remaining < CHUNK_HEADER_SIZE) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    if (!babinary_ReadChunkHeader(stream, &type, &length, nullptr, nullptr)) return nullptr;
    // The unsigned count stays in range because of the check above and the one below.
    remaining -= CHUNK_HEADER_SIZE;
    if (length > remaining) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    // Sub-chunks of unknown plugins, or of plugins that have no reader, are skipped by their
    // declared length, so the next header is read from the right place.
    const PluginEntry* entry = batkreg_FindEntry(reg, type);
    if (entry != nullptr && entry->readCB != nullptr) {
      // The reader receives the declared length and must consume exactly that much. A null result
      // stops the read, and the rest of the sub-chunks stay unread.
      if (entry->readCB(stream, static_cast<int32_t>(length), object, entry->offset, entry->size) == nullptr) {
        return nullptr;
      }
    } else if (bastream_Skip(stream, length) == nullptr) {
      return nullptr;
    }
    remaining -= length;
  }
  // Always callbacks run in registration order, and only after every sub-chunk has been read. The
  // first one that returns null fails the read.
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->alwaysCB != nullptr && entry->alwaysCB(object, entry->offset, entry->size) == nullptr) return nullptr;
  }
  return reg;
}

// Only plugins that can write count: a size without a writer would announce
// bytes that never come.
int32_t batkbin_GetDataChunksSize(const PluginRegistry* reg, const void* object) {
  int32_t total = 0;
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->getSizeCB == nullptr || entry->writeCB == nullptr) continue;
    const int32_t size = entry->getSizeCB(object, entry->offset, entry->size);
    // A size of zero or less means no chunk and no header. For example, plugins that report 12 and
    // 0 add 12 plus one header to the total.
    if (size > 0) total += size + static_cast<int32_t>(CHUNK_HEADER_SIZE);
  }
  return total;
}

const PluginRegistry* batkbin_WriteDataChunks(const PluginRegistry* reg, Stream* stream, const void* object) {
  // The extension header comes before the contents, so the total is computed first. Each sizer is
  // then called a second time in the loop below, and it must return the same value both times or
  // the written bytes will not match the header.
  const int32_t total = batkbin_GetDataChunksSize(reg, object);
  if (babinary_WriteChunkHeader(stream, CHUNK_EXTENSION, static_cast<uint32_t>(total), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr) {
    return nullptr;
  }
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->getSizeCB == nullptr || entry->writeCB == nullptr) continue;
    const int32_t size = entry->getSizeCB(object, entry->offset, entry->size);
    // This filter is the same as in GetDataChunksSize, so exactly the chunks that were counted get
    // written.
    if (size <= 0) continue;
    if (babinary_WriteChunkHeader(stream, entry->pluginID, static_cast<uint32_t>(size), LIBRARY_VERSION,
                                  LIBRARY_BUILD) == nullptr ||
        entry->writeCB(stream, size, object, entry->offset, entry->size) == nullptr) {
      return nullptr;
    }
  }
  return reg;
}

// Steps over every sub-chunk without calling any plugin; no reader or always callback runs.
const PluginRegistry* batkbin_SkipDataChunks(const PluginRegistry* reg, Stream* stream) {
  uint32_t remaining = 0;
  if (!babinary_FindChunk(stream, CHUNK_EXTENSION, &remaining, nullptr)) return nullptr;
  while (remaining > 0) {
    uint32_t length = 0;
    if (remaining < CHUNK_HEADER_SIZE || !babinary_ReadChunkHeader(stream, nullptr, &length, nullptr, nullptr)) {
      return nullptr;
    }
    remaining -= CHUNK_HEADER_SIZE;
    if (length > remaining) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    if (bastream_Skip(stream, length) == nullptr) return nullptr;
    remaining -= length;
  }
  return reg;
}

const PluginRegistry* batkbin_InvokeRightsCallBack(const PluginRegistry* reg, uint32_t pluginID, void* object,
                                                   uint32_t extraData) {
  const PluginEntry* entry = batkreg_FindEntry(reg, pluginID);
  if (entry == nullptr || entry->rightsCB == nullptr) return nullptr;
  // Returns null for an unknown plugin, for a plugin with no rights callback, or when the callback
  // returns null; otherwise returns the registry.
  return entry->rightsCB(object, entry->offset, entry->size, extraData) != nullptr ? reg : nullptr;
}
