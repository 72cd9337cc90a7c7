/*
 * Runs one fish's frame and lifecycle. Update reads the fish's own clamped clock, fills the shared
 * FishFrame with this fish's lure, boat and depth data, then calls the behaviour hook, steps the
 * state machine and chooses an animation mode. FishFrame is overwritten by each fish's Update, so
 * the hooks must read it only during that fish's turn. The construction code shares one loaded
 * model among fish of the same name. Landing and losing a fish post a chat line to the online
 * session, if there is one.
 */
#include "game/sim/fish.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "facet/core/baframe.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/boat.h"
#include "game/sim/species.h"
#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "game/world/transient.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbstring.h"

namespace {

using namespace fishmath;

constexpr int32_t kHookSetWindow = 5000;   // ms, the hook-set countdown a reset gives
constexpr float kStartTailFrequency = 8.0f;
constexpr float kStartTailAmplitude = 0.5f;
// Land stops this sound when the pole's model is 0, and kReelSoundOther for any other model.
constexpr int kReelSound = 3105;           // rod model 0
constexpr int kReelSoundOther = 3104;

// Until the fish take an interest in the lure, a free fish only roams.
void RoamOnly(Fish& fish) {
  // Roam is reached only from idle, holding and cruising, so a fish in any other state is left as
  // it is.
  if (fish.state == FISH_IDLE || fish.state == FISH_HOLDING || fish.state == FISH_CRUISING) fish.Roam();
}
void NoStrike(Fish&) {}
void NoBreakLoose(Fish&, bool) {}

// These wrappers give the lake queries the plain signatures that FishLakeQueries stores.
float LakeWaterLevel() { return ObjectWaterLevel(); }
float LakeTerrainHeight(float x, float z) { return GetTerrainHeight(x, z); }

// The model the previous fish construction loaded: the next fish of the same name copies it. The
// fish that copy it share its animations, so it lives until the last of them goes.
struct SharedModel {
  std::string name;
  std::weak_ptr<Shape> shape;
};
// The weak_ptr keeps no model alive by itself, so lock() in TakeModel succeeds only while some
// fish still owns the shape.
SharedModel LastModel;

void StopFishSound(int id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Stop(id);
}

// FishStrikeEffect is cleared even when there is no lake scene or it has no effects list.
void DeleteAllEffects() {
  if (auto* scene = dynamic_cast<LakeScene*>(CurrentScene); scene != nullptr && scene->effects != nullptr) {
    scene->effects->DeleteObject(nullptr);
  }
  FishStrikeEffect = nullptr;
}

OnlineSession* CurrentSession() { return Online.Session != nullptr ? Online.Session() : nullptr; }

// The weight in whole pounds as the messages give it: at least 1.
int WholePounds(float weight) {
  // The weight is truncated and then raised to 1, so 0.7 gives 1 and 3.9 gives 3.
  const int w = static_cast<int>(weight);
  return w < 1 ? 1 : w;
}

// The format must take the player's name as %s and then the pounds as %d. Longer text is cut to
// 127 characters, and nothing is sent without a session and a chat hook.
void SendToAll(const char* format, float weight) {
  OnlineSession* session = CurrentSession();
  if (session == nullptr || Online.SendChat == nullptr) return;
  char text[128];
  std::snprintf(text, sizeof text, format, ThePlayer.GetName(), WholePounds(weight));
  Online.SendChat(session, 0, ONLINE_CHAT_GAME, text);
}

bool LureInWater() { return ThePlayer.lure != nullptr && ThePlayer.lure->lureOut != 0; }

}  // namespace

FishStep FishFrame{};
FishBehaviourSteps FishBehaviour{RoamOnly, NoStrike, NoBreakLoose};
float FishLargestPull = 0.0f;
int32_t FishCrowdLimit = 0;
FishLakeQueries FishLake{GetWaterDepth, LakeTerrainHeight, LakeWaterLevel};
TBRandom32 FishRandom;
float FishSwimForceScale = 1.0f;
float FishTurnValue = 50.0f;
int32_t FishWaterState = 0;

// Restores every module global to its initializer value for a new run. Clearing LastModel drops
// only the weak reference, so fish that still hold the shared model keep it.
void ResetFishModule() {
  FishRandom = TBRandom32{};
  FishFrame = FishStep{};
  FishBehaviour = FishBehaviourSteps{RoamOnly, NoStrike, NoBreakLoose};
  FishLargestPull = 0.0f;
  FishCrowdLimit = 0;
  FishLake = FishLakeQueries{GetWaterDepth, LakeTerrainHeight, LakeWaterLevel};
  FishSwimForceScale = 1.0f;
  FishTurnValue = 50.0f;
  FishWaterState = 0;
  FishDiveValue = 0.0f;
  // The effect went with its scene.
  FishStrikeEffect = nullptr;
  LastModel = SharedModel{};
  FishPopulationState = PopulationState{};
}

