#include "game/world/sky.h"

#include <cmath>
#include <numbers>

#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "game/world/terrain.h"
#include "game/world/worldfiles.h"
#include "toolbox/tbassert.h"

namespace {

const char* const kSunnySky[] = {"FSSky1.bmp", "FSSky2.bmp", "FSSky3.bmp", "FSSky4.bmp", "FSSky5.bmp", nullptr};
const char* const kCloudySky[] = {"FCSky1.bmp", "FCSky2.bmp", "FCSky3.bmp", "FCSky4.bmp", "FCSky5.bmp", nullptr};
const char* const kRainSky[] = {"FRSky1.bmp", "FRSky2.bmp", "FRSky3.bmp", "FRSky4.bmp", "FRSky5.bmp", nullptr};

constexpr float kBaseHeights[] = {0.0f, -1.0f, -2.0f};
constexpr float kReflectionGreys[] = {0.6f, 0.75f, 0.7f};
constexpr float kSkyValues[LIGHTING_SLOTS] = {0.7f, 0.5f, 0.6f, 0.5f, 0.3f};

constexpr uint32_t kClampAddressing = (ADDRESS_CLAMP << 8) | (ADDRESS_CLAMP << 12);
constexpr float kLidRadius = 1.6f;     // x R
constexpr float kLidRise = 50.0f;      // above the band's top
constexpr float kReflectionSquare = 250.0f;

int32_t WeatherIndex(Weather weather) { return weather >= WEATHER_SUNNY && weather <= WEATHER_RAIN ? weather : WEATHER_SUNNY; }

// The four corners of a side vertex group: (u, v) by position in the group.
constexpr TexCoords kBandUV[4] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
constexpr TexCoords kLidUV[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};

// The reflection's inner squares in units of 250, four vertices each. Texture corner and colour
// go by where a vertex lies, not by its square, so that squares meeting under the camera agree
// along their shared edges: the sheen is strongest under the camera (colour B, the slot's alpha)
// and fades to colour A at the squares' outer edge and beyond; the texture runs from the sky's
// top (v 0.1) under the camera to its horizon (v 0.9) at that edge.
constexpr int8_t kInnerSquares[16][2] = {{-1, -1}, {0, -1}, {0, 0}, {-1, 0}, {-1, 0}, {0, 0}, {0, 1}, {-1, 1},
                                         {0, -1},  {1, -1}, {1, 0}, {0, 0},  {0, 0},  {1, 0}, {1, 1}, {0, 1}};
constexpr float kReflectionTop = 0.1f, kReflectionHorizon = 0.9f;
constexpr TexCoords ReflectionUV(int32_t x, int32_t z) {
  return {0.5f + 0.5f * static_cast<float>(x), x == 0 && z == 0 ? kReflectionTop : kReflectionHorizon};
}
constexpr bool IsUnderCamera(int32_t k) { return kInnerSquares[k][0] == 0 && kInnerSquares[k][1] == 0; }
// The outer corners (vertices 16 to 19) in turn, and the inner corners beside them.
constexpr int8_t kOuterCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
constexpr uint16_t kInnerCorners[4] = {0, 9, 14, 7};

// A clump holding one atomic of the geometry (the atomic takes its own reference); null when it
// cannot be made.
Clump* ClumpOf(Geometry* geometry) {
  Clump* clump = geometry != nullptr ? NewBlockClump(0, 0) : nullptr;
  if (clump != nullptr && AddBlockAtomic(clump, geometry) == nullptr) {
    baclump_Destroy(clump);
    clump = nullptr;
  }
  if (geometry != nullptr) bageomet_Destroy(geometry);
  return clump;
}

V3d CameraPosition(FacetCamera* camera) {
  if (camera == nullptr || camera->frame == nullptr) return {0.0f, 0.0f, 0.0f};
  return baframe_GetLTM(camera->frame)->pos;
}

void MoveTo(Clump* clump, const V3d& at) {
  baframe_Translate(baclump_GetFrame(clump), &at, COMBINE_REPLACE);
}

}  // namespace

