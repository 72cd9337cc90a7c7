// Scattering the random object types around the camera: the models and instance pools, the
// seeded placement of a cell's group, and the instances' drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/world/baclump.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/fixedobjects.h"
#include "game/world/heightband.h"
#include "game/world/randomobjects.h"
#include "game/world/shape.h"
#include "game/world/terrain.h"

namespace {

// Headings are kept in degrees. kScatterRadians turns them into radians for sin and cos, and
// kScatterDegrees turns the computed pitch and roll back into degrees, the unit the heading is
// passed to bamatrix_Rotate in.
constexpr float kScatterPi = 3.14159265358979f;
constexpr float kScatterDegrees = 180.0f / kScatterPi;
constexpr float kScatterRadians = kScatterPi / 180.0f;
constexpr V3d kScatterXAxis{1.0f, 0.0f, 0.0f};
constexpr V3d kScatterYAxis{0.0f, 1.0f, 0.0f};
constexpr V3d kScatterZAxis{0.0f, 0.0f, 1.0f};

// A type's scale in thousandths. Its file gives the scales: one that is not a number or lies beyond
// a million counts as 1, so that the thousandths and their spread stay within an int.
int32_t ScaleThousandths(float scale) {
  // For example 1.25 gives 1250 and 0.8 gives 800. The cast truncates toward zero, so 0.0019 gives
  // 1.
  const float thousandths = scale * 1000.0f;
  return std::isfinite(thousandths) && std::fabs(thousandths) < 1.0e9f ? static_cast<int32_t>(thousandths) : 1000;
}

// The neighbour bits in service order with their cell offsets.
struct NeighbourBit {
  uint32_t bit;
  int32_t dx;
  int32_t dz;
};
// Rows run from dz = +1 down to dz = -1, and within a row dx runs from -1 to +1. Each
// NeighbourMask is a row or column of these bits: NEIGHBOURS_PLUS_X (0x4104) is the dx = +1
// column, the cells that enter the window when the camera steps one cell toward +x.
constexpr NeighbourBit kNeighbourBits[] = {
    {0x0001, -1, 1}, {0x0002, 0, 1},  {0x0004, 1, 1},   {0x0040, -1, 0}, {0x0080, 0, 0},
    {0x0100, 1, 0},  {0x1000, -1, -1}, {0x2000, 0, -1}, {0x4000, 1, -1},
};

// Truncates the generator's next float times n to an int. Every call advances the shared
// generator, so the number and order of calls decide what later draws return.
int32_t ScatterRandom(TBRandom32& random, float n) { return static_cast<int32_t>(random.NextFloat() * n); }

// A camera with a frame takes its world position from the frame's LTM; otherwise its own stored
// position is used.
V3d ScatterCameraPosition(const Camera* camera) {
  if (camera->frame != nullptr) return baframe_GetLTM(camera->frame)->pos;
  return {camera->position.x, camera->position.y, camera->position.z};
}

// Row-vector transform: p.x times right, plus p.y times up, plus p.z times at, plus pos. It
// carries a model's centre into world space through an instance's matrix.
V3d ScatterTransform(const V3d& p, const Matrix& m) {
  return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
          p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
          p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}

// The class of a scattered model's triangle count: 0 to 8 by the thresholds, 9 from 400.
uint8_t ScatterSizeClass(int32_t triangles) {
  const uint8_t c = FixedSizeClass(triangles);
  return c > 8 ? 9 : c;
}

// Null-checked and case-blind, so an entry without a name matches nothing.
bool ScatterNameIs(const char* name, const char* other) { return name != nullptr && strcasecmp(name, other) == 0; }

// Instances assigned to the models in the pool's order: every pass over the groups gives each
// group one instance (stride d).
void AssignModels(InstanceSet& set, const std::vector<float>& weights, RandomObjectManager* manager,
                  const RandomObjectType& type, bool nearSet) {
  // The pool holds RANDOM_GROUPS groups of d instances each, with group g at indices g*d to g*d +
  // d - 1.
  const int32_t n = set.count, d = set.density;
  if (n == 0 || set.modelCount == 0) return;
  int32_t model = -1, quota = 0, p = 0;
  float error = 0.0f;
  for (int32_t k = 0; k < n; ++k) {
    // Each model but the last gets floor(n * weight), plus one whenever the carried fractions pass
    // 1, and the last model takes whatever is left. With n = 18 and weights 0.5, 0.3 and 0.2 the
    // quotas are 9, 5 and 4. A model whose quota is 0 is passed over.
    while (quota == 0 && model + 1 < set.modelCount) {
      ++model;
      if (model == set.modelCount - 1) {
        quota = n - k;
      } else {
        // A weight from a priority that is negative, infinite or not a number gets no share, and
        // no share passes the set's size.
        float share = static_cast<float>(n) * weights[static_cast<size_t>(model)];
        share = share > 0.0f ? std::min(share, static_cast<float>(n)) : 0.0f;
        quota = static_cast<int32_t>(share);
        error += share - static_cast<float>(quota);
        if (error > 1.0f) {
          error -= 1.0f;
          ++quota;
        }
      }
    }
    ObjectData& instance = set.instances[static_cast<size_t>(p)];
    instance.Init(manager, set.firstModel + model, type, set.flags);
    // A near set's detail classes 1 to 9 run through each group's own instances (k's pass over
    // the groups), so that a lower detail level thins every cell alike rather than emptying some.
    instance.group = nearSet ? static_cast<uint8_t>((((k / RANDOM_GROUPS) % RANDOM_GROUPS) + 1) * 16) : 0;
    --quota;
    // The stride walk visits each slot once. With d = 2 and n = 18, p runs 0, 2, ... 16, then 18
    // wraps to 1 and runs 1, 3, ... 17. So k = 0 to 8 hand one instance to each of the 9 groups,
    // and so does every later pass.
    p += d;
    if (p >= n) p += 1 - n;
  }
}

}  // namespace

