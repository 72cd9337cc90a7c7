// The rod: it sits in the angler's hands, tracks how much line is out and how much of it is slack,
// reels, and with a fish on computes the line tension, pulls the fish toward the tip, pays out line
// when the fish pulls harder than the rod gives, fills the fight meter, plays the reel and drag
// sounds, lands the fish and lets a fish on a slack line throw the hook.
//
// Units: world units (metres), dt in seconds, the rod's clock in milliseconds. The line is at most
// 200 ft (kLineLimit) long.
//
// Rod models: 0 "models\FishingPole.dff" (spinning, reel sound 3105, payout sound 3109), 1 and 2
// "models\FishingPoleTop.dff" (casting, 3104 and 3102). The model's nodes 100 to 107 are the bend
// nodes from the tip (100) down; a model without them reports once and keeps the rod's own position
// for each.
//
// The hook-set gesture: a quick upward sweep of the rod (mouse or stick pulled back, the aim's pitch
// rising) is the pull. Its value is lineTest x 10 x the sweep's strength, where the strength is the
// pitch offset's rise in degrees a second over kFullSweepRate (0..1, nothing below kSweepDeadBand);
// so the fish's hook-set strength (pull / lineTest x 0.1) is the sweep's strength itself, whatever
// the line. The pull flag is a jerk of more than two aim steps in one frame. The hook is ready while
// the line is not slack (slack at most kHookReadySlack), and for the rest of the fight once a pull
// was made on such a line: the sweep drove the hook home, and a fish that then swims at the boat
// leaves slack, not a loose hook.
#pragma once

#include <cstdint>

#include "game/world/object.h"
#include "game/world/player.h"
#include "game/world/point3f.h"
#include "toolbox/tbtimer.h"

class Fish;
class Lure;

// The rod's catalogue data: model, variant (the tacklebox's second choice, which moves the grip),
// line test (lb), line type (0..4, the line's give) and reel speed (line reeled per second). The
// current rod settings are the angler profile's (CurrentPoleInfo); every new rod takes them.
using PoleInfo = RodSettings;

// The current rod settings: the current angler's.
PoleInfo& CurrentPoleInfo();

enum PoleModel : int32_t { POLE_MODEL_SPINNING = 0, POLE_MODEL_CASTING = 1, POLE_MODEL_CASTING_LONG = 2 };
constexpr int32_t POLE_MODELS = 3;
extern const char* const kPoleModels[POLE_MODELS];

// The bend nodes of the rod's model: 100 (the tip) to 107.
constexpr int32_t POLE_FIRST_NODE = 100;
constexpr int32_t POLE_NODES = 8;

constexpr float kLineLimit = 60.97561f;     // 200 ft
constexpr float kLineShortest = 0.01f;      // reeling with no fish stops here
constexpr float kStrainBroken = 40.0f;      // the line has broken
constexpr float kHookReadySlack = 0.30487806f;  // 1 ft
constexpr float kFullSweepRate = 400.0f;    // degrees a second of pitch offset: strength 1
constexpr float kSweepDeadBand = 10.0f;     // degrees a second: a hand's drift, no pull
constexpr int32_t kSlackThrowWait = 3000;   // ms of slack line before a hook can be thrown

// Sounds of the rod.
enum PoleSound : int32_t {
  POLE_SOUND_PAYOUT_CASTING = 3102,
  POLE_SOUND_REEL_CASTING = 3104,
  POLE_SOUND_REEL_SPINNING = 3105,
  POLE_SOUND_PAYOUT_SPINNING = 3109,
  POLE_SOUND_DRAG_BASE = 3189,  // + the drag level's offset 1..7; 3190..3199 are stopped first
  POLE_SOUND_SNAP = 3199,
};

// The aim's direction bits.
enum PoleAimBits : uint32_t {
  POLE_AIM_LEFT = 1,    // the yaw fell by more than 1
  POLE_AIM_RIGHT = 2,   // the yaw rose by 2 or more
  POLE_AIM_DOWN = 4,    // the pitch fell by more than 2
  POLE_AIM_UP = 8,      // the pitch rose by more than 2
};

// The drag sound's tables by level (trunc(strain), at most 39): interval in ms and sound offset.
extern const int32_t kDragIntervals[40];
extern const int32_t kDragOffsets[40];

// The frame time (s) of the rod's last Update.
extern float PoleFrameTime;

class Pole : public Object, public PoleInfo {
 public:
  // The model of the current settings' rod model (the name is not used: the tacklebox passes the
  // model table's first entry). Tells the angler the rod model when it holds another.
  explicit Pole(const char* modelName = nullptr);
  ~Pole() override;

