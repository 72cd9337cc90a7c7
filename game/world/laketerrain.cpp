/*
 * Builds a lake's ground from the terrain file and draws it on either side of the water. Open
 * makes a LakeTerrain through the base opener. LoadBlock reads a block's samples and records where
 * its partitions begin. CreateClump later seeks there, reads each TerrainPartition and turns it
 * into an atomic through PartitionBuilder, which gives each cell its own texture corners. Each
 * frame, LakeTerrain::Render puts the band or underwater texture on every material and flags the
 * cached blocks, and each block's Render then rewrites its shore layer and shows the partitions
 * for the camera's side. Export writes the compiled form.
 */
#include "game/world/laketerrain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"

// The default tint is black. Only bytes 0 to 2 reach the band texture, because its alpha comes
// from the row, and the texture is made with the tint current at the first LoadMaterials.
uint32_t LakeTerrain::bandTint = 0xff000000;
// With the default, levels 8 and 9 switch the shore partition's effect pipeline on and 0 to 7
// switch it off.
int32_t LakeTerrain::detailThreshold = 8;
// CreateClump overwrites this with each effect atomic's pipeline, so every block shares whichever
// pipeline came last.
Pipeline* LakeTerrain::effectPipeline = nullptr;

namespace {

// The blend factors of the second layer: source alpha over inverse source alpha.
constexpr uint32_t kLayerSourceBlend = 5;
constexpr uint32_t kLayerDestinationBlend = 6;
// The addressing mode goes in the nibbles at bits 8 and 12, above the filter byte.
constexpr uint32_t kClampAddressing = (ADDRESS_CLAMP << 8) | (ADDRESS_CLAMP << 12);

// Keeps the filter mode in the low byte and replaces both addressing nibbles with clamp.
void Clamp(Texture* texture) { texture->filterAddressing = (texture->filterAddressing & 0xFF) | kClampAddressing; }

// Entry 0 and its seven transforms: bit 1 swaps c0/c3 and c1/c2, bit 2 swaps c0/c1 and c2/c3, bit
// 0 turns the corners by one.
struct CornerTable {
  TerrainCorners entries[8];
  // The swaps come before the turn. For example, k = 1 only turns: u {1,1,0,0} becomes {1,0,0,1}
  // and v {1,0,0,1} becomes {0,0,1,1}. k = 2 gives u {0,0,1,1} with v unchanged.
  CornerTable() {
    for (uint8_t k = 0; k < 8; ++k) {
      TerrainCorners e = {{1, 1, 0, 0}, {1, 0, 0, 1}};
      const auto swap = [&e](int a, int b) {
        std::swap(e.u[a], e.u[b]);
        std::swap(e.v[a], e.v[b]);
      };
      // The comma operator runs both swaps under one condition.
      if (k & 2) swap(0, 3), swap(1, 2);
      if (k & 4) swap(0, 1), swap(2, 3);
      if (k & 1) {
        const TerrainCorners old = e;
        for (int c = 0; c < 4; ++c) e.u[c] = old.u[(c + 1) % 4], e.v[c] = old.v[(c + 1) % 4];
      }
      entries[k] = e;
    }
  }
};

// The band tint from clear at the water to opaque at the band top: 1 x 256 rows, alpha = row.
Texture* MakeBandTexture() {
  // The image holds 32-bit pixels with one pixel per row. Row 0 has alpha 0 and row 255 has alpha
  // 255.
  Image* image = baimage_Create(1, 256, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    // On a failed allocation the image is destroyed and null is returned, so LoadMaterials leaves
    // bandTexture null.
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  const uint32_t tint = LakeTerrain::bandTint;
  for (int32_t row = 0; row < 256; ++row) {
    uint8_t* p = image->pixels + static_cast<size_t>(row) * image->stride;
    p[0] = static_cast<uint8_t>(tint);
    p[1] = static_cast<uint8_t>(tint >> 8);
    p[2] = static_cast<uint8_t>(tint >> 16);
    p[3] = static_cast<uint8_t>(row);
  }
  // The raster is 256 x 256 and is filled from the 1 x 256 image.
  Raster* raster = baraster_Create(256, 256, 32, RASTER_TEXTURE | RASTER_FORMAT_8888);
  Texture* texture = nullptr;
  if (raster != nullptr && baimras_RasterSetFromImage(raster, image) != nullptr) texture = batextur_Create(raster);
  // The raster is destroyed here only when no texture took it. Otherwise it stays with the
  // texture, and only the image is freed.
  if (texture == nullptr && raster != nullptr) baraster_Destroy(raster);
  baimage_Destroy(image);
  if (texture != nullptr) Clamp(texture);
  return texture;
}

}  // namespace

const TerrainCorners& TerrainCornerEntry(uint8_t orientation) {
  // The static table is built on the first call, and the constructor makes that call. Only the
  // bits in TERRAIN_ORIENTATION_MASK select an entry.
  static const CornerTable table;
  return table.entries[orientation & TERRAIN_ORIENTATION_MASK];
}

// ---- Partitions ----

bool TerrainPartition::Read(TBFile& file, int32_t cells) {
  if (file.stream == nullptr) return false;  // not open
  // This is the block's sample grid. For example, 16 cells a side give 17 x 17 = 289 samples.
  const uint32_t samples = static_cast<uint32_t>(cells + 1) * static_cast<uint32_t>(cells + 1);
  uint32_t count = 0;
  if (!TBReadU32(file, id) || !TBReadU32(file, count)) return TBErrorMessage("TerrainPartition::Read: cut short"), false;
  // The fields are cleared before the empty case returns, so a reused partition keeps nothing from
  // a previous read.
  codes.clear();
  rowStarts.clear();
  quadCount = triangleCount = rowCount = 0;
  // An empty partition ends after id and count, which matches what Write produces.
  if (count == 0) return true;
  if (!TBReadU32(file, quadCount) || !TBReadU32(file, triangleCount) || !TBReadU32(file, rowCount))
    return TBErrorMessage("TerrainPartition::Read: cut short"), false;
  // The limits are counted from the block. With n = 16 that is at most 289 codes and quads, 512
  // triangles and 17 row starts.
  if (count > samples || quadCount > samples || triangleCount > 2 * static_cast<uint32_t>(cells) * cells ||
      rowCount > static_cast<uint32_t>(cells) + 1)
    return TBErrorMessage("TerrainPartition::Read: partition larger than its block"), false;
  // Both u16 arrays must fit in what is left of the file before either vector is resized. The
  // product is taken in 64 bits.
  if (static_cast<uint64_t>(rowCount + count) * 2 > TBBytesLeft(file))
    return TBErrorMessage("TerrainPartition::Read: cut short"), false;
  rowStarts.resize(rowCount);
  for (uint16_t& start : rowStarts)
    if (!TBReadU16(file, start)) return TBErrorMessage("TerrainPartition::Read: cut short"), false;
  codes.resize(count);
  for (uint16_t& code : codes) {
    if (!TBReadU16(file, code)) return TBErrorMessage("TerrainPartition::Read: cut short"), false;
    // Only the low 14 bits are checked. The flag bits may take any value.
    if ((code & PARTITION_SAMPLE_MASK) >= samples)
      return TBErrorMessage("TerrainPartition::Read: vertex code past the samples"), false;
  }
  return true;
}

bool TerrainPartition::Write(TBFile& file) const {
  if (file.stream == nullptr) return false;  // not open
  if (!TBWriteU32(file, id) || !TBWriteU32(file, static_cast<uint32_t>(codes.size()))) return false;
  // An empty partition is written as id and count only, which is the form Read stops at.
  if (codes.empty()) return true;
  bool ok = TBWriteU32(file, quadCount) && TBWriteU32(file, triangleCount) &&
            TBWriteU32(file, static_cast<uint32_t>(rowStarts.size()));
  // Because of the && chain, nothing more is written after the first failed write, and the result
  // stays false.
  for (uint16_t start : rowStarts) ok = ok && TBWriteU16(file, start);
  for (uint16_t code : codes) ok = ok && TBWriteU16(file, code);
  return ok;
}

// ---- LakeTerrain ----

LakeTerrain::LakeTerrain(int32_t across, int32_t down, int32_t n, int32_t c, float scale, bool prelitBlocks)
    : Terrain(across, down, n, c, scale, prelitBlocks) {
  TerrainCornerEntry(0);  // the table, once
  // For n = 16 this is 18 x 17 = 306 entries, which covers the 289 sample slots that
  // PartitionBuilder indexes.
  scratch.resize(static_cast<size_t>(n + 2) * (n + 1));
}

LakeTerrain::~LakeTerrain() {
  // The blocks go while they can still see the lake's fields.
  for (int32_t i = 0; i < cache.count; ++i) delete cache.data[i].block;
  cache.Reset();
  // The qualified call frees the base's materials and then the band texture.
  LakeTerrain::FreeMaterials();
}

LakeTerrain* LakeTerrain::Open(const char* path, bool prelitBlocks) {
  TerrainHeader h;
  // The base opener builds the object through this maker, so the result can be cast back to
  // LakeTerrain.
  const Maker make = [](const TerrainHeader& header, bool prelit) -> Terrain* {
    return new LakeTerrain(header.blocksAcross, header.blocksDown, header.cells, header.cellSize,
                           header.heightScale, prelit);
  };
  auto* terrain = static_cast<LakeTerrain*>(OpenWith(path, prelitBlocks, h, make));
  if (terrain == nullptr) return nullptr;
  terrain->bandTop = h.bandTop;
  // The file's water level is kept apart from waterLevel, which the scene sets. RefreshLayer
  // measures the band from the file's level.
  terrain->fileWaterLevel = h.waterLevel;
  return terrain;
}

int32_t LakeTerrain::LoadMaterials(const char* const* list) {
  const int32_t count = Terrain::LoadMaterials(list);
  // With no materials, the band texture and the effects are left alone.
  if (count == 0) return count;
  // The band texture is made only once. A later load reuses it until FreeMaterials destroys it.
  if (bandTexture == nullptr) bandTexture = MakeBandTexture();
  for (int32_t i = 0; i < materials.count; ++i) {
    rpmatfx_MaterialSetEffects(materials.data[i], MATFX_DUAL);
    Clamp(textures.data[i]);
  }
  return count;
}

void LakeTerrain::FreeMaterials() {
  Terrain::FreeMaterials();
  // bandTexture is reset to null so that a second call, or a later LoadMaterials, starts clean.
  if (bandTexture != nullptr) batextur_Destroy(bandTexture);
  bandTexture = nullptr;
}

TerrainBlock* LakeTerrain::LoadBlock(int32_t bx, int32_t bz) {
  if (file == nullptr || bx < 0 || bz < 0 || bx >= blocksAcross || bz >= blocksDown) return nullptr;
  // An offset of 0 marks a block that is absent from the file.
  if (offsets[static_cast<size_t>(bz) * blocksAcross + bx] == 0) return nullptr;
  auto* block = new LakeTerrainBlock(this);
  if (!ReadBlock(bx, bz, *block)) {
    delete block;
    return nullptr;
  }
  // After ReadBlock the file stands at the block's partition list. CreateClump seeks back to this
  // position when the clump is needed.
  block->partitionPosition = static_cast<uint32_t>(file->Tell());
  // The flag makes the first Render set the shore layer's texture coordinates.
  block->flags |= LAKEBLOCK_REFRESH_LAYER;
  return block;
}

float TerrainCameraHeight(FacetCamera* camera) {
  if (camera == nullptr) return 0.0f;
  // The engine camera's own frame is preferred. Otherwise the wrapper's frame is used, and without
  // either the height is 0.
  Frame* frame = camera->camera != nullptr ? camera->camera->object.frame : camera->frame;
  return frame != nullptr ? baframe_GetLTM(frame)->pos.y : 0.0f;
}

void LakeTerrain::Render(FacetCamera* camera) {
  const bool wasAbove = cameraAboveWater;
  // At exactly the water level the camera counts as below. This agrees with the blocks' strict
  // `waterLevel < height` test.
  if (TerrainCameraHeight(camera) <= waterLevel) {
    // The underwater texture changes from frame to frame, so it is set again whenever it differs
    // from the one last set, not only when the camera goes under.
    if (underwaterTexture != lastUnderwater || cameraAboveWater) {
      for (int32_t i = 0; i < materials.count; ++i)
        rpmatfx_MaterialSetupDualTexture(materials.data[i], underwaterTexture, kLayerSourceBlend, kLayerDestinationBlend);
      lastUnderwater = underwaterTexture;
    }
    cameraAboveWater = false;
  } else {
    // The band texture is set only when the camera crosses from below to above.
    if (!cameraAboveWater)
      for (int32_t i = 0; i < materials.count; ++i)
        rpmatfx_MaterialSetupDualTexture(materials.data[i], bandTexture, kLayerSourceBlend, kLayerDestinationBlend);
    cameraAboveWater = true;
  }
  // The shore layer's coordinates depend on the side of the water, so a crossing sends every
  // cached block back through RefreshLayer.
  if (cameraAboveWater != wasAbove)
    for (int32_t i = 0; i < cache.count; ++i) static_cast<LakeTerrainBlock*>(cache.data[i].block)->flags |= LAKEBLOCK_REFRESH_LAYER;
  Terrain::Render(camera);
}

void LakeTerrain::SetDetailLevel(int32_t level) {
  const bool on = level >= detailThreshold;
  // Nothing is done unless the switch changes. Blocks built later take detailOn in CreateClump.
  if (on == detailOn) return;
  detailOn = on;
  for (int32_t i = 0; i < cache.count; ++i) {
    const auto* block = static_cast<LakeTerrainBlock*>(cache.data[i].block);
    for (int32_t a = 0; a < block->atomics[PARTITION_SHORE].count; ++a)
      block->atomics[PARTITION_SHORE].data[a]->pipeline = on ? effectPipeline : nullptr;
  }
}

// ---- The compiled export ----

namespace {

// The engine's stream writes through our file.
int32_t StreamWrite(void* data, const void* buffer, uint32_t length) {
  // The stream gets 1 only when every byte was written.
  return static_cast<TBFile*>(data)->Write(buffer, length) == length ? 1 : 0;
}
// Closing the stream leaves the file open for Export, which closes it itself.
int32_t StreamClose(void*) { return 1; }

// A height bound as a whole number of steps; 0 where the scale gives none.
uint32_t StepOf(float height, float scale) {
  // The bound is truncated toward zero and negatives wrap through int32_t. For example, 1000 at
  // scale 0.5 gives 2000, and -1.5 at scale 0.5 gives -3, stored as 0xFFFFFFFD. A zero scale, a
  // non-finite result or a result of 2e9 or more gives 0.
  const float steps = scale != 0.0f ? height / scale : 0.0f;
  return std::isfinite(steps) && std::fabs(steps) < 2.0e9f ? static_cast<uint32_t>(static_cast<int32_t>(steps)) : 0;
}

bool WriteFloats(TBFile& out, const std::vector<float>& values) {
  for (float v : values)
    if (!TBWriteF32(out, v)) return false;
  return true;
}

}  // namespace

bool LakeTerrain::Export(const char* path) {
  TBFile out;
  if (!out.Open(path, "wb")) return TBErrorMessage("LakeTerrain::Export: couldn't create '%s'", path), false;
  uint8_t header[TERRAIN_HEADER_BYTES] = {};
  const uint32_t fields[8] = {TERRAIN_COMPILED_VERSION,
                              static_cast<uint32_t>(blocksAcross),
                              static_cast<uint32_t>(blocksDown),
                              static_cast<uint32_t>(cells),
                              static_cast<uint32_t>(cellSize),
                              std::bit_cast<uint32_t>(heightScale),
                              StepOf(lowestHeight, heightScale),
                              StepOf(highestHeight, heightScale)};
  for (int f = 0; f < 8; ++f)
    for (int b = 0; b < 4; ++b) header[4 * f + b] = static_cast<uint8_t>(fields[f] >> (8 * b));
  bool ok = out.Write(header, sizeof header) == sizeof header;
  const uint32_t table = static_cast<uint32_t>(out.Tell());
  // Zero offsets are reserved first. Only blocks that get written overwrite theirs.
  for (size_t i = 0; ok && i < offsets.size(); ++i) ok = TBWriteU32(out, 0);
  StreamCustom custom{StreamClose, nullptr, StreamWrite, nullptr, &out};
  Stream* stream = ok ? bastream_Open(STREAM_CUSTOM, STREAM_WRITE, &custom) : nullptr;
  ok = stream != nullptr;
  for (int32_t bz = 0; ok && bz < blocksDown; ++bz)
    for (int32_t bx = 0; ok && bx < blocksAcross; ++bx) {
      // Each block starts where the file currently ends. The offset is written into the table and
      // the file seeks back there before the block's data.
      const uint32_t at = static_cast<uint32_t>(out.Tell());
      // FindBlock may load the clump for the export. A block with no clump is skipped.
      TerrainBlock* block = FindBlock(bx, bz, TERRAIN_LOAD_CLUMP, false);
      if (block == nullptr || block->clump == nullptr) continue;  // absent: its offset stays 0
      ok = TerrainSeek(out, table + 4u * static_cast<uint32_t>(bz * blocksAcross + bx)) && TBWriteU32(out, at) &&
           TerrainSeek(out, at) && WriteFloats(out, block->heights) &&
           out.Write(block->materialA.data(), static_cast<uint32_t>(block->materialA.size())) == block->materialA.size() &&
           out.Write(block->materialB.data(), static_cast<uint32_t>(block->materialB.size())) == block->materialB.size() &&
           baclump_StreamWrite(block->clump, stream) != nullptr;
    }
  if (stream != nullptr) bastream_Close(stream, nullptr);
  // The file is closed even after an earlier failure, and a failed close also fails the export.
  ok = out.Close() == 0 && ok;
  if (!ok) TBErrorMessage("LakeTerrain::Export: couldn't write '%s'", path);
  return ok;
}

// ---- LakeTerrainBlock ----

namespace {

// Builds the geometry of one partition; null (reported) when it does not fit its counts.
class PartitionBuilder {
 public:
  PartitionBuilder(const LakeTerrainBlock& block, const TerrainPartition& partition)
      : block_(block), lake_(block.Lake()), p_(partition), n_(lake_.cells), side_(n_ + 1) {}