// ---- Construction and destruction ------------------------------------------------------------

namespace {

// The model of that name: the previous construction's while it lives, else read anew.
std::shared_ptr<Shape> TakeModel(const char* modelName) {
  // A null name gives a null model, and the constructor then skips CloneFrom.
  if (modelName == nullptr) return nullptr;
  if (std::shared_ptr<Shape> last = LastModel.shape.lock()) {
    // Names are compared without regard to case, so a differently cased path reuses the same
    // model.
    if (TBStrICmp(LastModel.name.c_str(), modelName) == 0) return last;
  }
  auto model = std::make_shared<Shape>();
  model->sharedRoot = true;  // every slot's sub-hierarchy hangs from the body's root
  // A failed load is only reported. The model is still remembered under this name and returned.
  if (!model->Load(modelName)) TBErrorMessage("Fish: cannot load %s", modelName);
  LastModel.name = modelName;
  LastModel.shape = model;
  return model;
}

}  // namespace

Fish::Fish(const char* modelName) : Object(nullptr) {
  TBAssert(shape == nullptr, "Object: NULL shape encountered!");
  LinkIntoList();
  model_ = TakeModel(modelName);
  if (shape != nullptr && model_ != nullptr && model_->clump != nullptr) shape->CloneFrom(*model_);
  // The fish starts inactive, and Reset sets active to 1.
  active = 0;
  flags &= ~OBJECT_ABOVE_SURFACE;
  flags |= OBJECT_MOVING;
  if (shape != nullptr) {
    shape->renderFunction = RenderClumpAtomicsSorted;
    shape->CreateSubHierarchy(FISH_SLOT_BLEND);
  }
  flags |= OBJECT_BAND_PART_ALPHA | OBJECT_MOVING;
  if (shape != nullptr && shape->clump != nullptr) PrepareGeometry();
  if (flags & OBJECT_BAND_PREPARED) flags |= OBJECT_BAND_REFRESH | OBJECT_BAND_FORCE;
}

Fish::~Fish() {
  delete lowDetail;
  lowDetail = nullptr;
  // The shape goes before the model it was copied from.
  delete shape;
  shape = nullptr;
  model_.reset();
  // When this fish held the last reference, the remembered name is cleared as well.
  if (LastModel.shape.expired()) LastModel = SharedModel{};
  LinkList<Fish>::Unlink();
}

void Fish::LinkIntoList() { LinkList<Fish>::Link(this); }

// ---- Reset and the clock ---------------------------------------------------------------------

