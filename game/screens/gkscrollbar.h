// GKScrollBar: the game's scroll bar (layout type 69), a vertical TBIScrollBar of fixed width with
// a tiled track. It does not take its parts from the layout's bitmap set: it sizes itself from the
// images of "GKScrollBar.tbb" and draws the sequences of "GKScrollBar.tba". Value, range, buddy,
// keys, wheel, repeat and dragging are the Toolbox bar's, with part rectangles, a free length
// and a shared repeat and drag state of its own.
//
// Images of the table that the layout reads: 0 the decrease arrow, 4 the increase arrow (its
// width is the bar's), 1 the track (its width; its height is the track's top piece), 2 the
// track's middle piece, 3 its bottom piece, 12 the thumb; a table of fewer than 13 images lays
// nothing out and the bar draws nothing. Sequences of the image set: 1 the decrease arrow, 2 the
// track (its top, middle and bottom pieces two frames apart), 5 the increase arrow, 6 the thumb.
//
// The record is the Toolbox bar's; the part tags read from it give way to the fixed ones.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbiscrollbar.h"

class TBAnim;
class TBBitmapTable;

constexpr const char* GKSCROLLBAR_IMAGES = "GKScrollBar.tbb";
constexpr const char* GKSCROLLBAR_ANIM = "GKScrollBar.tba";
// Fixed part tags in the image set.
enum : uint32_t { GKBAR_TAG_DECREASE = 1, GKBAR_TAG_TRACK = 2, GKBAR_TAG_INCREASE = 5, GKBAR_TAG_THUMB = 6 };
// Image indices of the table.
enum : uint32_t {
  GKBAR_IMAGE_DECREASE = 0,
  GKBAR_IMAGE_TRACK_TOP = 1,
  GKBAR_IMAGE_TRACK_MIDDLE = 2,
  GKBAR_IMAGE_TRACK_BOTTOM = 3,
  GKBAR_IMAGE_INCREASE = 4,
  GKBAR_IMAGE_THUMB = 12,
  GKBAR_IMAGES = 13,
};
constexpr int32_t GKSCROLLBAR_WIDTH = 23;
constexpr int32_t GKSCROLLBAR_HEIGHT = 150;  // made without a record
constexpr int32_t GKSCROLLBAR_MIN_HEIGHT = 50;
constexpr int32_t GKSCROLLBAR_MAXIMUM = 1000;

class GKScrollBar : public TBIScrollBar {
 public:
  // The Toolbox bar from the record (150 high without one), laid out, range 0 to 1000.
  GKScrollBar(TBInterface* owner, uint32_t type, TBFile* file);
  ~GKScrollBar() override;

  void Draw() override;
  void Move(int32_t dx, int32_t dy, bool keepImage) override;
  // The width becomes 23 (dw is ignored) and the height grows by dh, to at least 50; then the
  // layout.
  void Resize(int32_t dw, int32_t dh) override;
  // Track height less thumb height less 2.
  int32_t GetFreeLength() const override;

  // Takes the image set and table when it holds none yet, places the parts from the images and
  // sets the fixed part tags. The bar's width becomes that of the increase arrow.
  void Layout();
  // The table holds every image the layout reads and the image set is loaded.
  bool HasArt() const;

  TBBitmapTable* imageTable = nullptr;
  TBAnim* imageSet = nullptr;
  TBRect partRects[4]{};  // decrease arrow, increase arrow, thumb, track (TBBAR_*), in the buffer

 protected:
  // First frame and frame count from the image set, start and length from the part's rectangle.
  void WorkOutGeometry(int32_t part) override;
  TBRect PartRect(int32_t part) const override;
  bool HasPartImages() const override { return HasArt(); }
  TBScrollBarShared& Shared() const override;

 private:
  void ImageSize(uint32_t image, int32_t* w, int32_t* h) const;
};

// The widget with the id when it is a game scroll bar, else null.
GKScrollBar* FindGKScrollBar(uint32_t id);
