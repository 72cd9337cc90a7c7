/*
 * Loads a grid of hand-placed models from a ".fob" or legacy ".shp" file, turns cells near the
 * camera into live objects, queues the visible ones for drawing, and writes the grid back out.
 * ObjectFile parses the header, names and sorted cell records and reads a cell's object block on
 * demand. FixedObjectManager creates a cell's objects through CreateCell and PlaceObject, and
 * keeps their FixedCell handles in a stamp-ordered cache. Render marks the cells the camera needs,
 * then filters their objects into VisibleObjects and the surface draw lists. The cache must be
 * cleared before the records it points into are replaced or freed.
 */
#include "game/world/fixedobjects.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/object.h"
#include "game/world/shape.h"
#include "game/world/terrain.h"
#include "game/world/worldfiles.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfilefields.h"

// Shared by every manager; each filled cache entry takes the next value, so a smaller stamp means
// filled earlier.
uint32_t FixedObjectManager::stampCounter = 0;
// Static, so DrawObject can reach the objects through an index alone.
TBArray<Object*> FixedObjectManager::VisibleObjects(TBARRAY_ZERO, 5);

namespace {

constexpr const char* kFixedModelFolder = "./models/";

// A NUL-ended name of at most FOB_MAX_NAME characters; false when the file ends first or the name
// runs on.
bool ReadFixedName(TBFile& file, std::string& name) {
  name.clear();
  for (;;) {
    uint8_t c;
    if (!TBReadU8(file, c)) return false;
    if (c == 0) return true;
    // The limit is checked before appending, so a 255-character name still passes and a 256th
    // character fails.
    if (name.size() >= FOB_MAX_NAME) return false;
    name.push_back(static_cast<char>(c));
  }
}

bool ReadFixedFloats(TBFile& file, float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!TBReadF32(file, values[i])) return false;
  return true;
}

// The reads follow the 47-byte record: 2 + 3 × 12 + 4 + 1 + 4. The chain stops at the first failed
// read, leaving the later fields unchanged.
bool ReadFixedObject(TBFile& file, FixedObjectSpec& spec) {
  return TBReadU16(file, spec.nameIndex) && ReadFixedFloats(file, spec.position, 3) &&
         ReadFixedFloats(file, spec.rotation, 3) && ReadFixedFloats(file, spec.scale, 3) &&
         TBReadF32(file, spec.heightOffset) && TBReadU8(file, spec.sizeClass) && TBReadU32(file, spec.flags);
}

// Writes the float's bit pattern through the u32 writer, so the bytes match what TBReadF32 reads
// back.
bool WriteFixedF32(TBFile& file, float value) { return TBWriteU32(file, std::bit_cast<uint32_t>(value)); }

// Once one write fails, `ok` stays false and the later writes are skipped.
bool WriteFixedObject(TBFile& file, const FixedObjectSpec& spec) {
  bool ok = TBWriteU16(file, spec.nameIndex);
  for (float v : spec.position) ok = ok && WriteFixedF32(file, v);
  for (float v : spec.rotation) ok = ok && WriteFixedF32(file, v);
  for (float v : spec.scale) ok = ok && WriteFixedF32(file, v);
  return ok && WriteFixedF32(file, spec.heightOffset) && TBWriteU8(file, spec.sizeClass) &&
         TBWriteU32(file, spec.flags & 0xFF);
}

// 4 + 4 + 2 + 2 + 8 × 4 = 44 bytes, matching FOB_RECORD_BYTES.
bool WriteFixedRecord(TBFile& file, const FixedObjectRecord& record) {
  bool ok = TBWriteU32(file, record.key) && TBWriteU32(file, record.dataOffset) &&
            TBWriteU16(file, record.objectCount) && TBWriteU16(file, record.complexity);
  for (uint32_t link : record.links) ok = ok && TBWriteU32(file, link);
  return ok;
}

bool WriteFixedHeader(TBFile& file, uint16_t cellSize, const std::vector<std::string>& names, uint16_t recordCount) {
  bool ok = TBWriteU16(file, FOB_VERSION) && TBWriteU16(file, cellSize) &&
            TBWriteU16(file, static_cast<uint16_t>(names.size())) && TBWriteU16(file, recordCount);
  // Each name is written with its NUL, which is name.size() + 1 bytes.
  for (const std::string& name : names) ok = ok && file.Write(name.c_str(), name.size() + 1) == name.size() + 1;
  return ok;
}

