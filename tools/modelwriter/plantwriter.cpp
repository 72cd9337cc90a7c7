// The scattered plants: crossed cards textured from pictures drawn here (weeds, reeds, grass, hair
// grass), clear around the plant, the lily pad, a thin closed disc lying on the water, and the weeds
// of a bed under the water, a tuft of upright blades coloured by the vertices.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "facet/core/baimage.h"
#include "toolbox/tbdetmath.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// Cosine and sine of a fraction of a whole turn, alike on every machine.
float TurnCos(float turns) { return static_cast<float>(detmath::CosTurns(turns)); }
float TurnSin(float turns) { return static_cast<float>(detmath::SinTurns(turns)); }

struct PlantRandom {
  uint32_t state;
  int32_t Below(int32_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(n));
  }
};

}  // namespace

Image* ModelwriterPlantImage(ModelwriterPlantLook look, uint32_t seed) {
  constexpr int32_t W = 32, H = 64;
  Image* image = baimage_Create(W, H, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  std::fill(image->pixels, image->pixels + static_cast<size_t>(image->stride) * H, uint8_t{0});
  const auto put = [&](int32_t x, int32_t y, RGBA c) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + 4 * static_cast<size_t>(x);
    p[0] = c.red;
    p[1] = c.green;
    p[2] = c.blue;
    p[3] = 255;
  };
  const RGBA greens[4] = {{60, 110, 50, 255}, {120, 140, 70, 255}, {90, 150, 60, 255}, {70, 120, 80, 255}};
  const RGBA green = greens[look];
  PlantRandom random{seed | 1u};
  // Stems from the foot (the picture's bottom row, y = H - 1) up, leaning and wandering.
  const int32_t stems = look == PLANT_LOOK_REEDS ? 7 : look == PLANT_LOOK_WEED ? 9 : 14;
  for (int32_t s = 0; s < stems; ++s) {
    int32_t x2 = (W / 2 + random.Below(W / 2) - W / 4) * 2;  // half pixels
    const int32_t lean = random.Below(3) - 1;
    const int32_t top = look == PLANT_LOOK_REEDS ? random.Below(12) : look == PLANT_LOOK_GRASS ? 28 + random.Below(20)
                                                                                                : 6 + random.Below(30);
    const RGBA c{static_cast<uint8_t>(green.red + random.Below(30)), static_cast<uint8_t>(green.green + random.Below(40)),
                 green.blue, 255};
    for (int32_t y = H - 1; y >= top; --y) {
      put(x2 / 2, y, c);
      if (look == PLANT_LOOK_REEDS) put(x2 / 2 + 1, y, c);
      if (look == PLANT_LOOK_WEED && y % 6 == 0) put(x2 / 2 - 1, y - 1, c), put(x2 / 2 + 1, y - 1, c);
      if ((H - y) % 4 == 0) x2 += lean + (look == PLANT_LOOK_WEED ? random.Below(3) - 1 : 0);
    }
    // A reed's brown head.
    if (look == PLANT_LOOK_REEDS)
      for (int32_t y = top; y < top + 6; ++y) put(x2 / 2, y, {110, 70, 40, 255}), put(x2 / 2 + 1, y, {110, 70, 40, 255});
  }
  return image;
}

Clump* ModelwriterLilyPad(float radius) {
  modelwriter::MeshBuild b;
  const int32_t pad = b.Material(nullptr, {70, 130, 60, 255});
  const int32_t flower = b.Material(nullptr, {245, 235, 240, 255});
  b.Lathe(pad, {{0.0f, radius, radius}, {0.02f, radius, radius}}, 16, {0, 0, 0}, modelwriter::LATHE_ALONG_Y, {},
          {110, 170, 90, 255}, {60, 100, 50, 255});
  b.Lathe(flower, {{0.02f, 0.06f, 0.06f}, {0.08f, 0.1f, 0.1f}, {0.1f, 0.02f, 0.02f}}, 8, {0.3f * radius, 0, 0.2f * radius},
          modelwriter::LATHE_ALONG_Y, {});
  return modelwriter::MeshClump(b);
}

Clump* ModelwriterWeedStalks(float radius, float height, uint32_t seed) {
  constexpr int32_t kStalks = 14, kSegments = 3;
  modelwriter::MeshBuild b;
  const int32_t weed = b.Material(nullptr, {150, 160, 110, 255});
  PlantRandom random{seed | 1u};
  const auto unit = [&random](int32_t steps) { return static_cast<float>(random.Below(steps)) / static_cast<float>(steps); };
  for (int32_t s = 0; s < kStalks; ++s) {
    // A stalk's foot within the radius, its height, its lean (away from the middle, curving more
    // towards the top) and its colour from brown at the foot to green at the tip.
    const float angle = unit(64), reach = radius * std::sqrt(unit(64));  // angles in turns
    const V3d foot{reach * TurnCos(angle), 0.0f, reach * TurnSin(angle)};
    const float tall = height * (0.55f + 0.45f * unit(32));
    const float leanAngle = unit(64), lean = 0.12f * tall * (0.5f + unit(16));
    const float turn = 0.5f * unit(32);
    const uint8_t shade = static_cast<uint8_t>(random.Below(30));
    const RGBA footColour{static_cast<uint8_t>(90 + shade), static_cast<uint8_t>(80 + shade), 40, 255};
    const RGBA tipColour{static_cast<uint8_t>(70 + shade), static_cast<uint8_t>(150 + shade), 60, 255};
    // Two crossed blades a stalk, each a strip narrowing to the tip, both faces wound.
    for (int32_t blade = 0; blade < 2; ++blade) {
      const float a = turn + 0.25f * static_cast<float>(blade);
      const V3d across{TurnCos(a), 0.0f, TurnSin(a)};
      const V3d normal{-across.z, 0.0f, across.x};
      const uint16_t first = static_cast<uint16_t>(b.vertices.size());
      for (int32_t k = 0; k <= kSegments; ++k) {
        const float t = static_cast<float>(k) / kSegments;
        const float half = 0.07f * (1.0f - 0.8f * t) * tall;
        const float bend = lean * t * t;
        const V3d mid{foot.x + bend * TurnCos(leanAngle), tall * t, foot.z + bend * TurnSin(leanAngle)};
        const RGBA lit{static_cast<uint8_t>(footColour.red + (tipColour.red - footColour.red) * t),
                       static_cast<uint8_t>(footColour.green + (tipColour.green - footColour.green) * t),
                       static_cast<uint8_t>(footColour.blue + (tipColour.blue - footColour.blue) * t), 255};
        b.vertices.push_back({{mid.x - across.x * half, mid.y, mid.z - across.z * half}, normal, {0.0f, t}, lit});
        b.vertices.push_back({{mid.x + across.x * half, mid.y, mid.z + across.z * half}, normal, {1.0f, t}, lit});
      }
      for (int32_t k = 0; k < kSegments; ++k) {
        const auto v = [first, k](int32_t i) { return static_cast<uint16_t>(first + 2 * k + i); };
        for (const auto& [p, q, r] : {std::tuple{v(0), v(1), v(3)}, std::tuple{v(0), v(3), v(2)}}) {
          b.faces.push_back({p, q, r, weed});
          b.faces.push_back({p, r, q, weed});
        }
      }
    }
  }
  return modelwriter::MeshClump(b);
}
