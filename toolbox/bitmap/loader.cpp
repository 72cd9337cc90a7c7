// The base loader, the registry of extensions and the row flip.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

// Base defaults that report nothing open and fail every load and save; a format loader overrides
// them.
bool TBBitmapLoader::IsOpen() { return false; }
bool TBBitmapLoader::Open(const char*, uint32_t) { return false; }
void TBBitmapLoader::Close() {}
uint32_t TBBitmapLoader::Save(const char*, TBBitmapTable*) { return 0; }
bool TBBitmapLoader::LoadFrame(uint32_t) { return false; }
// Drops the pointer without freeing it, unlike FreePixels below, which frees it.
void TBBitmapLoader::ForgetImage() {
  image.pixels = nullptr;
  image.width = image.height = image.pitch = 0;
}
void TBBitmapLoader::FreeImage() {}
const TBRelOffset* TBBitmapLoader::GetRelOffsets() { return nullptr; }
TBPalette* TBBitmapLoader::GetPalette() { return nullptr; }

void TBBitmapLoader::FreePixels() {
  std::free(image.pixels);
  image.pixels = nullptr;
  image.width = image.height = image.pitch = 0;
}

int32_t TBBitmapRowPitch(int32_t width, int32_t bytesPerPixel) {
  // Rounds the row up to a multiple of 4 bytes in 64 bits: width 5 at 3 bytes is 15 bytes, giving
  // 16.
  return static_cast<int32_t>((static_cast<int64_t>(width) * bytesPerPixel + 3) & ~int64_t{3});
}

void TBBitmapLoader::GetFrameSize(uint32_t n, int32_t* width, int32_t* height) {
  // Learns the size by loading the whole frame; both sizes are 0 when the load fails.
  const bool ok = LoadFrame(n);
  if (width != nullptr) *width = ok ? image.width : 0;
  if (height != nullptr) *height = ok ? image.height : 0;
}

namespace {

struct LoaderEntry {
  char* extension;
  TBBitmapLoaderFactory factory;
  LoaderEntry* next;
};

LoaderEntry* g_loaders = nullptr;

TBBitmapLoader* MakeTbb() { return new TBTbbBitmapLoader(); }
TBBitmapLoader* MakeBmp() { return new TBBmpBitmapLoader(); }

}  // namespace

// Extensions compare without regard to case. Registering one again only replaces its factory, and
// new entries go to the front of the list.
void TBRegisterBitmapLoader(const char* extension, TBBitmapLoaderFactory factory) {
  if (extension == nullptr || factory == nullptr) return;
  for (LoaderEntry* e = g_loaders; e != nullptr; e = e->next) {
    if (TBStrICmp(e->extension, extension) == 0) {
      e->factory = factory;
      return;
    }
  }
  char* copy = TBStrDup(extension);
  if (copy == nullptr) return;
  // The copied extension is freed in TBClearBitmapLoaders.
  g_loaders = new LoaderEntry{copy, factory, g_loaders};
}

TBBitmapLoader* TBCreateBitmapLoader(const char* name) {
  if (name == nullptr) return nullptr;
  const char* extension = TBFileExtension(name);
  // The caller gets a new loader from the factory, or null when the name's extension has no entry.
  for (LoaderEntry* e = g_loaders; e != nullptr; e = e->next)
    if (TBStrICmp(e->extension, extension) == 0) return e->factory();
  return nullptr;
}

void TBInstallBitmapLoaders() {
  TBRegisterBitmapLoader(".tbb", MakeTbb);
  TBRegisterBitmapLoader(".bmp", MakeBmp);
}

void TBClearBitmapLoaders() {
  while (g_loaders != nullptr) {
    LoaderEntry* e = g_loaders;
    g_loaders = e->next;
    std::free(e->extension);
    delete e;
  }
}

void TBFlipRows(void* pixels, int32_t rowBytes, int32_t height, int32_t pitch) {
  if (pixels == nullptr || rowBytes < 1 || height < 2) return;
  const int64_t stride = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
  // Swaps the row rounded up to 4 bytes, but never more than the stride, so it stays inside the
  // row.
  const size_t bytes = static_cast<size_t>(std::min<int64_t>((static_cast<int64_t>(rowBytes) + 3) & ~int64_t{3}, stride));
  auto* base = static_cast<uint8_t*>(pixels);
  uint8_t swap[256];
  for (int32_t i = 0; i < height / 2; ++i) {
    // A negative pitch walks the rows backward from base, and the swap works the same way.
    uint8_t* a = base + static_cast<int64_t>(i) * pitch;
    uint8_t* b = base + static_cast<int64_t>(height - 1 - i) * pitch;
    // Moves the row in 256-byte pieces through the fixed buffer, so any row length works without
    // allocating.
    for (size_t done = 0; done < bytes; done += sizeof swap) {
      const size_t n = std::min(sizeof swap, bytes - done);
      std::memcpy(swap, a + done, n);
      std::memcpy(a + done, b + done, n);
      std::memcpy(b + done, swap, n);
    }
  }
}