// Reserves the record table as zeros, to be overwritten record by record. A count of 0 succeeds
// without writing.
bool WriteFixedZeros(TBFile& file, uint32_t bytes) {
  const std::vector<uint8_t> zeros(bytes, 0);
  return bytes == 0 || file.Write(zeros.data(), bytes) == bytes;
}

V3d FixedCameraPosition(const Camera* camera) {
  // The frame's world matrix is preferred over the stored position when the camera has a frame.
  if (camera->frame != nullptr) return baframe_GetLTM(camera->frame)->pos;
  return {camera->position.x, camera->position.y, camera->position.z};
}

// Triangles over the model's atomics, doubled for a band-prepared object.
int32_t FixedTriangles(const Object* object) {
  const int32_t t = object->shape != nullptr ? object->shape->triangleCount : 0;
  return (object->flags & OBJECT_BAND_PREPARED) ? 2 * t : t;
}

}  // namespace

// Example: 120 triangles first fall below 150, at index 3, so the class is 3. 400 or more gives
// FIXED_CLASS_TOO_BIG.
uint8_t FixedSizeClass(int32_t triangles) {
  for (int32_t i = 0; i < 9; ++i)
    if (triangles < kSizeClassThresholds[i]) return static_cast<uint8_t>(i);
  return FIXED_CLASS_TOO_BIG;
}

// Clearing `created` lets CreateCell build this record's objects again after the cell is evicted.
FixedCell::~FixedCell() {
  for (FixedInstance& instance : record->instances) delete instance.object;
  record->instances.clear();
  record->created = 0;
}

// ---- The grid file ----

ObjectFile::~ObjectFile() { Close(); }

bool ObjectFile::Open(const char* path) {
  Close();
  if (!TBFile::Open(path, "rb")) return false;
  // The size is taken before reading, so the table check below can compare against it.
  const uint32_t fileSize = GetSize();
  uint16_t nameCount = 0, recordCount = 0;
  if (!TBReadU16(*this, version) || !TBReadU16(*this, cellSize) || !TBReadU16(*this, nameCount) ||
      !TBReadU16(*this, recordCount)) {
    TBErrorMessage("ObjectFile::Open: '%s' is cut short in its header", path);
    Close();
    return false;
  }
  // The header's version is kept in `version` either way.
  TBAssert(version != FOB_VERSION, "ObjectFile::Open: Fixed object version is obsolete");
  for (uint16_t i = 0; i < nameCount; ++i) {
    std::string name;
    if (!ReadFixedName(*this, name)) {
      TBErrorMessage("ObjectFile::Open: name %d of '%s' runs past its end or its length", i, path);
      Close();
      return false;
    }
    names.push_back(name);
  }
  const uint32_t at = static_cast<uint32_t>(Tell());
  // The product is taken in 64 bits so that a large record count cannot wrap. For example, 1000
  // records need 44000 bytes after the names.
  if (at > fileSize || static_cast<uint64_t>(recordCount) * FOB_RECORD_BYTES > fileSize - at) {
    TBErrorMessage("ObjectFile::Open: the %d cell records of '%s' do not fit the file", recordCount, path);
    Close();
    return false;
  }
  // The records are sized only after that check, so a bogus count cannot cause a huge allocation.
  records.resize(recordCount);
  for (FixedObjectRecord& record : records) {
    bool ok = TBReadU32(*this, record.key) && TBReadU32(*this, record.dataOffset) &&
              TBReadU16(*this, record.objectCount) && TBReadU16(*this, record.complexity);
    for (uint32_t& link : record.links) ok = ok && TBReadU32(*this, link);
    if (!ok) {
      TBErrorMessage("ObjectFile::Open: '%s' is cut short in its cell records", path);
      Close();
      return false;
    }
  }
  legacy = 0;
  return true;
}

