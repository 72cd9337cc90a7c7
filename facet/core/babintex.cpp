// Texture streams: string chunks, texture references (chunk 6) and dictionaries of native
// textures (chunk 0x16), whose pixels the driver reads and writes.
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"

namespace {

// Written above the sixteen filter and addressing bits. On read, a set bit turns automatic
// mipmapping off while a mip filter loads the texture.
constexpr uint32_t BIT_NO_AUTOMIPMAP = 0x10000;  // the texture's raster lacks automatic mip levels

bool versionInRange(uint32_t version) { return version >= LIBRARY_OLDEST_READ && version <= LIBRARY_VERSION; }

Stream* writeHeader(Stream* stream, uint32_t type, uint32_t length) {
  return babinary_WriteChunkHeader(stream, type, length, LIBRARY_VERSION, LIBRARY_BUILD);
}

Stream* writeU32(Stream* stream, uint32_t value) {
  const auto word = static_cast<int32_t>(value);
  return babinary_StreamWriteInt32(stream, &word, 4);
}

// The first word of the struct chunk that comes next; the rest of the chunk is skipped.
bool readStructWord(Stream* stream, uint32_t* word, uint32_t* length) {
  uint32_t size = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &size, nullptr)) return false;
  int32_t value = 0;
  // A struct chunk too short to hold the word is recorded as a read error. Extra bytes are skipped
  // so the stream ends after the chunk, and length receives the whole chunk size.
  if (size < 4 || babinary_StreamReadInt32(stream, &value, 4) == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return false;
  }
  if (size > 4 && bastream_Skip(stream, size - 4) == nullptr) return false;
  *word = static_cast<uint32_t>(value);
  if (length != nullptr) *length = size;
  return true;
}

// The stored V nibble 0 means V as U.
uint32_t withAddressV(uint32_t word) {
  // For example, 0x0302 has a zero V nibble and becomes 0x3302, while 0x1302 keeps its V of 1.
  if ((word & 0xF000) == 0) word |= (word & 0x0F00) << 4;
  return word;
}

int32_t nativeSize(const Texture* texture) {
  // The size comes from the driver's native-texture-size standard function; a missing function or
  // a failed call gives -1.
  const StandardFunction size = badevice_engineInstance->stdFunc.fn[STD_NATIVETEXTURESIZE];
  int32_t bytes = 0;
  if (size == nullptr || !size(&bytes, const_cast<Texture*>(texture), 0)) return -1;
  return bytes;
}

Texture* textureOf(LLLink* link) { return lllist_Owner<Texture>(link, offsetof(Texture, dictionaryLink)); }

}  // namespace

uint32_t babintex_StringStreamGetSize(const char* string) {
  const size_t length = string != nullptr ? std::strlen(string) : 0;
  // Counts the terminator and rounds up to a multiple of four: null or empty gives 4, "abc" gives
  // 4 and "abcd" gives 8, so at least one zero byte always follows the text.
  return static_cast<uint32_t>((length + 4) & ~size_t{3});
}

const char* babintex_StringStreamWrite(const char* string, Stream* stream) {
  // A null string is written as an empty one: a single chunk of four zero bytes.
  const char* text = string != nullptr ? string : "";
  const uint32_t size = babintex_StringStreamGetSize(text);
  const uint32_t length = static_cast<uint32_t>(std::strlen(text));
  static const uint8_t zeros[4] = {};
  if (writeHeader(stream, CHUNK_STRING, size) == nullptr || bastream_Write(stream, text, length) == nullptr ||
      bastream_Write(stream, zeros, size - length) == nullptr) {
    return nullptr;
  }
  return string;
}