// ---- Instances ----

ObjectData::ObjectData() {
  // Both nodes start out of their lists.
  CollisionStructure::Unlink();
  AttractionStructure::Unlink();
}

ObjectData::~ObjectData() {
  AttractionStructure::Unlink();
  CollisionStructure::Unlink();
}

const float* ObjectData::GetScale() {
  // One static buffer serves every instance. Each call refills it with this instance's uniform
  // scale, so its values hold only until the next call on any instance.
  static float scales[3];
  scales[0] = scales[1] = scales[2] = scale;
  return scales;
}

const float* ObjectData::GetBoundingBox() {
  static const float none[6] = {};
  // With no manager, or an index outside the model list, the result is an all-zero box.
  if (manager == nullptr || modelIndex < 0 || static_cast<size_t>(modelIndex) >= manager->models.size()) return none;
  return manager->models[static_cast<size_t>(modelIndex)]->shape->box;
}

Point3F* ObjectData::GetCenter(Point3F* out) {
  *out = centre;
  return out;
}

void ObjectData::Init(RandomObjectManager* owner, int32_t model, const RandomObjectType& type, uint32_t setFlags) {
  manager = owner;
  modelIndex = model;
  const Object* object = owner->models[static_cast<size_t>(model)];
  // The heading is drawn in degrees, from 0 toward 360.
  heading = static_cast<float>(owner->random.NextFloat() * 360.0);
  radius = object->shape->radius;
  scale = 1.0f;
  if (setFlags & SET_SCALED) {
    const int32_t a = ScaleThousandths(type.minScale), b = ScaleThousandths(type.maxScale);
    // The scale is drawn in thousandths between the type's limits. minScale 0.8 and maxScale 1.2
    // give 800 plus a draw scaled by 400, so a scale from 0.8 toward 1.2, and the radius grows
    // with it.
    scale = static_cast<float>(a + ScatterRandom(owner->random, static_cast<float>(b - a))) * 0.001f;
    radius *= scale;
  }
  // Band-on is model state that PoseModel keeps from the model itself, so an instance never
  // carries it.
  flags = object->flags & ~OBJECT_BAND_ON;
  // Near-set instances are marked so that PlaceCell leaves them off the attraction list.
  if (setFlags & SET_NEAR) flags |= OBJECT_SCATTER_RESERVED;
}

Object* ObjectData::PoseModel() {
  // Every instance of a model shares one Object, so each draw first writes this instance's scale,
  // matrix and flags into it.
  Object* model = manager->models[static_cast<size_t>(modelIndex)];
  Shape* shape = model->shape;
  shape->scale = {scale, scale, scale};
  shape->pending |= NODE_SCALE_PENDING;
  shape->UpdateRadius();
  shape->SetMatrix(matrix, false);
  // Band-prepared and band-on stay as the shared model has them; every other bit comes from the
  // instance.
  model->flags = (model->flags & (OBJECT_BAND_PREPARED | OBJECT_BAND_ON)) |
                 (flags & ~(OBJECT_BAND_PREPARED | OBJECT_BAND_ON));
  // The group byte, whose low nibble PlaceCell sets to a size or detail class, is recorded for the
  // model being drawn.
  manager->modelSizeClasses[static_cast<size_t>(modelIndex)] = group;
  return model;
}

