#include "tools/gamedata/controlsart.h"

#include "tools/gamedata/artdraw.h"
#include "tools/gamedata/tripdata.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "game/screens/lakemap.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbdetmath.h"
#include "toolbox/tbpalette.h"
#include "toolbox/tbpixel.h"

namespace fs = std::filesystem;

namespace {

// The sounder's water (game/screens/depthsounder.cpp), under its icons.
constexpr Rgb kSounderWater{0, 0, 40};
constexpr Rgb kTargetFish{232, 196, 90};
constexpr Rgb kOtherFish{150, 196, 174};
constexpr Rgb kLampLit{236, 52, 36};
constexpr Rgb kLampDark{92, 24, 20};

constexpr int32_t kMapWidth = 640;
constexpr int32_t kMapHeight = 480;
constexpr float kMapDeepest = 10.0f;  // world units below the water drawn darkest

// A triangle pointing left from its base at x1 (spanning y0 to y1) to its tip at (x0, ym).
void FillTail(ArtFrame& f, float x0, float x1, float y0, float y1, const Rgb& c) {
  const float ym = (y0 + y1) * 0.5f;
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      if (px < x0 || px > x1) continue;
      const float t = (px - x0) / (x1 - x0);
      if (std::fabs(py - ym) <= t * (y1 - y0) * 0.5f) Put(f, x, y, c);
    }
}

// The compass letters, 5 x 7, drawn at twice their size.
struct Glyph {
  char letter;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
};

void DrawLetter(ArtFrame& f, char letter, int32_t centreX, int32_t top, const Rgb& c) {
  for (const Glyph& g : kGlyphs) {
    if (g.letter != letter) continue;
    for (int32_t row = 0; row < 7; ++row)
      for (int32_t col = 0; col < 5; ++col)
        if (g.rows[row] & (0x10 >> col)) {
          // The strip wraps: a letter at its seam shows whole on both copies.
          const int32_t x = ((centreX - 5 + 2 * col) % f.width + f.width) % f.width;
          FillRect(f, x, top + 2 * row, 2, 2, c);
        }
  }
}

// What a WriteArtTable call hands to its loader: the frames and, for an 8-bit table, the colours
// (index order) with each colour's index.
struct PendingArt {
  const std::vector<ArtFrame>* frames = nullptr;
  const TBPalette* palette = nullptr;
  const std::map<uint32_t, uint8_t>* index = nullptr;
};
PendingArt& Pending() {
  static PendingArt pending;
  return pending;
}

uint32_t PackRgb(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }

constexpr const char* kArtExtension = ".artframes";

class ArtFrameLoader : public TBBitmapLoader {
 public:
  ~ArtFrameLoader() override { ArtFrameLoader::FreeImage(); }
  bool IsOpen() override { return art_.frames != nullptr; }
  bool Open(const char*, uint32_t) override {
    art_ = Pending();
    if (art_.frames == nullptr) return false;
    frameCount = static_cast<uint32_t>(art_.frames->size());
    image.format = art_.palette != nullptr ? TBPF_8 : TBPF_888;
    image.bytesPerPixel = art_.palette != nullptr ? 1 : 3;
    return true;
  }
  void Close() override { art_ = PendingArt{}; }
  bool LoadFrame(uint32_t n) override {
    if (art_.frames == nullptr || n >= frameCount) return false;
    FreeImage();
    const ArtFrame& f = (*art_.frames)[n];
    const int32_t bytes = image.bytesPerPixel;
    const int32_t pitch = TBBitmapRowPitch(f.width, bytes);
    image.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * f.height + 1, 1));
    if (image.pixels == nullptr) return false;
    for (int32_t y = 0; y < f.height; ++y) {
      const uint8_t* from = &f.rgb[static_cast<size_t>(y) * f.width * 3];
      uint8_t* to = image.pixels + static_cast<size_t>(y) * pitch;
      if (art_.palette == nullptr) {
        // The Toolbox's 888 pixels lie red first, as the frame's do: rows are padded to the pitch.
        std::memcpy(to, from, static_cast<size_t>(f.width) * 3);
        continue;
      }
      for (int32_t x = 0; x < f.width; ++x) to[x] = art_.index->at(PackRgb(from + 3 * x));
    }
    image.width = f.width;
    image.height = f.height;
    image.pitch = pitch;
    return true;
  }
  void FreeImage() override {
    std::free(image.pixels);
    image.pixels = nullptr;
  }
  TBPalette* GetPalette() override { return const_cast<TBPalette*>(art_.palette); }

 private:
  PendingArt art_;
};

