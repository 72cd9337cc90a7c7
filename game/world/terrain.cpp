/*
 * Reads a lake's terrain file into a Terrain that keeps the file open, loads blocks on demand into
 * a cache, answers height and surface queries, builds engine clumps for blocks in view, and writes
 * whole or partial terrain files. Open reads the header, the names block and offset table, then
 * the materials. FindBlock turns a block coordinate into a cache hit, or a LoadBlock that reads
 * the block's record and samples for TerrainBlock::Init to decode and dither. CreateClump builds
 * geometry from the same heights, normals and materials. The static lights, texture folder and
 * stamp counter are shared by every terrain.
 */
#include "game/world/terrain.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "game/world/laketerrain.h"
#include "game/world/worldfiles.h"
#include "platform/files.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbrandom.h"

Light* Terrain::sunLight = nullptr;
Light* Terrain::ambientLight = nullptr;
// LoadMaterials sets this as the image path before each load.
const char* Terrain::textureFolder = "./";
// Shared by all terrains: each new cache entry takes the next value as its stamp.
uint32_t Terrain::useCounter = 0;

namespace {

// Little-endian: bytes 01 02 00 00 read as 0x0201 = 513.
uint32_t U32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// The inverse of U32At: v's four bytes, lowest first.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}



// A block of n cells has a sample on every corner: n = 64 gives 65 x 65 = 4225 samples, 25350
// bytes at 6 each. The product is taken in 64 bits.
int64_t SamplesPerBlock(int32_t cells) { return static_cast<int64_t>(cells + 1) * (cells + 1); }
int64_t SampleBytes(int32_t cells) { return SamplesPerBlock(cells) * TERRAIN_SAMPLE_BYTES; }

// Whether the header describes a grid we can hold; the reason when not.
const char* HeaderFault(const TerrainHeader& h) {
  // The checks run in field order and only the first fault is named; a compiled export gets its
  // own message before any count is checked.
  if (h.version == TERRAIN_COMPILED_VERSION) return "is a compiled export (version 7), which only the engine reads";
  if (h.blocksAcross < 1 || h.blocksAcross > TERRAIN_MAX_BLOCKS || h.blocksDown < 1 || h.blocksDown > TERRAIN_MAX_BLOCKS)
    return "has no usable block count";
  if (h.cells < 1 || h.cells > TERRAIN_MAX_CELLS) return "has no usable cell count";
  if (h.cellSize < 1 || h.cellSize > TERRAIN_MAX_CELL_SIZE) return "has no usable cell size";
  // Only finiteness is checked here, so a zero or negative scale passes.
  if (!std::isfinite(h.heightScale)) return "has no usable height scale";
  return nullptr;
}

// The dither generator of every block, made on first use.
TBRandom32& DitherRandom() {
  // One generator for all blocks of all terrains, made on the first call; Init reseeds it before
  // each block, so its state between blocks does not matter.
  static TBRandom32 random;
  return random;
}

}  // namespace

// Zeroing first leaves every unused byte (0x1A-0x1B and 0x24 on) zero; floats are written as their
// raw IEEE bits.
void TerrainHeaderBytes(const TerrainHeader& h, uint8_t (&bytes)[TERRAIN_HEADER_BYTES]) {
  std::memset(bytes, 0, sizeof bytes);
  PutU32(bytes + 0x00, h.version);
  PutU32(bytes + 0x04, static_cast<uint32_t>(h.blocksAcross));
  PutU32(bytes + 0x08, static_cast<uint32_t>(h.blocksDown));
  PutU32(bytes + 0x0C, static_cast<uint32_t>(h.cells));
  PutU32(bytes + 0x10, static_cast<uint32_t>(h.cellSize));
  PutU32(bytes + 0x14, std::bit_cast<uint32_t>(h.heightScale));
  bytes[0x18] = h.lowestStep;
  bytes[0x19] = h.highestStep;
  PutU32(bytes + 0x1C, std::bit_cast<uint32_t>(h.bandTop));
  PutU32(bytes + 0x20, std::bit_cast<uint32_t>(h.waterLevel));
}

// Reads back what TerrainHeaderBytes wrote, ignoring unused bytes. Counts are reinterpreted as
// signed, so a u32 above INT32_MAX turns negative and HeaderFault refuses it.
TerrainHeader TerrainHeaderOf(const uint8_t (&bytes)[TERRAIN_HEADER_BYTES]) {
  TerrainHeader h;
  h.version = U32At(bytes + 0x00);
  h.blocksAcross = static_cast<int32_t>(U32At(bytes + 0x04));
  h.blocksDown = static_cast<int32_t>(U32At(bytes + 0x08));
  h.cells = static_cast<int32_t>(U32At(bytes + 0x0C));
  h.cellSize = static_cast<int32_t>(U32At(bytes + 0x10));
  h.heightScale = std::bit_cast<float>(U32At(bytes + 0x14));
  h.lowestStep = bytes[0x18];
  h.highestStep = bytes[0x19];
  h.bandTop = std::bit_cast<float>(U32At(bytes + 0x1C));
  h.waterLevel = std::bit_cast<float>(U32At(bytes + 0x20));
  return h;
}

