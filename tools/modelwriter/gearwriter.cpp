// The angler's gear as closed solids: the boat's hull with its console, seats and motors, the rod,
// the two reels, the hook, the marker buoy and the two figures, with the pictures their textures
// name (the figures' skins, the reels' sheets and the rod handle's base).
#include <cstdint>
#include <vector>

#include "facet/core/baimage.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

using modelwriter::LatheRing;
using modelwriter::MeshBuild;
using modelwriter::UvRect;

namespace {

constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kShade{150, 150, 160, 255};

// The hull's cross section at a place along it: deck edge, chine and keel, from the top middle
// round; `width` the half beam at the deck, `keel` how far the bottom lies below the deck.
MeshBuild::Section HullSection(float along, float width, float deck, float keel) {
  const float chine = deck - 0.55f * keel, bottom = deck - keel;
  return {along,
          {{0.0f, deck}, {width, deck}, {0.92f * width, chine}, {0.45f * width, bottom + 0.04f}, {0.0f, bottom},
           {-0.45f * width, bottom + 0.04f}, {-0.92f * width, chine}, {-width, deck}}};
}

}  // namespace

void ModelwriterHullBuild(MeshBuild& b, bool motors) {
  const int32_t hull = b.Material(nullptr, {235, 235, 228, 255});
  const int32_t trim = b.Material(nullptr, {40, 80, 150, 255});
  const int32_t seat = b.Material(nullptr, {90, 70, 60, 255});
  const int32_t motor = ModelwriterMotorMaterial(b);
  // 4.5 long along z (bow toward +z), 1.8 wide, the deck 0.4 above the water; the bow rises and
  // narrows to a point.
  const float deck = 0.4f;
  b.Loft(hull,
         {HullSection(-2.25f, 0.9f, deck, 0.55f), HullSection(-1.0f, 0.9f, deck, 0.6f),
          HullSection(0.8f, 0.86f, deck + 0.02f, 0.6f), HullSection(1.7f, 0.65f, deck + 0.06f, 0.5f),
          HullSection(2.1f, 0.3f, deck + 0.1f, 0.35f), HullSection(2.25f, 0.05f, deck + 0.12f, 0.15f)},
         {0, 0, 0}, modelwriter::LATHE_ALONG_Z, {}, {255, 255, 255, 255}, {120, 120, 130, 255});
  // A blue rub rail down each side, the console, two seats on posts.
  for (const float side : {-1.0f, 1.0f}) b.Box(trim, {side * 0.87f, deck - 0.05f, -0.2f}, {0.03f, 0.04f, 1.9f}, {}, kWhite);
  b.Box(trim, {0.55f, deck + 0.3f, 0.2f}, {0.22f, 0.3f, 0.18f}, {}, kWhite);
  b.Box(seat, {0.55f, deck + 0.64f, 0.3f}, {0.2f, 0.04f, 0.07f}, {}, kWhite, -30.0f);
  for (const float z : {-0.6f, 1.2f}) {
    b.Box(seat, {0.0f, deck + 0.18f, z}, {0.04f, 0.18f, 0.04f}, {}, kShade);
    b.Box(seat, {0.0f, deck + 0.4f, z}, {0.17f, 0.04f, 0.17f}, {}, kWhite);
    b.Box(seat, {0.0f, deck + 0.55f, z - 0.15f}, {0.17f, 0.12f, 0.03f}, {}, kWhite);
  }
  if (!motors) return;
  // The big motor on the transom and the trolling motor at the bow, within the hull's length.
  ModelwriterBigMotorBuild(b, motor);
  ModelwriterTrollingMotorBuild(b, motor);
}

int32_t ModelwriterMotorMaterial(MeshBuild& b) { return b.Material(nullptr, {35, 35, 40, 255}); }

void ModelwriterBigMotorBuild(MeshBuild& b, int32_t motor) {
  const float deck = 0.4f;
  b.Box(motor, {0.0f, deck + 0.25f, -2.05f}, {0.2f, 0.3f, 0.18f}, {}, kWhite);
  b.Box(motor, {0.0f, deck - 0.45f, -2.15f}, {0.06f, 0.45f, 0.1f}, {}, kShade);
}

