/*
 * Builds, draws and saves the framed user button. The constructor reads the border style that
 * follows the button record and opens the shared border table. Draw takes that style's nine frames
 * and draws them as a tiled box with blending. Save writes the style back after the button record,
 * in the order the constructor reads it.
 */
#include "game/screens/gkuserbutton.h"

#include "toolbox/tbbuffer.h"
#include "toolbox/tbfilefields.h"

namespace {

constexpr uint32_t kBoxFrames = 9;

}  // namespace

GKArtTable GKUserButton::borders{GKUSER_BORDER_TABLE, 1, "Unable to load user button bitmaps!",
                                 "Unable to load user button bitmaps!"};

GKUserButton::GKUserButton(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIUserButton(owner_, type_, file) {
  if (file != nullptr) {
    uint16_t style = 0;
    TBReadU16(*file, style);
    // A style of 7 or more falls back to 0, so Draw's first frame, 9 x border, stays within the
    // seven styles.
    border = style < GKUSER_BORDER_STYLES ? style : 0;
  }
  borders.Open();
}

void GKUserButton::Draw() {
  if ((flags & TBHS_HIDDEN) || buffer == nullptr) return;
  // Style 2, for example, starts at frame 18 and uses frames 18 to 26.
  const uint32_t first = kBoxFrames * border;
  TBBitmapTable* table = borders.Frames(first, kBoxFrames);
  if (table == nullptr) return;
  // Blending is switched off again only when the flags read before were zero, so a buffer that
  // already blended keeps blending.
  const uint32_t had = buffer->SetFlags(TBBUF_ALPHA_BLEND);
  buffer->DrawBox(table, static_cast<int32_t>(first), TBRect{x, y, width, height}, TBBOX_TILE);
  if (!had) buffer->ClearFlags(TBBUF_ALPHA_BLEND);
}

bool GKUserButton::Save(TBFile* file) {
  return TBIButton::Save(file) && TBWriteU16(*file, static_cast<uint16_t>(border));
}

const char* GKUserBorderName(uint32_t style) {
  static const char* const names[GKUSER_BORDER_STYLES] = {"Border #1", "Border #2", "Border #3", "Border #4",
                                                          "Border #5", "Border #6", "Border #7"};
  return style < GKUSER_BORDER_STYLES ? names[style] : nullptr;
}