TBBitmapLoader* MakeArtFrameLoader() { return new ArtFrameLoader(); }

// Whether the world point lies in the lake's terrain, and its depth below the water there.
bool LakeDepthAt(const LakeBuildParams& params, float x, float z, float* below) {
  const float width = static_cast<float>(params.blocksAcross * params.cells) * params.cellSize;
  const float depth = static_cast<float>(params.blocksDown * params.cells) * params.cellSize;
  if (x < 0.0f || z < 0.0f || x > width || z > depth) return false;
  *below = params.waterLevel - LakeGroundHeight(params, x, z);
  return true;
}

// The depth below the water of each map pixel; negative over land and outside the lake.
std::vector<float> MapDepths(const LakeBuildParams& params) {
  std::vector<float> below(static_cast<size_t>(kMapWidth) * kMapHeight, -1.0f);
  for (int32_t v = 0; v < kMapHeight; ++v)
    for (int32_t u = 0; u < kMapWidth; ++u) {
      float x = 0.0f, z = 0.0f, d = -1.0f;
      if (LakeMapToWorld(0, 0, u, v, &x, &z) && LakeDepthAt(params, x, z, &d))
        below[static_cast<size_t>(v) * kMapWidth + u] = d;
    }
  return below;
}

}  // namespace

std::vector<ArtFrame> CompassStripFrames(int32_t view, int32_t height) {
  constexpr int32_t kStrip = 360;  // a pixel a degree
  std::vector<ArtFrame> frames;
  for (int32_t look = 0; look < 4; ++look) {
    ArtFrame f = Blank(kStrip, height, kWood);
    Wood(f, 3);
    // The lake map's door pressed: the strip lit like brass.
    if (look >= 2)
      for (size_t i = 0; i < f.rgb.size(); i += 3) {
        const Rgb lit = Mix(Rgb{f.rgb[i], f.rgb[i + 1], f.rgb[i + 2]}, kBrassLight, 0.35f);
        f.rgb[i] = lit.r;
        f.rgb[i + 1] = lit.g;
        f.rgb[i + 2] = lit.b;
      }
    // A heading h shows at the view's centre: the bar shifts the strip by (1 - h / 360) of it. The
    // heading turns from +z (north, up on the lake map) towards +x, which the map shows to the
    // left: 90 faces west.
    auto at = [&](int32_t heading) { return ((kStrip - heading) + view / 2) % kStrip; };
    for (int32_t h = 0; h < 360; h += 15) {
      const bool major = h % 45 == 0;
      const int32_t x = at(h);
      FillRect(f, x, height - (major ? 7 : 4), 1, major ? 7 : 4, kBrassDark);
      FillRect(f, x + 1, height - (major ? 7 : 4), 1, major ? 7 : 4, kBrassLight);
    }
    const struct {
      int32_t heading;
      char letter;
    } marks[] = {{0, 'N'}, {90, 'W'}, {180, 'S'}, {270, 'E'}};
    for (const auto& m : marks) DrawLetter(f, m.letter, at(m.heading) + 1, 2, m.letter == 'N' ? kLampDark : kInk);
    // A brass rule along the top and the bottom.
    FillRect(f, 0, 0, kStrip, 1, kBrassLight);
    FillRect(f, 0, height - 1, kStrip, 1, kBrassDark);
    frames.push_back(std::move(f));
  }
  return frames;
}