void ModelwriterTrollingMotorBuild(MeshBuild& b, int32_t motor) {
  const float deck = 0.4f;
  b.Box(motor, {0.0f, deck + 0.2f, 2.05f}, {0.03f, 0.25f, 0.03f}, {}, kShade);
  b.Box(motor, {0.0f, deck + 0.48f, 2.05f}, {0.08f, 0.05f, 0.12f}, {}, kWhite);
}

Clump* ModelwriterHull(bool collision) {
  MeshBuild b;
  ModelwriterHullBuild(b, true);
  return modelwriter::MeshClump(b, collision);
}

Clump* ModelwriterRodShape() {
  MeshBuild b;
  const int32_t blank = b.Material(nullptr, {60, 40, 30, 255});
  const int32_t cork = b.Material(nullptr, {190, 150, 100, 255});
  const int32_t guide = b.Material(nullptr, {200, 200, 205, 255});
  const float half = 0.5f * MODELWRITER_ROD_LENGTH;
  // A tapered blank from the butt (-z) to the tip (+z), the cork handle over its butt.
  b.Lathe(blank, {{-half, 0.016f, 0.016f}, {-half + 0.6f, 0.013f, 0.013f}, {half, 0.007f, 0.007f}}, 8, {0, 0, 0},
          modelwriter::LATHE_ALONG_Z, {});
  b.Lathe(cork, {{-half, 0.022f, 0.022f}, {-half + 0.45f, 0.02f, 0.02f}}, 8, {0, 0, 0},
          modelwriter::LATHE_ALONG_Z, {});
  // Line guides under the blank.
  for (const float z : {-0.3f, 0.2f, 0.6f, 0.95f}) b.Box(guide, {0, -0.015f, z}, {0.004f, 0.012f, 0.004f}, {}, kWhite);
  return modelwriter::MeshClump(b);
}

Clump* ModelwriterReelShape(bool casting) {
  MeshBuild b;
  const int32_t sheet = b.Material(casting ? "CastSheet" : "SpinSheet");
  const int32_t base = b.Material("PoleBase");
  const UvRect left{0.0f, 0.0f, 0.5f, 1.0f}, right{0.5f, 0.0f, 1.0f, 1.0f};
  if (casting) {
    // A spool across the rod between two round side plates, on a foot over the rod.
    b.Lathe(sheet, {{-0.045f, 0.035f, 0.035f}, {-0.03f, 0.035f, 0.035f}, {-0.03f, 0.02f, 0.02f},
                    {0.03f, 0.02f, 0.02f}, {0.03f, 0.035f, 0.035f}, {0.045f, 0.035f, 0.035f}},
            16, {0, 0.045f, 0}, modelwriter::LATHE_ALONG_X, left);
    b.Box(base, {0, 0.008f, 0}, {0.012f, 0.008f, 0.03f}, right);
    b.Box(base, {0.06f, 0.045f, 0}, {0.015f, 0.006f, 0.004f}, right);
  } else {
    // A spool along the rod hanging below it on a stem, a handle to the side.
    b.Lathe(sheet, {{-0.03f, 0.028f, 0.028f}, {0.01f, 0.03f, 0.03f}, {0.03f, 0.02f, 0.02f}, {0.045f, 0.008f, 0.008f}},
            16, {0, -0.07f, 0}, modelwriter::LATHE_ALONG_Z, left);
    b.Box(sheet, {0, -0.035f, -0.01f}, {0.008f, 0.03f, 0.012f}, left);
    b.Box(base, {0, -0.003f, -0.01f}, {0.01f, 0.004f, 0.035f}, right);
    b.Box(base, {0.045f, -0.07f, -0.03f}, {0.025f, 0.004f, 0.004f}, right);
  }
  return modelwriter::MeshClump(b);
}

