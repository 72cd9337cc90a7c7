// Drawing a text: clipping each glyph box and handing it to the renderer of the buffer's format.
#include <algorithm>
#include <limits>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbdirty.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbpalette.h"

// Draws at most n characters, or all up to the NUL when n is negative, from pen position x with
// each glyph at its own offset from (x, y). A null buffer means the current one. Nothing is drawn
// when the buffer, text, glyph data or pixels are missing, or the image record is invalid.
void TBFont::Draw(TBBuffer* buffer, const char* text, int32_t x, int32_t y, int32_t n) {
  TBBuffer* b = buffer != nullptr ? buffer : TBBuffer::Current();
  if (b == nullptr || text == nullptr || data == nullptr || b->image.pixels == nullptr || !TBImageRecordValid(b->image))
    return;
  const int32_t bpp = b->image.bytesPerPixel;
  // The clip rectangle, kept inside the buffer.
  const int64_t left = std::max<int64_t>(b->clip.x, 0), top = std::max<int64_t>(b->clip.y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(b->clip.x) + b->clip.w, b->image.width);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(b->clip.y) + b->clip.h, b->image.height);
  if (left >= right || top >= bottom) return;
  // The whole text is skipped when its row lies wholly above or below the clip, or when it starts
  // right of the clip. The row's height is taken as glyph 0's cell height.
  if (y >= bottom || static_cast<int64_t>(y) + glyphs[0].cellHeight < top || x >= right) return;

  const size_t count = n < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(n);
  size_t i = 0;
  int64_t pen = x;
  // Glyphs whose boxes end left of the clip only move the pen. With left = 10, x = 0 and glyphs 6
  // wide with advance 6, the first (ending at 6) is passed and the loop stops at the second
  // (ending at 12).
  for (; i < count && text[i] != 0; ++i) {
    const TBGlyph& g = glyphs[static_cast<uint8_t>(text[i])];
    if (pen + g.x + g.width >= left) break;
    pen += g.advance;
  }
  const bool alpha = IsAlpha();
  if (alpha && b->image.format == TBPF_8 && b->image.palette != nullptr) TBPrepareTextPaletteCache(*b->image.palette);

  b->Lock(0);
  // The sign carries the buffer's mode to the renderers: positive with TBBUF_ALPHA_BLEND, negative
  // without it.
  const float factor = (b->flags & TBBUF_ALPHA_BLEND) != 0 ? b->alpha : -b->alpha;
  int64_t dl = right, dt = bottom, dr = left, db = top;  // the union of the boxes drawn
  for (; i < count && text[i] != 0; ++i) {
    const TBGlyph& g = glyphs[static_cast<uint8_t>(text[i])];
    const int64_t gx = pen + g.x, gy = static_cast<int64_t>(y) + g.y;
    if (gx >= right) break;
    // The pen moves before the clip test, so a glyph that is clipped away still takes its place.
    pen += g.advance;
    const int64_t l = std::max(gx, left), t = std::max(gy, top);
    const int64_t r = std::min(gx + g.width, right), bt = std::min(gy + g.height, bottom);
    if (l >= r || t >= bt) continue;
    const int32_t w = static_cast<int32_t>(r - l), h = static_cast<int32_t>(bt - t);
    const uint32_t skipColumns = static_cast<uint32_t>(l - gx), skipRows = static_cast<uint32_t>(t - gy);
    uint8_t* dest = b->image.pixels + t * b->image.pitch + l * bpp;
    // Pixels from the end of one drawn row to the start of the next: a 640-byte pitch at 2 bytes
    // per pixel with w = 8 gives 312.
    const int32_t destSkip = b->image.pitch / bpp - w;
    const void* source;
    int32_t sourceSkip, bitOffset = 0;
    if (alpha) {
      source = data + g.offset + uint64_t{skipRows} * g.width + skipColumns;
      sourceSkip = g.width - w;
    } else {
      // Mask rows are padded to 32-bit words and offsets count words, so 37 skipped columns become
      // word 1, bit 5.
      const uint32_t words = (g.width + 31u) / 32u;
      source = reinterpret_cast<const uint32_t*>(data) + g.offset + uint64_t{skipRows} * words + skipColumns / 32;
      sourceSkip = static_cast<int32_t>(words);
      bitOffset = static_cast<int32_t>(skipColumns % 32);
    }
    if (!TBGlyphRender(b->image.format, alpha, dest, destSkip, w, h, source, sourceSkip, bitOffset, b->pixelValue,
                       factor, b->image.palette))
      continue;
    dl = std::min(dl, l);
    dt = std::min(dt, t);
    dr = std::max(dr, r);
    db = std::max(db, bt);
  }
  b->Unlock(0);
  // One rectangle covers every glyph drawn, added only when something was drawn and the buffer
  // tracks dirty areas.
  if (dl < dr && dt < db && b->dirty != nullptr && (b->flags & TBBUF_TRACK_DIRTY) != 0)
    b->dirty->Add(static_cast<int32_t>(dl), static_cast<int32_t>(dt), static_cast<int32_t>(dr - dl),
                  static_cast<int32_t>(db - dt), nullptr);
}