const char* const* SkyTextureSet(Weather weather) {
  static const char* const* const sets[] = {kSunnySky, kCloudySky, kRainSky};
  return sets[WeatherIndex(weather)];
}
float SkyBaseHeight(Weather weather) { return kBaseHeights[WeatherIndex(weather)]; }
float SkyReflectionGrey(Weather weather) { return kReflectionGreys[WeatherIndex(weather)]; }
float SkyValue(int32_t slot) { return kSkyValues[slot >= 0 && slot < LIGHTING_SLOTS ? slot : 0]; }

Sky::Sky() = default;

Sky::~Sky() {
  if (band != nullptr) baclump_Destroy(band);
  if (reflection != nullptr) baclump_Destroy(reflection);
  if (reflectionMaterial != nullptr) bamateri_Destroy(reflectionMaterial);
  for (int32_t i = 0; i < materials.count; ++i) bamateri_Destroy(materials.data[i]);
  for (int32_t i = 0; i < textures.count; ++i) batextur_Destroy(textures.data[i]);
}

int32_t Sky::LoadTextures(const char* const* names) {
  baimage_SetPath(textureFolder);
  LoadTexturedMaterials(names, "Sky::LoadTextures", FILTER_MIPLINEAR | kClampAddressing, textures, materials);
  if (materials.count > 0) {
    if (reflectionMaterial != nullptr) bamateri_Destroy(reflectionMaterial);
    reflectionMaterial = bamateri_Clone(materials.data[0]);
  }
  return materials.count;
}

bool Sky::Build(float r, float base) {
  if (band != nullptr) baclump_Destroy(band);
  if (reflection != nullptr) baclump_Destroy(reflection);
  band = reflection = nullptr;
  radius = r;
  baseHeight = base;
  // A panel or the lid whose material was not read is left out.
  const auto has = [this](int32_t m) { return m < materials.count; };
  int32_t triangles = has(SKY_LID_MATERIAL) ? 2 : 0;
  for (int32_t i = 0; i < 8; ++i) triangles += has(i % 4) ? 2 : 0;
  Geometry* geometry =
      bageomet_Create(SKY_BAND_VERTICES, triangles, GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT);
  if (geometry == nullptr) return false;
  MorphTarget& target = geometry->morphTarget[0];
  for (int32_t i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 45.0f * std::numbers::pi_v<float> / 180.0f;
    const float x = r * std::cos(a), z = r * std::sin(a);
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t v = 4 * i + c;
      target.verts[v] = {x, c < 2 ? base : base + r, z};
      geometry->texCoords[0][v] = kBandUV[c];
    }
  }
  const float lid = kLidRadius * r, top = base + r + kLidRise;
  const V3d lidVerts[4] = {{lid, top, 0.0f}, {0.0f, top, -lid}, {-lid, top, 0.0f}, {0.0f, top, lid}};
  for (int32_t c = 0; c < 4; ++c) {
    target.verts[32 + c] = lidVerts[c];
    geometry->texCoords[0][32 + c] = kLidUV[c];
  }
  for (int32_t v = 0; v < SKY_BAND_VERTICES; ++v) geometry->preLitLum[v] = {255, 255, 255, 255};
  Triangle* tri = geometry->triangles;
  const auto add = [&](uint16_t a, uint16_t b, uint16_t c, Material* material) {
    bageomet_SetTriangleVertexIndices(geometry, tri, a, b, c);
    bageomet_SetTriangleMaterial(geometry, tri, material);
    ++tri;
  };
  for (int32_t i = 0; i < 8; ++i) {
    if (!has(i % 4)) continue;
    const auto p = static_cast<uint16_t>(4 * i), q = static_cast<uint16_t>(4 * ((i + 1) % 8));
    Material* material = materials.data[i % 4];
    add(static_cast<uint16_t>(p + 1), q, static_cast<uint16_t>(q + 2), material);  // facing in
    add(static_cast<uint16_t>(p + 1), static_cast<uint16_t>(q + 2), static_cast<uint16_t>(p + 3), material);
  }
  if (has(SKY_LID_MATERIAL)) {
    add(32, 34, 33, materials.data[SKY_LID_MATERIAL]);
    add(32, 35, 34, materials.data[SKY_LID_MATERIAL]);
  }
  bageomet_CalcMorphTargetBoundingSphere(&target, &target.boundingSphere);
  bageomet_Unlock(geometry);
  band = ClumpOf(geometry);
  if (band == nullptr) return false;
  return BuildReflection();
}

