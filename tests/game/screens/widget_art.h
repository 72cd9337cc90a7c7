// Art for the game's widgets in tests, fuzz targets and benchmarks, written by the system's own
// writers: tables of solid-coloured 888 frames (a loader of ".solid" names makes them in memory and
// TBBitmapTable::Save writes the ".tbb"), the scroll bar's ".tba" (tools/animwrite) and the fonts
// (tools/fontbuild). Call from the folder the art goes into, with the bitmap loaders installed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbpixel.h"
#include "tools/animwrite/animwrite.h"
#include "tools/fontbuild/fontbuild.h"

using WidgetArtSizes = std::vector<std::pair<int32_t, int32_t>>;

// The colour of every pixel of frame `frame` of a table written with the seed.
inline TBColor WidgetArtColour(uint32_t seed, uint32_t frame) {
  uint32_t v = seed * 2654435761u ^ (frame + 1) * 40503u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return TBColor{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), 255};
}

namespace widgetart {

struct Spec {
  WidgetArtSizes sizes;
  uint32_t seed = 0;
};

inline std::map<std::string, Spec>& Specs() {
  static std::map<std::string, Spec> specs;
  return specs;
}

class SolidLoader : public TBBitmapLoader {
 public:
  ~SolidLoader() override { SolidLoader::FreeImage(); }
  bool IsOpen() override { return open_; }
  bool Open(const char* name, uint32_t) override {
    std::string key = name;
    if (const size_t slash = key.find_last_of("\\/"); slash != std::string::npos) key.erase(0, slash + 1);
    const auto it = Specs().find(key);
    if (it == Specs().end()) return false;
    spec_ = it->second;
    frameCount = static_cast<uint32_t>(spec_.sizes.size());
    image.format = TBPF_888;
    image.bytesPerPixel = 3;
    open_ = true;
    return true;
  }
  void Close() override { open_ = false; }
  bool LoadFrame(uint32_t n) override {
    if (!open_ || n >= frameCount) return false;
    FreeImage();
    const auto [w, h] = spec_.sizes[n];
    const int32_t pitch = TBBitmapRowPitch(w, 3);
    image.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * h + 1, 1));
    const TBColor c = WidgetArtColour(spec_.seed, n);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = image.pixels + y * pitch + x * 3;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    image.width = w;
    image.height = h;
    image.pitch = pitch;
    return true;
  }
  void FreeImage() override {
    std::free(image.pixels);
    image.pixels = nullptr;
  }

 private:
  bool open_ = false;
  Spec spec_;
};

inline TBBitmapLoader* MakeSolid() { return new SolidLoader(); }

}  // namespace widgetart

// Writes a table of one solid colour per frame (WidgetArtColour) as `file`; false when it cannot.
inline bool WriteWidgetArtTable(const std::string& file, const WidgetArtSizes& sizes, uint32_t seed) {
  TBRegisterBitmapLoader(".solid", widgetart::MakeSolid);
  widgetart::Specs()[file + ".solid"] = widgetart::Spec{sizes, seed};
  TBBitmapTable* table = TBBitmapTable::Open((file + ".solid").c_str(), TBTABLE_LOAD_ALL);
  if (table == nullptr) return false;
  const bool saved = table->Save(file.c_str());
  table->Remove();
  return saved;
}

// Seeds of the art's tables.
enum : uint32_t {
  kArtBorders = 11,
  kArtPush1 = 21,
  kArtPush2 = 22,
  kArtEdit1 = 31,
  kArtEdit2 = 32,
  kArtSelector1 = 41,
  kArtSelector2 = 42,
  kArtScrollBar = 51,
};

// Sizes of the scroll bar's images 0 to 12: arrows 23 x 11 and 23 x 12, the track 17 wide (top 6,
// middle 7, bottom 5 high), the thumb 13 x 9.
inline std::pair<int32_t, int32_t> WidgetArtScrollBarImage(uint32_t n) {
  switch (n) {
    case 0: return {23, 11};
    case 1: return {17, 6};
    case 2: return {17, 7};
    case 3: return {17, 5};
    case 4: return {23, 12};
    case 12: return {13, 9};
    default: return {4, 4};
  }
}

