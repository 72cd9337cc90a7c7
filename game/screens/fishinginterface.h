// FishingInterface: the game's layout, the base of every screen. Besides the Toolbox's layout it
// holds a text table that travels with the layout (the game's push buttons keep their captions
// in it) and makes the game's widgets (game/screens/gamewidgets.h) before the Toolbox's.
//
// A game ".tbi" starts with a prefix of two chunks before the Toolbox's "TBI:" chunk,
// little-endian:
//   "FID:"  u16 version (1), the name of a ".tbt" text file holding the layout's texts
//           (zero-terminated, at most 300 bytes with the terminator; empty for none)
//   "TXT:"  the text table: u32 count, then per entry u32 id and a zero-terminated text; only
//           when the table has entries and no text file is named
// Both are optional on reading: a layout without them has an empty table. Every field is read
// within the chunk that holds it; a name without its terminator or a count the chunk cannot
// hold fails the load.
#pragma once

#include <cstdint>

#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbtexttable.h"

constexpr uint16_t FISHINGINTERFACE_PREFIX_VERSION = 1;
constexpr uint32_t FISHINGINTERFACE_NAME_BYTES = 300;

class FishingInterface : public TBInterface {
 public:
  FishingInterface();
  // Empties the text table, then clears the layout.
  ~FishingInterface() override;

  // The application's widget hook, then the game's types, then the Toolbox's.
  TBIButton* CreateButton(uint32_t type, TBFile* file) override;
  // Reads the prefix, then the Toolbox layout; the new group, or 0 on failure. The texts come
  // from the named ".tbt" when it can be found, else from "TXT:".
  uint32_t Load(TBFile* file, uint32_t flags) override;
  // Writes "FID:" (with textFile as its name), "TXT:" when the table has entries and no text
  // file is named, then the Toolbox layout; false when the layout has no widgets or a write
  // fails. The push buttons' captions go into the table first.
  bool Save(TBFile* file) override;
  // Clears the layout, then empties the text table.
  void Clear() override;

  // Two push buttons may say the same: equal texts keep their own ids.
  TBTextTable texts;
  uint16_t prefixVersion = 0;                        // as read from "FID:"
  char textFile[FISHINGINTERFACE_NAME_BYTES] = {};  // the ".tbt" Save names; Load leaves it alone

 private:
  bool ReadPrefix(TBFile& file);
  bool HasWidgets() const;
};

// The text table of the widget's layout when that is a FishingInterface; null otherwise.
TBTextTable* FishingTexts(TBInterface* owner);
