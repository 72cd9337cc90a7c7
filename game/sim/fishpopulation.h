// The fish of a lake: placed around the boat and stepped on a 50 ms tick.
// Least form: the list and the calls the lake world makes, with empty steps. They note their
// calls (game/world/standins.h).
#pragma once

#include "toolbox/tbarray.h"

class Fish;
class Structure;

class FishPopulation {
 public:
  FishPopulation();
  // Deletes the fish; clears the global when it names this one.
  ~FishPopulation();
  FishPopulation(const FishPopulation&) = delete;
  FishPopulation& operator=(const FishPopulation&) = delete;

  // dt in seconds.
  void Update(float dt);
  // Rebuilds the population around the boat.
  void Recenter();
  // No fish is drawn to `object` any more.
  void ClearFishTarget(const Structure* object);

  TBArray<Fish*> fish;
};

// The lake's population, null without a lake.
extern FishPopulation* ThePopulation;