// ---- Terrain ----

bool TerrainSeek(TBFile& file, uint32_t position) {
  // A position above INT32_MAX fails without seeking, since Seek takes an int32; success needs
  // Seek to report the exact position back.
  return position <= INT32_MAX && file.Seek(static_cast<int32_t>(position), 0) == static_cast<int32_t>(position);
}

Terrain::Terrain(int32_t across, int32_t down, int32_t n, int32_t c, float scale, bool prelitBlocks)
    : blocksAcross(across), blocksDown(down), cells(n), cellSize(c), heightScale(scale), prelit(prelitBlocks) {}

// Cached blocks, and with them their clumps, go before the materials their triangles point at. The
// light pointers are static, so clearing them affects every terrain.
Terrain::~Terrain() {
  CloseFile();
  for (int32_t i = 0; i < cache.count; ++i) delete cache.data[i].block;
  cache.Reset();
  Terrain::FreeMaterials();
  sunLight = nullptr;
  ambientLight = nullptr;
}

// A short read or a header HeaderFault refuses fails with a report; in the latter case header
// still holds the decoded fields.
bool Terrain::ReadHeader(TBFile& file, TerrainHeader& header) {
  uint8_t bytes[TERRAIN_HEADER_BYTES];
  // The comma expression reports first, then returns false.
  if (file.Read(bytes, sizeof bytes) != sizeof bytes) return TBErrorMessage("Terrain::Open: header cut short"), false;
  header = TerrainHeaderOf(bytes);
  if (const char* fault = HeaderFault(header); fault != nullptr)
    return TBErrorMessage("Terrain::Open: the file %s", fault), false;
  return true;
}

// Each length is checked against the bytes left before anything is allocated, so a corrupt length
// cannot make it allocate more than the file holds.
bool Terrain::ReadNamesAndOffsets(TBFile& in) {
  uint32_t length;
  if (!TBReadU32(in, length)) return TBErrorMessage("Terrain::Open: names cut short"), false;
  if (length > TBBytesLeft(in)) return TBErrorMessage("Terrain::Open: names length %u past the end", length), false;
  // One NUL beyond the L bytes, so the last name ends even when the file's block does not end in
  // one; namesLength keeps L.
  names.assign(static_cast<size_t>(length) + 1, '\0');
  if (in.Read(names.data(), length) != length) return TBErrorMessage("Terrain::Open: names cut short"), false;
  namesLength = length;
  // In 64 bits: up to 4096 x 4096 = 16777216 blocks, a table of 67108864 bytes.
  const uint64_t count = static_cast<uint64_t>(blocksAcross) * static_cast<uint64_t>(blocksDown);
  if (count * 4 > TBBytesLeft(in)) return TBErrorMessage("Terrain::Open: block offsets cut short"), false;
  offsets.resize(count);
  for (uint32_t& offset : offsets)
    if (!TBReadU32(in, offset)) return TBErrorMessage("Terrain::Open: block offsets cut short"), false;
  return true;
}

Terrain* Terrain::Open(const char* path, bool prelitBlocks) {
  TerrainHeader h;
  // The lambda captures nothing, so it converts to the Maker function pointer.
  return OpenWith(path, prelitBlocks, h, [](const TerrainHeader& header, bool prelit) {
    return new Terrain(header.blocksAcross, header.blocksDown, header.cells, header.cellSize, header.heightScale,
                       prelit);
  });
}

// The file belongs to `in` until the terrain takes it; after that, deleting the terrain on a
// failed read closes and frees it through the destructor. The terrain make returns is used
// unchecked, so make must not return null.
Terrain* Terrain::OpenWith(const char* path, bool prelitBlocks, TerrainHeader& h, Maker make) {
  auto* in = new TBFile;
  if (!in->Open(path, "rb")) {
    delete in;
    return nullptr;
  }
  if (!ReadHeader(*in, h)) {
    delete in;
    return nullptr;
  }
  Terrain* terrain = make(h, prelitBlocks);
  // Steps times scale: steps 10 and 200 at scale 0.5 give 5 and 100.
  terrain->lowestHeight = h.lowestStep * h.heightScale;
  terrain->highestHeight = h.highestStep * h.heightScale;
  terrain->file = in;
  if (!terrain->ReadNamesAndOffsets(*in)) {
    delete terrain;
    return nullptr;
  }
  // Runs only once the offsets have read, so a failed file loads no materials; the count it
  // returns is not checked.
  terrain->ParseMaterialNames();
  return terrain;
}

// A second call finds file null and does nothing.
void Terrain::CloseFile() {
  if (file == nullptr) return;
  file->Close();
  delete file;
  file = nullptr;
}

