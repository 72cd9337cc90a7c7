// The fish of a lake: placed around the boat and stepped on a 50 ms tick.
// Least form: the list and the calls the lake world makes, with empty steps. They note their
// calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/point3f.h"
#include "toolbox/tbarray.h"
#include "toolbox/tbtimer.h"

class Fish;
class Structure;

constexpr int32_t FISH_SCHOOL_MEMBERS = 10;

// One school of a schooling species: its members swim toward its target together.
struct FishSchool {
  int32_t species = 0;
  int32_t memberCount = 0;  // 0..10
  TBCountDownTimer timer{0};
  int32_t timeLimit = 0;  // ms
  float speed = 0.125f;
  Point3F target{};
  Fish* members[FISH_SCHOOL_MEMBERS] = {};
};

// The population-wide values the fish read, beside the population object.
struct PopulationState {
  bool tickFlag = false;      // a 50 ms tick fell due this pass
  bool fishTickFlag = false;  // the fish being stepped has its behaviour tick this pass
  bool outsideWindow = false;  // the lake's hour is outside its fishing window
  int32_t activityLevel = 0;
  FishSchool schools[6];
};
extern PopulationState FishPopulationState;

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
