// TBBitmapTable: a shared, numbered set of images (frames) from one bitmap file, loaded through
// the loader its extension chooses (toolbox/tbbitmaploader.h), frame by frame on demand or all at
// once. Tables are resources: opening a name twice shares one table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbpalette.h"
#include "toolbox/tbresource.h"

class TBBitmapLoader;

// Table flags (given to Open and kept); the others pass on to the loader (TBLOAD_*).
enum : uint32_t {
  TBTABLE_ON_DEMAND = 0x01,  // load frames when asked; without it the first load loads them all
  TBTABLE_LOAD_ALL = 0x02,   // load every frame when opening
  TBTABLE_SET_UP = 0x40,     // set up the frame records when opening; fail without frames
  TBTABLE_KEEP_OPEN = 0x80,  // with TBTABLE_ON_DEMAND: open the file at once and keep it open
};

class TBBitmapTable : public TBResource {
 public:
  // The registered table of that name with one more reference, or a new one; null when no loader
  // reads the extension or the flags ask for a file that cannot be read.
  static TBBitmapTable* Open(const char* name, uint32_t flags);
  bool Remove() override;

  // Frames in the file; the loader reads its header when it has not yet.
  uint32_t GetFrameCount();
  // False (0 x 0) for a frame past the end.
  bool GetFrameSize(int32_t n, int32_t* width, int32_t* height);
  // Frame n's record, loading it (and, without TBTABLE_ON_DEMAND, every frame) first; null when
  // it cannot be had. n = -1 loads every frame and returns null.
  TBImageRecord* LoadImages(int32_t n);
  // -1 frees the pixels of every frame; other values do nothing.
  void FreeImages(int32_t n);
  // An 8-bit table takes a copy of the colours; its frames draw with them.
  void SetPalette(const TBPalette* palette);
  // Writes every frame through the loader of name's extension; true when all were written.
  bool Save(const char* name);
  uint32_t TestFlags(uint32_t mask) const { return flags & mask; }

  std::unique_ptr<TBBitmapLoader> loader;
  std::vector<TBImageRecord> frames;  // made on the first load
  std::unique_ptr<TBPalette> palette;
  int32_t pixelFormat = 0;
  uint32_t flags = 0;

 protected:
  TBBitmapTable();
  ~TBBitmapTable() override;

 private:
  void TakeFrame(uint32_t n);
};
