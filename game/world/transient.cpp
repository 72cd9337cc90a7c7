/*
 * Plays short-lived effect models and keeps them in a manager that steps, draws and deletes them.
 * A TransientObject runs the first animation of its shape and ends itself at the end unless it
 * loops. An IFLTransientObject also reads a frame list beside its model, gathers one texture per
 * line (from the current dictionary, or read from the textures folder and tinted when the manager
 * asks for it), and swaps those textures onto the model's materials over its duration. MakeEffect
 * sets the manager's buildingTemplate and pendingName around construction, because Register runs
 * from inside the constructor and reads them to choose the template or live list. During Update
 * the manager only clears deleted slots and compacts the list afterwards, so an effect may end
 * itself in the middle of the pass.
 */
#include "game/world/transient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rphanim.h"
#include "facet/world/bamateri.h"
#include "game/world/shape.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"

namespace {

// Passed to baimage_SetPath before the frame pictures are read in LoadFrames.
constexpr const char* kEffectTextureFolder = "./models/textures/";
// A frame list is a few lines of names; anything past this is not one.
constexpr uint32_t kMaxFrameListBytes = 1u << 20;

// The part after the last "\", "/" or ":".
const char* TemplateFilePart(const char* path) {
  // With no separator the whole path is returned; for example "a\b:c/splash02.dff" gives
  // "splash02.dff".
  const char* part = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') part = c + 1;
  }
  return part;
}

// The name without what follows its first ".".
void FrameNameWithoutExtension(const char* name, char (&out)[TRANSIENT_NAME_SIZE]) {
  // Stops at the first ".", at the terminator, or after 31 characters, so "splash02a.bmp" gives
  // "splash02a".
  size_t n = 0;
  while (name[n] != '\0' && name[n] != '.' && n + 1 < sizeof out) ++n;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

// At most 31 bytes are copied and the rest of the array is zero-filled, so the name is always
// terminated and no old bytes follow it.
void CopyFrameName(char (&to)[TRANSIENT_NAME_SIZE], const char* from) {
  const size_t n = strnlen(from, sizeof to - 1);
  std::memcpy(to, from, n);
  std::memset(to + n, 0, sizeof to - n);
}

// A texture of the tinted picture, with mip levels the driver builds; null when a step fails.
Texture* TintedFrameTexture(const char* file, const TransientTint& tint) {
  Image* image = baimage_Read(file);
  if (image == nullptr) return nullptr;
  // TintImage works only on 32-bit pictures, so any other depth is first copied into a new 32-bit
  // image. If that fails, both images are freed and the result is null.
  if (image->depth != 32) {
    Image* wide = baimage_Create(image->width, image->height, 32);
    if (wide != nullptr && (baimage_AllocatePixels(wide) == nullptr || baimage_Copy(wide, image) == nullptr)) {
      baimage_Destroy(wide);
      wide = nullptr;
    }
    baimage_Destroy(image);
    if (wide == nullptr) return nullptr;
    image = wide;
  }
  TintImage(image, tint);
  int32_t width = 0, height = 0, depth = 0;
  uint32_t format = 0;
  Texture* texture = nullptr;
  // Asks for a texture raster format with mip levels built automatically; this fills in the
  // raster's width, height, depth and format.
  if (baimras_FindRasterFormat(image, RASTER_TEXTURE | RASTER_MIPMAP | RASTER_AUTOMIPMAP, &width, &height, &depth,
                               &format) != nullptr) {
    Raster* raster = baraster_Create(width, height, depth, format);
    if (raster != nullptr && baimras_RasterSetFromImage(raster, image) != nullptr) texture = batextur_Create(raster);
    // A raster that did not become a texture is destroyed here; one that did stays with the
    // texture.
    if (texture == nullptr && raster != nullptr) baraster_Destroy(raster);
  }
  // The picture is freed on every path once its pixels have been copied into the raster.
  baimage_Destroy(image);
  return texture;
}

}  // namespace

// ---- tint and frame lists ----

