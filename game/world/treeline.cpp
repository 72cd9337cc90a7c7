/*
 * Places and draws the treeline, the rows of tree cards around a terrain, from one of two sources.
 * A wall file holds lines of points; InitShapes scatters randomly placed, sized and layered trees
 * around each point into per-block lists, and Render sends each visible tree to the shared draw
 * list, where DrawTree turns one shared model toward the camera. Save compiles those lists into a
 * block file: a header, a table of (key, position, unused) with keys in ascending order, and one
 * clump per block built of crossed quads grouped by layer. When a block file is open, blocks are
 * streamed in by key on demand, kept in a cache, shown up to the density in atomics, and drawn
 * with alpha testing by RenderBlocks; SaveRegion copies part of such a file.
 */
#include "game/world/treeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bastream.h"
#include "facet/core/bavector.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/object.h"
#include "game/world/shape.h"
#include "game/world/worldfiles.h"
#include "platform/files.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbdetmath.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbrandom.h"

// Row i is used when bit i of mask is set; InitShapes appends every name of each chosen row.
const char* const kTreeSetModels[5][TREESET_MODELS_A_BIT] = {
    {"sdess03@.dff", "sresdes18@.dff", "sresdes39@.dff", "Sdesoak01@.dff"},
    {"sfir12@.dff", "sfir04@.dff", "sfir14@.dff", "sfir09@.dff"},
    {"spine03@.dff", "spine08@.dff", "scstdes44@.dff", "spine01@.dff"},
    {"scypress05@.dff", "scypress07@.dff", "scypress02@.dff", "scypress03@.dff"},
    {"Scact01@.dff", "sresbsh01@.dff", "srescact2@.dff", "sresfir03@.dff"},
};

// Alpha reference for RenderBlocks: only texels whose alpha is greater than this are drawn.
uint32_t TreelineManager::alphaReference = 168;
// Shared by every manager. It holds pointers into the tree lists, which DrawTree reads back by
// index.
TBArray<const TreeInstance*> TreelineManager::drawList(0, 100);
// Stamps each new cache entry with an increasing number.
uint32_t TreelineManager::useCounter = 0;

namespace {

// Chunk id searched for before each block's clump, both when reading and when copying.
constexpr uint32_t kTreeClumpChunk = 0x10;
// A geometry's vertex indices are 16 bits: 8 vertices a tree.
constexpr size_t kMaxTreesAGroup = 0xFFFF / 8;

// bx fills the low 16 bits and bz the high ones, so (3,2) gives 0x00020003. Row-major block order
// is therefore ascending key order, and SaveRegion decodes keys the same way.
uint32_t KeyOf(int32_t bx, int32_t bz) { return static_cast<uint32_t>(bx) + static_cast<uint32_t>(bz) * 65536u; }


// The engine's streams read and write through our file.
uint32_t StreamRead(void* data, void* buffer, uint32_t length) { return static_cast<TBFile*>(data)->Read(buffer, length); }
// Success is reported only when the whole length is written.
int32_t StreamWrite(void* data, const void* buffer, uint32_t length) {
  return static_cast<TBFile*>(data)->Write(buffer, length) == length ? 1 : 0;
}
// The target is summed in 64 bits so that it cannot wrap; a skip past the end of the file fails.
int32_t StreamSkip(void* data, uint32_t length) {
  auto* file = static_cast<TBFile*>(data);
  const int64_t to = static_cast<int64_t>(file->Tell()) + length;
  if (to > static_cast<int64_t>(file->GetSize())) return 0;
  return file->Seek(static_cast<int32_t>(to), 0) == to ? 1 : 0;
}
// Closing the stream leaves the file open: its owner closes and deletes it separately.
int32_t StreamClose(void*) { return 1; }



// Null when there is no loaded model or no material. Save uses this both as the material and as
// its test for one.
Material* FirstMaterial(Object* model) {
  if (model == nullptr || model->shape == nullptr || model->shape->clump == nullptr) return nullptr;
  TBArray<Material*> materials(0, 5);
  model->shape->CollectMaterials(materials);
  return materials.count > 0 ? materials.data[0] : nullptr;
}

}  // namespace

// ---- Blocks ----

TreelineBlock::~TreelineBlock() {
  if (clump != nullptr) baclump_Destroy(clump);
  clump = nullptr;
  // Clears the table entry's loaded flag so that LoadBlock may read the block again. This is why
  // cached blocks must be deleted before the table is cleared.
  if (owner != nullptr && entry >= 0 && static_cast<size_t>(entry) < owner->table.size()) owner->table[entry].loaded = 0;
}

// ---- The manager ----

TreelineManager::TreelineManager(Terrain* ground) : terrain(ground) {}

TreelineManager::~TreelineManager() {
  // The block file is closed before the walls are freed; closing deletes cached blocks, whose
  // destructors still write into the table.
  FreeTrees();
  CloseBlockFile();
  FreeWalls();
}

