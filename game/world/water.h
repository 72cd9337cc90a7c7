// The lake's water: one flat level drawn as a square of blocks x blocks water blocks that follows
// the camera in steps of 2 x size / (blocks x cells), every block textured with the current frame
// of an animation (ten bitmaps cycled every 0.05 s, tinted by the lighting slot). Each frame also
// has a translucent twin that the terrain lays over the ground below the surface. Optionally the
// centre block is a wave block whose heights come from a small ripple simulation.
//
// A flat block (`WaterShape`) is a grid of cells x cells quads, one texture repeat a cell, centred
// on its frame (vertices at -B/2 .. B/2); it is placed at the block's centre on the water level.
// A wave block (`WaterShape3D`) lays the same grid over a ripple grid of m x m points
// (m = cells + 3, the outer ring always 0): a ripple step takes, for every inner point, the sum of
// its four neighbours in the other array over 2 less its own value of two steps ago, then damps it
// by 1/16. What the mesh shows is the current array smoothed (centre 4/8, each neighbour 1/8); the
// mesh glides from one step's heights to the next. Each cell is split along the diagonal from its
// (i + 1, j) corner to its (i, j + 1) corner, in the mesh and in `GetSurface` alike.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/batypes.h"
#include "game/world/point3f.h"
#include "toolbox/tbarray.h"

class FacetCamera;
class Water;
struct Atomic;
struct Clump;
struct Geometry;
struct Material;
struct Texture;

constexpr float WATER_FRAME_SECONDS = 0.05f;
constexpr float WATER_RIPPLE_DAMPING = 16.0f;
constexpr int32_t WATER_WARM_UP_STEPS = 100;
constexpr float WATER_WAVE_STEP = 0.1f;  // scaled seconds between ripple steps

// The animation sets, null-terminated, ten bitmaps each.
extern const char* const kWaterCalm[11];
extern const char* const kWaterMediumWind[11];
extern const char* const kWaterHighWind[11];
extern const char* const kWaterRain[11];

// The lighting slot's water tint (RGBA bytes) and water value (the underwater frames' alpha).
RGBA WaterTint(int32_t lightingSlot);
float WaterValue(int32_t lightingSlot);

// Out of Water::GetSurfaceAt and WaterShape::GetSurface.
struct WaterSurface {
  float height = 0.0f;
  V3d normal{0.0f, 1.0f, 0.0f};
};

class WaterShape {
 public:
  // A flat block of `blockSize` with `cells` cells a side; `clump` stays null when it cannot be
  // made (Made() false).
  WaterShape(Water* owner, float blockSize, int32_t cells);
  virtual ~WaterShape();
  WaterShape(const WaterShape&) = delete;
  WaterShape& operator=(const WaterShape&) = delete;

  virtual void SetDetailLevel(int32_t) {}
  // Shows the frame's surface material: the block's own material takes its texture and surface
  // properties (the block's meshes keep their material).
  virtual void SetTexture(Material* material);
  virtual void Update() {}
  // Moves the frame to the block whose corner is `position`, at the water level.
  virtual void Place(const V3d& position, bool flag);
  // Places the block and draws it when the camera's frustum holds its sphere.
  virtual void Render(const V3d& position, FacetCamera* camera);
  // Local x and z from the block's corner.
  virtual void GetSurface(float x, float z, WaterSurface& out) const;

  bool Made() const { return clump != nullptr; }

  Water* owner;
  float blockSize;
  int32_t cells;
  Clump* clump = nullptr;  // owned
  Atomic* atomic = nullptr;
  Material* material = nullptr;  // owned; every triangle's
  bool ownMaterial = false;  // the block keeps its own material (never set in the game)

 protected:
  // Without a clump: the wave block makes its own.
  WaterShape(Water* owner, float blockSize, int32_t cells, bool);
  // The grid's geometry with `targets` morph targets, heights 0; null when it cannot be made.
  Geometry* MakeGrid(int32_t targets);
  bool MakeClump(Geometry* geometry);
};

