// One fish of the lake: a simulation object on its own model that swims, notices the lure, follows,
// strikes, fights on the line and is landed or lost.
//
// The population creates the fish, sets species, kind and weight, resets them when it places them
// and calls Update once a frame for every active fish. Update measures the fish's own time
// (StepClock), fills the shared values of the step (FishStep), runs the behaviour step, carries out
// the state machine and then the tail of the step by state: steering, the movement integration,
// the tail beat and the animation. The behaviour steps that move a fish between states (interest,
// approach and strike with roaming, the hooked fish's fight, the break-off) sit behind
// FishBehaviour, which the start-up path fills (InstallFishBehaviour).
//
// States: -1 to be initialised, 0 idle (wanders at its spot), 1 holding at a structure,
// 2 cruising, 3 following the lure, 4 striking, 5 escaped (turned into a fleeing cruise by the next
// update), 6 hooked, 7 passive (never set), 8 landed.
//
// Fish model convention (the model writer's fish and the data set follow it): a chain of nodes
// 502 (the body's root, from which every animation slot's sub-hierarchy hangs), 503 (the bend),
// 504 (the second bend) and 505 (the tail); the bone length of a node is its distance from its
// parent node. Animation slots: 0 slow swim ("x.anm"), 1 fast swim ("x-01.anm"), 2 turning
// ("x-02.anm"); the skin follows slot 0, into which the other two are blended; slot 4 is a
// sub-hierarchy each fish makes at construction. A model without the chain still swims (bone
// lengths 0) and is reported.
#pragma once

#include <cstdint>
#include <memory>

#include "game/world/object.h"
#include "game/world/point3f.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbtimer.h"

class Lure;
class Shape;
class TransientObject;
struct Atomic;

enum FishState : int32_t {
  FISH_NEW = -1,
  FISH_IDLE = 0,
  FISH_HOLDING = 1,
  FISH_CRUISING = 2,
  FISH_FOLLOWING = 3,
  FISH_STRIKING = 4,
  FISH_ESCAPED = 5,
  FISH_HOOKED = 6,
  FISH_PASSIVE = 7,
  FISH_LANDED = 8,
};

enum FishMode : int32_t {
  FISH_MODE_NONE = 0,
  FISH_MODE_FRIGHTENED = 1,
  FISH_MODE_TO_POINT = 2,
  FISH_MODE_PAUSING = 3,
  FISH_MODE_AT_LURE = 6,
  FISH_MODE_CLEAR_OBSTACLE = 7,
  FISH_MODE_TO_SCHOOL = 8,
};

enum FishAnimationMode : int32_t { FISH_ANIM_SLOW = 1, FISH_ANIM_FAST = 2, FISH_ANIM_TURNING = 3 };

// The fish model convention.
enum FishNode : int32_t {
  FISH_NODE_ROOT = 502,
  FISH_NODE_BEND = 503,
  FISH_NODE_SECOND_BEND = 504,
  FISH_NODE_TAIL = 505,
};
enum FishAnimationSlot : int32_t {
  FISH_SLOT_SLOW_SWIM = 0,
  FISH_SLOT_FAST_SWIM = 1,
  FISH_SLOT_TURNING = 2,
  FISH_SLOT_BLEND = 4,
};
// The bones the fish reads, in the order of FishRecord::boneLength.
enum FishBone : int32_t { FISH_BONE_TAIL = 0, FISH_BONE_BEND = 1, FISH_BONE_SECOND_BEND = 2, FISH_BONES = 3 };

// Level of detail.
enum FishDetail : int32_t { FISH_DETAIL_HIDDEN = 0, FISH_DETAIL_FAR = 1, FISH_DETAIL_NEAR = 2 };

// The body's drags, angular drags and moments of inertia, derived from its size and weight.
struct FishBody {
  float mass;            // kg
  float drag[3];         // sideways, vertical, lengthwise
  float angularDrag[3];  // pitch, heading, roll
  float inertia[3];      // pitch, heading, roll
};
// Fight moments and coefficients of a fish of that length, width, height (metres) and weight (lb).
// A heavier fish has smaller drags per unit of thrust and larger moments: it speeds up, turns and
// stops more slowly, while its steady speed stays the speed it was told.
FishBody DeriveFishBody(float length, float width, float height, float weight);

