// The models with material effects and their pictures: an environment map, dual textures, a
// bump map from a height picture, and a bump map under an environment map.
#include <cmath>

#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/tool/rtbmp.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr uint32_t PLATE_FORMAT = GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_NORMALS | GEOMETRY_LIGHT;

// A 32-bit image with its pixel memory allocated; when the pixels cannot be had, the image is
// destroyed and null returned, so a non-null result always has pixels.
Image* image32(int32_t width, int32_t height) {
  Image* image = baimage_Create(width, height, 32);
  if (image != nullptr && baimage_AllocatePixels(image) == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  return image;
}

// Every pixel from `shade` (red, green, blue), opaque.
template <typename Shade>
Image* painted(int32_t width, int32_t height, Shade shade) {
  Image* image = image32(width, height);
  if (image == nullptr) return nullptr;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Rows are stepped by the image's stride, not by 4 * width, and each pixel takes four bytes.
      // `shade` fills bytes 0 to 2 only; alpha is forced to 255 after it.
      uint8_t* p = image->pixels + y * image->stride + 4 * x;
      shade(x, y, p);
      p[3] = 255;
    }
  }
  return image;
}

// A texture of the picture, the picture destroyed; null when either is missing.
Texture* pictureTexture(const char* name, Image* (*picture)()) {
  // The picture is destroyed whether or not the texture was made, so the caller is left holding
  // only the texture.
  Image* image = picture();
  if (image == nullptr) return nullptr;
  Texture* texture = ModelwriterTexture(name, image);
  baimage_Destroy(image);
  return texture;
}

// A lit, textured plate of 2 x 2 cells lying in y = 0, gently domed so that its normals differ;
// triangles 0-3 take `first`, 4-7 `second`.
Geometry* plateGeometry(Material* first, Material* second) {
  // Nine vertices in a 3 x 3 grid (index 3z + x) and eight triangles, two per cell. Positions run
  // from -1 to 1 in x and z. The height 0.25 - 0.1(x² + z²) gives 0.25 at the centre, 0.15 at the
  // edge middles and 0.05 at the corners. (0.2x, 1, 0.2z), normalised, is that dome's normal. The
  // texture coordinates step 0, 0.5, 1.
  Geometry* geometry = bageomet_Create(9, 8, PLATE_FORMAT);
  if (geometry == nullptr) return nullptr;
  for (int32_t z = 0; z < 3; ++z) {
    for (int32_t x = 0; x < 3; ++x) {
      const int32_t i = 3 * z + x;
      const float fx = static_cast<float>(x - 1);
      const float fz = static_cast<float>(z - 1);
      geometry->morphTarget[0].verts[i] = {fx, 0.25f - 0.1f * (fx * fx + fz * fz), fz};
      V3d normal = {0.2f * fx, 1.0f, 0.2f * fz};
      const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
      geometry->morphTarget[0].normals[i] = {normal.x / length, normal.y / length, normal.z / length};
      geometry->texCoords[0][i] = {0.5f * static_cast<float>(x), 0.5f * static_cast<float>(z)};
    }
  }
  int32_t t = 0;
  for (int32_t z = 0; z < 2; ++z) {
    for (int32_t x = 0; x < 2; ++x) {
      // For the cell whose corner is a, b is one step along x, c one row along z and d the
      // diagonal. Both triangles use the same order, so for (a, c, b), (c - a) × (b - a) points
      // along +y.
      const auto a = static_cast<uint16_t>(3 * z + x);
      const auto b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + 3);
      const auto d = static_cast<uint16_t>(a + 4);
      // t is 0 and 2 for the first row of cells (z from -1 to 0), so that row takes `first` and
      // the z = 1 row takes `second`.
      Material* material = t < 4 ? first : second;
      bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[t], a, c, b);
      bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[t + 1], b, c, d);
      if (bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t], material) == nullptr ||
          bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t + 1], material) == nullptr) {
        bageomet_Destroy(geometry);
        return nullptr;
      }
      t += 2;
    }
  }
  // On failure, `unlocked` destroys the geometry itself, so nothing is left to free here.
  return modelwriter::unlocked(geometry);
}

