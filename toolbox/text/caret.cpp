// The caret functions of the edit boxes: where a character stands and which character is at a
// point.
#include <algorithm>
#include <cstring>

#include "toolbox/tbtextcontrol.h"
#include "toolbox/text/lines.h"

// Returns 0 when p lies outside the text or nothing is laid out, and 1 for the normal place. It
// returns 2 when the caret is shown at the start of the next line instead.
int32_t TBTextControl::GetCharPosition(const char* p, TBRect* rect, bool wrap) {
  if (text == nullptr || p == nullptr) return 0;
  const char* end = text + std::strlen(text);
  if (p < text || p > end) return 0;
  TBTextLayout layout;
  if (!layout.Layout(this, false) || layout.lines == 0) return 0;
  const char* const* table = TBTextLines();
  const TBTextBlock block = TBTextBlockOf(*this, layout);

  // The line holding p: a position at the next line's start belongs to that line, except at the end.
  uint32_t i = 0;
  int32_t lineY = 0;
  while (i + 1 < layout.lines && table[i + 1] != nullptr && (p > table[i + 1] || (p == table[i + 1] && p != end))) {
    lineY += GetTextHeight(table[i], static_cast<int32_t>(table[i + 1] - table[i]));
    ++i;
  }
  TBTextLine line = TBTextLineOf(*this, layout, i);
  const int32_t before = static_cast<int32_t>(p - line.start);
  int32_t x = line.offset + GetTextWidth(line.start, before, false);
  const int32_t lineHeight = GetTextHeight(line.start, line.span);
  int32_t result = 1;

  // box is the right edge of the line's visible text, since trailing blanks are trimmed from
  // length.
  int32_t box = line.offset + GetTextWidth(line.start, line.length, false);
  if ((flags & TBTEXT_MULTILINE) == 0) {  // spaces typed at the end widen a single line
    for (const char* s = p; s > line.start + line.length && s[-1] == ' '; --s)
      box = std::min(box + CharWidth(' '), width);
  }
  // A printable character at or past that edge is placed at the next line's start, provided
  // wrapping is asked for and a further line exists.
  if (x >= box && static_cast<unsigned char>(*p) > 32 && wrap && i + 1 < layout.lines) {
    lineY += lineHeight;
    line = TBTextLineOf(*this, layout, i + 1);
    x = line.offset;
    result = 2;
  } else if (p == end && p > text) {
    // After a final line feed the caret sits on the empty line below, at the edge its alignment
    // starts from.
    if (p[-1] == '\n') {
      lineY += lineHeight;
      x = (flags & TBTEXT_CENTER) != 0                                          ? static_cast<int32_t>(layout.width) / 2
          : (flags & (TBTEXT_RIGHT | TBTEXT_CENTER_BLOCK)) == (TBTEXT_RIGHT | TBTEXT_CENTER_BLOCK) ? static_cast<int32_t>(layout.width)
          : (flags & TBTEXT_RIGHT) != 0                                         ? width
                                                                                : 0;
    } else if (static_cast<unsigned char>(p[-1]) < 33 && block.x + x + CharWidth(' ') > this->x + width) {
      // After a final blank or control character, a caret whose following space would pass the
      // control's right edge wraps to the left of the next line.
      lineY += lineHeight;
      x = 0;
      result = 2;
    }
  }
  if (rect != nullptr) {
    // At the end of the text the rectangle has no width and a space's height.
    const char c = *p != 0 ? *p : ' ';
    *rect = TBRect{block.x + x, block.y + lineY, *p != 0 ? CharWidth(c) : 0, CharHeight(c)};
  }
  return result;
}

const char* TBTextControl::GetCharAtPoint(int32_t px, int32_t py) {
  if (text == nullptr) return nullptr;
  TBTextLayout layout;
  if (!layout.Layout(this, false) || layout.lines == 0) return text;
  const char* const* table = TBTextLines();
  const TBTextBlock block = TBTextBlockOf(*this, layout);
  uint32_t i = 0;
  int32_t bottom = block.y;
  for (; i < layout.lines; ++i) {
    const char* next = table[i + 1];
    // The last line has no next start, so its height is measured with -1.
    bottom += GetTextHeight(table[i], next != nullptr ? static_cast<int32_t>(next - table[i]) : -1);
    if (bottom > py || i + 1 == layout.lines) break;
  }
  const TBTextLine line = TBTextLineOf(*this, layout, i);
  const int32_t left = block.x + line.offset;
  if (px < left) return line.start;
  const char* next = i + 1 < layout.lines ? table[i + 1] : nullptr;
  const char* limit = next != nullptr ? next : line.start + std::strlen(line.start);
  // Returns the first character whose right edge passes px.
  for (const char* c = line.start; c < limit; ++c)
    if (left + GetTextWidth(line.start, static_cast<int32_t>(c - line.start) + 1, false) > px) return c;
  // Past the end of a line: before the separator that ends it, or the end of the text.
  return next != nullptr && next > line.start ? next - 1 : limit;
}