char* babintex_StringStreamRead(char* buffer, uint32_t size, Stream* stream) {
  uint32_t type = 0, length = 0, version = 0;
  while (true) {
    // Walks chunk headers until it meets a string or Unicode string chunk, skipping the others by
    // length. Every header met, skipped or not, must pass the version check.
    if (!babinary_ReadChunkHeader(stream, &type, &length, &version, nullptr)) return nullptr;
    if (!versionInRange(version)) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_BADVERSION);
      return nullptr;
    }
    if (type == CHUNK_STRING || type == CHUNK_UNICODESTRING) break;
    if (bastream_Skip(stream, length) == nullptr) return nullptr;
  }
  const bool wide = type == CHUNK_UNICODESTRING;
  // A Unicode chunk stores two bytes per character, and only the first byte of each pair is kept.
  const uint32_t characters = wide ? length / 2 : length;
  char* allocated = nullptr;
  // With no buffer, one is allocated from bamemory_Malloc to fit every character plus the
  // terminator, and the caller then owns it.
  if (buffer == nullptr) {
    size = characters + 1;
    allocated = static_cast<char*>(bamemory_Malloc(size));
    if (allocated == nullptr) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
      return nullptr;
    }
    buffer = allocated;
  }
  // A caller buffer of size zero cannot hold even the terminator, so the call fails before reading
  // the chunk body.
  if (size == 0) return nullptr;
  // Characters past the buffer are read and dropped, so the stream ends up after the chunk.
  const uint32_t piece = wide ? 128 : 64;
  uint8_t bytes[128];
  uint32_t kept = 0;
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = length - done < piece ? length - done : piece;
    if (bastream_Read(stream, bytes, n) != n) {
      bamemory_Free(allocated);
      return nullptr;
    }
    for (uint32_t i = 0; i < n; i += wide ? 2 : 1) {
      // One slot is kept for the terminator: with size 4, "hello" comes back as "hel".
      if (kept + 1 < size) buffer[kept++] = static_cast<char>(bytes[i]);
    }
    done += n;
  }
  buffer[kept] = '\0';
  return buffer;
}

TextureStreamSettings* babintex_ReadTextureSettings(Stream* stream, TextureStreamSettings* settings,
                                                   uint32_t* chunkSize) {
  uint32_t word = 0;
  if (!readStructWord(stream, &word, chunkSize)) return nullptr;
  // The filter is the low byte, U addressing is bits 8 to 11 and V is bits 12 to 15. chunkSize
  // receives the struct chunk's length.
  word = withAddressV(word);
  settings->filter = word & 0xFF;
  settings->addressingU = (word >> 8) & 0xF;
  settings->addressingV = (word >> 12) & 0xF;
  return settings;
}

uint32_t babintex_TextureStreamGetSize(const Texture* texture) {
  // The constant 52 and the three variable parts must stay in step with the bytes
  // TextureStreamWrite emits after the texture header.
  return babintex_StringStreamGetSize(texture->name) + babintex_StringStreamGetSize(texture->mask) + 52 +
         static_cast<uint32_t>(batkbin_GetDataChunksSize(batextur_GetRegistry(), texture));
}

const Texture* babintex_TextureStreamWrite(const Texture* texture, Stream* stream) {
  uint32_t word = texture->filterAddressing & 0xFFFF;
  if (texture->raster != nullptr && (texture->raster->format & (RASTER_AUTOMIPMAP >> 8)) == 0) {
    word |= BIT_NO_AUTOMIPMAP;
  }
  // The names come from their 32-byte fields, the padding zeros whatever the field held before.
  char name[TEXTURE_NAME_SIZE] = {}, mask[TEXTURE_NAME_SIZE] = {};
  std::memcpy(name, texture->name, strnlen(texture->name, sizeof name - 1));
  std::memcpy(mask, texture->mask, strnlen(texture->mask, sizeof mask - 1));
  const uint32_t nameSize = babintex_StringStreamGetSize(name);
  const uint32_t maskSize = babintex_StringStreamGetSize(mask);
  // Writes the texture header, then a struct holding the flags word, then name and mask as string
  // chunks, then plugin data. The first failing step stops the chain and leaves a partial chunk in
  // the stream.
  if (writeHeader(stream, CHUNK_TEXTURE, babintex_TextureStreamGetSize(texture)) == nullptr ||
      writeHeader(stream, CHUNK_STRUCT, 4) == nullptr || writeU32(stream, word) == nullptr ||
      writeHeader(stream, CHUNK_STRING, nameSize) == nullptr || bastream_Write(stream, name, nameSize) == nullptr ||
      writeHeader(stream, CHUNK_STRING, maskSize) == nullptr || bastream_Write(stream, mask, maskSize) == nullptr ||
      batkbin_WriteDataChunks(batextur_GetRegistry(), stream, texture) == nullptr) {
    return nullptr;
  }
  return texture;
}