// A material of the crate picture with `effects` applied; null when a step fails.
Material* effectMaterial(bool (*effects)(Material*)) {
  Material* material = bamateri_Create();
  // The crate texture is made only when the material exists.
  Texture* crate = material != nullptr ? pictureTexture("crate", ModelwriterCrateImage) : nullptr;
  if (crate == nullptr) {
    if (material != nullptr) bamateri_Destroy(material);
    return nullptr;
  }
  bamateri_SetTexture(material, crate);
  // The texture is set on the material before this function's own reference to it is dropped.
  batextur_Destroy(crate);
  if (!effects(material)) {
    bamateri_Destroy(material);
    return nullptr;
  }
  return material;
}

// One plate on a root frame of its own, the atomic on the effect pipeline; the materials' own
// references are dropped.
Clump* plateModel(Material* first, Material* second) {
  // Both materials are destroyed on every path, even when only one arrived. The geometry is built
  // only when both are present.
  Geometry* geometry = first != nullptr && second != nullptr ? plateGeometry(first, second) : nullptr;
  if (first != nullptr) bamateri_Destroy(first);
  if (second != nullptr) bamateri_Destroy(second);
  if (geometry == nullptr) return nullptr;
  // The root is tipped 20 degrees about x, so the dome faces partly toward a viewer in front.
  Clump* clump = modelwriter::clumpWithRoot({1, 0, 0}, -20.0f);
  Atomic* atomic = clump != nullptr ? modelwriter::addAtomic(clump, baclump_GetFrame(clump), geometry) : nullptr;
  // addAtomic leaves the caller its own reference, which is dropped here; the atomic's hold
  // remains.
  bageomet_Destroy(geometry);
  // failed() accepts a null clump, so this one line covers a failed clump, atomic or effect
  // pipeline.
  if (atomic == nullptr || rpmatfx_AtomicEnableEffects(atomic) == nullptr) return modelwriter::failed(clump);
  return clump;
}

// The effect type is set before the map is set up. The && chain skips the setup once a step fails,
// and the sheen texture is freed on both paths.
bool envMap(Material* material, uint32_t type) {
  Texture* sheen = pictureTexture("sheen", ModelwriterSheenImage);
  const bool set = sheen != nullptr && rpmatfx_MaterialSetEffects(material, type) != nullptr &&
                   rpmatfx_MaterialSetupEnvMap(material, sheen, nullptr, 0, 0.5f) != nullptr;
  if (sheen != nullptr) batextur_Destroy(sheen);
  return set;
}

bool bumpMap(Material* material, uint32_t type) {
  Texture* ripple = pictureTexture("ripple", ModelwriterRippleImage);
  const bool set = ripple != nullptr && rpmatfx_MaterialSetEffects(material, type) != nullptr &&
                   rpmatfx_MaterialSetupBumpMap(material, ripple, nullptr, 0.4f) != nullptr;
  if (ripple != nullptr) batextur_Destroy(ripple);
  return set;
}

// The two blend values are passed to the dual-texture setup unchanged.
bool dual(Material* material, uint32_t source, uint32_t destination) {
  Texture* moss = pictureTexture("moss", ModelwriterMossImage);
  const bool set = moss != nullptr && rpmatfx_MaterialSetEffects(material, MATFX_DUAL) != nullptr &&
                   rpmatfx_MaterialSetupDualTexture(material, moss, source, destination) != nullptr;
  if (moss != nullptr) batextur_Destroy(moss);
  return set;
}

bool writePicture(Image* (*picture)(), const std::string& path, std::string& error) {
  Image* image = picture();
  // `error` is written only on failure; the image is destroyed in every case.
  const bool written = image != nullptr && rtbmp_ImageWrite(image, path.c_str()) != nullptr;
  if (image != nullptr) baimage_Destroy(image);
  if (!written) error = "cannot write " + path;
  return written;
}

}  // namespace

Image* ModelwriterRippleImage() {
  // Rings about the centre, bright crests on dark troughs.
  return painted(32, 32, [](int32_t x, int32_t y, uint8_t* p) {
    // The tests' ripple, not the data set's (fixture only: library maths).
    const float r = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f);
    // The cosine keeps h between 0 and 255, and its period in r is 2π/0.8, about 7.9 pixels. For
    // example, r ≈ 0.71 gives cos ≈ 0.84, so h ≈ 235.
    const auto h = static_cast<uint8_t>(127.5f + 127.5f * std::cos(r * 0.8f));
    p[0] = p[1] = p[2] = h;
  });
}