void TreelineManager::FreeTrees() {
  lists.clear();
  for (int32_t i = 0; i < models.count; ++i) delete models.data[i];
  models.Reset();
  modelNames.Reset();
  // drawList is cleared because it holds pointers into the lists that clear() just freed.
  drawList.Clear();  // it may point into the lists
}

void TreelineManager::FreeWalls() {
  for (int32_t i = 0; i < walls.count; ++i) delete walls.data[i];
  walls.Reset();
}

int32_t TreelineManager::TreeCount() const {
  int32_t count = 0;
  for (const TreeList& list : lists) count += static_cast<int32_t>(list.instances.size());
  return count;
}

bool TreelineManager::Load(const char* path) {
  TBFile file;
  if (path == nullptr || !file.Open(path, "rb"))
    return TBErrorMessage("TreelineManager::Load: couldn't open '%s'", path != nullptr ? path : "(null)"), false;
  // A file with no "WAL:" chunk is taken as a compiled block file.
  if (!file.FindChunk("WAL:")) {
    file.Close();
    return OpenBlockFile(path);
  }
  CloseBlockFile();
  FreeTrees();
  FreeWalls();
  uint16_t version = 0;
  // After the chunk come a 16-bit version and the 32-bit tree-set mask. A wrong version is only
  // reported, and loading goes on.
  if (!TBReadU16(file, version) || !TBReadU32(file, mask)) {
    mask = 0;
    return TBErrorMessage("TreelineManager::Load: '%s' is cut short", path), false;
  }
  if (version != TREELINE_WALL_VERSION) TBErrorMessage("TreelineManager::Load: version is obsolete");
  ReadWalls(file);
  file.Close();
  InitShapes();
  return true;
}

bool TreelineManager::ReadWalls(TBFile& file) {
  // E: the terrain's width less one, about which the points are mirrored.
  const float e = terrain != nullptr ? static_cast<float>(terrain->Width()) - 1.0f : -1.0f;
  uint8_t ignored;
  // Each wall begins with a byte that is not used, followed by 8-byte points: x and z as
  // little-endian floats. A wall ends at a negative x, at the end of the file, or at a short read.
  // A zero-byte read also makes the next TBReadU8 fail, which ends the outer loop.
  while (TBReadU8(file, ignored)) {
    auto* wall = new TreelineWall;
    wall->manager = this;
    for (;;) {
      uint8_t bytes[8];
      const uint32_t got = file.Read(bytes, sizeof bytes);
      if (got == 0) break;
      if (got < sizeof bytes) {
        TBErrorMessage("TreelineManager::Load: a wall point is cut short");
        break;
      }
      const float x = std::bit_cast<float>(static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
                                           static_cast<uint32_t>(bytes[3]) << 24);
      const float z = std::bit_cast<float>(static_cast<uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16) |
                                           static_cast<uint32_t>(bytes[7]) << 24);
      if (x < 0.0f) break;
      if (!std::isfinite(x) || !std::isfinite(z)) {
        TBErrorMessage("TreelineManager::Load: a wall point is not a number");
        continue;
      }
      wall->points.Append(TreePoint{e - x, z});
    }
    // A wall with fewer than two points is dropped.
    if (wall->points.count < 2) {
      delete wall;
      continue;
    }
    walls.Append(wall);
  }
  return true;
}

