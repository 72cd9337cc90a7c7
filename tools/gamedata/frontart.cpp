/*
 * Draws the front end's 800 x 600 pictures into ArtFrames and writes them as picture animations.
 * Sky, Water and Dock paint in that order, each layer over the one before. BackdropFrame,
 * TitleFrame and CreditFrames stack these with the title band, the brass emblem, the boat and the
 * lure. Scattered detail takes its offsets from ArtNoise, seeded by a hash of a fixed file name
 * plus a small per-layer number. WritePictureAnim turns a list of frames into one record and one
 * tag entry per frame.
 */
#include "tools/gamedata/frontart.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "toolbox/tbdetmath.h"
#include "tools/animwrite/animwrite.h"
#include "tools/gamedata/artdraw.h"

namespace {

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;
constexpr int32_t kHorizon = 272;

constexpr Rgb kDuskTop{34, 40, 86};
constexpr Rgb kDuskLow{232, 164, 112};
constexpr Rgb kSun{250, 220, 160};
constexpr Rgb kHills{64, 64, 96};
constexpr Rgb kPines{26, 38, 46};
constexpr Rgb kWaterTop{82, 112, 156};
constexpr Rgb kWaterBottom{12, 32, 62};

// A colour of a ramp in flat steps: `steps` bands between a and b.
Rgb Band(const Rgb& a, const Rgb& b, float t, int32_t steps) {
  // With 14 steps, t 0 gives k 0 and t 0.999 gives floor(13.986)/13 = 1. So the first band is
  // exactly a and the last exactly b, and the clamp keeps t 1 from giving 14/13.
  const float k = std::floor(std::clamp(t, 0.0f, 0.999f) * static_cast<float>(steps)) / static_cast<float>(steps - 1);
  return Mix(a, b, k);
}

void Sky(ArtFrame& f) {
  for (int32_t y = 0; y < kHorizon; ++y) {
    const Rgb c = Band(kDuskTop, kDuskLow, static_cast<float>(y) / static_cast<float>(kHorizon), 14);
    FillRect(f, 0, y, f.width, 1, c);
  }
  FillEllipse(f, 560.0f, 250.0f, 42.0f, 42.0f, kSun);
  // Far hills, then the pines along the shore.
  for (int32_t x = 0; x < f.width; ++x) {
    const float u = static_cast<float>(x);
    // The two sine waves keep the ridge between rows 206 and 250, and each column is filled from
    // it down to the horizon.
    const int32_t ridge = static_cast<int32_t>(228.0f + 14.0f * detmath::SinF(u * 0.011f) + 8.0f * detmath::SinF(u * 0.027f + 1.3f));
    FillRect(f, x, ridge, 1, kHorizon - ridge, kHills);
  }
  const uint32_t seed = detmath::NameHash32("Background.tbb");
  for (int32_t tree = 0; tree < 70; ++tree) {
    const float cx = static_cast<float>(tree) * 11.6f + 8.0f * ArtNoise(seed, tree, 0);
    const float h = 16.0f + 20.0f * ArtNoise(seed, tree, 1);
    const float w = h * 0.32f;
    // A triangle from a tip h above the horizon to a base one row below it, 0.64 h wide.
    const float pine[] = {cx, static_cast<float>(kHorizon) - h, cx + w, static_cast<float>(kHorizon) + 1.0f,
                          cx - w, static_cast<float>(kHorizon) + 1.0f};
    FillPolygon(f, pine, 3, kPines);
  }
}

void Water(ArtFrame& f) {
  const uint32_t seed = detmath::NameHash32("Background.tbb") + 1;
  for (int32_t y = kHorizon; y < f.height; ++y) {
    const float t = static_cast<float>(y - kHorizon) / static_cast<float>(f.height - kHorizon);
    FillRect(f, 0, y, f.width, 1, Band(kWaterTop, kWaterBottom, t, 10));
  }
  // Ripples: short lighter dashes, longer and further apart towards the viewer; the sun's glitter
  // under it.
  for (int32_t row = 0; row < 40; ++row) {
    const float t = static_cast<float>(row) / 40.0f;
    // Squaring t crowds the rows near the horizon: row 0 lands at y 275, and row 39 (t 0.975)
    // lands at 275 + 306 = 581.
    const int32_t y = kHorizon + 3 + static_cast<int32_t>(t * t * static_cast<float>(f.height - kHorizon - 6));
    // Dashes grow from 6 pixels at the horizon to 45 at row 39.
    const int32_t dash = 6 + static_cast<int32_t>(t * 40.0f);
    // The row's band colour, read before any dash of this row is drawn.
    const Rgb base = Get(f, 0, y);
    for (int32_t x = static_cast<int32_t>(ArtNoise(seed, row, 0) * 60.0f); x < f.width;
         x += dash * 3 + static_cast<int32_t>(ArtNoise(seed, row, x) * 80.0f)) {
      const float fromSun = std::fabs(static_cast<float>(x + dash / 2) - 560.0f);
      // Glitter appears where the dash's middle lies near x 560, the sun's column. The allowed
      // distance widens from 30 at the horizon to 147 at row 39.
      const bool glitter = fromSun < 30.0f + t * 120.0f;
      FillRect(f, x, y, dash, 1 + static_cast<int32_t>(t * 2.0f), glitter ? kSun : Mix(base, kWaterTop, 0.5f));
    }
  }
}

// A weathered dock reaching in from the lower left: planks across two stringers, and posts.
void Dock(ArtFrame& f) {
  const uint32_t seed = detmath::NameHash32("Background.tbb") + 2;
  const float deck[] = {0.0f, 462.0f, 250.0f, 470.0f, 330.0f, 600.0f, 0.0f, 600.0f};
  FillPolygon(f, deck, 4, kWood);
  // Planks across the deck, nearer ones wider, each with a dark seam, a lit edge, a slow grain
  // and its ends staggered from the plank before.
  int32_t top = 462, plank = 0;
  while (top < f.height) {
    // t runs from 0 at the deck's top row 462 to 1 at row 600. Planks therefore grow from 6 to 18
    // rows tall, and their joints reach from x 250 to x 330.
    const float t = static_cast<float>(top - 462) / 138.0f;
    const int32_t height = 6 + static_cast<int32_t>(t * 12.0f);
    const int32_t right = static_cast<int32_t>(250.0f + 80.0f * t);
    // Even planks lean towards the light wood and odd ones towards the dark, by 25 to 50 percent.
    const Rgb tone = Mix(kWood, plank % 2 == 0 ? kWoodLight : kWoodDark, 0.25f + 0.25f * ArtNoise(seed, plank, 0));
    for (int32_t y = top; y < top + height && y < f.height; ++y) {
      // Rows are clipped to the line from (250, 462) to (330, 600), so the planks taper with the
      // deck.
      const int32_t edge = static_cast<int32_t>(250.0f + 80.0f * static_cast<float>(y - 462) / 138.0f);
      // The top row is a dark seam and the next a lit edge; after that, every third row is a
      // darker grain line.
      const Rgb row = y == top ? kWoodDark : y == top + 1 ? Mix(tone, kWoodLight, 0.5f)
                                                          : ((y - top) % 3 == 0 ? Mix(tone, kWoodDark, 0.3f) : tone);
      FillRect(f, 0, y, std::min(edge, f.width), 1, row);
    }
    // Joints fall every 180 pixels from a start between 60 and 180, so neighbouring planks' ends
    // do not line up.
    for (int32_t end = 60 + static_cast<int32_t>(ArtNoise(seed, plank, 1) * 120.0f); end < right; end += 180)
      FillRect(f, end, top, 1, height, kWoodDark);
    top += height;
    ++plank;
  }
  // Each post is x, top and width. It is drawn dark, with a lighter strip a third as wide two
  // pixels in, and a three-row brass cap one pixel wider on each side.
  const int32_t posts[][3] = {{236, 440, 12}, {300, 520, 18}};
  for (const auto& p : posts) {
    FillRect(f, p[0], p[1], p[2], kScreenHeight - p[1], kWoodDark);
    FillRect(f, p[0] + 2, p[1], p[2] / 3, kScreenHeight - p[1], kWood);
    FillRect(f, p[0] - 1, p[1], p[2] + 2, 3, kBrassDark);
  }
}

// The bass leaping: a body, a tail and a fin, turned by `angle` about (cx, cy), `size` long.
void Bass(ArtFrame& f, float cx, float cy, float size, float angle, const Rgb& body, const Rgb& belly) {
  const float c = detmath::CosF(angle), s = detmath::SinF(angle);
  // Rotates (u, v) by angle about the origin, scales it by size and moves it to (cx, cy). u runs
  // from the snout at -0.5 to the tail at 0.52.
  auto place = [&](float u, float v, float* out) {
    out[0] = cx + (u * c - v * s) * size;
    out[1] = cy + (u * s + v * c) * size;
  };
  float outline[2 * 16];
  // The body's outline from the snout round the back to the tail and back along the belly.
  const float shape[16][2] = {{-0.50f, 0.02f},  {-0.42f, -0.10f}, {-0.25f, -0.17f}, {0.00f, -0.19f},
                              {0.22f, -0.14f},  {0.32f, -0.06f},  {0.38f, -0.02f},  {0.52f, -0.16f},
                              {0.50f, 0.00f},   {0.52f, 0.16f},   {0.38f, 0.03f},   {0.30f, 0.09f},
                              {0.10f, 0.15f},   {-0.15f, 0.15f},  {-0.35f, 0.12f},  {-0.48f, 0.08f}};
  for (int32_t i = 0; i < 16; ++i) place(shape[i][0], shape[i][1], &outline[2 * i]);
  FillPolygon(f, outline, 16, body);
  float under[2 * 5];
  const float belly5[5][2] = {{-0.40f, 0.06f}, {-0.10f, 0.08f}, {0.25f, 0.05f}, {0.10f, 0.14f}, {-0.30f, 0.11f}};
  for (int32_t i = 0; i < 5; ++i) place(belly5[i][0], belly5[i][1], &under[2 * i]);
  FillPolygon(f, under, 5, belly);
  float fin[2 * 3];
  const float fin3[3][2] = {{-0.12f, -0.17f}, {0.05f, -0.30f}, {0.15f, -0.15f}};
  for (int32_t i = 0; i < 3; ++i) place(fin3[i][0], fin3[i][1], &fin[2 * i]);
  FillPolygon(f, fin, 3, body);
  float eye[2];
  place(-0.38f, -0.04f, eye);
  // The eye's radius is 2.5 percent of the length, which is 2.75 pixels for the title's 110-pixel
  // bass.
  FillEllipse(f, eye[0], eye[1], size * 0.025f, size * 0.025f, kInk);
}

// A brass ring round deep water, with the bass.
void Emblem(ArtFrame& f, float cx, float cy, float radius) {
  // Drawn in order: a shadow 3 pixels lower and 2 wider, then dark and light brass rings, then the
  // water disc at 0.83 of the radius.
  FillEllipse(f, cx, cy + 3.0f, radius + 2.0f, radius + 2.0f, kInk);
  FillEllipse(f, cx, cy, radius, radius, kBrassDark);
  FillEllipse(f, cx - 1.0f, cy - 1.0f, radius - 3.0f, radius - 3.0f, kBrass);
  FillEllipse(f, cx, cy, radius * 0.86f, radius * 0.86f, kBrassDark);
  FillEllipse(f, cx, cy, radius * 0.83f, radius * 0.83f, kWaterDeep);
  // Water rings under the fish.
  FillEllipse(f, cx, cy + radius * 0.5f, radius * 0.6f, radius * 0.12f, kWaterMid);
  FillEllipse(f, cx, cy + radius * 0.5f, radius * 0.45f, radius * 0.07f, kWaterDeep);
  Bass(f, cx, cy - radius * 0.05f, radius * 1.25f, -0.45f, kBrassLight, kSand);
}

}  // namespace

