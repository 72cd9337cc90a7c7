// The current angler's models, simple lit meshes under the names the game loads: the boat's deck,
// the marker buoy, the two figures and the rod.
#include "facet/core/baimage.h"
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

const ModelwriterModel modelwriterAnglerModels[5] = {
    {"R61.dff", BoatModel},         {"cursor01@.dff", BuoyModel},     {"Fisherman.dff", AnglerModel},
    {"Fisherwoman.dff", AnglerWomanModel}, {"FishingPole.dff", RodModel},
};
