// The ".tbb" loader and saver.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbpalette.h"

namespace {

// The highest version read; a file with a newer version is refused.
constexpr uint16_t kTbbVersion = 1;

// The 256 colours as the palette holds them: red, green, blue, flags.
bool ReadColours(TBFile& file, TBPalette& palette) {
  uint8_t bytes[1024];
  if (file.Read(bytes, sizeof bytes) != sizeof bytes) return false;
  // The 1024 bytes are copied straight into the palette, so the file must hold colours in the
  // palette's own layout.
  std::memcpy(palette.colours, bytes, sizeof bytes);
  return true;
}

}  // namespace

TBTbbBitmapLoader::~TBTbbBitmapLoader() {
  TBTbbBitmapLoader::FreeImage();
  file.Close();
}

bool TBTbbBitmapLoader::IsOpen() { return file.stream != nullptr; }

// An open loader returns true and ignores the new name and flags. When the header is refused the
// file is closed again.
bool TBTbbBitmapLoader::Open(const char* name, uint32_t flags) {
  if (IsOpen()) return true;
  if (!file.Open(name, "rb")) return false;
  if (ReadHeader(flags)) return true;
  file.Close();
  return false;
}

bool TBTbbBitmapLoader::ReadHeader(uint32_t flags) {
  uint16_t count = 0;
  int16_t format = 0;
  if (!file.FindChunk("TBB:")) {
    TBErrorMessage("TBTbbBitmapLoader::Open()\nThe file has no \"TBB:\" chunk.");
    return false;
  }
  uint16_t v = 0;
  if (!TBReadU16(file, v) || v > kTbbVersion) {
    TBErrorMessage("TBTbbBitmapLoader::Open()\nVersion %u is not read by this program.", v);
    return false;
  }
  if (!TBReadU16(file, count) || !TBReadI16(file, format)) {
    TBErrorMessage("TBTbbBitmapLoader::Open()\nThe header is cut short.");
    return false;
  }
  if (TBPixelFormatBytes(format) == 0) {
    TBErrorMessage("TBTbbBitmapLoader::Open()\nUnknown pixel format %d.", format);
    return false;
  }
  version = v;
  // Remembered so that FramePosition can read single entries from the file when the table is not
  // loaded.
  positionsAt = static_cast<uint32_t>(file.Tell());
  positions.clear();
  if ((flags & TBLOAD_NO_POSITIONS) == 0) {
    // The table holds one 32-bit entry per frame, read in one go.
    positions.resize(count);
    for (uint32_t& p : positions) {
      if (!TBReadU32(file, p)) {
        TBErrorMessage("TBTbbBitmapLoader::Open()\nThe frame positions are cut short.");
        positions.clear();
        return false;
      }
    }
  }
  if ((flags & TBLOAD_NO_PALETTE) == 0 && file.FindChunk("PAL:")) {
    palette.reset(new (std::nothrow) TBPalette());
    // A missing or short palette is dropped without refusing the file.
    if (palette == nullptr || !ReadColours(file, *palette)) palette.reset();
  }
  offsets.clear();
  // Offsets are read only when asked for. A short read clears all of them, so GetRelOffsets
  // returns null rather than a partial list.
  if ((flags & TBLOAD_REL_OFFSETS) != 0 && file.FindChunk("REL:")) {
    offsets.resize(count);
    for (TBRelOffset& o : offsets) {
      if (!TBReadI32(file, o.x) || !TBReadI32(file, o.y)) {
        offsets.clear();
        break;
      }
    }
  }
  frameCount = count;
  image.format = format;
  image.bytesPerPixel = TBPixelFormatBytes(format);
  return true;
}

void TBTbbBitmapLoader::Close() { file.Close(); }

bool TBTbbBitmapLoader::FramePosition(uint32_t n, uint32_t& at) {
  if (!positions.empty()) {
    // n must be below frameCount; the callers check this first.
    at = positions[n];
    return true;
  }
  // Without the loaded table, the entry is read at positionsAt + 4n, which moves the file
  // position.
  return file.Seek(static_cast<int32_t>(positionsAt + 4 * n), 0) >= 0 && TBReadU32(file, at);
}

bool TBTbbBitmapLoader::LoadFrame(uint32_t n) {
  if (n >= frameCount || !IsOpen()) return false;
  FreeImage();
  uint32_t at = 0;
  uint16_t w = 0, h = 0;
  // Positions above the int32 range are refused because Seek takes an int32.
  if (!FramePosition(n, at) || at > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
      file.Seek(static_cast<int32_t>(at), 0) < 0 || !TBReadU16(file, w) || !TBReadU16(file, h)) {
    TBErrorMessage("TBTbbBitmapLoader::LoadFrame()\nFrame %u lies outside the file.", n);
    return false;
  }
  const int32_t pitch = TBBitmapRowPitch(w, image.bytesPerPixel);
  const uint64_t bytes = static_cast<uint64_t>(pitch) * h;
  // The frame must fit in the bytes left after its 4-byte size.
  if (bytes > TBBytesLeft(file)) {
    TBErrorMessage("TBTbbBitmapLoader::LoadFrame()\nFrame %u (%u x %u) runs past the end of the file.", n, w, h);
    return false;
  }
  // An empty frame still gets a 1-byte block, so a loaded frame always has pixels that are not
  // null.
  auto* pixels = static_cast<uint8_t*>(std::malloc(bytes > 0 ? bytes : 1));
  if (pixels == nullptr) return false;
  if (file.Read(pixels, static_cast<uint32_t>(bytes)) != bytes) {
    std::free(pixels);
    return false;
  }
  image.width = w;
  image.height = h;
  image.pitch = pitch;
  image.pixels = pixels;
  image.palette = palette.get();
  return true;
}