bool ObjectFile::OpenLegacy(const char* path, int32_t gridWidth) {
  Close();
  if (!TBFile::Open(path, "rb")) return false;
  // FindChunk searches from the start of the file.
  Seek(0, 0);
  if (!FindChunk("SHP:")) {
    Close();
    return false;
  }
  uint16_t exponent = 0, recordCount = 0;
  if (!TBReadU16(*this, version) || !TBReadU16(*this, exponent) || !TBReadU16(*this, recordCount)) {
    TBErrorMessage("ObjectFile::OpenLegacy: '%s' is cut short in its header", path);
    Close();
    return false;
  }
  // Example: exponent 8 gives 256. An exponent of 16 or more gives 0, which GetCacheSize and
  // ExportRegion treat as having no cell size.
  cellSize = exponent < 16 ? static_cast<uint16_t>(1u << exponent) : 0;
  const uint32_t at = static_cast<uint32_t>(Tell()), fileSize = GetSize();
  if (at > fileSize || static_cast<uint64_t>(recordCount) * SHP_RECORD_BYTES > fileSize - at) {
    TBErrorMessage("ObjectFile::OpenLegacy: the %d records of '%s' do not fit the file", recordCount, path);
    Close();
    return false;
  }
  records.resize(recordCount);
  for (FixedObjectRecord& record : records) {
    uint16_t x = 0, z = 0, unused = 0;
    if (!TBReadU16(*this, x) || !TBReadU16(*this, z) || !TBReadU32(*this, record.dataOffset) ||
        !TBReadU16(*this, record.objectCount) || !TBReadU16(*this, unused)) {
      TBErrorMessage("ObjectFile::OpenLegacy: '%s' is cut short in its records", path);
      Close();
      return false;
    }
    // The legacy grid is mirrored in x.
    record.key = (static_cast<uint32_t>(z) << 16) + static_cast<uint32_t>(gridWidth - 1 - x);
  }
  // FindRecord uses binary search, so the mirrored keys must be put back in ascending order.
  std::stable_sort(records.begin(), records.end(),
                   [](const FixedObjectRecord& a, const FixedObjectRecord& b) { return a.key < b.key; });
  uint16_t nameCount = 0;
  if (!TBReadU16(*this, nameCount)) {
    TBErrorMessage("ObjectFile::OpenLegacy: '%s' is cut short before its names", path);
    // A missing name count still leaves the grid open, with no names.
    nameCount = 0;
  }
  for (uint16_t i = 0; i < nameCount; ++i) {
    std::string name;
    if (!ReadFixedName(*this, name)) {
      TBErrorMessage("ObjectFile::OpenLegacy: name %d of '%s' runs past its end or its length", i, path);
      // Names read before the bad one are kept.
      break;
    }
    names.push_back(FixedObjectManager::ConvertLegacyFilename(name.c_str()));
  }
  // A legacy grid makes CreateCell refuse every cell.
  legacy = 1;
  return true;
}

FixedObjectRecord* ObjectFile::FindRecord(uint32_t key) {
  // The records must be ascending by key. Those from a ".fob" are taken in their stored order.
  auto at = std::lower_bound(records.begin(), records.end(), key,
                             [](const FixedObjectRecord& r, uint32_t k) { return r.key < k; });
  return at != records.end() && at->key == key ? &*at : nullptr;
}

int32_t ObjectFile::FindName(const char* name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<int32_t>(i);
  return -1;
}

void ObjectFile::Close() {
  for (FixedObjectRecord& record : records) {
    // Only created records own objects; deleting them here covers records with no live FixedCell.
    if (record.created)
      for (FixedInstance& instance : record.instances) delete instance.object;
    record.instances.clear();
  }
  records.clear();
  names.clear();
  // The file is closed only when one is open, so Close can run on a never-opened grid and from
  // both Open functions.
  if (IsOpen()) TBFile::Close();
  legacy = 0;
}

bool ObjectFile::ReadObjectBlock(const FixedObjectRecord& record, std::vector<FixedObjectSpec>& objects) {
  objects.clear();
  const uint32_t fileSize = GetSize();
  uint16_t count = 0;
  // The offset must lie inside the file and the seek must land exactly on it before the count is
  // read.
  if (record.dataOffset >= fileSize || Seek(static_cast<int32_t>(record.dataOffset), 0) != static_cast<int32_t>(record.dataOffset) ||
      !TBReadU16(*this, count)) {
    TBErrorMessage("ObjectFile: the block of cell %08x lies past the end of the file", record.key);
    return false;
  }
  // Example: 100 bytes left after the count hold 2 objects (94 bytes), so a stated count of 5 is
  // cut to 2.
  const uint32_t room = (fileSize - static_cast<uint32_t>(Tell())) / FOB_OBJECT_BYTES;
  if (count > room) {
    TBErrorMessage("ObjectFile: cell %08x holds %d objects, its block only %u", record.key, count, room);
    count = static_cast<uint16_t>(room);
  }
  objects.resize(count);
  for (FixedObjectSpec& spec : objects)
    if (!ReadFixedObject(*this, spec)) return false;  // cannot happen: the count fits
  return true;
}