void TintPixel(uint8_t* rgba, const TransientTint& tint) {
  // Both means use integer division before scaling. Example: tint (200,100,0) has mean 100; a
  // pixel of mean 150 gives red 200·150/100 = 300, capped to 255, green 150 and blue 0. A grey
  // tint (128,128,128) turns each pixel into grey at its own mean.
  const int32_t tintMean = (tint.red + tint.green + tint.blue) / 3;
  const float t = static_cast<float>(tintMean) / 255.0f;
  const float p = static_cast<float>((rgba[0] + rgba[1] + rgba[2]) / 3) / 255.0f;
  // A mean of 217 or more (217/255 ≈ 0.851) turns white. Because of the early return, alpha
  // (rgba[3]) is never written.
  if (p >= 0.85f) {
    rgba[0] = rgba[1] = rgba[2] = 255;
    return;
  }
  const uint8_t channels[3] = {tint.red, tint.green, tint.blue};
  for (int i = 0; i < 3; ++i) {
    // A black tint has no mean to divide by: every colour saturates.
    const float value = t > 0.0f ? static_cast<float>(channels[i]) * p / t : 255.0f;
    rgba[i] = static_cast<uint8_t>(std::min(255.0f, std::trunc(value)));
  }
}

void TintImage(Image* image, const TransientTint& tint) {
  if (image == nullptr || image->depth != 32 || image->pixels == nullptr) return;
  for (int32_t y = 0; y < image->height; ++y) {
    // Rows are walked by stride, which can be wider than four bytes times the width.
    uint8_t* p = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
    for (int32_t x = 0; x < image->width; ++x, p += 4) TintPixel(p, tint);
  }
}

// Example: "splash02.bmpxyz\r" with length 16 loses the "\r" (15), finds the dot at 8, and is cut
// to 8 + 4 = 12, giving "splash02.bmp". A line holding only "\r" gives false.
bool FrameListName(const char* line, size_t length, char (&name)[TRANSIENT_NAME_SIZE]) {
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length == 0) return false;
  const auto* dot = static_cast<const char*>(std::memchr(line, '.', length));
  if (dot != nullptr) length = std::min(length, static_cast<size_t>(dot - line) + 4);
  length = std::min(length, sizeof name - 1);
  std::memcpy(name, line, length);
  name[length] = '\0';
  // A name that stops at a zero byte is as long as it reads.
  return name[0] != '\0';
}

std::vector<std::string> ReadFrameList(const char* text, size_t size) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < size) {
    const auto* end = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
    // The last line may have no line feed; then it runs to size. Adding one for the line feed
    // moves start past size, which ends the loop. Empty text gives no names.
    const size_t length = (end != nullptr ? static_cast<size_t>(end - text) : size) - start;
    char name[TRANSIENT_NAME_SIZE];
    if (FrameListName(text + start, length, name)) names.emplace_back(name);
    start += length + 1;
  }
  return names;
}

std::string FrameListFileName(const char* modelName) {
  std::string name(modelName);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".ifl";
}

// ---- TransientObject ----

TransientObject::TransientObject(const char* modelName, TransientObjectManager* owner) : Object(modelName) {
  if (modelName != nullptr && shape->clump == nullptr) {
    char message[300];
    std::snprintf(message, sizeof message, "TransientObject::TransientObject::failed to load %s", modelName);
    TBAssert(true, message);
  }
  // Puts the first hierarchy at time 0 and updates its matrices, so the bones hold the first pose
  // before any Update.
  if (shape->clump != nullptr && shape->animationCount > 0 && shape->hierarchies[0] != nullptr) {
    rphanim_HierarchySetCurrentAnimTime(shape->hierarchies[0], 0.0f);
    rphanim_HierarchyUpdateMatrices(shape->hierarchies[0]);
  }
  // The manager is set before Register. Register runs while any derived part is still unbuilt; it
  // only stores the pointer.
  manager = owner;
  if (manager != nullptr) manager->Register(this);
}

TransientObject::~TransientObject() = default;

void TransientObject::Update(float dt) {
  if (shape->clump == nullptr || shape->animationCount == 0) return;
  AnimHierarchy* h = shape->hierarchies[0];
  const Animation* animation = shape->animations[0];
  if (h == nullptr || animation == nullptr) return;
  const float t = h->currentTime + dt;
  if (t < animation->duration) {
    rphanim_HierarchySetCurrentAnimTime(h, t);
  } else if (loop) {
    rphanim_HierarchySetCurrentAnimTime(h, 0.0f);
  } else {
    // End may delete this object, so nothing runs after it.
    End();
    return;
  }
  rphanim_HierarchyUpdateMatrices(h);
}

// DeleteObject only searches the live list, so an effect that is not live (a template) stays when
// it ends through a manager.
void TransientObject::End() {
  if (manager != nullptr) {
    manager->DeleteObject(this);
  } else {
    delete this;
  }
}

// ---- IFLTransientObject ----