// Each name starts after the previous NUL: "a\0bc\0" gives "a" at 0 and "bc" at 2, then a null
// ends the list. The pointers point into names, so the list holds only while names is unchanged.
int32_t Terrain::ParseMaterialNames() {
  std::vector<const char*> list;
  for (uint32_t at = 0; at < namesLength;) {
    const char* name = names.data() + at;
    list.push_back(name);
    at += static_cast<uint32_t>(std::strlen(name)) + 1;
  }
  list.push_back(nullptr);
  return LoadMaterials(list.data());
}

int32_t Terrain::LoadMaterials(const char* const* list) {
  // Without a running engine no material is made and the current count comes back.
  if (!EngineStarted()) return materials.count;  // materials are the engine's
  baimage_SetPath(textureFolder);
  const int32_t first = materials.count;
  // Wrap addressing, shifted into bits 8 and 12, lets the once-a-cell texture coordinates, which
  // run past 1, repeat across the block.
  LoadTexturedMaterials(list, "Terrain::LoadMaterials", FILTER_MIPLINEAR | (ADDRESS_WRAP << 8) | (ADDRESS_WRAP << 12),
                        textures, materials);
  // Materials from index `first` on are the ones this call added; only those get surface
  // properties (1, 1, 1), and a second call adds to the list.
  for (int32_t i = first; i < materials.count; ++i) materials.data[i]->surfaceProps = {1.0f, 1.0f, 1.0f};
  return materials.count;
}

// Materials go before their textures; emptying both lists lets a later LoadMaterials start again
// at index 0.
void Terrain::FreeMaterials() {
  for (int32_t i = 0; i < materials.count; ++i) bamateri_Destroy(materials.data[i]);
  for (int32_t i = 0; i < textures.count; ++i) batextur_Destroy(textures.data[i]);
  materials.Reset();
  textures.Reset();
}

// Record and samples are read in one piece, 12 + (n + 1)^2 x 6 bytes, 25362 for n = 64. The end is
// checked against the file size in 64 bits so offset plus size cannot wrap. The partitions after
// the samples are not read.
bool Terrain::ReadBlock(int32_t bx, int32_t bz, TerrainBlock& block) {
  const uint32_t offset = offsets[static_cast<size_t>(bz) * blocksAcross + bx];
  const int64_t bytes = TERRAIN_BLOCK_RECORD_BYTES + SampleBytes(cells);
  if (static_cast<int64_t>(offset) + bytes > static_cast<int64_t>(file->GetSize()))
    return TBErrorMessage("Terrain::LoadBlock: block (%d, %d) lies past the end of the file", bx, bz), false;
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (!TerrainSeek(*file, offset) || file->Read(raw.data(), static_cast<uint32_t>(bytes)) != bytes)
    return TBErrorMessage("Terrain::LoadBlock: block (%d, %d) cut short", bx, bz), false;
  block.Init(raw.data(), raw.data() + TERRAIN_BLOCK_RECORD_BYTES);
  return true;
}

TerrainBlock* Terrain::LoadBlock(int32_t bx, int32_t bz) {
  // The range test runs before offsets is indexed; out-of-range coordinates and a zero offset
  // return null without a report, while a failed read is reported by ReadBlock.
  if (file == nullptr || bx < 0 || bz < 0 || bx >= blocksAcross || bz >= blocksDown) return nullptr;
  if (offsets[static_cast<size_t>(bz) * blocksAcross + bx] == 0) return nullptr;
  auto* block = new TerrainBlock(this);
  if (!ReadBlock(bx, bz, *block)) {
    delete block;
    return nullptr;
  }
  return block;
}

bool Terrain::Export(const char*) { return false; }
void Terrain::SetDetailLevel(int32_t) {}

int32_t Terrain::FindEntry(int32_t bx, int32_t bz) const {
  // Linear scan; the first match wins.
  for (int32_t i = 0; i < cache.count; ++i)
    if (cache.data[i].bx == bx && cache.data[i].bz == bz) return i;
  return -1;
}

// A miss under any mode but TERRAIN_CACHED_ONLY reads the block into a slot from TakeCacheSlot; a
// failed read leaves the cache unchanged. visible only ever sets the flag here, MarkVisible clears
// it. TERRAIN_LOAD_CLUMP builds on a hit too, and CreateClump returns at once when the clump
// exists; its result is not checked.
TerrainBlock* Terrain::FindBlock(int32_t bx, int32_t bz, TerrainLoad load, bool visible) {
  int32_t at = FindEntry(bx, bz);
  if (at < 0) {
    if (load == TERRAIN_CACHED_ONLY) return nullptr;
    TerrainBlock* block = LoadBlock(bx, bz);
    if (block == nullptr) return nullptr;
    at = TakeCacheSlot(cache, cacheCapacity);
    // A new entry takes the next stamp and starts not visible; a hit keeps its stamp, and the
    // caller's visible flag is applied below for both.
    cache.data[at] = CacheEntry{block, bx, bz, useCounter++, false};
  }
  CacheEntry& entry = cache.data[at];
  if (visible) entry.visible = true;
  if (load == TERRAIN_LOAD_CLUMP) entry.block->CreateClump();
  return entry.block;
}