Texture* babintex_TextureStreamRead(Stream* stream) {
  uint32_t word = 0;
  if (!readStructWord(stream, &word, nullptr)) return nullptr;
  word = withAddressV(word);
  // The global mipmapping settings steer how batextur_Read makes the raster. They are set from the
  // stored filter for this load and restored on every path out.
  const int32_t mipmapping = batextur_GetMipmapping();
  const int32_t automatic = batextur_GetAutoMipmapping();
  const uint32_t filter = word & 0xFF;
  if (filter >= FILTER_MIPNEAREST && filter <= FILTER_LINEARMIPLINEAR) {
    batextur_SetMipmapping(1);
    batextur_SetAutoMipmapping((word & BIT_NO_AUTOMIPMAP) == 0);
  } else {
    batextur_SetMipmapping(0);
    batextur_SetAutoMipmapping(0);
  }
  auto restore = [&] {
    batextur_SetMipmapping(mipmapping);
    batextur_SetAutoMipmapping(automatic);
  };
  char name[TEXTURE_STREAM_NAME_SIZE], mask[TEXTURE_STREAM_NAME_SIZE];
  if (babintex_StringStreamRead(name, sizeof name, stream) == nullptr ||
      babintex_StringStreamRead(mask, sizeof mask, stream) == nullptr) {
    restore();
    return nullptr;
  }
  Texture* texture = batextur_Read(name, mask);
  if (texture == nullptr) {
    // Skipping the plugin data leaves the stream after this texture even when the texture could
    // not be loaded.
    batkbin_SkipDataChunks(batextur_GetRegistry(), stream);
    restore();
    return nullptr;
  }
  // A count above one means the texture already had other references, so it keeps its own filter
  // and addressing.
  if (texture->refCount == 1) texture->filterAddressing = word & 0xFFFF;
  // The settings are restored before the plugin data is read, so plugins run under the caller's
  // settings.
  restore();
  if (batkbin_ReadDataChunks(batextur_GetRegistry(), stream, texture) == nullptr) {
    batextur_Destroy(texture);  // the reference this read took
    return nullptr;
  }
  return texture;
}

uint32_t babintex_DictionaryStreamGetSize(const TexDictionary* dictionary) {
  // The base of 16, and each texture's native size, plugin data size and two headers, must match
  // what DictionaryStreamWrite emits after the dictionary header.
  uint32_t size = 16;
  auto* head = const_cast<LLLink*>(&dictionary->textures);
  for (LLLink* link = head->next; link != head; link = link->next) {
    const Texture* texture = textureOf(link);
    const int32_t native = nativeSize(texture);
    // A failed native size makes the whole size 0, which DictionaryStreamWrite takes as failure.
    if (native < 0) return 0;
    size += static_cast<uint32_t>(native) + CHUNK_HEADER_SIZE +
            static_cast<uint32_t>(batkbin_GetDataChunksSize(batextur_GetRegistry(), texture)) + CHUNK_HEADER_SIZE;
  }
  return size + static_cast<uint32_t>(batkbin_GetDataChunksSize(batextur_DictionaryGetRegistry(), dictionary)) +
         CHUNK_HEADER_SIZE;
}

