// The stream forms: the material's sub-chunk, the atomic's and sector's enabled flag, and the
// texture entries (a presence flag, then the whole texture chunk).
#include "facet/core/baerr.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "facet/world/readexact_internal.h"

namespace matfx {

namespace {

// Every presence flag, effect type, slot tag and enabled flag is one 32-bit word.
constexpr uint32_t FLAG_SIZE = 4;

bool writeU32(Stream* stream, uint32_t value) {
  // The bits travel as a signed word and readU32 casts them back, so values above INT32_MAX
  // survive a round trip.
  const auto word = static_cast<int32_t>(value);
  return babinary_StreamWriteInt32(stream, &word, sizeof(word)) != nullptr;
}

bool writeF32(Stream* stream, float value) { return babinary_StreamWriteReals(stream, &value, sizeof(value)) != nullptr; }

bool readU32(Stream* stream, uint32_t* value) {
  int32_t word = 0;
  if (!world::readInt32(stream, &word, sizeof(word))) return false;
  *value = static_cast<uint32_t>(word);
  return true;
}

bool readF32(Stream* stream, float* value) { return world::readReals(stream, value, sizeof(*value)); }

bool refuse(const char* why) {
  baerr_RecordMessage(PLUGIN_ID_MATFX, BAERR_INVALIDPARAM, why);
  return false;
}

bool writeTexture(Stream* stream, const Texture* texture) {
  // A null texture writes only the flag 0, which is 4 bytes. Otherwise the flag 1 is followed by
  // the texture chunk, matching rpmatfx_TextureStreamGetSize.
  return writeU32(stream, texture != nullptr ? 1 : 0) &&
         (texture == nullptr || babintex_TextureStreamWrite(texture, stream) != nullptr);
}

// The presence flag and, when set, the texture chunk that follows (other chunks before it are
// passed over). `texture` is null when the flag is clear or the texture cannot be had by its
// name; false (reported) when the flag or the chunk cannot be read. The chunk's body is taken
// whole, so the stream goes on after it whatever the texture reader made of it.
bool readTexture(Stream* stream, Texture** texture, uint32_t* consumed) {
  *texture = nullptr;
  uint32_t present = 0;
  if (!readU32(stream, &present)) return false;
  *consumed = FLAG_SIZE;
  if (present == 0) return true;
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, CHUNK_TEXTURE, &length, nullptr)) {
    return refuse("Material effect's texture is flagged but no texture chunk follows.");
  }
  world::ChunkBody body(stream, length);
  if (body.stream() == nullptr) return false;
  *texture = babintex_TextureStreamRead(body.stream());
  *consumed += CHUNK_HEADER_SIZE + length;
  return true;
}

uint32_t bodySize(const MatFXEffect& effect) {
  switch (effect.type) {
    case MATFX_BUMPMAP:
      // 4 for the coefficient plus two texture entries; with no textures this is 4 + 4 + 4 = 12.
      return 4 + rpmatfx_TextureStreamGetSize(effect.bumpMap.bumpedTexture) +
             rpmatfx_TextureStreamGetSize(effect.bumpMap.bumpTexture);
    case MATFX_ENVMAP:
      // 8 covers the coefficient and the frame-buffer-alpha word; in the dual case below, 8 covers
      // the two blend modes.
      return 8 + rpmatfx_TextureStreamGetSize(effect.envMap.texture);
    case MATFX_DUAL:
      return 8 + rpmatfx_TextureStreamGetSize(effect.dual.texture);
    default:
      // An untagged slot has no body, so only its tag is written.
      return 0;
  }
}

bool writeBody(Stream* stream, const MatFXEffect& effect) {
  switch (effect.type) {
    case MATFX_BUMPMAP:
      // The stored coefficient is negated on the way out, so the stream carries the value the
      // caller gave.
      return writeF32(stream, -effect.bumpMap.coefficient) && writeTexture(stream, effect.bumpMap.bumpedTexture) &&
             writeTexture(stream, effect.bumpMap.bumpTexture);
    case MATFX_ENVMAP:
      return writeF32(stream, effect.envMap.coefficient) && writeU32(stream, effect.envMap.useFrameBufferAlpha) &&
             writeTexture(stream, effect.envMap.texture);
    case MATFX_DUAL:
      return writeU32(stream, effect.dual.srcBlendMode) && writeU32(stream, effect.dual.dstBlendMode) &&
             writeTexture(stream, effect.dual.texture);
    default:
      return true;
  }
}

