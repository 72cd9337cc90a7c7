// Textures and texture dictionaries: records, names, the dictionaries, and the read path from
// image files with its mip levels.
#include "facet/core/batextur.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/bamemory.h"
#include "facet/core/baraster.h"
#include "facet/core/palquant.h"

namespace {

// The read path holds at most this many level images at once.
constexpr int32_t MAX_READ_LEVELS = 16;

// Per-engine state of the module, kept at moduleOffset in the engine's globals and zeroed at open.
struct TexturGlobals {
  LLLink dictionaries;  // TexDictionary::inModule, new ones first
  FreeList* textures;
  FreeList* dictionaryList;
  // Read searches only this dictionary and adds newly read textures to it; when null, Read
  // searches every dictionary and adds nowhere.
  TexDictionary* current;
  TextureReadCallBack read;
  // Non-zero sends batextur_DefaultRead down the mip-level path; automatic levels are asked for
  // only on that path.
  int32_t mipmapping;
  int32_t autoMipmapping;
  void* scratch;  // nothing in the module sets it; freed at close when set
  uint16_t scratchSize;
  TextureMipLevelGenerator generator;
  TextureMipLevelNamer namer;
};

// Set by batextur_ModuleOpen; globals() means nothing before that.
int32_t moduleOffset = -1;
// The free lists at open take each registry's sizeOfStruct as it stands then, so plugin
// registrations made later do not change that size.
PluginRegistry textureRegistry = batkreg_Registry(sizeof(Texture));
PluginRegistry dictionaryRegistry = batkreg_Registry(sizeof(TexDictionary));
// Made at open and current until changed; close destroys it only while it is still in the module's
// list.
TexDictionary* defaultDictionary = nullptr;

TexturGlobals* globals() { return badevice_Globals<TexturGlobals>(moduleOffset); }

// Recovers the owning object from its embedded link by subtracting the link's offset.
Texture* textureOf(LLLink* link) { return lllist_Owner<Texture>(link, offsetof(Texture, dictionaryLink)); }
TexDictionary* dictionaryOf(LLLink* link) { return lllist_Owner<TexDictionary>(link, offsetof(TexDictionary, inModule)); }

// Copies at most size - 1 characters; a longer text is cut and {1, 0x8000001e} recorded.
void copyName(char* out, const char* in, size_t size) {
  // A null text copies as empty. A text as long as the buffer is cut as well: with size 32, a
  // 32-character text keeps 31 characters and the terminator.
  if (in == nullptr) in = "";
  const size_t length = std::strlen(in);
  if (length >= size) {
    std::memcpy(out, in, size - 1);
    out[size - 1] = '\0';
    baerr_Record(PLUGIN_ID_CORE, BAERR_NAMETOOLONG);
    return;
  }
  std::memcpy(out, in, length + 1);
}

// Folds to upper case and stops at either end, so the names match only if both end together:
// "brick" matches "BRICK" but not "BRICK2".
bool sameNameIgnoringCase(const char* a, const char* b) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (fold(*a) != fold(*b)) return false;
  }
  return *a == *b;
}

// The raster's format byte holds the RASTER_ flags shifted down by 8, so each constant is shifted
// the same way before testing.
bool paletteFormat(const Raster* raster) { return (raster->format & ((RASTER_PAL8 | RASTER_PAL4) >> 8)) != 0; }
int32_t paletteDepth(const Raster* raster) { return (raster->format & (RASTER_PAL4 >> 8)) ? 4 : 8; }

// Nulls every slot in [from, to) but leaves `keep` alive, so a caller's image survives the
// cleanup.
void destroyImages(Image** images, int32_t from, int32_t to, const Image* keep) {
  for (int32_t i = from; i < to; ++i) {
    if (images[i] != nullptr && images[i] != keep) baimage_Destroy(images[i]);
    images[i] = nullptr;
  }
}

