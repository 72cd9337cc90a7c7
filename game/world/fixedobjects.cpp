#include "game/world/fixedobjects.h"

#include "game/world/object.h"

uint32_t FixedObjectManager::stampCounter = 0;
TBArray<Object*> FixedObjectManager::VisibleObjects(TBARRAY_ZERO, 5);

uint8_t FixedSizeClass(int32_t triangles) {
  for (int32_t i = 0; i < 9; ++i) {
    if (triangles < kSizeClassThresholds[i]) return static_cast<uint8_t>(i);
  }
  return FIXED_CLASS_TOO_BIG;
}

FixedCell::~FixedCell() {
  for (FixedInstance& instance : record->instances) delete instance.object;
  record->instances.clear();
  record->created = 0;
}

ObjectFile::~ObjectFile() { Close(); }
bool ObjectFile::Open(const char*) { return false; }
bool ObjectFile::OpenLegacy(const char*, int32_t) { return false; }
FixedObjectRecord* ObjectFile::FindRecord(uint32_t) { return nullptr; }
int32_t ObjectFile::FindName(const char*) const { return -1; }
void ObjectFile::Close() {
  records.clear();
  names.clear();
  legacy = 0;
}
bool ObjectFile::ReadObjectBlock(const FixedObjectRecord&, std::vector<FixedObjectSpec>&) { return false; }

FixedObjectManager::FixedObjectManager(Terrain* terrain, float waterLevel) : terrain(terrain), waterLevel(waterLevel) {}
FixedObjectManager::~FixedObjectManager() { ClearCache(); }
bool FixedObjectManager::Load(const char*) { return false; }
int32_t FixedObjectManager::GetCacheSize(float) const { return 1; }
void FixedObjectManager::SetCacheCapacity(int32_t capacity) { cacheCapacity = capacity; }
FixedCell* FixedObjectManager::RequestCell(uint32_t, uint32_t, bool) { return nullptr; }
FixedCell* FixedObjectManager::CreateCell(uint32_t, uint32_t) { return nullptr; }
void FixedObjectManager::ClearCache() {
  for (FixedCacheEntry& entry : cache) delete entry.cell;
  cache.clear();
}
void FixedObjectManager::Render(Camera*) { ResetVisibleList(); }
int32_t FixedObjectManager::DrawObject(void*, int32_t, int32_t) { return 1; }
void FixedObjectManager::ResetVisibleList() { VisibleObjects.count = 0; }
bool FixedObjectManager::Save(const char*) { return false; }
bool FixedObjectManager::ExportRegion(const float[4], const char*) { return false; }
std::string FixedObjectManager::ConvertLegacyFilename(const char* name) { return name; }
int32_t FixedObjectManager::FindEntry(uint32_t, uint32_t) const { return -1; }
FixedCacheEntry* FixedObjectManager::FillEntry(uint32_t, uint32_t) { return nullptr; }
void FixedObjectManager::PlaceObject(FixedInstance&, const FixedObjectSpec&) {}
