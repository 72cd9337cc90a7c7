// The globals a loaded lake changes (the trip, the angler, the terrain's class-wide values, the
// objects' height band and the shared generator): kept when a test starts, put back when it ends.
#pragma once

#include <cstdint>

#include "game/world/heightband.h"
#include "game/world/laketerrain.h"
#include "game/world/player.h"
#include "game/world/terrain.h"
#include "game/world/tripconditions.h"
#include "toolbox/tbrandom.h"

struct KeptLakeGlobals {
  TripConditions trip = TheTripConditions;
  Player player = ThePlayer;
  uint32_t bandTint = LakeTerrain::bandTint;
  int32_t terrainThreshold = LakeTerrain::detailThreshold;
  const char* terrainTextures = Terrain::textureFolder;
  HeightBand band = ObjectHeightBand;
  TBRandomAdditive random = TBSharedRandom;

  void Restore() const {
    TheTripConditions = trip;
    ThePlayer = player;
    LakeTerrain::bandTint = bandTint;
    LakeTerrain::detailThreshold = terrainThreshold;
    Terrain::textureFolder = terrainTextures;
    ObjectHeightBand = band;
    TBSharedRandom = random;
  }
};
