/*
 * Builds the lake's water as a square of blocks that follows the camera. Each block is either a
 * flat grid or, at one index, a wave grid whose heights come from a two-array ripple simulation.
 * Water owns the shapes, the block list and the animation frames. Construction makes the shapes
 * and lays out the blocks, SetLightingSlot must come before LoadAnimation for its tint to apply,
 * and then Update and Render run every frame. Update cycles the shared surface material and steps
 * each shape; Render snaps the square to the camera and draws every block between saved and
 * restored blend and cull states.
 */
#include "game/world/water.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rpmorph.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "game/world/sky.h"
#include "game/world/terrain.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsystem.h"

// Each set goes straight to Water::LoadAnimation, whose loop stops at the trailing nullptr, so the
// eleventh element is required.
const char* const kWaterCalm[11] = {"LWnd000.bmp", "LWnd001.bmp", "LWnd002.bmp", "LWnd003.bmp", "LWnd004.bmp", "LWnd005.bmp",
                                    "LWnd006.bmp", "LWnd007.bmp", "LWnd008.bmp", "LWnd009.bmp", nullptr};
const char* const kWaterMediumWind[11] = {"MWnd000.bmp", "MWnd001.bmp", "MWnd002.bmp", "MWnd003.bmp",
                                          "MWnd004.bmp", "MWnd005.bmp", "MWnd006.bmp", "MWnd007.bmp",
                                          "MWnd008.bmp", "MWnd009.bmp", nullptr};
const char* const kWaterHighWind[11] = {"HWnd000.bmp", "HWnd001.bmp", "HWnd002.bmp", "HWnd003.bmp",
                                        "HWnd004.bmp", "HWnd005.bmp", "HWnd006.bmp", "HWnd007.bmp",
                                        "HWnd008.bmp", "HWnd009.bmp", nullptr};
const char* const kWaterRain[11] = {"Rain000.bmp", "Rain001.bmp", "Rain002.bmp", "Rain003.bmp", "Rain004.bmp", "Rain005.bmp",
                                    "Rain006.bmp", "Rain007.bmp", "Rain008.bmp", "Rain009.bmp", nullptr};

