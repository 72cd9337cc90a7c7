// The lake objects' fuzz targets' common start: the treeline targets' small lake (which the
// builder gives its object files and models) in the scratch folder, and its terrain, open for the
// whole run with every block cached.
#pragma once

#include "treeline_fuzz.h"
#include "game/world/fixedobjects.h"
#include "game/world/randomobjects.h"

inline Terrain* FuzzObjectsLake() {
  FuzzTreelineLake();
  static Terrain* terrain = Terrain::Open((std::string(kFuzzLake) + ".trn").c_str(), false);
  if (terrain == nullptr) std::abort();
  terrain->SetCacheCapacity(4);
  for (int32_t bz = 0; bz < terrain->blocksDown; ++bz)
    for (int32_t bx = 0; bx < terrain->blocksAcross; ++bx) terrain->FindBlock(bx, bz, TERRAIN_LOAD, false);
  return terrain;
}

// Builds the objects of the types read and scatters them around two camera positions; every placed
// instance lies in the window's cells.
inline void FuzzScatter(RandomObjectManager& scatter) {
  scatter.nearDensityFactor = 2;
  for (RandomObjectType& type : scatter.types) type.density = static_cast<uint8_t>(type.density % 16);
  scatter.CreateObjects();
  scatter.UpdateVisibilityAt({30.0f, 20.0f, 30.0f});
  scatter.UpdateVisibilityAt({50.0f, 20.0f, 10.0f});
  for (const InstanceSet& set : scatter.instanceSets)
    for (int32_t i = 0; i < set.count; ++i)
      if ((set.instances[i].state & INSTANCE_PLACED) && !(set.instances[i].position.x > -200.0f)) std::abort();
}
