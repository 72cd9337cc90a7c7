/*
 * Builds and writes the water effect models: flat two-target morph squares textured with ring
 * pictures drawn here, and strike marks made of a bar and a dot in one flat colour.
 * ModelwriterWriteEffectSet walks the two tables, turns each clump into bytes with
 * ModelwriterClumpBytes, and writes the model file. It also writes the PNG ring frames under
 * textures and, for animated textures, an .ifl list naming them. Each geometry builder destroys
 * its local material after assigning it, and computes bounding spheres before unlocking. Any
 * failure destroys what was made and returns null, which reaches the writer as an empty byte
 * vector and so as a write error.
 */
#include "tools/modelwriter/transientwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmorph.h"
#include "facet/tool/rtpng.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

using namespace modelwriter;

// Each row gives the model file, two frame texture names, the ring colour and the square's size; a
// row whose first frame is null gets the single bubble texture and no frame list.
const ModelwriterEffectModel modelwriterEffectSet[MODELWRITER_EFFECT_MODELS] = {
    {"splash02.dff", {"splash02a", "splash02b"}, {235, 245, 255}, 1.0f},
    {"drag05@.dff", {"drag05a", "drag05b"}, {220, 235, 245}, 0.6f},
    {"luresplash@.dff", {"luresplasha", "luresplashb"}, {240, 250, 255}, 0.5f},
    {"ripple.dff", {"ripplea", "rippleb"}, {200, 220, 235}, 1.5f},
    {"mud01.dff", {"mud01a", "mud01b"}, {110, 85, 50}, 1.2f},
    {"bubbles.dff", {nullptr, nullptr}, {225, 240, 250}, 0.4f},
};

// Each strike mark's file and its flat RGB colour.
const ModelwriterStrikeModel modelwriterStrikeSet[MODELWRITER_STRIKE_MODELS] = {
    {"strike0.dff", {255, 214, 0}},
    {"strike1.dff", {230, 60, 40}},
    {"strike2.dff", {255, 150, 20}},
    {"strike3.dff", {60, 220, 60}},
};