namespace {

// Indexed by lighting slot 0 to LIGHTING_DARKEST. Each channel scales a surface pixel, for example
// slot 0 turns red 200 into 200 * 90 / 255 = 70, and the alpha replaces the pixel's alpha
// outright.
constexpr RGBA kWaterTints[LIGHTING_SLOTS] = {
    {90, 150, 180, 130}, {75, 110, 95, 140}, {75, 90, 75, 180}, {120, 120, 100, 180}, {200, 144, 96, 220}};
// Becomes the underwater frames' alpha as 255 × value truncated: slot 0 gives 63, slot 4 gives 12.
constexpr float kWaterValues[LIGHTING_SLOTS] = {0.25f, 0.15f, 0.10f, 0.08f, 0.05f};

// Wrap addressing placed in the two fields above the filter byte (bits 8..11 and 12..15); texture
// coordinates run 0..cells, so a wrapped texture repeats once a cell.
constexpr uint32_t kWrapAddressing = (ADDRESS_WRAP << 8) | (ADDRESS_WRAP << 12);
// At 0.15 turns a second the phase in Water::Update completes a turn about every 6.7 s.
constexpr float kBobRate = 0.15f;     // turns a second
constexpr float kBobAmplitude = 0.0f;  // the bob never moves the water

// An out-of-range slot such as -1 or 5 falls back to slot 0 instead of reading past either table.
int32_t SlotIndex(int32_t slot) { return slot >= 0 && slot < LIGHTING_SLOTS ? slot : 0; }

// A 32-bit image of the same pixels (the image itself when it is one already); null on failure.
Image* As32Bit(Image* image) {
  // Takes ownership of the input: once a copy is tried the original is destroyed whether or not
  // the copy succeeded, so the caller must only use the returned pointer.
  if (image->depth == 32) return image;
  Image* copy = baimage_Create(image->width, image->height, 32);
  if (copy == nullptr || baimage_AllocatePixels(copy) == nullptr || baimage_Copy(copy, image) == nullptr) {
    if (copy != nullptr) baimage_Destroy(copy);
    copy = nullptr;
  }
  baimage_Destroy(image);
  return copy;
}

// Unlike As32Bit the input is left alone; the caller owns both images.
Image* CopyOf(const Image* image) {
  Image* copy = baimage_Create(image->width, image->height, 32);
  if (copy == nullptr || baimage_AllocatePixels(copy) == nullptr || baimage_Copy(copy, image) == nullptr) {
    if (copy != nullptr) baimage_Destroy(copy);
    return nullptr;
  }
  return copy;
}

// Assumes 4 bytes a pixel, which holds for the images As32Bit and CopyOf return; rows advance by
// stride because a row may be longer than width × 4.
template <typename F>
void ForEachPixel(Image* image, F change) {
  for (int32_t y = 0; y < image->height; ++y) {
    uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride;
    for (int32_t x = 0; x < image->width; ++x, p += 4) change(p);
  }
}

// A texture of the image's pixels (mip levels generated when asked); null on failure.
Texture* TextureOf(Image* image, bool mipmapped) {
  // When no texture results, the raster is destroyed here; otherwise it is left to the texture.
  const uint32_t flags =
      RASTER_TEXTURE | RASTER_FORMAT_8888 | (mipmapped ? RASTER_MIPMAP | RASTER_AUTOMIPMAP : 0);
  Raster* raster = baraster_Create(image->width, image->height, 32, flags);
  Texture* texture = nullptr;
  if (raster != nullptr && baimras_RasterSetFromImage(raster, image) != nullptr) texture = batextur_Create(raster);
  if (texture == nullptr && raster != nullptr) baraster_Destroy(raster);
  return texture;
}

float Length(const V3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A zero-length vector yields straight up, so flat or degenerate samples never produce a NaN
// normal.
V3d Normalised(const V3d& v) {
  const float l = Length(v);
  return l > 0.0f ? V3d{v.x / l, v.y / l, v.z / l} : V3d{0.0f, 1.0f, 0.0f};
}

}  // namespace

RGBA WaterTint(int32_t slot) { return kWaterTints[SlotIndex(slot)]; }
float WaterValue(int32_t slot) { return kWaterValues[SlotIndex(slot)]; }

// ---- WaterShape ----

WaterShape::WaterShape(Water* water, float size, int32_t n) : WaterShape(water, size, n, false) { MakeClump(MakeGrid(1)); }

// Makes no geometry; cells is held at 1 or more so the per-cell size divisions in MakeGrid and
// GetSurface never divide by zero.
WaterShape::WaterShape(Water* water, float size, int32_t n, bool)
    : owner(water), blockSize(size), cells(std::max(n, 1)) {}

WaterShape::~WaterShape() {
  if (clump != nullptr) baclump_Destroy(clump);
  if (material != nullptr) bamateri_Destroy(material);
}

// Builds (cells + 1)² vertices and 2 × cells² triangles; cells 4 gives 25 vertices and 32
// triangles. Indices are 16-bit, so side² must stay at or below 65536. Vertices are centred on the
// frame: blockSize 10, cells 4 gives a 2.5 spacing from -5 to 5. The single material is made once
// and shared by every triangle.
Geometry* WaterShape::MakeGrid(int32_t targets) {
  const int32_t side = cells + 1;
  uint32_t format = GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT;
  // Normals are only requested for the morph-targeted wave grid, whose Rebuild writes them.
  if (targets > 1) format |= GEOMETRY_NORMALS;
  if (material == nullptr) material = bamateri_Create();
  Geometry* geometry = material != nullptr ? bageomet_Create(side * side, 2 * cells * cells, format) : nullptr;
  if (geometry == nullptr) return nullptr;
  // The geometry already has one target, so targets - 1 are added; a negative result means
  // failure.
  if (targets > 1 && bageomet_AddMorphTargets(geometry, targets - 1) < 0) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  const float c = blockSize / static_cast<float>(cells), half = 0.5f * blockSize;
  // Every morph target starts with the same flat grid; WaterShape3D::Rebuild later overwrites the
  // heights.
  for (int32_t t = 0; t < geometry->numMorphTargets; ++t) {
    MorphTarget& target = geometry->morphTarget[t];
    for (int32_t j = 0; j < side; ++j)
      for (int32_t i = 0; i < side; ++i) {
        const size_t k = static_cast<size_t>(j) * side + i;
        target.verts[k] = {static_cast<float>(i) * c - half, 0.0f, static_cast<float>(j) * c - half};
        if (target.normals != nullptr) target.normals[k] = {0.0f, 1.0f, 0.0f};
      }
  }
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      const size_t k = static_cast<size_t>(j) * side + i;
      // Coordinates count cells, so with the wrap addressing set in LoadAnimation the texture
      // tiles once per cell.
      geometry->texCoords[0][k] = {static_cast<float>(i), static_cast<float>(j)};  // once a cell
      geometry->preLitLum[k] = {255, 255, 255, 255};
    }
  // Each cell split along the diagonal from its (i + 1, j) corner to its (i, j + 1) corner.
  for (int32_t j = 0; j < cells; ++j)
    for (int32_t i = 0; i < cells; ++i) {
      const auto k00 = static_cast<uint16_t>(j * side + i);
      const auto k10 = static_cast<uint16_t>(k00 + 1), k01 = static_cast<uint16_t>(k00 + side);
      const auto k11 = static_cast<uint16_t>(k01 + 1);
      Triangle* tri = &geometry->triangles[2 * (j * cells + i)];
      bageomet_SetTriangleVertexIndices(geometry, tri, k00, k01, k10);
      bageomet_SetTriangleVertexIndices(geometry, tri + 1, k11, k10, k01);
      bageomet_SetTriangleMaterial(geometry, tri, material);
      bageomet_SetTriangleMaterial(geometry, tri + 1, material);
    }
  for (int32_t t = 0; t < geometry->numMorphTargets; ++t)
    bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[t], &geometry->morphTarget[t].boundingSphere);
  bageomet_Unlock(geometry);
  return geometry;
}