ArtFrame BackdropFrame() {
  ArtFrame f = Blank(kScreenWidth, kScreenHeight, kDuskTop);
  Sky(f);
  Water(f);
  Dock(f);
  return f;
}

ArtFrame TitleFrame() {
  ArtFrame f = Blank(kScreenWidth, kScreenHeight, kDuskTop);
  Sky(f);
  Water(f);
  // A dark band behind the title's text (y 220 to 300) keeps it readable.
  for (int32_t y = 214; y < 306; ++y)
    for (int32_t x = 120; x < 680; ++x) Put(f, x, y, Mix(Get(f, x, y), kWaterNight, 0.75f));
  FillRect(f, 120, 214, 560, 2, kBrass);
  FillRect(f, 120, 304, 560, 2, kBrassDark);
  Emblem(f, 400.0f, 112.0f, 88.0f);
  return f;
}

namespace {

// The credits' small drawings (256 x 160) drawn k times as large from (x0, y0) of the screen.
struct Scaled {
  // k scales the drawing and (x0, y0) is its top-left on the screen: k 3 from (16, 120) covers x
  // 16 to 784 and y 120 to 600.
  float k, x0, y0;
  float X(float x) const { return x0 + x * k; }
  float Y(float y) const { return y0 + y * k; }
  void Polygon(ArtFrame& f, std::initializer_list<float> xy, const Rgb& c) const {
    std::vector<float> at(xy);
    for (size_t i = 0; i < at.size(); i += 2) at[i] = X(at[i]), at[i + 1] = Y(at[i + 1]);
    FillPolygon(f, at.data(), static_cast<int32_t>(at.size() / 2), c);
  }
  void Rect(ArtFrame& f, float x, float y, float w, float h, const Rgb& c) const {
    FillRect(f, static_cast<int32_t>(X(x)), static_cast<int32_t>(Y(y)), static_cast<int32_t>(w * k), static_cast<int32_t>(h * k), c);
  }
  void Ellipse(ArtFrame& f, float cx, float cy, float rx, float ry, const Rgb& c) const {
    FillEllipse(f, X(cx), Y(cy), rx * k, ry * k, c);
  }
};

// Under the water: darker bands downwards, the light's shafts and a weedy bottom.
void Underwater(ArtFrame& f) {
  for (int32_t y = 0; y < f.height; ++y)
    FillRect(f, 0, y, f.width, 1, Band(kWaterMid, kWaterNight, static_cast<float>(y) / static_cast<float>(f.height), 10));
  const uint32_t seed = detmath::NameHash32("Credits.tbb");
  for (int32_t weed = 0; weed < 40; ++weed) {
    const float x = static_cast<float>(weed) * 20.5f + 10.0f * ArtNoise(seed, weed, 0);
    const float h = 60.0f + 90.0f * ArtNoise(seed, weed, 1);
    // A blade runs from a 10-pixel base on the bottom row to a tip swayed up to 4 pixels to either
    // side.
    const float blade[] = {x - 5.0f, 600.0f, x + 5.0f, 600.0f, x + 8.0f * (ArtNoise(seed, weed, 2) - 0.5f), 600.0f - h};
    FillPolygon(f, blade, 3, kHills);
  }
  FillRect(f, 0, 584, f.width, 16, kSandDark);
}

}  // namespace

