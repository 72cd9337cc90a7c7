// GKEditButton: the game's edit field (layout type 68), a TBIEditButton framed by a three-piece
// strip (left end, middle piece repeated, right end) of one of two looks; its text, selection and
// caret are the Toolbox field's, drawn over the strip.
//
// Record, after the edit field's: u8 look (0 or 1; 2 and above read as 0).
#pragma once

#include <cstdint>

#include "game/screens/gkart.h"
#include "toolbox/interface/tbieditbutton.h"

// One row of a look table of the game's text widgets.
struct GKTextLook {
  const char* font;
  int32_t width, height;
  int16_t margins[4];  // left, right, top, bottom
  TBIColour colours[4];
};

constexpr uint32_t GKEDIT_LOOKS = 2;
constexpr uint32_t GKEDIT_STRIP_IMAGES = 3;

class GKEditButton : public TBIEditButton {
 public:
  // Opens both looks' strips on first use. Without a record: look 0's size, margins, colours
  // (text, caret, selection and selected text, in use; no background, so the strip shows) and font.
  GKEditButton(TBInterface* owner, uint32_t type, TBFile* file);

  // The field's own drawing on the strip; a disabled field is shaded.
  void Draw() override;
  bool Save(TBFile* file) override;

  uint8_t look = 0;

  // "GKEditButton1.tbb" and "GKEditButton2.tbb".
  static GKArtTable strips[GKEDIT_LOOKS];
  static const GKTextLook looks[GKEDIT_LOOKS];

 protected:
  // The strip under the text (it covers the field), then a background colour when in use.
  void DrawBackground(const TBRect& box) override;
};