// Consumes the geometry in every case. On failure the clump is destroyed and left null, so Made()
// reports false.
bool WaterShape::MakeClump(Geometry* geometry) {
  if (geometry == nullptr) return false;
  clump = NewBlockClump(0, 0);
  atomic = clump != nullptr ? AddBlockAtomic(clump, geometry) : nullptr;
  bageomet_Destroy(geometry);  // the atomic holds it
  if (atomic == nullptr) {
    if (clump != nullptr) baclump_Destroy(clump);
    clump = nullptr;
    return false;
  }
  rpmatfx_AtomicEnableEffects(atomic);  // for the bump map
  return true;
}

// Returns early when the texture is unchanged, so Water::Render can call it for every block every
// frame cheaply.
void WaterShape::SetTexture(Material* frame) {
  if (material == nullptr || frame == nullptr || material->texture == frame->texture) return;
  bamateri_SetTexture(material, frame->texture);
  material->surfaceProps = frame->surfaceProps;
  material->color = frame->color;
}

// position is the block's corner while the grid is centred on its frame, hence the half-block
// offset: blockSize 10 at corner (20, 30) puts the frame at (25, 35). The height comes from the
// owner, not position.y, and the flag is unused.
void WaterShape::Place(const V3d& position, bool) {
  if (clump == nullptr) return;
  const float half = 0.5f * blockSize;
  const V3d at{position.x + half, owner->level + owner->bobOffset, position.z + half};
  baframe_Translate(baclump_GetFrame(clump), &at, COMBINE_REPLACE);
}