void Terrain::SetCacheCapacity(int32_t capacity) {
  // At least 1, so a zero or negative request still keeps one block.
  cacheCapacity = std::max(1, capacity);
  ShrinkCache(cache, cacheCapacity);
}

TerrainBlock* Terrain::BlockAt(float x, float z, float& localX, float& localZ) {
  // With n = 64 and cell size 16, B = 1024, and x = 2500 is block 2 at local 452. The test is
  // negated so a NaN coordinate, which fails every comparison, is refused too.
  const float b = static_cast<float>(BlockSize());
  // Truncation toward zero: -B < x < 0 is block 0, whose cells then refuse it.
  if (!(x > -b && x < b * blocksAcross && z > -b && z < b * blocksDown)) return nullptr;
  const int32_t bx = static_cast<int32_t>(x) / BlockSize();
  const int32_t bz = static_cast<int32_t>(z) / BlockSize();
  // Loads a missing block but builds no clump and leaves visibility alone; the block can still be
  // null when absent.
  TerrainBlock* block = FindBlock(bx, bz, TERRAIN_LOAD, false);
  localX = x - static_cast<float>(bx * BlockSize());
  localZ = z - static_cast<float>(bz * BlockSize());
  return block;
}

float Terrain::GetHeight(const Point3F& point) { return GetHeight2D(point.x, point.z); }

float Terrain::GetHeight2D(float x, float z) {
  float lx, lz;
  const TerrainBlock* block = BlockAt(x, z, lx, lz);
  // An absent block and a point outside its cells both give 0.
  return block != nullptr ? block->GetHeight(lx, lz) : 0.0f;
}

bool Terrain::GetSurface(float x, float z, TerrainSurface& out) {
  float lx, lz;
  const TerrainBlock* block = BlockAt(x, z, lx, lz);
  return block != nullptr && block->GetSurface(lx, lz, out);
}

int32_t Terrain::BlocksForRange(float range) const {
  // B = 1024 and range 3000: k = ceil(5.86) = 6, so 36 blocks. A zero, negative or NaN range gives
  // 0; from k = 46340 up the result is held at INT32_MAX, as 46341^2 already exceeds it.
  const double k = std::ceil(2.0 * static_cast<double>(range) / BlockSize());
  if (!(k > 0.0)) return 0;
  return k >= 46340.0 ? INT32_MAX : static_cast<int32_t>(k * k);
}

void Terrain::Render(FacetCamera* camera) {
  MarkVisible(camera);
  // Only entries MarkVisible just flagged are drawn; blocks cached earlier but out of view stay
  // loaded and undrawn.
  for (int32_t i = 0; i < cache.count; ++i)
    if (cache.data[i].visible) cache.data[i].block->Render(camera);
}

// Every flag is cleared first, so only this camera's blocks end up visible. A sector's block index
// is its minimum corner divided by the box's own x width, not by BlockSize: a box from (2048, .,
// 1024) 1024 wide gives block (2, 1). Boxes without a positive width, or whose corner falls
// outside the grid, are skipped.
void Terrain::MarkVisible(FacetCamera* camera) {
  for (int32_t i = 0; i < cache.count; ++i) cache.data[i].visible = false;
  for (int32_t s = 0; camera != nullptr && s < camera->sectors.count; ++s) {
    const SectorBox& box = camera->sectors.data[s];
    const float width = box.maximum[0] - box.minimum[0];
    if (!(width > 0.0f)) continue;
    const float k = 1.0f / width;
    const float fx = k * box.minimum[0], fz = k * box.minimum[2];
    // The same open bounds as BlockAt: a corner just below zero truncates into row or column 0.
    if (!(fx > -1.0f && fx < blocksAcross && fz > -1.0f && fz < blocksDown)) continue;
    FindBlock(static_cast<int32_t>(fx), static_cast<int32_t>(fz), TERRAIN_LOAD_CLUMP, true);
  }
}

// ---- Writing ----

namespace {

// A u16 count, then each partition; a null list writes count 0, and more than 65535 partitions
// fails rather than truncate the count.
bool WritePartitions(TBFile& out, const std::vector<TerrainPartition>* list) {
  const size_t count = list != nullptr ? list->size() : 0;
  if (count > 0xFFFF || !TBWriteU16(out, static_cast<uint16_t>(count))) return false;
  for (size_t i = 0; i < count; ++i)
    if (!(*list)[i].Write(out)) return false;
  return true;
}

// Writes value into slot index of the table (table 300, index 3 writes at 312), then returns to
// where writing stood, so the block follows on from there. A failed Tell fails it.
bool PatchOffset(TBFile& out, uint32_t table, size_t index, uint32_t value) {
  const int32_t back = out.Tell();
  return back >= 0 && TerrainSeek(out, static_cast<uint32_t>(table + index * 4)) && TBWriteU32(out, value) &&
         TerrainSeek(out, static_cast<uint32_t>(back));
}

// The 12-byte block record: corner x, z, lowest and highest step, two zero bytes.
bool WriteRecord(TBFile& out, int32_t x, int32_t z, uint8_t lowest, uint8_t highest) {
  const uint8_t unused[2] = {};
  return TBWriteU32(out, static_cast<uint32_t>(x)) && TBWriteU32(out, static_cast<uint32_t>(z)) &&
         TBWriteU8(out, lowest) && TBWriteU8(out, highest) && out.Write(unused, 2) == 2;
}

}  // namespace

