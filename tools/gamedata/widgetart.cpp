/*
 * Draws the widgets' shared art in code. Each frame is a box filled pixel by pixel by a painter
 * function (Paint). Most painters key on the pixel's ring depth from RingOf, so rims, bevels and
 * faces follow the box's edges, while Ripple and WoodGrain add water and wood textures seeded from
 * hashes of the table names. Boxes drawn whole are cut into nine pieces (NinePieces) or three
 * (StripPieces) so the game can stretch them, and the public functions gather the pieces in the
 * frame order each table keeps. The two Write functions build animation files that point at those
 * images by index, so ScrollBarImages' and CloseButtonImages' order must stay in step with them.
 */
#include "tools/gamedata/widgetart.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "toolbox/tbdetmath.h"
#include "tools/animwrite/animwrite.h"
#include "tools/gamedata/artdraw.h"

namespace {

// A full turn in radians, so a sine of kTau * u repeats once per unit of u.
constexpr float kTau = 6.2831853f;
// The file version both anim writers pass to AnimwriteFile.
constexpr int16_t kAnimVersion = 1005;

// A painter of a whole box: the colour at (x, y) of a box w x h.
using BoxPainter = std::function<Rgb(int32_t x, int32_t y, int32_t w, int32_t h)>;

// Starts from a black blank of w x h and asks the painter for every pixel, top row first; the
// painter gets the box's size so it can find the edges itself.
ArtFrame Paint(int32_t w, int32_t h, const BoxPainter& paint) {
  ArtFrame f = Blank(w, h, kBlack);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) Put(f, x, y, paint(x, y, w, h));
  return f;
}

// DrawBox's nine pieces cut from a box drawn whole with corners cw x ch: the edges and the centre
// are what lies between, so a painter periodic in the middle's size tiles without a seam.
std::vector<ArtFrame> NinePieces(const ArtFrame& whole, int32_t cw, int32_t ch) {
  // mw and mh are the middle's size, so the whole must be wider and taller than twice the corner.
  // Example: a 56-square border with corner 12 gives xs {0, 12, 44} and ws {12, 32, 12}.
  const int32_t mw = whole.width - 2 * cw, mh = whole.height - 2 * ch;
  const int32_t xs[3] = {0, cw, cw + mw}, ws[3] = {cw, mw, cw};
  const int32_t ys[3] = {0, ch, ch + mh}, hs[3] = {ch, mh, ch};
  std::vector<ArtFrame> pieces;
  // Row by row, left to right, so the pieces come out 0 to 8 in DrawBox's order: top-left, top,
  // top-right, left, centre, right, bottom-left, bottom, bottom-right.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) pieces.push_back(Crop(whole, xs[col], ys[row], ws[col], hs[row]));
  return pieces;
}

// Ripples on water, periodic in `period` both ways.
float Ripple(uint32_t seed, int32_t x, int32_t y, int32_t period) {
  // u and v count periods; every sine below has whole-number frequencies in u and v, so the sum
  // repeats exactly every `period` pixels both ways.
  const float u = static_cast<float>(x) / static_cast<float>(period), v = static_cast<float>(y) / static_cast<float>(period);
  // The seed only shifts the phase, by 0 to 6.27 radians, which gives each table its own pattern.
  const float phase = static_cast<float>(seed % 628u) * 0.01f;
  // The amplitudes add up to 0.5, so the result stays within 0 to 1 around 0.5.
  return 0.5f + 0.22f * detmath::SinF(kTau * (u + 2.0f * v) + phase) + 0.18f * detmath::SinF(kTau * (3.0f * v - u) + 2.0f * phase) +
         0.1f * detmath::SinF(kTau * (2.0f * u + 5.0f * v));
}