IFLTransientObject::IFLTransientObject(const char* modelName, float seconds, TransientObjectManager* owner)
    : TransientObject(modelName, owner), duration(seconds) {
  // Frames are loaded only after the base constructor has registered the effect and its model has
  // loaded.
  if (modelName != nullptr && shape->clump != nullptr) LoadFrames(modelName);
}

IFLTransientObject::~IFLTransientObject() {
  // Each frame holds one reference, either raised from the dictionary or made in LoadFrames, and
  // this gives it back.
  for (int32_t i = 0; i < frames.count; ++i) batextur_Destroy(frames.data[i]);
  frames.Clear();
}

void IFLTransientObject::LoadFrames(const char* modelName) {
  TBFile file;
  if (!file.Open(FrameListFileName(modelName).c_str(), "rt")) return;
  // The read is capped at 1 MiB. The string is then shrunk to the bytes actually read, which in
  // text mode can be fewer than the file size.
  const uint32_t size = std::min(file.GetSize(), kMaxFrameListBytes);
  std::string text(size, '\0');
  text.resize(file.Read(text.data(), size));
  file.Close();

  TexDictionary* dictionary = batextur_GetCurrentDictionary();
  baimage_SetPath(kEffectTextureFolder);
  for (const std::string& line : ReadFrameList(text.data(), text.size())) {
    char name[TRANSIENT_NAME_SIZE];
    FrameNameWithoutExtension(line.c_str(), name);
    Texture* texture = nullptr;
    if (dictionary != nullptr) {
      texture = batextur_DictionaryFindNamedTexture(dictionary, name);
      // A texture already in the dictionary is shared. Its count is raised so that the
      // destructor's batextur_Destroy stays balanced.
      if (texture != nullptr) ++texture->refCount;
    }
    if (texture == nullptr) {
      // The tinted path reads the whole line, extension included, through TintedFrameTexture. The
      // plain path reads by the stem name.
      const bool tinted = manager != nullptr && manager->tinting;
      texture = tinted ? TintedFrameTexture(line.c_str(), manager->tint) : batextur_Read(name, nullptr);
      // A frame that cannot be made is skipped, so there can be fewer frames than lines.
      if (texture == nullptr) continue;
      batextur_SetName(texture, name);
      if (dictionary != nullptr) {
        // The texture leaves any other dictionary and joins the current one, so later effects with
        // the same frame find it.
        if (texture->dictionary != nullptr) batextur_DictionaryRemoveTexture(texture);
        batextur_DictionaryAddTexture(dictionary, texture);
      }
      // Packs the filter mode in the low bits and clamp addressing at bits 8 and 12.
      texture->filterAddressing = FILTER_MIPLINEAR | (ADDRESS_CLAMP << 8) | (ADDRESS_CLAMP << 12);
    }
    frames.Append(texture);
  }
  if (frames.count > 0) {
    // Example: duration 2.0 with 8 frames gives 0.25 seconds a frame. The first frame is applied
    // at once.
    frameTime = duration / static_cast<float>(frames.count);
    ApplyFrame(0);
  }
}

void IFLTransientObject::Update(float dt) {
  if (duration <= 0.0f || frameTime <= 0.0f) return;
  elapsed += dt;
  // Example with 4 frames and frameTime 0.25: elapsed 0.1 moves to frame 1, 0.3 to frame 2, 0.55
  // to frame 3, and 0.8 reaches index 4, where the effect restarts at frame 0 or ends.
  if (elapsed > static_cast<float>(currentFrame) * frameTime) {
    ++currentFrame;
    if (currentFrame >= frames.count) {
      if (!loop) {
        End();
        return;
      }
      // elapsed also restarts, so the morph time begins again at 0.
      currentFrame = 0;
      elapsed = 0.0f;
    }
    ApplyFrame(currentFrame);
  }
  shape->SetMorphTime(elapsed / duration);
}

