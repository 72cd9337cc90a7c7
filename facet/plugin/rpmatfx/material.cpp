// A material's effects: the type and its transitions, the set-up calls, the accessors of each
// slot and the copy of a cloned material.
#include <cmath>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/bamateri.h"

namespace matfx {

namespace {

// The record of the material, taken zeroed from the free list when it has none; null reported.
MatFXMaterialData* takeRecord(Material* material) {
  // The call is refused and reported when the plugin is not attached and open, so no entry is
  // taken from a free list that may not exist.
  if (!activeOrRefuse()) return nullptr;
  MatFXMaterialData*& record = recordOf(material);
  // An existing record is returned as it stands; only a material without one gets a new entry.
  if (record != nullptr) return record;
  void* entry = module.records != nullptr ? bamemory_FreeListAlloc(module.records) : nullptr;
  if (entry == nullptr) {
    baerr_Record(PLUGIN_ID_MATFX, baerr_ErrorCode(BAERR_NOMEM, static_cast<int32_t>(sizeof(MatFXMaterialData))));
    return nullptr;
  }
  // Zeroing leaves the type and every slot tag at zero and the texture pointers null, so a later
  // clearRecord on a fresh record has nothing to destroy.
  std::memset(entry, 0, sizeof(MatFXMaterialData));
  record = static_cast<MatFXMaterialData*>(entry);
  return record;
}

// Drops the slot's reference and nulls the slot, so releasing the same slot twice does nothing the
// second time.
void release(Texture*& texture) {
  if (texture != nullptr) batextur_Destroy(texture);
  texture = nullptr;
}

// The slot's texture becomes `texture`: its reference taken before the old one is dropped, so
// setting the same texture again is safe.
void replace(Texture*& slot, Texture* texture) {
  if (texture != nullptr) ++texture->refCount;
  release(slot);
  slot = texture;
}

}  // namespace

uint32_t envMapShininess(float coefficient) {
  // Worked: 0.5 gives 127.5, rounded to 128; 1.2 gives 306, held at 255; -0.3 gives 0.
  const float scaled = coefficient * 255.0f;
  // The comparisons are false for NaN, which stays at 0.
  if (!(scaled > 0.0f)) return 0;
  if (!(scaled < 255.0f)) return 255;
  return static_cast<uint32_t>(std::lround(scaled));
}

float rasterInverseWidth(const Texture* texture) {
  const Raster* raster = texture != nullptr ? texture->raster : nullptr;
  // A raster 256 wide gives 1/256 = 0.00390625; a missing texture, a missing raster or a zero
  // width gives 0.
  return raster != nullptr && raster->width > 0 ? 1.0f / static_cast<float>(raster->width) : 0.0f;
}

MatFXEffect* effectOrRefuse(const Material* material, uint32_t type) {
  MatFXEffect* effect = findEffect(material, type);
  if (effect == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_MATFX, BAERR_INVALIDPARAM, "Material does not carry that effect.");
  }
  return effect;
}

void clearRecord(MatFXMaterialData* record) {
  // Only slots tagged BUMPMAP, ENVMAP or DUAL own textures. A BUMPENVMAP record is covered because
  // its two slots carry those tags.
  for (MatFXEffect& effect : record->effects) {
    switch (effect.type) {
      case MATFX_BUMPMAP:
        release(effect.bumpMap.bumpedTexture);
        release(effect.bumpMap.bumpTexture);
        break;
      case MATFX_ENVMAP:
        release(effect.envMap.texture);
        break;
      case MATFX_DUAL:
        release(effect.dual.texture);
        break;
      default:
        break;
    }
  }
  // The record stays attached to the material, now with a zero type and untagged slots.
  std::memset(record, 0, sizeof(*record));
}

