// An engine with the world's modules attached as the model writer does (materials
// to lights, the clump tie and the atomic rights sub-chunk) and rasters in memory,
// counters on every atomic, clump, light and geometry made and unmade, and helpers
// to build clumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "facet/core/texture_fixture.h"
#include "facet/engine_fixture.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"

struct ObjectCounts {
  int32_t made = 0;
  int32_t unmade = 0;
  int32_t alive() const { return made - unmade; }
};
extern ObjectCounts atomicCounts, clumpCounts, lightCounts, geometryCounts, cameraCounts;

// What the counting plugins register, between engine init and open.
void RegisterCountingPlugins();

class ClumpTest : public MemoryRasterTest {
 protected:
  void beforeOpen() override;
  // Every object the test made is gone again (checked after the test's own end).
  void TearDown() override;
};

// A geometry of one triangle whose morph target sphere is `sphere`, holding one reference.
Geometry* sphereGeometry(const Sphere& sphere);
// An atomic on `frame` (null: none) with `geometry` (null: none), in the clump when given.
Atomic* atomicOn(Clump* clump, Frame* frame, Geometry* geometry);
// The bytes of a clump chunk with its header, as the model writer makes them.
std::vector<uint8_t> clumpBytes(const Clump* clump);
// A clump read from bytes holding the clump chunk's header first; null when refused.
Clump* readClump(std::vector<uint8_t> bytes);
// The clump of a model file read as the game's loader reads it and placed as the game places it:
// its root frame given its own matrix again (the reader leaves a root that holds no object
// unmarked, so its world matrix follows only once its matrix is set). Null when refused.
Clump* readClumpFile(const std::string& path);
// The atomics of a clump in walk order.
std::vector<Atomic*> atomicsOf(Clump* clump);