// Weathered wood, its grain along x, periodic in `period` both ways.
Rgb WoodGrain(uint32_t seed, int32_t x, int32_t y, int32_t period, const Rgb& base) {
  const float u = static_cast<float>(x) / static_cast<float>(period), v = static_cast<float>(y) / static_cast<float>(period);
  const float phase = static_cast<float>(seed % 628u) * 0.01f;
  const float wave = 0.35f * detmath::SinF(kTau * u + phase) + 0.15f * detmath::SinF(kTau * 2.0f * u + 2.0f * phase);
  // Thin bands across y, bent by the slow wave along x; where grain passes 0.86 the pixel is drawn
  // as a dark grain line.
  const float grain = 0.5f + 0.5f * detmath::SinF(kTau * (static_cast<float>(period) / 6.0f) * (v + wave / 6.0f));
  const float knot = 0.5f + 0.5f * detmath::SinF(kTau * (v * 2.0f + wave));
  // The knot term lightens the base by up to a quarter in broad swells.
  Rgb c = Mix(base, kWoodLight, 0.25f * knot);
  if (grain > 0.86f) c = Mix(c, kWoodDark, 0.55f);
  // The noise's coordinates are wrapped into 0 to period - 1, negative x or y included, before the
  // small darkening.
  return Mix(c, kWoodDark, 0.12f * ArtNoise(seed, ((x % period) + period) % period, ((y % period) + period) % period));
}

// Which ring of the box a pixel lies in (0 the outermost) and whether its nearest side is the top
// or the left (lit) rather than the bottom or the right.
struct Ring {
  int32_t depth;
  bool lit;
};
// depth is the distance to the nearest edge, and ties count as lit. Example: (3, 40) in a 56 x 56
// box has left 3, top 40, right 52, bottom 15, so depth 3 and lit.
Ring RingOf(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t left = x, top = y, right = w - 1 - x, bottom = h - 1 - y;
  const int32_t d = std::min(std::min(left, top), std::min(right, bottom));
  return Ring{d, std::min(left, top) <= std::min(right, bottom)};
}

// Lit pixels blend towards white and unlit ones towards black; passing !lit turns a raised bevel
// into a sunken one.
Rgb Shade(const Rgb& c, bool lit, float amount) { return lit ? Mix(c, kWhite, amount) : Mix(c, kBlack, amount); }

// ---- the user buttons' borders ----

constexpr int32_t kBorderTile = 32;