// Writes the header bytes as given, the names length and names, a zero offset table, then each
// block row by row, patching its offset into the table just before its record. A version 7 header
// is written without the grid checks, since HeaderFault stops at the version.
bool Terrain::Save(const char* path, const TerrainDescription& d) {
  const TerrainHeader h = TerrainHeaderOf(d.header);
  if (const char* fault = HeaderFault(h); fault != nullptr && h.version != TERRAIN_COMPILED_VERSION)
    return TBErrorMessage("Terrain::Save: the description %s", fault), false;
  if (d.samples == nullptr) return TBErrorMessage("Terrain::Save: no samples"), false;
  MakeFolders(path);
  TBFile out;
  if (!out.Open(path, "wb")) return TBErrorMessage("Terrain::Save: couldn't create '%s'", path), false;
  // Every step is chained through ok, so after the first failed write the rest are skipped and the
  // file is still closed.
  bool ok = out.Write(d.header, TERRAIN_HEADER_BYTES) == TERRAIN_HEADER_BYTES && TBWriteU32(out, d.namesLength) &&
            out.Write(d.names, d.namesLength) == d.namesLength;
  const uint32_t table = static_cast<uint32_t>(out.Tell());
  const size_t blocks = static_cast<size_t>(h.blocksAcross) * h.blocksDown;
  for (size_t i = 0; ok && i < blocks; ++i) ok = TBWriteU32(out, 0);
  // A block's samples are a window of the shared grid, so neighbours share their border row and
  // column: 2 blocks across with n = 4 give 9 samples a row, and sample (0, 0) of block (1, 0) is
  // grid sample 4, the same as sample (4, 0) of block (0, 0).
  const int32_t n = h.cells, side = n + 1;
  const size_t rowSamples = static_cast<size_t>(h.blocksAcross) * n + 1;
  for (int32_t bz = 0; ok && bz < h.blocksDown; ++bz) {
    for (int32_t bx = 0; ok && bx < h.blocksAcross; ++bx) {
      const auto sample = [&](int32_t i, int32_t j) {
        return d.samples + ((static_cast<size_t>(bz) * n + j) * rowSamples + static_cast<size_t>(bx) * n + i) * TERRAIN_SAMPLE_BYTES;
      };
      // The lowest and highest height step (byte 0) over all (n + 1)^2 samples, for the block
      // record.
      uint8_t lowest = 255, highest = 0;
      for (int32_t j = 0; j < side; ++j)
        for (int32_t i = 0; i < side; ++i) {
          lowest = std::min(lowest, sample(i, j)[0]);
          highest = std::max(highest, sample(i, j)[0]);
        }
      const size_t index = static_cast<size_t>(bz) * h.blocksAcross + bx;
      ok = PatchOffset(out, table, index, static_cast<uint32_t>(out.Tell())) &&
           WriteRecord(out, bx * n * h.cellSize, bz * n * h.cellSize, lowest, highest);
      // A row of n + 1 samples lies contiguous in the grid, so each row goes out in one write.
      for (int32_t j = 0; ok && j < side; ++j)
        ok = out.Write(sample(0, j), side * TERRAIN_SAMPLE_BYTES) == side * TERRAIN_SAMPLE_BYTES;
      ok = ok && WritePartitions(out, d.partitions != nullptr ? &d.partitions[index] : nullptr);
    }
  }
  // Close runs even after a failure, and its own failure fails the save.
  ok = out.Close() == 0 && ok;
  if (!ok) TBErrorMessage("Terrain::Save: couldn't write '%s'", path);
  return ok;
}