namespace {

// Distance of a node from its parent node; 0, reported, when the model lacks it.
float BoneLength(Shape* shape, int32_t node) {
  Frame* frame = shape != nullptr && shape->clump != nullptr ? shape->GetNodeFrame(node) : nullptr;
  if (frame == nullptr) {
    TBErrorMessage("Fish::Reset: the model has no bone %d", static_cast<int>(node));
    return 0.0f;
  }
  const V3d& p = frame->modelling.pos;
  return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

}  // namespace

void Fish::Reset() {
  // The fish stays where it was: only its behaviour starts afresh.
  const Point3F at = position;
  // Only the FishRecord part is overwritten with defaults, so the object's shape and links
  // survive.
  static_cast<FishRecord&>(*this) = FishRecord{};
  position = at;
  active = 1;
  clock.Elapsed(1);
  // Countdowns take their duration as their limit.
  hookSetTimer.limit = kHookSetWindow;
  hookSetTimer.Elapsed(1);
  burstTimer.limit = 0;
  schoolTimer.limit = 0;
  lastClock = clock.Elapsed(0);
  // The time limit is 15 + RandomInt(15) seconds, stored in ms.
  timeLimit = (RandomInt(15) + 15) * 1000;
  swimForce = 10.0f * FishSwimForceScale;
  tailFrequency = kStartTailFrequency;
  tailAmplitude = kStartTailAmplitude;
  // Each sign is a coin flip, with values under 5 out of 10 giving +1.
  swimSign = RandomInt(10) < 5 ? 1.0f : -1.0f;
  tailSign = RandomInt(10) < 5 ? 1.0f : -1.0f;
  // A RandomFloat of 0.25 gives a sway of 0.5.
  sway = 1.0f - 2.0f * RandomFloat();
  // The node is applied before the bone lengths are read from the model.
  ApplyNode();
  boneLength[FISH_BONE_TAIL] = BoneLength(shape, FISH_NODE_TAIL);
  boneLength[FISH_BONE_BEND] = BoneLength(shape, FISH_NODE_BEND);
  boneLength[FISH_BONE_SECOND_BEND] = BoneLength(shape, FISH_NODE_SECOND_BEND);
  animationMode = currentAnimationMode = FISH_ANIM_SLOW;
  // The tail starts at a random phase, scaled by the second bend's bone length.
  tailTime = RandomFloat() * boneLength[FISH_BONE_SECOND_BEND] * 0.1f;
  animationRunning_ = true;
}

void Fish::StepClock() {
  const uint32_t now = clock.Elapsed(0);
  // The unsigned difference survives the clock wrapping. The clamp then keeps every step between
  // 10 and 100 ms, so a 250 ms stall counts as 100 ms and frameTime becomes 0.1 s.
  int32_t ms = static_cast<int32_t>(now - lastClock);
  if (ms < 10) ms = 10;
  if (ms > 100) ms = 100;
  lastClock = now;
  timeInState += ms;
  secondElapsed += ms;
  frameTime = static_cast<float>(ms) * 0.001f;
}

// ---- The step --------------------------------------------------------------------------------

namespace {

// Recomputes the whole shared step for this fish. With no lure or boat, their positions fall back
// to the fish's own, which gives distances of 0.
void FillStep(Fish& fish) {
  FishStep& s = FishFrame;
  s = FishStep{};
  s.position = fish.position;
  s.rotation = fish.current;
  const float p = fish.current.x / kDegrees;
  const float h = fish.current.y / kDegrees;
  // A pitch and heading of 0 give (0, 0, 1), and a positive pitch tilts the vector downward.
  s.forward = {std::sin(h) * std::cos(p), -std::sin(p), std::cos(h) * std::cos(p)};
  s.lurePosition = ThePlayer.lure != nullptr ? ThePlayer.lure->position : fish.position;
  s.toLure = {s.lurePosition.x - fish.position.x, s.lurePosition.y - fish.position.y,
              s.lurePosition.z - fish.position.z};
  s.lureDistance = Length(s.toLure);
  s.lureHorizontalDistance = std::sqrt(s.toLure.x * s.toLure.x + s.toLure.z * s.toLure.z);
  s.lureHeading = HeadingOf(s.toLure.x, s.toLure.z);
  const Point3F boat = ThePlayer.boat != nullptr ? ThePlayer.boat->position : fish.position;
  s.toBoat = {boat.x - fish.position.x, boat.y - fish.position.y, boat.z - fish.position.z};
  s.boatDistance = Length(s.toBoat);
  s.boatHorizontalDistance = std::sqrt(s.toBoat.x * s.toBoat.x + s.toBoat.z * s.toBoat.z);
  s.boatHeading = HeadingOf(s.toBoat.x, s.toBoat.z);
  s.waterDepth = FishLake.WaterDepth(fish.position);
  s.lureWaterDepth = FishLake.WaterDepth(s.lurePosition);
  s.waterLevel = FishLake.WaterLevel();
  // Also writes the fish's depth, measured from the water level down to its bottom value.
  fish.depth = s.waterLevel - fish.bottom;
}

}  // namespace

// The dt argument is ignored: all timing comes from StepClock.
void Fish::Update(float) {
  StepClock();
  FillStep(*this);
  if (state != FISH_LANDED) FishBehaviour.UpdateBehaviour(*this);
  Pole* pole = ThePlayer.pole;

  switch (state) {
    case FISH_NEW:
      state = FISH_IDLE;
      nextState = -1;
      timeInState = 0;
      timeLimit = (RandomInt(15) + 15) * 1000;
      animationCounter = 0;
      break;
    case FISH_IDLE:
      // From idle, only holding, following, striking and cruising are taken up. Any other
      // requested state leaves the fish idle without wandering.
      if (nextState == -1 || nextState == FISH_IDLE) {
        Wander();
      } else if (nextState == FISH_HOLDING || nextState == FISH_FOLLOWING || nextState == FISH_STRIKING ||
                 nextState == FISH_CRUISING) {
        state = nextState;
        timeInState = 0;
        animationCounter = 0;
        // A cruise that starts from rest gets a random heading between -180 and 180 degrees.
        if (state == FISH_CRUISING && thrust == 0.0f) SetHeading(0.1875f, 0.0f, (1.0f - 2.0f * RandomFloat()) * 180.0f);
      }
      break;
    case FISH_HOLDING:
      if (nextState != -1 && nextState != state) {
        state = nextState;
        timeInState = 0;
        if (state == FISH_CRUISING && thrust == 0.0f) SwimToward(0.1875f, {});
      } else if (sway * swimSign <= 0.0f) {
        // Holding settles at the turn of the sway: stopped, it goes back to idling at its spot.
        SwimToward(0.0f, {});
        if (speed <= 0.05f) {
          nextState = -1;
          timeInState = 0;
          animationCounter = 0;
          state = FISH_IDLE;
        }
      }
      break;
    case FISH_CRUISING:
      if (nextState != -1 && nextState != state) {
        state = nextState;
        timeInState = 0;
      }
      break;
    // Setting fishTickFlag enables AvoidCollisions further down this frame.
    case FISH_FOLLOWING:
    case FISH_STRIKING:
    case FISH_HOOKED:
      FishPopulationState.fishTickFlag = true;
      if (!LureInWater()) {
        nextState = FISH_CRUISING;
        mode = FISH_MODE_NONE;
        // Adding 180 to the heading toward the boat sends the fish away from the boat.
        SetHeading((RandomFloat() * 0.3f + 0.1f) * 1.25f, 0.0f, FishFrame.boatHeading + 180.0f);
      }
      if (nextState != -1 && nextState != state) {
        state = nextState;
        timeInState = 0;
      }
      // A fish that the pole still holds but that is no longer hooked flees. It is reported lost
      // unless its requested state already made it escaped this frame.
      if (state != FISH_HOOKED && pole != nullptr && pole->hookedFish == this && state != FISH_PASSIVE &&
          state != FISH_LANDED) {
        if (state != FISH_ESCAPED) ReportLost();
        StartFlee();
        pole->hookedFish = nullptr;
        state = nextState = FISH_ESCAPED;
        mode = FISH_MODE_NONE;
      }
      break;
    // Escaped lasts one frame. It becomes a frightened cruise with interest -500, half the base
    // attraction radius and a limit of 20 to 40 s.
    case FISH_ESCAPED:
      state = nextState = FISH_CRUISING;
      interest = -500.0f;
      mode = FISH_MODE_FRIGHTENED;
      attractionRadius = baseAttractionRadius * 0.5f;
      SetHeading((RandomFloat() + 1.0f) * 0.3f * 1.25f, 0.0f, FishFrame.boatHeading + 180.0f);
      timeInState = 0;
      timeLimit = RandomInt(20000) + 20000;
      break;
    case FISH_PASSIVE:
      break;
    case FISH_LANDED:
      // Land sets the state to idle, so it runs only once for each landing.
      Land();
      break;
    default:
      break;
  }

  if (state == FISH_PASSIVE || state == FISH_LANDED) {
    ApplyNode();
    animationMode = FISH_ANIM_FAST;
    Animate();
  } else if (state == FISH_IDLE || state == FISH_NEW) {
    UpdateTailBeat();
    ApplyNode();
    animationMode = FISH_ANIM_SLOW;
    Animate();
  } else {
    if (mode != FISH_MODE_CLEAR_OBSTACLE) AvoidOtherFish();
    if (FishPopulationState.fishTickFlag) AvoidCollisions();
    if (mode == FISH_MODE_CLEAR_OBSTACLE && timeInState > timeLimit) mode = FISH_MODE_NONE;
    AvoidShallows();
    UpdateFight();
    UpdateTailBeat();
    UpdateSwimPose();
    // The rod animates a hooked fish in its line step.
    if (state == FISH_HOOKED) return;
    ApplyNode();
    // While animationHold is set, the previous animation mode is kept.
    if (animationHold) {
    } else if (bodyBend || burstTimer.Remaining(0) > 0) {
      animationMode = FISH_ANIM_FAST;
    } else if (tailAmplitude == 0.0f && std::fabs(bendTime - boneLength[FISH_BONE_BEND] * 0.5f) <= 0.01f) {
      animationMode = FISH_ANIM_SLOW;
    } else {
      animationMode = FISH_ANIM_TURNING;
    }
    Animate();
  }
}

void Fish::Land() {
  Pole* pole = ThePlayer.pole;
  // The reel sound stopped matches the pole's model, as with the constants at the top.
  StopFishSound(pole != nullptr && pole->model != 0 ? kReelSoundOther : kReelSound);
  StopFishSounds();
  DeleteAllEffects();
  SendToAll("%s caught a %d pound fish!", weight);
  if (Screens.RunFishCaught != nullptr) Screens.RunFishCaught(this);
  // The sounds and effects are cleared again after the caught screen's hook has returned.
  StopFishSounds();
  DeleteAllEffects();
  state = FISH_IDLE;
  // Booked: the fish leaves the lake (the population may place it again later as a new fish), so
  // that the same catch cannot be hooked and booked again at once.
  active = 0;
  if (pole != nullptr && pole->hookedFish == this) pole->hookedFish = nullptr;
}

void Fish::StartFlee() {
  attractionRadius = baseAttractionRadius;
  hookSet = 0;
  state = nextState = FISH_CRUISING;
  mode = FISH_MODE_FRIGHTENED;
  SwimToward(0.375f, {});
  timeInState = 0;
  // Unlike an escape, a flee keeps the full base attraction radius and draws a limit of up to 20
  // s.
  timeLimit = RandomInt(20000);
}

void Fish::ReportLost() { SendToAll("%s lost a %d pound fish!", weight); }

// ---- Small routines --------------------------------------------------------------------------

// The fish code's whole-number value added to every stamina: 250, a quarter of the smallest base
// draw, so that even a small fish fights for a few seconds before it tires.
static constexpr float kStaminaBonus = 250.0f;

void Fish::InitStamina() {
  // For a 4 lb fish of texture family 0 with a draw of 200: sqrt(0.16) × 2000 = 800, t is 1200,
  // and adding 250 gives a stamina of 2250. Other families draw t from 750 upward.
  const float t = textureFamily == 0 ? static_cast<float>(RandomInt(500) + 1000) : static_cast<float>(RandomInt(500) + 750);
  stamina = baseStamina = std::sqrt(weight * 0.04f) * 2000.0f + t + kStaminaBonus;
  recoveryFactor = 1.0f;
}

float GetLakeDepthReference() {
  const float value = TheLake != nullptr ? TheLake->unusedFloat : 20.0f;
  // Values of 3 or less, or above 20, fall back to 20: a value of 2.5 gives 20, 12 gives 12, and
  // 25 gives 20.
  return value <= 3.0f || value > 20.0f ? 20.0f : value;
}

void DrawTurnSign() { FishTurnValue = FishRandom.Random(2) != 0 ? 50.0f : -50.0f; }

// The fish code's offset of a spinner's rotation about x, degrees: a spinner hangs a quarter turn
// off the fish's pitch so that its blade shows beside the jaw.
static constexpr float kSpinnerOffset = 90.0f;

// The mouth is the model box's front extent, box[2], shifted up or down by texture family and
// carried through the shape's matrix. Without a matrix, the mouth is the fish's position.
Point3F* Fish::GetMouthPoint(Point3F* out, Point3F* rotationOut, const Lure* lure) {
  ApplyNode();
  const float* box = shape != nullptr ? shape->box : nullptr;
  const float front = box != nullptr ? box[2] : 0.0f;
  const float offset = textureFamily == 0 ? -0.005f : textureFamily == 4 ? 0.025f : 0.0f;
  const V3d local{0.0f, offset, front};
  const Matrix* m = shape != nullptr ? shape->GetMatrix() : nullptr;
  if (m != nullptr) {
    *out = {local.x * m->right.x + local.y * m->up.x + local.z * m->at.x + m->pos.x,
            local.x * m->right.y + local.y * m->up.y + local.z * m->at.y + m->pos.y,
            local.x * m->right.z + local.y * m->up.z + local.z * m->at.z + m->pos.z};
  } else {
    *out = position;
  }
  if (lure != nullptr && rotationOut != nullptr) {
    *rotationOut = current;
    // Lure class 0, or class 1 on a fish over 2 lb other than ids 9 and 10, yaws by FishTurnValue
    // and rolls 90 degrees toward its sign. Other lures outside class 5's branch keep the fish's
    // rotation.
    if ((weight > 2.0f && lure->lureClass == 1 && lure->lureId != 9 && lure->lureId != 10) || lure->lureClass == 0) {
      rotationOut->y += FishTurnValue;
      rotationOut->z = FishTurnValue > 0.0f ? 90.0f : -90.0f;
    } else if (lure->lureClass == 5 && lure->lureId != 34 && lure->lureId != 35) {
      rotationOut->x += kSpinnerOffset;
      rotationOut->y += 45.0f;
      rotationOut->z += 90.0f;
    }
  }
  return out;
}