void ObjectData::Unplace() {
  // The instance stays in its pool and keeps its model, heading and scale; only a later PlaceCell
  // marks it placed again.
  state &= static_cast<uint8_t>(~INSTANCE_PLACED);
  CollisionStructure::Unlink();
  AttractionStructure::Unlink();
}

// ---- Building ----

void RandomObjectManager::ClearInstances() {
  VisibleInstances.count = 0;  // it points into the sets
  instanceSets.clear();        // each instance leaves both lists as it goes
  nearTypes.clear();
  // The sets are cleared first, because instances reach their model through this list by index.
  for (Object* model : models) delete model;
  models.clear();
  modelSizeClasses.clear();
}

void RandomObjectManager::CreateObjects() {
  ClearInstances();
  // A ".rob" or text form holds its visibility as stored: the cells must fit the terrain's blocks.
  ClampVisibility();
  // With a fixed seed, the draws Init makes through AssignModels come out the same on every
  // rebuild: one heading per instance, plus one scale for scaled types.
  random.Seed(RANDOM_BUILD_SEED);
  const size_t typeCount = types.size();
  instanceSets.resize(typeCount);
  std::vector<std::vector<float>> typeWeights(typeCount);
  for (size_t i = 0; i < typeCount; ++i) {
    RandomObjectType& type = types[i];
    InstanceSet& set = instanceSets[i];
    set.flags = type.typeAttributes | (type.Scaled() ? SET_SCALED : 0u);
    const int32_t first = static_cast<int32_t>(models.size());
    float sum = 0.0f;
    for (const RandomObjectEntry& entry : type.models) sum += entry.priority;
    // Weights are priorities divided by their sum, so priorities 3 and 1 give 0.75 and 0.25. A sum
    // of zero or less is taken as 1, and the weights are then the raw priorities.
    if (sum <= 0.0f) sum = 1.0f;
    for (RandomObjectEntry& entry : type.models) entry.weight = entry.priority * (1.0f / sum);
    // The loop header has no increment: a dropped entry is erased, and the next one slides into
    // slot m.
    for (size_t m = 0; m < type.models.size();) {
      RandomObjectEntry& entry = type.models[m];
      const char* name = Name(entry.name);
      const std::string path = std::string("./models/") + (name != nullptr ? name : "");
      auto* model = new Object(name != nullptr ? path.c_str() : nullptr);
      Shape* shape = model->shape;
      // A model without a shape or clump, or with more than RANDOM_MAX_TRIANGLES triangles, is
      // dropped and its entry erased. This keeps the type's entries, its weights and the models
      // list in step.
      if (shape == nullptr || shape->clump == nullptr || shape->triangleCount > RANDOM_MAX_TRIANGLES) {
        delete model;
        type.models.erase(type.models.begin() + static_cast<std::ptrdiff_t>(m));
        continue;
      }
      model->flags |= entry.attributes;
      if (ScatterNameIs(name, "Plant-1.dff") || ScatterNameIs(name, "Plant-1a.dff") ||
          ScatterNameIs(name, "uwnymphoida01@.dff")) {
        model->flags |= OBJECT_BAND_VERTEX_ALPHA;
      } else if (ScatterNameIs(name, "uwhairgrass01@.dff")) {
        shape->flags |= SHAPE_FLAT_CARD;
      }
      // A name starting with "3D" marks an on-surface model. It skips PrepareGeometry, and
      // PlaceCell treats its bottom as above both the water and the band top.
      if (name != nullptr && std::strncmp(name, "3D", 2) == 0) model->flags |= OBJECT_ON_SURFACE;
      // Flat cards become billboards unless their class is 1, and every billboard also gets vertex
      // alpha.
      if (entry.modelClass != 1 && (shape->flags & SHAPE_FLAT_CARD)) model->flags |= OBJECT_BILLBOARD;
      if (model->flags & OBJECT_BILLBOARD) model->flags |= OBJECT_BAND_VERTEX_ALPHA;
      // Every kept shape is flagged as never culled; Render tests each instance's own sphere
      // against the frustum.
      shape->flags |= SHAPE_NEVER_CULLED;
      model->flags &= ~OBJECT_ABOVE_SURFACE;
      if (!(model->flags & OBJECT_ON_SURFACE)) model->PrepareGeometry();
      models.push_back(model);
      modelSizeClasses.push_back(0);
      typeWeights[i].push_back(entry.weight);
      ++m;
    }
    set.firstModel = first;
    set.modelCount = static_cast<int32_t>(type.models.size());
    set.typeIndex = static_cast<int32_t>(i);
    // A type whose models were all dropped gets density 0, so a count of zero and no pool.
    set.density = set.modelCount > 0 ? type.density : 0;
    set.count = RANDOM_GROUPS * set.density;
    set.instances.reset(set.count > 0 ? new ObjectData[static_cast<size_t>(set.count)] : nullptr);
    AssignModels(set, typeWeights[i], this, type, false);
    // A near set reuses the type's kept models through firstModel and modelCount; no models are
    // loaded for it.
    if ((type.typeAttributes & SET_HAS_NEAR) && set.modelCount > 0)
      nearTypes.push_back(NearType{static_cast<int32_t>(i), set.modelCount, first});
  }
  // Near sets sit after the per-type sets, so an index of types.size() or more marks a near set,
  // which PlaceCell uses in its seed.
  instanceSets.resize(typeCount + nearTypes.size());
  for (size_t j = 0; j < nearTypes.size(); ++j) {
    const NearType& near = nearTypes[j];
    const RandomObjectType& type = types[static_cast<size_t>(near.type)];
    InstanceSet& set = instanceSets[typeCount + j];
    set.flags = type.typeAttributes | SET_NEAR;
    set.typeIndex = near.type;
    set.firstModel = near.firstModel;
    set.modelCount = near.modelCount;
    int32_t density = type.density * nearDensityFactor;
    // Near density is the type's density times nearDensityFactor. A depth type whose range holds a
    // depth of 3 gets seven times that, capped at 255. With factor 1, density 20 gives 140, and
    // density 40 gives 255 rather than 280.
    if ((type.placement & PLACE_DEPTH) && type.minHeight <= 3.0f && 3.0f <= type.maxHeight)
      density = std::min(type.density * nearDensityFactor * 7, 255);
    set.density = density;
    set.count = RANDOM_GROUPS * density;
    set.instances.reset(set.count > 0 ? new ObjectData[static_cast<size_t>(set.count)] : nullptr);
    // These are the weights gathered for the type's kept models in the first pass.
    AssignModels(set, typeWeights[static_cast<size_t>(near.type)], this, type, true);
  }
  // The next UpdateVisibilityAt then places all nine cells of every set.
  placementReset = 1;
}