std::vector<ArtFrame> SounderFishFrames() {
  const struct {
    int32_t w, h;
  } sizes[] = {{18, 10}, {14, 8}, {10, 6}};
  std::vector<ArtFrame> frames;
  for (const Rgb& colour : {kTargetFish, kOtherFish})
    for (const auto& s : sizes) {
      ArtFrame f = Blank(s.w, s.h, kSounderWater);
      const float body = static_cast<float>(s.w) * 0.72f;
      FillEllipse(f, body * 0.5f, static_cast<float>(s.h) * 0.5f, body * 0.5f, static_cast<float>(s.h) * 0.42f, colour);
      FillTail(f, body - 1.0f, static_cast<float>(s.w), 0.0f, static_cast<float>(s.h), Mix(colour, kSounderWater, 0.25f));
      // The eye, and a darker back.
      Put(f, std::max(s.w / 8, 1), s.h / 2 - 1, kInk);
      for (int32_t x = 2; x < static_cast<int32_t>(body) - 2; ++x) Put(f, x, s.h / 2 - s.h * 3 / 10, Mix(colour, kInk, 0.4f));
      frames.push_back(std::move(f));
    }
  return frames;
}

std::vector<ArtFrame> SounderLampFrames() {
  constexpr int32_t kSize = 14;
  std::vector<ArtFrame> frames;
  for (const Rgb& glow : {kLampLit, kLampDark}) {
    ArtFrame f = Blank(kSize, kSize, kWoodDark);
    const float c = kSize * 0.5f;
    FillEllipse(f, c, c, c, c, kBrassDark);
    FillEllipse(f, c - 0.5f, c - 0.5f, c - 1.0f, c - 1.0f, kBrass);
    FillEllipse(f, c, c, c - 2.5f, c - 2.5f, glow);
    FillEllipse(f, c - 1.5f, c - 1.5f, 1.6f, 1.2f, Mix(glow, Rgb{255, 255, 255}, 0.55f));
    frames.push_back(std::move(f));
  }
  return frames;
}

ArtFrame LakeMapFrame(const LakeBuildParams& params) {
  const std::vector<float> below = MapDepths(params);
  ArtFrame f = Blank(kMapWidth, kMapHeight, kLand);
  auto depth = [&](int32_t u, int32_t v) {
    if (u < 0 || v < 0 || u >= kMapWidth || v >= kMapHeight) return -1.0f;
    return below[static_cast<size_t>(v) * kMapWidth + u];
  };
  for (int32_t v = 0; v < kMapHeight; ++v)
    for (int32_t u = 0; u < kMapWidth; ++u) {
      const float d = depth(u, v);
      if (d > 0.0f) {
        // Flat bands of blue, deeper darker.
        const float band = std::floor(std::min(d / kMapDeepest, 1.0f) * 4.0f) / 4.0f;
        Put(f, u, v, Mix(kWaterShallow, kWaterDeep, band));
        continue;
      }
      // A sand rim along the water, and a faint grain on the land.
      const bool shore = depth(u - 1, v) > 0.0f || depth(u + 1, v) > 0.0f || depth(u, v - 1) > 0.0f ||
                         depth(u, v + 1) > 0.0f || depth(u - 2, v) > 0.0f || depth(u + 2, v) > 0.0f ||
                         depth(u, v - 2) > 0.0f || depth(u, v + 2) > 0.0f;
      Put(f, u, v, shore ? kShore : Mix(kLand, kWoodDark, ((u * 7 + v * 13) % 29 == 0) ? 0.3f : 0.0f));
    }
  Bevel(f, 4, kBrassLight, kBrassDark);
  return f;
}

ArtFrame LakeMaskFrame(const LakeBuildParams& params) {
  const std::vector<float> below = MapDepths(params);
  ArtFrame f = Blank(kMapWidth, kMapHeight, Rgb{0, 0, 0});
  for (int32_t v = 0; v < kMapHeight; ++v)
    for (int32_t u = 0; u < kMapWidth; ++u)
      if (below[static_cast<size_t>(v) * kMapWidth + u] > 0.0f) Put(f, u, v, Rgb{255, 255, 255});
  return f;
}