// The structure a fish swims to, or one of the population's fish-holding places: what SetTarget
// copied of the structure and the point chosen near it. A place's record also counts the fish put
// there and their texture family (7: any). Positions and the matrix are in the world, the box in the
// structure's own space.
struct FishTarget {
  Structure* structure = nullptr;
  uint8_t has = 0;  // the attraction flag
  uint32_t flags = 0;  // the structure's; bit 0 flagged, bits 5-7 its class
  Point3F boxMin{};
  Point3F boxMax{};
  Point3F right{}, up{}, at{}, origin{};  // the world matrix, scale included
  float radius = 0.0f;
  Point3F position{};  // the structure's centre
  Point3F point{};  // where to swim to: the holding position of a place
  int32_t fishCount = 0;
  int32_t family = 7;
};

// Copies what a fish needs of the structure into the record and sets its attraction flag.
void FillFishTarget(FishTarget& target, Structure* structure);

// Everything of a fish that Fish::Reset clears: a plain record, reset by assignment.
struct FishRecord {
  int32_t state = FISH_IDLE;
  int32_t nextState = FISH_IDLE;  // -1 none
  int32_t mode = FISH_MODE_NONE;
  uint8_t slow = 0;
  uint8_t active = 0;  // only active fish take part in crowding and counting
  float weight = 0.0f;  // lb
  float length = 0.0f;  // m
  float strength = 0.0f;
  int32_t favouriteLure = 0;
  int32_t favouriteColour = 0;
  uint32_t lastLureAction = 0;
  float interest = 0.0f;
  float attractionRadius = 0.0f;
  float baseAttractionRadius = 0.0f;
  uint32_t lastClock = 0;
  int32_t timeInState = 0;  // ms
  int32_t timeLimit = 0;    // ms
  int32_t secondElapsed = 0;
  float stamina = 0.0f;
  float baseStamina = 0.0f;
  Point3F hookPosition{};
  Point3F velocity{};  // m/s

  // Movement: angles in degrees (pitch, heading, roll).
  Point3F position{};
  Point3F startPosition{};
  Point3F wanted{};
  Point3F current{};
  Point3F turnDifference{};
  Point3F turnSpeed{};  // degrees a second, one per axis
  float cruiseSpeed = 0.0f;
  float speed = 0.0f;
  float thrust = 0.0f;
  FishBody body{};
  float halfWidth = 0.0f;
  float halfHeight = 0.0f;
  Point3F angularVelocity{};
  Point3F previousVelocity{};
  Point3F bodyVelocity{};
  float swimForce = 0.0f;
  uint8_t turning = 0;
  float distanceToLure = 0.0f;
  float depth = 0.0f;  // below the surface
  FishTarget target;
  float top = 0.0f;  // heights of the body
  float bottom = 0.0f;

  // Wandering at its spot: 0 not started, 1 drifting out, 2 drifting back.
  int32_t wanderCounter = 0;
  Point3F wanderAnchor{};
  Point3F wanderDrift{};  // per ms
  int32_t wanderDuration = 0;
  int32_t wanderElapsed = 0;

  // The tail beat and the pose.
  float boneLength[FISH_BONES] = {};
  float tailTime = 0.0f;
  float bendTime = 0.0f;
  float secondBendTime = 0.0f;
  float tailFrequency = 0.0f;
  float tailAmplitude = 0.0f;
  float swimSign = 1.0f;
  float tailSign = 1.0f;  // the tail's swing direction
  float sway = 0.0f;
  float wobbleStrength = 0.75f;
  float pendingWobbleStrength = 0.75f;  // taken when the sway crosses zero
  float poseAngle = 0.0f;               // the body's wobble about its vertical axis, degrees
  float wobble[3] = {};
  int32_t animationMode = FISH_ANIM_SLOW;
  int32_t currentAnimationMode = FISH_ANIM_SLOW;
  uint8_t animationHold = 0;
  uint8_t bodyBend = 0;
  int32_t animationCounter = 0;
  int32_t detail = FISH_DETAIL_HIDDEN;
  float blendTime = 0.0f;

