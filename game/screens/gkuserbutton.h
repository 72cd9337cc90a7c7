// GKUserButton: the game's plain framed widget (layout type 65), a TBIUserButton that draws one of
// seven box borders around its rectangle from the shared table "GKUserBorders.tbb": border style
// s is the nine frames from 9 x s on (corners, edges and centre, as TBBuffer::DrawBox takes them),
// the centre tiled, drawn blending.
//
// Record, after the button record: u16 border style (0 to 6; 7 and above read as 0).
#pragma once

#include <cstdint>

#include "game/screens/gkart.h"
#include "toolbox/interface/tbibutton.h"

constexpr uint32_t GKUSER_BORDER_STYLES = 7;
constexpr const char* GKUSER_BORDER_TABLE = "GKUserBorders.tbb";

class GKUserButton : public TBIUserButton {
 public:
  GKUserButton(TBInterface* owner, uint32_t type, TBFile* file);

  void Draw() override;
  bool Save(TBFile* file) override;

  uint32_t border = 0;

  // Every user button draws from this table.
  static GKArtTable borders;
};

// "Border #1" to "Border #7" for styles 0 to 6; null for another style.
const char* GKUserBorderName(uint32_t style);
