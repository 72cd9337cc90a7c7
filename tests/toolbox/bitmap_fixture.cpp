/*
 * Serves made-up images to the toolbox's bitmap table through a loader registered for names ending
 * in ".gen", and builds BMP byte streams for loader tests. Generate files a GeneratedTable under
 * the name plus ".gen" and opens it. The loader's Open finds that entry, and LoadFrame fills each
 * frame from GeneratedByte, a hash of seed, frame, position and channel, so MatchesGenerated can
 * recompute every byte instead of keeping a copy. SetUp must run before Generate so the loader is
 * registered, and TearDown drops every spec and loader.
 */
#include "bitmap_fixture.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbpalette.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

namespace {

// Function-local static, so the map exists on first use; shared by Generate and every loader, and
// emptied only by TearDown.
std::map<std::string, GeneratedTable>& Specs() {
  static std::map<std::string, GeneratedTable> specs;
  return specs;
}

class GeneratedLoader : public TBBitmapLoader {
 public:
  ~GeneratedLoader() override { GeneratedLoader::FreeImage(); }
  bool IsOpen() override { return open_; }
  bool Open(const char* name, uint32_t) override {
    // The key is TBFileName of the opened name and must match what Generate stored; the spec is
    // copied, so later Generate calls leave an open loader unchanged.
    auto it = Specs().find(TBFileName(name));
    if (it == Specs().end()) return false;
    spec_ = it->second;
    frameCount = static_cast<uint32_t>(spec_.sizes.size());
    image.format = spec_.format;
    image.bytesPerPixel = TBPixelFormatBytes(spec_.format);
    if (spec_.palette) {
      TBColor colours[256];
      for (int i = 0; i < 256; ++i) colours[i] = GeneratedColour(spec_.seed, i);
      palette_.SetColors(colours, 0, 256);
    }
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool LoadFrame(uint32_t n) override {
    // Fails before Open, after Close, or for a frame past the last size.
    if (!open_ || n >= frameCount) return false;
    FreeImage();
    const auto [w, h] = spec_.sizes[n];
    // Rows are rounded up to a multiple of 4 bytes: width 3 at 3 bytes a pixel is 9 bytes, and (9
    // + 3) & ~3 gives 12. calloc leaves the padding and the one extra byte zero.
    const int32_t bytes = image.bytesPerPixel, pitch = (w * bytes + 3) & ~3;
    image.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * h + 1, 1));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        for (int32_t b = 0; b < bytes; ++b)
          image.pixels[y * pitch + x * bytes + b] =
              spec_.solid ? GeneratedByte(spec_.seed, n, 0, 0, b) : GeneratedByte(spec_.seed, n, x, y, b);
    image.width = w;
    image.height = h;
    image.pitch = pitch;
    image.palette = spec_.palette ? &palette_ : nullptr;
    return true;
  }
  void FreeImage() override {
    std::free(image.pixels);
    image.pixels = nullptr;
  }
  TBPalette* GetPalette() override { return spec_.palette ? &palette_ : nullptr; }

 private:
  bool open_ = false;
  GeneratedTable spec_;
  TBPalette palette_;
};

TBBitmapLoader* MakeGenerated() { return new GeneratedLoader(); }

}  // namespace

uint8_t GeneratedByte(uint32_t seed, uint32_t frame, int32_t x, int32_t y, int32_t b) {
  // Mixes the inputs with multipliers and XOR, then one shift-xor and multiply, and returns the
  // top 8 bits; frame + 1 keeps frame 0 from dropping out of the mix.
  uint32_t v = seed * 2654435761u ^ (frame + 1) * 40503u ^ static_cast<uint32_t>(x) * 97u ^
               static_cast<uint32_t>(y) * 7919u ^ static_cast<uint32_t>(b) * 131u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<uint8_t>(v >> 24);
}