void TreelineManager::InitShapes() {
  FreeTrees();
  // Nothing is built without a tree set or while a block file is open; InitShapes is only for wall
  // files.
  if (mask == 0 || blockFile != nullptr) return;
  if (terrain == nullptr) return TBErrorMessage("TreelineManager::InitShapes: no terrain");
  blocksAcross = terrain->blocksAcross;
  blocksDown = terrain->blocksDown;
  blockCount = blocksAcross * blocksDown;
  lists.assign(static_cast<size_t>(blockCount), TreeList{});

  for (int bit = 0; bit < 5; ++bit)
    if (mask & (1u << bit))
      for (const char* name : kTreeSetModels[bit]) modelNames.Append(name);
  {
    // Textures resolve under the model folder only while this scope lasts.
    ScopedTexturePath textures(modelFolder + "/textures/");
    for (int32_t i = 0; i < modelNames.count; ++i) {
      auto* object = new Object;
      const std::string path = modelFolder + "/" + modelNames.data[i];
      if (!object->LoadShape(path.c_str())) TBErrorMessage("TreelineManager::InitShapes: couldn't load shape %s", modelNames.data[i]);
      object->flags &= ~OBJECT_ABOVE_SURFACE;
      object->flags |= OBJECT_BILLBOARD;
      object->shape->flags |= SHAPE_NEVER_CULLED;
      models.Append(object);
    }
  }
  if (models.count == 0) return;

  const int32_t b = terrain->BlockSize();
  const float width = static_cast<float>(terrain->Width()), depth = static_cast<float>(terrain->Depth());
  int32_t dropped = 0;
  // Each wall point gets density trees. Each is offset 0 to 9.999 units at an angle of 0 to 6.282
  // radians, scaled from 0.3 to 2.298, and given layer m + 3·(p % 3); for example m = 2, p = 5
  // gives 8. The y value stays -1 until TakeHeights.
  for (int32_t w = 0; w < walls.count; ++w) {
    const TBArray<TreePoint>& points = walls.data[w]->points;
    for (int32_t p = 0; p < points.count; ++p) {
      for (int32_t m = 0; m < density; ++m) {
        const float r = static_cast<float>(TBSharedRandom.Random(10000)) * 0.001f;
        const float a = static_cast<float>(TBSharedRandom.Random(6283)) * 0.001f;
        TreeInstance tree;
        // Our own cosine and sine: the compiled ".tre" is the same bytes on every machine.
        tree.x = points.data[p].x + r * detmath::CosF(a);
        tree.z = points.data[p].z + r * detmath::SinF(a);
        tree.y = -1.0f;
        tree.model = models.data[TBSharedRandom.Random(static_cast<uint32_t>(models.count))];
        tree.layer = static_cast<uint8_t>(m + 3 * (p % 3));
        tree.scale = static_cast<float>(TBSharedRandom.Random(1999) + 300) * 0.001f;
        // Trees stand up to 10 units from their point: one off the terrain has no block.
        if (!(tree.x >= 0.0f && tree.x < width && tree.z >= 0.0f && tree.z < depth)) {
          ++dropped;
          continue;
        }
        // Example: a block size of 64 and x = 130.5 give bx = 2. The bound checks catch the edge
        // blocks when the terrain size is not a multiple of the block size.
        const int32_t bx = static_cast<int32_t>(tree.x) / b, bz = static_cast<int32_t>(tree.z) / b;
        if (bx >= blocksAcross || bz >= blocksDown) {
          ++dropped;
          continue;
        }
        tree.block = bz * blocksAcross + bx;
        lists[static_cast<size_t>(tree.block)].instances.push_back(tree);
      }
    }
  }
  if (dropped > 0) TBErrorMessage("TreelineManager::InitShapes: %d trees off the terrain dropped", dropped);
}

// Density ranges from 0 to TREELINE_MAX_DENSITY. In wall mode every tree is placed again with
// fresh random values; with a block file only the atomics shown in each cached block change.
void TreelineManager::SetMultiplier(int32_t d) {
  if (d < 0 || d > TREELINE_MAX_DENSITY) return TBErrorMessage("TreelineManager::SetMultiplier: value out of range");
  density = d;
  if (blockFile == nullptr) {
    InitShapes();
    return;
  }
  for (int32_t i = 0; i < cache.count; ++i)
    if (cache.data[i].block->clump != nullptr) ShowAtomics(cache.data[i].block->clump);
}

// Levels 0 and below give 0, 1 to 3 give 1, and 4 to 6 give 2; for example level 5 gives 4/3 + 1 =
// 2.
void TreelineManager::SetDetailLevel(int32_t level) { SetMultiplier(level <= 0 ? 0 : (level - 1) / 3 + 1); }

// The first min(density, atomic count) atomics in the clump's order are drawn and the rest hidden.
// Save puts group 0 first, so a density of n shows groups 0 to n−1.
void TreelineManager::ShowAtomics(Clump* clump) const {
  struct Walk {
    int32_t limit;
    int32_t seen;
  } walk{std::min(density, baclump_CountAtomics(clump)), 0};
  baclump_ForAllAtomics(
      clump,
      [](Atomic* atomic, void* data) -> Atomic* {
        auto* w = static_cast<Walk*>(data);
        if (w->seen++ < w->limit)
          atomic->object.flags |= ATOMIC_RENDER;
        else
          atomic->object.flags &= static_cast<uint8_t>(~ATOMIC_RENDER);
        return atomic;
      },
      &walk);
}

int32_t TreelineManager::BlocksForRange(float range) const {
  const int32_t b = blockFile != nullptr ? blockSize : terrain != nullptr ? terrain->BlockSize() : 0;
  if (b <= 0) return 0;
  // Squares the blocks across the view's diameter; for example range 100 and block 64 give
  // ceil(200/64) = 4, so 16. From 46340 across, the square would pass INT32_MAX, so the result is
  // capped there. NaN or non-positive values give 0.
  const double k = std::ceil(2.0 * static_cast<double>(range) / b);
  if (!(k > 0.0)) return 0;
  return k >= 46340.0 ? INT32_MAX : static_cast<int32_t>(k * k);
}

// ---- The block file ----

