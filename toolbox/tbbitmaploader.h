// Bitmap loaders: each reads the frames of one bitmap file for a bitmap table (toolbox/
// tbbitmaptable.h) and writes a table back out. A loader is chosen by the file's extension from a
// small registry that the start-up path fills (TBInstallBitmapLoaders): ".tbb", the Toolbox's own
// multi-frame chunk file, and ".bmp", Windows bitmaps of one frame each.
//
// Loaders refuse what does not fit: sizes past the end of the file, unknown pixel formats, colour
// tables over 256 entries, and report the refusal through TBErrorMessage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpalette.h"

class TBBitmapTable;

// Open flags read by the loaders; a bitmap table passes its own flags through.
enum : uint32_t {
  TBLOAD_NO_PALETTE = 0x04,    // ".tbb": leave the "PAL:" chunk unread
  TBLOAD_NO_POSITIONS = 0x10,  // ".tbb": read each frame's position from the file when it loads
  TBLOAD_REL_OFFSETS = 0x20,   // ".tbb": read the per-frame offsets of "REL:"
};

// A frame's offset from the place it is drawn at.
struct TBRelOffset {
  int32_t x, y;
};

// The base reads nothing: a loader of its own kind (registered under an extension) overrides what
// it supports. `image` is the frame loaded last; its pixels belong to the loader until
// ForgetImage hands them on.
class TBBitmapLoader : public TBBitmap {
 public:
  TBBitmapLoader() = default;
  TBBitmapLoader(const TBBitmapLoader&) = delete;
  TBBitmapLoader& operator=(const TBBitmapLoader&) = delete;

  virtual bool IsOpen();
  virtual bool Open(const char* name, uint32_t flags);
  virtual void Close();
  // Writes the table's frames (or this loader's own when table is null); the frames or files
  // written.
  virtual uint32_t Save(const char* name, TBBitmapTable* table);
  virtual bool LoadFrame(uint32_t n);
  // Clears the frame's size and pixels without freeing them: they now belong to whoever copied the
  // record. The format stays.
  virtual void ForgetImage();
  virtual void FreeImage();
  virtual const TBRelOffset* GetRelOffsets();
  virtual TBPalette* GetPalette();
  // Loads frame n and reads its size; 0 x 0 when it cannot.
  virtual void GetFrameSize(uint32_t n, int32_t* width, int32_t* height);

  uint32_t frameCount = 0;

 protected:
  // Frees the pixels of `image` and clears its size (the file loaders' FreeImage).
  void FreePixels();
};

// Bytes from one row to the next in bitmap files and frames: width x bytes per pixel rounded up to 4.
int32_t TBBitmapRowPitch(int32_t width, int32_t bytesPerPixel);

using TBBitmapLoaderFactory = TBBitmapLoader* (*)();

// Replaces the factory of an equal extension (case-blind, with its dot: ".tbb") or adds one.
void TBRegisterBitmapLoader(const char* extension, TBBitmapLoaderFactory factory);
// A new loader for the extension of name; null when none is registered.
TBBitmapLoader* TBCreateBitmapLoader(const char* name);
// Registers ".tbb" and ".bmp"; the start-up path calls it once.
void TBInstallBitmapLoaders();
// Test seam: forgets every registered extension.
void TBClearBitmapLoaders();

// Exchanges rows i and height - 1 - i, row bytes rounded up to 4 but never past the pitch.
void TBFlipRows(void* pixels, int32_t rowBytes, int32_t height, int32_t pitch);

// ".tbb": chunks "TBB:" (u16 version 1, u16 frame count, i16 pixel format, a u32 file position
// per frame), "PAL:" (256 colours, 8-bit tables), "REL:" (two i32 per frame), "BMP:" (each frame:
// u16 width, u16 height, rows of the pitch, top row first).
class TBTbbBitmapLoader : public TBBitmapLoader {
 public:
  ~TBTbbBitmapLoader() override;
  bool IsOpen() override;
  bool Open(const char* name, uint32_t flags) override;
  void Close() override;
  uint32_t Save(const char* name, TBBitmapTable* table) override;
  bool LoadFrame(uint32_t n) override;
  void FreeImage() override;
  const TBRelOffset* GetRelOffsets() override;
  TBPalette* GetPalette() override;
  void GetFrameSize(uint32_t n, int32_t* width, int32_t* height) override;
  // Reads the header from `file`, already open; Open opens it by name and calls this.
  bool ReadHeader(uint32_t flags);

  TBFile file;
  uint32_t version = 0;
  std::vector<uint32_t> positions;    // empty when they are read on demand
  std::vector<TBRelOffset> offsets;   // empty without "REL:"
  std::unique_ptr<TBPalette> palette;

 private:
  uint32_t positionsAt = 0;  // file position of the first frame position
  bool FramePosition(uint32_t n, uint32_t& at);
};

// ".bmp": uncompressed 8, 16 (555, or 565 and 4444 by their channel masks), 24 and 32 bits, rows
// either way up; 12-byte core headers and the 40-byte header and its longer successors.
class TBBmpBitmapLoader : public TBBitmapLoader {
 public:
  ~TBBmpBitmapLoader() override;
  bool IsOpen() override;
  bool Open(const char* name, uint32_t flags) override;
  void Close() override;
  // One file per frame: a table of several frames is written as name0.bmp ... (two digits from
  // 10 frames, three from 100).
  uint32_t Save(const char* name, TBBitmapTable* table) override;
  bool LoadFrame(uint32_t n) override;
  void FreeImage() override;
  TBPalette* GetPalette() override;
  bool ReadHeader();

  TBFile file;
  std::unique_ptr<TBPalette> palette;
  uint32_t dataPosition = 0;
  int32_t width = 0, height = 0;
  bool topDown = false;
};