const TexDictionary* babintex_DictionaryStreamWrite(const TexDictionary* dictionary, Stream* stream) {
  // The size is computed first, so a texture whose native size fails stops the write before any
  // byte goes out.
  const uint32_t size = babintex_DictionaryStreamGetSize(dictionary);
  const StandardFunction write = badevice_engineInstance->stdFunc.fn[STD_NATIVETEXTUREWRITE];
  if (size == 0 || write == nullptr) return nullptr;
  uint32_t count = 0;
  auto* head = const_cast<LLLink*>(&dictionary->textures);
  for (LLLink* link = head->next; link != head; link = link->next) ++count;
  if (writeHeader(stream, CHUNK_TEXDICTIONARY, size) == nullptr || writeHeader(stream, CHUNK_STRUCT, 4) == nullptr ||
      writeU32(stream, count) == nullptr) {
    return nullptr;
  }
  for (LLLink* link = head->next; link != head; link = link->next) {
    Texture* texture = textureOf(link);
    const int32_t native = nativeSize(texture);
    // The length given to the header and to the driver's write function is the native size plus
    // the plugin data size plus one header size.
    const auto length = static_cast<uint32_t>(native) +
                        static_cast<uint32_t>(batkbin_GetDataChunksSize(batextur_GetRegistry(), texture)) +
                        CHUNK_HEADER_SIZE;
    if (native < 0 || writeHeader(stream, CHUNK_TEXTURENATIVE, length) == nullptr ||
        !write(stream, texture, static_cast<int32_t>(length)) ||
        batkbin_WriteDataChunks(batextur_GetRegistry(), stream, texture) == nullptr) {
      return nullptr;
    }
  }
  if (batkbin_WriteDataChunks(batextur_DictionaryGetRegistry(), stream, dictionary) == nullptr) return nullptr;
  return dictionary;
}

TexDictionary* babintex_DictionaryStreamRead(Stream* stream) {
  uint32_t count = 0;
  if (!readStructWord(stream, &count, nullptr)) return nullptr;
  const StandardFunction read = badevice_engineInstance->stdFunc.fn[STD_NATIVETEXTUREREAD];
  if (read == nullptr) return nullptr;
  TexDictionary* dictionary = batextur_DictionaryCreate();
  if (dictionary == nullptr) return nullptr;
  // Every failure after creation destroys the partly built dictionary before returning null.
  auto fail = [dictionary]() -> TexDictionary* {
    batextur_DictionaryDestroy(dictionary);
    return nullptr;
  };
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    // Each texture sits in its own native chunk, found by skipping any other chunks ahead of it.
    // The driver's read function then builds the texture from length bytes.
    if (!babinary_FindChunk(stream, CHUNK_TEXTURENATIVE, &length, nullptr)) return fail();
    Texture* texture = nullptr;
    if (!read(stream, &texture, static_cast<int32_t>(length)) || texture == nullptr) return fail();
    if (batkbin_ReadDataChunks(batextur_GetRegistry(), stream, texture) == nullptr) {
      // A texture whose plugin data fails is destroyed here, because it has not joined the
      // dictionary yet.
      batextur_Destroy(texture);
      return fail();
    }
    batextur_DictionaryAddTexture(dictionary, texture);
  }
  if (batkbin_ReadDataChunks(batextur_DictionaryGetRegistry(), stream, dictionary) == nullptr) return fail();
  return dictionary;
}

int32_t babintex_TextureRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                             PluginDataChunkWriteCallBack writeCB,
                                             PluginDataChunkGetSizeCallBack getSizeCB) {
  // Texture and dictionary registrations go to separate registries, so plugin data for one never
  // appears in the other's chunks.
  return batkbin_RegisterPluginStream(batextur_GetRegistry(), pluginID, readCB, writeCB, getSizeCB);
}

int32_t babintex_TextureSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(batextur_GetRegistry(), pluginID, alwaysCB);
}

int32_t babintex_DictionaryRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                                PluginDataChunkWriteCallBack writeCB,
                                                PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(batextur_DictionaryGetRegistry(), pluginID, readCB, writeCB, getSizeCB);
}

int32_t babintex_DictionarySetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(batextur_DictionaryGetRegistry(), pluginID, alwaysCB);
}