namespace {

bool SaveArt(const std::string& file, const std::vector<ArtFrame>& frames, const PendingArt& art, std::string& error) {
  for (const ArtFrame& f : frames)
    if (f.width <= 0 || f.height <= 0 || f.rgb.size() != static_cast<size_t>(f.width) * f.height * 3) {
      error = file + ": a frame of the wrong size";
      return false;
    }
  TBInstallBitmapLoaders();
  TBRegisterBitmapLoader(kArtExtension, MakeArtFrameLoader);
  Pending() = art;
  Pending().frames = &frames;
  TBBitmapTable* table = TBBitmapTable::Open((file + kArtExtension).c_str(), TBTABLE_LOAD_ALL);
  const bool saved = table != nullptr && table->Save(file.c_str());
  if (table != nullptr) table->Remove();
  Pending() = PendingArt{};
  if (!saved) error = "cannot write " + file;
  return saved;
}

}  // namespace

bool WriteArtTable(const std::string& file, const std::vector<ArtFrame>& frames, std::string& error) {
  return SaveArt(file, frames, PendingArt{}, error);
}

bool WritePalettedArtTable(const std::string& file, const std::vector<ArtFrame>& frames, std::string& error) {
  // The colours in rising order, so that the same frames give the same file.
  std::map<uint32_t, uint8_t> index;
  for (const ArtFrame& f : frames)
    for (size_t i = 0; i + 2 < f.rgb.size(); i += 3) index.emplace(PackRgb(&f.rgb[i]), 0);
  // Index 0 is the see-through value of a keyed draw: no colour of a frame may land there.
  if (index.size() > 255) {
    error = file + ": " + std::to_string(index.size()) + " colours, more than an 8-bit table holds beside its see-through index";
    return false;
  }
  TBPalette palette;
  palette.colours[0] = TBColor{0, 0, 0, 0};
  uint32_t n = 1;
  for (auto& [rgb, slot] : index) {
    slot = static_cast<uint8_t>(n);
    palette.colours[n++] = TBColor{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb), 255};
  }
  return SaveArt(file, frames, PendingArt{nullptr, &palette, &index}, error);
}

bool WriteLakeMapPictures(const std::string& mapFile, const std::string& maskFile, const LakeBuildParams& params,
                          std::string& error) {
  const ArtFrame mask = LakeMaskFrame(params);
  std::vector<uint8_t> grey(static_cast<size_t>(mask.width) * mask.height);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = mask.rgb[3 * i];
  // The map through the art's own palette: its colours opaque, as a dialog over the lake view
  // shows them (a BMP palette's fourth byte reads as alpha 0: the map would not show).
  return WritePalettedArtTable(mapFile, {LakeMapFrame(params)}, error) &&
         WriteGreyBitmapTable(maskFile, mask.width, mask.height, grey, error);
}

