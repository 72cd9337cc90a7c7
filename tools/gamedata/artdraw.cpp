/*
 * Draws into ArtFrame's row-major RGB bytes with a few primitives that share one rule: Put drops
 * and Get blackens any coordinate outside the frame. Because of that, FillRect, Crop and the shape
 * fillers may run past the edges without harm to the buffer. Shapes are tested at pixel centres (x
 * + 0.5, y + 0.5). Nothing reads a clock: ArtNoise hashes its seed with the coordinates, and Wood
 * uses its seed as a phase, so the same calls give the same bytes.
 */
#include "tools/gamedata/artdraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/tbdetmath.h"

float ArtNoise(uint32_t seed, int32_t x, int32_t y) {
  uint32_t v = seed ^ (static_cast<uint32_t>(x) * 374761393u) ^ (static_cast<uint32_t>(y) * 668265263u);
  v = (v ^ (v >> 13)) * 1274126177u;
  v ^= v >> 16;
  // The low 24 bits divided by 2^24 give a value from 0 up to, but not including, 1.
  return static_cast<float>(v & 0xFFFFFFu) / 16777216.0f;
}

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // t is clamped first, so Mix(a, b, 2) is b. The byte difference is taken as an int, so a falling
  // channel works too: 200 toward 100 at 0.5 gives 150, and 0 toward 255 at 0.5 rounds 127.5 to
  // 128.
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

Rgb Get(const ArtFrame& f, int32_t x, int32_t y) {
  // Reads outside the frame give black, which is what Crop copies wherever its rectangle overhangs
  // the source.
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return kBlack;
  const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
  return Rgb{p[0], p[1], p[2]};
}

void Put(ArtFrame& f, int32_t x, int32_t y, const Rgb& c) {
  // Writes outside the frame are dropped.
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

void Bevel(ArtFrame& f, int32_t width, const Rgb& light, const Rgb& dark) {
  for (int32_t k = 0; k < width; ++k) {
    // Ring k lies k pixels in from the edge. Its light colour is darkened toward black by up to a
    // quarter as k grows, while its dark colour is darkened a quarter at the edge and less further
    // in.
    const float fade = static_cast<float>(k) / static_cast<float>(width);
    const Rgb l = Mix(light, Rgb{0, 0, 0}, fade * 0.25f), d = Mix(dark, Rgb{0, 0, 0}, 0.25f - fade * 0.25f);
    for (int32_t x = k; x < f.width - k; ++x) {
      Put(f, x, k, l);
      Put(f, x, f.height - 1 - k, d);
    }
    // The vertical edges are drawn after the horizontal ones, so in each ring the top-right corner
    // ends up dark and the bottom-left light.
    for (int32_t y = k; y < f.height - k; ++y) {
      Put(f, k, y, l);
      Put(f, f.width - 1 - k, y, d);
    }
  }
}

void FillEllipse(ArtFrame& f, float cx, float cy, float rx, float ry, const Rgb& c) {
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      // The offsets are scaled by the radii so the test is against the unit circle: with cx = 10
      // and rx = 4, pixel 13 (centre 13.5) has dx = 0.875 and is inside on the centre row.
      const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1.0f) Put(f, x, y, c);
    }
}

void Wood(ArtFrame& f, uint32_t seed) {
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const float wave = detmath::SinF(static_cast<float>(x) * 0.045f + static_cast<float>(seed)) * 2.0f;
      // grain lies in [0, 1]. Above 0.8 a pixel is mixed 60% toward the dark wood; otherwise it
      // moves toward the light wood by at most 0.28 (0.8 * 0.35). The seed only shifts the wave's
      // phase.
      const float grain = detmath::SinF((static_cast<float>(y) + wave) * 1.7f) * 0.5f + 0.5f;
      Put(f, x, y, Mix(kWood, grain > 0.8f ? kWoodDark : kWoodLight, grain > 0.8f ? 0.6f : grain * 0.35f));
    }
}

ArtFrame Crop(const ArtFrame& f, int32_t x, int32_t y, int32_t w, int32_t h) {
  ArtFrame out = Blank(w, h, kBlack);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) Put(out, i, j, Get(f, x + i, y + j));
  return out;
}

// A row's crossings with the edges are worked out once for the row, by the same sums a test at each
// pixel would make, so the pixels are the same; the data set's pictures spent most of their time
// here when every pixel walked every edge.
void FillPolygon(ArtFrame& f, const float* xy, int32_t points, const Rgb& c) {
  std::vector<float> crossings;
  for (int32_t y = 0; y < f.height; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    crossings.clear();
    for (int32_t i = 0, j = points - 1; i < points; j = i++) {
      const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
      // An edge counts only when its ends lie on opposite sides of the row's centre, with an end
      // exactly on it taken as below. A vertex on the row therefore counts once, and horizontal
      // edges never count, so yj - yi is never zero here.
      if ((yi > py) != (yj > py)) crossings.push_back((xj - xi) * (py - yi) / (yj - yi) + xi);
    }
    if (crossings.empty()) continue;
    for (int32_t x = 0; x < f.width; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      bool inside = false;
      // Each crossing to the right of the pixel flips inside, so an odd count means inside. With
      // crossings at 2 and 6, the centre 3.5 has one to its right and is filled; 1.5 has two and
      // is not.
      for (const float at : crossings) inside ^= px < at;
      if (inside) Put(f, x, y, c);
    }
  }
}
