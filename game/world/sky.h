// The sky: an open octagonal band of eight textured panels and a textured lid, centred on the
// camera every frame so that the horizon never comes nearer, with its textures chosen by the
// weather; and its reflection, a flat mesh laid on the water under the camera in a sky-coloured
// sheen.
//
// The band (one geometry, 36 vertices, 18 triangles): at each of eight angles i x 45 degrees four
// vertices, two at the base and two at base + R, so that the texture can change between panels;
// panel i joins angle i to angle i + 1 with material i mod 4 (the four side textures go round
// twice); the lid, four vertices at 1.6 R, base + R + 50, takes material 4. A panel or the lid
// whose material is missing (fewer textures read) is left out of the geometry.
// The reflection (20 vertices, 16 triangles at height 0): four 250 x 250 squares around the
// centre and four outer corners at the outer size joining them; colour B (alpha from the lighting
// slot's sky value) on the four vertices at the centre, colour A (alpha 1) on the others, so that
// the sheen fades out away from the camera. Colour and texture corner go by a vertex's place, so
// the squares meet under the camera without an edge.
#pragma once

#include <cstdint>

#include "game/world/tripconditions.h"
#include "toolbox/tbarray.h"

class FacetCamera;
struct Clump;
struct Material;
struct Texture;

constexpr int32_t SKY_TEXTURES = 5;  // four sides and the lid
constexpr int32_t SKY_LID_MATERIAL = 4;
constexpr int32_t SKY_BAND_VERTICES = 36;
constexpr int32_t SKY_BAND_TRIANGLES = 18;
constexpr int32_t SKY_REFLECTION_VERTICES = 20;
constexpr int32_t SKY_REFLECTION_TRIANGLES = 16;
// The band's radius over the scene's view range.
constexpr float SKY_RADIUS_PER_RANGE = 0.565771f;
constexpr int32_t LIGHTING_SLOTS = 5;

// The five texture names of a weather (null-terminated), the lid last.
const char* const* SkyTextureSet(Weather weather);
// The band's base height of a weather: 0, -1, -2.
float SkyBaseHeight(Weather weather);
// The reflection's grey of a weather: 0.6, 0.75, 0.7.
float SkyReflectionGrey(Weather weather);
// The lighting slot's sky value, the reflection's alpha: 0.7, 0.5, 0.6, 0.5, 0.3.
float SkyValue(int32_t lightingSlot);

class Sky {
 public:
  Sky();
  // Destroys both clumps, then the materials and textures.
  ~Sky();
  Sky(const Sky&) = delete;
  Sky& operator=(const Sky&) = delete;

  // names: null-terminated. Reads each from the texture folder; one that cannot be read is
  // reported and left out. The number of materials.
  int32_t LoadTextures(const char* const* names);
  // Destroys the old clumps and builds the band and the reflection; false when either cannot be
  // made.
  bool Build(float radius, float baseHeight);
  bool BuildReflection();
  // The band at the camera's position (its translation replaced).
  void Render(FacetCamera* camera);
  // The reflection at (camera x, water level, camera z).
  void RenderReflection(FacetCamera* camera, float waterLevel);
  void SetDetailLevel(int32_t) {}

  float radius = 0.0f;
  float baseHeight = 0.0f;
  TBArray<Texture*> textures{0, 5};
  TBArray<Material*> materials{0, 5};  // one a texture, same order
  Clump* band = nullptr;               // owned
  Material* reflectionMaterial = nullptr;  // owned: a copy of the first material
  Clump* reflection = nullptr;         // owned
  const char* textureFolder = "./models/textures/";
  // Read by BuildReflection; the scene sets them from the weather, the lighting slot and the view
  // range.
  float reflectionGrey = 0.5f;
  float reflectionAlpha = 0.0f;
  float outerSize = 0.0f;
};
