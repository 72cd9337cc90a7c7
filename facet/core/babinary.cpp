/*
 * Reads and writes the binary chunk format. Each chunk opens with a fixed header of little-endian
 * words: type, length and a packed library stamp. ReadChunkHeader unpacks the stamp into a version
 * and a build. FindChunk builds on it to skip whole chunks until it reaches the wanted type. The
 * typed readers and writers pass every array through the byte-order hooks at the end of the file.
 */
#include <bit>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bastream.h"

// Files are little-endian and so is every processor we build for: the order
// conversions are identities, kept as the points where a swap would go.
static_assert(std::endian::native == std::endian::little);

namespace {

uint32_t readU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void writeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

bool versionSupported(uint32_t version) { return version >= LIBRARY_OLDEST_READ && version <= LIBRARY_VERSION; }

// The listed chunk types are reported as complex through ChunkHeaderInfo's isComplex field; every
// other type is not.
bool isComplexChunk(uint32_t type) {
  switch (type) {
    case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 14: case 15: case 16: case 18: case 20: case 26:
      return true;
    default:
      return false;
  }
}

// Typed reads: null only when nothing at all arrived.
Stream* readTyped(Stream* stream, void* data, uint32_t numBytes) {
  // A zero byte count skips the read and succeeds, so an empty array never records an error.
  if (numBytes != 0 && bastream_Read(stream, data, numBytes) == 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  return stream;
}

}  // namespace

// Keeps bits 8 to 17 of version plus 0x10000 in the top ten bits, the version's low six bits in
// bits 16 to 21, and the build in the low sixteen. For example, version 0x35000 with build 7 gives
// 0x50 << 22 | 7, and DecodeLibraryStamp turns that back into 0x35000 and 7.
uint32_t babinary_MakeLibraryStamp(uint32_t version, uint32_t build) {
  return (((version + 0x10000) >> 8) & 0x3FF) << 22 | (version & 63) << 16 | (build & 0xFFFF);
}

void babinary_DecodeLibraryStamp(uint32_t stamp, uint32_t* version, uint32_t* build) {
  uint32_t v = 0;
  uint32_t b = 0;
  // A stamp that fits in sixteen bits holds a bare version shifted down by eight and no build, so
  // 0x310 decodes as version 0x31000, build 0. Larger stamps round-trip only versions from 0x30000
  // to 0x3FFFF whose low byte is under 64.
  if (stamp > 0xFFFF) {
    v = ((stamp >> 14) & 0x3FF00) + 0x30000 + ((stamp >> 16) & 63);
    b = stamp & 0xFFFF;
  } else {
    v = stamp << 8;
  }
  if (version != nullptr) *version = v;
  if (build != nullptr) *build = b;
}

int32_t babinary_ReadChunkHeader(Stream* stream, uint32_t* type, uint32_t* length, uint32_t* version,
                                 uint32_t* build) {
  uint8_t bytes[CHUNK_HEADER_SIZE];
  // A short header is an error and leaves every output untouched.
  if (bastream_Read(stream, bytes, CHUNK_HEADER_SIZE) != CHUNK_HEADER_SIZE) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return 0;
  }
  if (type != nullptr) *type = readU32(bytes);
  if (length != nullptr) *length = readU32(bytes + 4);
  babinary_DecodeLibraryStamp(readU32(bytes + 8), version, build);
  return 1;
}

int32_t babinary_ReadChunkHeaderInfo(Stream* stream, ChunkHeaderInfo* info) {
  if (!babinary_ReadChunkHeader(stream, &info->type, &info->length, &info->version, &info->buildNum)) return 0;
  info->isComplex = isComplexChunk(info->type) ? 1 : 0;
  return 1;
}

Stream* babinary_WriteChunkHeader(Stream* stream, uint32_t type, uint32_t length, uint32_t version, uint32_t build) {
  uint8_t bytes[CHUNK_HEADER_SIZE];
  writeU32(bytes, type);
  writeU32(bytes + 4, length);
  writeU32(bytes + 8, babinary_MakeLibraryStamp(version, build));
  return bastream_Write(stream, bytes, CHUNK_HEADER_SIZE);
}

int32_t babinary_FindChunk(Stream* stream, uint32_t type, uint32_t* length, uint32_t* version) {
  uint32_t foundType = 0;
  uint32_t foundLength = 0;
  uint32_t foundVersion = 0;
  if (!babinary_ReadChunkHeader(stream, &foundType, &foundLength, &foundVersion, nullptr)) return 0;
  // Chunks of other types are skipped by their stored length, so the stream must sit at a chunk
  // header on entry; it ends just past the matched header. Only the matched chunk's version is
  // checked.
  while (foundType != type) {
    if (bastream_Skip(stream, foundLength) == nullptr) return 0;
    if (!babinary_ReadChunkHeader(stream, &foundType, &foundLength, &foundVersion, nullptr)) return 0;
  }
  if (!versionSupported(foundVersion)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_BADVERSION);
    return 0;
  }
  if (length != nullptr) *length = foundLength;
  if (version != nullptr) *version = foundVersion;
  return 1;
}

// Copies through a 256-byte buffer so the conversion hook never touches the caller's const array;
// 600 bytes go out as 256, 256 and 88.
Stream* babinary_StreamWriteReals(Stream* stream, const float* reals, uint32_t numBytes) {
  uint8_t buffer[256];
  const auto* source = reinterpret_cast<const uint8_t*>(reals);
  while (numBytes > 0) {
    const uint32_t chunk = numBytes < sizeof(buffer) ? numBytes : static_cast<uint32_t>(sizeof(buffer));
    std::memcpy(buffer, source, chunk);
    babinary_Float32ToReals(buffer, chunk);
    if (bastream_Write(stream, buffer, chunk) == nullptr) return nullptr;
    source += chunk;
    numBytes -= chunk;
  }
  return stream;
}

// The integer writers pass the array straight through, relying on the native byte order asserted
// above.
Stream* babinary_StreamWriteInt32(Stream* stream, const int32_t* ints, uint32_t numBytes) {
  return bastream_Write(stream, ints, numBytes);
}

Stream* babinary_StreamWriteInt16(Stream* stream, const int16_t* ints, uint32_t numBytes) {
  return bastream_Write(stream, ints, numBytes);
}

// Each typed reader converts in place after the bytes arrive; a failed read returns before
// converting.
Stream* babinary_StreamReadReals(Stream* stream, float* reals, uint32_t numBytes) {
  if (readTyped(stream, reals, numBytes) == nullptr) return nullptr;
  babinary_RealsToFloat32(reals, numBytes);
  return stream;
}

Stream* babinary_StreamReadInt32(Stream* stream, int32_t* ints, uint32_t numBytes) {
  if (readTyped(stream, ints, numBytes) == nullptr) return nullptr;
  babinary_FromLittleEndian32(ints, numBytes);
  return stream;
}

Stream* babinary_StreamReadInt16(Stream* stream, int16_t* ints, uint32_t numBytes) {
  if (readTyped(stream, ints, numBytes) == nullptr) return nullptr;
  babinary_FromLittleEndian16(ints, numBytes);
  return stream;
}

void* babinary_ToLittleEndian32(void* data, uint32_t) { return data; }
void* babinary_FromLittleEndian32(void* data, uint32_t) { return data; }
void* babinary_FromLittleEndian16(void* data, uint32_t) { return data; }
void* babinary_RealsToFloat32(void* data, uint32_t) { return data; }
void* babinary_Float32ToReals(void* data, uint32_t) { return data; }
