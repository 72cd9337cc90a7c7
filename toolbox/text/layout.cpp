// The line breaker and its one-entry cache.
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "toolbox/tbtextcontrol.h"

namespace {

const char* g_lines[TBTEXT_LINE_TABLE] = {};

// The last control laid out (what the cache compares) and its result.
struct Cached {
  const std::type_info* type = nullptr;
  int32_t width = 0, height = 0;
  uint32_t flags = 0, skipLines = 0;
  const char* text = nullptr;
};
Cached g_cached;
TBTextLayout g_result;

}  // namespace

const char* const* TBTextLines() { return g_lines; }

void TBTextLayoutForget() {
  g_cached = Cached{};
  g_lines[0] = nullptr;
}

TBTextLayout::TBTextLayout(TBTextControl* control, bool force) { Layout(control, force); }

bool TBTextLayout::Layout(TBTextControl* control, bool force) {
  if (control == nullptr || control->text == nullptr) return false;
  const std::type_info* type = &typeid(*control);
  if (!force && g_cached.type != nullptr && *g_cached.type == *type && g_cached.width == control->width &&
      g_cached.height == control->height && g_cached.flags == control->flags &&
      g_cached.skipLines == control->skipLines && g_cached.text == control->text && g_lines[0] == control->text) {
    *this = g_result;
    return true;
  }
  g_cached = Cached{type, control->width, control->height, control->flags, control->skipLines, control->text};

  const uint32_t flags = control->flags;
  const int64_t spaceWidth = control->GetTextWidth(" ", -1, true);
  const int64_t spaceHeight = control->GetTextHeight(" ", -1);
  const int64_t allowed = int64_t{control->height} + ((flags & TBTEXT_OVERHANG) != 0 ? spaceHeight : 0);
  const int64_t boxWidth = control->width;
  int64_t lineHeight = spaceHeight, x = 0, y = 0, widest = 0;
  uint32_t skip = control->skipLines, lines = 0;
  const char* const text = control->text;
  const char* p = text;
  const char* lineStart = text;
  bool counted = true;  // false: the layout stopped on a line that is not counted

  // Ends the current line before `next`: skipped, or recorded with y moving down. False when the
  // layout stops there (the new line is not counted).
  auto breakLine = [&](const char* next, int64_t nextHeight) {
    const int64_t height = lineHeight;
    lineHeight = spaceHeight;
    x = 0;
    if (skip > 0) {
      --skip;
    } else {
      g_lines[lines++] = lineStart;
      y += height;
      if ((flags & TBTEXT_MULTILINE) == 0) {
        lineStart = next;
        return false;
      }
    }
    lineStart = next;
    return y + std::max(spaceHeight, nextHeight) <= allowed;
  };

  while (*p != 0 && lines < static_cast<uint32_t>(TBTEXT_MAX_LINES) && counted) {
    int32_t wordWidth = 0, wordHeight = 0;
    int32_t length = control->MeasureWord(p, &wordWidth, &wordHeight, true);
    if (y + lineHeight > allowed || y + wordHeight > allowed) {
      counted = false;
      break;
    }
    int64_t fit = wordWidth;
    if ((flags & TBTEXT_BREAK_WORDS) != 0 && length > 1 && x + wordWidth > boxWidth) {
      length = 1;
      fit = 1;
    }
    if (!(x == 0 && y == 0) && x + fit > boxWidth && !breakLine(p, wordHeight)) {
      counted = false;
      break;
    }
    lineHeight = std::max<int64_t>(lineHeight, wordHeight);
    p += length;
    x = control->GetTextWidth(lineStart, static_cast<int32_t>(p - lineStart), true);
    widest = std::max(widest, x);
    for (; *p != 0 && (static_cast<unsigned char>(*p) <= 32 || *p == '\\'); ++p) {
      if (*p == '\n') {
        if (!breakLine(p + 1, 0)) {
          ++p;
          counted = false;
          break;
        }
      } else if (*p == ' ' || *p == '\\') {
        x += spaceWidth;
      }
    }
  }
  g_lines[lines] = lineStart;
  g_lines[lines + 1] = nullptr;
  if (counted) {
    const bool endsWithLineFeed = p > text && *p == 0 && p[-1] == '\n';
    y += endsWithLineFeed ? 0 : lineHeight;
    ++lines;
  }
  width = static_cast<uint32_t>(std::max<int64_t>(widest, 0));
  height = static_cast<uint32_t>(y > 0 ? y : spaceHeight);
  this->lines = lines;
  g_result = *this;
  return true;
}
