/*
 * Opens bitmap tables as shared resources and moves frames out of their loaders. Open reuses a
 * registered table of the same name or makes one, owning the loader that name's extension chooses;
 * its flags decide whether the file is opened at once, the frame records are set up, or every
 * frame is loaded. GetFrameSize and LoadImages open the loader only when it is closed and close it
 * again afterwards, so a file kept open stays open. TakeFrame copies the loader's frame record
 * into the table and has the loader forget the pixels, so only the table frees them.
 */
#include "toolbox/tbbitmaptable.h"

#include <cstdlib>
#include <new>

#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbpalette.h"

TBBitmapTable::TBBitmapTable() = default;

TBBitmapTable::~TBBitmapTable() { FreeImages(-1); }

TBBitmapTable* TBBitmapTable::Open(const char* name, uint32_t flags) {
  if (name == nullptr) return nullptr;
  // A second Open of the same name returns the first table with one more reference; the new flags
  // are ignored.
  if (auto* found = dynamic_cast<TBBitmapTable*>(TBResource::Find(name))) {
    found->AddRef(1);
    return found;
  }
  TBBitmapLoader* loader = TBCreateBitmapLoader(name);
  if (loader == nullptr) return nullptr;
  auto* table = new (std::nothrow) TBBitmapTable();
  if (table == nullptr) {
    delete loader;
    return nullptr;
  }
  // From here the table owns the loader, so the failure paths below free both through Remove.
  table->loader.reset(loader);
  table->flags = flags;
  // Registered before any file access so that a failure can go through Remove, which unregisters
  // and deletes.
  table->Register(name);
  // The file is opened here only with both flags; LoadImages then sees it open and never closes
  // it.
  if ((flags & TBTABLE_ON_DEMAND) != 0 && (flags & TBTABLE_KEEP_OPEN) != 0 && !loader->Open(name, flags)) {
    table->Remove();
    return nullptr;
  }
  if ((flags & TBTABLE_SET_UP) != 0) {
    // -2 matches no frame: records are made and, without TBTABLE_ON_DEMAND, every frame loads; the
    // empty check catches a file that failed to open or has no frames.
    table->LoadImages(-2);
    if (table->frames.empty()) {
      table->Remove();
      return nullptr;
    }
  }
  if ((flags & TBTABLE_LOAD_ALL) != 0) table->LoadImages(-1);
  return table;
}

// Deletes itself only when the base Remove reports success.
bool TBBitmapTable::Remove() {
  if (!TBResource::Remove()) return false;
  delete this;
  return true;
}

uint32_t TBBitmapTable::GetFrameCount() {
  if (loader == nullptr) return 0;
  // An unknown count is read by opening the file for its header and closing it again.
  if (loader->frameCount == 0 && !loader->IsOpen() && loader->Open(GetName(), flags)) loader->Close();
  return loader->frameCount;
}

bool TBBitmapTable::GetFrameSize(int32_t n, int32_t* width, int32_t* height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (n < 0 || static_cast<uint32_t>(n) >= GetFrameCount()) return false;
  // A record is trusted only once it has a nonzero width and height.
  if (static_cast<size_t>(n) < frames.size() && frames[n].width != 0 && frames[n].height != 0) {
    if (width != nullptr) *width = frames[n].width;
    if (height != nullptr) *height = frames[n].height;
    return true;
  }
  // True when this call opened the file, so only this call closes it.
  const bool opened = !loader->IsOpen();
  if (opened && !loader->Open(GetName(), flags)) return false;
  loader->GetFrameSize(static_cast<uint32_t>(n), width, height);
  if (opened) loader->Close();
  return true;
}

// Loads frame n through the loader into its record; the pixels pass to the table.
void TBBitmapTable::TakeFrame(uint32_t n) {
  if (!loader->LoadFrame(n)) return;
  // Each frame draws with the table's palette, not the loader's.
  frames[n] = loader->image;
  frames[n].palette = palette.get();
  // Without this the loader would still point at the pixels the table now owns.
  loader->ForgetImage();
}

TBImageRecord* TBBitmapTable::LoadImages(int32_t n) {
  if (loader == nullptr) return nullptr;
  // -1 becomes the largest value, never a valid index, which is why n = -1 returns null after
  // loading everything.
  const uint32_t index = static_cast<uint32_t>(n);
  // A frame already loaded returns without touching the file.
  if (index < frames.size() && frames[index].pixels != nullptr) return &frames[index];
  const bool opened = !loader->IsOpen();
  if (opened && !loader->Open(GetName(), flags)) return nullptr;
  // Records are created once, from the count the loader read on opening.
  if (frames.empty()) frames.assign(loader->frameCount, TBImageRecord{});
  pixelFormat = loader->image.format;
  // Only 1-byte formats take a palette, and only the first time one is available.
  if (TBPixelFormatBytes(pixelFormat) == 1 && palette == nullptr && loader->GetPalette() != nullptr)
    palette.reset(new (std::nothrow) TBPalette(*loader->GetPalette()));
  TBImageRecord* result = nullptr;
  // Without on-demand loading any request fills every missing frame; -1 does so even on demand.
  if ((flags & TBTABLE_ON_DEMAND) == 0 || n == -1) {
    for (uint32_t i = 0; i < frames.size(); ++i)
      if (frames[i].pixels == nullptr) TakeFrame(i);
  }
  if (index < frames.size()) {
    if (frames[index].pixels == nullptr) TakeFrame(index);
    if (frames[index].pixels != nullptr) result = &frames[index];
  }
  if (opened) loader->Close();
  return result;
}

void TBBitmapTable::FreeImages(int32_t n) {
  if (n != -1) return;
  for (TBImageRecord& f : frames) {
    std::free(f.pixels);
    f.pixels = nullptr;
  }
}

void TBBitmapTable::SetPalette(const TBPalette* colours) {
  if (colours == nullptr) return;
  if (palette == nullptr) palette.reset(new (std::nothrow) TBPalette());
  if (palette == nullptr) return;
  palette->Assign(*colours);
  for (TBImageRecord& f : frames) f.palette = palette.get();
}

bool TBBitmapTable::Save(const char* name) {
  std::unique_ptr<TBBitmapLoader> writer(TBCreateBitmapLoader(name));
  if (writer == nullptr) return false;
  LoadImages(-1);  // a table saves its pictures, loaded or not
  const uint32_t count = GetFrameCount();
  // A table without frames saves nothing; otherwise the writer must report one frame or file per
  // frame.
  return count > 0 && writer->Save(name, this) == count;
}