namespace {

// Morph targets per effect square: target t spans size * (t + 1), so a size 1.0 square grows from
// 1 to 2 across as the interpolator runs.
constexpr int32_t kEffectTargets = 2;

// The mark's two squares: the bar and the dot (x from, x to, y from, y to).
constexpr float kStrikeMarkSquares[2][4] = {{-0.08f, 0.08f, -0.02f, 0.45f}, {-0.08f, 0.08f, -0.3f, -0.15f}};

// Eight vertices (two quads of four) and four triangles, all prelit in the given colour with full
// alpha, with no normals or texture coordinates; returns null on any failure.
Geometry* StrikeMarkGeometry(const uint8_t colour[3]) {
  Geometry* geometry = bageomet_Create(8, 4, GEOMETRY_POSITIONS | GEOMETRY_PRELIT);
  Material* material = geometry != nullptr ? bamateri_Create() : nullptr;
  if (material == nullptr) {
    if (geometry != nullptr) bageomet_Destroy(geometry);
    return nullptr;
  }
  bool made = true;
  for (int32_t q = 0; q < 2; ++q) {
    const float* r = kStrikeMarkSquares[q];
    const V3d corners[4] = {{r[0], r[2], 0}, {r[1], r[2], 0}, {r[1], r[3], 0}, {r[0], r[3], 0}};
    for (int32_t i = 0; i < 4; ++i) {
      geometry->morphTarget[0].verts[4 * q + i] = corners[i];
      geometry->preLitLum[4 * q + i] = {colour[0], colour[1], colour[2], 255};
    }
    // Facing -z: clockwise seen from a camera looking along +z.
    const uint16_t base = static_cast<uint16_t>(4 * q);
    Triangle* first = &geometry->triangles[2 * q];
    Triangle* second = &geometry->triangles[2 * q + 1];
    bageomet_SetTriangleVertexIndices(geometry, first, base + 3, base + 2, base + 1);
    bageomet_SetTriangleVertexIndices(geometry, second, base + 3, base + 1, base);
    // made records whether any material assignment failed across both quads; the geometry is still
    // finished and is then destroyed below.
    made = made && bageomet_SetTriangleMaterial(geometry, first, material) != nullptr &&
           bageomet_SetTriangleMaterial(geometry, second, material) != nullptr;
  }
  bamateri_Destroy(material);  // the geometry holds it
  // The sphere covers all eight vertices and is computed before unlocking.
  bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
  if (!made || bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

// A single quad on the y = 0 plane with UVs from 0 to 1 and white prelight, so the texture shows
// its own colours, plus one interpolator from target 0 to target 1 over 1.0.
Geometry* SquareGeometry(Material* material, float size) {
  Geometry* geometry = bageomet_Create(4, 2, GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT);
  // AddMorphTargets adds one target to the one made by Create, giving kEffectTargets in all; a
  // negative result is failure.
  if (geometry == nullptr || bageomet_AddMorphTargets(geometry, kEffectTargets - 1) < 0) {
    if (geometry != nullptr) bageomet_Destroy(geometry);
    return nullptr;
  }
  const TexCoords uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t t = 0; t < kEffectTargets; ++t) {
    const float h = size * 0.5f * static_cast<float>(t + 1);
    const V3d corners[4] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    for (int i = 0; i < 4; ++i) geometry->morphTarget[t].verts[i] = corners[i];
  }
  for (int i = 0; i < 4; ++i) {
    geometry->texCoords[0][i] = uv[i];
    geometry->preLitLum[i] = {255, 255, 255, 255};
  }
  // Facing up: clockwise seen from above.
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 2, 1);
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[1], 0, 3, 2);
  if (bageomet_SetTriangleMaterial(geometry, &geometry->triangles[0], material) == nullptr ||
      bageomet_SetTriangleMaterial(geometry, &geometry->triangles[1], material) == nullptr ||
      rpmorph_GeometryCreateInterpolators(geometry, 1) == nullptr ||
      rpmorph_GeometrySetInterpolator(geometry, 0, 0, 1, 1.0f) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  // Each target gets its own sphere, since target 1 is twice as wide as target 0.
  for (int32_t t = 0; t < kEffectTargets; ++t) {
    MorphTarget* target = &geometry->morphTarget[t];
    bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  }
  if (bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

// Empty bytes count as failure, which is how a clump that could not be built reports itself;
// success is judged after close, so a failed flush also returns false.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out.good();
}

// As PNG: a bitmap file keeps no alpha, and the square would be drawn whole in the ring's colour.
bool WritePicture(const std::string& path, int32_t frame, const uint8_t colour[3]) {
  Image* image = ModelwriterEffectFrame(frame, colour);
  const bool written = image != nullptr && rtpng_ImageWrite(image, path.c_str()) != nullptr;
  if (image != nullptr) baimage_Destroy(image);
  return written;
}

}  // namespace

// Returns a clump with one atomic on its root frame, or null; after the clump exists, every
// failure hands it to failed.
Clump* ModelwriterEffectSquare(float size, const char* textureName) {
  Clump* clump = clumpWithRoot({0, 1, 0}, 0.0f);
  if (clump == nullptr) return nullptr;
  Material* material = modelwriter::texturedMaterial(textureName);
  Geometry* geometry = material != nullptr ? SquareGeometry(material, size) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  if (geometry == nullptr) return failed(clump);
  const bool made = addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  bageomet_Destroy(geometry);
  return made ? clump : failed(clump);
}

Clump* ModelwriterStrikeMark(const uint8_t colour[3]) {
  Clump* clump = clumpWithRoot({0, 1, 0}, 0.0f);
  if (clump == nullptr) return nullptr;
  Geometry* geometry = StrikeMarkGeometry(colour);
  if (geometry == nullptr) return failed(clump);
  const bool made = addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  bageomet_Destroy(geometry);
  return made ? clump : failed(clump);
}

// Draws a soft ring in a 16 by 16 picture; frame 0 or below gives radius 3, and frame 1 or above
// gives radius 6. Every pixel gets the colour, and alpha falls by 120 per pixel of distance from
// the ring, reaching 0 about 2.1 away.
Image* ModelwriterEffectFrame(int32_t frame, const uint8_t colour[3]) {
  constexpr int32_t kSide = 16;
  Image* image = baimage_Create(kSide, kSide, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  const float radius = 3.0f + 3.0f * static_cast<float>(std::clamp(frame, 0, 1));
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + 4 * x;
      const float dx = static_cast<float>(x) + 0.5f - kSide * 0.5f;
      const float dy = static_cast<float>(y) + 0.5f - kSide * 0.5f;
      // Pixel (10, 7) has centre offset (2.5, -0.5) and distance about 2.55; with radius 3 the
      // ring distance is 0.45, so alpha is 255 - 54 = 201.
      const float ring = std::fabs(std::sqrt(dx * dx + dy * dy) - radius);
      p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
      p[3] = static_cast<uint8_t>(std::clamp(255.0f - ring * 120.0f, 0.0f, 255.0f));
    }
  }
  return image;
}