  Geometry* Build() {
    // Partitions 1 and 2 get a second coordinate set for the band or underwater layer.
    const bool dual = p_.id != PARTITION_ABOVE;
    const uint32_t format = GEOMETRY_POSITIONS | (dual ? GEOMETRY_TEXTURED2 : GEOMETRY_TEXTURED) |
                            (lake_.prelit ? GEOMETRY_PRELIT : GEOMETRY_NORMALS | GEOMETRY_LIGHT);
    // Each vertex-bearing sample gives four vertices, one per neighbouring cell.
    geometry_ = bageomet_Create(static_cast<int32_t>(4 * p_.quadCount), static_cast<int32_t>(p_.triangleCount), format);
    if (geometry_ == nullptr) return nullptr;
    // The lake's scratch is shared by every block's builds and refilled at the start of each.
    std::vector<uint16_t>& scratch = block_.Lake().scratch;
    std::fill(scratch.begin(), scratch.end(), 0);
    // Each sample is mapped to its code's index plus one, so 0 means the sample is not in this
    // partition. When a sample appears twice, its last code wins.
    for (size_t m = 0; m < p_.codes.size(); ++m) scratch[p_.codes[m] & PARTITION_SAMPLE_MASK] = static_cast<uint16_t>(m + 1);
    bool fits = true;
    for (int32_t j = 0; j <= n_ && fits; ++j) {
      // quad follows this row's vertex-bearing samples. below follows row j + 1's samples,
      // starting at that row's first quad.
      uint32_t quad = RowStart(j), below = RowStart(j + 1);
      for (int32_t i = 0; i <= n_ && fits; ++i) {
        const uint16_t t = scratch[static_cast<size_t>(j) * side_ + i];
        if (t == 0) continue;
        const uint16_t code = p_.codes[t - 1u];
        // Cell (i, j) takes sample (i, j)'s corner 0 (p), sample (i, j + 1)'s corner 1 (q + 1),
        // sample (i + 1, j + 1)'s corner 2 (q + 6) and sample (i + 1, j)'s corner 3 (p + 7). Each
        // of those is the vertex that sample gave to this cell.
        if (i < n_ && j < n_ && (code & PARTITION_CELL) != 0) fits = Cell(i, j, 4 * quad, 4 * below);
        if (fits && (code & PARTITION_VERTICES) != 0) fits = Vertices(i, j, quad++);
        // below moves past sample (i, j + 1) only if that sample gave vertices. This keeps it on
        // the quad under the next sample.
        if (j < n_ && HasVertices(i, j + 1)) ++below;
      }
    }
    if (!fits) {
      TBErrorMessage("LakeTerrainBlock::CreateClump: partition %u does not fit its block", p_.id);
      bageomet_Destroy(geometry_);
      return nullptr;
    }
    // In a prelit shore partition only vertices under the water level turn white. The below
    // partition whitens all of them, since 3e38 lies above any height.
    if (p_.id == PARTITION_SHORE && lake_.prelit) WhitenBelow(lake_.waterLevel);
    if (p_.id == PARTITION_BELOW) {
      if (lake_.prelit) WhitenBelow(3.0e38f);
      SetPlanTexCoords(geometry_, static_cast<float>(lake_.cellSize));
    }
    bageomet_CalcMorphTargetBoundingSphere(&geometry_->morphTarget[0], &geometry_->morphTarget[0].boundingSphere);
    bageomet_Unlock(geometry_);
    return geometry_;
  }

