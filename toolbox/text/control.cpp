// The base text control: words, one unit per character, drawing the laid-out lines and measuring.
#include <algorithm>
#include <cstring>

#include "toolbox/tbtextcontrol.h"
#include "toolbox/text/lines.h"

TBTextControl::TBTextControl(const char* t, uint32_t f) : text(t), flags(f) {}

// A word ends at a NUL, a blank or control character, or a backslash. The width and height
// out-parameters are filled only when given.
int32_t TBTextControl::MeasureWord(const char* from, int32_t* w, int32_t* h, bool tight) {
  int32_t length = 0;
  while (from[length] != 0 && static_cast<unsigned char>(from[length]) > 32 && from[length] != '\\') ++length;
  if (w != nullptr) *w = GetTextWidth(from, length, tight);
  if (h != nullptr) *h = GetTextHeight(from, length);
  return length;
}

// The base control measures one unit per character and one unit per line; the font and bitmap
// controls override both.
int32_t TBTextControl::GetTextWidth(const char* t, int32_t n, bool) { return TBTextCount(t, n); }

int32_t TBTextControl::GetTextHeight(const char* t, int32_t) { return t != nullptr ? 1 : 0; }

void TBTextControl::DrawText(const char*, int32_t, int32_t, int32_t) {}

int32_t TBTextControl::CharWidth(char c) {
  const char one[2] = {c, 0};
  // An n of -1 measures up to the NUL, which here means exactly one character.
  return GetTextWidth(one, -1, false);
}

int32_t TBTextControl::CharHeight(char c) {
  const char one[2] = {c, 0};
  return GetTextHeight(one, -1);
}

TBTextBlock TBTextBlockOf(TBTextControl& control, const TBTextLayout& layout) {
  TBTextBlock block{control.x, control.y};
  // Example: a 100-wide control holding 60-wide text gets x + 20 when centered and x + 40 when
  // right-aligned.
  const int32_t spare = control.width - static_cast<int32_t>(layout.width);
  if ((control.flags & (TBTEXT_CENTER_BLOCK | TBTEXT_CENTER)) != 0)
    block.x += spare / 2;
  else if ((control.flags & TBTEXT_RIGHT) != 0)
    block.x += spare;
  if ((control.flags & TBTEXT_VCENTER) != 0) block.y += (control.height - static_cast<int32_t>(layout.height)) / 2;
  return block;
}

TBTextLine TBTextLineOf(TBTextControl& control, const TBTextLayout& layout, uint32_t i) {
  const char* const* lines = TBTextLines();
  TBTextLine line{lines[i], 0, -1, 0};
  // Past the table's last slot there is no next line, just as for the last laid-out line, and the
  // line then runs to the NUL.
  const char* next = i + 1 < TBTEXT_LINE_TABLE ? lines[i + 1] : nullptr;
  if (next != nullptr) {
    line.span = static_cast<int32_t>(next - line.start);
    // span runs to the next line's start, while length drops trailing blanks and control
    // characters, so "ab \n" has span 4 and length 2.
    line.length = line.span;
    while (line.length > 0 && static_cast<unsigned char>(line.start[line.length - 1]) < 33) --line.length;
  } else {
    line.length = static_cast<int32_t>(std::strlen(line.start));
  }
  if ((control.flags & (TBTEXT_RIGHT | TBTEXT_CENTER)) != 0) {
    // A right-aligned or centered line is indented inside the block by the width it leaves free,
    // halved when centered.
    line.offset = static_cast<int32_t>(layout.width) - control.GetTextWidth(line.start, line.length, false);
    if ((control.flags & TBTEXT_CENTER) != 0) line.offset /= 2;
  }
  return line;
}

void TBTextControl::Draw() {
  TBTextLayout layout;
  if (!layout.Layout(this, false) || TBTextLines()[0] == nullptr) return;
  const TBTextBlock block = TBTextBlockOf(*this, layout);
  int32_t lineY = block.y;
  for (uint32_t i = 0; i < layout.lines; ++i) {
    const TBTextLine line = TBTextLineOf(*this, layout, i);
    if (line.length > 0 && line.start[0] != '\n') DrawText(line.start, block.x + line.offset, lineY, line.length);
    // A blank line is as high as its line feed.
    lineY += GetTextHeight(line.start, line.span);
  }
}

int32_t TBTextControl::Measure(int32_t* w, int32_t* h) {
  const int32_t savedHeight = height;
  const uint32_t savedFlags = flags, savedSkip = skipLines;
  // A huge height, the multiline flag and no skipped lines let the whole text be laid out. The
  // settings are then restored before a second layout with the real ones, whose own sizes are not
  // used.
  height = 0x55555555;
  flags |= TBTEXT_MULTILINE;
  skipLines = 0;
  TBTextLayout whole(this, true);
  height = savedHeight;
  flags = savedFlags;
  skipLines = savedSkip;
  TBTextLayout real(this, true);
  if (w != nullptr) *w = static_cast<int32_t>(whole.width);
  if (h != nullptr) *h = static_cast<int32_t>(whole.height);
  return static_cast<int32_t>(whole.lines);
}
