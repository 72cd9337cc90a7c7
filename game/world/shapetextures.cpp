// The shapes' texture work: copies that share one loaded model, textures replaced by name,
// custom images poured into a texture's pixels, environment maps.
#include <cstring>
#include <string>

#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/collision.h"
#include "game/world/enginestate.h"
#include "game/world/shape.h"
#include "toolbox/tbstring.h"

namespace {

// Both FindOrReadTexture and ApplyEnvironmentMap set this folder as the image path just before
// calling batextur_Read.
constexpr const char* kTextureFolder = "./models/textures/";
constexpr uint32_t kFilterMipLinear = 4;
constexpr uint32_t kFilterMask = 0xFF;

// Answers of LoadTextureImage.
enum TextureImageResult : int32_t {
  // Shape::LoadTextureImage returns these values in the order its checks run: no texture or
  // raster, image unreadable, sizes or depths that differ, raster not lockable, then done.
  TEXTURE_IMAGE_DONE = 0,
  TEXTURE_IMAGE_NO_TEXTURE = 1,
  TEXTURE_IMAGE_UNREADABLE = 2,
  TEXTURE_IMAGE_MISMATCH = 3,
  TEXTURE_IMAGE_NOT_LOCKABLE = 4,
};

// This is a baclump_ForAllAtomics callback. data is the TBArray<Material*> that each atomic's
// materials are appended to, and the atomic is returned unchanged.
Atomic* CollectInto(Atomic* atomic, void* data) {
  CollectAtomicMaterials(atomic, *static_cast<TBArray<Material*>*>(data));
  return atomic;
}

// One instance carries the match name, the new texture and a running count across every atomic of
// a single ReplaceTexture call. name points into that call's local std::string, so it is valid
// only during the call.
struct Replacement {
  const char* name;
  Texture* texture;
  int32_t count;
};

// Adds the number of materials this atomic changed to the shared count.
Atomic* ReplaceIn(Atomic* atomic, void* data) {
  auto* r = static_cast<Replacement*>(data);
  r->count += ReplaceAtomicTexture(atomic, r->name, r->texture);
  return atomic;
}

// data points to a bool. true turns material effects on for the atomic and false turns them off.
Atomic* EffectsOn(Atomic* atomic, void* data) {
  SetAtomicEffects(atomic, *static_cast<bool*>(data));
  return atomic;
}

// The texture of the current dictionary, else read from the texture folder (and added to the
// dictionary when there is one). `owned` is set when the caller holds the only reference.
Texture* FindOrReadTexture(const char* name, bool& owned) {
  // owned is reset first, so a dictionary hit and a failed read both report false.
  owned = false;
  TexDictionary* dictionary = batextur_GetCurrentDictionary();
  if (dictionary != nullptr) {
    // A dictionary hit is returned as it is: it is not read again and its filtering is not
    // changed.
    if (Texture* found = batextur_DictionaryFindNamedTexture(dictionary, name)) return found;
  }
  baimage_SetPath(kTextureFolder);
  Texture* texture = batextur_Read(name, nullptr);
  if (texture == nullptr) return nullptr;
  texture->filterAddressing = (texture->filterAddressing & ~kFilterMask) | kFilterMipLinear;
  // When a dictionary exists it keeps the read texture, so owned stays false. Without one, the
  // caller holds the only reference and must destroy it once the materials have taken theirs.
  if (dictionary != nullptr) {
    batextur_DictionaryAddTexture(dictionary, texture);
  } else {
    owned = true;
  }
  return texture;
}

// The comparison ignores case. A null texture never matches, so materials without a texture are
// passed over.
bool NamedAs(const Texture* texture, const char* name) {
  return texture != nullptr && TBStrICmp(texture->name, name) == 0;
}

// Copies `bytes` bytes into the first bytes of a zeroed 32-bit value, so a 3-byte pixel leaves the
// fourth byte zero. bytes must be between 0 and 4.
uint32_t ReadPixel(const uint8_t* at, int32_t bytes) {
  uint32_t pixel = 0;
  std::memcpy(&pixel, at, static_cast<size_t>(bytes));
  return pixel;
}

}  // namespace