bool TreelineManager::OpenBlockFile(const char* path) {
  CloseBlockFile();
  auto* file = new TBFile;
  // On every failure the file is deleted and the table emptied, so no partial state is left. On
  // success the wall trees are freed, since block mode does not use them.
  if (path == nullptr || !file->Open(path, "rb")) {
    delete file;
    return false;
  }
  if (!ReadBlockTable(*file)) {
    delete file;
    table.clear();
    entryCount = 0;
    return false;
  }
  // The stream reads and skips through the TBFile by the callbacks above; it has no write
  // callback.
  StreamCustom custom{StreamClose, StreamRead, nullptr, StreamSkip, file};
  stream = bastream_Open(STREAM_CUSTOM, STREAM_READ, &custom);
  if (stream == nullptr) {
    delete file;
    table.clear();
    entryCount = 0;
    return TBErrorMessage("TreelineManager::OpenBlockFile: couldn't open a stream over '%s'", path), false;
  }
  blockFile = file;
  FreeTrees();
  return true;
}

bool TreelineManager::ReadBlockTable(TBFile& file) {
  uint32_t version = 0;
  int32_t size = 0, count = 0, across = 0, down = 0;
  if (!TBReadU32(file, version) || !TBReadI32(file, size) || !TBReadI32(file, count) || !TBReadI32(file, across) ||
      !TBReadI32(file, down))
    return TBErrorMessage("TreelineManager::OpenBlockFile: header cut short"), false;
  if (version != TREELINE_BLOCK_VERSION)
    return TBErrorMessage("TreelineManager::OpenBlockFile: version %u is not %u", version, TREELINE_BLOCK_VERSION), false;
  if (size < 1 || across < 1 || down < 1 || across > TREELINE_MAX_BLOCKS || down > TREELINE_MAX_BLOCKS)
    return TBErrorMessage("TreelineManager::OpenBlockFile: the header describes no usable blocks"), false;
  const uint64_t fileSize = file.GetSize();
  // The count is checked in 64 bits against the file's size, so a huge count cannot overflow or
  // size the table past the file.
  if (count < 0 || TREELINE_HEADER_BYTES + static_cast<uint64_t>(count) * TREELINE_ENTRY_BYTES > fileSize)
    return TBErrorMessage("TreelineManager::OpenBlockFile: entry count %d past the end of the file", count), false;
  table.resize(static_cast<size_t>(count));
  for (TreelineEntry& entry : table) {
    uint32_t unused;
    if (!TBReadU32(file, entry.key) || !TBReadU32(file, entry.position) || !TBReadU32(file, unused))
      return TBErrorMessage("TreelineManager::OpenBlockFile: table cut short"), false;
    entry.loaded = 0;
  }
  // Keys must rise strictly because FindEntry searches by binary search; a duplicate key is
  // rejected as well.
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i].key <= table[i - 1].key)
      return TBErrorMessage("TreelineManager::OpenBlockFile: keys out of order at entry %zu", i), false;
  // The grid fields are stored only after every check has passed.
  blockSize = size;
  entryCount = count;
  blocksAcross = across;
  blocksDown = down;
  blockCount = across * down;
  return true;
}

void TreelineManager::CloseBlockFile() {
  // Blocks are deleted before the table is cleared, because their destructors write into it.
  for (int32_t i = 0; i < cache.count; ++i) delete cache.data[i].block;
  cache.Reset();
  if (stream != nullptr) bastream_Close(stream, nullptr);
  stream = nullptr;
  if (blockFile != nullptr) {
    blockFile->Close();
    delete blockFile;
  }
  blockFile = nullptr;
  table.clear();
  entryCount = 0;
}

int32_t TreelineManager::FindEntry(uint32_t key) const {
  // Binary search over the sorted keys; -1 when the key is absent.
  const auto at = std::lower_bound(table.begin(), table.end(), key,
                                   [](const TreelineEntry& e, uint32_t k) { return e.key < k; });
  return at != table.end() && at->key == key ? static_cast<int32_t>(at - table.begin()) : -1;
}

TreeList* TreelineManager::LoadTrees(int32_t index) {
  // Wall mode only. Heights are taken once per list, the first time Render or Save asks for it.
  if (blockFile != nullptr || index < 0 || static_cast<size_t>(index) >= lists.size()) return nullptr;
  TreeList& list = lists[static_cast<size_t>(index)];
  if (!list.heightsDone) TakeHeights(list);
  return &list;
}

void TreelineManager::TakeHeights(TreeList& list) {
  if (terrain != nullptr)
    for (TreeInstance& tree : list.instances) tree.y = terrain->GetHeight2D(tree.x, tree.z);
  list.heightsDone = true;
}