Clump* ModelwriterHookShape() {
  MeshBuild b;
  const int32_t steel = b.Material(nullptr, {200, 200, 210, 255});
  // A shank along z, the bend under its back end and the point rising forward, the eye at the front.
  const float w = 0.0012f;
  b.Box(steel, {0, 0, 0.002f}, {w, w, 0.008f}, {}, kWhite);
  b.Box(steel, {0, -0.003f, -0.0065f}, {w, 0.003f, w}, {}, kWhite);
  b.Box(steel, {0, -0.0055f, -0.004f}, {w, w, 0.003f}, {}, kWhite);
  b.Box(steel, {0, -0.0035f, -0.0008f}, {w, 0.0025f, w}, {}, kWhite, -20.0f);
  b.Box(steel, {0, 0, 0.011f}, {w * 0.8f, 0.0018f, 0.0012f}, {}, kWhite);
  return modelwriter::MeshClump(b);
}

Clump* ModelwriterBuoyShape() {
  MeshBuild b;
  const int32_t orange = b.Material(nullptr, {250, 120, 20, 255});
  const int32_t band = b.Material(nullptr, {245, 245, 240, 255});
  b.Lathe(orange, {{0.0f, 0.2f, 0.2f}, {0.15f, 0.25f, 0.25f}, {0.3f, 0.22f, 0.22f}}, 16, {0, 0, 0},
          modelwriter::LATHE_ALONG_Y, {});
  b.Lathe(band, {{0.3f, 0.2f, 0.2f}, {0.42f, 0.16f, 0.16f}}, 16, {0, 0, 0}, modelwriter::LATHE_ALONG_Y, {});
  b.Lathe(orange, {{0.42f, 0.12f, 0.12f}, {0.62f, 0.05f, 0.05f}, {0.7f, 0.01f, 0.01f}}, 16, {0, 0, 0},
          modelwriter::LATHE_ALONG_Y, {});
  return modelwriter::MeshClump(b);
}

// The skin's regions (see ModelwriterSkinImage): shirt, trousers, face, hair.
constexpr UvRect kSkinShirt{0.0f, 0.0f, 0.5f, 0.5f};
constexpr UvRect kSkinTrousers{0.5f, 0.0f, 1.0f, 0.5f};
constexpr UvRect kSkinFace{0.0f, 0.5f, 0.5f, 1.0f};
constexpr UvRect kSkinHair{0.5f, 0.5f, 1.0f, 1.0f};
constexpr UvRect kSkinHand{0.05f, 0.9f, 0.1f, 0.95f};

Clump* ModelwriterFigureShape(bool woman) {
  MeshBuild b;
  const int32_t skin = b.Material(woman ? "Fisherwoman" : "Fisherman");
  // He stands 1.8 tall to the top of his cap, she 1.7 to the top of her hair.
  const float s = woman ? 1.7f / 1.84f : 1.8f / 1.86f;
  // Facing +z, standing from y = 0: legs, body, arms reaching forward to the reel hand, head, cap
  // or hair.
  for (const float side : {-1.0f, 1.0f}) {
    b.Box(skin, {side * 0.1f * s, 0.42f * s, 0}, {0.08f * s, 0.42f * s, 0.09f * s}, kSkinTrousers);
    b.Box(skin, {side * 0.1f * s, 0.03f * s, 0.04f * s}, {0.08f * s, 0.03f * s, 0.13f * s}, kSkinHair);
    b.Box(skin, {side * 0.25f * s, 1.3f * s, 0}, {0.05f * s, 0.16f * s, 0.05f * s}, kSkinShirt);
    b.Box(skin, {side * 0.25f * s, 1.15f * s, 0.15f * s}, {0.045f * s, 0.045f * s, 0.15f * s}, kSkinShirt);
    b.Box(skin, {side * 0.25f * s, 1.15f * s, 0.33f * s}, {0.04f * s, 0.04f * s, 0.04f * s}, kSkinHand);
  }
  b.Box(skin, {0, 1.15f * s, 0}, {0.2f * s, 0.32f * s, 0.12f * s}, kSkinShirt);
  b.Lathe(skin, {{1.5f * s, 0.05f * s, 0.05f * s}, {1.55f * s, 0.1f * s, 0.11f * s}, {1.68f * s, 0.11f * s, 0.12f * s},
                 {1.8f * s, 0.06f * s, 0.07f * s}},
          8, {0, 0, 0}, modelwriter::LATHE_ALONG_Y, kSkinFace);
  if (woman) {
    b.Lathe(skin, {{1.5f * s, 0.12f * s, 0.1f * s}, {1.75f * s, 0.13f * s, 0.12f * s}, {1.84f * s, 0.05f * s, 0.05f * s}},
            8, {0, 0, -0.04f * s}, modelwriter::LATHE_ALONG_Y, kSkinHair);
  } else {
    b.Lathe(skin, {{1.74f * s, 0.12f * s, 0.13f * s}, {1.84f * s, 0.1f * s, 0.11f * s}, {1.86f * s, 0.02f * s, 0.02f * s}},
            8, {0, 0, 0}, modelwriter::LATHE_ALONG_Y, kSkinHair);
    b.Box(skin, {0, 1.745f * s, 0.15f * s}, {0.1f * s, 0.008f * s, 0.07f * s}, kSkinHair);
  }
  return modelwriter::MeshClump(b);
}