// Lists each named frame as its name plus .png, each line ending in CRLF; a model without frames
// gives an empty string.
std::string ModelwriterEffectFrameList(const ModelwriterEffectModel& model) {
  std::string list;
  for (const char* frame : model.frames) {
    if (frame != nullptr) list += std::string(frame) + ".png\r\n";
  }
  return list;
}

// Writes every model in both tables into modelFolder and its textures subfolder, stopping at the
// first failure with error set; files already written stay. Returns true only when every file was
// written.
bool ModelwriterWriteEffectSet(const std::string& modelFolder, std::string& error) {
  for (const ModelwriterEffectModel& model : modelwriterEffectSet) {
    // base keeps the file name up to its last dot, so drag05@.dff gives drag05@, which names the
    // .ifl list.
    const std::string base = std::string(model.file).substr(0, std::string(model.file).rfind('.'));
    const bool frameList = model.frames[0] != nullptr;
    Clump* clump = ModelwriterEffectSquare(model.size, frameList ? nullptr : "bubble");
    const std::vector<uint8_t> bytes = clump != nullptr ? ModelwriterClumpBytes(clump) : std::vector<uint8_t>{};
    if (clump != nullptr) baclump_Destroy(clump);
    if (!WriteFile(modelFolder + "/" + model.file, bytes)) return error = std::string("cannot write ") + model.file, false;
    if (!frameList) {
      // Frame 0 draws the small ring of radius 3.
      if (!WritePicture(modelFolder + "/textures/bubble.png", 0, model.colour))
        return error = "cannot write bubble.png", false;
      continue;
    }
    // Frames 0 and 1 give the small and large rings, matching the square's two morph sizes.
    for (int32_t frame = 0; frame < 2; ++frame) {
      const std::string picture = std::string(model.frames[frame]) + ".png";
      if (!WritePicture(modelFolder + "/textures/" + picture, frame, model.colour))
        return error = "cannot write " + picture, false;
    }
    const std::string list = ModelwriterEffectFrameList(model);
    if (!WriteFile(modelFolder + "/" + base + ".ifl", std::vector<uint8_t>(list.begin(), list.end())))
      return error = "cannot write " + base + ".ifl", false;
  }
  for (const ModelwriterStrikeModel& model : modelwriterStrikeSet) {
    Clump* clump = ModelwriterStrikeMark(model.colour);
    const std::vector<uint8_t> bytes = clump != nullptr ? ModelwriterClumpBytes(clump) : std::vector<uint8_t>{};
    if (clump != nullptr) baclump_Destroy(clump);
    if (!WriteFile(modelFolder + "/" + model.file, bytes)) return error = std::string("cannot write ") + model.file, false;
  }
  return true;
}