// Copies the header, names and each block inside the rectangle byte for byte, partitions included;
// other blocks keep offset 0 and are absent in the new file. The table keeps its full size, so
// block indices match the source.
bool Terrain::SaveRegion(const char* path, const TerrainRect& rect) {
  if (file == nullptr) return TBErrorMessage("Terrain::SaveRegion: no terrain file"), false;
  const int32_t b = BlockSize();
  // trunc(coordinate) / B, the coordinate held within the int range first.
  const auto blockOf = [b](float v) {
    const float held = std::isnan(v) ? 0.0f : std::clamp(v, -2.0e9f, 2.0e9f);
    return static_cast<int32_t>(held) / b;
  };
  // Clamped to the grid: x from -500 to 2500 with B = 1024 gives blocks 0 to 2 when the terrain
  // has at least three across. A reversed rectangle gives an empty range: header, names and an
  // all-zero table.
  const int32_t bx0 = std::max(0, blockOf(rect.x0)), bx1 = std::min(blocksAcross - 1, blockOf(rect.x1));
  const int32_t bz0 = std::max(0, blockOf(rect.z0)), bz1 = std::min(blocksDown - 1, blockOf(rect.z1));
  uint8_t header[TERRAIN_HEADER_BYTES];
  // The header is reread from the file rather than rebuilt, so its unused bytes are copied too.
  if (!TerrainSeek(*file, 0) || file->Read(header, sizeof header) != sizeof header)
    return TBErrorMessage("Terrain::SaveRegion: couldn't read the header"), false;
  MakeFolders(path);
  TBFile out;
  if (!out.Open(path, "wb")) return TBErrorMessage("Terrain::SaveRegion: couldn't create '%s'", path), false;
  bool ok = out.Write(header, sizeof header) == sizeof header && TBWriteU32(out, namesLength) &&
            out.Write(names.data(), namesLength) == namesLength;
  const uint32_t table = static_cast<uint32_t>(out.Tell());
  for (size_t i = 0; ok && i < offsets.size(); ++i) ok = TBWriteU32(out, 0);
  const uint32_t sampleBytes = static_cast<uint32_t>(SampleBytes(cells));
  // One buffer, record plus samples, reused for every block.
  std::vector<uint8_t> raw(TERRAIN_BLOCK_RECORD_BYTES + sampleBytes);
  for (int32_t bz = bz0; ok && bz <= bz1; ++bz) {
    for (int32_t bx = bx0; ok && bx <= bx1; ++bx) {
      const size_t index = static_cast<size_t>(bz) * blocksAcross + bx;
      if (offsets[index] == 0) continue;
      uint16_t count = 0;
      std::vector<TerrainPartition> partitions;
      // Each block is bounds-checked, seeked and read; its partitions, which follow the samples,
      // are then parsed so that WritePartitions can write them out again.
      ok = static_cast<int64_t>(offsets[index]) + static_cast<int64_t>(raw.size()) <= static_cast<int64_t>(file->GetSize()) &&
           TerrainSeek(*file, offsets[index]) &&
           file->Read(raw.data(), static_cast<uint32_t>(raw.size())) == raw.size() && TBReadU16(*file, count);
      for (uint16_t p = 0; ok && p < count; ++p) {
        partitions.emplace_back();
        ok = partitions.back().Read(*file, cells);
      }
      ok = ok && PatchOffset(out, table, index, static_cast<uint32_t>(out.Tell())) &&
           out.Write(raw.data(), static_cast<uint32_t>(raw.size())) == raw.size() && WritePartitions(out, &partitions);
      // The loops test ok, so the first failed block is reported and copying stops.
      if (!ok) TBErrorMessage("Terrain::SaveRegion: block (%d, %d) couldn't be copied", bx, bz);
    }
  }
  // The result covers both the copying and the close.
  ok = out.Close() == 0 && ok;
  return ok;
}

// ---- TerrainBlock ----

TerrainBlock::TerrainBlock(Terrain* terrain) : owner(terrain) {}

TerrainBlock::~TerrainBlock() { DestroyClump(); }

// Heights are steps times the height scale; normal bytes map 0 to -1 and 255 to about 1. There are
// (n + 1)^2 samples but n x n cells, so the material bytes of the last row and column are dropped.
void TerrainBlock::Init(const uint8_t* record, const uint8_t* samples) {
  const Terrain& t = *owner;
  const int32_t n = t.cells, side = n + 1;
  x = static_cast<int32_t>(U32At(record));
  z = static_cast<int32_t>(U32At(record + 4));
  lowestHeight = record[8] * t.heightScale;
  highestHeight = record[9] * t.heightScale;
  heights.resize(static_cast<size_t>(side) * side);
  normals.resize(heights.size());
  materialA.resize(static_cast<size_t>(n) * n);
  materialB.resize(materialA.size());
  for (int32_t j = 0; j < side; ++j) {
    for (int32_t i = 0; i < side; ++i) {
      const size_t k = static_cast<size_t>(j) * side + i;
      const uint8_t* s = samples + k * TERRAIN_SAMPLE_BYTES;
      heights[k] = s[0] * t.heightScale;
      normals[k] = {s[1] * TERRAIN_NORMAL_SCALE - 1.0f, s[2] * TERRAIN_NORMAL_SCALE - 1.0f,
                    s[3] * TERRAIN_NORMAL_SCALE - 1.0f};
      if (i < n && j < n) {
        materialA[static_cast<size_t>(j) * n + i] = s[4];
        materialB[static_cast<size_t>(j) * n + i] = s[5];
      }
    }
  }
  // Border samples stay exact so that neighbouring blocks meet; the seed makes every visit alike.
  const int32_t b = t.BlockSize();
  TBRandom32& random = DitherRandom();
  // Block (3, 2) seeds (2 << 16) + 3 = 0x20003, so a block reread after leaving the cache gets the
  // same heights.
  random.Seed((static_cast<uint32_t>(z / b) << 16) + static_cast<uint32_t>(x / b));
  // For r from 0 to 1, each inner height moves by (10 - 20r) x 0.05 x scale, up to half a height
  // step either way: at most ±1 with scale 2.
  const float amplitude = t.heightScale * 0.05f;
  for (int32_t j = 1; j < n; ++j)
    for (int32_t i = 1; i < n; ++i) {
      const float r = static_cast<float>(random.NextFloat());
      heights[static_cast<size_t>(j) * side + i] += (10.0f - 20.0f * r) * amplitude;
    }
}