  // No line, no fish, no strain; the clocks restarted. The lure calls it when it is reset.
  void Reset();
  // Orientation angles (degrees) from three points: yaw and pitch of P2 - P1, the roll from the
  // side direction P3 - P1 against the world's up axis.
  static void OrientFromPoints(Point3F& angles, const Point3F& p1, const Point3F& p2, const Point3F& p3);
  // dt in seconds.
  void Update(float dt) override;
  // Skipped while driving (camera mode 2).
  void Render(Camera* camera) override;

  // No fish: the slack against the lure; a line shorter than the distance grows to it (unless
  // reeling), at most 200 ft.
  void UpdateSlack();
  // While casting: the line out is the distance to the lure plus the slack, 0 .. 200 ft.
  void UpdateLineOut();
  // The fight step (while strain < 40).
  void UpdateLineTension();
  // The strain and the fight meter; the drag sounds.
  void UpdateStrain(float dt);
  // The aim steps from the angler's rod offsets; the hook-set gesture.
  void UpdateAim(float dt);
  // The rod in the angler's hands at its grip; the bend toward the lure or the fish.
  void PlaceInHands();
  void Bend();
  // The bend nodes' world positions, the tip, and the rod angle.
  void ReadNodes();
  // The z offset of the grip along the reel's frame for a model and variant.
  static float GripOffset(int32_t model, int32_t variant);
  // The drag sound of the strain's level, when its interval has passed.
  void PlayDragSound();
  // A fish took the lure: it becomes the hooked fish and the fight starts from rest. The line's
  // pull is cleared, the slack clock (a slack line's time toward a thrown hook) starts anew, and the
  // line's geometry is started at the fish: the line out reaches at least from the tip to the fish,
  // the slack is measured to it, and the fish's last place clear of the boat is where it is.
  void StartFight(Fish& fish);
  // The hooked fish is landed (state 8) when it is close to the rod, out of the water and on a
  // tight line: length + lineOut < 2.0 / weight + 1.63 and slack < 0.005.
  void CheckLanding();

  float GetLineTest() const { return static_cast<float>(lineTest); }
  // lineTest x the give factor of the line type.
  float GetLineGive() const;
  // What the fight meter shows of the rod: the pull indicator (0..1), the drag setting (-4..4).
  float PullIndicator() const { return pullIndicator; }
  int32_t DragSetting() const { return (lineType - 2) * 2; }
  // The reel sound of this rod model.
  int32_t ReelSound() const { return model == POLE_MODEL_SPINNING ? POLE_SOUND_REEL_SPINNING : POLE_SOUND_REEL_CASTING; }

  TBTimer slackTimer{0xFFFFFFFFu, true};  // since the line went slack with a fish on
  TBTimer frameTimer{0xFFFFFFFFu, true};  // the rod's clock
  int32_t now = 0;
  int32_t lastNow = 0;
  Fish* hookedFish = nullptr;  // set by the strike, cleared by the fish
  int32_t lastDragSound = 0;   // ms
  bool slackFlag = false;      // the line is slack with a fish on
  bool reeling = false;        // the player reeled this frame
  Point3F tip{};
  Point3F nodes[POLE_NODES] = {};
  Point3F tipNode{};
  Point3F pull{};     // the line's pull on the hooked fish this frame
  float lineOut = 0.0f;
  float reelIn = 0.0f;  // reeled this frame
  float slack = 0.0f;   // lineOut less the straight distance (0 when tight)
  float tension = 0.0f;
  float tipToLure = 0.0f;
  float tipToBase = 0.0f;
  float rodAngle = 0.0f;  // radians
  int32_t aimPitch = 0;
  int32_t aimYaw = 0;
  int32_t lastAimPitch = 0;
  int32_t lastAimYaw = 0;
  uint32_t aimBits = 0;
  float strain = 0.0f;  // 40 or more: the line has broken
  float meter = 0.0f;   // the fight meter, 0..1

  // The hook-set gesture (read by the hooked fish).
  float pullValue = 0.0f;  // lb
  bool pullFlag = false;
  bool hookReady = false;
  bool tightPull = false;  // a pull made on a tight line since the fish took the lure
  float pullIndicator = 0.0f;  // 0..1
  float lastPitchOffset = 0.0f;

  int32_t surfaceCooldown[3] = {};  // passes left per surface event
  int32_t obstruction = 0;          // the boat in the hooked fish's way: 10 .. 20, else 0
  Point3F lastFree{};               // the hooked fish's last place clear of the boat
  Point3F rodRotation{};            // degrees
  float bend = 0.0f;                // 0..1 of the bend animation

 private:
  void ReelWithoutFish(float dt);
  void ReelWithFish();
  void KeepFishOutOfBoat();
  void SurfaceEvents();
  void ThrowHookCheck();
  Lure* CurrentLure() const;
  bool nodesReported_ = false;
  const Fish* lastFreeFish_ = nullptr;
};