// ---- Placement ----

void RandomObjectManager::UpdateVisibility(Camera* camera) {
  if (camera == nullptr) return;
  const V3d p = ScatterCameraPosition(camera);
  UpdateVisibilityAt({p.x, p.y, p.z});
}

void RandomObjectManager::UpdateVisibilityAt(const Point3F& camera) {
  // After a rebuild every group is placed, also for a camera in the remembered position's cell.
  const bool reset = placementReset != 0;
  if (reset) {
    placementReset = 0;
    lastPosition = {0.0f, 0.0f, 0.0f};
  }
  const bool moved = reset || camera.x != lastPosition.x || camera.z != lastPosition.z;
  const float width = terrain != nullptr ? static_cast<float>(terrain->Width()) : 0.0f;
  const float depth = terrain != nullptr ? static_cast<float>(terrain->Depth()) : 0.0f;
  for (size_t s = 0; s < instanceSets.size(); ++s) {
    InstanceSet& set = instanceSets[s];
    // Without a move, a set is serviced only for cells whose placement failed before.
    if (!moved && set.pending == 0) continue;
    const RandomObjectType& type = types[static_cast<size_t>(set.typeIndex)];
    const int32_t c = static_cast<int32_t>(CellSize(type));
    // Cells come from integer division of the positions. With c = 32, moving from x 70 to x 100
    // goes from cell 2 to cell 3, and the window's new column is cell 4.
    const int32_t ox = static_cast<int32_t>(lastPosition.x) / c, oz = static_cast<int32_t>(lastPosition.z) / c;
    const int32_t nx = static_cast<int32_t>(camera.x) / c, nz = static_cast<int32_t>(camera.z) / c;
    uint32_t mask = reset ? static_cast<uint32_t>(NEIGHBOURS_ALL) : 0u;
    // A one-cell step places only the row or column entering the window; a diagonal step takes
    // both, five cells. A jump of two or more cells on either axis replaces all nine.
    if (!reset && (nx != ox || nz != oz)) {
      if (std::abs(nx - ox) < 2 && std::abs(nz - oz) < 2) {
        if (nx > ox) mask = NEIGHBOURS_PLUS_X;
        if (nx < ox) mask = NEIGHBOURS_MINUS_X;
        if (nz > oz) mask |= NEIGHBOURS_PLUS_Z;
        if (nz < oz) mask |= NEIGHBOURS_MINUS_Z;
      } else {
        mask = NEIGHBOURS_ALL;
      }
    }
    // Cells that failed earlier are retried along with the new ones, and each that fails again
    // sets its bit once more.
    mask |= set.pending;
    set.pending = 0;
    for (const NeighbourBit& n : kNeighbourBits) {
      if (!(mask & n.bit)) continue;
      int32_t cx = nx + n.dx, cz = nz + n.dz;
      const float x = static_cast<float>(cx) * static_cast<float>(c), z = static_cast<float>(cz) * static_cast<float>(c);
      // A cell outside the terrain is not placed, but its group is emptied, so no instances stay
      // in the cell that group covered before.
      if (x < 0.0f || z < 0.0f || x >= width || z >= depth) {
        // Multiplying by -2 keeps an index's remainder mod 3, since -2 and 1 leave the same
        // remainder. It also makes the index non-negative, so % gives 0 to 2. For example -1
        // becomes 2, and -1 is 2 above the multiple -3.
        if (cx < 0) cx *= -2;
        if (cz < 0) cz *= -2;
        // The group a cell's placement uses: its indices in terrain units, modulo 3.
        const int32_t g = ((cz << type.visibility) % 3) * 3 + (cx << type.visibility) % 3;
        for (int32_t i = g * set.density; i < (g + 1) * set.density; ++i) set.instances[static_cast<size_t>(i)].Unplace();
        continue;
      }
      if (!PlaceCell(static_cast<int32_t>(s), x, z)) set.pending |= n.bit;
    }
  }
  // The position is remembered only after every set is serviced, so all sets compare against the
  // same old cell.
  lastPosition = camera;
}

