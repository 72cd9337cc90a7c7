#include "game/sim/fishpopulation.h"

#include "game/sim/fish.h"
#include "game/world/standins.h"

FishPopulation* ThePopulation = nullptr;
PopulationState FishPopulationState;

FishPopulation::FishPopulation() : fish(TBARRAY_ZERO, 5) {}

FishPopulation::~FishPopulation() {
  for (int i = 0; i < fish.count; ++i) delete fish[i];
  if (ThePopulation == this) ThePopulation = nullptr;
}

void FishPopulation::Update(float dt) { NoteStandIn("FishPopulation::Update %g", dt); }

void FishPopulation::Recenter() { NoteStandIn("FishPopulation::Recenter"); }

void FishPopulation::ClearFishTarget(const Structure*) { NoteStandIn("FishPopulation::ClearFishTarget"); }