// The texture of a freshly read raster with its names; the raster is destroyed on failure.
Texture* makeTexture(Raster* raster, const char* name, const char* mask) {
  Texture* texture = batextur_Create(raster);
  if (texture == nullptr) {
    baraster_Destroy(raster);
    return nullptr;
  }
  batextur_SetName(texture, name);
  batextur_SetMaskName(texture, mask != nullptr ? mask : "");
  return texture;
}

// An image of `depth` matched to a palette of 1 << depth entries quantised from `image`; null
// when the quantiser or the image cannot be made.
Image* quantised(const Image* image, int32_t depth) {
  // The result gets 1 << depth palette entries, e.g. 16 for depth 4; the quantiser is terminated
  // on every path after a successful init.
  PalQuantiser quantiser = {};
  if (!palquant_Init(&quantiser)) return nullptr;
  Image* result = baimage_Create(image->width, image->height, depth);
  if (result != nullptr && baimage_AllocatePixels(result) != nullptr) {
    palquant_AddImage(&quantiser, image, 1.0f);
    palquant_MakePalette(result->palette, 1 << depth, &quantiser);
    palquant_MatchImage(result->pixels, result->stride, depth, 0, &quantiser, image);
  } else if (result != nullptr) {
    baimage_Destroy(result);
    result = nullptr;
  }
  palquant_Term(&quantiser);
  return result;
}

Texture* readMipmapped(const char* name, const char* mask);

}  // namespace

const int32_t batextur_GlobalsSize = sizeof(TexturGlobals);

// Each failure unwinds what was made before it and returns null. The mipmapping switches stay 0
// from the memset, so reads start without mip levels.
void* batextur_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  TexturGlobals* g = globals();
  std::memset(g, 0, sizeof *g);
  lllist_Init(&g->dictionaries);
  g->textures = bamemory_FreeListCreate(static_cast<uint32_t>(textureRegistry.sizeOfStruct), 20, alignof(Texture));
  if (g->textures == nullptr) return nullptr;
  g->dictionaryList =
      bamemory_FreeListCreate(static_cast<uint32_t>(dictionaryRegistry.sizeOfStruct), 5, alignof(TexDictionary));
  if (g->dictionaryList == nullptr) {
    bamemory_FreeListDestroy(g->textures);
    return nullptr;
  }
  // Needs dictionaryList, which is why both free lists are created first.
  defaultDictionary = batextur_DictionaryCreate();
  if (defaultDictionary == nullptr) {
    bamemory_FreeListDestroy(g->dictionaryList);
    bamemory_FreeListDestroy(g->textures);
    return nullptr;
  }
  g->current = defaultDictionary;
  g->read = batextur_DefaultRead;
  g->generator = batextur_DefaultGenerateMipLevels;
  g->namer = batextur_MakeMipLevelName;
  return instance;
}

void* batextur_ModuleClose(void* instance, int32_t, int32_t) {
  TexturGlobals* g = globals();
  bamemory_Free(g->scratch);
  g->scratch = nullptr;
  g->scratchSize = 0;
  // The default dictionary may already have been destroyed by a caller; the walk keeps it from
  // being destroyed a second time. Other dictionaries are not destroyed one by one here.
  for (LLLink* link = g->dictionaries.next; link != &g->dictionaries; link = link->next) {
    if (dictionaryOf(link) == defaultDictionary) {
      batextur_DictionaryDestroy(defaultDictionary);
      break;
    }
  }
  defaultDictionary = nullptr;
  bamemory_FreeListDestroy(g->dictionaryList);
  bamemory_FreeListDestroy(g->textures);
  g->dictionaryList = g->textures = nullptr;
  return instance;
}

// ---------------------------------------------------------------------------------------------
// Textures

