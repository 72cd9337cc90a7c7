// The lure: the catalogue of lures and soft baits, the cast's flight and splash-down, the motion in
// the water (sinking, floating, diving, the retrieve, bottom and object contact), the attitude and
// swim animation of each kind with the companion bait on a rig, the splash, wake, bubble and mud
// effects, and the colours an angler paints on a lure.
//
// The catalogue is two static tables of LureRecord: 26 lures and the companion soft baits (row 0
// of the companion table is an empty row: "no companion"). The colour codes, texture files and
// custom masks of every row are decided in lurecatalogue.cpp, beside the data. Rows stay mutable:
// the custom colour variants 3-6 get their file names and colour codes at run time.
//
// The lure that is in play is ThePlayer.lure; the current choice is ThePlayer.chosenLureType (the
// row, 0-25) and ThePlayer.chosenLureColour (the colour variant, 0-6).
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/world/object.h"
#include "game/world/point3f.h"
#include "toolbox/tbtimer.h"

class Camera;
class Fish;
struct Image;
class Shape;
class TransientObject;

constexpr int32_t LURE_COUNT = 26;            // rows of the main table
constexpr int32_t LURE_COMPANION_COUNT = 11;  // rows of the companion table, the empty row 0 included
constexpr int32_t LURE_VARIANTS = 7;          // colour variants; 0-2 stock, 3-6 custom
constexpr int32_t LURE_STOCK_VARIANTS = 3;
constexpr int32_t LURE_MAX_TEXTURES = 4;
constexpr int32_t LURE_PALETTE_SIZE = 30;
constexpr int32_t LURE_TIE_NODE = 100;  // the skeleton node the line ties to

constexpr float LURE_INCHES_TO_FEET = 0.083333336f;
constexpr float LURE_FEET_TO_METRES = 0.30487806f;
constexpr float LURE_COMPANION_INCHES_TO_METRES = 0.025406504f;
constexpr float LURE_BOTTOM_DEPTH = 60.97561f;  // a target depth that means the bottom

enum LureClass : int32_t {
  LURE_CRANK = 0,
  LURE_TOPWATER = 1,
  LURE_JIG = 2,
  LURE_SOFT_BAIT_RIG = 3,
  LURE_SPOON = 4,
  LURE_SPINNER = 5,
};

enum LureAnimationType : int32_t {
  LURE_ANIMATION_NONE = 0,
  LURE_ANIMATION_CONTINUOUS = 1,
  LURE_ANIMATION_PHASED = 4,
};

enum LureFlightState : int32_t {
  LURE_FLIGHT_NONE = 0,
  LURE_FLIGHT_FLYING = 3,
};

// The motion flags the fish read.
enum LureMotionFlags : uint32_t {
  LURE_REEL_PULLS = 0x1,    // the reel pulls this frame
  LURE_FAST = 0x2,          // faster than 1.5 x the rod's reel speed
  LURE_SINKING = 0x4,       // lower than last frame
  LURE_ABOVE_WATER = 0x10,
  LURE_AT_SURFACE = 0x20,
  LURE_UNDER_WATER = 0x40,
  LURE_ON_BOTTOM = 0x80,
  LURE_AIM_BIT0 = 0x100,  // bits 0 and 1 of the rod's aim bits
  LURE_AIM_BIT1 = 0x200,
};

// Results of Lure::LoadCustomTexture.
enum LureCustomResult : int32_t {
  LURE_CUSTOM_NONE = -2,        // the row has no custom images
  LURE_CUSTOM_STOCK = -1,       // a stock variant (0-2)
  LURE_CUSTOM_PAINTED = 0,      // every custom image taken
  LURE_CUSTOM_MISSING = 1,      // a custom file is missing
  LURE_CUSTOM_UNREADABLE = 2,   // unreadable, or fewer than 24 bits a pixel
  LURE_CUSTOM_WRONG_SIZE = 3,   // another size than its template
  LURE_CUSTOM_UNPAINTED = 4,    // (almost) the unpainted template
};

