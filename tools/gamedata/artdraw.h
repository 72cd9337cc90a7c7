// The drawing primitives and the colours of the data set's art, drawn by code in one look: water
// blues, weathered wood and brass, soft bevels, flat shapes. Frames are 24-bit (ArtFrame,
// controlsart.h); nothing here reads a clock or an unseeded random: a seed comes from a name.
#pragma once

#include <cstdint>
#include <string>

#include "tools/gamedata/controlsart.h"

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
constexpr Rgb kWaterNight{12, 30, 58};
constexpr Rgb kWaterDeep{22, 56, 102};
constexpr Rgb kWaterMid{42, 98, 150};
constexpr Rgb kWaterShallow{84, 148, 196};
constexpr Rgb kFoam{214, 232, 240};
constexpr Rgb kSand{226, 212, 174};
constexpr Rgb kSandDark{184, 164, 120};
constexpr Rgb kLand{126, 122, 90};
constexpr Rgb kShore{178, 162, 116};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// A value in [0, 1) from the seed and two coordinates.
float ArtNoise(uint32_t seed, int32_t x, int32_t y);

Rgb Mix(const Rgb& a, const Rgb& b, float t);
ArtFrame Blank(int32_t width, int32_t height, const Rgb& c);
Rgb Get(const ArtFrame& f, int32_t x, int32_t y);
void Put(ArtFrame& f, int32_t x, int32_t y, const Rgb& c);
void FillRect(ArtFrame& f, int32_t x, int32_t y, int32_t w, int32_t h, const Rgb& c);
// A soft bevel: `width` rings, light on the top and left, dark on the bottom and right.
void Bevel(ArtFrame& f, int32_t width, const Rgb& light, const Rgb& dark);
void FillEllipse(ArtFrame& f, float cx, float cy, float rx, float ry, const Rgb& c);
// Wood with a grain of slow waves, across the frame.
void Wood(ArtFrame& f, uint32_t seed);
// Cuts the rectangle (x, y, w, h) out of the frame.
ArtFrame Crop(const ArtFrame& f, int32_t x, int32_t y, int32_t w, int32_t h);
// Fills the polygon (x, y pairs, closed by itself) by the even-odd rule at pixel centres.
void FillPolygon(ArtFrame& f, const float* xy, int32_t points, const Rgb& c);
