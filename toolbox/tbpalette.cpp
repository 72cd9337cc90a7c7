/*
 * Holds 256 colours and, inside the object itself, a 257-entry table that maps each index to a
 * 16-bit pixel, followed by a tag naming the format the table was built for. SetColors, Assign and
 * Read each change the colours, zero the tag, then call BuildRemap. BuildRemap rebuilds only when
 * the stored format or the tag differs from the request. Read and Write move the colours to and
 * from a little-endian RIFF palette file through TBFile.
 */
#include "toolbox/tbpalette.h"

#include <cstring>

#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"

// Zeroing first makes a palette that fails to load all black with tag 0, so the first BuildRemap
// for any 2-byte format fills the table.
TBPalette::TBPalette() {
  std::memset(remapArea, 0, sizeof remapArea);
  std::memset(colours, 0, sizeof colours);
  remap = RemapAddress();
}

TBPalette::TBPalette(TBFile* file) : TBPalette() { Read(file); }

TBPalette::TBPalette(const char* fileName) : TBPalette() {
  if (fileName == nullptr) return;
  TBFile file(fileName, "rb");
  Read(&file);
}

// Delegating to the default constructor points remap into this object's own area; a member-wise
// copy would leave it pointing into the area of other.
TBPalette::TBPalette(const TBPalette& other) : TBPalette() { Assign(other); }

TBPalette& TBPalette::operator=(const TBPalette& other) {
  if (this != &other) Assign(other);
  return *this;
}

// remapArea is 4-aligned, so the step up to the next 512-byte boundary is at most 508 bytes. The
// 257 entries need 514 more, and 508 + 514 = 1022 still fits in the 1024 bytes.
uint16_t* TBPalette::RemapAddress() {
  const uintptr_t start = reinterpret_cast<uintptr_t>(remapArea);
  const uintptr_t aligned = (start + 511) & ~uintptr_t{511};
  return reinterpret_cast<uint16_t*>(remapArea + (aligned - start));
}

void TBPalette::SetColors(const TBColor* source, int32_t first, int32_t count) {
  std::memset(colours, 0, sizeof colours);
  format = TBPF_565;
  remap[256] = 0;  // the colours changed: the next build recomputes the table
  if (source == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    // Widened to 64 bits so first + i cannot overflow. Entries outside 0..255 are dropped: first
    // 250 with count 10 keeps only source[0..5].
    const int64_t entry = static_cast<int64_t>(first) + i;
    if (entry >= 0 && entry < 256) colours[entry] = source[i];
  }
  BuildRemap(TBPF_565);
}

void TBPalette::Assign(const TBPalette& other) {
  if (this == &other) return;
  std::memcpy(colours, other.colours, sizeof colours);
  format = other.format;
  remap = RemapAddress();
  remap[256] = 0;
  BuildRemap(format);
}

void TBPalette::BuildRemap(int32_t target) {
  remap = RemapAddress();
  // Returns early only when both the stored format and the tag match. SetColors, Assign and Read
  // zero the tag, so their next call refills the table.
  if (format == target && remap[256] == static_cast<uint16_t>(target)) return;
  // Only 2-byte formats (555, 565, 4444) fit the table; any other target leaves the table, the tag
  // and format as they were.
  if (TBPixelFormatBytes(target) != 2) return;
  format = target;
  remap[256] = static_cast<uint16_t>(target);
  for (int i = 0; i < 256; ++i) remap[i] = static_cast<uint16_t>(TBColorToPixel(colours[i], target));
}

int32_t TBPalette::FindNearest(const TBColor& c, int32_t first, int32_t count) const {
  if (count <= 0) return 0;
  int32_t best = first;
  uint32_t bestDistance = 0xFFFFFFFFu;
  for (int32_t i = first; i < first + count; ++i) {
    if (i < 0 || i > 255) continue;
    // Weighted squared distance: each red difference counts 1.18 and each green or blue difference
    // 0.75, truncated per channel. A red gap of 10 gives 11 and a green gap of 10 gives 7, so the
    // distance is 121 + 49 = 170. Ties keep the lower index; indices outside 0..255 are skipped,
    // and if none remain the answer is first.
    const int32_t er = (118 * (c.r - colours[i].r)) / 100;
    const int32_t eg = (75 * (c.g - colours[i].g)) / 100;
    const int32_t eb = (75 * (c.b - colours[i].b)) / 100;
    const uint32_t distance = static_cast<uint32_t>(er * er + eg * eg + eb * eb);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// Compares all four bytes of each colour, the flag byte included, but not format or the remap
// table.
bool TBPalette::Equals(const TBPalette& other) const {
  return std::memcmp(colours, other.colours, sizeof colours) == 0;
}

namespace {

constexpr uint16_t kPaletteVersion = 0x0300;

// Little-endian reads. The top byte is widened before the 24-bit shift so it cannot land in the
// sign bit of int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// RIFF "PAL " file: "RIFF", size, "PAL ", "data", size, version 0x0300, count, count x (red,
// green, blue, flags). The palette changes only when the whole file is good; more than 256
// entries cannot be held and are refused.
bool TBPalette::Read(TBFile* file) {
  if (file == nullptr || file->stream == nullptr) return false;
  uint8_t header[24];
  // Every header check runs before any colour is touched, so a bad header or a short entry read
  // leaves the palette as it was. Only the first count entries are replaced; higher entries keep
  // their earlier colours.
  const bool good = file->Read(header, sizeof header) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
                    Get32(header + 4) != 0 && std::memcmp(header + 8, "PAL ", 4) == 0 &&
                    std::memcmp(header + 12, "data", 4) == 0 && Get32(header + 16) != 0 &&
                    Get16(header + 20) == kPaletteVersion && Get16(header + 22) <= 256;
  const uint16_t count = good ? Get16(header + 22) : 0;
  uint8_t entries[256 * 4];
  if (!good || file->Read(entries, count * 4u) != count * 4u) {
    TBErrorMessage("Not a Microsoft palette file");
    return false;
  }
  for (uint16_t i = 0; i < count; ++i)
    colours[i] = TBColor{entries[4 * i], entries[4 * i + 1], entries[4 * i + 2], entries[4 * i + 3]};
  // Zeroing the tag forces BuildRemap to refill the table for the current format from the new
  // colours.
  remap = RemapAddress();
  remap[256] = 0;
  BuildRemap(format);
  return true;
}

bool TBPalette::Write(TBFile* file) const {
  if (file == nullptr || file->stream == nullptr) return false;
  uint8_t header[24];
  std::memcpy(header, "RIFF", 4);
  // Fixed sizes for 256 entries: 1040 = 4 for "PAL " + 8 for the data chunk header + 4 for version
  // and count + 1024 for the entries; 1028 = 4 + 1024.
  Put32(header + 4, 1040);
  std::memcpy(header + 8, "PAL ", 4);
  std::memcpy(header + 12, "data", 4);
  Put32(header + 16, 1028);
  Put16(header + 20, kPaletteVersion);
  Put16(header + 22, 256);
  uint8_t entries[256 * 4];
  for (int i = 0; i < 256; ++i) {
    entries[4 * i] = colours[i].r;
    entries[4 * i + 1] = colours[i].g;
    entries[4 * i + 2] = colours[i].b;
    entries[4 * i + 3] = colours[i].a;
  }
  file->Write(header, sizeof header);
  // Only the entry write decides the result.
  return file->Write(entries, sizeof entries) == sizeof entries;
}