TreelineBlock* TreelineManager::LoadBlock(uint32_t key) {
  if (blockFile == nullptr || stream == nullptr) return nullptr;
  const int32_t at = FindEntry(key);
  // Null when the key is unknown or the block is already loaded, so each block is loaded at most
  // once at a time.
  if (at < 0 || table[at].loaded) return nullptr;
  const uint32_t position = table[at].position;
  // The position must lie past the header and leave room for a chunk header before the end of the
  // file.
  if (position < TREELINE_HEADER_BYTES || static_cast<uint64_t>(position) + CHUNK_HEADER_SIZE > blockFile->GetSize())
    return TBErrorMessage("TreelineManager::LoadBlock: block %08x lies past the end of the file", key), nullptr;
  if (!TerrainSeek(*blockFile, position))
    return TBErrorMessage("TreelineManager::LoadBlock: block %08x cut short", key), nullptr;
  Clump* clump = nullptr;
  {
    ScopedTexturePath textures(modelFolder + "/textures/");
    uint32_t length = 0, version = 0;
    if (babinary_FindChunk(stream, kTreeClumpChunk, &length, &version)) clump = baclump_StreamRead(stream);
  }
  if (clump == nullptr) return TBErrorMessage("TreelineManager::LoadBlock: block %08x holds no clump", key), nullptr;
  auto* block = new TreelineBlock(this, at);
  block->clump = clump;
  // The current density applies to the new clump at once.
  ShowAtomics(clump);
  table[at].loaded = 1;
  return block;
}

TreelineBlock* TreelineManager::FindBlock(uint32_t key, bool visible) {
  int32_t at = -1;
  // A linear scan of the cache; on a miss the block is loaded and given the slot that
  // TakeCacheSlot returns.
  for (int32_t i = 0; i < cache.count; ++i)
    if (cache.data[i].key == key) at = i;
  if (at < 0) {
    TreelineBlock* block = LoadBlock(key);
    if (block == nullptr) return nullptr;
    at = TakeCacheSlot(cache, cacheCapacity);
    cache.data[at] = CacheEntry{block, key, useCounter++, false};
  }
  // The visible flag is only ever set here; RenderBlocks clears every flag at the start of each
  // call.
  if (visible) cache.data[at].visible = true;
  return cache.data[at].block;
}

void TreelineManager::SetCacheCapacity(int32_t capacity) {
  // Capacity is at least 1, and the cache is trimmed to it at once.
  cacheCapacity = std::max(1, capacity);
  ShrinkCache(cache, cacheCapacity);
}

// ---- Drawing ----

void TreelineManager::Render(Camera* camera) {
  // The draw list is rebuilt on every call; an early return leaves it empty.
  drawList.Clear();
  if (blockFile != nullptr || camera == nullptr || lists.empty()) return;
  const V3d eye = camera->frame != nullptr ? baframe_GetLTM(camera->frame)->pos
                                           : V3d{camera->position.x, camera->position.y, camera->position.z};
  for (int32_t s = 0; s < camera->sectors.count; ++s) {
    const SectorBox& box = camera->sectors.data[s];
    const float width = box.maximum[0] - box.minimum[0];
    if (!(width > 0.0f)) continue;
    // Each sector box is read as a block, so its minimum over its width gives the block; for
    // example 128/64 = 2. The bound of -1 lets values that truncate to 0 through.
    const float fx = box.minimum[0] / width, fz = box.minimum[2] / width;
    if (!(fx > -1.0f && fx < blocksAcross && fz > -1.0f && fz < blocksDown)) continue;
    TreeList* list = LoadTrees(static_cast<int32_t>(fz) * blocksAcross + static_cast<int32_t>(fx));
    if (list == nullptr) continue;
    for (const TreeInstance& tree : list->instances) {
      if (tree.layer >= 10) continue;
      if (camera->camera != nullptr) {
        const Sphere sphere{{tree.x, tree.y, tree.z}, TREELINE_TREE_RADIUS};
        if (bacamera_FrustumTestSphere(camera->camera, &sphere) == FRUSTUM_OUTSIDE) continue;
      }
      const float dx = tree.x - eye.x, dy = tree.y - eye.y, dz = tree.z - eye.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      if (!(d2 < TREELINE_DRAW_DISTANCE2)) continue;
      // When the draw list is full, the rest of the trees are left out for this call.
      if (!drawList.Append(&tree)) return;
      // The draw list is sorted by squared distance and later calls DrawTree with this index.
      DrawList::Append(AboveSurfaceDrawList, d2, drawList.count - 1, DrawTree);
    }
  }
}

// One model object per kind serves every tree, so each call sets the shared shape's position,
// scale and heading before drawing it.
int32_t TreelineManager::DrawTree(void* context, int32_t index, int32_t) {
  auto* camera = static_cast<Camera*>(context);
  if (camera == nullptr || index < 0 || index >= drawList.count) return 0;
  const TreeInstance& tree = *drawList.data[index];
  Shape* shape = tree.model != nullptr ? tree.model->shape : nullptr;
  if (shape == nullptr || shape->clump == nullptr) return 0;
  // The card turns with the view: the camera's heading.
  shape->position = {tree.x, tree.y, tree.z};
  shape->rotation = {0.0f, camera->rotation.y, 0.0f};
  shape->scale = {tree.scale, tree.scale, tree.scale};
  shape->pending |= NODE_POSITION_PENDING | NODE_ROTATION_PENDING | NODE_SCALE_PENDING;
  return shape->Render(camera->camera);
}

