#include "game/world/randomobjects.h"

TBArray<ObjectData*> RandomObjectManager::VisibleInstances(TBARRAY_ZERO, 5);

uint8_t MaterialClassOf(const char*) { return 0; }

ObjectData::ObjectData() = default;
ObjectData::~ObjectData() {
  AttractionStructure::Unlink();
  CollisionStructure::Unlink();
}
const float* ObjectData::GetScale() { return &scale; }
const float* ObjectData::GetBoundingBox() { return nullptr; }
Point3F* ObjectData::GetCenter(Point3F* out) {
  *out = centre;
  return out;
}
void ObjectData::Init(RandomObjectManager* owner, int32_t model, const RandomObjectType&, uint32_t) {
  manager = owner;
  modelIndex = model;
}
Object* ObjectData::PoseModel() { return nullptr; }
void ObjectData::Unplace() { state &= ~INSTANCE_PLACED; }

RandomObjectManager::RandomObjectManager(Terrain* terrain, float waterLevel) : terrain(terrain), waterLevel(waterLevel) {}
RandomObjectManager::~RandomObjectManager() { ClearInstances(); }
bool RandomObjectManager::LoadTypes(const char*) { return false; }
bool RandomObjectManager::LoadCompiled(const char*) { return false; }
bool RandomObjectManager::SaveCompiled(const char*) { return false; }
bool RandomObjectManager::ImportText(const char*) { return false; }
bool RandomObjectManager::ExportText(const char*) { return false; }
int32_t RandomObjectManager::FindName(const char*, bool) { return -1; }
const char* RandomObjectManager::Name(int32_t) const { return nullptr; }
void RandomObjectManager::ClearNames() { names.clear(); }
void RandomObjectManager::ClearInstances() {
  instanceSets.clear();
  for (Object* model : models) delete model;
  models.clear();
}
void RandomObjectManager::CreateObjects() {}
void RandomObjectManager::UpdateVisibility(Camera*) {}
void RandomObjectManager::UpdateVisibilityAt(const Point3F&) {}
bool RandomObjectManager::PlaceCell(int32_t, float, float) { return true; }
void RandomObjectManager::Render(Camera*) { VisibleInstances.count = 0; }
int32_t RandomObjectManager::DrawInstance(void*, int32_t, int32_t) { return 1; }
void RandomObjectManager::ClassifyMaterials() {}
void RandomObjectManager::ClampVisibility() {}
void RandomObjectManager::RemoveExcludedModels() {}
void RandomObjectManager::ConvertLegacy() {}
float RandomObjectManager::CellSize(const RandomObjectType&) const { return 1.0f; }