Image* ModelwriterSheenImage() {
  // Sky over water: pale blue above, a bright band, deep blue below.
  return painted(32, 32, [](int32_t, int32_t y, uint8_t* p) {
    const bool band = y >= 14 && y < 18;
    // Rows 14 to 17 are the band, so the y < 16 test only separates rows 0–13 from rows 18–31. Red
    // climbs from 150 to 176 above the band. Below it, blue falls from 116 at row 18 to 90 at row
    // 31.
    p[0] = band ? 250 : static_cast<uint8_t>(y < 16 ? 150 + 2 * y : 40);
    p[1] = band ? 250 : static_cast<uint8_t>(y < 16 ? 190 + y : 70);
    p[2] = band ? 240 : static_cast<uint8_t>(y < 16 ? 240 : 120 - 2 * (y - 16));
  });
}

Image* ModelwriterMossImage() {
  // Green flecks on a darker green.
  return painted(16, 16, [](int32_t x, int32_t y, uint8_t* p) {
    // (5x + 3y) is never negative, so % is plain. For example, (0, 0), (1, 3) and (7, 0) are
    // flecks, which falls into diagonal runs of about one pixel in seven.
    const bool fleck = (x * 5 + y * 3) % 7 == 0;
    p[0] = fleck ? 120 : 30;
    p[1] = fleck ? 200 : 90;
    p[2] = fleck ? 60 : 30;
  });
}

Texture* ModelwriterTexture(const char* name, Image* image) {
  // Only 32-bit images are taken, and the raster matches the image's size. When either the copy or
  // batextur_Create fails, the raster is destroyed.
  if (image == nullptr || image->depth != 32) return nullptr;
  Raster* raster = baraster_Create(image->width, image->height, 32, RASTER_TEXTURE | RASTER_FORMAT_8888);
  if (raster == nullptr) return nullptr;
  Texture* texture = baimras_RasterSetFromImage(raster, image) != nullptr ? batextur_Create(raster) : nullptr;
  if (texture == nullptr) {
    baraster_Destroy(raster);
    return nullptr;
  }
  // The names given here ("crate", "ripple", "sheen", "moss") are the same as the .bmp files that
  // ModelwriterWriteEffectModels writes.
  batextur_SetName(texture, name);
  return texture;
}

Clump* ModelwriterSheen() {
  Material* shiny = effectMaterial([](Material* m) { return envMap(m, MATFX_ENVMAP); });
  // The clone gives the second half the same effect. If the clone fails, plateModel receives a
  // null and destroys `shiny`.
  Material* again = shiny != nullptr ? bamateri_Clone(shiny) : nullptr;
  return plateModel(shiny, again);
}

Clump* ModelwriterDual() {
  Material* blended = effectMaterial([](Material* m) { return dual(m, 5, 6); });
  // Each half is its own material with its own crate texture and its own pair of blend values.
  Material* added = effectMaterial([](Material* m) { return dual(m, 2, 2); });
  return plateModel(blended, added);
}

Clump* ModelwriterBump() {
  Material* bumped = effectMaterial([](Material* m) { return bumpMap(m, MATFX_BUMPMAP); });
  Material* again = bumped != nullptr ? bamateri_Clone(bumped) : nullptr;
  return plateModel(bumped, again);
}

Clump* ModelwriterBumpEnv() {
  // The bump map is set up first, then the environment map on the same material. Both set the same
  // effect type, and the && stops at the first failure.
  Material* both = effectMaterial([](Material* m) { return bumpMap(m, MATFX_BUMPENVMAP) && envMap(m, MATFX_BUMPENVMAP); });
  Material* again = both != nullptr ? bamateri_Clone(both) : nullptr;
  return plateModel(both, again);
}

const ModelwriterModel modelwriterEffectModels[4] = {{"sheen.dff", ModelwriterSheen},
                                                     {"dual.dff", ModelwriterDual},
                                                     {"bump.dff", ModelwriterBump},
                                                     {"bumpenv.dff", ModelwriterBumpEnv}};

bool ModelwriterWriteEffectModels(const std::string& folder, std::string& error) {
  for (const ModelwriterModel& model : modelwriterEffectModels) {
    if (!ModelwriterWriteModel(folder, model, error)) return false;
  }
  // The models are written first and stop at the first failure. The && chain then writes the
  // pictures in order and leaves `error` naming the first picture that failed.
  return writePicture(ModelwriterCrateImage, folder + "/crate.bmp", error) &&
         writePicture(ModelwriterRippleImage, folder + "/ripple.bmp", error) &&
         writePicture(ModelwriterSheenImage, folder + "/sheen.bmp", error) &&
         writePicture(ModelwriterMossImage, folder + "/moss.bmp", error);
}