// Paints one border style whole and cuts it into nine pieces. In every style the corner size is at
// least the rim's depth, so the rim lies in the corners and edges and the centre piece holds only
// the fill.
std::vector<ArtFrame> BorderStyle(int style) {
  // Each style gets its own seed, so styles that share a texture still differ.
  const uint32_t seed = detmath::NameHash32("GKUserBorders.tbb") + static_cast<uint32_t>(style);
  struct Style {
    int32_t corner;
    BoxPainter paint;
  };
  // Mostly the deep colour with a faint tint that rises with the ripple; crests above 0.86 are
  // mixed halfway towards the light colour.
  const auto water = [seed](int32_t x, int32_t y, const Rgb& deep, const Rgb& light) {
    const float r = Ripple(seed, x, y, kBorderTile);
    return Mix(deep, light, r > 0.86f ? 0.55f : r * 0.18f);
  };
  Style s;
  switch (style) {
    case 0:  // open water, no rim
      s = {4, [&](int32_t x, int32_t y, int32_t, int32_t) { return water(x, y, kWaterNight, kWaterDeep); }};
      break;
    // Depths: 0 an ink outline, 1 to 8 wood with a bevel on rings 1 and 2, 9 and 10 a brass line,
    // 11 a dark shadow, then water from 12, which is just where the 12-pixel corner ends.
    case 1:  // the dialog: a wood frame, a brass line, a deep-water panel
      s = {12, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
             const Ring r = RingOf(x, y, w, h);
             if (r.depth == 0) return kInk;
             if (r.depth < 9) {
               const Rgb wood = WoodGrain(seed, x, y, kBorderTile, kWood);
               return r.depth <= 2 ? Shade(wood, r.lit, 0.22f) : wood;
             }
             // The brass line's lit side takes the dark brass, so the line looks cut in.
             if (r.depth == 9) return r.lit ? kBrassDark : kBrassLight;
             if (r.depth == 10) return kBrass;
             if (r.depth == 11) return Mix(kWaterNight, kBlack, 0.3f);
             return water(x, y, kWaterNight, kWaterDeep);
           }};
      break;
    case 2:  // an inset well
      s = {4, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
             const Ring r = RingOf(x, y, w, h);
             if (r.depth == 0) return r.lit ? kBrassDark : kBrassLight;
             if (r.depth < 3) return Shade(kWaterNight, !r.lit, r.depth == 1 ? 0.45f : 0.25f);
             return Mix(kWaterNight, kBlack, 0.2f);
           }};
      break;
    case 3:  // a brass plate round wood
      s = {6, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
             const Ring r = RingOf(x, y, w, h);
             // A bevel that fades inwards: amount 0.6 at depth 0, falling by 0.12 a ring to 0.12
             // at depth 4.
             if (r.depth < 5) return Shade(kBrass, r.lit, 0.12f * static_cast<float>(5 - r.depth));
             if (r.depth == 5) return kBrassDark;
             return WoodGrain(seed, x, y, kBorderTile, kWood);
           }};
      break;
    case 4:  // a thin rule round mid water
      s = {3, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
             const Ring r = RingOf(x, y, w, h);
             if (r.depth == 0) return kWaterShallow;
             if (r.depth == 1) return kWaterDeep;
             return water(x, y, kWaterDeep, kWaterMid);
           }};
      break;
    case 5:  // a wooden plank
      s = {4, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
             const Ring r = RingOf(x, y, w, h);
             const Rgb wood = WoodGrain(seed, x, y, kBorderTile, kWoodLight);
             return r.depth < 2 ? Shade(wood, r.lit, 0.3f) : wood;
           }};
      break;
    default:  // a sand card in a wood rim
      s = {6, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
             const Ring r = RingOf(x, y, w, h);
             // Only rings 0 and 1 of the wood rim are shaded; depths 2 to 4 get amount 0.
             if (r.depth < 5) return Shade(WoodGrain(seed, x, y, kBorderTile, kWood), r.lit, r.depth < 2 ? 0.25f : 0.0f);
             if (r.depth == 5) return kWoodDark;
             return Mix(kSand, kSandDark, 0.35f * ArtNoise(seed, x % kBorderTile, y % kBorderTile));
           }};
      break;
  }
  // The middle is one kBorderTile, so a box is two corners plus 32 on each side, e.g. 56 for style
  // 1 and 38 for style 4.
  const int32_t side = 2 * s.corner + kBorderTile;
  return NinePieces(Paint(side, side, s.paint), s.corner, s.corner);
}

// ---- push buttons ----

constexpr int32_t kButtonHeight = 33;
constexpr int32_t kButtonCorner = 6;
constexpr int32_t kButtonTile = 16;

enum class ButtonState { Normal, Over, Pressed };

std::vector<ArtFrame> PushLook(int look, ButtonState state) {
  // Each look has its own seed, and all three states of a look share it, so the texture stays in
  // place when the state changes.
  const uint32_t seed = detmath::NameHash32(look == 0 ? "GKPushButton1.tbb" : "GKPushButton2.tbb");
  const bool pressed = state == ButtonState::Pressed, over = state == ButtonState::Over;
  // Captures by value. The rim (depths 1 and 2) bevels outwards normally and inwards when pressed.
  const BoxPainter paint = [=](int32_t x, int32_t y, int32_t w, int32_t h) {
    const Ring r = RingOf(x, y, w, h);
    if (r.depth == 0) return kInk;
    const Rgb rim = over ? kBrassLight : kBrass;
    if (r.depth == 1 || r.depth == 2) return Shade(rim, pressed ? !r.lit : r.lit, r.depth == 1 ? 0.3f : 0.1f);
    // The face: lit from above, darker when pressed.
    const float fall = static_cast<float>(y - 3) / static_cast<float>(h - 6);
    Rgb face = look == 0 ? WoodGrain(seed, x, y, kButtonTile, kWood)
                         : Mix(kWaterMid, kWaterDeep, 0.15f + 0.1f * Ripple(seed, x, y, kButtonTile));
    face = Mix(face, fall < 0.5f ? kWhite : kBlack, std::fabs(fall - 0.5f) * (pressed ? 0.1f : 0.3f));
    if (over) face = Mix(face, kBrassLight, 0.18f);
    if (pressed) face = Mix(face, kBlack, 0.25f);
    if (r.depth == 3) face = Shade(face, pressed ? !r.lit : r.lit, 0.2f);
    return face;
  };
  // The box is 28 x 33 with 6-pixel corners, which leaves a 16 x 21 middle.
  return NinePieces(Paint(2 * kButtonCorner + kButtonTile, kButtonHeight, paint), kButtonCorner, kButtonCorner);
}