namespace {

constexpr int32_t kTile = 16;
constexpr Rgb kLampGreen{96, 220, 96};
constexpr Rgb kTensionColours[4] = {{84, 148, 196}, {96, 190, 96}, {226, 186, 60}, {220, 60, 40}};

// A wood tile with a brass rim: the ground of every control.
ArtFrame Tile(bool pressed) {
  ArtFrame f = Blank(kTile, kTile, kWood);
  Wood(f, 11);
  if (pressed)
    for (size_t i = 0; i < f.rgb.size(); i += 3) {
      const Rgb d = Mix(Rgb{f.rgb[i], f.rgb[i + 1], f.rgb[i + 2]}, kBlack, 0.3f);
      f.rgb[i] = d.r;
      f.rgb[i + 1] = d.g;
      f.rgb[i + 2] = d.b;
    }
  Bevel(f, 1, pressed ? kBrassDark : kBrassLight, pressed ? kBrassLight : kBrassDark);
  return f;
}

ArtFrame Lamp(const Rgb& glow) {
  ArtFrame f = Tile(false);
  FillEllipse(f, 8.0f, 8.0f, 6.0f, 6.0f, kBrassDark);
  FillEllipse(f, 8.0f, 8.0f, 4.5f, 4.5f, glow);
  FillEllipse(f, 6.5f, 6.5f, 1.5f, 1.2f, Mix(glow, kWhite, 0.6f));
  return f;
}

// The livewell: a tub of water seen from above with a fish for each one kept.
ArtFrame Livewell(int32_t fish) {
  ArtFrame f = Tile(false);
  FillRect(f, 2, 2, 12, 12, kBrassDark);
  FillRect(f, 3, 3, 10, 10, kWaterDeep);
  const int32_t at[5][2] = {{4, 4}, {8, 4}, {4, 8}, {8, 8}, {6, 11}};
  for (int32_t i = 0; i < fish && i < 5; ++i) {
    FillRect(f, at[i][0], at[i][1], 3, 2, kBrassLight);
    Put(f, at[i][0] + 3, at[i][1], kBrass);
    Put(f, at[i][0] + 3, at[i][1] + 1, kBrass);
  }
  return f;
}

ArtFrame Clock(bool blink) {
  ArtFrame f = Tile(false);
  FillEllipse(f, 8.0f, 8.0f, 7.0f, 7.0f, kBrassDark);
  FillEllipse(f, 8.0f, 8.0f, 5.8f, 5.8f, blink ? Rgb{236, 96, 60} : kSand);
  // The hands at ten past ten.
  for (int32_t i = 0; i < 4; ++i) Put(f, 8 - i, 8 - i / 2, kInk);
  for (int32_t i = 0; i < 5; ++i) Put(f, 8 + i, 8 - i / 2, kInk);
  return f;
}

// The 5-step level: bars from the bottom up.
ArtFrame Level(int32_t bars) {
  ArtFrame f = Tile(false);
  for (int32_t i = 0; i < 5; ++i) FillRect(f, 3, 12 - 2 * i, 10, 1, i < bars ? kBrassLight : kWoodDark);
  return f;
}

// The drag's dial: a needle swept from left to right in nine steps.
ArtFrame Drag(int32_t step) {
  ArtFrame f = Tile(false);
  FillEllipse(f, 8.0f, 9.0f, 6.5f, 6.5f, kBrassDark);
  FillEllipse(f, 8.0f, 9.0f, 5.5f, 5.5f, kSand);
  const float a = 3.6652f + static_cast<float>(step) * (2.0944f / 8.0f);  // 210 to 330 degrees
  for (float r = 0.0f; r <= 5.0f; r += 0.5f)
    Put(f, static_cast<int32_t>(std::lround(8.0f + r * detmath::CosF(a))), static_cast<int32_t>(std::lround(9.0f + r * detmath::SinF(a))),
        Mix(kInk, Rgb{200, 40, 30}, static_cast<float>(step) / 8.0f));
  return f;
}

// The step controls: an up and a down arrow; `look` 1 lights them, 2 presses the tile.
ArtFrame StepControlLook(int32_t look) {
  ArtFrame f = Tile(look == 2);
  const Rgb ink = look == 1 ? kBrassLight : kInk;
  for (int32_t i = 0; i < 4; ++i) {
    FillRect(f, 8 - i, 3 + i, 2 * i + 1, 1, ink);   // up
    FillRect(f, 8 - i, 12 - i, 2 * i + 1, 1, ink);  // down
  }
  return f;
}

// The fight meter's pieces are the size of its widgets ("FightMeter.tbi"): the marker 24002 and
// the bar 24004, which the pull band 24003 shows a part of.
constexpr int32_t kMarkerWidth = 8, kMarkerHeight = 20;
constexpr int32_t kBarWidth = 200, kBarHeight = 16;

ArtFrame Marker(bool straining) {
  const Rgb face = straining ? Rgb{220, 60, 40} : kBrassLight;
  ArtFrame f = Blank(kMarkerWidth, kMarkerHeight, kInk);
  FillRect(f, 1, 1, kMarkerWidth - 2, kMarkerHeight - 2, face);
  FillRect(f, 2, 2, 2, kMarkerHeight - 4, Mix(face, kWhite, 0.4f));
  FillRect(f, kMarkerWidth - 3, 2, 1, kMarkerHeight - 4, Mix(face, kBlack, 0.3f));
  return f;
}

// The bar in the state's colour with a tick every tenth of it.
ArtFrame TensionBar(int32_t state) {
  const Rgb c = kTensionColours[state];
  ArtFrame f = Blank(kBarWidth, kBarHeight, c);
  Bevel(f, 2, Mix(c, kWhite, 0.35f), Mix(c, kBlack, 0.35f));
  for (int32_t x = kBarWidth / 10; x < kBarWidth; x += kBarWidth / 10) FillRect(f, x, 3, 1, kBarHeight - 6, Mix(c, kBlack, 0.25f));
  return f;
}

// The buttons' pictures, drawn on the tile with the picture `d` pixels down and to the right (1 on
// the pressed tile: the picture sinks with it).
constexpr Rgb kTackleGreen{52, 104, 64};
constexpr Rgb kMotorGrey{70, 74, 80};

void TackleboxPicture(ArtFrame& f, int32_t d) {
  FillRect(f, 3 + d, 6 + d, 10, 7, kTackleGreen);
  FillRect(f, 3 + d, 8 + d, 10, 1, kInk);  // the lid's seam
  FillRect(f, 6 + d, 3 + d, 4, 1, kInk);   // the handle
  FillRect(f, 6 + d, 4 + d, 1, 2, kInk);
  FillRect(f, 9 + d, 4 + d, 1, 2, kInk);
  FillRect(f, 7 + d, 9 + d, 2, 2, kBrassLight);  // the latch
}

// A fish over the water: the livewell's door.
void LivewellPicture(ArtFrame& f, int32_t d) {
  FillRect(f, 2 + d, 10 + d, 12, 4, kWaterMid);
  FillEllipse(f, 7.0f + d, 8.0f + d, 4.5f, 2.5f, kBrassLight);
  const float tail[] = {10.5f + d, 8.0f + d, 14.0f + d, 5.0f + d, 14.0f + d, 11.0f + d};
  FillPolygon(f, tail, 3, kBrass);
  Put(f, 4 + d, 7 + d, kInk);
}

// A folded chart with a lake on it and the boat's red mark: the lake map's door.
void MapPicture(ArtFrame& f, int32_t d) {
  FillRect(f, 2 + d, 3 + d, 12, 10, kSand);
  FillEllipse(f, 8.0f + d, 8.0f + d, 4.5f, 3.0f, kWaterMid);
  FillRect(f, 6 + d, 3 + d, 1, 10, kSandDark);
  FillRect(f, 10 + d, 3 + d, 1, 10, kSandDark);
  FillRect(f, 8 + d, 7 + d, 2, 2, kLampLit);
}

// The sounder's dark screen: a fish's arch over the bottom line.
void SounderPicture(ArtFrame& f, int32_t d) {
  FillRect(f, 2 + d, 2 + d, 12, 11, kWaterNight);
  for (int32_t x = 3; x < 13; ++x) FillRect(f, x + d, 10 + d - (x / 3) % 2, 1, 2, kLampGreen);
  Put(f, 6 + d, 6 + d, kBrassLight);
  Put(f, 7 + d, 5 + d, kBrassLight);
  Put(f, 8 + d, 5 + d, kBrassLight);
  Put(f, 9 + d, 6 + d, kBrassLight);
}

// Three bars: the system menu.
void MenuPicture(ArtFrame& f, int32_t d) {
  for (int32_t row = 0; row < 3; ++row) FillRect(f, 3 + d, 4 + 3 * row + d, 10, 2, kInk);
}

// A solid arrow pointing along (dx, dy), one of the four directions: its head from the tip at 3
// pixels from the tile's edge, then the shaft.
void ArrowPicture(ArtFrame& f, int32_t d, int32_t dx, int32_t dy) {
  const bool forward = dx + dy > 0;
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t along = forward ? 12 - i : 3 + i;
    if (dx != 0) FillRect(f, along + d, 8 - i + d, 1, 2 * i + 1, kInk);
    else FillRect(f, 8 - i + d, along + d, 2 * i + 1, 1, kInk);
  }
  const int32_t shaft = forward ? 3 : 8;
  if (dx != 0) FillRect(f, shaft + d, 7 + d, 5, 3, kInk);
  else FillRect(f, 7 + d, shaft + d, 3, 5, kInk);
}
void LeftPicture(ArtFrame& f, int32_t d) { ArrowPicture(f, d, -1, 0); }
void RightPicture(ArtFrame& f, int32_t d) { ArrowPicture(f, d, 1, 0); }
void UpPicture(ArtFrame& f, int32_t d) { ArrowPicture(f, d, 0, -1); }
void DownPicture(ArtFrame& f, int32_t d) { ArrowPicture(f, d, 0, 1); }