  // The second layer in plan: (x / c, z / c).
  static void SetPlanTexCoords(Geometry* geometry, float c) {
    const V3d* verts = geometry->morphTarget[0].verts;
    // One texture repeat per cell. For example, with c = 8, a vertex at x 24, z 40 gets (3, 5).
    for (int32_t k = 0; k < geometry->numVertices; ++k) geometry->texCoords[1][k] = {verts[k].x / c, verts[k].z / c};
  }

 private:
  uint32_t RowStart(int32_t j) const {
    // Rows past the given starts begin at quadCount. That is where below starts on the last row.
    return static_cast<size_t>(j) < p_.rowStarts.size() ? p_.rowStarts[static_cast<size_t>(j)] : p_.quadCount;
  }
  bool HasVertices(int32_t i, int32_t j) const {
    const uint16_t t = lake_.scratch[static_cast<size_t>(j) * side_ + i];
    return t != 0 && (p_.codes[t - 1u] & PARTITION_VERTICES) != 0;
  }
  bool Cell(int32_t i, int32_t j, uint32_t p, uint32_t q) {
    const uint32_t vertices = 4 * p_.quadCount;
    // The two triangles need 2 free triangle slots and vertex indices up to p + 7 and q + 6 within
    // 4Q.
    if (triangle_ + 2 > p_.triangleCount || p + 7 >= vertices || q + 6 >= vertices) return false;
    const uint8_t a = block_.materialA[static_cast<size_t>(j) * n_ + i];
    // A material index past the loaded materials leaves the triangles without a material.
    Material* material = a < lake_.materials.count ? lake_.materials.data[a] : nullptr;
    Triangle* tri = &geometry_->triangles[triangle_];
    bageomet_SetTriangleVertexIndices(geometry_, tri, static_cast<uint16_t>(p), static_cast<uint16_t>(q + 1), static_cast<uint16_t>(q + 6));
    bageomet_SetTriangleVertexIndices(geometry_, tri + 1, static_cast<uint16_t>(p), static_cast<uint16_t>(q + 6), static_cast<uint16_t>(p + 7));
    bageomet_SetTriangleMaterial(geometry_, tri, material);
    bageomet_SetTriangleMaterial(geometry_, tri + 1, material);
    triangle_ += 2;
    return true;
  }
  // The orientation of cell (i, j); a cell outside the block counts as 0.
  uint8_t Orientation(int32_t i, int32_t j) const {
    // Cells off the block use orientation 0, so edge samples still fill all four corners.
    if (i < 0 || j < 0 || i >= n_ || j >= n_) return 0;
    return block_.materialB[static_cast<size_t>(j) * n_ + i];
  }
  bool Vertices(int32_t i, int32_t j, uint32_t quad) {
    if (quad >= p_.quadCount) return false;
    const float c = static_cast<float>(lake_.cellSize);
    const size_t k = static_cast<size_t>(j) * side_ + i;
    // Corner k belongs to the cell that this sample is corner k of: c0 to (i, j), c1 to (i, j -
    // 1), c2 to (i - 1, j - 1), c3 to (i - 1, j).
    const uint8_t cells[4] = {Orientation(i, j), Orientation(i, j - 1), Orientation(i - 1, j - 1), Orientation(i - 1, j)};
    MorphTarget& target = geometry_->morphTarget[0];
    const RGBA colour = lake_.prelit ? TerrainBlock::PrelitColour(block_.normals[k]) : RGBA{};
    // The four vertices share position and normal or colour. They differ only in the texture
    // corner that each cell's orientation picks.
    for (int corner = 0; corner < 4; ++corner) {
      const uint32_t v = 4 * quad + corner;
      const TerrainCorners& e = TerrainCornerEntry(cells[corner]);
      target.verts[v] = {static_cast<float>(i) * c, block_.heights[k], static_cast<float>(j) * c};
      geometry_->texCoords[0][v] = {e.u[corner], e.v[corner]};
      if (lake_.prelit)
        geometry_->preLitLum[v] = colour;
      else
        target.normals[v] = block_.normals[k];
    }
    return true;
  }
  void WhitenBelow(float level) {
    const V3d* verts = geometry_->morphTarget[0].verts;
    for (int32_t k = 0; k < geometry_->numVertices; ++k)
      if (verts[k].y < level) geometry_->preLitLum[k] = {255, 255, 255, 255};
  }

