// The tree cards: two crossed quads, each drawn from both sides, textured with a picture whose
// alpha cuts the crown and trunk out of the card.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

using namespace modelwriter;

namespace {

// The crown's colours by look: dark fir green, pine green, olive, cypress, dusty scrub.
constexpr uint8_t kCrowns[TREE_LOOKS][3] = {
    {70, 110, 60}, {40, 90, 50}, {60, 120, 40}, {50, 100, 70}, {120, 130, 70}};

Material* cardMaterial(const char* textureName) {
  Material* material = bamateri_Create();
  Texture* texture = material != nullptr ? batextur_Create(nullptr) : nullptr;
  if (texture == nullptr) {
    if (material != nullptr) bamateri_Destroy(material);
    return nullptr;
  }
  std::snprintf(texture->name, sizeof(texture->name), "%s", textureName);
  bamateri_SetTexture(material, texture);
  batextur_Destroy(texture);  // the material holds it
  return material;
}

Geometry* cardsGeometry(Material* material, float width, float height) {
  Geometry* geometry = bageomet_Create(8, 8, GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT);
  if (geometry == nullptr) return nullptr;
  const float h = width * 0.5f;
  const V3d verts[8] = {{-h, 0, 0}, {-h, height, 0}, {h, height, 0}, {h, 0, 0},
                        {0, 0, -h}, {0, height, -h}, {0, height, h}, {0, 0, h}};
  const TexCoords uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 8; ++i) {
    geometry->morphTarget[0].verts[i] = verts[i];
    geometry->texCoords[0][i] = uv[i % 4];
    geometry->preLitLum[i] = {255, 255, 255, 255};
  }
  // Each card from both sides.
  const uint16_t tris[8][3] = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}, {4, 5, 6}, {4, 6, 7}, {6, 5, 4}, {7, 6, 4}};
  for (int t = 0; t < 8; ++t) {
    bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[t], tris[t][0], tris[t][1], tris[t][2]);
    if (bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t], material) == nullptr) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
  }
  return modelwriter::unlocked(geometry);
}

}  // namespace

Clump* ModelwriterTreeCards(const char* textureName, float width, float height) {
  Clump* clump = clumpWithRoot({0, 1, 0}, 0.0f);
  if (clump == nullptr) return nullptr;
  Material* material = cardMaterial(textureName);
  Geometry* geometry = material != nullptr ? cardsGeometry(material, width, height) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  if (geometry == nullptr) return failed(clump);
  const bool made = addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  bageomet_Destroy(geometry);
  return made ? clump : failed(clump);
}

Image* ModelwriterTreeImage(int32_t look) {
  constexpr int32_t kWidth = 32, kHeight = 64;
  Image* image = baimage_Create(kWidth, kHeight, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  const uint8_t* crown = kCrowns[std::clamp(look, 0, TREE_LOOKS - 1)];
  const bool round = look == 0 || look == TREE_LOOKS - 1;  // the broadleaf and the scrub
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + 4 * x;
      const float cx = static_cast<float>(x) + 0.5f - kWidth * 0.5f;
      const float fromTop = static_cast<float>(y) + 0.5f;
      // The crown: a cone from the top to three quarters down, or a ball over the trunk.
      bool inCrown;
      if (round) {
        const float dy = fromTop - 24.0f;
        inCrown = cx * cx + dy * dy * 0.8f < 15.0f * 15.0f;
      } else {
        inCrown = fromTop < 52.0f && std::fabs(cx) < fromTop * 0.30f + 1.0f;
      }
      const bool inTrunk = !inCrown && fromTop >= 40.0f && std::fabs(cx) < 2.0f;
      // A little light and shade across the crown, so that the cards read as trees.
      const int32_t shade = static_cast<int32_t>(cx * 2.0f) + ((x * 5 + y * 3) % 7) * 3 - 9;
      if (inCrown) {
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(crown[k] + shade, 0, 255));
        p[3] = 255;
      } else if (inTrunk) {
        p[0] = 90, p[1] = 64, p[2] = 40, p[3] = 255;
      } else {
        p[0] = crown[0], p[1] = crown[1], p[2] = crown[2], p[3] = 0;  // clear; the colour keeps filtered edges green
      }
    }
  }
  return image;
}