void copyEffects(Material* destination, const Material* source) {
  const MatFXMaterialData* from = recordOf(source);
  // A source without a record leaves the clone's slot null, as copyMaterial set it.
  if (from == nullptr) return;
  // Setting the source's type tags the clone's slots exactly as the setter does for that type; a
  // dual slot also gets the default blend modes, which are overwritten below. If either step
  // fails, the copy stops there.
  if (takeRecord(destination) == nullptr || rpmatfx_MaterialSetEffects(destination, from->type) == nullptr) return;
  MatFXMaterialData* to = recordOf(destination);
  for (int32_t i = 0; i < MATFX_NUMEFFECTS; ++i) {
    const MatFXEffect& a = from->effects[i];
    MatFXEffect& b = to->effects[i];
    // Only slots whose tags agree on both sides are copied; after setting the same type, all of
    // them do.
    if (a.type != b.type) continue;
    switch (a.type) {
      case MATFX_BUMPMAP:
        b.bumpMap.frame = a.bumpMap.frame;
        b.bumpMap.coefficient = a.bumpMap.coefficient;
        // Each texture gains a reference for the clone, so the clone and the source each hold
        // their own reference.
        replace(b.bumpMap.bumpedTexture, a.bumpMap.bumpedTexture);
        replace(b.bumpMap.bumpTexture, a.bumpMap.bumpTexture);
        // The bump is drawn across the copied bumped texture; without one, across the
        // material's own texture as the source had it.
        b.bumpMap.invBumpWidth = b.bumpMap.bumpedTexture != nullptr ? rasterInverseWidth(b.bumpMap.bumpedTexture)
                                                                    : a.bumpMap.invBumpWidth;
        break;
      case MATFX_ENVMAP:
        replace(b.envMap.texture, a.envMap.texture);
        b.envMap.frame = a.envMap.frame;
        b.envMap.useFrameBufferAlpha = a.envMap.useFrameBufferAlpha;
        b.envMap.coefficient = a.envMap.coefficient;
        break;
      case MATFX_DUAL:
        replace(b.dual.texture, a.dual.texture);
        b.dual.srcBlendMode = a.dual.srcBlendMode;
        b.dual.dstBlendMode = a.dual.dstBlendMode;
        break;
      default:
        break;
    }
  }
}

}  // namespace matfx

using matfx::effectOrRefuse;
using matfx::recordOf;

Material* rpmatfx_MaterialSetEffects(Material* material, uint32_t type) {
  MatFXMaterialData* record = matfx::takeRecord(material);
  if (record == nullptr) return nullptr;
  // The record is emptied when effects are turned off or the type changes, and kept when the same
  // type is set again. Worked: BUMPMAP then ENVMAP destroys the bump textures, zeroes the record
  // and tags slot 0 ENVMAP; ENVMAP then ENVMAP changes nothing.
  if (type == MATFX_NULL || (record->type != MATFX_NULL && record->type != type)) matfx::clearRecord(record);
  const bool fresh = record->type != type;
  record->type = type;
  // A repeated type returns here with its slots and their settings untouched.
  if (!fresh) return material;
  // Slot tags follow the type. A type not listed here gets no tagged slot, so every slot accessor
  // refuses it.
  switch (type) {
    case MATFX_BUMPMAP:
      record->effects[0].type = MATFX_BUMPMAP;
      break;
    case MATFX_ENVMAP:
      record->effects[0].type = MATFX_ENVMAP;
      break;
    case MATFX_BUMPENVMAP:
      // The combined type uses two slots: the bump in slot 0 and the environment map in slot 1,
      // which is where findEffect finds each.
      record->effects[0].type = MATFX_BUMPMAP;
      record->effects[1].type = MATFX_ENVMAP;
      break;
    case MATFX_DUAL:
      record->effects[0].type = MATFX_DUAL;
      // A new dual slot starts with source-alpha and inverse-source-alpha blending until it is set
      // otherwise.
      record->effects[0].dual.srcBlendMode = matfx::BLEND_SRCALPHA;
      record->effects[0].dual.dstBlendMode = matfx::BLEND_INVSRCALPHA;
      break;
    default:
      break;
  }
  return material;
}