void IFLTransientObject::ApplyFrame(int32_t index) {
  if (index < 0 || index >= frames.count) return;
  Texture* frame = frames.data[index];
  // An empty currentTexture never counts as a match, so the first call always applies. Names are
  // compared without case.
  if (strcasecmp(frame->name, currentTexture) == 0 && currentTexture[0] != '\0') return;
  TBArray<Material*> materials;
  shape->CollectMaterials(materials);
  for (int32_t i = 0; i < materials.count; ++i) {
    Material* material = materials.data[i];
    // A material with no texture takes the frame directly, and the search stops there.
    if (material->texture == nullptr) {
      bamateri_SetTexture(material, frame);
      CopyFrameName(currentTexture, frame->name);
      return;
    }
    // When no current name is known, the first textured material's name is adopted as current.
    if (currentTexture[0] == '\0') CopyFrameName(currentTexture, material->texture->name);
    if (strcasecmp(material->texture->name, currentTexture) == 0) {
      // On a positive count from ReplaceTexture the frame's name becomes current. Otherwise the
      // current name is cleared, so the next material's name is adopted.
      if (shape->ReplaceTexture(frame->name, currentTexture) > 0) {
        CopyFrameName(currentTexture, frame->name);
        return;
      }
      currentTexture[0] = '\0';
    }
  }
}

// ---- TransientObjectManager ----

TransientObjectManager::~TransientObjectManager() {
  // Live effects go first through DeleteObject. Templates are not in the live list, so they are
  // deleted directly.
  DeleteObject(nullptr);
  for (int32_t i = 0; i < templates.count; ++i) delete templates.data[i];
  templates.Clear();
  live.Clear();
}

void TransientObjectManager::Register(TransientObject* effect) {
  // An effect whose model did not load is kept in neither list, which lets MakeEffect delete it
  // without leaving anything behind.
  if (effect->shape == nullptr || effect->shape->clump == nullptr) return;
  if (buildingTemplate) {
    templates.Append(effect);
    // pendingName is read here because Register runs inside the constructor; only its file-name
    // part is copied.
    templateNames.emplace_back(TemplateFilePart(pendingName != nullptr ? pendingName : ""));
  } else {
    live.Append(effect);
  }
}

namespace {

// Makes an effect of the manager's (registered as a template or live as it registers itself);
// null, with nothing left in either list, when its model does not load.
template <typename Effect, typename... Args>
Effect* MakeEffect(TransientObjectManager* manager, const char* modelName, bool asTemplate, bool loop, Args... args) {
  // Both fields must be set before the constructor runs Register, and reset right after so that
  // later effects register as live.
  manager->buildingTemplate = asTemplate;
  manager->pendingName = modelName;
  auto* effect = new Effect(modelName, args..., manager);
  manager->buildingTemplate = false;
  manager->pendingName = nullptr;
  if (effect->shape->clump == nullptr) {
    delete effect;
    return nullptr;
  }
  // loop is set only after construction, so the constructors and Register see its default.
  effect->loop = loop;
  return effect;
}

}  // namespace

TransientObject* TransientObjectManager::CreateObject(const char* modelName, bool asTemplate, bool loop) {
  return MakeEffect<TransientObject>(this, modelName, asTemplate, loop);
}

IFLTransientObject* TransientObjectManager::CreateIFLObject(const char* modelName, float duration, bool asTemplate,
                                                            bool loop) {
  return MakeEffect<IFLTransientObject>(this, modelName, asTemplate, loop, duration);
}

void TransientObjectManager::DeleteObject(TransientObject* effect) {
  // Walks backwards so that Remove(i) shifts only entries already passed. A null effect deletes
  // every entry; a given effect stops after its first match.
  for (int32_t i = live.count - 1; i >= 0; --i) {
    TransientObject* e = live.data[i];
    if (e == nullptr || (effect != nullptr && e != effect)) continue;
    // Mid-pass the slot is only cleared: the pass walks by index and compacts at its end.
    if (updating) {
      live.data[i] = nullptr;
    } else {
      live.Remove(i);
    }
    if (e == strikeIndicator) strikeIndicator = nullptr;
    delete e;
    if (effect != nullptr) return;
  }
}

void TransientObjectManager::Update(float dt) {
  updating = true;
  // The count is taken before the loop, so effects made during the pass are not stepped until the
  // next call.
  const int32_t count = live.count;
  for (int32_t i = 0; i < count && i < live.count; ++i) {
    if (live.data[i] != nullptr) live.data[i]->Update(dt);
  }
  updating = false;
  // Keeps the non-null entries in order at the front, then removes the tail from the end.
  int32_t kept = 0;
  for (int32_t i = 0; i < live.count; ++i) {
    if (live.data[i] != nullptr) live.data[kept++] = live.data[i];
  }
  while (live.count > kept) live.Remove(live.count - 1);
}

void TransientObjectManager::Render(Camera* camera) {
  for (int32_t i = 0; i < live.count; ++i) {
    if (live.data[i] != nullptr) live.data[i]->Render(camera);
  }
}
