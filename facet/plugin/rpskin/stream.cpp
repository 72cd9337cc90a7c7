// The skin entries of a geometry's extension chunk (plain and native forms) and
// the older entry that kept the skin with the atomic, read only.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"

namespace {

constexpr uint32_t BONE_RECORD_BYTES = 4 + sizeof(Matrix);         // tag, matrix
constexpr uint32_t LEGACY_BONE_RECORD_BYTES = 12 + sizeof(Matrix);  // skipped words, matrix
constexpr uint32_t NATIVE_STRUCT_BYTES = 8;                         // platform, bone count

// False, with 0x8000001A recorded, unless all `numBytes` were read.
bool readExact(Stream* stream, void* into, uint32_t numBytes) {
  if (numBytes == 0 || bastream_Read(stream, into, numBytes) == numBytes) return true;
  baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
  return false;
}

bool readWords(Stream* stream, void* words, uint32_t numBytes) {
  return readExact(stream, words, numBytes) && babinary_FromLittleEndian32(words, numBytes) != nullptr;
}

bool skip(Stream* stream, uint32_t numBytes) { return numBytes == 0 || bastream_Skip(stream, numBytes) != nullptr; }

// Bytes of an entry of `numVertices` vertices and `numBones` bones of `boneBytes` each,
// after `head` bytes; 64-bit so that no count overflows it.
uint64_t entryBytes(uint32_t head, int32_t numVertices, int32_t numBones, uint32_t boneBytes) {
  return head + 20ull * static_cast<uint64_t>(numVertices) + static_cast<uint64_t>(boneBytes) * numBones;
}

// A bone count the buffer holds and an entry that fits its sub-chunk; reported when not.
bool entryFits(int32_t numBones, uint64_t needed, int32_t length) {
  if (numBones < 0 || numBones > SKIN_MAX_BONES) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, SKIN_ERR_BONECOUNT, "A skin's bone count lies outside 0 to 256.");
    return false;
  }
  if (needed > static_cast<uint64_t>(length)) {
    baerr_RecordMessage(PLUGIN_ID_CORE, BAERR_READ, "A skin entry is shorter than its bones and vertices.");
    return false;
  }
  return true;
}

// Indices and weights of every vertex, as both entry forms hold them.
bool readVertices(Stream* stream, Skin* skin) {
  const auto vertices = static_cast<uint32_t>(skin->numVertices);
  return readWords(stream, skin->vertexBoneIndices, vertices * 4) &&
         readWords(stream, skin->vertexBoneWeights, vertices * static_cast<uint32_t>(sizeof(MatrixWeights)));
}

// Reads the rest of the entry into the skin and gives it to the geometry,
// destroying one it had; null, the skin destroyed, when a read fails.
Stream* finishSkin(Stream* stream, Geometry* geometry, Skin* skin, uint32_t boneSkip, uint64_t needed, int32_t length) {
  bool ok = readVertices(stream, skin);
  for (int32_t i = 0; ok && i < skin->numBones; ++i) {
    ok = skip(stream, boneSkip) && readWords(stream, &skin->skinToBoneMatrices[i], sizeof(Matrix));
  }
  ok = ok && skin::indicesFit(skin) && skip(stream, static_cast<uint32_t>(length - static_cast<int32_t>(needed)));
  if (!ok) {
    rpskin_SkinDestroy(skin);
    return nullptr;
  }
  Skin* previous = rpskin_GeometryGetSkin(geometry);
  skin::storeSkin(geometry, skin);
  rpskin_SkinDestroy(previous);
  return stream;
}

// The native form: a struct chunk holding the platform and the bone count, found
// among the chunks of the entry and not beyond it.
Stream* readNative(Stream* stream, int32_t length, Geometry* geometry) {
  uint32_t remaining = static_cast<uint32_t>(length);
  for (;;) {
    uint32_t type = 0;
    uint32_t size = 0;
    uint32_t version = 0;
    if (remaining < CHUNK_HEADER_SIZE) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    if (!babinary_ReadChunkHeader(stream, &type, &size, &version, nullptr)) return nullptr;
    remaining -= CHUNK_HEADER_SIZE;
    if (size > remaining) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    if (type == CHUNK_STRUCT) {
      if (version < LIBRARY_OLDEST_READ || version > LIBRARY_VERSION) {
        baerr_Record(PLUGIN_ID_SKIN, BAERR_BADVERSION);
        return nullptr;
      }
      int32_t words[2];
      if (size < NATIVE_STRUCT_BYTES) {
        baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
        return nullptr;
      }
      if (!readWords(stream, words, NATIVE_STRUCT_BYTES)) return nullptr;
      // Another platform's skin: not ours to read, and no error.
      if (words[0] != SKIN_NATIVE_PLATFORM) return nullptr;
      if (!entryFits(words[1], 0, length)) return nullptr;
      Skin* skin = skin::allocateSkin(0, words[1]);
      if (skin == nullptr || !skip(stream, remaining - NATIVE_STRUCT_BYTES)) {
        rpskin_SkinDestroy(skin);
        return nullptr;
      }
      Skin* previous = rpskin_GeometryGetSkin(geometry);
      skin::geometrySkin(geometry) = skin;
      skind3d8_SkinGeometryPrepare(skin, 0);
      rpskin_SkinDestroy(previous);
      return stream;
    }
    if (!skip(stream, size)) return nullptr;
    remaining -= size;
  }
}