void TreelineManager::RenderBlocks(FacetCamera* camera) {
  if (blockFile == nullptr || density == 0 || camera == nullptr) return;
  // Every visible flag is cleared; each sector box is then walked in steps of its width, and each
  // block it covers is loaded if needed and marked visible.
  for (int32_t i = 0; i < cache.count; ++i) cache.data[i].visible = false;
  for (int32_t s = 0; s < camera->sectors.count; ++s) {
    const SectorBox& box = camera->sectors.data[s];
    const float w = box.maximum[0] - box.minimum[0];
    if (!(w > 0.0f)) continue;
    for (float z = box.minimum[2]; z < box.maximum[2]; z += w) {
      for (float x = box.minimum[0]; x < box.maximum[0]; x += w) {
        const float fx = x / w, fz = z / w;
        if (fx > -1.0f && fx < blocksAcross && fz > -1.0f && fz < blocksDown)
          FindBlock(KeyOf(static_cast<int32_t>(fx), static_cast<int32_t>(fz)), true);
        if (x + w == x) break;  // a step lost in the float
      }
      if (z + w == z) break;
    }
  }
  // Alpha testing uses GREATER against alphaReference, and culling is turned off so that cards
  // show from both sides. The three alpha states are read first and restored afterwards; culling
  // ends set to clockwise.
  DWORD reference = 0, test = 0, function = 0;
  d3d8rendst_GetRenderState(D3DRS_ALPHAREF, &reference);
  d3d8rendst_GetRenderState(D3DRS_ALPHATESTENABLE, &test);
  d3d8rendst_GetRenderState(D3DRS_ALPHAFUNC, &function);
  d3d8rendst_SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d3d8rendst_SetRenderState(D3DRS_ALPHAREF, alphaReference);
  d3d8rendst_SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  baimmedi_RenderStateSet(ENGINESTATE_CULLMODE, reinterpret_cast<void*>(static_cast<uintptr_t>(D3DCULL_NONE)));
  for (int32_t i = 0; i < cache.count; ++i)
    if (cache.data[i].visible && cache.data[i].block->clump != nullptr) baclump_Render(cache.data[i].block->clump);
  baimmedi_RenderStateSet(ENGINESTATE_CULLMODE, reinterpret_cast<void*>(static_cast<uintptr_t>(D3DCULL_CW)));
  d3d8rendst_SetRenderState(D3DRS_ALPHAREF, reference);
  d3d8rendst_SetRenderState(D3DRS_ALPHATESTENABLE, test);
  d3d8rendst_SetRenderState(D3DRS_ALPHAFUNC, function);
}

// ---- Compiling ----

namespace {

// Writes a block file in the layout that ReadBlockTable reads: a header, then a zeroed table of
// three words per entry, then the clumps, each one's table slot filled in as it is written.
struct BlockFileWriter {
  TBFile out;
  Stream* stream = nullptr;

