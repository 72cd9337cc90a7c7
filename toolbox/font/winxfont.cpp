// Fonts built from the system's outline fonts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gdi.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbsystem.h"

namespace {

// Holds a memory context with the font selected for the length of a build.
class SelectedFont {
 public:
  // The context is compatible with the screen. The font is selected only when the context was
  // made, and the object it displaces is kept so the destructor can put it back before deleting
  // the context.
  explicit SelectedFont(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ != nullptr) previous_ = SelectObject(dc_, font);
  }
  ~SelectedFont() {
    if (dc_ == nullptr) return;
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  // Null unless both the context and the selection succeeded; with null, the metrics query in Add
  // fails and Add returns null.
  HDC dc() const { return previous_ != nullptr ? dc_ : nullptr; }

 private:
  HDC dc_;
  HGDIOBJ previous_ = nullptr;
};

// Rounds up to a multiple of 4, e.g. 13 gives 16 and 16 stays 16.
uint32_t Round4(uint32_t v) { return (v + 3) & ~3u; }

}  // namespace

// Builds a font from glyphs 0 to 255, or shares one already registered for the same face and
// handle. Mode 0 gives one-bit glyphs, mode 4 gives one-bit glyphs reduced afterwards, and any
// other mode gives 8-bit alpha glyphs.
TBFont* TBFont::Add(HFONT handle, int32_t mode) {
  if (handle == nullptr) return nullptr;
  LOGFONTA logical{};
  if (GetObjectA(handle, sizeof logical, &logical) == 0) return nullptr;
  char resourceName[96];
  // The name joins the face with the handle's value, so two handles of one face make two fonts.
  std::snprintf(resourceName, sizeof resourceName, "%s.%p", logical.lfFaceName, static_cast<void*>(handle));
  if (auto* found = dynamic_cast<TBFont*>(TBResource::Find(resourceName))) {
    found->AddRef(1);
    return found;
  }

  SelectedFont selected(handle);
  HDC dc = selected.dc();
  const UINT metricsSize = GetOutlineTextMetricsA(dc, 0, nullptr);
  if (metricsSize < sizeof(OUTLINETEXTMETRICA)) return nullptr;
  // Backed by 64-bit words so the structure is aligned; adding 7 rounds the byte count up to whole
  // words.
  std::vector<uint64_t> metricsBlock((metricsSize + 7) / 8);
  auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(metricsBlock.data());
  if (GetOutlineTextMetricsA(dc, metricsSize, metrics) == 0) return nullptr;
  const LONG ascent = metrics->otmTextMetrics.tmAscent, cell = metrics->otmTextMetrics.tmHeight;

  const bool bits = mode == 0 || mode == 4, oversampled = mode == 4;
  const UINT format = bits ? GGO_BITMAP : GGO_GRAY8_BITMAP;
  // A unit matrix (each FIXED holds its fraction, then its whole part), so glyphs come unscaled.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm[256];
  DWORD real[256], counted[256];
  uint64_t total = 0;
  for (int c = 0; c < 256; ++c) {
    // A size query only: a glyph with no bitmap, such as a blank, gives 0.
    real[c] = GetGlyphOutlineA(dc, static_cast<UINT>(c), format, &gm[c], 0, nullptr, &identity);
    if (real[c] == GDI_ERROR) return nullptr;
    // A glyph with no bitmap still reserves a zeroed black box of Round4(width) by height bytes,
    // e.g. 5 x 3 reserves 24.
    counted[c] = real[c] != 0 ? real[c] : Round4(gm[c].gmBlackBoxX) * gm[c].gmBlackBoxY;
    if (counted[c] % 4 != 0) TBErrorMessage("TBFont::Add()\nCharacter size is not a multiple of 4.");
    total += counted[c];
  }
  // Keeps every offset within the 32-bit size stored below.
  if (total > 0x7FFFFFFF) return nullptr;

  auto* font = new (std::nothrow) TBWinXFont();
  if (font == nullptr) return nullptr;
  // Zeroed, so the areas reserved for blank glyphs stay empty; at least one byte is allocated when
  // every glyph is empty.
  font->data = static_cast<uint8_t*>(std::calloc(total > 0 ? total : 1, 1));
  if (font->data == nullptr) {
    delete font;
    return nullptr;
  }
  font->dataSize = static_cast<uint32_t>(total);
  uint32_t at = 0;
  for (int c = 0; c < 256; ++c) {
    if (real[c] != 0 &&
        GetGlyphOutlineA(dc, static_cast<UINT>(c), format, &gm[c], real[c], font->data + at, &identity) == GDI_ERROR) {
      delete font;
      return nullptr;
    }
    TBGlyph& g = font->glyphs[c];
    // One-bit offsets count 32-bit words and alpha offsets count bytes, e.g. byte 48 is word 12.
    g.offset = bits ? at / 4 : at;
    g.x = static_cast<int16_t>(gm[c].gmptGlyphOrigin.x);
    // GDI measures the origin upward from the baseline; this turns it into rows down from the top
    // of the cell, e.g. ascent 12 and origin 9 give 3.
    g.y = static_cast<int16_t>(ascent - gm[c].gmptGlyphOrigin.y);
    g.width = static_cast<uint16_t>(oversampled ? gm[c].gmBlackBoxX : Round4(gm[c].gmBlackBoxX));
    g.height = static_cast<uint16_t>(gm[c].gmBlackBoxY);
    g.advance = static_cast<uint16_t>(gm[c].gmCellIncX);
    g.cellHeight = static_cast<uint16_t>(cell);
    at += counted[c];
  }
  if (bits) {
    // Each word from its four bytes, the first most significant: the leftmost pixel in the top bit.
    for (uint32_t i = 0; i + 4 <= font->dataSize; i += 4) {
      const uint8_t* b = font->data + i;
      const uint32_t word = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
      // Stored back in the machine's own byte order, so reading the four bytes as a uint32_t
      // yields that word.
      std::memcpy(font->data + i, &word, 4);
    }
    if (oversampled) {
      font->flags = TBFONT_OVERSAMPLED;
      // Reduce runs after the flag is set and the words are reordered; if it fails, the whole font
      // is discarded.
      if (!font->Reduce()) {
        delete font;
        return nullptr;
      }
    }
  } else {
    // Gray levels run from 0 to 64; multiplying by 255 and shifting down 6 stretches them to 0 to
    // 255, e.g. 64 gives 255 and 32 gives 127.
    for (uint32_t i = 0; i < font->dataSize; ++i) font->data[i] = static_cast<uint8_t>(font->data[i] * 255 >> 6);
    font->flags = TBFONT_ALPHA;
  }
  std::snprintf(font->name, sizeof font->name, "%s", logical.lfFaceName);
  font->Register(resourceName);
  return font;
}

TBFont* TBFont::Add(int32_t mode, const char* face, int32_t height, int32_t weight, int32_t italic, int32_t underline,
                    int32_t pitchAndFamily) {
  HFONT handle = CreateFontA(height, 0, 0, 0, weight, static_cast<DWORD>(italic), static_cast<DWORD>(underline), 0,
                             OEM_CHARSET, 0, 0, 0, static_cast<DWORD>(pitchAndFamily), face);
  if (handle == nullptr) return nullptr;
  TBFont* font = Add(handle, mode);
  // The built font holds its own copy of the glyph data, so the handle is deleted whether or not
  // the build succeeded.
  DeleteObject(handle);
  return font;
}

// The flags are passed on as Add's mode.
TBFont* TBSystem::FontFromHandle(HFONT font, int flags) { return TBFont::Add(font, flags); }

TBFont* TBSystem::CreateFont(int flags, const char* face, int height, int weight, int italic, int underline,
                             int pitchAndFamily) {
  return TBFont::Add(flags, face, height, weight, italic, underline, pitchAndFamily);
}