  int32_t school = 0;  // 1 + the school's index, 0 alone
  float recoveryFactor = 0.0f;  // the share of a full recovery the next rest gives
  float frameTime = 0.0f;  // s, 0.010..0.100
  uint8_t hookSet = 0;
  // 0 none, 1 rising, 2 in the air, 3 falling back. Falling back the fish holds its tail curled
  // at the full swing (the tail value: tail time = tail bone length x kFishJumpTailShare) and
  // levels off (run pitch 0), as a bass flips back into the water.
  int32_t jumpPhase = 0;
  float hookSetStrength = 0.0f;
  Point3F splashPoint{};
  float followSpeed = 0.0f;
  float strikeSpeed = 0.0f;

  // The fight's runs.
  float runSpeed = 0.0f;
  float jumpPitch = 0.0f;
  Point3F spin{};
  float previousRunHeading = 0.0f;
  float runHeading = 0.0f;
  float runPitch = 0.0f;
  float runStrength = 0.0f;
  float rollSign = 0.0f;
  float fightPull = 0.0f;
  uint8_t runStart = 0;
  uint8_t lineOut = 0;
  uint8_t strikeOnce = 0;
  uint8_t lureInWater = 0;
  int32_t runDuration = 0;
  uint32_t runStartTime = 0;
  uint32_t lastRunChange = 0;
  int32_t thrashFrames = 0;
  float thrashAmplitude = 0.0f;
  float thrashFrequency = 0.0f;
};

class Fish : public Object, public LinkList<Fish>, public FishRecord {
 public:
  // None: an empty shape. A model of the same name (case-blind) as the previous fish's, while that
  // shape lives, is copied from it rather than read again.
  explicit Fish(const char* modelName = nullptr);
  // Deletes the low-detail object, forgets the shared model when it is this fish's, unlinks.
  ~Fish() override;

  // Clears the record and makes the fish active at its spot: timers, tail beat, bones.
  void Reset();
  // The fish's own step time from its clock: 10..100 ms.
  void StepClock();
  // dt is not used: the fish measures its own time.
  void Update(float dt) override;
  // The object's step, then the low-detail object or the fish's own model by level of detail.
  void Render(Camera* camera) override;
  // A lost or released fish swims off.
  void StartFlee();

  // Steering (angles in degrees).
  void SwimToward(float speed, const Point3F& direction);
  void SetHeading(float speed, float pitch, float heading);
  void SetFightCourse(float thrust, float pitch, float heading);
  // The new velocity of the step from thrust, drag and the line; turns toward the wanted angles.
  void FightDynamics();
  // The movement integration of states 1-6: the cruise hysteresis, the surface, the integration,
  // the bounds and the splash when the fish crosses the surface.
  void UpdateFight();
  void Wander();
  void AvoidOtherFish();
  bool AvoidShallows();
  bool AvoidCollisions();
  // The first collision object (not excluded, not of classes 1-5) whose sphere overlaps the fish's.
  Structure* FindObstacle();
  void UpdateTailBeat();
  void UpdateSwimPose();
  void Animate();
  // Top and bottom of the body from the model's box through the fish's matrix (the fish's bounds;
  // Object::UpdateBounds is the band classification).
  void UpdateBodyBounds();

  // The hooked fish's step (fishfight.cpp), state 6: the hook-set window judged when it ends, the
  // strike effect, the fight step, the fish lost when the window ends with the hook not set.
  void Strike();
  // The fight's course: jumps and their phases, the run pitch, side and away runs, bursts, the
  // strength from the weight, the run speed and the fight pull.
  void ChooseFightRun();
  // A splash by the fish's weight (randomSize: a random share of it), then the chance to throw
  // the hook by the line's tension against the hook set.
  void BreakLoose(bool randomSize);
  // The splash effect at a random point of the fish's box on the water.
  void Splash(float scale);
  // Writes position and angles into the node.
  void ApplyNode();

  // Size and fight body from length, width, height (metres) and weight (lb).
  void SetFightBody(float newLength, float width, float height, float newWeight);
  // School steering; the school's member count.
  int32_t SteerWithSchool();
  // Roaming by species group (fishroam.cpp): sets the next state, the mode, the time limit and
  // the wanted course; Update carries the state out.
  void Roam();
  // The nearest suitable structure within 120 ft of the boat becomes the target; none clears it.
  void FindNearestStructure();
  void SetTarget(Structure* structure);
  // A point near the target in the structure's frame, held within the water. share 0..1 takes the
  // place of the first random fraction (where along a side, how far out on the ring, where across
  // the footprint); below 0 it is drawn.
  void PickTarget(float share = -1.0f);
  // The swimming depth below the surface for water `maximum` deep, by species, season and water
  // temperature; sets depth and returns it.
  float ChooseDepth(float maximum);
  void InitStamina();
  // Online: "%s lost a %d pound fish!".
  void ReportLost();

