// What drawing and the caret functions share about a laid-out text (internal to toolbox/text/).
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolbox/tbtextcontrol.h"

// The block's top-left corner after the alignment flags.
struct TBTextBlock {
  int32_t x, y;
};
TBTextBlock TBTextBlockOf(TBTextControl& control, const TBTextLayout& layout);

// Line i of the line table: its characters without the separators that end it, the distance to
// the next line start (-1 for the last) and its offset inside the block.
struct TBTextLine {
  const char* start;
  int32_t length;
  int32_t span;
  int32_t offset;
};
TBTextLine TBTextLineOf(TBTextControl& control, const TBTextLayout& layout, uint32_t i);

// Characters that count, n < 0 meaning up to the NUL.
int32_t TBTextCount(const char* text, int32_t n);
// The number of '&' prefixes among the first n characters ("&&" is one).
int32_t TBPrefixCount(const char* text, int32_t n);

// Draws n characters with '&' prefixes, in runs: `draw` (text, x, n) draws a run with the pen at x
// and `measure` (text, n) gives a run's width. An '&' before another character underlines it with
// "_" (clipped to end with the character); "&&" draws one '&'.
template <typename Draw, typename Measure>
void TBDrawPrefixed(const char* text, int32_t x, int32_t n, Draw draw, Measure measure, TBBuffer* buffer) {
  const int32_t count = TBTextCount(text, n);
  const int32_t underscore = measure("_", 1);
  int32_t pen = x, from = 0, i = 0;
  auto run = [&](const char* t, int32_t length) {
    if (length <= 0) return;
    draw(t, pen, length);
    pen += measure(t, length);
  };
  while (i < count) {
    if (text[i] != '&') {
      ++i;
      continue;
    }
    run(text + from, i - from);
    if (i + 1 >= count) {  // a lone '&' at the end is not drawn
      from = count;
      break;
    }
    if (text[i + 1] == '&') {
      run(text + i, 1);
    } else {
      const int32_t width = measure(text + i + 1, 1);
      const bool narrow = width <= underscore - 2;
      const TBRect saved = buffer->clip;
      const int64_t edge = int64_t{pen} + width + (narrow ? 1 : 0);
      if (int64_t{saved.x} + saved.w > edge) buffer->clip.w = static_cast<int32_t>(std::max<int64_t>(edge - saved.x, 0));
      draw("_", pen - (narrow ? 1 : 0), 1);
      buffer->clip = saved;
      run(text + i + 1, 1);
    }
    i += 2;
    from = i;
  }
  run(text + from, count - from);
}
