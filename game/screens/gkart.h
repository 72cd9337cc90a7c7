// A bitmap table that the widgets of one look share: opened on first use with every frame loaded
// and kept until Release (ReleaseGameWidgetArt), never by a destructor at exit. A table that cannot be opened, or holds fewer frames than the look
// needs, is reported through the assertion check with its widget class's messages; a draw asks
// for the frames it needs and gets nothing when the table lacks them.
#pragma once

#include <cstdint>

class TBBitmapTable;

class GKArtTable {
 public:
  // cannotLoad and tooFew are formats with one %s, the file name.
  constexpr GKArtTable(const char* name_, uint32_t needed_, const char* cannotLoad, const char* tooFew)
      : name(name_), needed(needed_), cannotLoad_(cannotLoad), tooFew_(tooFew) {}
  GKArtTable(const GKArtTable&) = delete;
  GKArtTable& operator=(const GKArtTable&) = delete;

  // Opens the table when it is not open yet and reports what is wrong with it; true when it is
  // open with every frame the look needs.
  bool Open();
  // The table when it is open, holds every frame the look needs and frames first .. first + count
  // - 1; null otherwise.
  TBBitmapTable* Frames(uint32_t first, uint32_t count) const;
  // Width and height of a frame; 0 x 0 for a frame the table lacks.
  void FrameSize(uint32_t frame, int32_t* width, int32_t* height) const;
  void Release();

  const char* const name;
  const uint32_t needed;

 private:
  const char* cannotLoad_;
  const char* tooFew_;
  TBBitmapTable* table_ = nullptr;
};

struct TBRect;
class TBBuffer;

// The first tile of a row laid from `origin` in steps of `step` (> 0) that reaches `from`: tiling
// starts there, so that a widget far larger than its buffer costs what shows.
int64_t GKFirstTile(int64_t origin, int64_t from, int64_t step);

// The part of a inside b; empty (0 x 0) when they do not meet.
TBRect GKClipTo(const TBRect& a, const TBRect& b);

// Shades a disabled widget over the part of its rectangle that the buffer shows: every other
// pixel black.
void GKShadeDisabled(TBBuffer& buffer, const TBRect& rect);
