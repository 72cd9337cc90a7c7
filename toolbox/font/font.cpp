// Loading ".tbf" files, the reduction of oversampled glyphs, the metrics and removal.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolbox/tbassert.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbfont.h"

TBFont::TBFont() = default;

TBFont::~TBFont() {
  std::free(data);
  data = nullptr;
}

namespace {

// Logs the reason and returns false, so a check can assign its result to ok.
bool RefuseFont(const char* why) {
  TBErrorMessage("TBFont::Load()\n%s", why);
  return false;
}

// Fills all 256 records in file order. From version 1002 each has a 32-bit offset, signed 16-bit x
// and y, and 16-bit width, height, advance and cell height. Before that it has a 16-bit offset and
// one byte for each metric, with x and y signed. Returns false at the first short read.
bool ReadGlyphs(TBFile& file, uint16_t version, TBGlyph* glyphs) {
  for (int i = 0; i < 256; ++i) {
    TBGlyph& g = glyphs[i];
    if (version >= 1002) {
      int16_t x = 0, y = 0;
      if (!TBReadU32(file, g.offset) || !TBReadI16(file, x) || !TBReadI16(file, y) || !TBReadU16(file, g.width) ||
          !TBReadU16(file, g.height) || !TBReadU16(file, g.advance) || !TBReadU16(file, g.cellHeight))
        return false;
      g.x = x;
      g.y = y;
    } else {
      uint16_t offset = 0;
      uint8_t b[6];
      if (!TBReadU16(file, offset) || file.Read(b, 6) != 6) return false;
      g = TBGlyph{offset, static_cast<int8_t>(b[0]), static_cast<int8_t>(b[1]), b[2], b[3], b[4], b[5]};
    }
  }
  return true;
}

}  // namespace

// Reads the "TBF:" chunk and refuses versions above TBFONT_VERSION. Any later failure deletes the
// partly built font and returns null.
TBFont* TBFont::Read(TBFile& file) {
  if (!file.FindChunk("TBF:")) {
    RefuseFont("The file has no \"TBF:\" chunk.");
    return nullptr;
  }
  uint16_t version = 0;
  if (!TBReadU16(file, version)) {
    RefuseFont("The file is cut short.");
    return nullptr;
  }
  if (version > TBFONT_VERSION) {
    TBErrorMessage("TBFont::Load()\nVersion %u is not read by this program.", version);
    return nullptr;
  }
  auto* font = new (std::nothrow) TBFont();
  if (font == nullptr) return nullptr;
  bool ok = true;
  // The name exists from version 1001 and the flags from 1002; older files keep the values the
  // constructor gave.
  if (version >= 1001) file.ReadString(font->name, 31, 0);
  if (version >= 1002) ok = TBReadU32(file, font->flags);
  ok = ok && ReadGlyphs(file, version, font->glyphs) && TBReadU32(file, font->dataSize);
  if (!ok) {
    RefuseFont("The file is cut short.");
  } else if (font->dataSize > TBBytesLeft(file)) {
    ok = RefuseFont("The glyph data runs past the end of the file.");
  } else {
    // At least one byte is asked for, so empty glyph data is not taken for a failed allocation.
    font->data = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(font->dataSize, 1)));
    ok = font->data != nullptr && file.Read(font->data, font->dataSize) == font->dataSize;
    if (ok && !font->GlyphsFit()) ok = RefuseFont("A glyph lies outside the glyph data.");
    // Reduction runs only after every glyph is known to lie inside the data.
    if (ok && (font->flags & TBFONT_OVERSAMPLED) != 0) ok = font->Reduce();
  }
  if (!ok) {
    delete font;
    return nullptr;
  }
  return font;
}

TBFont* TBFont::Load(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  // A font already registered under this name is shared with its count raised by one. A resource
  // of another type under that name is not taken.
  if (auto* found = dynamic_cast<TBFont*>(TBResource::Find(fileName))) {
    found->AddRef(1);
    return found;
  }
  TBFile file;
  if (!file.Open(fileName, "rb")) return nullptr;
  TBFont* font = Read(file);
  if (font != nullptr) font->Register(fileName);
  return font;
}

// Every non-empty glyph must end within dataSize. Coverage glyphs take width x height bytes from a
// byte offset. Mask glyphs take rows of whole 32-bit words from a word offset, so width 40, height
// 10 and offset 3 end at (3 + 2 x 10) x 4 = 92 bytes.
bool TBFont::GlyphsFit() const {
  const bool alpha = IsAlpha();
  for (const TBGlyph& g : glyphs) {
    if (g.width == 0 || g.height == 0) continue;
    const uint64_t end = alpha ? uint64_t{g.offset} + uint64_t{g.width} * g.height
                               : (uint64_t{g.offset} + uint64_t{(g.width + 31u) / 32u} * g.height) * 4;
    if (end > dataSize) return false;
  }
  return true;
}