bool ObjectFile::ReadRawBlock(const FixedObjectRecord& record, std::vector<uint8_t>& block) {
  std::vector<FixedObjectSpec> objects;
  const bool ok = ReadObjectBlock(record, objects);
  const uint32_t bytes = static_cast<uint32_t>(objects.size()) * FOB_OBJECT_BYTES;
  block.assign(2 + bytes, 0);
  // The count is stored little-endian. It is the number of objects actually read, not the stated
  // count, so a copy stays self-consistent.
  block[0] = static_cast<uint8_t>(objects.size());
  block[1] = static_cast<uint8_t>(objects.size() >> 8);
  if (bytes == 0) return ok;
  // ReadObjectBlock left the position past the parsed objects, so this seeks back to just after
  // the count.
  Seek(static_cast<int32_t>(record.dataOffset + 2), 0);
  return Read(block.data() + 2, bytes) == bytes && ok;
}

// ---- The manager ----

FixedObjectManager::FixedObjectManager(Terrain* ground, float water) : terrain(ground), waterLevel(water) {}

FixedObjectManager::~FixedObjectManager() {
  // The cells point into the records: they go first.
  ClearCache();
  // Close deletes only the objects of records whose `created` flag is still set. ClearCache has
  // already dropped the cells and reset those flags.
  Close();
}

bool FixedObjectManager::Load(const char* path) {
  // The cells point into the records that Open or OpenLegacy are about to discard.
  ClearCache();
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr || strcasecmp(dot, ".fob") != 0)
    return OpenLegacy(path, terrain != nullptr ? terrain->blocksAcross : 0);
  return Open(path);
}

int32_t FixedObjectManager::GetCacheSize(float viewDistance) const {
  if (cellSize == 0) return 1;
  // Example: view distance 300 and cell size 256 give v = 2.34, so n = 3 and the result is 9
  // cells.
  const float v = 2.0f * viewDistance / static_cast<float>(cellSize);
  const int32_t whole = static_cast<int32_t>(v);
  // Rounds up without <cmath>: a whole v stays, anything else goes to the next integer.
  const int32_t n = static_cast<float>(whole) == v ? whole : whole + 1;
  return n * n;
}

void FixedObjectManager::SetCacheCapacity(int32_t capacity) {
  cacheCapacity = capacity;
  // A negative capacity is treated as 0 and empties the cache.
  while (static_cast<int32_t>(cache.size()) > std::max(capacity, 0)) {
    auto oldest = std::min_element(cache.begin(), cache.end(),
                                   [](const FixedCacheEntry& a, const FixedCacheEntry& b) { return a.stamp < b.stamp; });
    delete oldest->cell;
    cache.erase(oldest);
  }
}

int32_t FixedObjectManager::FindEntry(uint32_t x, uint32_t z) const {
  // A linear scan, since the cache holds only a few cells.
  for (size_t i = 0; i < cache.size(); ++i)
    if (cache[i].x == x && cache[i].z == z) return static_cast<int32_t>(i);
  return -1;
}

FixedCacheEntry* FixedObjectManager::FillEntry(uint32_t x, uint32_t z) {
  // The cell is created first, so a cell that cannot be made evicts nothing.
  FixedCell* cell = CreateCell(x, z);
  if (cell == nullptr) return nullptr;
  FixedCacheEntry* entry;
  // An empty cache always grows by one, so a capacity of 0 or less still keeps a single entry.
  if (!cache.empty() && static_cast<int32_t>(cache.size()) >= cacheCapacity) {
    // The entry filled first leaves, in view or not.
    entry = &*std::min_element(cache.begin(), cache.end(),
                               [](const FixedCacheEntry& a, const FixedCacheEntry& b) { return a.stamp < b.stamp; });
    // Deleting the evicted cell deletes its objects and clears its record's `created` flag.
    delete entry->cell;
  } else {
    cache.push_back(FixedCacheEntry{});
    entry = &cache.back();
  }
  *entry = FixedCacheEntry{cell, x, z, stampCounter++, 0};
  return entry;
}