Texture* batextur_Create(Raster* raster) {
  // The new texture starts with one reference, held by the caller, and is in no dictionary.
  auto* texture = static_cast<Texture*>(badevice_FreeListAlloc(globals()->textures));
  if (texture == nullptr) return nullptr;
  std::memset(texture, 0, sizeof(Texture));
  texture->raster = raster;
  // Nearest filtering, with wrap addressing packed into bits 8 and 12.
  texture->filterAddressing = FILTER_NEAREST | ADDRESS_WRAP << 8 | ADDRESS_WRAP << 12;
  texture->refCount = 1;
  if (batkreg_InitObject(&textureRegistry, texture) == nullptr) {
    badevice_FreeListFree(globals()->textures, texture);
    return nullptr;
  }
  return texture;
}

// Returns 1 both when references remain and when the texture is freed; plugin data, dictionary
// membership and the raster are released only when the count reaches zero.
int32_t batextur_Destroy(Texture* texture) {
  if (--texture->refCount > 0) return 1;
  batkreg_DeInitObject(&textureRegistry, texture);
  batextur_DictionaryRemoveTexture(texture);
  if (texture->raster != nullptr) baraster_Destroy(texture->raster);
  badevice_FreeListFree(globals()->textures, texture);
  return 1;
}

Texture* batextur_SetName(Texture* texture, const char* name) {
  copyName(texture->name, name, sizeof texture->name);
  return texture;
}

Texture* batextur_SetMaskName(Texture* texture, const char* name) {
  copyName(texture->mask, name, sizeof texture->mask);
  return texture;
}

// A texture already known by a case-insensitive match is shared by raising its count; otherwise
// the read callback makes a new one, with a null callback counting as a failed read. Adding to the
// dictionary takes no extra reference.
Texture* batextur_Read(const char* name, const char* maskName) {
  TexturGlobals* g = globals();
  if (name == nullptr) return nullptr;
  Texture* found = nullptr;
  if (g->current != nullptr) {
    found = batextur_DictionaryFindNamedTexture(g->current, name);
  } else {
    for (LLLink* link = g->dictionaries.next; found == nullptr && link != &g->dictionaries; link = link->next) {
      found = batextur_DictionaryFindNamedTexture(dictionaryOf(link), name);
    }
  }
  if (found != nullptr) {
    ++found->refCount;
    return found;
  }
  Texture* texture = g->read != nullptr ? g->read(name, maskName) : nullptr;
  if (texture == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_TEXTURENOTREAD);
    return nullptr;
  }
  if (g->current != nullptr) batextur_DictionaryAddTexture(g->current, texture);
  return texture;
}