std::vector<ArtFrame> CreditFrames() {
  std::vector<ArtFrame> frames;
  // The bass in its brass ring over the lake at dusk.
  ArtFrame bass = Blank(kScreenWidth, kScreenHeight, kDuskTop);
  Sky(bass);
  Water(bass);
  // Radius 210 fills most of the screen's height: the ring reaches from y 90 to y 510.
  Emblem(bass, 400.0f, 300.0f, 210.0f);
  frames.push_back(std::move(bass));
  // A boat on the lake, the angler's rod bent over the water.
  ArtFrame boat = Blank(kScreenWidth, kScreenHeight, kDuskTop);
  Sky(boat);
  Water(boat);
  const Scaled b{3.0f, 16.0f, 120.0f};
  b.Polygon(boat, {40.0f, 88.0f, 216.0f, 88.0f, 196.0f, 118.0f, 62.0f, 118.0f}, kWood);
  b.Rect(boat, 40.0f, 86.0f, 176.0f, 4.0f, kBrass);
  b.Rect(boat, 70.0f, 100.0f, 120.0f, 2.0f, kWoodDark);
  b.Polygon(boat, {196.0f, 70.0f, 214.0f, 70.0f, 212.0f, 112.0f, 200.0f, 112.0f}, kInk);
  b.Rect(boat, 96.0f, 60.0f, 4.0f, 28.0f, kWoodDark);
  // The line is 180 dots of 2 x 2 pixels from the rod's tip at (316, 300), rising one row per
  // three to the right, up to (495, 241).
  for (int32_t i = 0; i < 180; ++i) FillRect(boat, static_cast<int32_t>(b.X(100.0f)) + i, static_cast<int32_t>(b.Y(60.0f)) - i / 3, 2, 2, kBrassLight);
  frames.push_back(std::move(boat));
  // A crankbait under the water.
  ArtFrame lure = Blank(kScreenWidth, kScreenHeight, kWaterNight);
  Underwater(lure);
  const Scaled l{3.0f, 16.0f, 60.0f};
  l.Ellipse(lure, 128.0f, 80.0f, 70.0f, 26.0f, kBrassDark);
  l.Ellipse(lure, 126.0f, 77.0f, 66.0f, 22.0f, Rgb{206, 96, 52});
  l.Ellipse(lure, 126.0f, 88.0f, 56.0f, 10.0f, kSand);
  l.Ellipse(lure, 80.0f, 72.0f, 8.0f, 8.0f, kSand);
  l.Ellipse(lure, 80.0f, 72.0f, 4.0f, 4.0f, kInk);
  l.Polygon(lure, {56.0f, 80.0f, 30.0f, 100.0f, 40.0f, 108.0f, 62.0f, 90.0f}, kFoam);
  for (float hook : {110.0f, 170.0f})
    for (int32_t i = 0; i < 14; ++i) l.Rect(lure, hook + (i > 9 ? static_cast<float>(i - 9) : 0.0f), 104.0f + static_cast<float>(i), 1.0f, 1.0f, kBrassLight);
  frames.push_back(std::move(lure));
  return frames;
}

bool WritePictureAnim(const std::string& path, const std::string& table, const std::vector<ArtFrame>& frames,
                      std::string& error) {
  AnimwriteAnim anim;
  anim.tables[1] = table;
  for (size_t i = 0; i < frames.size(); ++i) {
    anim.width = static_cast<uint16_t>(std::max<int32_t>(anim.width, frames[i].width));
    anim.height = static_cast<uint16_t>(std::max<int32_t>(anim.height, frames[i].height));
    AnimwriteRecord r{0, 0, static_cast<uint16_t>(frames[i].width), static_cast<uint16_t>(frames[i].height), {}};
    // Record i shows picture i of the table held in slot 1, and its tag entry holds i and i + 1.
    animcmd::Image(r, 1, static_cast<int16_t>(i), 0, 0, 0);
    anim.records.push_back(r);
    anim.tags.emplace_back(static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1));
  }
  return AnimwriteFile(anim, path, 1005, error);
}