TBColor GeneratedColour(uint32_t seed, int i) {
  // Palette colours use frame 999 with the index as x and the channel as b; the fourth component
  // is 0.
  return TBColor{GeneratedByte(seed, 999, i, 0, 0), GeneratedByte(seed, 999, i, 0, 1), GeneratedByte(seed, 999, i, 0, 2), 0};
}

void BitmapTest::SetUp() {
  FilesTest::SetUp();
  TBInstallBitmapLoaders();
  // Added after the standard loaders; MakeGenerated hands out a new GeneratedLoader for each
  // ".gen" name opened.
  TBRegisterBitmapLoader(".gen", MakeGenerated);
}

void BitmapTest::TearDown() {
  // Clearing the specs stops a later test from opening an earlier test's names.
  Specs().clear();
  TBClearBitmapLoaders();
  FilesTest::TearDown();
}

TBBitmapTable* BitmapTest::Generate(const std::string& name, const GeneratedTable& spec) {
  Specs()[name + ".gen"] = spec;
  return TBBitmapTable::Open((name + ".gen").c_str(), TBTABLE_LOAD_ALL);
}

bool BitmapTest::MatchesGenerated(const TBImageRecord& image, uint32_t seed, uint32_t frame) {
  // Recomputes each byte with the non-solid formula, reading width times bytesPerPixel bytes per
  // row at the pitch stride so padding is skipped; an unloaded frame never matches.
  if (image.pixels == nullptr) return false;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      for (int32_t b = 0; b < image.bytesPerPixel; ++b)
        if (image.pixels[y * image.pitch + x * image.bytesPerPixel + b] != GeneratedByte(seed, frame, x, y, b))
          return false;
  return true;
}

std::vector<uint8_t> BmpBytes(const BmpSpec& spec) {
  std::vector<uint8_t> out;
  auto u16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // A 12-byte core header takes 3-byte colour entries, larger headers 4.
  const uint32_t entry = spec.headerSize == 12 ? 3 : 4;
  const bool masksAfter = spec.compression == 3 && spec.headerSize == 40;
  // Example: file header, 40-byte header, no masks, 16 entries gives 14 + 40 + 0 + 64 = 118.
  const uint32_t offset = (spec.fileHeader ? 14 : 0) + spec.headerSize + (masksAfter ? 12 : 0) + spec.tableEntries * entry;
  if (spec.fileHeader) {
    out.push_back('B');
    out.push_back('M');
    u32(offset + static_cast<uint32_t>(spec.rows.size()));
    u32(0);
    u32(offset);
  }
  u32(spec.headerSize);
  if (spec.headerSize == 12) {
    u16(static_cast<uint32_t>(spec.width));
    u16(static_cast<uint32_t>(spec.height));
    u16(spec.planes);
    u16(spec.bits);
  } else {
    u32(static_cast<uint32_t>(spec.width));
    u32(static_cast<uint32_t>(spec.height));
    u16(spec.planes);
    u16(spec.bits);
    u32(spec.compression);
    u32(static_cast<uint32_t>(spec.rows.size()));
    u32(2835);
    u32(2835);
    u32(spec.colourCount);
    u32(0);
    // 40 header bytes have been written by now, so headerEnd is the header's start plus
    // headerSize; masks, then zeros, fill up to it, and with a 40-byte header the masks run past
    // it and nothing is padded.
    const size_t headerEnd = out.size() - 40 + spec.headerSize;
    if (spec.compression == 3)
      for (uint32_t m : spec.masks) u32(m);
    while (out.size() < headerEnd) out.push_back(0);
  }
  for (uint32_t i = 0; i < spec.tableEntries; ++i) {
    // Entry i is blue 3i, green 5i, red 255 - i, each cut to a byte: entry 2 gives 6, 10, 253.
    out.push_back(static_cast<uint8_t>(i * 3));      // blue
    out.push_back(static_cast<uint8_t>(i * 5));      // green
    out.push_back(static_cast<uint8_t>(255 - i));    // red
    if (entry == 4) out.push_back(0);
  }
  out.insert(out.end(), spec.rows.begin(), spec.rows.end());
  return out;
}
