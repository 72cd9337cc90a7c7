// The current angler's models, simple lit meshes under the names the game loads: the boat's deck,
// the marker buoy, the two figures and the rod.
#include <cstdio>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/world/baclump.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr RGBA kHullColour{230, 230, 225, 255};
constexpr RGBA kBuoyColour{250, 120, 20, 255};
constexpr RGBA kAnglerColour{40, 70, 150, 255};
constexpr RGBA kAnglerWomanColour{150, 50, 90, 255};
constexpr RGBA kRodColour{60, 40, 30, 255};

// The boat is 4.5 long along its heading (z) and 1.8 wide, its deck 0.4 above the water.
Clump* BoatModel() { return ModelwriterPanel(8, 1.8f, 0.4f, 4.5f, kHullColour); }
Clump* BuoyModel() { return ModelwriterPlant(0.5f, 0.7f, kBuoyColour); }
Clump* AnglerModel() { return ModelwriterPlant(0.5f, 1.8f, kAnglerColour); }
Clump* AnglerWomanModel() { return ModelwriterPlant(0.45f, 1.7f, kAnglerWomanColour); }
Clump* RodModel() { return ModelwriterPlant(0.05f, 2.0f, kRodColour); }

}  // namespace

Clump* ModelwriterBoat() {
  Clump* clump = ModelwriterDeck(6, 15, 1.8f, 0.4f, 4.5f, kHullColour);
  if (clump == nullptr) return nullptr;
  std::vector<Frame*> motors;
  if (!ModelwriterChainFramesOf(baclump_GetFrame(clump), {499, 500, 501, 502, 503, 504, 505}, motors)) {
    return modelwriter::failed(clump);
  }
  return clump;
}

bool ModelwriterWriteBoatAnimations(const std::string& folder, std::string& error) {
  // Slot n's sub-hierarchy holds the chain from node 499 + n: 7 - n nodes.
  const float durations[7] = {1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 31.0f / 30.0f, 0.5f};
  for (int32_t slot = 0; slot < 7; ++slot) {
    char name[32];
    if (slot == 0) {
      std::snprintf(name, sizeof name, "R61.anm");
    } else {
      std::snprintf(name, sizeof name, "R61-%02d.anm", static_cast<int>(slot));
    }
    if (!AnimwriterWriteTurn(folder, name, 7 - slot, durations[slot], error)) return false;
  }
  return true;
}

const ModelwriterModel modelwriterBoatModel = {"R61.dff", ModelwriterBoat};

const ModelwriterModel modelwriterAnglerModels[5] = {
    {"R61.dff", BoatModel},         {"cursor01@.dff", BuoyModel},     {"Fisherman.dff", AnglerModel},
    {"Fisherwoman.dff", AnglerWomanModel}, {"FishingPole.dff", RodModel},
};