bool RandomObjectManager::PlaceCell(int32_t setIndex, float originX, float originZ) {
  InstanceSet& set = instanceSets[static_cast<size_t>(setIndex)];
  const RandomObjectType& type = types[static_cast<size_t>(set.typeIndex)];
  // Only a cached terrain block is used. A false result makes UpdateVisibilityAt keep the cell
  // pending and retry it on a later call.
  if (terrain == nullptr) return false;
  const int32_t blockSize = terrain->BlockSize();
  if (terrain->FindBlock(static_cast<int32_t>(originX) / blockSize, static_cast<int32_t>(originZ) / blockSize,
                         TERRAIN_CACHED_ONLY, false) == nullptr)
    return false;
  const int32_t unit = terrain->cellSize;
  const int32_t ux = static_cast<int32_t>(originX) / unit, uz = static_cast<int32_t>(originZ) / unit;
  const uint32_t nearFlag = setIndex >= static_cast<int32_t>(types.size()) ? 1 : 0;
  // The seed comes from the cell's unit indices, the type and the near flag. So a cell is
  // scattered the same way on every visit, and a type's near set is seeded apart from its ordinary
  // set.
  random.Seed((static_cast<uint32_t>(uz) << 16) + static_cast<uint32_t>(ux) + static_cast<uint32_t>(set.typeIndex) + nearFlag);
  const int32_t density = set.density;
  if (density == 0) return true;
  // The group comes from the cell's unit indices mod 3. Three neighbouring cells along an axis
  // step an index by the same amount, so as long as that step is not a multiple of 3, the nine
  // cells of the window use nine different groups.
  const int32_t g = (uz % 3) * 3 + ux % 3;
  const int32_t groupStart = g * density;
  // A random start slot inside the group; accepted points fill the group's slots from there,
  // wrapping round.
  int32_t cursor = ScatterRandom(random, static_cast<float>(density));
  // The whole group is cleared first, so slots that no accepted point reaches stay unplaced.
  for (int32_t i = 0; i < density; ++i) set.instances[static_cast<size_t>(groupStart + i)].Unplace();

  // A band edge that is not above zero falls back to the water level.
  const float bandTop = ObjectHeightBand.top > 0.0f ? ObjectHeightBand.top : waterLevel;
  const float bandBottom = ObjectHeightBand.bottom > 0.0f ? ObjectHeightBand.bottom : waterLevel;
  const float c = CellSize(type);
  const bool clumped = type.clump >= 0.0f;
  float ringStep = 0.0f, ringRadius = 0.0f, ringGrowth = 0.0f, bump = 0.0f;
  int32_t ringCounter = 0, k = 0, placedCount = 0;
  bool anchored = false;
  float anchorX = 0.0f, anchorZ = 0.0f;
  if (clumped) {
    const float r0 = set.count > 0 ? set.instances[0].radius : 0.0f;
    // Ring spacing is r0 times (1 + clump), using the pool's first instance: radius 0.5 and clump
    // 0.2 give 0.6. The first ring holds six points 60 degrees apart.
    ringGrowth = 2.0f * r0 - (1.0f - type.clump) * r0;
    ringRadius = ringGrowth;
    ringStep = 2.0f * kScatterPi / 6.0f;
  }
  const int32_t attempts = density * attemptFactor;
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    // Both coordinates are drawn on every attempt, in hundredths from 0 toward the cell size, even
    // when a clump replaces them. So the generator's sequence does not depend on which attempts
    // succeed.
    float px = static_cast<float>(ScatterRandom(random, c * 100.0f)) * 0.01f;
    float pz = static_cast<float>(ScatterRandom(random, c * 100.0f)) * 0.01f;
    if (clumped) {
      // Without an anchor, the random point itself is tried, and once accepted it becomes the
      // clump's centre.
      if (!anchored) {
        anchorX = px;
        anchorZ = pz;
      } else {
        // Later points circle the anchor. Each six accepted clumped points start a new ring one
        // spacing further out, with half the angle step. So accepted point 6 opens the second ring
        // at twice the spacing, with points 30 degrees apart.
        const int32_t ring = k / 6;
        if (ring > ringCounter) {
          ringCounter = ring;
          ringRadius += ringGrowth;
          ringStep *= 0.5f;
        }
        // The shift is held at 24 so that 6 << ring stays within an int.
        const int32_t i = k % (6 << std::min(ring, 24));
        px = anchorX + std::cos(static_cast<float>(i) * ringStep) * ringRadius;
        pz = anchorZ + std::sin(static_cast<float>(i) * ringStep) * ringRadius;
        // Ring points past the cell's far edge in x or z are dropped, and the attempt is used up.
        if (px >= c || pz >= c) continue;
      }
    }
    const float wx = originX + px, wz = originZ + pz;
    TerrainSurface surface;
    // Points with no terrain surface are skipped.
    if (!terrain->GetSurface(wx, wz, surface)) continue;
    const float h = surface.height;
    if ((type.placement & PLACE_MATERIAL) && !(materialClass[surface.materialA] & type.materials)) continue;
    // Heights are measured from the water level: with water at 10 and the range 1 to 2, ground
    // from 11 to 12 passes.
    if ((type.placement & PLACE_HEIGHT) && !(type.minHeight + waterLevel <= h && h <= type.maxHeight + waterLevel)) continue;
    if (type.placement & PLACE_DEPTH) {
      // Depth is the water level minus the ground height: water at 10 over ground at 7 is a depth
      // of 3.
      const float d = waterLevel - h;
      if (!(type.minHeight <= d && d <= type.maxHeight)) continue;
    }
    // The zone is materialB without its low three bits.
    if ((type.placement & PLACE_ZONE) && type.zone != 0 && (surface.materialB >> 3) != type.zone) continue;

    // AssignModels already fixed this slot's model; the cell only chooses where it goes.
    ObjectData& instance = set.instances[static_cast<size_t>(groupStart + cursor)];
    const Shape* modelShape = models[static_cast<size_t>(instance.modelIndex)]->shape;
    float top = modelShape->box[1] * instance.scale;
    const float bottom = modelShape->box[4] * instance.scale;
    // A near-set instance whose scaled box would span the water line at this ground height is
    // refused, unless either of its two lowest flag bits is set.
    if (nearFlag && !(instance.flags & (0x1 | 0x2)) && top + h > waterLevel && bottom + h < waterLevel) continue;

    // Accepted.
    instance.position = {wx, 0.0f, wz};
    // Instances with flag bit 0x2 sit just above the water instead of on the ground.
    float y = (instance.flags & 0x2) ? waterLevel + 0.01f : h;
    top += y;
    instance.flags &= ~(OBJECT_ABOVE_BAND | OBJECT_BELOW_BAND | OBJECT_ABOVE_SURFACE | OBJECT_CROSSES_SURFACE |
                        OBJECT_BAND_REFRESH);
    // b is the instance's bottom height, and top is raised by the same y. The band bits and the
    // surface bits each take at most one case. For example, with water at 10, a bottom of 8 and a
    // top of 11 set the crossing bit.
    const float b = (instance.flags & OBJECT_ON_SURFACE) ? std::max(waterLevel, bandTop) + 0.01f : bottom + y;
    if (b > bandTop) {
      instance.flags |= OBJECT_ABOVE_BAND;
    } else if (top < bandBottom) {
      instance.flags |= OBJECT_BELOW_BAND;
    }
    if (b > waterLevel) {
      instance.flags |= OBJECT_ABOVE_SURFACE;
    } else if (top > waterLevel && b < waterLevel) {
      instance.flags |= OBJECT_CROSSES_SURFACE;
    }
    const uint32_t modelFlags = models[static_cast<size_t>(instance.modelIndex)]->flags;
    // A refresh is marked only for a model with a prepared band whose instance lands inside the
    // band.
    if ((modelFlags & OBJECT_BAND_PREPARED) && !(instance.flags & (OBJECT_ABOVE_BAND | OBJECT_BELOW_BAND)))
      instance.flags |= OBJECT_BAND_REFRESH;
    if (clumped) {
      ++k;
      if (!anchored) {
        anchored = true;
      } else if (k >= 10) {
        anchored = false;
      }
      // Each accepted clumped instance stands 0.001 higher than the one before. The band and
      // surface tests above used the height without this lift.
      y += bump;
      bump += 0.001f;
    }
    instance.position.y = y;

    float pitch = 0.0f, roll = 0.0f;
    const float a = instance.heading * kScatterRadians;
    // Instances with flag bit 0x2 stay level. Others tilt to the ground normal, taken in the frame
    // of their heading, with the asin arguments clamped to -1..1 so asin stays defined.
    if (!(instance.flags & 0x2)) {
      const V3d& n = surface.normal;
      const float s = std::sin(a), co = std::cos(a);
      pitch = std::asin(std::clamp(n.z * s - n.x * co, -1.0f, 1.0f));
      const float cp = std::cos(pitch);
      roll = cp != 0.0f ? std::asin(std::clamp((n.z * co + n.x * s) / cp, -1.0f, 1.0f)) : 0.0f;
    }
    const V3d scale{instance.scale, instance.scale, instance.scale};
    const V3d at{instance.position.x, instance.position.y, instance.position.z};
    // The matrix is built as scale, then pitch about z, roll about x, heading about y, then the
    // move to the position. The model's centre is carried through it to give the centre Render
    // tests.
    bamatrix_Scale(&instance.matrix, &scale, COMBINE_REPLACE);
    bamatrix_Rotate(&instance.matrix, &kScatterZAxis, pitch * kScatterDegrees, COMBINE_POSTCONCAT);
    bamatrix_Rotate(&instance.matrix, &kScatterXAxis, roll * kScatterDegrees, COMBINE_POSTCONCAT);
    bamatrix_Rotate(&instance.matrix, &kScatterYAxis, instance.heading, COMBINE_POSTCONCAT);
    bamatrix_Translate(&instance.matrix, &at, COMBINE_POSTCONCAT);
    const V3d centre = ScatterTransform({modelShape->center.x, modelShape->center.y, modelShape->center.z}, instance.matrix);
    instance.centre = {centre.x, centre.y, centre.z};

    instance.state |= INSTANCE_PLACED;
    // Bit 0x10 is set again only when the instance joins the attraction list, so it records
    // whether the instance is linked.
    instance.flags &= ~0x10u;
    const bool nearMember = (instance.flags & OBJECT_SCATTER_RESERVED) != 0;
    // Near-set instances never join. Nor do instances above the band, unless flag bit 0x2 is set.
    if (!nearMember && !((instance.flags & OBJECT_ABOVE_BAND) && !(instance.flags & 0x2))) {
      instance.AttractionStructure::Link();
      instance.flags |= 0x10;
    }
    // The collision list takes instances without bit 0x1 that either carry bit 0x2 or sit at or
    // below the water.
    if (!(instance.flags & 0x1) && ((instance.flags & 0x2) || y <= waterLevel)) instance.CollisionStructure::Link();
    // Render compares the low nibble of group with the detail level. Above-surface instances use
    // their model's size class. The rest copy the high nibble down, so a near-set 0x30 becomes
    // 0x33, class 3, and an ordinary set's 0 stays 0 and passes any detail level from 0 up.
    if (instance.flags & OBJECT_ABOVE_SURFACE) {
      instance.group = ScatterSizeClass(modelShape->triangleCount);
    } else {
      instance.group = static_cast<uint8_t>((instance.group & 0xF0) | (instance.group >> 4));
    }
    cursor = (cursor + 1) % density;
    // Placement stops once density points are accepted; if too few are accepted, part of the group
    // stays unplaced.
    if (++placedCount == density) break;
  }
  return true;
}

