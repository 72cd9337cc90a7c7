// The fish of a lake for one fishing day. The population makes a fixed set of about a hundred fish
// from the lake's 18 fish rows on its fifth update, keeps only those near the boat active, places
// them again each time the boat has moved 40 ft, groups the schooling species into six schools and
// steps every active fish once a frame; the fish's behaviour ticks on a 50 ms clock, one group of
// ten active fish a pass.
//
// Placement (fishplacement.cpp): how many fish lie around the boat, of which rows, at which
// fish-holding places (the attraction structures near the boat) or in open water, how heavy and how
// large, from the day's conditions, the depth under the boat and the angler's assistance values.
//
// Rows from the lake file are checked before use: a row whose species lies outside 0..34 or whose
// share is negative is left out with a report; a lake whose shares add up to nothing has no fish.
#pragma once

#include <cstdint>

#include "game/sim/fish.h"
#include "game/world/lake.h"
#include "game/world/point3f.h"
#include "toolbox/tbarray.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbtimer.h"

class Structure;

constexpr int32_t FISH_SCHOOL_MEMBERS = 10;
constexpr int32_t POPULATION_ROWS = 18;
constexpr int32_t POPULATION_BUILD_PASSES = 4;  // updates before the first build
constexpr int32_t POPULATION_TICK_MS = 50;
constexpr int32_t POPULATION_CATCH_UP_MS = 500;  // farther behind, the tick jumps to now
constexpr int32_t POPULATION_TICK_GROUP = 10;   // fish a behaviour tick
constexpr float POPULATION_FEET = 0.30487806f;  // world units a foot
constexpr float POPULATION_MOVE = 12.195122f;   // 40 ft: the boat's move that places fish again
constexpr float POPULATION_REACH = 36.585365f;  // 120 ft: the active fish's range
constexpr float POPULATION_SHALLOW = 0.6097561f;  // 2 ft: the least water a fish is placed in
constexpr int32_t POPULATION_PLACE_ATTEMPTS = 10;
constexpr int32_t POPULATION_ANY_FAMILY = 7;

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
  int32_t activitySpread = 0;
  int32_t activityBase = 0;
  FishSchool schools[6];
};
extern PopulationState FishPopulationState;

// What a weight draw gives: the weight and its band (0 small, 1 medium, 2 large).
struct FishWeightDraw {
  float weight;
  int32_t band;
};

class FishPopulation : public TBTimer {
 public:
  // Seeds its generator and the fish code's from the Toolbox clock; nothing is built yet.
  FishPopulation();
  // Deletes the fish it made; clears the global when it names this one.
  ~FishPopulation() override;
  FishPopulation(const FishPopulation&) = delete;
  FishPopulation& operator=(const FishPopulation&) = delete;

  // Once a frame, dt in seconds (handed to every active fish).
  void Update(float dt);
  // Places the fish around the boat anew: every fish inactive, then placed as on the first build.
  // The fish made are kept; none is made or deleted.
  void Recenter();
  // No fish is drawn to `object` any more (it is being destroyed).
  void ClearFishTarget(const Structure* object);
  // The active fish following the lure (state FISH_FOLLOWING) nearest to `at`, and its distance;
  // null (distance untouched) when none follows.
  Fish* NearestFollower(const Point3F& at, float* distance) const;

  // The steps of the build and of the active set.
  void ChooseActivityLevel();
  // Makes the lake's fish from its rows (once).
  void SpawnFish();
  // The first inactive fish whose model is of the species, reset and active; null when none.
  Fish* FindIdleFish(int32_t species, float weight);
  void FormSchools();
  void UpdateSchools();
  void JoinSchool(Fish& fish);
  void DissolveLoneSchools();

  // Placement (fishplacement.cpp).
  // Places the fish wanted around the boat, `kept` of them already there.
  void SpawnDespawn(int32_t kept);
  // The rows' weights (shares plus scores) and the number of fish wanted around the boat.
  int32_t CountFishToPlace();
  void ScoreSpecies();
  // Draws n rows by weight: counts per row, and the rows in the order they got their first fish,
  // ending with 99. Nothing when the weights add up to nothing.
  void DrawRows(int32_t n, int32_t counts[POPULATION_ROWS], int32_t order[POPULATION_ROWS + 1]);
  // The attraction structures near the boat as places; counts the flagged and plain ones.
  void CollectPlaces();
  // Activates and places up to `count` idle fish of the row (below 0: bait fish) in open water
  // (placeIndex < 0) or at a place; on return `count` holds how many were placed.
  void UpdateFishActivity(int32_t& count, int32_t row, int32_t placeIndex);
  FishWeightDraw DrawWeight(int32_t row);
  void SetFishSize(Fish& fish, int32_t band);

  // The lake's rows as the population uses them: a row left out (bad species, negative share,
  // never made) has share 0.
  FishStat rows[POPULATION_ROWS] = {};

  TBRandom32 random;
  int32_t lastTick = 0;   // ms on the population's clock
  int32_t tickGroup = 0;
  int32_t fishCount = 0;  // fish made
  bool built = false;     // the first build ran (an empty lake stays built with no fish)
  int32_t buildCountdown = POPULATION_BUILD_PASSES;
  Point3F centre{};  // the boat at the last placement
  int32_t toPlace = 0;
  int32_t rowWeight[POPULATION_ROWS] = {};
  int32_t flaggedPlaces = 0;
  int32_t plainPlaces = 0;
  Fish* followedFish = nullptr;  // kept active however far
  bool biggerFish = false;       // draws weights and ranges larger; nothing sets it yet
  TBArray<FishTarget> places;
  TBArray<Fish*> fish;  // the fish made, in order
};

// The lake's population, null without a lake.
extern FishPopulation* ThePopulation;

// The depth against which the placement scores the water under the boat: 20 ft.
float GetReferenceDepth();
// The temperature term of a species' score for water at that temperature (whole degrees F):
// +25, -25 or 0.
int32_t ScoreTemperature(int32_t species, int32_t temperature);
// The depth term of a species' score for the water `depthUnderBoat` deep (units) under the boat on
// the current lake's day: the first of its depth bands that holds, or 0.
int32_t ScoreDepthTerm(int32_t species, float depthUnderBoat);
// The score of a species' temperature, light, weather, season and depth terms for the current
// lake's day, the water `depthUnderBoat` deep under the boat and the kinds of places near it.
int32_t ScoreSpeciesTerms(int32_t species, float depthUnderBoat, bool flaggedNear, bool plainNear);
// Checks the lake's rows into `out` (see above); the rows left out.
int32_t CheckFishRows(const FishStat (&in)[POPULATION_ROWS], FishStat (&out)[POPULATION_ROWS]);