// Names are copied into local buffers because the namer may append to them in place; makeTexture
// still gets the caller's names.
Texture* batextur_DefaultRead(const char* name, const char* maskName) {
  if (globals()->mipmapping) return readMipmapped(name, maskName);
  char nameBuffer[TEXTURE_READ_NAME_SIZE];
  char maskBuffer[TEXTURE_READ_NAME_SIZE];
  copyName(nameBuffer, name, sizeof nameBuffer);
  copyName(maskBuffer, maskName, sizeof maskBuffer);
  globals()->namer(nameBuffer, maskBuffer, 0, RASTER_TEXTURE);
  // Zero sizes let batextur_ReadImageForRaster choose the raster's size, depth and format from the
  // image.
  int32_t width = 0, height = 0, depth = 0;
  uint32_t format = 0;
  Image* image = batextur_ReadImageForRaster(nameBuffer, maskBuffer, RASTER_TEXTURE, &width, &height, &depth, &format);
  if (image == nullptr) return nullptr;
  Raster* raster = baraster_Create(width, height, depth, format);
  if (raster == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  // 1024 bytes hold 256 entries of 4 bytes, the most a depth of 8 needs (4 << 8).
  uint8_t palette[1024];
  if (paletteFormat(raster)) {
    // With one image and no keep, a palette that must be quantised replaces `image` with a matched
    // copy and destroys the original.
    if (!batextur_BuildCommonPalette(palette, nullptr, &image, 1, paletteDepth(raster))) {
      if (image != nullptr) baimage_Destroy(image);
      baraster_Destroy(raster);
      return nullptr;
    }
    // Points at this frame's palette, used only until the image is destroyed below.
    image->palette = palette;
  }
  baimage_GammaCorrect(image);
  const bool set = baimras_RasterSetFromImage(raster, image) != nullptr;
  baimage_Destroy(image);
  if (!set) {
    baraster_Destroy(raster);
    return nullptr;
  }
  return makeTexture(raster, name, maskName);
}

// Width and height are in and out: if either is 0, the format finder chooses size, depth and
// format; otherwise they are the target size and depth and format are left untouched. An image of
// another size is resampled, and a 4- or 8-bit original is quantised back to its depth.
Image* batextur_ReadImageForRaster(const char* name, const char* maskName, uint32_t rasterFlags, int32_t* width,
                                   int32_t* height, int32_t* depth, uint32_t* format) {
  char nameBuffer[TEXTURE_READ_NAME_SIZE];
  char maskBuffer[TEXTURE_READ_NAME_SIZE];
  // The extension is appended only when it fits in the buffer; an empty name stays empty.
  auto withExtension = [](char* buffer, const char* text) {
    copyName(buffer, text, TEXTURE_READ_NAME_SIZE);
    if (buffer[0] == '\0') return;
    const char* extension = baimage_FindFileName(buffer);
    if (extension == nullptr) return;
    const size_t length = std::strlen(buffer);
    if (length + std::strlen(extension) < TEXTURE_READ_NAME_SIZE) std::strcpy(buffer + length, extension);
  };
  withExtension(nameBuffer, name);
  withExtension(maskBuffer, maskName);
  Image* image = baimage_ReadMasked(nameBuffer, maskBuffer);
  if (image == nullptr) return nullptr;
  if (*width == 0 || *height == 0) {
    if (baimras_FindRasterFormat(image, rasterFlags, width, height, depth, format) == nullptr) {
      baimage_Destroy(image);
      baerr_Record(PLUGIN_ID_CORE, BAERR_BADDEPTH);
      return nullptr;
    }
  }
  if (image->width == *width && image->height == *height) return image;
  const int32_t readDepth = image->depth;
  Image* resampled = baresamp_MakeResampledImage(image, *width, *height);
  baimage_Destroy(image);
  if (resampled == nullptr) return nullptr;
  if (readDepth != 4 && readDepth != 8) return resampled;
  Image* back = quantised(resampled, readDepth);
  // If requantising fails, the resampled image is returned as it is, at whatever depth resampling
  // gave it.
  if (back == nullptr) return resampled;
  // Keeps the gamma-corrected mark of the resampled image on its quantised copy.
  back->flags |= resampled->flags & IMAGE_GAMMACORRECTED;
  baimage_Destroy(resampled);
  return back;
}

// If every image has a palette whose first 4 << depth bytes match the first image's (1024 bytes at
// depth 8), that palette is copied and the images are left as they are. Otherwise all images are
// quantised to one palette of 1 << depth entries and each one is replaced by a matched copy.
// Returns 0 for no images or on failure.
int32_t batextur_BuildCommonPalette(uint8_t* palette, Image* keep, Image** images, int32_t count, int32_t depth) {
  if (count <= 0) return 0;
  const Image* first = images[0];
  bool shared = first->palette != nullptr;
  for (int32_t i = 1; shared && i < count; ++i) {
    shared = images[i]->palette != nullptr &&
             std::memcmp(images[i]->palette, first->palette, static_cast<size_t>(4) << depth) == 0;
  }
  if (shared) {
    // Copies only as many entries as the smaller of the two depths gives, so a 4-bit first image
    // fills 16 entries of an 8-bit palette.
    std::memmove(palette, first->palette, static_cast<size_t>(4) << (first->depth < depth ? first->depth : depth));
    return 1;
  }
  PalQuantiser quantiser = {};
  if (!palquant_Init(&quantiser)) return 0;
  for (int32_t i = 0; i < count; ++i) palquant_AddImage(&quantiser, images[i], 1.0f);
  palquant_MakePalette(palette, 1 << depth, &quantiser);
  int32_t result = 1;
  for (int32_t i = 0; i < count; ++i) {
    Image* matched = baimage_Create(images[i]->width, images[i]->height, depth);
    // On failure the slots already done hold matched copies while this slot keeps its original;
    // callers destroy every slot either way.
    if (matched == nullptr || baimage_AllocatePixels(matched) == nullptr) {
      if (matched != nullptr) baimage_Destroy(matched);
      result = 0;
      break;
    }
    palquant_MatchImage(matched->pixels, matched->stride, depth, 0, &quantiser, images[i]);
    // The matched images point into the caller's buffer, so that buffer must outlive them.
    matched->palette = palette;
    matched->flags |= images[i]->flags & IMAGE_GAMMACORRECTED;
    // The caller's `keep` image is replaced in the array but not destroyed.
    if (images[i] != keep) baimage_Destroy(images[i]);
    images[i] = matched;
  }
  palquant_Term(&quantiser);
  return result;
}

namespace {

// Level 0 fixes the raster's format. When the raster has no mip levels, or the driver makes them
// itself, only level 0 is written. Otherwise each further level is read from its own named file,
// sized to that level, and the levels are paletted together or gamma-corrected before being
// written.
Texture* readMipmapped(const char* name, const char* mask) {
  TexturGlobals* g = globals();
  char nameBuffer[TEXTURE_READ_NAME_SIZE];
  char maskBuffer[TEXTURE_READ_NAME_SIZE];
  copyName(nameBuffer, name, sizeof nameBuffer);
  copyName(maskBuffer, mask, sizeof maskBuffer);
  const uint32_t flags = RASTER_TEXTURE | RASTER_MIPMAP | (g->autoMipmapping ? RASTER_AUTOMIPMAP : 0);
  g->namer(nameBuffer, maskBuffer, 0, flags);
  int32_t width = 0, height = 0, depth = 0;
  uint32_t format = 0;
  Image* images[MAX_READ_LEVELS] = {};
  images[0] = batextur_ReadImageForRaster(nameBuffer, maskBuffer, flags, &width, &height, &depth, &format);
  if (images[0] == nullptr) return nullptr;
  Raster* raster = baraster_Create(width, height, depth, format);
  if (raster == nullptr) {
    baimage_Destroy(images[0]);
    return nullptr;
  }
  // Destroys the images of slots [0, levels) and the raster; slots never filled are null and are
  // skipped.
  auto fail = [&](int32_t levels) -> Texture* {
    destroyImages(images, 0, levels, nullptr);
    baraster_Destroy(raster);
    return nullptr;
  };
  const bool mipLevels = (raster->format & (RASTER_MIPMAP >> 8)) != 0;
  const bool automatic = (raster->format & (RASTER_AUTOMIPMAP >> 8)) != 0;
  if (!mipLevels || automatic) {
    // Without levels the one image is gamma-corrected; with automatic ones the driver builds
    // the levels from level 0 as it stands.
    if (!mipLevels) baimage_GammaCorrect(images[0]);
    if (baimras_RasterSetFromImage(raster, images[0]) == nullptr) return fail(1);
    destroyImages(images, 0, 1, nullptr);
    return makeTexture(raster, name, mask);
  }
  int32_t levels = baraster_GetNumLevels(raster);
  // The images array has MAX_READ_LEVELS slots, so deeper levels are never read.
  if (levels > MAX_READ_LEVELS) levels = MAX_READ_LEVELS;
  if (levels < 1) return fail(1);
  for (int32_t i = 1; i < levels; ++i) {
    copyName(nameBuffer, name, sizeof nameBuffer);
    copyName(maskBuffer, mask, sizeof maskBuffer);
    g->namer(nameBuffer, maskBuffer, static_cast<uint8_t>(i), flags);
    // Locking level i makes the raster's width and height report that level's size, which the read
    // below uses as its target.
    if (baraster_Lock(raster, static_cast<uint8_t>(i), RASTER_LOCKWRITE | 4) == nullptr) return fail(i);
    int32_t levelWidth = raster->width, levelHeight = raster->height, levelDepth = 0;
    uint32_t levelFormat = 0;
    baraster_Unlock(raster);
    images[i] = batextur_ReadImageForRaster(nameBuffer, maskBuffer, flags, &levelWidth, &levelHeight, &levelDepth,
                                            &levelFormat);
    if (images[i] == nullptr) return fail(i);
  }
  uint8_t palette[1024];
  if (paletteFormat(raster)) {
    if (!batextur_BuildCommonPalette(palette, nullptr, images, levels, paletteDepth(raster))) return fail(levels);
    baimage_GammaCorrect(images[0]);
  } else {
    for (int32_t i = 0; i < levels; ++i) baimage_GammaCorrect(images[i]);
  }
  for (int32_t i = 0; i < levels; ++i) {
    // A level that cannot be locked is left unwritten, yet its image is still freed.
    if (baraster_Lock(raster, static_cast<uint8_t>(i), RASTER_LOCKWRITE | 4) != nullptr) {
      const bool set = baimras_RasterSetFromImage(raster, images[i]) != nullptr;
      baraster_Unlock(raster);
      if (!set) return fail(levels);
    }
    destroyImages(images, i, i + 1, nullptr);
  }
  return makeTexture(raster, name, mask);
}

}  // namespace

// Levels 1 to 15 append 'm' and one hex digit, e.g. level 10 turns "brick" into "brickma". Level 0
// and any higher level leave the names unchanged, an empty mask stays empty, and the result is 1
// in every case.
int32_t batextur_MakeMipLevelName(char* name, char* mask, uint8_t level, uint32_t) {
  if (level < 1 || level > 15) return 1;
  const char suffix[3] = {'m', "0123456789abcdef"[level], '\0'};
  for (char* buffer : {name, mask}) {
    if (buffer == nullptr || (buffer == mask && buffer[0] == '\0')) continue;
    // The read path's buffers hold TEXTURE_READ_NAME_SIZE bytes; a name that fills one is left
    // as it is rather than written past its end.
    const size_t length = strnlen(buffer, TEXTURE_READ_NAME_SIZE);
    // The two letters and the terminator need length + 3 bytes, which is what length + 2 <
    // TEXTURE_READ_NAME_SIZE checks.
    if (length + 2 < TEXTURE_READ_NAME_SIZE) std::memcpy(buffer + length, suffix, 3);
  }
  return 1;
}

// Starts from a 32-bit base: a copy of the raster's contents when no image is given, the caller's
// 32-bit image itself, or a 32-bit copy of any other image. Each level is resampled from the one
// above it and written, and the result is the raster, or null if a level could not be made.
Raster* batextur_DefaultGenerateMipLevels(Raster* raster, Image* image) {
  Image* images[MAX_READ_LEVELS] = {};
  if (image == nullptr) {
    images[0] = baimage_Create(raster->width, raster->height, 32);
    if (images[0] == nullptr || baimage_AllocatePixels(images[0]) == nullptr ||
        baimras_ImageSetFromRaster(images[0], raster) == nullptr) {
      if (images[0] != nullptr) baimage_Destroy(images[0]);
      return nullptr;
    }
  } else if (image->depth == 32) {
    images[0] = image;
  } else {
    images[0] = baimage_Create(image->width, image->height, 32);
    if (images[0] == nullptr || baimage_AllocatePixels(images[0]) == nullptr || baimage_Copy(images[0], image) == nullptr) {
      if (images[0] != nullptr) baimage_Destroy(images[0]);
      return nullptr;
    }
  }
  // The level writes below must not regenerate the levels again.
  const uint8_t automatic = raster->format & (RASTER_AUTOMIPMAP >> 8);
  // finish puts the flag back on every path after this point.
  raster->format = static_cast<uint8_t>(raster->format & ~automatic);
  auto finish = [&](Raster* result, int32_t levels) {
    // Passing `image` as keep stops the caller's image from being destroyed with the working
    // copies.
    destroyImages(images, 0, levels, image);
    raster->format |= automatic;
    return result;
  };
  int32_t levels = baraster_GetNumLevels(raster);
  if (levels > MAX_READ_LEVELS) levels = MAX_READ_LEVELS;
  if (levels < 1) return finish(nullptr, 1);
  for (int32_t i = 1; i < levels; ++i) {
    // A level whose lock fails gets no image, which ends the run through finish.
    if (baraster_Lock(raster, static_cast<uint8_t>(i), RASTER_LOCKREAD) != nullptr) {
      images[i] = baresamp_MakeResampledImage(images[i - 1], raster->width, raster->height);
      baraster_Unlock(raster);
    }
    if (images[i] == nullptr) return finish(nullptr, i);
  }
  uint8_t palette[1024];
  if (paletteFormat(raster)) {
    if (!batextur_BuildCommonPalette(palette, image, images, levels, paletteDepth(raster))) {
      return finish(nullptr, levels);
    }
    baimage_GammaCorrect(images[0]);
  } else {
    for (int32_t i = 0; i < levels; ++i) baimage_GammaCorrect(images[i]);
  }
  for (int32_t i = 0; i < levels; ++i) {
    if (baraster_Lock(raster, static_cast<uint8_t>(i), RASTER_LOCKWRITE | 4) != nullptr) {
      baimras_RasterSetFromImage(raster, images[i]);
      baraster_Unlock(raster);
    }
  }
  return finish(raster, levels);
}

// Returns 1 only when a generator is set and it returned a raster.
int32_t batextur_GenerateMipLevels(Raster* raster, Image* image) {
  const TextureMipLevelGenerator generator = globals()->generator;
  return generator != nullptr && generator(raster, image) != nullptr;
}

// With a null callback, Read fails for any name not already in a dictionary.
int32_t batextur_SetReadCallback(TextureReadCallBack callback) {
  globals()->read = callback;
  return 1;
}
TextureReadCallBack batextur_GetReadCallback() { return globals()->read; }
int32_t batextur_SetMipmapping(int32_t enable) {
  globals()->mipmapping = enable;
  return 1;
}
int32_t batextur_GetMipmapping() { return globals()->mipmapping; }
int32_t batextur_SetAutoMipmapping(int32_t enable) {
  globals()->autoMipmapping = enable;
  return 1;
}
int32_t batextur_GetAutoMipmapping() { return globals()->autoMipmapping; }
int32_t batextur_SetMipLevelGenerator(TextureMipLevelGenerator generator) {
  globals()->generator = generator;
  return 1;
}
TextureMipLevelGenerator batextur_GetMipLevelGenerator() { return globals()->generator; }
TextureMipLevelNamer batextur_GetMipLevelNamer() { return globals()->namer; }

int32_t batextur_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&textureRegistry, size, pluginID, constructCB, destructCB, copyCB);
}
int32_t batextur_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&textureRegistry, pluginID); }
int32_t batextur_ValidatePlugins(const Texture*) { return 1; }
PluginRegistry* batextur_GetRegistry() { return &textureRegistry; }