Stream* writeNative(Stream* stream, const Skin* skin) {
  const int32_t words[2] = {SKIN_NATIVE_PLATFORM, skin->numBones};
  if (babinary_WriteChunkHeader(stream, CHUNK_STRUCT, NATIVE_STRUCT_BYTES, LIBRARY_VERSION, LIBRARY_BUILD) ==
      nullptr) {
    return nullptr;
  }
  return babinary_StreamWriteInt32(stream, words, NATIVE_STRUCT_BYTES);
}

}  // namespace

Stream* rpskin_GeometryStreamRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  auto* geometry = static_cast<Geometry*>(object);
  if ((geometry->flags & GEOMETRY_NATIVE) != 0) return readNative(stream, length, geometry);
  int32_t numBones = 0;
  if (length < 4) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  if (!readWords(stream, &numBones, 4)) return nullptr;
  const uint64_t needed = entryBytes(4, geometry->numVertices, numBones, BONE_RECORD_BYTES);
  if (!entryFits(numBones, needed, length)) return nullptr;
  Skin* skin = skin::allocateSkin(geometry->numVertices, numBones);
  if (skin == nullptr) return nullptr;
  // Each bone's tag word is not tested.
  return finishSkin(stream, geometry, skin, 4, needed, length);
}

Stream* rpskin_GeometryStreamWrite(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  const auto* geometry = static_cast<const Geometry*>(object);
  const Skin* skin = rpskin_GeometryGetSkin(geometry);
  if (skin == nullptr) return stream;
  if ((geometry->flags & GEOMETRY_NATIVE) != 0) return writeNative(stream, skin);
  const auto vertices = static_cast<uint32_t>(skin->numVertices);
  if (babinary_StreamWriteInt32(stream, &skin->numBones, 4) == nullptr ||
      babinary_StreamWriteInt32(stream, reinterpret_cast<const int32_t*>(skin->vertexBoneIndices), vertices * 4) ==
          nullptr ||
      babinary_StreamWriteReals(stream, &skin->vertexBoneWeights[0].w0,
                                vertices * static_cast<uint32_t>(sizeof(MatrixWeights))) == nullptr) {
    return nullptr;
  }
  for (int32_t i = 0; i < skin->numBones; ++i) {
    int32_t words[1 + sizeof(Matrix) / 4];
    words[0] = static_cast<int32_t>(SKIN_BONE_TAG);
    std::memcpy(&words[1], &skin->skinToBoneMatrices[i], sizeof(Matrix));
    if (babinary_StreamWriteInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
  }
  return stream;
}

int32_t rpskin_GeometryStreamGetSize(const void* object, int32_t, int32_t) {
  const auto* geometry = static_cast<const Geometry*>(object);
  const Skin* skin = rpskin_GeometryGetSkin(geometry);
  // The native form's size is not reckoned: native geometries write no entry.
  if (skin == nullptr || (geometry->flags & GEOMETRY_NATIVE) != 0) return 0;
  return static_cast<int32_t>(entryBytes(4, skin->numVertices, skin->numBones, BONE_RECORD_BYTES));
}

Stream* rpskin_AtomicStreamRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  const auto* atomic = static_cast<const Atomic*>(object);
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || rpskin_GeometryGetSkin(geometry) != nullptr) {
    return skip(stream, static_cast<uint32_t>(length)) ? stream : nullptr;
  }
  int32_t head[2] = {};
  if (length < 8) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  if (!readWords(stream, head, 8)) return nullptr;
  const int32_t numBones = head[0];
  const uint64_t needed = entryBytes(8, geometry->numVertices, numBones, LEGACY_BONE_RECORD_BYTES);
  if (!entryFits(numBones, needed, length)) return nullptr;
  Skin* skin = skin::allocateSkin(geometry->numVertices, numBones);
  if (skin == nullptr) return nullptr;
  return finishSkin(stream, geometry, skin, 12, needed, length);
}