// ---- strips: edit fields and selectors ----

constexpr int32_t kStripEnd = 8;
constexpr int32_t kStripTile = 16;

// A field's colour at (x, y) of a strip w x h: a rim round a flat field.
Rgb Field(int look, uint32_t seed, int32_t x, int32_t y, int32_t w, int32_t h, bool active) {
  // Look 0: ink, a sunken brass line, a dark ring, then water, deeper blue when active. Any other
  // look: a sunken wood rim, a dark sand line, then sand, paler when active, with noise that
  // repeats every kStripTile across x only.
  const Ring r = RingOf(x, y, w, h);
  if (look == 0) {
    if (r.depth == 0) return kInk;
    if (r.depth == 1) return r.lit ? kBrassDark : kBrassLight;
    if (r.depth == 2) return Mix(kWaterNight, kBlack, 0.35f);
    const Rgb base = active ? kWaterDeep : kWaterNight;
    return Mix(base, kWaterMid, 0.12f * Ripple(seed, x, y, kStripTile));
  }
  if (r.depth == 0) return kInk;
  if (r.depth < 3) return Shade(WoodGrain(seed, x, y, kStripTile, kWood), !r.lit, 0.2f);
  if (r.depth == 3) return kSandDark;
  const Rgb base = active ? Mix(kSand, kWhite, 0.35f) : kSand;
  return Mix(base, kSandDark, 0.2f * ArtNoise(seed, x % kStripTile, y));
}

// A strip drawn whole (end, tile, end) and cut in three.
std::vector<ArtFrame> StripPieces(int32_t height, const BoxPainter& paint) {
  // 32 wide (an 8-pixel end, a 16-pixel middle and an 8-pixel end), cut left to right.
  const ArtFrame whole = Paint(2 * kStripEnd + kStripTile, height, paint);
  return {Crop(whole, 0, 0, kStripEnd, height), Crop(whole, kStripEnd, 0, kStripTile, height),
          Crop(whole, kStripEnd + kStripTile, 0, kStripEnd, height)};
}

constexpr int32_t kArrowWidth = 24;