// One row of the catalogue.
struct LureRecord {
  const char* name;           // shown in lists
  int32_t animationType;      // LureAnimationType
  int32_t marks[3];           // animation marks in frames; a mark's time is mark x duration / frames
  int32_t frameCount;
  float length;               // inches
  int32_t lureId;             // the kind, for the motion tables and the fish
  int32_t companion;          // row of the companion table, 0 for none
  const char* model;          // under "./models/"
  int32_t colourA[LURE_VARIANTS];  // the colour codes the fish read, per variant
  int32_t colourB[LURE_VARIANTS];
  uint32_t customMask;        // bit t: texture t may be painted
  const char* customName;     // base of the custom file names, or null
  int32_t textureCount;       // 1-4
  const char* textureNames[LURE_MAX_TEXTURES];
  // Per variant, the image file of each texture; variants 3-6 are filled at run time.
  const char* files[LURE_VARIANTS][LURE_MAX_TEXTURES];
};

// The tables. The row counts come from the tables themselves.
LureRecord* LureTable();
size_t LureTableSize();
LureRecord* LureCompanionTable();
size_t LureCompanionTableSize();
// A row of the main table (index mod 26) and of the companion table (null outside it).
LureRecord& GetLureRecord(int32_t index);
LureRecord* GetCompanionRecord(int32_t index);
// The class, rig type, lure id and leader length the catalogue gives main row `index`.
LureClass LureClassOf(int32_t index);
int32_t LureRigOf(int32_t index);     // 0 without a rig
int32_t LureRigIdOf(int32_t index);   // the rig's id, or the row's own
float LureLeaderOf(int32_t rigType);  // metres
// Puts every row back as built (the run-time custom names and colour codes go).
void ResetLureCatalogue();

// The rod, the angler and the fish population as the lure reads them each frame (lurerod.cpp
// fills it from ThePlayer's rod and angler when they exist; a lure without a rod keeps what it was
// given).
struct LureRod {
  Point3F tip{};          // the rod tip
  float reelIn = 0.0f;    // line reeled in this frame
  float slack = 0.0f;     // line out less the straight distance to the lure
  float reelSpeed = 0.75f;
  float lineOut = 0.0f;   // line out
  float lineTest = 14.0f; // line strength, lb
  uint32_t aimBits = 0;   // the rod aim's direction bits
  Fish* hookedFish = nullptr;
  int32_t castKind = 0;   // the angler's cast kind 0-6
  Point3F angler{};       // where the angler stands
};
// Fills `rod` from ThePlayer's rod and angler; the fields they do not have stay.
void ReadLureRod(LureRod& rod);
// The rod back to its rest (Pole::Reset) when there is one.
void ResetLureRod();
// The rod measures its line out to the lure: the distance from the tip plus the slack, 0 to 200 ft.
void MeasureLureLine(LureRod& rod, const Point3F& lure);

// What the lure is, as the fish read it.
struct LureInfo {
  int32_t lureClass = LURE_SPINNER;  // LureClass
  int32_t lureId = 30;
  int32_t spare0 = 0;
  int32_t sinkSetting = 0;  // 1 once made by CreateLure
  int32_t rigType = 0;
  int32_t companion = 0;    // row of the companion table
  int32_t spare1 = 0;
};

class Lure : public Object, public LureInfo {
 public:
  // None: an empty shape. Hidden, at scale 1, the animation duration from the model.
  explicit Lure(const char* modelName = nullptr);
  ~Lure() override;

  // The launch, at a third of the cast animation: from the angler toward the cursor marker.
  void Cast();
  // Back at the rod tip, hidden; the rod and the effects reset.
  void Reset();
  void Update(float dt) override;
  // Nothing while hidden or while a hooked fish weighs under 2 lb; else the lure and companion.
  void Render(Camera* camera) override;

  // The retrieve: the reel's pull toward the rod tip, or the coast.
  void ApplyPull(float dt);
  // Sinking, floating, diving, bottom contact and the line's length.
  void UpdateDepth(float dt);
  // The least clearance of the box's corners above the bottom; lifts a lure below it.
  void KeepAboveBottom();
  // The path since the last frame against the lake's objects; true on a hit.
  bool CollideWithObjects();

  // The world position of the tie node (node 100); the lure's own position without the model or
  // the node.
  Point3F* GetTiePosition(Point3F* out);
  // The rig's leader, metres.
  float GetLeaderLength() const;
  // The shape the lure picture shows: the companion's on a soft-bait rig, else the lure's own.
  Shape* GetPictureShape();

  // Scales the model so that its z extent (x with alongX) is `length` metres.
  void FitLength(float length, bool alongX = false);

