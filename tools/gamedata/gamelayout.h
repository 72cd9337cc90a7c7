// The game-layout writer: a game ".tbi" (FishingInterface, game/screens/fishinginterface.h) from
// the layout builder's description (tools/layoutbuild/layoutbuild.h), its widgets built through
// the game's own classes and the file written by FishingInterface::Save. Screens, their tests and
// the default data set describe their layouts with it.
//
// Besides the builder's statements the description takes:
//   text ID "TEXT"    an entry of the layout's text table (ID 1 to 65535)
//   textfile NAME     the layout's texts come from the ".tbt" file NAME, not from its "TXT:" chunk
// and the game's widget types, each in either widget form (the fallbacks are what the widget has
// when made without a record, so the named form needs little more than id, place and size):
//   65  user button: the button record, then border (0 to 6)
//   66  push button: the text box's record, its text the caption (named "caption"; it travels in
//       the text table under the caption id), then look (0 or 1), push (the push style, TBPUSH_*;
//       0x48) and captionid (0: the next free id)
//   67  selector: the string list's record, then look (0 or 1, + 0x80 for number-valued lines),
//       section (-1: the whole file), separator ('#') and list (the list file's name)
//   68  edit button: the edit field's record, then look (0 or 1)
//   69  scroll bar: the scroll bar's record (its part tags give way to the fixed ones)
// Types 9, 11 and 13 keep their Toolbox records and are built as the game's (blending) widgets.
//
//   text 7 "Cancel"
//   widget 66 id=15005 x=300 y=540 caption="Done"
//   widget 66 id=15006 x=400 y=540 captionid=7
//   widget 67 id=15010 x=300 y=100 list="Options.txt" section=2
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/layoutbuild/layoutbuild.h"

struct GameLayout {
  LayoutbuildLayout layout;
  std::vector<std::pair<uint32_t, std::string>> texts;  // the text table, in order
  std::string textFile;                                 // empty: the texts go into "TXT:"
};

// The record fields of the game's widget types (65 to 69), for the layout builder.
const LayoutbuildTypes& GameLayoutTypes();

// False, with the line's number, on what the builder refuses, a text id of 0 or above 65535, a
// text of 512 characters or more or a text file's name of 300 or more.
bool GameLayoutParse(const std::string& description, GameLayout& layout, std::string& error);

// Builds the layout through a FishingInterface and writes it. False, with a reason, on what the
// builder refuses, a caption id that holds another text or no free caption id.
bool GameLayoutWrite(const GameLayout& layout, const std::string& fileName, std::string& error);