// Placement happens before culling, so the frame stays current even when the block is skipped. The
// radius half × 1.414 is about the half-diagonal, enclosing the flat square; a null camera always
// draws.
void WaterShape::Render(const V3d& position, FacetCamera* camera) {
  if (clump == nullptr) return;
  Place(position, false);
  const float half = 0.5f * blockSize;
  const Sphere sphere{{position.x + half, owner->level, position.z + half}, half * 1.414f};
  if (camera != nullptr && camera->camera != nullptr && bacamera_FrustumTestSphere(camera->camera, &sphere) == FRUSTUM_OUTSIDE)
    return;
  baclump_Render(clump);
}

// A flat block has one height and normal everywhere, so x and z are ignored.
void WaterShape::GetSurface(float, float, WaterSurface& out) const {
  out.height = owner->level + owner->bobOffset;
  out.normal = {0.0f, 1.0f, 0.0f};
}

// ---- RippleGrid ----

RippleGrid::RippleGrid(int32_t points) : m(std::max(points, 1) + 2) {
  // All three arrays start at m² zeros; points 5 gives m 7 and 49 values each.
  for (std::vector<float>& v : values) v.assign(static_cast<size_t>(m) * m, 0.0f);
}

// After the toggle, current still holds the values from two steps ago. Each inner point reads them
// and is overwritten in place. With neighbours summing to 4 and an old value of 1 the result is
// 4/2 - 1 = 1, then damped to 0.9375. The outer ring is never written and stays 0. The smoothing
// pass turns a lone 1 among zeros into 0.5.
void RippleGrid::Step() {
  const int32_t old = current;
  current ^= 1;
  for (int32_t j = 1; j < m - 1; ++j)
    for (int32_t i = 1; i < m - 1; ++i) {
      float& v = At(current, i, j);
      v = (At(old, i - 1, j) + At(old, i + 1, j) + At(old, i, j - 1) + At(old, i, j + 1)) / 2.0f - v;
      v -= v / WATER_RIPPLE_DAMPING;
    }
  for (int32_t j = 1; j < m - 1; ++j)
    for (int32_t i = 1; i < m - 1; ++i)
      At(RIPPLE_OUTPUT, i, j) = (4.0f * At(current, i, j) + At(current, i - 1, j) + At(current, i + 1, j) +
                                 At(current, i, j - 1) + At(current, i, j + 1)) / 8.0f;
}

// The impulse lands in the array the next Step makes current, where it is subtracted as the old
// own value. Taking v away there raises that point's next value by v before damping.
void RippleGrid::Impulse(float amplitude) {
  // Inner points only: the outer ring stays 0.
  const auto i = static_cast<int32_t>(1 + TBSharedRandom.Random(static_cast<uint32_t>(m - 2)));
  const auto j = static_cast<int32_t>(1 + TBSharedRandom.Random(static_cast<uint32_t>(m - 2)));
  const float v = -amplitude + static_cast<float>(TBSharedRandom.NextFloat()) * 2.0f * amplitude;
  At(current ^ 1, i, j) -= v;
}

// ---- WaterShape3D ----

WaterShape3D::WaterShape3D(Water* water, float size, int32_t n) : WaterShape(water, size, n, false), grid(cells + 1) {
  // With no owner there are no impulses and the warm-up only steps a still grid. Vertex (i, j)
  // reads grid point (i + 1, j + 1), skipping the zero ring.
  const int32_t impulses = owner != nullptr ? owner->impulsesPerStep : 0;
  const float amplitude = owner != nullptr ? owner->impulseAmplitude : 1.0f;
  for (int32_t s = 0; s < WATER_WARM_UP_STEPS; ++s) {
    for (int32_t k = 0; k < impulses; ++k) grid.Impulse(amplitude);
    grid.Step();
  }
  const int32_t side = cells + 1;
  // With change at 0 and blend 0, Height starts equal to the warmed-up output.
  shown.assign(static_cast<size_t>(side) * side, 0.0f);
  change.assign(shown.size(), 0.0f);
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) shown[static_cast<size_t>(j) * side + i] = grid.At(RIPPLE_OUTPUT, i + 1, j + 1);
  // The first Update measures its elapsed time from construction.
  lastStep = TBSystem::GetTime();
  // Two morph targets interpolated from 0 to 1; Rebuild writes the same heights into both.
  Geometry* geometry = MakeGrid(2);
  if (geometry != nullptr && rpmorph_GeometryCreateInterpolators(geometry, 1) != nullptr)
    rpmorph_GeometrySetInterpolator(geometry, 0, 0, 1, 1.0f);
  if (MakeClump(geometry)) Rebuild();
}