uint32_t rpmatfx_MaterialGetEffects(const Material* material) {
  // Without a material, or with the plugin not active, the answer is MATFX_NULL and nothing is
  // reported.
  const MatFXMaterialData* record = material != nullptr && matfx::active() ? recordOf(material) : nullptr;
  return record != nullptr ? record->type : MATFX_NULL;
}

Material* rpmatfx_MaterialSetupBumpMap(Material* material, Texture* texture, Frame* frame, float coefficient) {
  // The texture step also checks that the material carries a bump slot, so the lookup below cannot
  // come back null.
  if (rpmatfx_MaterialSetBumpMapTexture(material, texture) == nullptr) return nullptr;
  MatFXEffect* effect = matfx::findEffect(material, MATFX_BUMPMAP);
  effect->bumpMap.frame = frame;
  // The value is stored negated: Setup with 0.5 keeps -0.5, and both the getter and the stream
  // writer negate it back to 0.5.
  effect->bumpMap.coefficient = -coefficient;
  return material;
}

Material* rpmatfx_MaterialSetupEnvMap(Material* material, Texture* texture, Frame* frame,
                                      int32_t useFrameBufferAlpha, float coefficient) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  if (effect == nullptr) return nullptr;
  matfx::replace(effect->envMap.texture, texture);
  effect->envMap.frame = frame;
  // Any non-zero flag is kept as 1, so the getter returns only 0 or 1.
  effect->envMap.useFrameBufferAlpha = useFrameBufferAlpha != 0 ? 1u : 0u;
  effect->envMap.coefficient = coefficient;
  return material;
}

Material* rpmatfx_MaterialSetupDualTexture(Material* material, Texture* texture, uint32_t srcBlendMode,
                                           uint32_t dstBlendMode) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_DUAL);
  if (effect == nullptr) return nullptr;
  matfx::replace(effect->dual.texture, texture);
  effect->dual.srcBlendMode = srcBlendMode;
  effect->dual.dstBlendMode = dstBlendMode;
  return material;
}

Material* rpmatfx_MaterialSetBumpMapTexture(Material* material, Texture* texture) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_BUMPMAP);
  if (effect == nullptr) return nullptr;
  // With no texture given, the material's own texture has to stand in for the bump.
  if (texture == nullptr && material->texture == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_MATFX, BAERR_INVALIDPARAM, "Bump map needs a texture: none given, none on the material.");
    return nullptr;
  }
  MatFXBumpMapData& bump = effect->bumpMap;
  // Held across the rebuild: the texture given may be the one the slot is about to drop.
  if (texture != nullptr) ++texture->refCount;
  // Both old textures go before the rebuild, so a failure below leaves the slot with neither.
  matfx::release(bump.bumpTexture);
  matfx::release(bump.bumpedTexture);
  bump.invBumpWidth = 0.0f;
  // With no bump texture, no bumped texture is built and the scale comes from the material's
  // texture; for example, 1/128 for a raster 128 wide.
  if (texture == nullptr) {
    bump.invBumpWidth = matfx::rasterInverseWidth(material->texture);
    return material;
  }
  Texture* bumped = rpmatfx_BumpMapTextureBuild(material->texture, texture);
  if (bumped == nullptr) {
    // Drops the reference taken above; the slot already holds nothing.
    batextur_Destroy(texture);
    return nullptr;
  }
  bump.bumpedTexture = bumped;
  // The slot keeps the reference taken above, so the caller's own reference is not consumed.
  bump.bumpTexture = texture;
  // When a current dictionary exists, the built texture is also entered in it.
  if (TexDictionary* dictionary = batextur_GetCurrentDictionary()) batextur_DictionaryAddTexture(dictionary, bumped);
  // The scale follows the built texture's width, not the bump texture's.
  bump.invBumpWidth = matfx::rasterInverseWidth(bumped);
  return material;
}

Material* rpmatfx_MaterialSetBumpMapFrame(Material* material, Frame* frame) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_BUMPMAP);
  if (effect == nullptr) return nullptr;
  effect->bumpMap.frame = frame;
  return material;
}