  bool Open(const char* path) {
    // Creates the folders of the path before the file is opened.
    MakeFolders(path);
    if (!out.Open(path, "wb")) return false;
    StreamCustom custom{StreamClose, nullptr, StreamWrite, nullptr, &out};
    stream = bastream_Open(STREAM_CUSTOM, STREAM_WRITE, &custom);
    return stream != nullptr;
  }
  bool Header(int32_t size, int32_t count, int32_t across, int32_t down) {
    bool ok = TBWriteU32(out, TREELINE_BLOCK_VERSION) && TBWriteU32(out, static_cast<uint32_t>(size)) &&
              TBWriteU32(out, static_cast<uint32_t>(count)) && TBWriteU32(out, static_cast<uint32_t>(across)) &&
              TBWriteU32(out, static_cast<uint32_t>(down));
    // The table is reserved as zeros; the third word of each entry stays 0.
    for (int32_t i = 0; ok && i < 3 * count; ++i) ok = TBWriteU32(out, 0);
    return ok;
  }
  // The entry (key, where the clump starts), then the clump.
  bool Block(int32_t index, uint32_t key, const Clump* clump) {
    // The clump goes at the current end of the file. Its position is written into the entry's
    // slot, and the file seeks back before streaming the clump.
    const int32_t at = out.Tell();
    return at >= 0 && TerrainSeek(out, TREELINE_HEADER_BYTES + static_cast<uint32_t>(index) * TREELINE_ENTRY_BYTES) &&
           TBWriteU32(out, key) && TBWriteU32(out, static_cast<uint32_t>(at)) &&
           TerrainSeek(out, static_cast<uint32_t>(at)) && baclump_StreamWrite(clump, stream) != nullptr;
  }
  bool Close() {
    if (stream != nullptr) bastream_Close(stream, nullptr);
    stream = nullptr;
    // True only when the file closes with 0.
    return out.Close() == 0;
  }
};

// Two crossed quads a tree, textured and prelit white, with the first material of its model.
Geometry* GroupGeometry(const std::vector<const TreeInstance*>& trees) {
  // Each tree takes 8 vertices and 4 triangles. The card spans b[0] to b[3] across and b[1] to
  // b[4] up; it is scaled, then moved to the tree, and a second copy is turned 90° about the
  // vertical.
  const auto n = static_cast<int32_t>(trees.size());
  Geometry* geometry = bageomet_Create(8 * n, 4 * n, GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT);
  if (geometry == nullptr) return nullptr;
  V3d* verts = geometry->morphTarget[0].verts;
  const TexCoords uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  const V3d up{0.0f, 1.0f, 0.0f};
  for (int32_t t = 0; t < n; ++t) {
    const TreeInstance& tree = *trees[static_cast<size_t>(t)];
    const float* b = tree.model->GetBoundingBox();
    const V3d corners[4] = {{b[3], b[4], 0.0f}, {b[3], b[1], 0.0f}, {b[0], b[1], 0.0f}, {b[0], b[4], 0.0f}};
    Matrix m;
    bamatrix_SetIdentity(&m);
    const V3d at{tree.x, tree.y, tree.z}, scale{tree.scale, tree.scale, tree.scale};
    bamatrix_Translate(&m, &at, COMBINE_REPLACE);
    bamatrix_Scale(&m, &scale, COMBINE_PRECONCAT);
    Matrix turned = m;
    bamatrix_Rotate(&turned, &up, 90.0f, COMBINE_PRECONCAT);
    const int32_t v = 8 * t;
    bavector_TransformPoints(verts + v, corners, 4, &m);
    bavector_TransformPoints(verts + v + 4, corners, 4, &turned);
    for (int32_t k = 0; k < 8; ++k) {
      geometry->texCoords[0][v + k] = uv[k % 4];
      geometry->preLitLum[v + k] = {255, 255, 255, 255};
    }
    Material* material = FirstMaterial(tree.model);
    // Two triangles per quad over the tree's own 8 vertices.
    const uint16_t q[4][3] = {{3, 2, 1}, {3, 1, 0}, {7, 6, 5}, {7, 5, 4}};
    for (int k = 0; k < 4; ++k) {
      Triangle* triangle = &geometry->triangles[4 * t + k];
      bageomet_SetTriangleVertexIndices(geometry, triangle, static_cast<uint16_t>(v + q[k][0]),
                                        static_cast<uint16_t>(v + q[k][1]), static_cast<uint16_t>(v + q[k][2]));
      bageomet_SetTriangleMaterial(geometry, triangle, material);
    }
  }
  MorphTarget& target = geometry->morphTarget[0];
  bageomet_CalcMorphTargetBoundingSphere(&target, &target.boundingSphere);
  if (bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  // The geometry is split by material and the unsplit one destroyed; null is returned if unlocking
  // fails.
  Geometry* split = bageomet_SplitVerticesByMaterial(geometry, nullptr);
  bageomet_Destroy(geometry);
  return split;
}

}  // namespace

bool TreelineManager::Save(const char* path) {
  if (blockFile != nullptr) return TBErrorMessage("TreelineManager::Save: Can't save treeline loaded from block file"), false;
  if (terrain == nullptr || !EngineStarted()) return TBErrorMessage("TreelineManager::Save: no terrain or engine"), false;
  std::vector<int32_t> listed;
  // Only non-empty lists get entries. They are taken in ascending index order, so their keys rise
  // as the reader requires.
  for (size_t i = 0; i < lists.size(); ++i)
    if (!lists[i].instances.empty()) listed.push_back(static_cast<int32_t>(i));
  BlockFileWriter writer;
  if (!writer.Open(path)) {
    writer.Close();
    return TBErrorMessage("TreelineManager::Save: couldn't create '%s'", path), false;
  }
  // The terrain's blocks: without trees (mask 0) the lists, and their counts, were never made.
  bool ok = writer.Header(terrain->BlockSize(), static_cast<int32_t>(listed.size()), terrain->blocksAcross,
                          terrain->blocksDown);
  int32_t missing = 0, trimmed = 0;
  for (size_t e = 0; ok && e < listed.size(); ++e) {
    const int32_t index = listed[e];
    // Taking the trees also takes their heights. A tree not above waterLevel +
    // TREELINE_ABOVE_WATER (still -1, or NaN) is left out.
    TreeList* list = LoadTrees(index);
    std::vector<const TreeInstance*> groups[TREELINE_LAYER_GROUPS];
    for (const TreeInstance& tree : list->instances) {
      if (!(tree.y > waterLevel + TREELINE_ABOVE_WATER)) continue;
      if (FirstMaterial(tree.model) == nullptr) {
        ++missing;
        continue;
      }
      // Trees are grouped by layer modulo the group count, and each group is capped so that its
      // vertex indices fit in 16 bits.
      std::vector<const TreeInstance*>& group = groups[tree.layer % TREELINE_LAYER_GROUPS];
      if (group.size() < kMaxTreesAGroup)
        group.push_back(&tree);
      else
        ++trimmed;
    }
    Clump* clump = NewBlockClump(0, 0);
    if (clump == nullptr) {
      ok = false;
      break;
    }
    // Atomics go to the front of the clump's list: the last group first, so that group 0 leads.
    for (int32_t g = TREELINE_LAYER_GROUPS - 1; g >= 0; --g) {
      if (groups[g].empty()) continue;
      Geometry* geometry = GroupGeometry(groups[g]);
      if (geometry == nullptr) {
        TBErrorMessage("TreelineManager::Save: couldn't create geometry");
        continue;
      }
      if (AddBlockAtomic(clump, geometry) == nullptr) TBErrorMessage("TreelineManager::Save: couldn't create geometry");
      bageomet_Destroy(geometry);  // the atomic holds it
    }
    // Example: index 130 with 64 blocks across gives block (2,2) and key 0x00020002.
    ok = writer.Block(static_cast<int32_t>(e), KeyOf(index % blocksAcross, index / blocksAcross), clump);
    baclump_Destroy(clump);
  }
  if (missing > 0) TBErrorMessage("TreelineManager::Save: no materials found for shape");
  if (trimmed > 0) TBErrorMessage("TreelineManager::Save: %d trees past a block's %zu a layer left out", trimmed, kMaxTreesAGroup);
  // The writer is closed even after a failure, and the result holds both.
  ok = writer.Close() && ok;
  if (!ok) TBErrorMessage("TreelineManager::Save: couldn't write '%s'", path);
  return ok;
}

bool TreelineManager::SaveRegion(const char* path, const TerrainRect& rect) {
  if (blockFile == nullptr || stream == nullptr) return TBErrorMessage("TreelineManager::SaveRegion: no block file"), false;
  // NaN is taken as 0 and values are clamped before the conversion to int; for example x = 200
  // with a block size of 64 gives block 3.
  const auto blockOf = [this](float v) {
    const float held = std::isnan(v) ? 0.0f : std::clamp(v, -2.0e9f, 2.0e9f);
    return static_cast<int32_t>(held) / blockSize;
  };
  const int32_t bx0 = std::max(0, blockOf(rect.x0)), bx1 = std::min(blocksAcross - 1, blockOf(rect.x1));
  const int32_t bz0 = std::max(0, blockOf(rect.z0)), bz1 = std::min(blocksDown - 1, blockOf(rect.z1));
  std::vector<size_t> inside;
  // Table order is kept, so the copied keys still rise. The header keeps the full grid size.
  for (size_t i = 0; i < table.size(); ++i) {
    const auto bx = static_cast<int32_t>(table[i].key & 0xFFFF), bz = static_cast<int32_t>(table[i].key >> 16);
    if (bx >= bx0 && bx <= bx1 && bz >= bz0 && bz <= bz1) inside.push_back(i);
  }
  BlockFileWriter writer;
  if (!writer.Open(path)) {
    writer.Close();
    return TBErrorMessage("TreelineManager::SaveRegion: couldn't create '%s'", path), false;
  }
  bool ok = writer.Header(blockSize, static_cast<int32_t>(inside.size()), blocksAcross, blocksDown);
  for (size_t e = 0; ok && e < inside.size(); ++e) {
    const TreelineEntry& entry = table[inside[e]];
    Clump* clump = nullptr;
    // Each block is read again from the stream rather than from the cache. One that cannot be read
    // stops the copy and fails it.
    if (static_cast<uint64_t>(entry.position) + CHUNK_HEADER_SIZE <= blockFile->GetSize() &&
        TerrainSeek(*blockFile, entry.position)) {
      ScopedTexturePath textures(modelFolder + "/textures/");
      uint32_t length = 0, version = 0;
      if (babinary_FindChunk(stream, kTreeClumpChunk, &length, &version)) clump = baclump_StreamRead(stream);
    }
    if (clump == nullptr) {
      TBErrorMessage("TreelineManager::SaveRegion: block %08x couldn't be read", entry.key);
      ok = false;
      break;
    }
    ok = writer.Block(static_cast<int32_t>(e), entry.key, clump);
    baclump_Destroy(clump);
  }
  ok = writer.Close() && ok;
  if (!ok) TBErrorMessage("TreelineManager::SaveRegion: couldn't write '%s'", path);
  return ok;
}