float WaterShape3D::Height(int32_t i, int32_t j) const {
  const size_t k = static_cast<size_t>(j) * (cells + 1) + i;
  return shown[k] + blend * change[k];
}

// The current blend is folded into shown before the new output arrives, so the mesh continues from
// what it displayed. change then becomes the distance to the new target, and Update sets blend
// afterwards.
void WaterShape3D::Step() {
  grid.Step();
  const int32_t side = cells + 1;
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      const size_t k = static_cast<size_t>(j) * side + i;
      shown[k] += blend * change[k];
      change[k] = grid.At(RIPPLE_OUTPUT, i + 1, j + 1) - shown[k];
    }
}

void WaterShape3D::Update() {
  const uint32_t now = TBSystem::GetTime();
  float t = static_cast<float>(now - lastStep) * (owner != nullptr ? owner->waveSpeed : 1.0f) * 0.001f;
  if (t >= WATER_WAVE_STEP) {
    t -= WATER_WAVE_STEP;
    Step();
    lastStep = now;
    const int32_t impulses = owner != nullptr ? owner->impulsesPerStep : 0;
    for (int32_t k = 0; k < impulses; ++k) grid.Impulse(owner->impulseAmplitude);
  }
  blend = t * 10.0f;
  changed = true;
  Rebuild();
}

// Interior normals come from central height differences with a fixed y term k = c / (cells × 8);
// blockSize 10 and cells 4 give 2.5 / 32 ≈ 0.078. Border vertices lack a neighbour on one side and
// point straight up.
void WaterShape3D::Rebuild() {
  if (atomic == nullptr || atomic->geometry == nullptr) return;
  Geometry* geometry = atomic->geometry;
  const int32_t side = cells + 1;
  const float k = (blockSize / static_cast<float>(cells)) / (static_cast<float>(cells) * 8.0f);
  bageomet_Lock(geometry, GEOMETRY_LOCKVERTICES | GEOMETRY_LOCKNORMALS);
  for (int32_t t = 0; t < geometry->numMorphTargets; ++t) {
    MorphTarget& target = geometry->morphTarget[t];
    for (int32_t j = 0; j < side; ++j)
      for (int32_t i = 0; i < side; ++i) {
        const size_t v = static_cast<size_t>(j) * side + i;
        target.verts[v].y = Height(i, j);
        const bool ring = i == 0 || j == 0 || i == cells || j == cells;
        if (target.normals != nullptr)
          target.normals[v] = ring ? V3d{0.0f, 1.0f, 0.0f}
                                   : Normalised({Height(i - 1, j) - Height(i + 1, j), k, Height(i, j - 1) - Height(i, j + 1)});
      }
  }
  bageomet_Unlock(geometry);
}