namespace {

// The cell of a local point and the point within it; false outside the block's cells.
bool CellOf(const TerrainBlock& block, float x, float z, int32_t& i, int32_t& j, float& fx, float& fz) {
  // With cell size 16, local (40, 10) is cell (2, 0) at (8, 10) within it. The open bounds admit
  // -1 < ci < n and truncation maps that into 0 to n - 1, so the offset within the cell can be
  // negative just below zero.
  const float c = static_cast<float>(block.owner->cellSize);
  const float ci = x / c, cj = z / c;
  const float n = static_cast<float>(block.owner->cells);
  if (!(ci > -1.0f && ci < n && cj > -1.0f && cj < n)) return false;
  i = static_cast<int32_t>(ci);
  j = static_cast<int32_t>(cj);
  fx = x - static_cast<float>(i) * c;
  fz = z - static_cast<float>(j) * c;
  return true;
}

}  // namespace

// Cell size 16, fx = 4, fz = 12 takes the triangle (i, j), (i, j + 1), (i + 1, j + 1); with
// heights 0, 8, 16 there: 8 + ((0 - 8) x 4 + (16 - 8) x 4) / 16 = 8.
float TerrainBlock::GetHeight(float lx, float lz) const {
  int32_t i, j;
  float fx, fz;
  if (!CellOf(*this, lx, lz, i, j, fx, fz)) return 0.0f;
  const float c = static_cast<float>(owner->cellSize);
  // Each cell splits along its diagonal from (0, 0) to (c, c).
  if (fx <= fz)
    return Height(i, j + 1) + ((Height(i, j) - Height(i, j + 1)) * (c - fz) + (Height(i + 1, j + 1) - Height(i, j + 1)) * fx) / c;
  return Height(i + 1, j) + ((Height(i, j) - Height(i + 1, j)) * (c - fx) + (Height(i + 1, j + 1) - Height(i + 1, j)) * fz) / c;
}

bool TerrainBlock::GetSurface(float lx, float lz, TerrainSurface& out) const {
  int32_t i, j;
  float fx, fz;
  if (!CellOf(*this, lx, lz, i, j, fx, fz)) return false;
  const float c = static_cast<float>(owner->cellSize);
  out.height = GetHeight(lx, lz);
  // The cross product of the triangle's edges scaled by c, so y is c, positive for any cell size
  // the header allows, and the normal points up; a flat cell gives (0, c, 0), unit (0, 1, 0).
  V3d normal = fx <= fz ? V3d{Height(i, j + 1) - Height(i + 1, j + 1), c, Height(i, j) - Height(i, j + 1)}
                        : V3d{Height(i, j) - Height(i + 1, j), c, Height(i + 1, j) - Height(i + 1, j + 1)};
  // Plain sqrt: the queries run without an engine.
  if (const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z); length > 0.0f) {
    normal.x /= length;
    normal.y /= length;
    normal.z /= length;
  }
  out.normal = normal;
  // Materials are stored per cell, n a row, unlike the n + 1 a row heights.
  const size_t cell = static_cast<size_t>(j) * owner->cells + i;
  out.materialA = materialA[cell];
  out.materialB = materialB[cell];
  return true;
}

V3d TerrainLightDirection() {
  // The sun shines along its frame's at vector, so the direction towards the light is its
  // negation.
  if (Terrain::sunLight == nullptr || Terrain::sunLight->object.frame == nullptr) return {0.0f, -1.0f, 0.0f};
  const V3d at = baframe_GetLTM(Terrain::sunLight->object.frame)->at;
  return {-at.x, -at.y, -at.z};
}

// Only the red channel is used, since the prelit colour is grey.
float TerrainAmbient() { return Terrain::ambientLight != nullptr ? Terrain::ambientLight->color.red : 0.0f; }