// ---- Drawing ----

void RandomObjectManager::Render(Camera* camera) {
  // The list is rebuilt each frame, so draw indices from an earlier frame stop holding once this
  // runs.
  VisibleInstances.count = 0;
  if (camera == nullptr) return;
  const V3d eye = ScatterCameraPosition(camera);
  const bool below = eye.y <= waterLevel;
  for (InstanceSet& set : instanceSets) {
    const bool nearSet = (set.flags & SET_NEAR) != 0;
    for (int32_t i = 0; i < set.count; ++i) {
      ObjectData& instance = set.instances[static_cast<size_t>(i)];
      // Every instance is first marked no-walks; only placed instances within the detail level
      // have the mark cleared.
      instance.flags |= OBJECT_NO_WALKS;
      if (!(instance.state & INSTANCE_PLACED) || (instance.group & 0x0F) > detailLevel) continue;
      instance.flags &= ~OBJECT_NO_WALKS;
      // With the camera above the water, near-set instances below the water level are skipped.
      if (!(below || !nearSet || instance.position.y >= waterLevel)) continue;
      instance.state &= static_cast<uint8_t>(~INSTANCE_DRAWABLE);
      // Above-band instances are hidden from a camera under the water, and below-band ones from a
      // camera above it.
      if ((below && (instance.flags & OBJECT_ABOVE_BAND)) || (!below && (instance.flags & OBJECT_BELOW_BAND))) continue;
      if (camera->camera != nullptr) {
        const Sphere sphere{{instance.centre.x, instance.centre.y, instance.centre.z}, instance.radius};
        if (bacamera_FrustumTestSphere(camera->camera, &sphere) == FRUSTUM_OUTSIDE) continue;
      }
      // An instance that Append does not take is not queued.
      if (!VisibleInstances.Append(&instance)) continue;
      const int32_t index = VisibleInstances.count - 1;
      const float dx = eye.x - instance.position.x, dy = eye.y - instance.position.y, dz = eye.z - instance.position.z;
      // The sort key is the squared distance to the eye; the entry's index points into
      // VisibleInstances.
      const float key = dx * dx + dy * dy + dz * dz;
      // Above-surface instances go on the above list, crossing ones on both lists, and the rest on
      // the below list.
      if (instance.flags & OBJECT_ABOVE_SURFACE) {
        DrawList::Append(AboveSurfaceDrawList, key, index, DrawInstance);
      } else if (instance.flags & OBJECT_CROSSES_SURFACE) {
        DrawList::Append(BelowSurfaceDrawList, key, index, DrawInstance);
        DrawList::Append(AboveSurfaceDrawList, key, index, DrawInstance);
      } else {
        DrawList::Append(BelowSurfaceDrawList, key, index, DrawInstance);
      }
    }
  }
}