  // Interest, approach and strike (fishbehaviour.cpp). The behaviour step of every update but a
  // landed fish's: the frights of the splash and the boat, the interest in the lure, following and
  // striking while engaged with it, roaming otherwise; a hooked fish's step is FishBehaviour.Strike.
  void UpdateBehaviour();
  // Metres from the boat or the angler within which the fish takes fright: at least 1.5243902.
  float GetBoatSpookDistance() const;
  // Metres from the splash point within which the cast's splash frightens the fish; 0 when the
  // angler's cast kind is 0 (a short cast frightens nobody by its splash).
  float GetSplashSpookDistance() const;
  // The interest in the lure on a behaviour tick (state below 3), and the decision to follow.
  void RateLure();
  // State 3: follows the lure, pauses, gives up or turns to strike.
  void Follow();
  // State 4: runs at the lure; on contact misses, takes it (TakeLure) or refuses.
  void Attack();
  // The take: the fish becomes the rod's hooked fish (next state 6), its mouth on the lure, the
  // hook-set window opened (2000, 1500 or 1000 ms by assistance value 6), the strike indicator
  // shown and the first run set off away from the boat. The rod starts its fight (Pole::StartFight).
  void TakeLure();
  // The fight's turning vectors: the spin of a jump and the angular velocity.
  void ClearFightVectors();
  // Where the lure sits on the fish, in world space; with a lure, its rotation too.
  Point3F* GetMouthPoint(Point3F* out, Point3F* rotation, const Lure* lure);
  void LinkIntoList();

  TBTimer clock;
  TBCountDownTimer burstTimer;
  TBCountDownTimer schoolTimer;
  TBCountDownTimer hookSetTimer;
  Object* lowDetail = nullptr;  // owned
  int32_t textureFamily = 0;
  int32_t species = 0;
  int32_t modelSpecies = 0;  // the species whose model the fish wears (34: large largemouth bass)

 private:
  // The landing: sounds and effects off, the catch reported and booked, the fish leaves.
  void Land();

  std::shared_ptr<Shape> model_;  // the model the shape was copied from
  bool animationRunning_ = false;
};

// The shared values of one fish's step: they hold only while that fish is updated.
struct FishStep {
  Point3F position;
  Point3F rotation;
  Point3F forward;
  Point3F lurePosition;
  Point3F toLure;
  float lureDistance;
  float lureHorizontalDistance;
  float lureHeading;
  Point3F toBoat;
  float boatDistance;
  float boatHorizontalDistance;
  float boatHeading;
  float waterDepth;      // under the fish
  float lureWaterDepth;  // under the lure
  float waterLevel;
  bool touched;     // this fish touched another
  bool lurePassed;  // the lure passed the fish
  // What the movement integration hands the dynamics.
  float thrust;
  float verticalAcceleration;  // 0 in water, down to -9.8 in air
};
extern FishStep FishFrame;

// The behaviour steps that the state machine calls. At program start (and after
// ResetFishModule) they are stand-ins: an idle, holding or cruising fish only roams, the others do
// nothing. The start-up path installs the real steps with InstallFishBehaviour; tests may put
// recorders in their place.
struct FishBehaviourSteps {
  // Interest, approach, strike and roaming (every update unless landed): Fish::UpdateBehaviour.
  void (*UpdateBehaviour)(Fish& fish);
  // The hooked fish's step (state 6, called by Fish::UpdateBehaviour): the hook-set window and
  // the fight.
  void (*Strike)(Fish& fish);
  // The splash and the chance to throw the hook, when the fish crosses the surface.
  void (*BreakLoose)(Fish& fish, bool randomSize);
};
extern FishBehaviourSteps FishBehaviour;
// Puts the real behaviour steps into FishBehaviour.
void InstallFishBehaviour();

// The largest pull seen in the current hook-set window (rod pull / lineTest x 0.1); cleared by
// each take.
extern float FishLargestPull;
// The crowd limit: how many fish may follow or strike at once. Drawn 3..5 when a fish sees the
// lure newly in the water; 1 for a soft-bait rig lying on the bottom.
extern int32_t FishCrowdLimit;

