// The data set's lint: checks a built data set (a folder of volumes, as the builder leaves it
// beside the program) against what the game's code asks of it, and lists what it finds.
//   - every screen's layout loads through its volume, with the game's widget factory;
//   - every widget id that the code names exists, of a type that suits its use (a field the code
//     writes text into is an edit button, type 11, 13, 66 or 68; a selector 67; a string list 9;
//     a scroll bar 10 or 69);
//   - the screens that are open together share no id (the front end: the background, the main
//     menu, any one of its dialogs and the message box; play: both bars, the sounder, the fight
//     meter, any one dialog, the message box and the help);
//   - every frame the code steps a widget to lies in the widget's sequence of the layout's bitmap
//     set, and every frame it starts a widget at lies in the set;
//   - every selector's list file gives items, and those the code reads by value give the values
//     it expects (sky 0 to 3, clarity 0 to 5 ...);
//   - every byte of every text that a widget shows (its text or caption, a list's items) has a
//     glyph in the widget's font, and the font is there.
// The table (DataSetLintTable) is written from the screens' own id names, so that it follows them.
// The game's widget factory must be installed (InstallGameWidgets) before a run.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the code does with a widget, and so the types that suit it.
enum class LintUse : uint8_t {
  Present,     // any type: a click, an area, a frame
  Text,        // text is written into it or read from it: 11, 13, 66 or 68
  Selector,    // 67
  StringList,  // 9
  ScrollBar,   // 10 or 69
};

struct LintWidget {
  uint32_t id = 0;
  LintUse use = LintUse::Present;
  // Frames the code steps the widget through from its sequence's first frame (0: none): the
  // sequence must hold at least this many.
  uint32_t frames = 0;
  // Frames of the layout's bitmap set the code starts the widget's sequence at.
  std::vector<uint32_t> startFrames;
  // The values the code reads from a selector's items (empty: not checked): the items' values
  // must be exactly these.
  std::vector<int32_t> values;
};

struct LintScreen {
  std::string layout;  // "MainMenu.tbi"
  std::string volume;  // "MainMenu.tbv"
  std::vector<LintWidget> widgets;
};

// Screens open at the same time: every one of `always` with any one of `dialogs`.
struct LintTogether {
  std::string name;  // "front end", "play"
  std::vector<std::string> always;
  std::vector<std::string> dialogs;
};

struct LintTable {
  std::vector<LintScreen> screens;
  std::vector<LintTogether> together;
  // Layouts whose selectors read their list files from a volume the game has mounted as well when
  // they open: the layout and that volume.
  std::map<std::string, std::string> listVolumes;
  std::string commonVolume = "Common.tbv";  // mounted for every screen (fonts, widget art)
};

struct LintFinding {
  std::string screen;  // the layout's name ("MainMenu.tbi"), or two joined by " + "
  uint32_t id = 0;     // 0: the screen as a whole
  std::string reason;
};

// The table of the game's screens.
const LintTable& DataSetLintTable();

// Runs the table over the data set in the folder; the findings in the table's order, empty when
// everything holds.
std::vector<LintFinding> LintDataSet(const std::string& folder, const LintTable& table);

// "MainMenu.tbi 10002: ..." for a report.
std::string LintFindingText(const LintFinding& finding);