// "GKUserBorders.tbb": seven styles of nine 4 x 4 pieces.
inline bool WriteWidgetBorders(uint32_t frames = 63) {
  return WriteWidgetArtTable("GKUserBorders.tbb", WidgetArtSizes(frames, {4, 4}), kArtBorders);
}

// "GKPushButton1.tbb" and "GKPushButton2.tbb": three looks of nine 4 x 4 pieces.
inline bool WriteWidgetPushBoxes(uint32_t frames = 27) {
  return WriteWidgetArtTable("GKPushButton1.tbb", WidgetArtSizes(frames, {4, 4}), kArtPush1) &&
         WriteWidgetArtTable("GKPushButton2.tbb", WidgetArtSizes(frames, {4, 4}), kArtPush2);
}

// "GKEditButton1.tbb" and "GKEditButton2.tbb": ends 8 and middle 6 wide, 33 high.
inline bool WriteWidgetEditStrips(uint32_t frames = 3) {
  const std::pair<int32_t, int32_t> pieces[3] = {{8, 33}, {6, 33}, {8, 33}};
  WidgetArtSizes sizes;
  for (uint32_t i = 0; i < frames; ++i) sizes.push_back(pieces[i % 3]);
  return WriteWidgetArtTable("GKEditButton1.tbb", sizes, kArtEdit1) && WriteWidgetArtTable("GKEditButton2.tbb", sizes, kArtEdit2);
}

// "GKSelector1.tbb" and "GKSelector2.tbb": arrows 12 x 20 (frames 0 and 8 to 13), bar pieces 5, 7
// and 5 wide (1 to 3, and 5 to 7 while active), frame 4 5 wide.
inline bool WriteWidgetSelectorStrips(uint32_t frames = 14) {
  WidgetArtSizes sizes;
  for (uint32_t i = 0; i < frames; ++i)
    sizes.push_back(i == 0 || i >= 8 ? std::pair<int32_t, int32_t>{12, 20} : std::pair<int32_t, int32_t>{i % 4 == 2 ? 7 : 5, 20});
  return WriteWidgetArtTable("GKSelector1.tbb", sizes, kArtSelector1) &&
         WriteWidgetArtTable("GKSelector2.tbb", sizes, kArtSelector2);
}

// "GKScrollBar.tbb" (WidgetArtScrollBarImage) and "GKScrollBar.tba": two frames (normal, pointer
// over) of each piece; sequence 1 the decrease arrow, 2 the track's top, middle and bottom two
// frames apart, 5 the increase arrow, 6 the thumb.
inline bool WriteWidgetScrollBarArt(uint32_t images = 13) {
  WidgetArtSizes sizes;
  for (uint32_t i = 0; i < images; ++i) sizes.push_back(WidgetArtScrollBarImage(i));
  if (!WriteWidgetArtTable("GKScrollBar.tbb", sizes, kArtScrollBar)) return false;
  AnimwriteAnim anim;
  anim.width = 23;
  anim.height = 150;
  anim.tables[1] = "GKScrollBar.tbb";
  for (uint32_t image : {0u, 0u, 1u, 1u, 2u, 2u, 3u, 3u, 4u, 4u, 12u, 12u}) {
    const auto [w, h] = WidgetArtScrollBarImage(image);
    AnimwriteRecord r{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h), {}};
    animcmd::Image(r, 1, static_cast<int16_t>(image), 0, 0, 0);
    anim.records.push_back(r);
  }
  anim.tags = {{0, 1}, {2, 2}, {8, 5}, {10, 6}};
  std::string error;
  return AnimwriteFile(anim, "GKScrollBar.tba", 1005, error);
}

// "Arial20.tbf" and "Arial22.tbf" from DejaVu Sans.
inline bool WriteWidgetFonts() {
  std::string error;
  return FontbuildFromFace(FontbuildFace{"DejaVu Sans", 20, 400, false, 1}, "Arial20.tbf", 1002, error) &&
         FontbuildFromFace(FontbuildFace{"DejaVu Sans", 22, 400, false, 1}, "Arial22.tbf", 1002, error);
}

inline bool WriteWidgetArt() {
  return WriteWidgetBorders() && WriteWidgetPushBoxes() && WriteWidgetEditStrips() && WriteWidgetSelectorStrips() &&
         WriteWidgetScrollBarArt() && WriteWidgetFonts();
}
