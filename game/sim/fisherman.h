// The angler figure in the boat: it turns the mouse, keys and stick of the fishing view into the
// cast (wind-up, launch of the lure, flight), the retrieve (the reel button) and the end of a cast
// (reeled in, cancelled, line cut, line broken, line run out, fish landed). It stands on the
// boat's seat, faces the cursor marker within 75 degrees of the boat's heading, carries the reel
// model on its hand, aims the rod with the mouse or the stick and can wear a custom skin.
//
// Model ("./models/Fisherman.dff" or "./models/Fisherwoman.dff"): animation slots 0 idle, 1 long
// cast, 2 middle cast, 3 short cast, 4 retrieve, 5 seated at the wheel; skeleton node 101 is the
// reel hand, 102 and 103 the points the rod's orientation is taken from. A model without those
// nodes is reported and the reel sits at the angler's own position.
//
// Times in seconds, angles in degrees, distances in metres.
#pragma once

#include <cstdint>

#include "game/world/object.h"
#include "game/world/point3f.h"

class Shape;

// What the angler is doing.
enum FishermanAction : int32_t {
  FISHERMAN_IDLE = 0,
  FISHERMAN_CAST_STARTING = 2,  // the wind-up
  FISHERMAN_CAST_FLYING = 3,
  FISHERMAN_LURE_OUT = 7,       // the retrieve and the fight
  FISHERMAN_RETRIEVING = 8,     // never set; read as lure out
  FISHERMAN_FIGHTING = 9,       // never set
  FISHERMAN_AT_WHEEL = 16,
};

// Cast kinds (the lure's landing splash and sound) and their animation slots.
enum FishermanCastKind : int32_t { CAST_SHORT = 0, CAST_MIDDLE = 4, CAST_LONG = 5 };
enum FishermanAnimation : int32_t {
  FISHERMAN_ANIM_IDLE = 0,
  FISHERMAN_ANIM_LONG_CAST = 1,
  FISHERMAN_ANIM_MIDDLE_CAST = 2,
  FISHERMAN_ANIM_SHORT_CAST = 3,
  FISHERMAN_ANIM_RETRIEVE = 4,
  FISHERMAN_ANIM_SEATED = 5,
};

// The skeleton's nodes.
enum FishermanNode : int32_t { FISHERMAN_NODE_REEL = 101, FISHERMAN_NODE_ROD_B = 102, FISHERMAN_NODE_ROD_A = 103 };

// Sounds of the angler.
enum FishermanSound : int32_t { FISHERMAN_SOUND_MIDDLE_CAST = 3101, FISHERMAN_SOUND_LONG_CAST = 3103 };

// The key code of the fishing controls' cut-line request.
constexpr int32_t kCutLineKey = 67;

constexpr const char* kFishermanModel = "./models/Fisherman.dff";
constexpr const char* kFisherwomanModel = "./models/Fisherwoman.dff";

// Cast distances: below the first a short cast, below the second a middle one, else a long one.
constexpr float kMiddleCastDistance = 10.0f;
constexpr float kLongCastDistance = 20.0f;
// The angler's turn toward the marker, and its reach to either side of the boat's heading.
constexpr float kAnglerTurnRate = 90.0f;
constexpr float kAnglerReach = 75.0f;
// Where the angler stands without a boat: the scene's start position plus this.
constexpr Point3F kAnglerStartOffset{0.5f, 0.0f, 4.5f};
// The lure-home line length: below it the camera reports the lure home.
constexpr float kLureHomeLine = 0.02f;

// One row of the reel table, by rod model.
struct ReelRow {
  const char* model;
  const char* texture1;
  const char* custom1;
  const char* texture2;
  const char* custom2;
};
extern const ReelRow kReelTable[3];

// The custom texture to load into `texture` (a texture name such as "Fisherman" or "SpinSheet"):
// out is the texture name when no default ".bmp" exists (-1), the default file when the custom file
// is missing (1), unreadable or below 24 bits deep (2) or of another size than the default (3),
// and the custom file when it fits (0).
int ResolveCustomTexture(char* out, int outSize, const char* texture, const char* custom);
// Bits a pixel that a bitmap file's first bytes give (a 12-byte core or a longer info header);
// `fallback` for bytes that are no bitmap header or too few.
int32_t BitmapHeaderBits(const uint8_t* bytes, uint32_t size, int32_t fallback);

class Fisherman : public Object {
 public:
  explicit Fisherman(bool woman = false);
  // Deletes the reel shape.
  ~Fisherman() override;
  // dt in seconds.
  void Update(float dt) override;
  // Nothing while driving (camera mode 2); else the figure and its reel.
  void Render(Camera* camera) override;
  // Ends a cast in progress (actions 2, 3 and 7): the fishing controls, the lure back, idle, the
  // fishing view, the reel sound stopped. Other actions: nothing.
  void CancelCast();
  // A new reel shape for the rod model, with its custom textures.
  void SetReel(int32_t model);
  // Seat, heading and the reel, first thing each frame.
  void UpdatePlacement();
  // The reel on the hand, the rod aim by stick and mouse.
  void UpdateReel(float dt);

  int32_t action = FISHERMAN_IDLE;
  int32_t castKind = CAST_SHORT;
  int32_t castAnimation = 0;
  int32_t rodModel = 0;
  Shape* reelShape = nullptr;  // owned
  bool reeling = false;        // the reel button is held with the lure out
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  int32_t previousMouseX = 0;
  int32_t previousMouseY = 0;
  float rodPitchOffset = 0.0f;  // -30..30, 0 while not fishing
  float rodYawOffset = 0.0f;    // -45..45, 0 while not fishing
  Point3F seatOffset{0.0f, 0.325f, 3.8f};  // in the boat's own coordinates
  float frameTime = 0.0f;
  int32_t previousCameraMode = 0;
  int32_t previousAction = 0;
  bool cutLineRequest = false;  // the controls' cut-line key; ends the cast

  // Where the angler was last put.
  Point3F position{};
  Point3F rotation{};
  float standDistance = 0.0f;  // read by the fishing view

 private:
  bool MouseFree() const;
  void Idle();
  void WindUp(float dt);
  void Flight(float dt);
  void LureOut(float dt);
  void AtWheel();
  void EndByPlayer();
  void EndCast(bool stopReel);
  void PoseAnimation(int32_t slot, float time);
  float AnimationTime(int32_t slot) const;
  float AnimationDuration(int32_t slot) const;
  void AdvanceAnimation(int32_t slot, float dt);
  // The node's world position; the angler's own for a node the model lacks (reported once).
  Point3F NodePosition(int32_t id);

  float animationTimes_[6] = {};  // per animation slot, seconds
  float spareOffset_ = 0.0f;
  bool nodesReported_ = false;
};

// The stick-active flag shared by all anglers (the stick moved the rod last).
extern bool FishermanStickActive;