  const LakeTerrainBlock& block_;
  LakeTerrain& lake_;
  const TerrainPartition& p_;
  int32_t n_, side_;
  Geometry* geometry_ = nullptr;
  uint32_t triangle_ = 0;
};

void SetRenderFlag(const TBArray<Atomic*>& atomics, bool on) {
  for (int32_t a = 0; a < atomics.count; ++a) {
    uint8_t& flags = atomics.data[a]->object.flags;
    flags = on ? static_cast<uint8_t>(flags | ATOMIC_RENDER) : static_cast<uint8_t>(flags & ~ATOMIC_RENDER);
  }
}

// Partition 1's second layer: in plan below the water; the band parameter above it, 0 at the
// water level and 1 at the band top.
void RefreshLayer(const LakeTerrainBlock& block, bool above) {
  const LakeTerrain& lake = block.Lake();
  const float c = static_cast<float>(lake.cellSize);
  const float span = lake.bandTop - lake.fileWaterLevel;
  for (int32_t a = 0; a < block.atomics[PARTITION_SHORE].count; ++a) {
    Geometry* geometry = block.atomics[PARTITION_SHORE].data[a]->geometry;
    bageomet_Lock(geometry, GEOMETRY_LOCKTEXCOORDS);
    if (!above) {
      PartitionBuilder::SetPlanTexCoords(geometry, c);
    } else {
      const V3d* verts = geometry->morphTarget[0].verts;
      for (int32_t k = 0; k < geometry->numVertices; ++k)
        geometry->texCoords[1][k] = {0.25f, span != 0.0f ? 1.0f + (verts[k].y - lake.bandTop) / span : 1.0f};
    }
    bageomet_Unlock(geometry);
  }
}

}  // namespace

LakeTerrainBlock::~LakeTerrainBlock() {
  DestroyClump();  // the atomics go with the clump
}

bool LakeTerrainBlock::CreateClump() {
  // A block that already has a clump is not rebuilt.
  if (clump != nullptr) return true;
  LakeTerrain& lake = Lake();
  TBFile* in = lake.file;
  uint16_t count = 0;
  if (in == nullptr || !TerrainSeek(*in, partitionPosition) || !TBReadU16(*in, count))
    return TBErrorMessage("LakeTerrainBlock::CreateClump: partitions cut short"), false;
  clump = NewBlockClump(x, z);
  if (clump == nullptr) return false;
  for (uint16_t p = 0; p < count; ++p) {
    TerrainPartition partition;
    // A failed read leaves the next partition's position unknown. The partitions already built are
    // kept and true is still returned.
    if (!partition.Read(*in, lake.cells)) break;  // the rest cannot be found
    if (partition.codes.empty()) continue;
    // The record has already been read in full, so the next partition can still be read after one
    // with a bad id.
    if (partition.id >= PARTITION_IDS) {
      TBErrorMessage("LakeTerrainBlock::CreateClump: partition id out of range");
      continue;
    }
    // The file position after the record is restored before the next Read.
    const int32_t resume = in->Tell();
    Geometry* geometry = PartitionBuilder(*this, partition).Build();
    TerrainSeek(*in, static_cast<uint32_t>(resume));
    if (geometry == nullptr) continue;
    Atomic* atomic = AddBlockAtomic(clump, geometry);
    bageomet_Destroy(geometry);  // the atomic holds it
    if (atomic == nullptr) continue;
    atomics[partition.id].Append(atomic);
    // Partitions 1 and 2 get material effects for their second layer, and their pipeline becomes
    // the shared effect pipeline.
    if (partition.id != PARTITION_ABOVE) {
      rpmatfx_AtomicEnableEffects(atomic);
      LakeTerrain::effectPipeline = atomic->pipeline;
    }
    // The shore partition drops its effect pipeline while the detail switch is off.
    if (partition.id == PARTITION_SHORE) atomic->pipeline = lake.detailOn ? LakeTerrain::effectPipeline : nullptr;
  }
  return true;
}

void LakeTerrainBlock::Render(FacetCamera* camera) {
  if (clump == nullptr) return;
  LakeTerrain& lake = Lake();
  // The side is tested again per block with the same rule LakeTerrain::Render uses, so a flagged
  // block is refreshed for the current side.
  const bool above = lake.waterLevel < TerrainCameraHeight(camera);
  if (flags & LAKEBLOCK_REFRESH_LAYER) {
    RefreshLayer(*this, above);
    flags &= ~LAKEBLOCK_REFRESH_LAYER;
  }
  // With surface partitions skipped, only the shore partition stays visible.
  if (lake.skipSurfacePartitions) {
    SetRenderFlag(atomics[PARTITION_ABOVE], false);
    SetRenderFlag(atomics[PARTITION_BELOW], false);
  } else {
    SetRenderFlag(atomics[PARTITION_ABOVE], above);
    SetRenderFlag(atomics[PARTITION_BELOW], !above);
  }
  baclump_Render(clump);
}