// A patch mesh's list is used instead of the geometry's, never both. An atomic with neither adds
// nothing. Entries are appended, so earlier contents and repeats across atomics stay in the array.
void CollectAtomicMaterials(Atomic* atomic, TBArray<Material*>& materials) {
  const MaterialList* list = nullptr;
  if (PatchMesh* mesh = patchatomic_GetPatchMesh(atomic)) {
    list = &mesh->matList;
  } else if (atomic->geometry != nullptr) {
    list = &atomic->geometry->matList;
  }
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->numMaterials; ++i) materials.Append(list->materials[i]);
}

// Unlike CollectAtomicMaterials, this walks the patch mesh list and the geometry list in turn. It
// returns the number of materials whose base texture was named `name`.
int32_t ReplaceAtomicTexture(Atomic* atomic, const char* name, Texture* texture) {
  int32_t count = 0;
  const auto replaceInList = [&](MaterialList* list) {
    for (int32_t i = 0; list != nullptr && i < list->numMaterials; ++i) {
      Material* material = list->materials[i];
      if (material == nullptr || !NamedAs(material->texture, name)) continue;
      bamateri_SetTexture(material, texture);
      ++count;
      const uint32_t effects = rpmatfx_MaterialGetEffects(material);
      // A bump effect is built over the base texture, so it is set up again here. The extra
      // reference keeps the bump texture alive while it is passed back in place of itself, and
      // batextur_Destroy then drops that extra reference.
      if (effects == MATFX_BUMPMAP || effects == MATFX_BUMPENVMAP) {
        // The bumped texture is built over the base: build it again over the new one.
        Texture* bump = rpmatfx_MaterialGetBumpMapTexture(material);
        if (bump != nullptr) ++bump->refCount;
        rpmatfx_MaterialSetupBumpMap(material, bump, rpmatfx_MaterialGetBumpMapFrame(material),
                                     rpmatfx_MaterialGetBumpMapCoefficient(material));
        if (bump != nullptr) batextur_Destroy(bump);
      } else if (effects == MATFX_DUAL) {
        Texture* dual = rpmatfx_MaterialGetDualTexture(material);
        // A dual texture with the same name is swapped too. Any other dual texture is set again
        // under a held reference, like the bump texture above.
        if (NamedAs(dual, name)) {
          rpmatfx_MaterialSetDualTexture(material, texture);
        } else if (dual != nullptr) {
          ++dual->refCount;
          rpmatfx_MaterialSetDualTexture(material, dual);
          batextur_Destroy(dual);
        }
      }
    }
  };
  if (PatchMesh* mesh = patchatomic_GetPatchMesh(atomic)) replaceInList(&mesh->matList);
  if (atomic->geometry != nullptr) replaceInList(&atomic->geometry->matList);
  return count;
}

void SetAtomicEffects(Atomic* atomic, bool on) {
  // Skinned geometry switches its skin type. Other atomics either enable effects or have their
  // pipeline pointer cleared.
  if (atomic->geometry != nullptr && rpskin_GeometryGetSkin(atomic->geometry) != nullptr) {
    rpskin_AtomicSetType(atomic, on ? SKIN_TYPE_MATFX : SKIN_TYPE_PLAIN);
  } else if (on) {
    rpmatfx_AtomicEnableEffects(atomic);
  } else {
    atomic->pipeline = nullptr;
  }
}

// Does not clear `materials`. The returned count includes entries that were already there, and a
// null clump leaves the array unchanged.
int32_t Shape::CollectMaterials(TBArray<Material*>& materials) {
  if (clump != nullptr) baclump_ForAllAtomics(clump, CollectInto, &materials);
  return materials.count;
}