  // Attitude and animation.
  void UpdateOrientation(float dt);
  // `record` gives the animation type and marks (the chosen lure's row when null).
  void Animate(float dt, const LureRecord* record = nullptr);
  void AnimateCompanion(float dt);
  // onLeader: the line places a companion on a leader rig.
  void PlaceCompanion(bool onLeader);
  // Puts the shape at the working position and rotation.
  void MoveShape();
  // Poses the animation at the current time (and the morph fraction).
  void PoseAnimation();

  // Effects.
  void Splash(float size);
  void UpdateDrag();
  void UpdateBubbles();
  void MakeMudPuff();
  void DeleteEffects();

  // Checks and names the custom images of (row, variant); a LureCustomResult.
  static int32_t LoadCustomTexture(int32_t lure, int32_t variant);
  // Puts the variant's images on the textures (the companion's on a lure with one).
  void ApplyColourTextures(int32_t lure, int32_t variant);

  // The lure's state.
  TBTimer timer;
  TBCountDownTimer bubblesTimer{1000};
  TBCountDownTimer mudTimer{250};
  TBCountDownTimer snagTimer{5000};
  int32_t flightState = LURE_FLIGHT_NONE;
  uint8_t castByte = 0;
  uint8_t lureOut = 0;     // in the water after a cast
  uint8_t hasLanded = 0;
  uint8_t hidden = 1;      // not drawn
  int32_t animationPhase = 0;
  float animationTime = 0.0f;
  float animationFraction = 0.0f;
  float animationDuration = 0.0f;
  int32_t colourA = 0;  // colour codes the fish read
  int32_t colourB = 0;
  int32_t companionColourA = 0;
  int32_t companionColourB = 0;
  Lure* companionLure = nullptr;  // owned
  float bottomDrag = 0.0f;
  Point3F velocity{};
  Point3F previousVelocity{};
  Point3F previousPosition{};
  Point3F previousRotation{};
  float depth = 0.0f;  // below the surface
  float speed = 0.0f;
  float horizontalSpeed = 0.0f;
  float sinkSpeed = 0.0f;
  int32_t pitchCounter = 0;
  uint32_t motionFlags = 0;
  uint32_t previousMotionFlags = 0;
  int32_t hitFlag = 0;
  int32_t splashCounter = 0;  // 50 ms ticks
  uint32_t cameraFollow = 0;  // the lure view follows it
  TransientObject* dragEffect = nullptr;
  TransientObject* bubblesEffect = nullptr;
  float waterDepth = 0.0f;  // under the lure
  float bottomHeight = 0.0f;
  float swingAngle = 0.0f;
  float bottomClearance = 0.0f;
  float dragSpeed = 0.0f;  // the smoothed surface speed of the wake

  // The working position and rotation, kept on the shape when there is one.
  Point3F position{};
  Point3F rotation{};
  Point3F pull{};  // the displacement of this frame's pull

  // The lure's length in metres: an idle fish within half of it and its own length takes fright.
  float sizeValue = 0.0762f;

  LureRod rod;
  float frameTime = 0.0f;  // the last update's dt; the line places a leader's companion with it

 private:
  void UpdateHooked(float dt);
  bool UpdateFlight(float dt);
  void Land();
  void Settle(float dt, bool flying);
  void UpdateMotionFlags();
};

// Deletes the current lure (Reset first) and builds the chosen one; refreshes the lure picture.
void CreateLure();
// Chooses row lure mod 26 and variant mod 7, then CreateLure.
void SelectLure(int32_t lure, int32_t variant);
// The next row (25 wraps to 0) with variant 0, then CreateLure.
void NextLure();
// The next variant (6 wraps to 0), then CreateLure.
void NextLureVariant();
// A random row 0-25 and variant 0-6 from the shared generator.
void PickRandomLure(int32_t* lure, int32_t* variant);

// The heading-style turn: the difference is normalised to -180..180; beyond rate x dt the angle
// moves by that much, else it takes the target.
float TurnToward(float target, float angle, float rate, float dt);

// The two most frequent palette indices among the pixels of a 32-bit image that differ from the
// first pixel's colour. An image all of the first pixel's colour gives that colour's index twice;
// an image that is not 32-bit, or empty, gives 0 twice.
void FindDominantPaletteColors(const Image* image, int32_t* first, int32_t* second);
// The palette index nearest to (red, green, blue).
int32_t NearestPaletteColor(uint8_t red, uint8_t green, uint8_t blue);
// The 30 colours, red, green, blue.
extern const uint8_t LurePalette[LURE_PALETTE_SIZE][3];