// x and z are local to the block's corner, matching the mesh's -B/2..B/2 after the half-block
// offset in Place. The cell is clamped to 0..cells-1, so points beyond the block extrapolate from
// an edge cell. fx + fz > c picks the far triangle: c 2.5, fx 2, fz 1 gives 0.5 < 1.
void WaterShape3D::GetSurface(float x, float z, WaterSurface& out) const {
  const float c = blockSize / static_cast<float>(cells);
  const int32_t i = std::clamp(static_cast<int32_t>(x / c), 0, cells - 1);
  const int32_t j = std::clamp(static_cast<int32_t>(z / c), 0, cells - 1);
  const float fx = x - static_cast<float>(i) * c, fz = z - static_cast<float>(j) * c;
  const float h00 = Height(i, j), h10 = Height(i + 1, j), h01 = Height(i, j + 1), h11 = Height(i + 1, j + 1);
  float h;
  V3d n;
  if (c - fx < fz) {  // beyond the diagonal: the triangle of the (i + 1, j + 1) corner
    h = h11 + (h01 - h11) * (c - fx) / c + (h10 - h11) * (c - fz) / c;
    n = {h01 - h11, c, h10 - h11};
  } else {
    h = h00 + (h10 - h00) * fx / c + (h01 - h00) * fz / c;
    n = {h00 - h10, c, h00 - h01};
  }
  out.height = h + (owner != nullptr ? owner->level : 0.0f);
  out.normal = Normalised(n);
}

// ---- Water ----

Water::Water(float s, int32_t b, int32_t n, int32_t sub, bool waveFlag, bool secondFlag)
    : size(s), blocks(std::max(b, 1)), cells(std::max(n, 1)), subCells(sub), waves(waveFlag), second(secondFlag),
      impulsesPerStep(sub) {
  // size 400, blocks 4, cells 10 and subCells 0 give 10. The same subCells value also becomes
  // impulsesPerStep.
  cellSize = size / static_cast<float>(blocks * cells * std::max(subCells, 1));
  InitializeBlocks();
}

// Blocks only point at shapes, so they are dropped first. The shapes are then deleted before the
// frame materials and textures they merely reference.
Water::~Water() {
  instances.clear();
  for (int32_t i = 0; i < shapes.count; ++i) delete shapes.data[i];
  shapes.Reset();
  for (int32_t i = 0; i < surfaceMaterials.count; ++i) bamateri_Destroy(surfaceMaterials.data[i]);
  for (int32_t i = 0; i < frameTextures.count; ++i) batextur_Destroy(frameTextures.data[i]);
}

// Blocks are row-major: index k sits in column k % blocks and row k / blocks.
void Water::InitializeBlocks() {
  instances.assign(static_cast<size_t>(blocks) * blocks, WaterBlock{});
  const float blockSize = size / static_cast<float>(blocks);
  WaterShape* flat = new WaterShape(this, blockSize, cells);
  if (!flat->Made()) {
    TBErrorMessage("Water::InitializeBlocks: couldn't create WaterShape");
    delete flat;
    flat = nullptr;
  }
  WaterShape* wave = nullptr;
  if (waves) {
    wave = new WaterShape3D(this, blockSize, cells);
    if (!wave->Made()) {
      TBErrorMessage("Water::InitializeBlocks: couldn't create WaterShape3D");
      delete wave;
      wave = nullptr;
    }
  }
  if (flat != nullptr) shapes.Append(flat);
  if (wave != nullptr) shapes.Append(wave);
  // With neither shape the blocks keep null shapes, which Render and GetSurfaceAt skip.
  if (flat == nullptr && wave == nullptr) return;
  // blocks 3 gives index 4, the middle block; blocks 4 gives index 8, which is row 2, column 0.
  const int32_t centre = blocks * blocks / 2;
  for (int32_t k = 0; k < blocks * blocks; ++k) {
    WaterBlock& block = instances[static_cast<size_t>(k)];
    block.x = static_cast<float>(k % blocks) * blockSize;
    block.z = static_cast<float>(k / blocks) * blockSize;
    // A block whose shape could not be made keeps none and is skipped.
    block.shape = k == centre && flat != nullptr && wave != nullptr ? wave : flat;
  }
}

// Only frames loaded afterwards take the new tint and alpha; loaded textures keep theirs.
void Water::SetLightingSlot(int32_t slot) {
  tint = WaterTint(slot);
  underwaterValue = WaterValue(slot);
}