bool Shape::CloneFrom(const Shape& source) {
  // Unload runs first, so every false return leaves this shape empty.
  Unload();
  if (source.clump == nullptr) return false;
  clump = baclump_Clone(source.clump);
  if (clump == nullptr) return false;
  center = source.center;
  localRadius = source.localRadius;
  radius = source.radius;
  // The collision tree is shared through CollisionTreeShare rather than rebuilt. flags gains
  // SHAPE_COPY to mark the shape as a copy.
  collisionTree = CollisionTreeShare(source.collisionTree);
  triangleCount = source.triangleCount;
  std::memcpy(box, source.box, sizeof box);
  flags = source.flags | SHAPE_COPY;
  sharedRoot = source.sharedRoot;
  morphing = source.morphing;
  animationCount = source.animationCount;
  animations[0] = source.animations[0];
  // The main hierarchy is found again in the cloned clump's frames, because the source's hierarchy
  // belongs to the source clump.
  hierarchies[0] = FindHierarchyBelow(baclump_GetFrame(clump));
  if (animationCount == 0) return true;
  AnimHierarchy* main = hierarchies[0];
  // When the shape is animated but lacks a hierarchy or its first animation, the clone is kept
  // without animation and true is still returned.
  if (main == nullptr || animations[0] == nullptr) {
    animationCount = 0;
    return true;
  }
  // A lambda without captures converts to the callback pointer. It binds every atomic's skin to
  // the clone's main hierarchy.
  baclump_ForAllAtomics(clump, [](Atomic* atomic, void* h) {
    rpskin_AtomicSetHierarchy(atomic, static_cast<AnimHierarchy*>(h));
    return atomic;
  }, main);
  main->flags |= SHAPE_HIERARCHY_FLAGS;
  rphanim_HierarchySetCurrentAnim(main, animations[0]);
  rphanim_HierarchyAttach(main);
  rphanim_HierarchyUpdateMatrices(main);
  // Each extra slot gets a sub-hierarchy. With a shared root, every slot uses
  // SHAPE_SHARED_SUB_NODE; otherwise slot 1 uses SHAPE_FIRST_SUB_NODE, slot 2 the node after it,
  // and so on. A node that is not found falls back to index 0.
  for (int32_t slot = 1; slot < source.animationCount; ++slot) {
    animations[slot] = source.animations[slot];
    const int32_t node = sharedRoot ? SHAPE_SHARED_SUB_NODE : SHAPE_FIRST_SUB_NODE + (slot - 1);
    int32_t index = rphanim_HierarchyFindNodeIndex(main, node);
    if (index < 0) index = 0;
    hierarchies[slot] = rphanim_HierarchyCreateSubHierarchy(main, index, main->flags, -1);
    if (hierarchies[slot] == nullptr || !rphanim_HierarchySetCurrentAnim(hierarchies[slot], animations[slot])) {
      rphanim_HierarchyDestroy(hierarchies[slot]);
      hierarchies[slot] = nullptr;
      animations[slot] = nullptr;
      // On failure the count is cut to the slots made so far. For example, a failure at slot 2 of
      // 4 leaves animationCount 2.
      animationCount = slot;
      break;
    }
  }
  return true;
}

// Returns the number of materials changed, or 0 for null arguments, no clump or a texture that
// cannot be found. oldName loses its last extension before matching: "rock.bmp" becomes "rock" and
// "a.b.png" becomes "a.b". textureName is looked up as given.
int32_t Shape::ReplaceTexture(const char* textureName, const char* oldName) {
  if (clump == nullptr || textureName == nullptr || oldName == nullptr) return 0;
  bool owned = false;
  Texture* texture = FindOrReadTexture(textureName, owned);
  if (texture == nullptr) return 0;
  std::string old(oldName);
  const size_t dot = old.rfind('.');
  if (dot != std::string::npos) old.resize(dot);
  Replacement r{old.c_str(), texture, 0};
  baclump_ForAllAtomics(clump, ReplaceIn, &r);
  // With no matches, this destroys the only reference.
  if (owned) batextur_Destroy(texture);  // the materials hold theirs
  return r.count;
}

