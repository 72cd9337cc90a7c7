// The scattered plants: crossed cards textured from pictures drawn here (weeds, reeds, grass, hair
// grass), clear around the plant, and the lily pad, a thin closed disc lying on the water.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "facet/core/baimage.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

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