// The strike effects: models shown in front of the camera while a fish is on.
constexpr const char* kStrikeIndicatorModel = ".\\models\\strike0.dff";
constexpr float kStrikeEffectScale = 0.025f;   // as made
constexpr float kStrikeIndicatorScale = 0.08f;  // kept in front of the camera
constexpr float kStrikeIndicatorAhead = 0.6f;   // metres in front of the camera
constexpr float kStrikeIndicatorRise = 0.1f;    // metres above the view's line
// A live effect of the lake scene's effect manager at kStrikeEffectScale in all axes, drawn with
// the effects' atomics callback; null without a lake scene or when the model does not load.
TransientObject* CreateStrikeEffect(const char* modelName);
// Shows the strike indicator (kStrikeIndicatorModel), replacing one that shows.
void ShowStrikeIndicator();
// Keeps the strike indicator at kStrikeIndicatorScale, kStrikeIndicatorAhead in front of the
// scene's camera and kStrikeIndicatorRise higher. Nothing without one.
void UpdateStrikeIndicator();
// Deletes the strike indicator; nothing without one.
void RemoveStrikeIndicator();

// What the fish ask of the lake: the lake's own queries (GetWaterDepth, GetTerrainHeight, the
// water level) unless a test puts its own ground in.
struct FishLakeQueries {
  float (*WaterDepth)(const Point3F& position);
  float (*TerrainHeight)(float x, float z);
  float (*WaterLevel)();
};
extern FishLakeQueries FishLake;

// The fish code's generator.
extern TBRandom32 FishRandom;
// The shared dive value of a run near the surface (degrees of run pitch).
extern float FishDiveValue;
// The tail value a jump's falling phase takes, as a share of the tail bone's length.
constexpr float kFishJumpTailShare = 0.16666667f;
// The strike effect the hook set shows (".\models\strike1.dff" .. "strike3.dff"), an effect of
// the lake scene's manager until the hook-set countdown, restarted with 2000 ms, runs out; null
// when none.
extern TransientObject* FishStrikeEffect;
// Scales every swim force and the body's wobble.
extern float FishSwimForceScale;
// The shared turn value: +-50.
extern float FishTurnValue;
// The water state of the step: 0 under water, 1 partly out, 2 and 3 out.
extern int32_t FishWaterState;

// Back to the state of program start: the generator, the shared step values, the shared model,
// the behaviour steps, the population's flags and schools. Tests call it to start clean.
void ResetFishModule();

// Into -180..180.
float NormalizeAngleDegrees(float degrees);
// atan2(dx, dz) in degrees, 0 for a zero vector.
float HeadingOf(float dx, float dz);
// Drives x toward 0 with velocity v over t seconds at acceleration a (1/a seconds to reach the
// limit of 360 a second); at most 10 sub-steps, |x| below 0.0001 snaps to 0 and stops. The
// sub-steps taken.
int32_t ApproachWithLimit(float& x, float a, float& v, float t);
// A lost fish's message, "... You lost a %d lb %s!", shown three seconds: the fish's whole pounds
// (a fish under a pound is "a 1 lb", never "a 0 lb") and its species' name.
void ShowLostFishMessage(const char* format, const Fish& fish);
// The lake's depth reference: its float when above 3 and at most 20, else 20.
float GetLakeDepthReference();
// Sets the shared turn value to +50 or -50.
void DrawTurnSign();
// The fish's atomics render callback: the atomics whose render flag is set, those of keys (vertex
// counts) above 500 first; with the camera above the water sorted highest first and the second
// skipped. 1 when one drew.
int32_t RenderClumpAtomicsSorted(Shape* shape);
// The same over a list of atomics (the test seam); the atomics drawn.
int32_t RenderAtomicsSorted(Atomic* const* atomics, int32_t count, bool cameraAboveWater);

// The lure values the preference reads.
struct LureTraits {
  int32_t lureClass;  // 0 crank, 1 topwater, 2 jig, 3 soft-bait rig, 4 spoon, 5 spinner
  int32_t lureId;
  int32_t sinkSetting;  // 0..2
  int32_t rigType;
  int32_t companion;  // the companion's index
};
// The species' lure-suitability rating 0..3.
int32_t GetSpeciesLurePreference(int32_t species, float weight, const LureTraits& lure);
int32_t GetSpeciesLurePreference(const Fish& fish, const Lure& lure);