// Only looks the texture up in the current dictionary and never reads one. Red, green and blue
// come from the image, read at four bytes a pixel, while the rest of each raster pixel, such as
// alpha, is decoded and kept.
int32_t Shape::LoadTextureImage(const char* imageFile, const char* textureName) {
  // With no engine there is no dictionary to look in.
  TexDictionary* dictionary = EngineRunning() ? batextur_GetCurrentDictionary() : nullptr;
  Texture* texture = dictionary != nullptr && textureName != nullptr
                         ? batextur_DictionaryFindNamedTexture(dictionary, textureName)
                         : nullptr;
  if (texture == nullptr || texture->raster == nullptr) return TEXTURE_IMAGE_NO_TEXTURE;
  Image* image = imageFile != nullptr ? baimage_Read(imageFile) : nullptr;
  if (image == nullptr) return TEXTURE_IMAGE_UNREADABLE;
  Raster* raster = texture->raster;
  if (raster->width != image->width || raster->height != image->height || raster->depth < 24 || image->depth < 24) {
    baimage_Destroy(image);
    return TEXTURE_IMAGE_MISMATCH;
  }
  if (baraster_Lock(raster, 0, RASTER_LOCKWRITE | RASTER_LOCKREAD) == nullptr) {
    baimage_Destroy(image);
    return TEXTURE_IMAGE_NOT_LOCKABLE;
  }
  const int32_t format = static_cast<int32_t>(raster->format) << 8;
  // Bytes per raster pixel: a depth of 24 gives 3 and a depth of 32 gives 4.
  const int32_t bytes = raster->depth / 8;
  for (int32_t y = 0; y < image->height; ++y) {
    // Each row is stepped by its own buffer's stride, so any padding at the end of a row is
    // skipped.
    uint8_t* row = raster->pixels + static_cast<size_t>(y) * static_cast<size_t>(raster->stride);
    const uint8_t* from = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
    for (int32_t x = 0; x < image->width; ++x) {
      RGBA colour{};
      baimage_PixelToRGBA(&colour, ReadPixel(row + x * bytes, bytes), format);
      colour.red = from[4 * x];
      colour.green = from[4 * x + 1];
      colour.blue = from[4 * x + 2];
      const uint32_t pixel = baimage_RGBAToPixel(&colour, format);
      std::memcpy(row + x * bytes, &pixel, static_cast<size_t>(bytes));
    }
  }
  baraster_Unlock(raster);
  baimage_Destroy(image);
  // An environment map of this texture is set again so that the effect sees the new pixels.
  TBArray<Material*> materials;
  CollectMaterials(materials);
  for (int32_t i = 0; i < materials.count; ++i) {
    Material* material = materials[i];
    if (material->texture != texture) continue;
    const uint32_t effects = rpmatfx_MaterialGetEffects(material);
    if (effects != MATFX_ENVMAP && effects != MATFX_BUMPENVMAP) continue;
    Texture* env = rpmatfx_MaterialGetEnvMapTexture(material);
    if (env == nullptr) continue;
    ++env->refCount;
    rpmatfx_MaterialSetEnvMapTexture(material, env);
    batextur_Destroy(env);
  }
  return TEXTURE_IMAGE_DONE;
}

// Reads the texture from the folder on every call without using the dictionary. Every material's
// effect becomes ENVMAP, replacing any earlier effect, and a material whose effect cannot be set
// is skipped. Returns true even when no material took the map.
bool Shape::ApplyEnvironmentMap(const char* textureName, Frame* frame, float coefficient, bool atomicEffects) {
  if (clump == nullptr || textureName == nullptr) return false;
  baimage_SetPath(kTextureFolder);
  Texture* texture = batextur_Read(textureName, nullptr);
  if (texture == nullptr) return false;
  TBArray<Material*> materials;
  CollectMaterials(materials);
  for (int32_t i = 0; i < materials.count; ++i) {
    if (rpmatfx_MaterialSetEffects(materials[i], MATFX_ENVMAP) == nullptr) continue;
    rpmatfx_MaterialSetupEnvMap(materials[i], texture, frame, 0, coefficient);
  }
  batextur_Destroy(texture);  // the materials hold theirs
  baclump_ForAllAtomics(clump, EffectsOn, &atomicEffects);
  return true;
}