bool Sky::BuildReflection() {
  if (reflection != nullptr) baclump_Destroy(reflection);
  reflection = nullptr;
  const auto g = static_cast<uint8_t>(static_cast<int32_t>(255.0f * reflectionGrey));
  const auto s = static_cast<uint8_t>(static_cast<int32_t>(255.0f * reflectionAlpha));
  // A is the byte alpha 1: away from the camera the sheen all but vanishes into the water.
  const RGBA colourA{g, g, g, 1}, colourB{g, g, g, s};
  Geometry* geometry = bageomet_Create(SKY_REFLECTION_VERTICES, SKY_REFLECTION_TRIANGLES,
                                       GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT);
  if (geometry == nullptr) return false;
  MorphTarget& target = geometry->morphTarget[0];
  for (int32_t k = 0; k < 16; ++k) {
    target.verts[k] = {kInnerSquares[k][0] * kReflectionSquare, 0.0f, kInnerSquares[k][1] * kReflectionSquare};
    geometry->texCoords[0][k] = ReflectionUV(kInnerSquares[k][0], kInnerSquares[k][1]);
    geometry->preLitLum[k] = IsUnderCamera(k) ? colourB : colourA;
  }
  for (int32_t c = 0; c < 4; ++c) {
    target.verts[16 + c] = {kOuterCorners[c][0] * outerSize, 0.0f, kOuterCorners[c][1] * outerSize};
    geometry->texCoords[0][16 + c] = ReflectionUV(kOuterCorners[c][0], kOuterCorners[c][1]);
    geometry->preLitLum[16 + c] = colourA;
  }
  Triangle* tri = geometry->triangles;
  const auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
    bageomet_SetTriangleVertexIndices(geometry, tri, a, b, c);
    bageomet_SetTriangleMaterial(geometry, tri, reflectionMaterial);
    ++tri;
  };
  // Facing up: seen from above with the default culling, from below with the front faces culled.
  for (uint16_t k = 0; k < 16; k = static_cast<uint16_t>(k + 4)) {
    add(k, static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 1));
    add(k, static_cast<uint16_t>(k + 3), static_cast<uint16_t>(k + 2));
  }
  // Each side of the inner square with the outer edge beyond it, as two triangles.
  for (uint16_t c = 0; c < 4; ++c) {
    const auto next = static_cast<uint16_t>((c + 1) % 4);
    add(static_cast<uint16_t>(16 + c), kInnerCorners[next], static_cast<uint16_t>(16 + next));
    add(static_cast<uint16_t>(16 + c), kInnerCorners[c], kInnerCorners[next]);
  }
  bageomet_CalcMorphTargetBoundingSphere(&target, &target.boundingSphere);
  bageomet_Unlock(geometry);
  reflection = ClumpOf(geometry);
  return reflection != nullptr;
}

void Sky::Render(FacetCamera* camera) {
  if (band == nullptr) return;
  MoveTo(band, CameraPosition(camera));
  baclump_Render(band);
}

void Sky::RenderReflection(FacetCamera* camera, float waterLevel) {
  if (reflection == nullptr) return;
  const V3d eye = CameraPosition(camera);
  MoveTo(reflection, {eye.x, waterLevel, eye.z});
  baclump_Render(reflection);
}