FixedCell* FixedObjectManager::RequestCell(uint32_t x, uint32_t z, bool setInView) {
  const int32_t at = FindEntry(x, z);
  // A hit leaves the entry's stamp as it is, so heavy use does not protect a cell from eviction.
  FixedCacheEntry* entry = at >= 0 ? &cache[static_cast<size_t>(at)] : FillEntry(x, z);
  if (entry == nullptr) return nullptr;
  if (setInView) entry->inView = 1;
  FixedCell* cell = entry->cell;
  const uint32_t* links = cell->record->links;
  // The links end at the first zero key or after FOB_LINKS entries. They are followed one level
  // only, not through the linked cells' own links.
  for (int32_t i = 0; i < FOB_LINKS && links[i] != 0; ++i) {
    // A link has the same layout as a key: x in the low 16 bits, z in the high 16 bits.
    const uint32_t lx = links[i] & 0xFFFF, lz = links[i] >> 16;
    const int32_t found = FindEntry(lx, lz);
    // Linked cells take cache entries of their own and count against the capacity.
    FixedCacheEntry* linked = found >= 0 ? &cache[static_cast<size_t>(found)] : FillEntry(lx, lz);
    if (linked != nullptr && setInView) linked->inView = 1;
  }
  return cell;
}

FixedCell* FixedObjectManager::CreateCell(uint32_t x, uint32_t z) {
  if (legacy) return nullptr;
  // The key layout is (z << 16) + x, the same as FindRecord expects.
  FixedObjectRecord* record = FindRecord((z << 16) + x);
  // An already created record is refused, so one record never gets two sets of objects.
  if (record == nullptr || record->created) return nullptr;
  uint16_t made = 0;
  if (record->objectCount != 0 && !record->noData) {
    std::vector<FixedObjectSpec> objects;
    // Its result is ignored: a short or unreadable block creates whatever specs were read.
    ReadObjectBlock(*record, objects);
    for (const FixedObjectSpec& spec : objects) {
      if (spec.nameIndex >= names.size()) {
        TBErrorMessage("FixedObjectManager::CreateCell: cell %08x names model %d of %zu", record->key, spec.nameIndex,
                       names.size());
        continue;
      }
      const std::string path = kFixedModelFolder + names[spec.nameIndex];
      Object* object = (spec.flags & FIXED_FLOATING) ? new FloatingObject(path.c_str()) : new Object(path.c_str());
      // A model that loads without a shape or clump is dropped and not counted in `made`.
      if (object->shape == nullptr || object->shape->clump == nullptr) {
        delete object;
        continue;
      }
      if (spec.flags & FIXED_FLOATING) static_cast<FloatingObject*>(object)->InitBobbing();
      FixedInstance instance{object, spec.sizeClass, spec.nameIndex, spec.heightOffset};
      PlaceObject(instance, spec);
      record->instances.push_back(instance);
      ++made;
    }
  }
  // From here on objectCount holds the objects actually made, which Save relies on.
  record->objectCount = made;
  record->created = 1;
  // The caller owns the handle; deleting it deletes these objects.
  return new FixedCell(record);
}

void FixedObjectManager::PlaceObject(FixedInstance& instance, const FixedObjectSpec& spec) {
  Object* object = instance.object;
  Shape* shape = object->shape;
  // The file's flags replace the object's flags, and the runtime bits below are then ORed on top.
  object->flags = spec.flags;
  shape->position = {spec.position[0], spec.position[1], spec.position[2]};
  shape->rotation = {spec.rotation[0], spec.rotation[1], spec.rotation[2]};
  shape->scale = {spec.scale[0], spec.scale[1], spec.scale[2]};
  shape->pending |= NODE_POSITION_PENDING | NODE_ROTATION_PENDING | NODE_SCALE_PENDING;
  object->flags |= OBJECT_DIRTY;
  const std::string& name = names[spec.nameIndex];
  // The prefix test is case-sensitive.
  if (name.compare(0, 2, "3D") == 0) object->flags |= OBJECT_ON_SURFACE;

  // The file's y is never used. Example: ground height 12.5 and offset -0.5 give y = 12.0.
  // FIXED_AT_WATER starts from waterLevel instead, and a missing terrain from 0.
  float y = (spec.flags & FIXED_AT_WATER) ? waterLevel
                                          : (terrain != nullptr ? terrain->GetHeight2D(spec.position[0], spec.position[2]) : 0.0f);
  y += spec.heightOffset;
  shape->position.y = y;
  shape->pending |= NODE_POSITION_PENDING;
  object->flags |= OBJECT_DIRTY;
  // The frame is updated before the bounds and the structure links that follow.
  shape->UpdateFrame();
  object->UpdateBounds();
  if (spec.flags & FIXED_ATTRACTS) object->AttractionStructure::Link();
  if (!(spec.flags & FIXED_NO_COLLISION)) object->CollisionStructure::Link();
  // Geometry is prepared only for objects not yet flagged for a band.
  if (!(object->flags & (OBJECT_ABOVE_BAND | OBJECT_BELOW_BAND | OBJECT_BAND_PREPARED)) && object->PrepareGeometry())
    object->RefreshBandEffect();
  // A class of 0 from the file stays 0 (never hidden). Any other class is recomputed. Example: 120
  // triangles, band-prepared, count as 240, giving class 5.
  if (instance.sizeClass != 0) instance.sizeClass = FixedSizeClass(FixedTriangles(object));
}