bool readBump(Stream* stream, Material* material, MatFXEffect& effect) {
  float coefficient = 0.0f;
  Texture* bumped = nullptr;
  Texture* bump = nullptr;
  uint32_t consumed = 0;
  if (!readF32(stream, &coefficient) || !readTexture(stream, &bumped, &consumed)) return false;
  if (!readTexture(stream, &bump, &consumed)) {
    // The first texture was already read, and a failure on the second must not leave it behind.
    if (bumped != nullptr) batextur_Destroy(bumped);
    return false;
  }
  MatFXBumpMapData& slot = effect.bumpMap;
  // A bumped texture read from the stream is taken as it is, with the bump texture beside it; the
  // read references become the slot's.
  if (bumped != nullptr) {
    if (slot.bumpedTexture != nullptr) batextur_Destroy(slot.bumpedTexture);
    if (slot.bumpTexture != nullptr) batextur_Destroy(slot.bumpTexture);
    slot.bumpedTexture = bumped;
    slot.bumpTexture = bump;
    slot.invBumpWidth = rasterInverseWidth(bumped);
  } else if (bump != nullptr) {
    // A bump that cannot be rebuilt leaves the slot without textures (reported); the read goes on.
    rpmatfx_MaterialSetBumpMapTexture(material, bump);
    // The rebuild takes its own reference to the bump texture, so the read reference is dropped.
    batextur_Destroy(bump);
  } else {
    // With neither texture present, the slot is emptied.
    if (slot.bumpedTexture != nullptr) batextur_Destroy(slot.bumpedTexture);
    if (slot.bumpTexture != nullptr) batextur_Destroy(slot.bumpTexture);
    slot.bumpedTexture = nullptr;
    slot.bumpTexture = nullptr;
  }
  // Set last because the rebuild above leaves the coefficient alone; it is stored negated, as the
  // setters do.
  slot.coefficient = -coefficient;
  return true;
}

// The read reference goes once the slot holds its own.
void replaceWithRead(Texture*& slot, Texture* read) {
  // A texture that was absent or could not be had leaves the slot's current texture in place.
  if (read == nullptr) return;
  if (slot != nullptr) batextur_Destroy(slot);
  slot = read;
}

bool readEnvMap(Stream* stream, MatFXEffect& effect) {
  float coefficient = 0.0f;
  uint32_t useFrameBufferAlpha = 0;
  Texture* texture = nullptr;
  uint32_t consumed = 0;
  if (!readF32(stream, &coefficient) || !readU32(stream, &useFrameBufferAlpha) ||
      !readTexture(stream, &texture, &consumed)) {
    return false;
  }
  replaceWithRead(effect.envMap.texture, texture);
  effect.envMap.coefficient = coefficient;
  effect.envMap.useFrameBufferAlpha = useFrameBufferAlpha;
  return true;
}

bool readDual(Stream* stream, MatFXEffect& effect) {
  uint32_t source = 0, destination = 0;
  Texture* texture = nullptr;
  uint32_t consumed = 0;
  if (!readU32(stream, &source) || !readU32(stream, &destination) || !readTexture(stream, &texture, &consumed)) {
    return false;
  }
  replaceWithRead(effect.dual.texture, texture);
  effect.dual.srcBlendMode = source;
  effect.dual.dstBlendMode = destination;
  return true;
}

bool readEffects(Stream* stream, Material* material) {
  uint32_t type = 0;
  if (!readU32(stream, &type)) return false;
  // Setting the read type tags the slots that the stream's entries must then fit; an existing
  // record of another type is emptied first.
  if (rpmatfx_MaterialSetEffects(material, type) == nullptr) return false;
  MatFXMaterialData* record = recordOf(material);
  if (record->type == MATFX_NULL) return refuse("Material effects entry has no effect type.");
  // Every slot is read, tagged or not, mirroring writeMaterial, which writes a tag for each slot.
  for (MatFXEffect& effect : record->effects) {
    uint32_t tag = 0;
    if (!readU32(stream, &tag)) return false;
    // The slots of the type alone: a tag that does not fit would make the accessors read one
    // slot's settings as another's.
    if (tag != effect.type) return refuse("Material effects slot does not fit the effect type.");
    bool read = true;
    switch (tag) {
      case MATFX_BUMPMAP:
        read = readBump(stream, material, effect);
        break;
      case MATFX_ENVMAP:
        read = readEnvMap(stream, effect);
        break;
      case MATFX_DUAL:
        read = readDual(stream, effect);
        break;
      default:
        break;
    }
    // A failed slot read stops the material; slots already read keep what they read.
    if (!read) return false;
  }
  return true;
}