void TBTbbBitmapLoader::FreeImage() { FreePixels(); }

const TBRelOffset* TBTbbBitmapLoader::GetRelOffsets() { return offsets.empty() ? nullptr : offsets.data(); }

TBPalette* TBTbbBitmapLoader::GetPalette() { return palette.get(); }

// Reads only the frame's 4-byte size instead of loading its pixels; both sizes are 0 on any
// failure.
void TBTbbBitmapLoader::GetFrameSize(uint32_t n, int32_t* width, int32_t* height) {
  uint32_t at = 0;
  uint16_t w = 0, h = 0;
  if (n >= frameCount || !IsOpen() || !FramePosition(n, at) ||
      at > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) || file.Seek(static_cast<int32_t>(at), 0) < 0 ||
      !TBReadU16(file, w) || !TBReadU16(file, h))
    w = h = 0;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

uint32_t TBTbbBitmapLoader::Save(const char* name, TBBitmapTable* table) {
  // Without a table the loader's current image is the one frame.
  const TBImageRecord* frames = &image;
  uint32_t count = image.pixels != nullptr ? 1 : 0;
  int32_t format = image.format;
  const TBPalette* colours = image.palette;
  const TBRelOffset* rel = nullptr;
  if (table != nullptr) {
    frames = table->frames.data();
    count = static_cast<uint32_t>(table->frames.size());
    format = table->pixelFormat;
    colours = table->palette.get();
    rel = table->loader != nullptr ? table->loader->GetRelOffsets() : nullptr;
  }
  const int32_t bytes = TBPixelFormatBytes(format);
  // The count and each size are written as 16 bits, so anything larger is refused before the file
  // is opened.
  if (count == 0 || count > 0xFFFF || bytes == 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (frames[i].width < 0 || frames[i].width > 0xFFFF || frames[i].height < 0 || frames[i].height > 0xFFFF) return 0;
    if (frames[i].pixels != nullptr && frames[i].bytesPerPixel != bytes) return 0;
  }
  TBFile out;
  if (!out.Open(name, "wb")) return 0;
  bool ok = out.BeginChunk("TBB:") && TBWriteU16(out, kTbbVersion) && TBWriteU16(out, static_cast<uint16_t>(count)) &&
            TBWriteU16(out, static_cast<uint16_t>(format));
  // The position table is first written as zeros and filled in once each frame's place is known.
  const int32_t table0 = out.Tell();
  for (uint32_t i = 0; ok && i < count; ++i) ok = TBWriteU32(out, 0);
  // Colours are written only for 8-bit frames.
  if (ok && bytes == 1 && colours != nullptr)
    ok = out.BeginChunk("PAL:") && out.Write(colours->colours, sizeof colours->colours) == sizeof colours->colours;
  if (ok && rel != nullptr) {
    ok = out.BeginChunk("REL:");
    for (uint32_t i = 0; ok && i < count; ++i)
      ok = TBWriteU32(out, static_cast<uint32_t>(rel[i].x)) && TBWriteU32(out, static_cast<uint32_t>(rel[i].y));
  }
  ok = ok && out.BeginChunk("BMP:");
  std::vector<uint32_t> at(count, 0);
  std::vector<uint8_t> row;
  for (uint32_t i = 0; ok && i < count; ++i) {
    const TBImageRecord& f = frames[i];
    at[i] = static_cast<uint32_t>(out.Tell());
    ok = TBWriteU16(out, static_cast<uint16_t>(f.width)) && TBWriteU16(out, static_cast<uint16_t>(f.height));
    const int32_t pitch = TBBitmapRowPitch(f.width, bytes);
    row.assign(static_cast<size_t>(pitch), 0);
    for (int32_t y = 0; ok && y < f.height; ++y) {
      if (f.pixels != nullptr)  // a frame without pixels is written as zeros
        std::memcpy(row.data(), f.pixels + static_cast<int64_t>(y) * f.pitch, static_cast<size_t>(f.width) * bytes);
      ok = out.Write(row.data(), static_cast<uint32_t>(pitch)) == static_cast<uint32_t>(pitch);
    }
  }
  // Closes the chunk, then goes back to fill the table, then returns to the end so the file is not
  // cut short at the table.
  ok = ok && out.EndChunk();
  const int32_t end = out.Tell();
  ok = ok && out.Seek(table0, 0) >= 0;
  for (uint32_t i = 0; ok && i < count; ++i) ok = TBWriteU32(out, at[i]);
  ok = ok && out.Seek(end, 0) >= 0;
  // Returns every frame or 0. A failure part-way leaves a partial file under the name.
  return out.Close() == 0 && ok ? count : 0;
}
