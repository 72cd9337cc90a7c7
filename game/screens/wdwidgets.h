// The Toolbox's string list, edit field and text box as the game's layouts make them (types 9,
// 11 and 13): while its blend flag is set, each draws with its buffer's blending on
// (TBBUF_ALPHA_BLEND), and gives the buffer's flag back as it was.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"

class WDStringListBox : public TBIStringListBox {
 public:
  WDStringListBox(TBInterface* owner, uint32_t type, TBFile* file);
  void Draw() override;
  // Escape is left to the screen: its cancel button takes it even while the list holds the focus
  // (the pointer resting over the list gives it the focus).
  int32_t HandleKey(int32_t flags) override;

  bool blend = true;
};

class WDEditButton : public TBIEditButton {
 public:
  // A field whose background colour is out of use after its record gets a clear one (in use,
  // 0, 0, 0, 0): the game's fields show what lies under them.
  WDEditButton(TBInterface* owner, uint32_t type, TBFile* file);
  void Draw() override;

  bool blend = true;
};

class WDTextBox : public TBITextBox {
 public:
  // Made without a record: the text box's style, margins 0, white text (in use, 255, 255, 255,
  // 255), no background colour and the font "Arial22.tbf".
  WDTextBox(TBInterface* owner, uint32_t type, TBFile* file);
  void Draw() override;

  bool blend = true;
};

// The font of a text box made without a record.
constexpr const char* WDTEXTBOX_FONT = "Arial22.tbf";
