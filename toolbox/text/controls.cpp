// The font and bitmap text controls and the '&' prefix counts they share.
#include <algorithm>
#include <cstring>

#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/text/lines.h"

int32_t TBTextCount(const char* text, int32_t n) {
  if (text == nullptr) return 0;
  // A negative n counts up to the NUL. Otherwise at most n characters are counted, fewer if a NUL
  // comes first.
  return static_cast<int32_t>(n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n)));
}

int32_t TBPrefixCount(const char* text, int32_t n) {
  const int32_t count = TBTextCount(text, n);
  int32_t prefixes = 0;
  // Example: "&File" counts 1, "A&&B" counts 1 and "a&b&" counts 2.
  for (int32_t i = 0; i < count; ++i) {
    if (text[i] != '&') continue;
    ++prefixes;
    ++i;  // the character it stands before ("&&": the second '&') is drawn
  }
  return prefixes;
}

// ---- TBFontTextControl ----

TBFontTextControl::TBFontTextControl(const char* t, uint32_t f, TBFont* typeface) : TBTextControl(t, f), font(typeface) {}

// Without a font of its own, the control uses the current buffer's font, which can differ from one
// call to the next.
TBFont* TBFontTextControl::Font() const { return font != nullptr ? font : TBBuffer::Current()->font; }

int32_t TBFontTextControl::GetTextWidth(const char* t, int32_t n, bool tight) {
  const TBFont* f = Font();
  if (f == nullptr) return 0;
  int32_t width = f->GetTextWidth(t, n, tight);
  // Each prefix '&' is not drawn, so its advance is subtracted from the font's width.
  if ((flags & TBTEXT_PREFIX) != 0) width -= TBPrefixCount(t, n) * f->glyphs[static_cast<uint8_t>('&')].advance;
  return width;
}

int32_t TBFontTextControl::GetTextHeight(const char* t, int32_t n) {
  const TBFont* f = Font();
  return f != nullptr ? f->GetTextHeight(t, n) : 0;
}

void TBFontTextControl::DrawText(const char* t, int32_t x, int32_t y, int32_t n) {
  TBFont* f = Font();
  TBBuffer* buffer = TBBuffer::Current();
  if (f == nullptr || t == nullptr) return;
  if ((flags & TBTEXT_PREFIX) == 0) {
    f->Draw(buffer, t, x, y, n);
    return;
  }
  // Both callbacks use this font: one draws a run at row y, the other measures a run.
  TBDrawPrefixed(
      t, x, n, [&](const char* run, int32_t at, int32_t length) { f->Draw(buffer, run, at, y, length); },
      [&](const char* run, int32_t length) { return f->GetTextWidth(run, length, false); }, buffer);
}

// ---- TBBitmapTextControl ----

TBBitmapTextControl::TBBitmapTextControl(const char* t, uint32_t f, TBBitmapTable* pictures)
    : TBTextControl(t, f), table(pictures) {}

namespace {

int32_t FrameWidth(TBBitmapTable* table, unsigned char c) {
  int32_t w = 0;
  table->GetFrameSize(c, &w, nullptr);
  return w;
}

}  // namespace

int32_t TBBitmapTextControl::GetTextWidth(const char* t, int32_t n, bool) {
  if (table == nullptr) return 0;
  const int32_t count = TBTextCount(t, n);
  const bool prefixes = (flags & TBTEXT_PREFIX) != 0;
  int32_t width = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A '&' adds nothing and the character after it is measured instead; a trailing '&' ends the
    // sum.
    if (prefixes && t[i] == '&') {
      if (++i >= count) break;  // the prefix itself is not drawn
    }
    width += FrameWidth(table, static_cast<unsigned char>(t[i]));
  }
  return width;
}

int32_t TBBitmapTextControl::GetTextHeight(const char* t, int32_t) {
  if (table == nullptr || t == nullptr) return 0;
  // The height ignores the text: every frame is loaded and the tallest one sets the line height.
  table->LoadImages(-1);
  int32_t height = 0;
  for (const TBImageRecord& f : table->frames) height = std::max(height, f.height);
  return height;
}

void TBBitmapTextControl::DrawText(const char* t, int32_t x, int32_t y, int32_t n) {
  if (table == nullptr || t == nullptr) return;
  TBBuffer* buffer = TBBuffer::Current();
  auto draw = [&](const char* run, int32_t at, int32_t length) {
    for (int32_t i = 0; i < length; ++i) {
      // A character without an image is skipped and does not move the x position.
      const TBImageRecord* image = table->LoadImages(static_cast<unsigned char>(run[i]));
      if (image == nullptr) continue;
      buffer->Blit(image, at, y, 0);
      at += image->width;
    }
  };
  // Sums frame widths with no prefix handling, for the runs that TBDrawPrefixed passes to it.
  auto measure = [&](const char* run, int32_t length) {
    int32_t width = 0;
    for (int32_t i = 0; i < length; ++i) width += FrameWidth(table, static_cast<unsigned char>(run[i]));
    return width;
  };
  if ((flags & TBTEXT_PREFIX) == 0)
    draw(t, x, TBTextCount(t, n));
  else
    TBDrawPrefixed(t, x, n, draw, measure, buffer);
}