bool TBFont::Reduce() {
  if ((flags & (TBFONT_ALPHA | TBFONT_ALPHA_REDUCED)) != 0) return true;
  if (!GlyphsFit()) return false;
  // Each word's most significant byte first in memory: byte c of a row is then source columns
  // 8c ... 8c + 7.
  for (uint32_t i = 0; i + 4 <= dataSize; i += 4) std::swap(data[i], data[i + 3]), std::swap(data[i + 1], data[i + 2]);
  // One output byte per 8 x 8 block: a 20 x 12 glyph needs 3 x 2 = 6.
  uint64_t total = 0;
  for (const TBGlyph& g : glyphs)
    if (g.width != 0 && g.height != 0) total += uint64_t{(g.width + 7u) >> 3} * ((g.height + 7u) >> 3);
  if (total > 0xFFFFFFFFu) return false;
  auto* out = static_cast<uint8_t*>(std::calloc(std::max<uint64_t>(total, 1), 1));
  if (out == nullptr) return false;
  uint32_t at = 0;
  for (TBGlyph& g : glyphs) {
    // Metrics shrink by 8, rounded up.
    g.x = static_cast<int16_t>((g.x + 7) >> 3);
    g.y = static_cast<int16_t>((g.y + 7) >> 3);
    g.advance = static_cast<uint16_t>((g.advance + 7) >> 3);
    g.cellHeight = static_cast<uint16_t>((g.cellHeight + 7) >> 3);
    const uint32_t width = (g.width + 7u) >> 3, height = g.height;
    // Source row length in bytes, which is the width in bytes rounded up to whole words: a 40-bit
    // row (5 bytes) takes 8.
    const uint32_t stride = (width + 3) & ~3u;
    const uint8_t* source = data + uint64_t{g.offset} * 4;
    g.width = static_cast<uint16_t>(width);
    g.height = static_cast<uint16_t>((height + 7) >> 3);
    // Empty glyphs still get the current position as their offset, with no bytes.
    g.offset = at;
    if (width == 0 || height == 0) continue;
    for (uint32_t band = 0; band < height; band += 8) {
      const uint32_t rows = std::min(8u, height - band);
      for (uint32_t c = 0; c < width; ++c) {
        int bits = 0;
        // Each output byte is the set-bit count of its block times 4, capped at 255, and the last
        // band may have fewer than 8 rows. 64 bits give 255 and 32 give 128.
        for (uint32_t r = 0; r < rows; ++r) bits += __builtin_popcount(source[(band + r) * stride + c]);
        out[at++] = static_cast<uint8_t>(std::min(bits * 4, 255));
      }
    }
  }
  std::free(data);
  data = out;
  dataSize = static_cast<uint32_t>(total);
  // Setting TBFONT_ALPHA_REDUCED makes a second Reduce return at once.
  flags = (flags & ~(TBFONT_OVERSAMPLED | TBFONT_ALPHA)) | TBFONT_ALPHA_REDUCED;
  return true;
}

// Returns false and changes nothing when the resource layer refuses. Otherwise it frees the data,
// clears this font from each buffer in the ring reached through next from the current one, and
// deletes itself, so callers must drop their pointer.
bool TBFont::Remove() {
  if (!TBResource::Remove()) return false;
  std::free(data);
  data = nullptr;
  TBBuffer* start = TBBuffer::Current();
  TBBuffer* b = start;
  do {
    if (b->font == this) b->font = nullptr;
    b = b->next;
  } while (b != nullptr && b != start);
  delete this;
  return true;
}

namespace {

// Characters of the text that count: up to the NUL, at most n when n >= 0 (nothing past them is
// looked at).
size_t Count(const char* text, int32_t n) {
  if (text == nullptr || n == 0) return 0;
  return n < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(n));
}

}  // namespace

// Sums the advances of all but the last character. It then adds the last glyph's advance, or, when
// tight and the glyph has ink, its x plus its width. With advances of 7 and a last glyph 5 wide at
// x = 1, "ab" is 13 tight and 14 otherwise.
int32_t TBFont::GetTextWidth(const char* text, int32_t n, bool tight) const {
  const size_t count = Count(text, n);
  if (count == 0) return 0;
  int32_t sum = 0;
  for (size_t i = 0; i + 1 < count; ++i) sum += glyphs[static_cast<uint8_t>(text[i])].advance;
  const TBGlyph& last = glyphs[static_cast<uint8_t>(text[count - 1])];
  return tight && last.width != 0 ? sum + last.width + last.x : sum + last.advance;
}

// The tallest cell among the counted characters; 0 for an empty text.
int32_t TBFont::GetTextHeight(const char* text, int32_t n) const {
  const size_t count = Count(text, n);
  int32_t height = 0;
  for (size_t i = 0; i < count; ++i) height = std::max<int32_t>(height, glyphs[static_cast<uint8_t>(text[i])].cellHeight);
  return height;
}

// Taken over all 256 glyphs, not over a text.
int32_t TBFont::GetMaxWidth() const {
  int32_t most = 0;
  for (const TBGlyph& g : glyphs) most = std::max<int32_t>(most, g.advance);
  return most;
}

int32_t TBFont::GetMaxHeight() const {
  int32_t most = 0;
  for (const TBGlyph& g : glyphs) most = std::max<int32_t>(most, g.cellHeight);
  return most;
}