// The ripple simulation behind a wave block.
struct RippleGrid {
  explicit RippleGrid(int32_t points);  // points = cells + 1 a side; m = points + 2
  float& At(int32_t array, int32_t i, int32_t j) { return values[array][static_cast<size_t>(j) * m + i]; }
  float At(int32_t array, int32_t i, int32_t j) const { return values[array][static_cast<size_t>(j) * m + i]; }
  // Switches the current array and steps every inner point; then smooths into the output array.
  void Step();
  // Adds v = -A + u x 2A (u from the shared generator) at a random inner point of the previous
  // array.
  void Impulse(float amplitude);

  int32_t m;
  std::vector<float> values[3];  // two ripple arrays and the output
  int32_t current = 0;
};
constexpr int32_t RIPPLE_OUTPUT = 2;

class WaterShape3D : public WaterShape {
 public:
  WaterShape3D(Water* owner, float blockSize, int32_t cells);

  // A ripple step when enough scaled time has passed; the mesh glides between steps.
  void Update() override;
  void GetSurface(float x, float z, WaterSurface& out) const override;

  // The height the mesh shows at vertex (i, j), 0 .. cells.
  float Height(int32_t i, int32_t j) const;
  // One ripple step and the mesh builder's step.
  void Step();
  // Writes the shown heights and their normals into the geometry.
  void Rebuild();

  RippleGrid grid;
  std::vector<float> shown;   // (cells + 1)^2
  std::vector<float> change;
  float blend = 0.0f;
  bool changed = false;
  uint32_t lastStep = 0;  // Toolbox milliseconds
};

// One block of the square: the shape it draws and its offset from the square's corner.
struct WaterBlock {
  WaterShape* shape = nullptr;
  float x = 0.0f;
  float z = 0.0f;
  bool placeFlag = false;
};

class Water {
 public:
  Water(float size, int32_t blocks, int32_t cells, int32_t subCells, bool waves, bool second);
  ~Water();
  Water(const Water&) = delete;
  Water& operator=(const Water&) = delete;

  // The shapes and the blocks; a shape that cannot be made is reported, and blocks without a
  // shape are skipped.
  void InitializeBlocks();
  // names: null-terminated. Each bitmap that reads makes an underwater and a surface frame; the
  // number of surface materials.
  int32_t LoadAnimation(const char* const* names);
  // The tint and underwater alpha of the lighting slot, for the frames loaded next.
  void SetLightingSlot(int32_t slot);
  void Update(float dt);
  void Render(FacetCamera* camera);
  void SetDetailLevel(int32_t level);
  // The height and normal of the surface at x, z of the point.
  void GetSurfaceAt(const Point3F& position, WaterSurface& out) const;
  // The step the square moves in, and its corner for a camera at x, z.
  float SnapStep() const;
  float SnapOrigin(float cameraCoordinate) const;
  int32_t FrameCount() const { return surfaceMaterials.count; }
  // The current frame's translucent twin, for the terrain below the water; null without frames.
  Texture* UnderwaterFrame() const;

  float size;
  float cellSize;
  int32_t blocks;
  int32_t cells;
  int32_t subCells;
  float originX = 0.0f;
  float originZ = 0.0f;
  bool waves;
  bool second;
  float bobPhase = 0.0f;
  float bobOffset = 0.0f;
  int32_t frame = 0;
  uint32_t lastFrameTime = 0;  // Toolbox milliseconds
  TBArray<Material*> surfaceMaterials{0, 5};
  TBArray<Texture*> frameTextures{0, 5};  // underwater, surface, for each frame
  TBArray<WaterShape*> shapes{0, 5};
  std::vector<WaterBlock> instances;
  bool lowDetail = false;
  int32_t detailThreshold = 0;  // the scene sets it
  const char* textureFolder = "./models/textures/";
  float level = 0.0f;
  int32_t impulsesPerStep;
  float impulseAmplitude = 1.0f;
  float waveSpeed = 1.0f;
  float frameTime = WATER_FRAME_SECONDS;
  RGBA tint{90, 150, 180, 130};
  float underwaterValue = 0.25f;
};