int32_t RandomObjectManager::DrawInstance(void* context, int32_t index, int32_t passFlags) {
  // Returns 1 in every case, including an index outside this frame's list.
  if (index < 0 || index >= VisibleInstances.count) return 1;
  ObjectData& instance = *VisibleInstances.data[index];
  auto* camera = static_cast<Camera*>(context);
  // Billboards rebuild their matrix on every draw: the move to the position, a turn about y by the
  // camera's y rotation, then the scale. So the card follows the camera's heading, and the tilt
  // from placement is dropped.
  if (instance.flags & OBJECT_BILLBOARD) {
    const V3d at{instance.position.x, instance.position.y, instance.position.z};
    const V3d scale{instance.scale, instance.scale, instance.scale};
    bamatrix_Translate(&instance.matrix, &at, COMBINE_REPLACE);
    bamatrix_Rotate(&instance.matrix, &kScatterYAxis, camera != nullptr ? camera->rotation.y : 0.0f, COMBINE_PRECONCAT);
    bamatrix_Scale(&instance.matrix, &scale, COMBINE_PRECONCAT);
  }
  Object* model = instance.PoseModel();
  // The band effect is switched on and refreshed only for refresh-marked instances, in a pass with
  // the camera above water and without low-detail water. Because the model is shared, the effect
  // is switched off again for any instance that does not take it.
  if (instance.flags & OBJECT_BAND_REFRESH) {
    if ((passFlags & (DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_LOW_DETAIL_WATER)) == DRAWPASS_CAMERA_ABOVE_WATER) {
      model->EnableBandEffect();
      model->RefreshBandEffect();
    } else {
      model->DisableBandEffect();
    }
  } else if (model->flags & OBJECT_BAND_ON) {
    model->DisableBandEffect();
  }
  // A model without a clump is posed but not drawn.
  if (model->shape->clump != nullptr) baclump_Render(model->shape->clump);
  return 1;
}

int32_t RandomObjectManager::QueuedNear(const TBArray<DrawEntry>& list, float x, float z, float reach) {
  int32_t near = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const DrawEntry& entry = list.data[i];
    // Only entries queued with DrawInstance and holding an index inside the current list are
    // counted.
    if (entry.callback != DrawInstance || entry.index < 0 || entry.index >= VisibleInstances.count) continue;
    const ObjectData& instance = *VisibleInstances.data[entry.index];
    const float dx = instance.position.x - x, dz = instance.position.z - z;
    // Distance is measured across the ground: a reach of 2 counts an instance 1 unit off in both x
    // and z, since 2 is at most 4.
    if (dx * dx + dz * dz <= reach * reach) ++near;
  }
  return near;
}
