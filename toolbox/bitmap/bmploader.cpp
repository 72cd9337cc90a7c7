// The ".bmp" loader and saver.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbpalette.h"
#include "toolbox/tbpath.h"

namespace {

// Values of the BMP compression field: plain pixels and pixels with channel masks.
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

// Pairs one set of 16-bit channel masks with its pixel format. Reading maps masks to a format, and
// WriteBmp maps a format back to its masks.
struct Masks {
  uint32_t red, green, blue;
  int32_t format;
};
// 16-bit channel masks and the formats they are read as.
constexpr Masks kMasks[] = {
    {0x7C00, 0x03E0, 0x001F, TBPF_555},
    {0xF800, 0x07E0, 0x001F, TBPF_565},
    {0xF000, 0x0F00, 0x00F0, TBPF_4444},
};

// Returns false so that a failing check can end with a single return statement.
bool RefuseBitmap(const char* why) {
  TBErrorMessage("TBBmpBitmapLoader::Open()\n%s", why);
  return false;
}

// Swaps bytes 0 and 2 of every pixel: blue-green-red and red-green-blue into each other.
void SwapRedBlue(uint8_t* row, int32_t width, int32_t bytes) {
  for (int32_t x = 0; x < width; ++x, row += bytes) {
    const uint8_t t = row[0];
    row[0] = row[2];
    row[2] = t;
  }
}

}  // namespace

// Frees the pixel block before the file is closed.
TBBmpBitmapLoader::~TBBmpBitmapLoader() {
  TBBmpBitmapLoader::FreeImage();
  file.Close();
}

bool TBBmpBitmapLoader::IsOpen() { return file.stream != nullptr; }

// An open loader returns true without reading the new name. When the header is refused the file is
// closed again, so IsOpen reports false.
bool TBBmpBitmapLoader::Open(const char* name, uint32_t) {
  if (IsOpen()) return true;
  if (!file.Open(name, "rb")) return false;
  if (ReadHeader()) return true;
  file.Close();
  return false;
}

