/*
 * Builds and draws the game's edit field. The constructor opens the shared strips and either reads
 * the look byte or sets look 0's defaults; Draw lets the Toolbox field draw itself and shades it
 * when disabled, and DrawBackground lays the chosen look's strip under the text. Save appends the
 * look byte after the field's own record, where the constructor reads it.
 */
#include "game/screens/gkeditbutton.h"

#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfilefields.h"

namespace {

constexpr const char* kEditCannotLoad = "Unable to load edit button bitmaps (%s)!";
constexpr const char* kEditTooFew = "Not enough images in edit button bitmaps (%s)!";

}  // namespace

GKArtTable GKEditButton::strips[GKEDIT_LOOKS] = {
    {"GKEditButton1.tbb", GKEDIT_STRIP_IMAGES, kEditCannotLoad, kEditTooFew},
    {"GKEditButton2.tbb", GKEDIT_STRIP_IMAGES, kEditCannotLoad, kEditTooFew},
};

const GKTextLook GKEditButton::looks[GKEDIT_LOOKS] = {
    {"Arial22.tbf", 110, 33, {30, 30, 10, 7}, {{1, 255, 255, 255, 255}, {1, 255, 255, 255, 255}, {1, 0, 128, 0, 255}, {1, 255, 255, 255, 255}}},
    {"Arial22.tbf", 110, 33, {30, 30, 10, 7}, {{1, 0, 0, 0, 255}, {1, 0, 0, 0, 255}, {1, 128, 152, 216, 255}, {1, 255, 255, 255, 255}}},
};

GKEditButton::GKEditButton(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIEditButton(owner_, type_, file) {
  // Open does nothing once a table is open, so only the first field loads the strips.
  for (GKArtTable& strip : strips) strip.Open();
  if (file != nullptr) {
    uint8_t stored = 0;
    // A record without its look byte reads past its end: the layout refuses it.
    TBReadU8(*file, stored);
    // A stored byte of 5 reads as look 0.
    look = stored < GKEDIT_LOOKS ? stored : 0;
    return;
  }
  const GKTextLook& row = looks[0];
  width = row.width;
  height = row.height;
  SetMargins(row.margins[0], row.margins[1], row.margins[2], row.margins[3]);
  // Text, caret, selection and selected text; the background stays out of use.
  colours[TBEDIT_INK] = row.colours[0];
  colours[TBEDIT_CARET] = row.colours[1];
  colours[TBEDIT_MARK] = row.colours[2];
  colours[TBEDIT_MARK_INK] = row.colours[3];
  SetFont(row.font);
}

void GKEditButton::Draw() {
  if ((flags & TBHS_HIDDEN) || buffer == nullptr) return;
  TBIEditButton::Draw();
  if (flags & TBHS_DISABLED) GKShadeDisabled(*buffer, TBRect{x, y, width, height});
}

void GKEditButton::DrawBackground(const TBRect& box) {
  if (TBBitmapTable* strip = strips[look].Frames(0, GKEDIT_STRIP_IMAGES)) {
    const TBImageRecord* left = strip->LoadImages(0);
    const TBImageRecord* middle = strip->LoadImages(1);
    const TBImageRecord* right = strip->LoadImages(2);
    if (left != nullptr && middle != nullptr && right != nullptr) {
      // The right end starts one end-piece width before the field's right edge: with x 10, width
      // 110 and a 20-pixel end piece, the middle runs from 30 to 100 and the right end is drawn at
      // 100.
      const int32_t end = x + width - left->width;
      buffer->Blit(left, x, y, 0);
      // The middle piece up to the right end, the last one cut there.
      const TBRect keep = buffer->clip;
      buffer->clip = GKClipTo(keep, TBRect{x, y, end - x, height});
      // GKFirstTile skips the pieces left of the clip: with the clip at 55 and 20-pixel pieces
      // laid from 30, tiling starts at 50.
      const int64_t stop = int64_t{buffer->clip.x} + buffer->clip.w;
      if (middle->width > 0)
        for (int64_t at = GKFirstTile(x + left->width, buffer->clip.x, middle->width); at < stop; at += middle->width)
          buffer->Blit(middle, static_cast<int32_t>(at), y, 0);
      buffer->clip = keep;
      buffer->Blit(right, end, y, 0);
    }
  }
  FillBackground(box);
}

// && stops at a failed base write, so no look byte follows it.
bool GKEditButton::Save(TBFile* file) { return TBIEditButton::Save(file) && TBWriteU8(*file, look); }