// An outboard motor: its head, the shaft and the propeller.
void MotorPicture(ArtFrame& f, int32_t d) {
  FillRect(f, 5 + d, 2 + d, 6, 5, kMotorGrey);
  FillRect(f, 6 + d, 3 + d, 4, 1, kBrassLight);
  FillRect(f, 7 + d, 7 + d, 2, 6, kMotorGrey);
  FillRect(f, 5 + d, 12 + d, 6, 2, kInk);
}

void MinusPicture(ArtFrame& f, int32_t d) { FillRect(f, 3 + d, 7 + d, 10, 2, kInk); }
void PlusPicture(ArtFrame& f, int32_t d) {
  FillRect(f, 3 + d, 7 + d, 10, 2, kInk);
  FillRect(f, 7 + d, 3 + d, 2, 10, kInk);
}

// In the order of their frames from 80, each up and pressed (controlslayouts.cpp names their tags).
constexpr void (*kButtonPictures[])(ArtFrame&, int32_t) = {
    TackleboxPicture, LivewellPicture, MapPicture,   SounderPicture, MenuPicture,  LeftPicture,
    RightPicture,     UpPicture,       DownPicture,  MotorPicture,   MinusPicture, PlusPicture,
};

}  // namespace

std::vector<ArtFrame> SimControlsFrames() {
  std::vector<ArtFrame> frames;
  // Frame 1 is the lamp's other state: the motor off, or a fish ahead of the alarm.
  frames.push_back(Lamp(kLampGreen));
  frames.push_back(Lamp(kLampLit));
  for (int32_t n = 0; n <= 5; ++n) frames.push_back(Livewell(n));
  frames.push_back(Tile(false));
  frames.push_back(Tile(true));
  frames.push_back(Clock(false));
  for (int32_t n = 1; n <= 5; ++n) frames.push_back(Level(n));
  for (int32_t n = 0; n < 9; ++n) frames.push_back(Drag(n));
  for (int32_t n = 0; n < 3; ++n) frames.push_back(StepControlLook(n));
  frames.push_back(Marker(false));
  frames.push_back(Marker(true));
  for (int32_t n = 0; n < 4; ++n) frames.push_back(TensionBar(n));
  while (static_cast<int32_t>(frames.size()) < 77) frames.push_back(Tile(false));
  frames.push_back(Clock(true));
  while (static_cast<int32_t>(frames.size()) < kSimButtonPictures) frames.push_back(Tile(false));
  for (const auto picture : kButtonPictures)
    for (const bool pressed : {false, true}) {
      ArtFrame f = Tile(pressed);
      picture(f, pressed ? 1 : 0);
      frames.push_back(std::move(f));
    }
  return frames;
}
