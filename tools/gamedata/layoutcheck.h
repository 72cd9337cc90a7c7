// The layout check: every text that a screen of a built data set shows, filled with the longest
// text it can be given, fits its box in the font it is drawn with, and stands out from what is
// drawn under it.
//   - every layout (".tbi") of every volume of the folder is loaded, with "Common.tbv" mounted,
//     and drawn once into a buffer of its own with its texts left out and every widget shown;
//   - a text box, edit field or push button's text, a selector's every item, a list's every row
//     (split at tabs into its columns) and the texts of the fill table for the widget must be laid
//     out whole in the widget's text rectangle: nothing left over, no line wider than the box, no
//     word broken between lines, and each column's field within its column (with the list's
//     overrun style, within the columns up to the next field that holds text);
//   - a heading row stands over its rows: each field of a heading has a field of the row under
//     it and the other way round, and the two are drawn to the same edge of their column (the
//     left, the right or the centre, as the column aligns);
//   - a writable one-line field of at most four characters ("NY") must show that many "W"s; a
//     longer one, filled to its limit in "W"s and scrolled as typing leaves it, must show its end;
//   - the colour each text is drawn in has a contrast ratio of at least 4.5 (WCAG 2) against the
//     mean colour drawn under the text's rectangle (its own background colour when it fills one);
//     where nothing is drawn under a text (a layout over the lake's view) the ratio is not judged.
// The fill table is written from the game's own strings and formats (LayoutFillTable).
// The game's widget factory must be installed (InstallGameWidgets) before a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/tbpixel.h"
#include "tools/gamedata/datalint.h"

// The least contrast ratio a text must have against its background.
constexpr double kLayoutLeastContrast = 4.5;

// Texts the code puts into a widget: for a list, rows whose fields are split at tabs.
struct LayoutFill {
  std::string layout;  // "TourStatus.tbi"
  uint32_t id = 0;
  std::vector<std::string> texts;
  // What the code draws under the text where the layout does not (a progress bar): the text must
  // stand out from each of these instead.
  std::vector<TBColor> backgrounds;
  // The code adds the texts to a selector or list cut to fit (TBIStringListBox::AddOneLine): what
  // is checked is what the widget keeps of them.
  bool cutToFit = false;
  // List styles the code sets before it fills the list (TBLIST_OVERRUN).
  uint32_t listStyle = 0;
  // The list that draws the headings over these rows (this list where the heading is its own
  // first row), and the headings: headings[i] stands over texts[i], or a single one over every text.
  uint32_t headingList = 0;
  std::vector<std::string> headings = {};
};

// The longest texts the game's code gives the widgets it fills.
std::vector<LayoutFill> LayoutFillTable();

// Runs the check over every layout of the data set in the folder; the findings, empty when every
// text fits and stands out.
std::vector<LintFinding> CheckLayoutTexts(const std::string& folder, const std::vector<LayoutFill>& fills);

// The WCAG 2 contrast ratio of two opaque colours (1 to 21), alpha ignored.
double ContrastRatio(const TBColor& a, const TBColor& b);

// The member names of a ".tbv" archive, in directory order; empty when it cannot be read.
std::vector<std::string> VolumeMemberNames(const std::string& path);