namespace {

Image* NewImage(int32_t width, int32_t height) {
  Image* image = baimage_Create(width, height, 32);
  if (image != nullptr && baimage_AllocatePixels(image) == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  return image;
}

void Put(Image* image, int32_t x, int32_t y, RGBA c) {
  uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + 4 * static_cast<size_t>(x);
  p[0] = c.red;
  p[1] = c.green;
  p[2] = c.blue;
  p[3] = 255;
}

RGBA Darker(RGBA c, int32_t by) {
  const auto d = [by](uint8_t v) { return static_cast<uint8_t>(v > by ? v - by : 0); };
  return {d(c.red), d(c.green), d(c.blue), 255};
}

}  // namespace

Image* ModelwriterSkinImage(bool woman) {
  Image* image = NewImage(64, 64);
  if (image == nullptr) return nullptr;
  const RGBA shirt = woman ? RGBA{40, 150, 140, 255} : RGBA{200, 60, 40, 255};
  const RGBA trousers = woman ? RGBA{50, 50, 70, 255} : RGBA{170, 150, 100, 255};
  const RGBA face{230, 180, 140, 255};
  const RGBA hair = woman ? RGBA{90, 50, 25, 255} : RGBA{30, 60, 130, 255};
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      RGBA c;
      if (y < 32) {
        // A checked shirt and plain trousers with a seam.
        c = x < 32 ? (((x / 4) + (y / 4)) % 2 == 0 ? shirt : Darker(shirt, 40)) : (x == 48 ? Darker(trousers, 30) : trousers);
      } else if (x < 32) {
        c = face;
        // Eyes and a mouth in the middle of the face's square.
        if ((y == 44 || y == 45) && (x == 12 || x == 19)) c = RGBA{30, 30, 30, 255};
        if (y == 51 && x >= 13 && x <= 18) c = RGBA{150, 70, 60, 255};
      } else {
        c = (x + y) % 5 == 0 ? Darker(hair, 25) : hair;
      }
      Put(image, x, y, c);
    }
  }
  return image;
}

Image* ModelwriterGearSheetImage(ModelwriterGearSheet sheet) {
  Image* image = NewImage(32, 32);
  if (image == nullptr) return nullptr;
  const RGBA metals[3] = {{170, 175, 185, 255}, {150, 40, 35, 255}, {40, 40, 45, 255}};
  const RGBA metal = metals[sheet];
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      // Brushed bands, and on the sheets a bright stripe across.
      RGBA c = (y % 6 < 3) ? metal : Darker(metal, 20);
      if (sheet != GEAR_SHEET_POLE_BASE && (x == 10 || x == 11)) c = RGBA{230, 200, 80, 255};
      Put(image, x, y, c);
    }
  }
  return image;
}