void FixedObjectManager::ClearCache() {
  // Deleting the cells frees their objects; the records and names remain.
  for (FixedCacheEntry& entry : cache) delete entry.cell;
  cache.clear();
}

void FixedObjectManager::ResetVisibleList() { VisibleObjects.count = 0; }

void FixedObjectManager::Render(Camera* camera) {
  ResetVisibleList();
  // Every entry starts out of view, so only the cells requested below, and their links, draw this
  // frame.
  for (FixedCacheEntry& entry : cache) entry.inView = 0;
  if (camera == nullptr) return;
  for (int32_t b = 0; b < camera->sectors.count; ++b) {
    const SectorBox& box = camera->sectors.data[b];
    // The box's x extent is used as the cell size. An empty or NaN width skips the box.
    const float w = box.maximum[0] - box.minimum[0];
    if (!(w > 0.0f)) continue;
    for (float z = box.minimum[2]; z < box.maximum[2]; z += w)
      for (float x = box.minimum[0]; x < box.maximum[0]; x += w) {
        // Example: a box from x = 512 to 768 has w = 256, giving cell index 2.
        const float cx = x / w, cz = z / w;
        // Indices outside the 16-bit key halves are skipped.
        if (cx < 0.0f || cz < 0.0f || cx >= 65536.0f || cz >= 65536.0f) continue;
        RequestCell(static_cast<uint32_t>(cx), static_cast<uint32_t>(cz), true);
      }
  }
  const V3d eye = FixedCameraPosition(camera);
  const bool above = eye.y > waterLevel;
  for (FixedCacheEntry& entry : cache) {
    if (!entry.inView) continue;
    for (FixedInstance& instance : entry.cell->record->instances) {
      Object* object = instance.object;
      // An object whose class is above the detail level is hidden and marked OBJECT_NO_WALKS.
      // FIXED_CLASS_TOO_BIG (10) is hidden below detail level 10.
      if (instance.sizeClass > detailLevel) {
        object->flags |= OBJECT_NO_WALKS;
        continue;
      }
      object->flags &= ~OBJECT_NO_WALKS;
      // Objects flagged for the band on the other side of the water from the eye are skipped.
      if ((above && (object->flags & OBJECT_BELOW_BAND)) || (!above && (object->flags & OBJECT_ABOVE_BAND))) continue;
      if (camera->camera != nullptr) {
        Point3F c;
        object->GetCenter(&c);
        const Sphere sphere{{c.x, c.y, c.z}, object->GetRadius()};
        // The frustum test runs only when the scene camera exists.
        if (bacamera_FrustumTestSphere(camera->camera, &sphere) == FRUSTUM_OUTSIDE) continue;
      }
      if (!VisibleObjects.Append(object)) continue;
      // The index into VisibleObjects is what DrawObject receives back.
      const int32_t index = VisibleObjects.count - 1;
      const Point3F& p = object->shape->position;
      const float dx = eye.x - p.x, dy = eye.y - p.y, dz = eye.z - p.z;
      // The squared distance to the eye is enough as a sort key, with no square root.
      const float key = dx * dx + dy * dy + dz * dz;
      if (object->flags & OBJECT_ABOVE_SURFACE) {
        DrawList::Append(AboveSurfaceDrawList, key, index, DrawObject);
      } else if (object->flags & OBJECT_CROSSES_SURFACE) {
        DrawList::Append(BelowSurfaceDrawList, key, index, DrawObject);
        DrawList::Append(AboveSurfaceDrawList, key, index, DrawObject);
      } else {
        DrawList::Append(BelowSurfaceDrawList, key, index, DrawObject);
      }
      // Only queued objects are updated, with the step set by SetUpdateStep.
      object->Update(updateStep);
    }
  }
}