// Names are read relative to textureFolder. Frames append to any already loaded. A bitmap that
// fails at any stage adds nothing, so frameTextures stays in underwater/surface pairs aligned with
// surfaceMaterials.
int32_t Water::LoadAnimation(const char* const* names) {
  baimage_SetPath(textureFolder);
  const auto underwaterAlpha = static_cast<uint8_t>(static_cast<int32_t>(255.0f * underwaterValue));
  for (const char* const* name = names; *name != nullptr; ++name) {
    Image* image = baimage_Read(*name);
    if (image == nullptr) {
      TBErrorMessage("Water::LoadAnimation: couldn't load '%s'", *name);
      continue;
    }
    image = As32Bit(image);
    Image* below = image != nullptr ? CopyOf(image) : nullptr;
    if (below == nullptr) {
      if (image != nullptr) baimage_Destroy(image);
      continue;
    }
    // The underwater copy keeps the bitmap's colours and only takes the slot's alpha, for example
    // 25 at value 0.10.
    ForEachPixel(below, [underwaterAlpha](uint8_t* p) { p[3] = underwaterAlpha; });
    ForEachPixel(image, [this](uint8_t* p) {
      p[0] = static_cast<uint8_t>(p[0] * tint.red / 255);
      p[1] = static_cast<uint8_t>(p[1] * tint.green / 255);
      p[2] = static_cast<uint8_t>(p[2] * tint.blue / 255);
      p[3] = tint.alpha;
    });
    Texture* underwater = TextureOf(below, false);
    Texture* surface = underwater != nullptr ? TextureOf(image, true) : nullptr;
    Material* material = surface != nullptr ? bamateri_Create() : nullptr;
    baimage_Destroy(below);
    baimage_Destroy(image);
    if (material == nullptr) {
      if (surface != nullptr) batextur_Destroy(surface);
      if (underwater != nullptr) batextur_Destroy(underwater);
      continue;
    }
    // The underwater texture keeps its addressing bits and only has its filter byte replaced; the
    // surface texture gets the filter plus wrap addressing.
    underwater->filterAddressing = (underwater->filterAddressing & ~0xFFu) | FILTER_MIPLINEAR;
    surface->filterAddressing = FILTER_MIPLINEAR | kWrapAddressing;
    material->surfaceProps = {1.0f, 1.0f, 1.0f};
    bamateri_SetTexture(material, surface);
    frameTextures.Append(underwater);
    frameTextures.Append(surface);
    surfaceMaterials.Append(material);
  }
  if (surfaceMaterials.count > 0) {
    // Clamping keeps frame valid if it was set past the materials now held.
    frame = std::min(frame, surfaceMaterials.count - 1);
    for (int32_t i = 0; i < shapes.count; ++i) shapes.data[i]->SetTexture(surfaceMaterials.data[frame]);
  }
  return surfaceMaterials.count;
}

Texture* Water::UnderwaterFrame() const {
  // Frame k's underwater texture sits at index 2k, first of its pair.
  return frame < surfaceMaterials.count ? frameTextures.data[2 * frame] : nullptr;
}

// Advances at most one frame a call once more than frameTime × 1000 ms (50 ms) have passed.
// lastFrameTime starts at 0, so the first call advances at once. Unsigned subtraction keeps the
// gap right across a clock wrap.
void Water::Update(float dt) {
  if (surfaceMaterials.count > 0) {
    const uint32_t now = TBSystem::GetTime();
    if (static_cast<float>(now - lastFrameTime) > frameTime * 1000.0f) {
      lastFrameTime = now;
      frame = (frame + 1) % surfaceMaterials.count;
      for (int32_t i = 0; i < shapes.count; ++i) shapes.data[i]->SetTexture(surfaceMaterials.data[frame]);
    }
  }
  for (int32_t i = 0; i < shapes.count; ++i) shapes.data[i]->Update();
  if (!waves) {
    constexpr float turn = 2.0f * std::numbers::pi_v<float>;
    // fmod keeps the phase within one turn so it never grows without bound.
    bobPhase = std::fmod(bobPhase + turn * dt * kBobRate, turn);
    bobOffset = std::sin(bobPhase) * kBobAmplitude;
  }
}