// An arrow button as high as the bar: a brass knob with a flat triangle pointing left or right.
ArtFrame Arrow(int look, int32_t height, bool right, ButtonState state) {
  const bool pressed = state == ButtonState::Pressed, over = state == ButtonState::Over;
  // Shares its seed with SelectorStripFrames, so in look 1 the arrows and the strip use the same
  // wood texture.
  const uint32_t seed = detmath::NameHash32(look == 0 ? "GKSelector1.tbb" : "GKSelector2.tbb");
  ArtFrame f = Paint(kArrowWidth, height, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    const Ring r = RingOf(x, y, w, h);
    if (r.depth == 0) return kInk;
    Rgb face = look == 0 ? Mix(kWaterMid, kWaterDeep, 0.3f) : WoodGrain(seed, x, y, kStripTile, kWood);
    if (over) face = Mix(face, kBrassLight, 0.25f);
    if (pressed) face = Mix(face, kBlack, 0.3f);
    // Bevel amount 0.3 at depth 1 and 0.15 at depth 2, reversed when pressed.
    return r.depth < 3 ? Shade(face, pressed ? !r.lit : r.lit, 0.3f / static_cast<float>(r.depth)) : face;
  });
  // The triangle, centred, with a dark edge under it.
  const float cx = static_cast<float>(kArrowWidth) * 0.5f + (pressed ? 1.0f : 0.0f);
  const float cy = static_cast<float>(height) * 0.5f + (pressed ? 1.0f : 0.0f);
  // The half-height is 0.26 of the bar's height (6.76 for 26). t runs from 0 at the base, 0.8 half
  // behind the centre, to 1 at the tip, 0.8 half ahead, and the allowed |py| shrinks linearly to
  // 0. Pressed moves the centre one pixel right and down.
  const float half = static_cast<float>(height) * 0.26f;
  const Rgb ink = over ? kWhite : kBrassLight;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < kArrowWidth; ++x) {
      const float px = static_cast<float>(x) + 0.5f - cx, py = static_cast<float>(y) + 0.5f - cy;
      const float along = right ? px : -px;  // towards the tip
      const float t = (along + half * 0.8f) / (half * 1.6f);
      // A pixel inside takes the light ink. Otherwise a copy one pixel lower, half a pixel wider
      // and reaching slightly past the tip (t up to 1.06) takes the dark ink, which shows as a
      // shadow under the triangle.
      if (t >= 0.0f && t <= 1.0f && std::fabs(py) <= (1.0f - t) * half) Put(f, x, y, ink);
      else if (t >= 0.0f && t <= 1.06f && std::fabs(py - 1.0f) <= (1.0f - t) * half + 0.5f) Put(f, x, y, kInk);
    }
  return f;
}

}  // namespace

// Seven styles of nine pieces, so style s's piece p is frame 9s + p, 63 frames in all; style 6
// comes from BorderStyle's default case.
std::vector<ArtFrame> UserBorderFrames() {
  std::vector<ArtFrame> frames;
  for (int style = 0; style < 7; ++style)
    for (ArtFrame& f : BorderStyle(style)) frames.push_back(std::move(f));
  return frames;
}

// The nine pieces of normal, over and pressed in that order, 27 frames; look 0 is wood and any
// other look is water.
std::vector<ArtFrame> PushBoxFrames(int look) {
  std::vector<ArtFrame> frames;
  for (ButtonState s : {ButtonState::Normal, ButtonState::Over, ButtonState::Pressed})
    for (ArtFrame& f : PushLook(look, s)) frames.push_back(std::move(f));
  return frames;
}

std::vector<ArtFrame> EditStripFrames(int look) {
  // Edit fields always use the inactive colours; only the selector has an active look.
  const uint32_t seed = detmath::NameHash32(look == 0 ? "GKEditButton1.tbb" : "GKEditButton2.tbb");
  return StripPieces(kButtonHeight, [=](int32_t x, int32_t y, int32_t w, int32_t h) {
    return Field(look, seed, x, y, w, h, false);
  });
}

// The 14 frames in the header's order: 0 the normal left arrow, kept for the arrows' size; 1 to 3
// the inactive strip; 4 that size frame again; 5 to 7 the active strip; then a left and a right
// arrow for normal, over and pressed (8 to 13).
std::vector<ArtFrame> SelectorStripFrames(int look) {
  // The looks' heights (game/screens/gkselectorbutton.cpp): 26 and 33.
  const int32_t height = look == 0 ? 26 : 33;
  const uint32_t seed = detmath::NameHash32(look == 0 ? "GKSelector1.tbb" : "GKSelector2.tbb");
  std::vector<ArtFrame> frames;
  const ArtFrame size = Arrow(look, height, false, ButtonState::Normal);
  frames.push_back(size);
  for (bool active : {false, true}) {
    for (ArtFrame& f : StripPieces(height, [=](int32_t x, int32_t y, int32_t w, int32_t h) {
           return Field(look, seed, x, y, w, h, active);
         }))
      frames.push_back(std::move(f));
    if (!active) frames.push_back(size);  // frame 4, which no look draws
  }
  for (ButtonState s : {ButtonState::Normal, ButtonState::Over, ButtonState::Pressed})
    for (bool right : {false, true}) frames.push_back(Arrow(look, height, right, s));
  return frames;
}