int32_t FixedObjectManager::DrawObject(void* context, int32_t index, int32_t passFlags) {
  // An index from a list left over after ResetVisibleList draws nothing.
  if (index < 0 || index >= VisibleObjects.count) return 1;
  Object* object = VisibleObjects.data[index];
  if (object->flags & OBJECT_BAND_PREPARED) {
    // The band effect is on only when the camera is above the water and the low-detail-water pass
    // bit is clear.
    if ((passFlags & (DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_LOW_DETAIL_WATER)) == DRAWPASS_CAMERA_ABOVE_WATER) {
      object->EnableBandEffect();
      object->RefreshBandEffect();
    } else {
      object->DisableBandEffect();
    }
  }
  auto* camera = static_cast<Camera*>(context);
  object->shape->Render(camera != nullptr ? camera->camera : nullptr);
  return 1;
}

bool FixedObjectManager::Save(const char* path) {
  // Every cell with objects must be created, or its objects would be lost.
  for (const FixedObjectRecord& record : records)
    if (record.objectCount != 0 && !record.created) {
      TBErrorMessage("FixedObjectManager::Save: cell %08x is not created; its objects cannot be written", record.key);
      return false;
    }
  MakeFolders(path);
  TBFile out;
  if (!out.Open(path, "wb")) {
    TBErrorMessage("FixedObjectManager::Save: couldn't create '%s'", path);
    return false;
  }
  // The header counts every record, including ones that fall outside the terrain walk below.
  bool ok = WriteFixedHeader(out, cellSize, names, static_cast<uint16_t>(records.size()));
  const uint32_t table = static_cast<uint32_t>(out.Tell());
  ok = ok && WriteFixedZeros(out, static_cast<uint32_t>(records.size()) * FOB_RECORD_BYTES);
  const int32_t across = terrain != nullptr ? terrain->blocksAcross : 0;
  const int32_t down = terrain != nullptr ? terrain->blocksDown : 0;
  uint32_t slot = 0;
  // Walking z then x visits keys in ascending order, so the slots follow the table's sorted order.
  for (int32_t z = 0; z < down && ok; ++z)
    for (int32_t x = 0; x < across && ok; ++x) {
      FixedObjectRecord* record = FindRecord((static_cast<uint32_t>(z) << 16) + static_cast<uint32_t>(x));
      if (record == nullptr) continue;
      // A slot is taken even for a record that is not created; its table entry stays as zeros.
      const uint32_t mySlot = slot++;
      if (!record->created) continue;
      std::vector<FixedInstance> sorted = record->instances;
      std::stable_sort(sorted.begin(), sorted.end(), [](const FixedInstance& a, const FixedInstance& b) {
        // Class-0 objects sort last. The rest sort by triangle count, largest first.
        if (a.sizeClass == 0 || b.sizeClass == 0) return b.sizeClass == 0 && a.sizeClass != 0;
        return FixedTriangles(a.object) > FixedTriangles(b.object);
      });
      FixedObjectRecord written = *record;
      written.dataOffset = static_cast<uint32_t>(out.Tell());
      written.objectCount = static_cast<uint16_t>(sorted.size());
      uint32_t complexity = 0;
      for (const FixedInstance& instance : sorted)
        if (instance.sizeClass != 0) complexity += static_cast<uint32_t>(FixedTriangles(instance.object));
      written.complexity = static_cast<uint16_t>(complexity);
      std::fill(std::begin(written.links), std::end(written.links), 0u);
      // Writes the record into its slot in the table, then seeks back to the block and writes the
      // count.
      ok = out.Seek(static_cast<int32_t>(table + mySlot * FOB_RECORD_BYTES), 0) >= 0 && WriteFixedRecord(out, written) &&
           out.Seek(static_cast<int32_t>(written.dataOffset), 0) >= 0 && TBWriteU16(out, written.objectCount);
      for (const FixedInstance& instance : sorted) {
        const Shape* shape = instance.object->shape;
        FixedObjectSpec spec;
        spec.nameIndex = instance.modelIndex;
        spec.position[0] = shape->position.x;
        spec.position[1] = shape->position.y;
        spec.position[2] = shape->position.z;
        spec.rotation[0] = shape->rotation.x;
        spec.rotation[1] = shape->rotation.y;
        spec.rotation[2] = shape->rotation.z;
        spec.scale[0] = shape->scale.x;
        spec.scale[1] = shape->scale.y;
        spec.scale[2] = shape->scale.z;
        spec.heightOffset = instance.heightOffset;
        spec.sizeClass = instance.sizeClass;
        // WriteFixedObject keeps only the low byte of these flags.
        spec.flags = instance.object->flags;
        ok = ok && WriteFixedObject(out, spec);
      }
    }
  out.Close();
  if (!ok) TBErrorMessage("FixedObjectManager::Save: couldn't write '%s'", path);
  return ok;
}

