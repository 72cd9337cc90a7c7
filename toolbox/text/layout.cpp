// The line breaker and its one-entry cache.
#include <algorithm>
#include <array>
#include <cstring>
#include <typeinfo>

#include "toolbox/tbfont.h"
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

// The characters that end a word: those of 32 or below (the NUL too) and the backslash.
constexpr std::array<bool, 256> kSeparators = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c <= 32; ++c) table[c] = true;
  table['\\'] = true;
  return table;
}();

bool Separates(char c) { return kSeparators[static_cast<unsigned char>(c)]; }

// Measures through the control's slots.
class SlotRuler {
 public:
  explicit SlotRuler(TBTextControl* control) : control_(control) {}
  int32_t Word(const char* text, int32_t* width, int32_t* height) {
    return control_->MeasureWord(text, width, height, true);
  }
  int32_t Width(const char* text, int32_t n, bool tight) { return control_->GetTextWidth(text, n, tight); }
  int32_t Height(const char* text, int32_t n) { return control_->GetTextHeight(text, n); }
  // The advances of a piece of a line.
  int32_t Piece(const char* from, const char* to) { return Width(from, static_cast<int32_t>(to - from), false); }

 private:
  TBTextControl* control_;
};

// Measures as a TBFontTextControl's slots do, straight from its font's glyphs, a word in one pass.
class FontRuler {
 public:
  FontRuler(const TBFont& font, bool prefixes)
      : glyphs_(font.glyphs), prefixes_(prefixes), ampersand_(font.glyphs[static_cast<uint8_t>('&')].advance) {}
  // The word's length, its tight width and its height.
  int32_t Word(const char* text, int32_t* width, int32_t* height) {
    int32_t n = 0, sum = 0, tallest = 0;
    for (; !Separates(text[n]); ++n) {
      const TBGlyph& g = Glyph(text[n]);
      sum += g.advance;
      tallest = std::max<int32_t>(tallest, g.cellHeight);
    }
    word_ = text;
    wordEnd_ = text + n;
    *height = tallest;
    if (n == 0) {
      *width = wordAdvances_ = 0;
      return 0;
    }
    const TBGlyph& last = Glyph(text[n - 1]);
    const int32_t prefixes = Prefixes(text, n);
    *width = (last.width != 0 ? sum - last.advance + last.width + last.x : sum) - prefixes;
    wordAdvances_ = sum - prefixes;
    return n;
  }
  // The advances of a piece of a line; from the last word on, the word's are known already (no
  // separator is an '&', so the piece holds the word's prefixes and no more).
  int32_t Piece(const char* from, const char* to) {
    if (from != word_ || to < wordEnd_) return Width(from, static_cast<int32_t>(to - from), false);
    int32_t sum = wordAdvances_;
    for (const char* c = wordEnd_; c < to; ++c) sum += Glyph(*c).advance;
    return sum;
  }
  // TBFont::GetTextWidth, less one '&' advance per '&' prefix.
  int32_t Width(const char* text, int32_t n, bool tight) {
    int32_t before = 0, sum = 0, count = 0;
    for (; (n < 0 || count < n) && text[count] != 0; ++count) {
      before = sum;
      sum += Glyph(text[count]).advance;
    }
    return Finish(text, count, before, tight);
  }
  // TBFont::GetTextHeight.
  int32_t Height(const char* text, int32_t n) {
    int32_t height = 0;
    for (int32_t i = 0; (n < 0 || i < n) && text[i] != 0; ++i) height = std::max<int32_t>(height, Glyph(text[i]).cellHeight);
    return height;
  }

 private:
  const TBGlyph& Glyph(char c) const { return glyphs_[static_cast<uint8_t>(c)]; }
  // The width of `count` characters whose advances before the last one sum to `before`.
  int32_t Finish(const char* text, int32_t count, int32_t before, bool tight) const {
    if (count == 0) return 0;
    const TBGlyph& last = Glyph(text[count - 1]);
    const int32_t width = tight && last.width != 0 ? before + last.width + last.x : before + last.advance;
    return width - Prefixes(text, count);
  }
  // The '&' prefixes' advances among `count` characters (none without the prefix flag).
  int32_t Prefixes(const char* text, int32_t count) const {
    if (!prefixes_) return 0;
    int32_t prefixes = 0;
    for (int32_t i = 0; i < count; ++i)
      if (text[i] == '&') ++prefixes, ++i;  // the character it stands before is drawn
    return prefixes * ampersand_;
  }
  const TBGlyph* glyphs_;
  bool prefixes_;
  int32_t ampersand_;
  const char* word_ = nullptr;  // the last word measured
  const char* wordEnd_ = nullptr;
  int32_t wordAdvances_ = 0;
};