bool TBBmpBitmapLoader::ReadHeader() {
  uint8_t head[14];
  uint32_t infoAt = 14;
  // A file that does not start with "BM" is read from byte 0 as a bare info header. infoAt then
  // shifts every later seek.
  if (file.Read(head, sizeof head) != sizeof head || head[0] != 'B' || head[1] != 'M') {
    infoAt = 0;  // the file may start with its info header
    if (file.Seek(0, 0) < 0) return false;
  }
  uint32_t headerSize = 0, compression = kBiRgb, colourCount = 0;
  int32_t w = 0, h = 0;
  uint16_t planes = 0, bits = 0;
  uint32_t entryBytes = 4;
  if (!TBReadU32(file, headerSize)) return RefuseBitmap("The header is cut short.");
  // The core header holds 16-bit width and height, and its colour entries are 3 bytes.
  if (headerSize == 12) {  // the old core header
    uint16_t cw = 0, ch = 0;
    if (!TBReadU16(file, cw) || !TBReadU16(file, ch) || !TBReadU16(file, planes) || !TBReadU16(file, bits))
      return RefuseBitmap("The header is cut short.");
    w = cw;
    h = ch;
    entryBytes = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    // The longer headers begin with the 40-byte one; their channel masks sit where a 40-byte
    // header's follow it.
    uint32_t skip[3];
    // The skip slots take the image size and both resolutions, which are not used; the colour
    // count is read next, and the last read is the important-colour count, also dropped.
    if (!TBReadI32(file, w) || !TBReadI32(file, h) || !TBReadU16(file, planes) || !TBReadU16(file, bits) ||
        !TBReadU32(file, compression) || !TBReadU32(file, skip[0]) || !TBReadU32(file, skip[1]) ||
        !TBReadU32(file, skip[2]) || !TBReadU32(file, colourCount) || !TBReadU32(file, skip[0]))
      return RefuseBitmap("The header is cut short.");
  } else {
    char why[64];
    std::snprintf(why, sizeof why, "Header size %u is not read by this program.", headerSize);
    return RefuseBitmap(why);
  }
  if (planes != 1) return RefuseBitmap("Only one plane is read.");
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return RefuseBitmap("Only 8, 16, 24 and 32 bits per pixel are read.");
  // 16 bits without channel masks are taken as 555.
  int32_t format = bits == 8 ? TBPF_8 : bits == 16 ? TBPF_555 : bits == 24 ? TBPF_888 : TBPF_8888;
  uint32_t tableAt = infoAt + headerSize;
  if (compression == kBiBitfields && bits == 16 && headerSize != 12) {
    uint32_t red = 0, green = 0, blue = 0;
    // Every accepted longer header keeps its masks at byte 40 of the info header, right after the
    // 40-byte part.
    if (file.Seek(static_cast<int32_t>(infoAt + 40), 0) < 0 || !TBReadU32(file, red) || !TBReadU32(file, green) ||
        !TBReadU32(file, blue))
      return RefuseBitmap("The channel masks are cut short.");
    format = 0;
    for (const Masks& m : kMasks)
      if (m.red == red && m.green == green && m.blue == blue) format = m.format;
    // The format is reset to 0 and stays 0 only when no row of kMasks matches the masks exactly.
    if (format == 0) return RefuseBitmap("These 16-bit channel masks are not read.");
    // A 40-byte header is followed by 12 bytes of masks, so the colour table starts after them;
    // the longer headers hold the masks inside themselves.
    if (headerSize == 40) tableAt += 12;
  } else if (compression != kBiRgb) {
    return RefuseBitmap("Compressed bitmaps are not read.");
  }
  // The lowest int32 height is refused because negating it for a top-down image would overflow.
  if (w <= 0 || h == 0 || h == std::numeric_limits<int32_t>::min()) return RefuseBitmap("The size is empty or negative.");
  if (colourCount > 256) return RefuseBitmap("The colour table holds more than 256 entries.");
  // An 8-bit file that gives no count has a full table of 256 entries.
  if (colourCount == 0 && bits == 8) colourCount = 256;

  if (file.Seek(static_cast<int32_t>(tableAt), 0) < 0) return RefuseBitmap("The colour table lies outside the file.");
  palette.reset();
  if (bits == 8) {
    palette.reset(new (std::nothrow) TBPalette());
    if (palette == nullptr) return false;
    TBColor colours[256] = {};
    for (uint32_t i = 0; i < colourCount; ++i) {
      uint8_t e[4];
      if (file.Read(e, entryBytes) != entryBytes) return RefuseBitmap("The colour table is cut short.");
      // Entries are stored blue, green, red. Entries past colourCount stay zero, because all 256
      // are handed to the palette.
      colours[i] = TBColor{e[2], e[1], e[0], 0};
    }
    palette->SetColors(colours, 0, 256);
  }
  // The pixels are taken to follow the colour table directly; the header's own data offset is not
  // read.
  dataPosition = tableAt + colourCount * entryBytes;
  topDown = h < 0;
  width = w;
  height = topDown ? -h : h;
  const int32_t bytes = bits / 8;
  const uint64_t data = static_cast<uint64_t>(TBBitmapRowPitch(width, bytes)) * static_cast<uint64_t>(height);
  const uint32_t size = file.GetSize();
  // dataPosition ≤ size is tested before the subtraction, so size - dataPosition cannot wrap
  // around. For example, width 3 at 24 bits is 9 bytes a row, padded to a pitch of 12.
  if (static_cast<uint64_t>(width) * bytes > 0x7FFFFFFF || dataPosition > size || data > size - dataPosition)
    return RefuseBitmap("The pixels run past the end of the file.");
  frameCount = 1;
  image.format = format;
  image.bytesPerPixel = bytes;
  return true;
}

void TBBmpBitmapLoader::Close() { file.Close(); }

bool TBBmpBitmapLoader::LoadFrame(uint32_t n) {
  // Only frame 0 exists.
  if (n != 0 || !IsOpen()) return false;
  FreeImage();
  const int32_t bytes = image.bytesPerPixel;
  const int32_t pitch = TBBitmapRowPitch(width, bytes);
  const uint64_t size = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
  // The cap keeps the size within what the 32-bit Read and the int32 seek take.
  if (size > 0x7FFFFFFF || file.Seek(static_cast<int32_t>(dataPosition), 0) < 0) return false;
  auto* pixels = static_cast<uint8_t*>(std::malloc(size));
  if (pixels == nullptr) return false;
  if (file.Read(pixels, static_cast<uint32_t>(size)) != size) {
    std::free(pixels);
    return false;
  }
  if (bytes >= 3)
    for (int32_t y = 0; y < height; ++y) SwapRedBlue(pixels + static_cast<int64_t>(y) * pitch, width, bytes);
  // Bottom-up rows are flipped, so row 0 is the top in memory.
  if (!topDown) TBFlipRows(pixels, width * bytes, height, pitch);
  image.width = width;
  image.height = height;
  image.pitch = pitch;
  image.pixels = pixels;
  // The image only borrows the palette; the loader keeps ownership of it.
  image.palette = palette.get();
  return true;
}

void TBBmpBitmapLoader::FreeImage() { FreePixels(); }

TBPalette* TBBmpBitmapLoader::GetPalette() { return palette.get(); }