// The enabled flag of an atomic or sector entry; false (reported) when it is short.
bool readFlag(Stream* stream, int32_t length, uint32_t* flag) {
  // Entries shorter than one word are refused before anything is read.
  if (length < static_cast<int32_t>(FLAG_SIZE)) return refuse("Material effects flag entry is short.");
  // The whole entry is taken, so any bytes of a longer entry beyond the flag are passed over.
  world::ChunkBody body(stream, static_cast<uint32_t>(length));
  return body.stream() != nullptr && readU32(body.stream(), flag);
}

}  // namespace

int32_t sizeMaterial(const void* object, int32_t, int32_t) {
  const MatFXMaterialData* record = recordOf(static_cast<const Material*>(object));
  // With no record or no effect type nothing is written, and the size 0 says so.
  if (record == nullptr || record->type == MATFX_NULL) return 0;
  // 4 for the type, then for each slot 4 for its tag plus its body; for example, an environment
  // map without a texture adds 4 + 8 + 4 = 16.
  uint32_t size = 4;
  for (const MatFXEffect& effect : record->effects) size += 4 + bodySize(effect);
  return static_cast<int32_t>(size);
}

Stream* writeMaterial(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  const MatFXMaterialData* record = recordOf(static_cast<const Material*>(object));
  if (record == nullptr || record->type == MATFX_NULL) return stream;
  if (!writeU32(stream, record->type)) return nullptr;
  for (const MatFXEffect& effect : record->effects) {
    if (!writeU32(stream, effect.type) || !writeBody(stream, effect)) return nullptr;
  }
  return stream;
}

// The whole sub-chunk is taken first, so that nothing read runs past it.
Stream* readMaterial(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  // A negative length cannot be a chunk body, so it is refused.
  if (length < 0) return nullptr;
  world::ChunkBody body(stream, static_cast<uint32_t>(length));
  if (body.stream() == nullptr) return nullptr;
  return readEffects(body.stream(), static_cast<Material*>(object)) ? stream : nullptr;
}

Stream* readAtomic(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  uint32_t flag = 0;
  if (!readFlag(stream, length, &flag)) return nullptr;
  auto* atomic = static_cast<Atomic*>(object);
  // Only a set flag on an atomic not yet enabled switches it on. If enabling is refused, the read
  // still succeeds.
  if (flag != 0 && enabledOf(atomic) == 0) rpmatfx_AtomicEnableEffects(atomic);
  return stream;
}

Stream* readSector(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  uint32_t flag = 0;
  if (!readFlag(stream, length, &flag)) return nullptr;
  auto* sector = static_cast<WorldSector*>(object);
  if (flag != 0 && enabledOf(sector) == 0) rpmatfx_WorldSectorEnableEffects(sector);
  return stream;
}

Stream* writeFlag(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  // The flag is read offset bytes into the object, so the same writer serves both atomics and
  // sectors.
  const auto* flag = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(object) + offset);
  return writeU32(stream, *flag) ? stream : nullptr;
}

int32_t sizeFlag(const void*, int32_t, int32_t) { return FLAG_SIZE; }

}  // namespace matfx

uint32_t rpmatfx_TextureStreamWrite(Stream* stream, const Texture* texture) {
  // The count returned is what the size call predicts, or 0 when writing failed.
  return matfx::writeTexture(stream, texture) ? rpmatfx_TextureStreamGetSize(texture) : 0;
}

uint32_t rpmatfx_TextureStreamRead(Stream* stream, Texture** texture) {
  uint32_t consumed = 0;
  // 0 means the read failed; a clear flag still returns 4.
  return matfx::readTexture(stream, texture, &consumed) ? consumed : 0;
}

uint32_t rpmatfx_TextureStreamGetSize(const Texture* texture) {
  // 4 for the flag alone; with a texture, the chunk header and the texture's body are added.
  return texture != nullptr ? babintex_TextureStreamGetSize(texture) + CHUNK_HEADER_SIZE + 4 : 4;
}
