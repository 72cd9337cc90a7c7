#include "tools/gamedata/controlsart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "game/screens/lakemap.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbpixel.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The look's colours.
constexpr Rgb kWoodDark{74, 52, 36};
constexpr Rgb kWood{112, 80, 54};
constexpr Rgb kWoodLight{142, 106, 74};
constexpr Rgb kBrassDark{124, 94, 42};
constexpr Rgb kBrass{190, 154, 78};
constexpr Rgb kBrassLight{232, 204, 134};
constexpr Rgb kInk{36, 26, 18};
constexpr Rgb kWaterDeep{22, 56, 102};
constexpr Rgb kWaterShallow{84, 148, 196};
constexpr Rgb kLand{126, 122, 90};
constexpr Rgb kShore{178, 162, 116};
// The sounder's water (game/screens/depthsounder.cpp), under its icons.
constexpr Rgb kSounderWater{0, 0, 40};
constexpr Rgb kTargetFish{232, 196, 90};
constexpr Rgb kOtherFish{150, 196, 174};
constexpr Rgb kLampLit{236, 52, 36};
constexpr Rgb kLampDark{92, 24, 20};

constexpr int32_t kMapWidth = 640;
constexpr int32_t kMapHeight = 480;
constexpr float kMapDeepest = 10.0f;  // world units below the water drawn darkest

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto mix = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
  return Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

ArtFrame Blank(int32_t width, int32_t height, const Rgb& c) {
  ArtFrame f;
  f.width = width;
  f.height = height;
  f.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < f.rgb.size(); i += 3) {
    f.rgb[i] = c.r;
    f.rgb[i + 1] = c.g;
    f.rgb[i + 2] = c.b;
  }
  return f;
}

void Put(ArtFrame& f, int32_t x, int32_t y, const Rgb& c) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return;
  uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void FillRect(ArtFrame& f, int32_t x, int32_t y, int32_t w, int32_t h, const Rgb& c) {
  for (int32_t j = y; j < y + h; ++j)
    for (int32_t i = x; i < x + w; ++i) Put(f, i, j, c);
}

// A soft bevel: `width` rings, light on the top and left, dark on the bottom and right.
void Bevel(ArtFrame& f, int32_t width, const Rgb& light, const Rgb& dark) {
  for (int32_t k = 0; k < width; ++k) {
    const float fade = static_cast<float>(k) / static_cast<float>(width);
    const Rgb l = Mix(light, Rgb{0, 0, 0}, fade * 0.25f), d = Mix(dark, Rgb{0, 0, 0}, 0.25f - fade * 0.25f);
    for (int32_t x = k; x < f.width - k; ++x) {
      Put(f, x, k, l);
      Put(f, x, f.height - 1 - k, d);
    }
    for (int32_t y = k; y < f.height - k; ++y) {
      Put(f, k, y, l);
      Put(f, f.width - 1 - k, y, d);
    }
  }
}

void FillEllipse(ArtFrame& f, float cx, float cy, float rx, float ry, const Rgb& c) {
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1.0f) Put(f, x, y, c);
    }
}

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

// Wood with a grain of slow waves, across the frame.
void Wood(ArtFrame& f, uint32_t seed) {
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const float wave = std::sin(static_cast<float>(x) * 0.045f + static_cast<float>(seed)) * 2.0f;
      const float grain = std::sin((static_cast<float>(y) + wave) * 1.7f) * 0.5f + 0.5f;
      Put(f, x, y, Mix(kWood, grain > 0.8f ? kWoodDark : kWoodLight, grain > 0.8f ? 0.6f : grain * 0.35f));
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

// The frames a WriteArtTable call hands to its loader.
const std::vector<ArtFrame>*& PendingFrames() {
  static const std::vector<ArtFrame>* frames = nullptr;
  return frames;
}

constexpr const char* kArtExtension = ".artframes";

class ArtFrameLoader : public TBBitmapLoader {
 public:
  ~ArtFrameLoader() override { ArtFrameLoader::FreeImage(); }
  bool IsOpen() override { return frames_ != nullptr; }
  bool Open(const char*, uint32_t) override {
    frames_ = PendingFrames();
    if (frames_ == nullptr) return false;
    frameCount = static_cast<uint32_t>(frames_->size());
    image.format = TBPF_888;
    image.bytesPerPixel = 3;
    return true;
  }
  void Close() override { frames_ = nullptr; }
  bool LoadFrame(uint32_t n) override {
    if (frames_ == nullptr || n >= frameCount) return false;
    FreeImage();
    const ArtFrame& f = (*frames_)[n];
    const int32_t pitch = TBBitmapRowPitch(f.width, 3);
    image.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * f.height + 1, 1));
    if (image.pixels == nullptr) return false;
    // The Toolbox's 888 pixels lie red first, as the frame's do: rows are padded to the pitch.
    for (int32_t y = 0; y < f.height; ++y)
      std::memcpy(image.pixels + static_cast<size_t>(y) * pitch, &f.rgb[static_cast<size_t>(y) * f.width * 3],
                  static_cast<size_t>(f.width) * 3);
    image.width = f.width;
    image.height = f.height;
    image.pitch = pitch;
    return true;
  }
  void FreeImage() override {
    std::free(image.pixels);
    image.pixels = nullptr;
  }

 private:
  const std::vector<ArtFrame>* frames_ = nullptr;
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

bool WriteArtTable(const std::string& file, const std::vector<ArtFrame>& frames, std::string& error) {
  for (const ArtFrame& f : frames)
    if (f.width <= 0 || f.height <= 0 || f.rgb.size() != static_cast<size_t>(f.width) * f.height * 3) {
      error = file + ": a frame of the wrong size";
      return false;
    }
  TBInstallBitmapLoaders();
  TBRegisterBitmapLoader(kArtExtension, MakeArtFrameLoader);
  PendingFrames() = &frames;
  TBBitmapTable* table = TBBitmapTable::Open((file + kArtExtension).c_str(), TBTABLE_LOAD_ALL);
  const bool saved = table != nullptr && table->Save(file.c_str());
  if (table != nullptr) table->Remove();
  PendingFrames() = nullptr;
  if (!saved) error = "cannot write " + file;
  return saved;
}

bool WriteLakeMapPictures(const std::string& folder, const LakeBuildParams& params, std::string& error) {
  return WriteArtTable((fs::path(folder) / "LakeMap.tbb").string(), {LakeMapFrame(params)}, error) &&
         WriteArtTable((fs::path(folder) / "LakeMask.tbb").string(), {LakeMaskFrame(params)}, error);
}