namespace {

constexpr int32_t kBarWidth = 23;  // GKSCROLLBAR_WIDTH
constexpr int32_t kBarArrowHeight = 20;
constexpr int32_t kThumbWidth = 17, kThumbHeight = 26;

// 23 x 20 and as wide as the bar; lit mixes the face halfway to light brass.
ArtFrame BarArrow(bool down, bool lit) {
  ArtFrame f = Paint(kBarWidth, kBarArrowHeight, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    const Ring r = RingOf(x, y, w, h);
    if (r.depth == 0) return kInk;
    const Rgb face = lit ? Mix(kBrass, kBrassLight, 0.5f) : kBrass;
    return r.depth < 3 ? Shade(face, r.lit, 0.3f / static_cast<float>(r.depth)) : face;
  });
  const float cx = static_cast<float>(kBarWidth) * 0.5f, cy = static_cast<float>(kBarArrowHeight) * 0.5f;
  for (int32_t y = 0; y < kBarArrowHeight; ++y)
    for (int32_t x = 0; x < kBarWidth; ++x) {
      const float px = static_cast<float>(x) + 0.5f - cx, py = static_cast<float>(y) + 0.5f - cy;
      // The triangle spans py from -4 to 4 and is 12 pixels wide at its base; it points up for the
      // decrease arrow and down for the increase arrow.
      const float t = ((down ? py : -py) + 4.0f) / 8.0f;  // 0 at the base, 1 at the tip
      if (t >= 0.0f && t <= 1.0f && std::fabs(px) <= (1.0f - t) * 6.0f) Put(f, x, y, kInk);
    }
  return f;
}

// The track: a channel of deep water between brass lips; its pieces are cut from one drawing.
std::vector<ArtFrame> TrackPieces() {
  // Drawn 23 x 20: 6-row ends round an 8-row middle. The ripples repeat every 8 pixels, so the
  // middle piece tiles down the track.
  constexpr int32_t kEnd = 6, kMiddle = 8;
  const uint32_t seed = detmath::NameHash32("GKScrollBar.tbb");
  const ArtFrame whole = Paint(kBarWidth, 2 * kEnd + kMiddle, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    const int32_t side = std::min(x, w - 1 - x);
    const int32_t end = std::min(y, h - 1 - y);
    if (side == 0 || end == 0) return kInk;
    // Two-pixel lips on each side, darker on the left half.
    if (side < 3) return x < w / 2 ? kBrassDark : kBrass;
    // Rows 1 and 2 from either end darken the channel's ends; the middle piece's rows (6 to 13)
    // never reach this case.
    if (end < 3) return Mix(kWaterNight, kBlack, 0.4f);
    return Mix(kWaterNight, kWaterDeep, 0.4f * Ripple(seed, x, y, kMiddle));
  });
  return {Crop(whole, 0, 0, kBarWidth, kEnd), Crop(whole, 0, kEnd, kBarWidth, kMiddle),
          Crop(whole, 0, kEnd + kMiddle, kBarWidth, kEnd)};
}

ArtFrame Thumb(bool lit) {
  ArtFrame f = Paint(kThumbWidth, kThumbHeight, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    const Ring r = RingOf(x, y, w, h);
    if (r.depth == 0) return kInk;
    const Rgb face = lit ? kBrassLight : kBrass;
    if (r.depth < 3) return Shade(face, r.lit, 0.35f / static_cast<float>(r.depth));
    // Three grip lines across the middle.
    const int32_t mid = h / 2;
    // With h 26, mid is 13: dark grip lines on rows 9, 13 and 17 from x 4 to 12, each with a light
    // line just below it.
    if (x > 3 && x < w - 4 && (y == mid - 4 || y == mid || y == mid + 4)) return kBrassDark;
    if (x > 3 && x < w - 4 && (y == mid - 3 || y == mid + 1 || y == mid + 5)) return kBrassLight;
    return face;
  });
  return f;
}

}  // namespace

