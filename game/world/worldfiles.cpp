/*
 * Engine helpers for world files: a check that the engine runs, a guard that swaps the image path
 * for one scope, folder creation along a path, and loading textures each paired with a fresh
 * material.
 */
#include "game/world/worldfiles.h"

#include <string>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/world/bamateri.h"
#include "platform/files.h"
#include "toolbox/tbassert.h"

bool EngineStarted() { return badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED; }

ScopedTexturePath::ScopedTexturePath(const std::string& textureFolder) {
  if (!EngineStarted()) return;
  const char* old = baimage_GetPath();
  saved_ = old != nullptr ? old : "";
  baimage_SetPath(textureFolder.c_str());
  set_ = true;
}

ScopedTexturePath::~ScopedTexturePath() {
  if (set_) baimage_SetPath(saved_.c_str());
}

void MakeFolders(const char* fileName) {
  const std::string path = fileName;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    // A separator right after a colon is skipped so no bare drive root is made: for "C:/a/b.x" the
    // only folder made is "C:/a".
    if (path[i - 1] == ':') continue;  // a drive
    CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
  }
}

int32_t LoadTexturedMaterials(const char* const* names, const char* who, uint32_t filterAddressing,
                              TBArray<Texture*>& textures, TBArray<Material*>& materials) {
  for (const char* const* name = names; *name != nullptr; ++name) {
    Texture* texture = batextur_Read(*name, nullptr);
    if (texture == nullptr) {
      TBErrorMessage("%s: couldn't load texture '%s'", who, *name);
      continue;
    }
    // A texture whose material can't be made is destroyed and left out, so this call appends to
    // both lists in step.
    Material* material = bamateri_Create();
    if (material == nullptr) {
      batextur_Destroy(texture);
      continue;
    }
    textures.Append(texture);
    materials.Append(material);
    texture->filterAddressing = filterAddressing;
    bamateri_SetTexture(material, texture);
  }
  // Counts every material in the list, including any it held before this call.
  return materials.count;
}