// Two cells of one block: size 400, blocks 4, cells 10 gives 20.
float Water::SnapStep() const { return 2.0f * size / static_cast<float>(blocks * cells); }

// Floors the camera coordinate to a multiple of the step, then subtracts half the size. A camera
// at x 137 with step 20 gives 120 - 200 = -80, so the square spans -80..320.
float Water::SnapOrigin(float c) const {
  const float s = SnapStep();
  return std::floor(c / s) * s - size / 2.0f;
}

// Without a camera frame the eye is taken as the origin. The three render states are read first
// and restored after the loop.
void Water::Render(FacetCamera* camera) {
  V3d eye{0.0f, 0.0f, 0.0f};
  if (camera != nullptr && camera->frame != nullptr) eye = baframe_GetLTM(camera->frame)->pos;
  originX = SnapOrigin(eye.x);
  originZ = SnapOrigin(eye.z);
  uintptr_t source = 0, destination = 0, cull = 0;
  baimmedi_RenderStateGet(ENGINESTATE_SRCBLEND, &source);
  baimmedi_RenderStateGet(ENGINESTATE_DESTBLEND, &destination);
  baimmedi_RenderStateGet(ENGINESTATE_CULLMODE, &cull);
  const auto set = [](int32_t state, uintptr_t value) { baimmedi_RenderStateSet(state, reinterpret_cast<void*>(value)); };
  set(ENGINESTATE_SRCBLEND, lowDetail ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
  set(ENGINESTATE_DESTBLEND, lowDetail ? D3DBLEND_ZERO : D3DBLEND_INVSRCALPHA);
  set(ENGINESTATE_CULLMODE, D3DCULL_NONE);
  for (const WaterBlock& block : instances) {
    if (block.shape == nullptr) continue;
    if (!block.shape->ownMaterial && frame < surfaceMaterials.count) block.shape->SetTexture(surfaceMaterials.data[frame]);
    // The block's corner is the snapped origin plus its fixed offset.
    block.shape->Render({originX + block.x, level, originZ + block.z}, camera);
  }
  set(ENGINESTATE_SRCBLEND, source);
  set(ENGINESTATE_DESTBLEND, destination);
  set(ENGINESTATE_CULLMODE, cull);
}

void Water::SetDetailLevel(int32_t levelOfDetail) {
  // detailThreshold defaults to 0, so only negative levels count as low detail until the scene
  // sets it.
  lowDetail = levelOfDetail < detailThreshold;
  for (int32_t i = 0; i < shapes.count; ++i) shapes.data[i]->SetDetailLevel(levelOfDetail);
}

// Only a wave block gives a per-point surface. Flat blocks and points outside the square get the
// level plus bobOffset. With size 400 and blocks 4, x 250 falls in column 2 at local x 50.
void Water::GetSurfaceAt(const Point3F& position, WaterSurface& out) const {
  const float x = position.x - originX, z = position.z - originZ;
  if (x >= 0.0f && x < size && z >= 0.0f && z < size && !instances.empty()) {
    // min guards against float rounding that would yield index blocks at the far edge.
    const int32_t row = std::min(static_cast<int32_t>(z * static_cast<float>(blocks) / size), blocks - 1);
    const int32_t column = std::min(static_cast<int32_t>(x * static_cast<float>(blocks) / size), blocks - 1);
    const WaterBlock& block = instances[static_cast<size_t>(row) * blocks + column];
    if (const auto* wave = dynamic_cast<const WaterShape3D*>(block.shape)) {
      wave->GetSurface(x - block.x, z - block.z, out);
      return;
    }
  }
  out.height = level + bobOffset;
  out.normal = {0.0f, 1.0f, 0.0f};
}
