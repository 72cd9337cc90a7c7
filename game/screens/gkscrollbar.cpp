/*
 * Builds the game scroll bar from its own art and hands the result to the Toolbox bar. Layout
 * loads the image set and bitmap table once, places the arrows, track and thumb from the table's
 * image sizes and sets the fixed sequence tags. WorkOutGeometry then turns each part's rectangle
 * and sequence into the Toolbox bar's start, length and frames. Move and Resize both end in
 * Layout, so the rectangles follow the bar. Draw tiles the track between its end pieces, then
 * draws the arrows and the thumb shifted by its offset.
 */
#include "game/screens/gkscrollbar.h"

#include <algorithm>

#include "game/screens/gkart.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"

GKScrollBar::GKScrollBar(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIScrollBar(owner_, type_, file) {
  // Layout needs the height before it places the increase arrow at the bottom.
  if (file == nullptr) height = GKSCROLLBAR_HEIGHT;
  Layout();
  // Set after the base constructor has read the record, so the range is 0 to 1000 whatever the
  // record held.
  maximum = GKSCROLLBAR_MAXIMUM;
}

GKScrollBar::~GKScrollBar() {
  if (imageSet != nullptr) imageSet->Remove();
  if (imageTable != nullptr) imageTable->Remove();
}

// One state for every game scroll bar, built on the first call.
TBScrollBarShared& GKScrollBar::Shared() const {
  static TBScrollBarShared shared;
  return shared;
}

bool GKScrollBar::HasArt() const {
  return imageSet != nullptr && imageTable != nullptr && imageTable->GetFrameCount() >= GKBAR_IMAGES;
}

// Both sizes are 0 when the art is incomplete, so Layout places zero-sized parts instead of
// reading past the table.
void GKScrollBar::ImageSize(uint32_t image, int32_t* w, int32_t* h) const {
  *w = *h = 0;
  if (HasArt()) imageTable->GetFrameSize(static_cast<int32_t>(image), w, h);
}

void GKScrollBar::Layout() {
  if (imageSet == nullptr) {
    imageSet = TBAnim::Load(GKSCROLLBAR_ANIM, nullptr);
    if (imageSet == nullptr) TBErrorMessage("GKScrollBar::Layout()\nUnable to load \"%s\".", GKSCROLLBAR_ANIM);
  }
  if (imageTable == nullptr) {
    imageTable = TBBitmapTable::Open(GKSCROLLBAR_IMAGES, TBTABLE_LOAD_ALL);
    if (imageTable == nullptr) TBErrorMessage("GKScrollBar::Layout()\nUnable to load \"%s\".", GKSCROLLBAR_IMAGES);
    else if (imageTable->GetFrameCount() < GKBAR_IMAGES)
      TBErrorMessage("GKScrollBar::Layout()\n\"%s\" holds fewer than %d images.", GKSCROLLBAR_IMAGES, GKBAR_IMAGES);
  }
  // Example: arrows 23 x 20, track image 23 wide, thumb 17 x 30, height 150: increase arrow at
  // y+130, track at y+20 and 110 high, thumb at x+4 (0 + 3 + 1), one pixel above the track and 32
  // high.
  int32_t w0, h0, w1, h1, w4, h4, w12, h12;
  ImageSize(GKBAR_IMAGE_DECREASE, &w0, &h0);
  ImageSize(GKBAR_IMAGE_TRACK_TOP, &w1, &h1);
  ImageSize(GKBAR_IMAGE_INCREASE, &w4, &h4);
  ImageSize(GKBAR_IMAGE_THUMB, &w12, &h12);
  partRects[TBBAR_DECREASE] = TBRect{x, y, w0, h0};
  partRects[TBBAR_INCREASE] = TBRect{x, y + height - h4, w4, h4};
  // Set before the track, whose x is measured back from the right edge.
  width = w4;
  TBRect& track = partRects[TBBAR_TRACK];
  track = TBRect{x + width - w1, y + h0, w1, height - h4 - h0};
  partRects[TBBAR_THUMB] = TBRect{x + width - w1 + (w1 - w12) / 2 + 1, track.y - 1, w12, h12 + 2};
  SetPartSequence(TBBAR_DECREASE, GKBAR_TAG_DECREASE);
  SetPartSequence(TBBAR_TRACK, GKBAR_TAG_TRACK);
  SetPartSequence(TBBAR_INCREASE, GKBAR_TAG_INCREASE);
  SetPartSequence(TBBAR_THUMB, GKBAR_TAG_THUMB);
}

void GKScrollBar::WorkOutGeometry(int32_t part) {
  TBScrollBarPart& p = parts[part];
  // A part with tag 0 or no image set keeps no frames; negative sequence starts or lengths from
  // the set clamp to 0.
  p.firstFrame = p.currentFrame = p.frameCount = 0;
  if (imageSet != nullptr && p.tag != 0) {
    p.firstFrame = static_cast<uint32_t>(std::max(imageSet->GetSequenceStart(static_cast<int32_t>(p.tag)), 0));
    p.frameCount = static_cast<uint32_t>(std::max(imageSet->GetSequenceLength(static_cast<int32_t>(p.tag)), 0));
    p.currentFrame = p.firstFrame;
  }
  const TBRect& r = partRects[part];
  p.start = Vertical() ? r.y - y : r.x - x;
  p.length = Vertical() ? r.h : r.w;
  // The bar's own sequence fields mirror the track's.
  if (part == TBBAR_TRACK) {
    sequenceTag = p.tag;
    firstFrame = p.firstFrame;
    frameCount = p.frameCount;
    currentFrame = p.currentFrame;
  }
}

// Example: a track 110 long and a thumb part 32 long leave 76.
int32_t GKScrollBar::GetFreeLength() const {
  return parts[TBBAR_TRACK].length - parts[TBBAR_THUMB].length - 2;
}

TBRect GKScrollBar::PartRect(int32_t part) const {
  TBRect r = partRects[part];
  r.x += imageX;
  r.y += imageY;
  // The thumb's start lies one pixel above the track's, so the shift is the thumb offset plus 1;
  // an offset of 10 moves the rectangle 11 down.
  if (part == TBBAR_THUMB) {
    const int32_t shift = GetThumbOffset() + parts[TBBAR_TRACK].start - parts[TBBAR_THUMB].start;
    (Vertical() ? r.y : r.x) += shift;
  }
  return r;
}

void GKScrollBar::Move(int32_t dx, int32_t dy, bool keepImage) {
  TBIButton::Move(dx, dy, keepImage);
  Layout();
}

void GKScrollBar::Resize(int32_t, int32_t dh) {
  width = GKSCROLLBAR_WIDTH;
  height = std::max(height + dh, GKSCROLLBAR_MIN_HEIGHT);
  Layout();
}

void GKScrollBar::Draw() {
  // Erasing is done before the art checks, so a bar without art still clears its area.
  if (flags & TBHS_HIDDEN) return;
  if (eraseState != 0 || (flags & TBHS_ERASE)) {
    const TBRect area{x, y, width, height};
    RepaintBelow(&area, group);
    eraseState = -1;
  }
  // The low four bits of visibleParts stand for the four parts; none visible draws nothing.
  if (Empty() || (visibleParts & 0xF) == 0 || buffer == nullptr || !HasArt()) return;
  int32_t w, topHeight, middleHeight, bottomHeight;
  ImageSize(GKBAR_IMAGE_TRACK_TOP, &w, &topHeight);
  ImageSize(GKBAR_IMAGE_TRACK_MIDDLE, &w, &middleHeight);
  ImageSize(GKBAR_IMAGE_TRACK_BOTTOM, &w, &bottomHeight);
  TBBuffer* previous = TBBuffer::MakeCurrent(buffer);
  // The checker flag's earlier state is kept and put back once the parts are drawn.
  const uint32_t wasDisabled = (flags & TBHS_DISABLED) ? buffer->SetFlags(TBBUF_CHECKER) : buffer->ClearFlags(TBBUF_CHECKER);
  // The track comes first so the arrows and thumb are drawn over it.
  for (int32_t part : {TBBAR_TRACK, TBBAR_DECREASE, TBBAR_INCREASE, TBBAR_THUMB}) {
    TBScrollBarPart& p = parts[part];
    if (p.tag == 0) {
      p.lastDrawn = -1;
      continue;
    }
    if (!PartVisible(part)) continue;
    const TBRect& r = partRects[part];
    const int32_t frame = static_cast<int32_t>(p.currentFrame);
    if (part == TBBAR_TRACK) {
      // The middle piece repeats down the track between the top and bottom pieces.
      const int32_t bottom = r.y + r.h - bottomHeight;
      // The clip is narrowed to end at the bottom piece, so the last middle tile is cut there; it
      // is restored before the top and bottom pieces go over the tile ends.
      const TBRect keep = buffer->clip;
      buffer->clip = GKClipTo(keep, TBRect{r.x, r.y, r.w, bottom - r.y});
      // Computed in 64 bits so y plus height cannot overflow.
      const int64_t stop = int64_t{buffer->clip.y} + buffer->clip.h;
      if (middleHeight > 0)
        for (int64_t at = GKFirstTile(r.y + topHeight, buffer->clip.y, middleHeight); at < stop; at += middleHeight)
          imageSet->Draw(frame + 2, r.x, static_cast<int32_t>(at), 0);
      buffer->clip = keep;
      imageSet->Draw(frame, r.x, r.y, 0);
      imageSet->Draw(frame + 4, r.x, bottom, 0);
    } else if (part == TBBAR_THUMB) {
      // The rectangle starts one pixel above the track, so the image lands at the track top plus 1
      // plus the thumb offset.
      imageSet->Draw(frame, r.x, r.y + 2 + GetThumbOffset(), 0);
    } else if (frame != 0 || p.tag != 0) {
      imageSet->Draw(frame, r.x, r.y, 0);
    }
    p.lastDrawn = frame;
  }
  if (wasDisabled) buffer->SetFlags(TBBUF_CHECKER); else buffer->ClearFlags(TBBUF_CHECKER);
  TBBuffer::MakeCurrent(previous);
}

// Null when the id names no widget or one of another kind.
GKScrollBar* FindGKScrollBar(uint32_t id) { return dynamic_cast<GKScrollBar*>(TBFindButton(id)); }