// ---------------------------------------------------------------------------------------------
// Dictionaries

TexDictionary* batextur_DictionaryCreate() {
  TexturGlobals* g = globals();
  // Allocates from dictionaryList, so this works only after module open.
  auto* dictionary = static_cast<TexDictionary*>(badevice_FreeListAlloc(g->dictionaryList));
  if (dictionary == nullptr) return nullptr;
  std::memset(dictionary, 0, sizeof(TexDictionary));
  dictionary->type = TEXDICTIONARY_TYPE;
  lllist_Init(&dictionary->textures);
  // Linked before the plugin constructors run and unlinked again if they fail. The new dictionary
  // is not made current.
  lllist_AddFront(&g->dictionaries, &dictionary->inModule);
  if (batkreg_InitObject(&dictionaryRegistry, dictionary) == nullptr) {
    lllist_Remove(&dictionary->inModule);
    badevice_FreeListFree(g->dictionaryList, dictionary);
    return nullptr;
  }
  return dictionary;
}

int32_t batextur_DictionaryDestroy(TexDictionary* dictionary) {
  TexturGlobals* g = globals();
  if (g->current == dictionary) g->current = nullptr;
  // The next link is taken first because destroying a texture unlinks it.
  for (LLLink* link = dictionary->textures.next; link != &dictionary->textures;) {
    LLLink* next = link->next;
    Texture* texture = textureOf(link);
    // A texture that others still hold lives on outside the dictionary that is going away.
    if (texture->refCount > 1) batextur_DictionaryRemoveTexture(texture);
    batextur_Destroy(texture);
    link = next;
  }
  batkreg_DeInitObject(&dictionaryRegistry, dictionary);
  lllist_Remove(&dictionary->inModule);
  badevice_FreeListFree(g->dictionaryList, dictionary);
  return 1;
}