// Breaks the control's text into lines, measuring with the ruler.
template <typename Ruler>
void Break(TBTextLayout& result, const TBTextControl& control, Ruler& ruler) {
  const uint32_t flags = control.flags;
  const int64_t spaceWidth = ruler.Width(" ", -1, true);
  const int64_t spaceHeight = ruler.Height(" ", -1);
  const int64_t allowed = int64_t{control.height} + ((flags & TBTEXT_OVERHANG) != 0 ? spaceHeight : 0);
  const int64_t boxWidth = control.width;
  int64_t lineHeight = spaceHeight, x = 0, y = 0, widest = 0;
  uint32_t skip = control.skipLines, lines = 0;
  const char* const text = control.text;
  const char* p = text;
  const char* lineStart = text;
  // The line's advances up to `measured`, the line's start or a point just after a separator:
  // the width of the line so far is that plus the width of what follows, so a word adds its own.
  const char* measured = text;
  int64_t advance = 0;
  bool counted = true;  // false: the layout stopped on a line that is not counted

  // Ends the current line before `next`: skipped, or recorded with y moving down. False when the
  // layout stops there (the new line is not counted).
  auto breakLine = [&](const char* next, int64_t nextHeight) {
    const int64_t height = lineHeight;
    lineHeight = spaceHeight;
    x = 0;
    measured = next;
    advance = 0;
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
    int32_t length = ruler.Word(p, &wordWidth, &wordHeight);
    if (y + lineHeight > allowed || y + wordHeight > allowed) {
      counted = false;
      break;
    }
    int64_t fit = wordWidth;
    const bool whole = !((flags & TBTEXT_BREAK_WORDS) != 0 && length > 1 && x + wordWidth > boxWidth);
    if (!whole) {
      length = 1;
      fit = 1;
    }
    if (!(x == 0 && y == 0) && x + fit > boxWidth && !breakLine(p, wordHeight)) {
      counted = false;
      break;
    }
    lineHeight = std::max<int64_t>(lineHeight, wordHeight);
    const char* word = p;
    p += length;
    x = advance + (whole && measured == word ? wordWidth : ruler.Width(measured, static_cast<int32_t>(p - measured), true));
    widest = std::max(widest, x);
    bool full = false;  // the line table is full: what follows is the remainder
    for (; *p != 0 && Separates(*p); ++p) {
      if (*p == '\n') {
        if (skip == 0 && lines >= static_cast<uint32_t>(TBTEXT_MAX_LINES)) {
          full = true;
          break;
        }
        if (!breakLine(p + 1, 0)) {
          ++p;
          counted = false;
          break;
        }
      } else if (*p == ' ' || *p == '\\') {
        x += spaceWidth;
      }
    }
    // Past a separator the line's advances grow by the word and the separators after it.
    if (counted && !full && p > measured && Separates(p[-1])) {
      advance += ruler.Piece(measured, p);
      measured = p;
    }
  }
  g_lines[lines] = lineStart;
  g_lines[lines + 1] = nullptr;
  if (counted) {
    const bool endsWithLineFeed = p > text && *p == 0 && p[-1] == '\n';
    y += endsWithLineFeed ? 0 : lineHeight;
    ++lines;
  }
  result.width = static_cast<uint32_t>(std::max<int64_t>(widest, 0));
  result.height = static_cast<uint32_t>(y > 0 ? y : spaceHeight);
  result.lines = lines;
}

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

  // A font control of no class of its own measures as its font does.
  const TBFont* font = *type == typeid(TBFontTextControl) ? static_cast<TBFontTextControl*>(control)->Font() : nullptr;
  if (font != nullptr) {
    FontRuler ruler(*font, (control->flags & TBTEXT_PREFIX) != 0);
    Break(*this, *control, ruler);
  } else {
    SlotRuler ruler(control);
    Break(*this, *control, ruler);
  }
  g_result = *this;
  return true;
}