// The Lambert term, held at 0 below, plus ambient, capped at 1 and rounded to a byte: a normal
// facing the light squarely gives 255; one at 60° with ambient 0.2 gives 0.7, so 179.
RGBA TerrainBlock::PrelitColour(const V3d& n) {
  const V3d l = TerrainLightDirection();
  const float v = std::min(1.0f, std::max(0.0f, n.x * l.x + n.y * l.y + n.z * l.z) + TerrainAmbient());
  const auto grey = static_cast<uint8_t>(static_cast<int32_t>(v * 255.0f + 0.5f));
  return {grey, grey, grey, 255};
}

namespace {

// An index past the loaded materials, such as when a texture failed or no engine runs, gives a
// null material.
Material* CellMaterial(const Terrain& t, uint8_t index) {
  return index < t.materials.count ? t.materials.data[index] : nullptr;
}

}  // namespace

// One geometry of (n + 1)^2 vertices and 2n^2 triangles, positioned relative to the block's
// corner, which the clump's frame translates to. A prelit terrain gives each vertex a grey colour
// in place of a normal.
bool TerrainBlock::CreateClump() {
  if (clump != nullptr) return true;
  const Terrain& t = *owner;
  const int32_t n = t.cells, side = n + 1;
  const uint32_t format = GEOMETRY_POSITIONS | GEOMETRY_TEXTURED |
                          (t.prelit ? GEOMETRY_PRELIT : GEOMETRY_NORMALS | GEOMETRY_LIGHT);
  Geometry* geometry = bageomet_Create(side * side, 2 * n * n, format);
  if (geometry == nullptr) return false;
  const float c = static_cast<float>(t.cellSize);
  MorphTarget& target = geometry->morphTarget[0];
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      const size_t k = static_cast<size_t>(j) * side + i;
      target.verts[k] = {static_cast<float>(i) * c, heights[k], static_cast<float>(j) * c};
      geometry->texCoords[0][k] = {static_cast<float>(i), static_cast<float>(j)};  // once a cell
      if (t.prelit)
        geometry->preLitLum[k] = PrelitColour(normals[k]);
      else
        target.normals[k] = normals[k];
    }
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      // Fits 16 bits: n + 1 <= 128 gives at most 16384 vertices.
      const auto k = static_cast<uint16_t>(j * side + i);
      Triangle* tri = &geometry->triangles[2 * (j * n + i)];
      Material* material = CellMaterial(t, materialA[static_cast<size_t>(j) * n + i]);
      // The two triangles split the cell along the (i, j) to (i + 1, j + 1) diagonal, the split
      // GetHeight uses, and both take material A.
      bageomet_SetTriangleVertexIndices(geometry, tri, k, static_cast<uint16_t>(k + side), static_cast<uint16_t>(k + side + 1));
      bageomet_SetTriangleVertexIndices(geometry, tri + 1, k, static_cast<uint16_t>(k + side + 1), static_cast<uint16_t>(k + 1));
      bageomet_SetTriangleMaterial(geometry, tri, material);
      bageomet_SetTriangleMaterial(geometry, tri + 1, material);
    }
  bageomet_CalcMorphTargetBoundingSphere(&target, &target.boundingSphere);
  bageomet_Unlock(geometry);
  clump = NewBlockClump(x, z);
  Atomic* atomic = clump != nullptr ? AddBlockAtomic(clump, geometry) : nullptr;
  bageomet_Destroy(geometry);  // the atomic holds it
  // On failure the clump, if made, is destroyed and left null, so a later call tries again.
  if (atomic == nullptr) {
    DestroyClump();
    return false;
  }
  return true;
}

void TerrainBlock::Render(FacetCamera*) {
  // Draws only a clump already built; never builds one.
  if (clump != nullptr) baclump_Render(clump);
}

void TerrainBlock::DestroyClump() {
  if (clump != nullptr) baclump_Destroy(clump);
  clump = nullptr;
}

Clump* NewBlockClump(int32_t x, int32_t z) {
  Clump* clump = baclump_Create();
  Frame* frame = clump != nullptr ? baframe_Create() : nullptr;
  // A clump without a frame is destroyed rather than returned.
  if (frame == nullptr) {
    if (clump != nullptr) baclump_Destroy(clump);
    return nullptr;
  }
  const V3d at{static_cast<float>(x), 0.0f, static_cast<float>(z)};
  baframe_Translate(frame, &at, COMBINE_REPLACE);
  baclump_SetFrame(clump, frame);
  return clump;
}

Atomic* AddBlockAtomic(Clump* clump, Geometry* geometry) {
  Atomic* atomic = baclump_CreateAtomic();
  Frame* frame = atomic != nullptr ? baframe_Create() : nullptr;
  if (frame == nullptr) {
    if (atomic != nullptr) baclump_DestroyAtomic(atomic);
    return nullptr;
  }
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  baclump_SetAtomicFrame(atomic, frame);
  // The atomic's frame is a child of the clump's, so the clump's translation carries the geometry
  // to the block's corner.
  baframe_AddChild(baclump_GetFrame(clump), frame);
  baclump_AddAtomic(clump, atomic);
  return atomic;
}
