// TBFont: the Toolbox's bitmap font, 256 glyphs (one per byte value) drawn straight into the pixels
// of a TBBuffer in its text colour. Fonts come from ".tbf" files or are built from an outline font
// of the system (TBWinXFont); glyphs are 1-bit masks or 8-bit coverage maps. Fonts are resources:
// loading a name twice shares one font.
//
// ".tbf": chunk "TBF:" holding u16 version (up to 1002); from 1001 the name (NUL-terminated, at
// most 30 characters); from 1002 u32 flags; 256 glyph records, 16 bytes from 1002 (u32 offset,
// i16 x, i16 y, u16 width, u16 height, u16 advance, u16 cell height) and 8 before (u16 offset, i8
// x, i8 y, u8 width, u8 height, u8 advance, u8 cell height); u32 data size; the glyph data.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "toolbox/tbresource.h"

class TBBuffer;
class TBFile;
class TBPalette;

// A glyph's place in the data and its metrics. The glyph's top-left pixel is (pen x + x, pen y + y).
// 1-bit glyphs: rows of ceil(width / 32) u32 words, leftmost pixel in the top bit, offset in words.
// Alpha glyphs: rows of width coverage bytes (0 none ... 255 full), offset in bytes.
struct TBGlyph {
  uint32_t offset;
  int16_t x, y;
  uint16_t width, height;
  uint16_t advance;
  uint16_t cellHeight;
};

// Font flags.
enum : uint32_t {
  TBFONT_OVERSAMPLED = 1,    // 8 x 8-oversampled 1-bit glyphs, reduced to alpha on loading
  TBFONT_ALPHA = 2,          // alpha glyphs converted from 0 ... 64 coverage
  TBFONT_ALPHA_REDUCED = 4,  // alpha glyphs reduced from oversampled masks
};

constexpr uint16_t TBFONT_VERSION = 1002;

class TBFont : public TBResource {
 public:
  TBFont();
  ~TBFont() override;

  // The registered font of that name with one more reference, or the ".tbf" file loaded and
  // registered; null for a missing file, a version above 1002 or glyphs outside their data.
  static TBFont* Load(const char* name);
  // Reads the "TBF:" chunk of an open file into a new font that is not registered.
  static TBFont* Read(TBFile& file);
  // Builds a font from an outline font of the system. mode 0 and 4: 1-bit glyphs, 4 reducing a
  // font made 8 times larger to alpha glyphs; any other mode: alpha glyphs.
  static TBFont* Add(HFONT font, int32_t mode);
  // Makes the system font, builds from it and deletes it.
  static TBFont* Add(int32_t mode, const char* face, int32_t height, int32_t weight, int32_t italic, int32_t underline,
                     int32_t pitchAndFamily);
  // The last reference frees the glyphs, moves every buffer drawing with this font to none, and
  // deletes the font.
  bool Remove() override;

  // Advances of the first n characters (n < 0: up to the NUL); with `tight` the last one counts
  // its inked width instead.
  int32_t GetTextWidth(const char* text, int32_t n, bool tight) const;
  // Largest cell height among the first n characters.
  int32_t GetTextHeight(const char* text, int32_t n) const;
  int32_t GetMaxWidth() const;
  int32_t GetMaxHeight() const;
  // Draws at most n characters (n < 0: up to the NUL) with the pen at (x, y) into the buffer (null:
  // the current buffer), clipped to its clip rectangle.
  void Draw(TBBuffer* buffer, const char* text, int32_t x, int32_t y, int32_t n);

  bool IsAlpha() const { return (flags & (TBFONT_ALPHA | TBFONT_ALPHA_REDUCED)) != 0; }
  // Turns 8 x 8-oversampled masks into alpha glyphs (nothing for alpha fonts); false when memory
  // runs out or the glyphs do not fit their data.
  bool Reduce();
  // True when every glyph's rows lie inside the data.
  bool GlyphsFit() const;

  uint8_t* data = nullptr;  // malloc block
  uint32_t dataSize = 0;
  TBGlyph glyphs[256] = {};
  uint32_t flags = 0;
  char name[32] = {};
};

// A font built from a system font (TBFont::Add).
class TBWinXFont : public TBFont {
 public:
  ~TBWinXFont() override = default;
};

// Draws one clipped glyph box in `colour` (a pixel value of the format). 1-bit sources: `source`
// points at the box's first u32 word, `sourceSkip` is the glyph's row stride in words and
// `bitOffset` (0 ... 31) the box's first bit in that word. Alpha sources: `source` points at the
// box's first byte and `sourceSkip` is added after each row. destSkip is in pixels. `factor`
// scales coverage; negative asks 4444 and 8888 targets to write colour and coverage instead of
// blending. False for a format without a renderer.
bool TBGlyphRender(int32_t format, bool alpha, uint8_t* dest, int32_t destSkip, int32_t width, int32_t height,
                   const void* source, int32_t sourceSkip, int32_t bitOffset, uint32_t colour, float factor,
                   const TBPalette* palette);

// The cache that turns blended colours back into palette indices for alpha text in 8-bit buffers
// (one entry per 565 colour). `fill` keeps it completed ahead of use; enable false frees it.
void TBSetTextPaletteCache(bool enable, bool fill);
// Readies the cache for drawing into a buffer with this palette (TBFont::Draw calls it).
void TBPrepareTextPaletteCache(const TBPalette& palette);
// The palette index for a colour through the cache (filling a missing entry), or by a search of
// the whole palette when there is no cache.
uint8_t TBTextPaletteIndex(const TBPalette& palette, uint8_t r, uint8_t g, uint8_t b);