namespace {

// Writes one frame as a bottom-up file: plain for 8, 555, 888 and 8888, with channel masks for 565
// and 4444 so that readers do not take them for 555.
bool WriteBmp(const char* name, const TBImageRecord& f, int32_t format, const TBPalette* colours) {
  // A size of 0 means the format is unknown.
  const int32_t bytes = TBPixelFormatBytes(format);
  if (bytes == 0 || f.width <= 0 || f.height <= 0) return false;
  // A frame without pixels is accepted and written as zero rows.
  if (f.pixels != nullptr && (f.bytesPerPixel != bytes || !TBImageRecordValid(f))) return false;
  const Masks* masks = nullptr;
  for (const Masks& m : kMasks)
    if (m.format == format && format != TBPF_555) masks = &m;
  const int32_t pitch = TBBitmapRowPitch(f.width, bytes);
  // The extra bytes are 1024 for 256 four-byte colour entries, or 12 for three masks.
  const uint32_t extra = bytes == 1 ? 1024 : masks != nullptr ? 12 : 0;
  const uint64_t imageSize = static_cast<uint64_t>(pitch) * f.height;
  // 54 is the 14-byte file header plus the 40-byte info header.
  if (imageSize + 54 + extra > 0x7FFFFFFF) return false;
  TBFile out;
  if (!out.Open(name, "wb")) return false;
  // The height is written as a positive value, which marks a bottom-up file. That is why the rows
  // are written last to first below.
  bool ok = out.Write("BM", 2) == 2 && TBWriteU32(out, static_cast<uint32_t>(54 + extra + imageSize)) &&
            TBWriteU32(out, 0) && TBWriteU32(out, 54 + extra) && TBWriteU32(out, 40) &&
            TBWriteU32(out, static_cast<uint32_t>(f.width)) && TBWriteU32(out, static_cast<uint32_t>(f.height)) &&
            TBWriteU16(out, 1) && TBWriteU16(out, static_cast<uint16_t>(bytes * 8)) &&
            TBWriteU32(out, masks != nullptr ? kBiBitfields : kBiRgb) && TBWriteU32(out, static_cast<uint32_t>(imageSize)) &&
            TBWriteU32(out, 4740) && TBWriteU32(out, 4740) && TBWriteU32(out, 0) && TBWriteU32(out, 0);
  if (ok && masks != nullptr) ok = TBWriteU32(out, masks->red) && TBWriteU32(out, masks->green) && TBWriteU32(out, masks->blue);
  // An 8-bit frame without colours gets a grey ramp, so that the header's table is there.
  for (int i = 0; ok && bytes == 1 && i < 256; ++i) {
    const TBColor c = colours != nullptr ? colours->colours[i] : TBColor{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    const uint8_t e[4] = {c.b, c.g, c.r, 0};
    ok = out.Write(e, 4) == 4;
  }
  std::vector<uint8_t> row(static_cast<size_t>(pitch), 0);
  for (int32_t y = f.height - 1; ok && y >= 0; --y) {
    if (f.pixels != nullptr) {
      // Only width × bytes are copied, so the padding at the end of the row stays zero from the
      // first assign.
      std::memcpy(row.data(), f.pixels + static_cast<int64_t>(y) * f.pitch, static_cast<size_t>(f.width) * bytes);
      if (bytes >= 3) SwapRedBlue(row.data(), f.width, bytes);
    }
    ok = out.Write(row.data(), static_cast<uint32_t>(pitch)) == static_cast<uint32_t>(pitch);
  }
  // The close result counts as well, so a write that fails only when the file is closed still
  // returns false.
  return out.Close() == 0 && ok;
}

}  // namespace

uint32_t TBBmpBitmapLoader::Save(const char* name, TBBitmapTable* table) {
  if (table == nullptr || name == nullptr || table->frames.empty()) return 0;
  const size_t count = table->frames.size();
  const std::string whole = name;
  const char* ext = TBFileExtension(name);
  // The stem is the name up to its extension; a name without one gets ".bmp".
  const std::string stem = whole.substr(0, static_cast<size_t>(ext - name));
  const std::string extension = *ext != 0 ? ext : ".bmp";
  uint32_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    char number[16];
    // The number's width depends on the count: 5 frames give "0" to "4", 12 frames give "00" to
    // "11", and 150 frames give "000" to "149".
    std::snprintf(number, sizeof number, count < 10 ? "%zu" : count < 100 ? "%02zu" : "%03zu", i);
    const std::string file = count == 1 ? whole : stem + number + extension;
    // Stops at the first frame that fails and returns how many were written before it.
    if (!WriteBmp(file.c_str(), table->frames[i], table->pixelFormat, table->palette.get())) break;
    ++written;
  }
  return written;
}