// WriteScrollBarAnim refers to these by index: 0 the decrease arrow, 1 to 3 the track, 4 the
// increase arrow, 5 and 6 the lit arrows, 7 the lit thumb, 8 to 11 one-pixel spares, 12 the normal
// thumb.
std::vector<ArtFrame> ScrollBarImages() {
  std::vector<ArtFrame> images;
  images.push_back(BarArrow(false, false));
  for (ArtFrame& f : TrackPieces()) images.push_back(std::move(f));
  images.push_back(BarArrow(true, false));
  images.push_back(BarArrow(false, true));
  images.push_back(BarArrow(true, true));
  images.push_back(Thumb(true));
  for (int spare = 8; spare < 12; ++spare) images.push_back(Blank(1, 1, kInk));
  images.push_back(Thumb(false));
  return images;
}

bool WriteScrollBarAnim(const std::string& path, std::string& error) {
  const std::vector<ArtFrame> images = ScrollBarImages();
  AnimwriteAnim anim;
  anim.width = kBarWidth;
  anim.height = 150;
  // Slot 1 names the table that the image commands below draw from.
  anim.tables[1] = "GKScrollBar.tbb";
  // Normal and pointer-over frames of each part; the track keeps its look under the pointer.
  for (uint32_t image : {0u, 5u, 1u, 1u, 2u, 2u, 3u, 3u, 4u, 6u, 12u, 7u}) {
    // Records come in pairs, normal then pointer over: 0 and 1 the decrease arrow, 2 to 7 the
    // track's top, middle and bottom each twice, 8 and 9 the increase arrow, 10 and 11 the thumb
    // (images 12 then 7). Each record takes its image's size.
    const ArtFrame& f = images[image];
    AnimwriteRecord r{0, 0, static_cast<uint16_t>(f.width), static_cast<uint16_t>(f.height), {}};
    animcmd::Image(r, 1, static_cast<int16_t>(image), 0, 0, 0);
    anim.records.push_back(r);
  }
  // First record and tag: tag 1 from record 0, 2 from 2, 5 from 8, 6 from 10, matching the parts
  // the header lists.
  anim.tags = {{0, 1}, {2, 2}, {8, 5}, {10, 6}};
  return AnimwriteFile(anim, path, kAnimVersion, error);
}

std::vector<ArtFrame> CloseButtonImages() {
  constexpr int32_t kSize = 16;
  std::vector<ArtFrame> frames;
  // Pressed darkens the face and reverses the one-pixel bevel.
  for (ButtonState s : {ButtonState::Normal, ButtonState::Over, ButtonState::Pressed}) {
    const bool pressed = s == ButtonState::Pressed;
    ArtFrame f = Paint(kSize, kSize, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
      const Ring r = RingOf(x, y, w, h);
      if (r.depth == 0) return kInk;
      const Rgb face = s == ButtonState::Over ? kBrassLight : pressed ? kBrassDark : kBrass;
      return r.depth == 1 ? Shade(face, pressed ? !r.lit : r.lit, 0.3f) : face;
    });
    // The cross.
    const int32_t shift = pressed ? 1 : 0;
    // Two diagonals, two pixels thick, over rows 4 to 11; i 4 sets (4, 4), (5, 4), (11, 4) and
    // (10, 4). Pressed moves the cross one pixel right and down, and its furthest pixel, (13, 12),
    // stays inside the 16 square.
    for (int32_t i = 4; i < kSize - 4; ++i) {
      for (int32_t t = 0; t < 2; ++t) {
        Put(f, i + t + shift, i + shift, kInk);
        Put(f, kSize - 1 - i - t + shift, i + shift, kInk);
      }
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

bool WriteCloseButtonAnim(const std::string& path, std::string& error) {
  AnimwriteAnim anim;
  anim.width = 16;
  anim.height = 16;
  anim.tables[1] = "CloseButton.tbb";
  // One record for each of images 0 to 2 of the table in slot 1, with tag 1 starting at record 0.
  for (int16_t image = 0; image < 3; ++image) {
    AnimwriteRecord r{0, 0, 16, 16, {}};
    animcmd::Image(r, 1, image, 0, 0, 0);
    anim.records.push_back(r);
  }
  anim.tags = {{0, 1}};
  return AnimwriteFile(anim, path, kAnimVersion, error);
}