bool FixedObjectManager::ExportRegion(const float rect[4], const char* path) {
  if (cellSize == 0 || !IsOpen()) return false;
  const int32_t lastX = terrain != nullptr ? terrain->blocksAcross - 1 : 0xFFFF;
  const int32_t lastZ = terrain != nullptr ? terrain->blocksDown - 1 : 0xFFFF;
  // Example: with a cell size of 256, a rectangle starting at x = 300 starts at column 1. Columns
  // and rows are clamped to the terrain, or to 0xFFFF without one.
  const int32_t x0 = std::max(0, static_cast<int32_t>(rect[0] / cellSize));
  const int32_t z0 = std::max(0, static_cast<int32_t>(rect[1] / cellSize));
  const int32_t x1 = std::min(lastX, static_cast<int32_t>(rect[2] / cellSize));
  const int32_t z1 = std::min(lastZ, static_cast<int32_t>(rect[3] / cellSize));
  std::vector<FixedObjectRecord*> found;
  for (int32_t z = z0; z <= z1; ++z)
    for (int32_t x = x0; x <= x1; ++x)
      if (FixedObjectRecord* record = FindRecord((static_cast<uint32_t>(z) << 16) + static_cast<uint32_t>(x)))
        found.push_back(record);
  MakeFolders(path);
  TBFile out;
  if (!out.Open(path, "wb")) {
    TBErrorMessage("FixedObjectManager::ExportRegion: couldn't create '%s'", path);
    return false;
  }
  bool ok = WriteFixedHeader(out, cellSize, names, static_cast<uint16_t>(found.size()));
  const uint32_t table = static_cast<uint32_t>(out.Tell());
  ok = ok && WriteFixedZeros(out, static_cast<uint32_t>(found.size()) * FOB_RECORD_BYTES);
  for (size_t i = 0; i < found.size() && ok; ++i) {
    // The block as it stands: its count and the object records that fit the file.
    std::vector<uint8_t> block;
    // Its result is ignored: a short block is copied with as many objects as fit.
    ReadRawBlock(*found[i], block);
    // Links, objectCount and complexity are copied from the source record; only the block offset
    // changes.
    FixedObjectRecord written = *found[i];
    written.instances.clear();
    written.dataOffset = static_cast<uint32_t>(out.Tell());
    // Record i goes into slot i, so the table stays in the ascending key order it was found in.
    ok = out.Seek(static_cast<int32_t>(table + i * FOB_RECORD_BYTES), 0) >= 0 && WriteFixedRecord(out, written) &&
         out.Seek(static_cast<int32_t>(written.dataOffset), 0) >= 0 &&
         out.Write(block.data(), static_cast<uint32_t>(block.size())) == block.size();
  }
  out.Close();
  if (!ok) TBErrorMessage("FixedObjectManager::ExportRegion: couldn't write '%s'", path);
  return ok;
}

std::string FixedObjectManager::ConvertLegacyFilename(const char* name) {
  std::string converted = name;
  const size_t dot = converted.rfind('.');
  // A name with no '.' comes back unchanged.
  if (dot == std::string::npos) return converted;
  TBAssert(converted.size() - dot != 4, "FixedObjectManager::ConvertLegacyFilename: unexpected string length");
  converted.resize(dot);
  // Example: "dock.3ds" becomes "dock.dff".
  return converted + ".dff";
}