Texture* batextur_DictionaryAddTexture(TexDictionary* dictionary, Texture* texture) {
  // Leaving any earlier dictionary first keeps a texture in at most one; the reference count is
  // not changed.
  batextur_DictionaryRemoveTexture(texture);
  texture->dictionary = dictionary;
  lllist_AddFront(&dictionary->textures, &texture->dictionaryLink);
  return texture;
}

Texture* batextur_DictionaryRemoveTexture(Texture* texture) {
  if (texture->dictionary != nullptr) {
    lllist_Remove(&texture->dictionaryLink);
    texture->dictionary = nullptr;
  }
  return texture;
}

// Searches newest-added first, since textures are added at the front; unlike Read, it takes no
// reference.
Texture* batextur_DictionaryFindNamedTexture(TexDictionary* dictionary, const char* name) {
  for (LLLink* link = dictionary->textures.next; link != &dictionary->textures; link = link->next) {
    Texture* texture = textureOf(link);
    if (sameNameIgnoringCase(texture->name, name)) return texture;
  }
  return nullptr;
}

TexDictionary* batextur_DictionaryForAllTextures(TexDictionary* dictionary, TextureCallBack callback, void* data) {
  for (LLLink* link = dictionary->textures.next; link != &dictionary->textures;) {
    LLLink* next = link->next;
    // A null result stops the walk. Because the next link is taken first, the callback may remove
    // or destroy the texture it is given.
    if (callback(textureOf(link), data) == nullptr) break;
    link = next;
  }
  return dictionary;
}

int32_t batextur_ForAllDictionaries(TexDictionaryCallBack callback, void* data) {
  LLLink* head = &globals()->dictionaries;
  // As in the texture walk, a null result stops it and the callback may destroy the dictionary it
  // is given; the result is 1 either way.
  for (LLLink* link = head->next; link != head;) {
    LLLink* next = link->next;
    if (callback(dictionaryOf(link), data) == nullptr) break;
    link = next;
  }
  return 1;
}

TexDictionary* batextur_SetCurrentDictionary(TexDictionary* dictionary) {
  // No check that the dictionary is in the module's list; null sends Read back to searching every
  // dictionary.
  globals()->current = dictionary;
  return dictionary;
}

TexDictionary* batextur_GetCurrentDictionary() { return globals()->current; }

int32_t batextur_DictionaryRegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                          PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&dictionaryRegistry, size, pluginID, constructCB, destructCB, copyCB);
}
int32_t batextur_DictionaryGetPluginOffset(uint32_t pluginID) {
  return batkreg_GetPluginOffset(&dictionaryRegistry, pluginID);
}
int32_t batextur_DictionaryValidatePlugins(const TexDictionary*) { return 1; }
PluginRegistry* batextur_DictionaryGetRegistry() { return &dictionaryRegistry; }