Material* rpmatfx_MaterialSetBumpMapCoefficient(Material* material, float coefficient) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_BUMPMAP);
  if (effect == nullptr) return nullptr;
  // Negated like the setup call; the getter below negates it back.
  effect->bumpMap.coefficient = -coefficient;
  return material;
}

Texture* rpmatfx_MaterialGetBumpMapBumpedTexture(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_BUMPMAP);
  return effect != nullptr ? effect->bumpMap.bumpedTexture : nullptr;
}

Texture* rpmatfx_MaterialGetBumpMapTexture(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_BUMPMAP);
  return effect != nullptr ? effect->bumpMap.bumpTexture : nullptr;
}

Frame* rpmatfx_MaterialGetBumpMapFrame(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_BUMPMAP);
  return effect != nullptr ? effect->bumpMap.frame : nullptr;
}

float rpmatfx_MaterialGetBumpMapCoefficient(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_BUMPMAP);
  // 0 comes back both for a stored coefficient of 0 and for a material without a bump slot; only
  // the second is reported.
  return effect != nullptr ? -effect->bumpMap.coefficient : 0.0f;
}

Material* rpmatfx_MaterialSetEnvMapTexture(Material* material, Texture* texture) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  if (effect == nullptr) return nullptr;
  matfx::replace(effect->envMap.texture, texture);
  return material;
}

Material* rpmatfx_MaterialSetEnvMapFrame(Material* material, Frame* frame) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  if (effect == nullptr) return nullptr;
  effect->envMap.frame = frame;
  return material;
}

Material* rpmatfx_MaterialSetEnvMapFrameBufferAlpha(Material* material, int32_t useFrameBufferAlpha) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  if (effect == nullptr) return nullptr;
  effect->envMap.useFrameBufferAlpha = useFrameBufferAlpha != 0 ? 1u : 0u;
  return material;
}

Material* rpmatfx_MaterialSetEnvMapCoefficient(Material* material, float coefficient) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  if (effect == nullptr) return nullptr;
  effect->envMap.coefficient = coefficient;
  return material;
}

Texture* rpmatfx_MaterialGetEnvMapTexture(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  return effect != nullptr ? effect->envMap.texture : nullptr;
}

Frame* rpmatfx_MaterialGetEnvMapFrame(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  return effect != nullptr ? effect->envMap.frame : nullptr;
}

int32_t rpmatfx_MaterialGetEnvMapFrameBufferAlpha(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  return effect != nullptr ? static_cast<int32_t>(effect->envMap.useFrameBufferAlpha) : 0;
}

float rpmatfx_MaterialGetEnvMapCoefficient(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_ENVMAP);
  return effect != nullptr ? effect->envMap.coefficient : 0.0f;
}

Material* rpmatfx_MaterialSetDualTexture(Material* material, Texture* texture) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_DUAL);
  if (effect == nullptr) return nullptr;
  matfx::replace(effect->dual.texture, texture);
  return material;
}

Material* rpmatfx_MaterialSetDualBlendModes(Material* material, uint32_t srcBlendMode, uint32_t dstBlendMode) {
  MatFXEffect* effect = effectOrRefuse(material, MATFX_DUAL);
  if (effect == nullptr) return nullptr;
  effect->dual.srcBlendMode = srcBlendMode;
  effect->dual.dstBlendMode = dstBlendMode;
  return material;
}

Texture* rpmatfx_MaterialGetDualTexture(const Material* material) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_DUAL);
  return effect != nullptr ? effect->dual.texture : nullptr;
}

const Material* rpmatfx_MaterialGetDualBlendModes(const Material* material, uint32_t* srcBlendMode,
                                                  uint32_t* dstBlendMode) {
  const MatFXEffect* effect = effectOrRefuse(material, MATFX_DUAL);
  if (effect == nullptr) return nullptr;
  *srcBlendMode = effect->dual.srcBlendMode;
  *dstBlendMode = effect->dual.dstBlendMode;
  return material;
}
