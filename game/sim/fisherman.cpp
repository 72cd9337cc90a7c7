/*
 * Runs the angler figure: loading its model, the reel and their custom skins, then a per-frame
 * state machine for casting and fishing. Update first seats and turns the figure, then runs the
 * handler for the current action (Idle, WindUp, Flight, LureOut or AtWheel), then EndByPlayer, and
 * finally UpdateReel, which places the reel at the hand pose of that frame. Animation times are
 * stored in animationTimes_ even when the model has no matching hierarchy, so timing-driven steps
 * still advance. Mouse buttons that end a cast are zeroed in TBEvents once used, so later steps in
 * the same frame do not act on them again.
 */
#include "game/sim/fisherman.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "facet/core/baimage.h"
#include "facet/plugin/rphanim.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/enginestate.h"
#include "game/world/gamepad.h"
#include "game/world/gamesound.h"
#include "game/world/lakescene.h"
#include "game/world/marker.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbsound.h"

// Set while the pad stick is off centre. On the first frame back at centre the stick offsets are
// applied once more, which recentres the rod, and the mouse delta is added on that same frame.
bool FishermanStickActive = false;

// Indexed by pole model, clamped to 0..2. Each row gives a reel model and two texture names, each
// with a custom bitmap; rows 1 and 2 are the same.
const ReelRow kReelTable[3] = {
    {"models\\SpinReel.dff", "SpinSheet", "Custom Spin Reel.bmp", "PoleBase", "Custom Spin Rod Handle.bmp"},
    {"models\\CastReel.dff", "CastSheet", "Custom Cast Reel.bmp", "PoleBase", "Custom Cast Rod Handle.bmp"},
    {"models\\CastReel.dff", "CastSheet", "Custom Cast Reel.bmp", "PoleBase", "Custom Cast Rod Handle.bmp"},
};

namespace {

// Degrees in one radian, used to turn atan2 results into headings.
constexpr float kAnglerDegrees = 57.295776f;
// How far the figure is lowered while seated at the wheel.
constexpr float kAnglerWheelDrop = 0.374f;
constexpr float kAnglerPitchLimit = 30.0f;
constexpr float kAnglerYawLimit = 45.0f;
constexpr float kAnglerMouseTurn = 0.2f;  // degrees a pixel
// Pitch added on top of the player's offset whenever the rod is being aimed.
constexpr float kAnglerRodTilt = 20.0f;
// The animations' lengths when the model carries none: idle, long, middle and short cast,
// retrieve, seated.
constexpr float kAnglerDefaultDurations[6] = {1.0f, 1.5f, 1.2f, 0.9f, 1.0f, 1.0f};

// Wraps into [-180, 180]: 370 gives 10 and -190 gives 170, while 540 gives exactly 180.
float AnglerNormalised(float degrees) {
  degrees -= 360.0f * std::trunc(degrees / 360.0f);
  if (degrees > 180.0f) degrees -= 360.0f;
  if (degrees < -180.0f) degrees += 360.0f;
  return degrees;
}

Camera* AnglerSceneCamera() { return CurrentScene != nullptr ? CurrentScene->camera : nullptr; }

void AnglerSetCameraMode(int32_t mode) {
  if (Camera* camera = AnglerSceneCamera()) camera->mode = mode;
}

void AnglerStopSound(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Stop(id);
}
void AnglerPlaySound(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Play(id, 0, 0, 0, -1, 0);
}

// With no pole in hand, the reel sound follows the selected pole's info, so stopping works before
// a pole exists.
int32_t AnglerReelSoundOf() {
  const int32_t model = ThePlayer.pole != nullptr ? ThePlayer.pole->model : CurrentPoleInfo().model;
  return model == POLE_MODEL_SPINNING ? POLE_SOUND_REEL_SPINNING : POLE_SOUND_REEL_CASTING;
}

void AnglerControlsFishing() {
  if (Screens.SetSimControlsFishingMode != nullptr) Screens.SetSimControlsFishingMode();
}

void AnglerResetLure() {
  if (ThePlayer.lure != nullptr) ThePlayer.lure->Reset();
}

// The seat in the boat's own axes into the world.
Point3F AnglerOnBoat(const Boat& boat, const Point3F& p) {
  // The point is a row vector times the boat matrix: rows 0 to 2 rotate, and row 3 adds the
  // translation.
  const float(*m)[4] = boat.matrix;
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0], p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

Point3F AnglerBoatRotation(const Boat& boat) { return boat.shape != nullptr ? boat.shape->rotation : boat.rotation; }

// Also true when there is no lure, which keeps EndByPlayer from acting.
bool AnglerLureOutOfWater() { return ThePlayer.lure == nullptr || ThePlayer.lure->lureOut == 0; }

// "Fisherman" of "./models/Fisherman.dff".
std::string AnglerTextureNameOf(const char* modelName) {
  std::string name = modelName;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

// Truncates to outSize - 1 characters and always terminates.
void AnglerCopy(char* out, int outSize, const std::string& text) {
  if (out == nullptr || outSize <= 0) return;
  std::snprintf(out, static_cast<size_t>(outSize), "%s", text.c_str());
}

// Bits a pixel of the image file: a bitmap's from its header (the reader widens 16-bit pixels to
// 32), any other image's from what was read.
int32_t AnglerFileDepth(const char* name, const Image& image) {
  TBFile file;
  uint8_t header[30] = {};
  if (!file.Open(name, "rb")) return image.depth;
  const uint32_t got = file.Read(header, sizeof header);
  file.Close();
  return BitmapHeaderBits(header, got, image.depth);
}

}  // namespace

// The DIB header size is little-endian at offset 14. A 12-byte core header keeps its bit count at
// offset 24; larger headers keep it at offset 28, which needs 30 bytes read.
int32_t BitmapHeaderBits(const uint8_t* bytes, uint32_t size, int32_t fallback) {
  if (bytes == nullptr || size < 26 || bytes[0] != 'B' || bytes[1] != 'M') return fallback;
  const uint32_t infoSize = bytes[14] | (bytes[15] << 8) | (bytes[16] << 16) | (static_cast<uint32_t>(bytes[17]) << 24);
  if (infoSize == 12) return bytes[24] | (bytes[25] << 8);
  if (size < 30) return fallback;
  return bytes[28] | (bytes[29] << 8);
}

// Returns -1 for no texture name or no default bitmap (out keeps the name as given), 1 when no
// custom file exists (out is the default), 2 when the custom image can't be read or has under 24
// bits, 3 when the default can't be read or the sizes differ, and 0 when the custom file is used.
// Only the last extension after the last slash is replaced: "a.b/c" becomes "a.b/c.bmp".
int ResolveCustomTexture(char* out, int outSize, const char* texture, const char* custom) {
  if (texture == nullptr) return -1;
  AnglerCopy(out, outSize, texture);
  std::string defaultFile = texture;
  const size_t dot = defaultFile.rfind('.');
  const size_t slash = defaultFile.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) defaultFile.resize(dot);
  defaultFile += ".bmp";
  if (!TBFileExists(defaultFile.c_str(), false)) return -1;
  AnglerCopy(out, outSize, defaultFile);
  if (custom == nullptr || !TBFileExists(custom, false)) return 1;

  // The images are read from the names as they stand, not through the image search path.
  const std::string path = baimage_GetPath() != nullptr ? baimage_GetPath() : "";
  // The search path is cleared for the two reads and then put back.
  baimage_SetPath("");
  Image* customImage = baimage_Read(custom);
  // The default is read only when the custom image was read.
  Image* defaultImage = customImage != nullptr ? baimage_Read(defaultFile.c_str()) : nullptr;
  baimage_SetPath(path.c_str());
  int result = 0;
  if (customImage == nullptr || AnglerFileDepth(custom, *customImage) < 24) {
    result = 2;
  } else if (defaultImage == nullptr || defaultImage->width != customImage->width ||
             defaultImage->height != customImage->height) {
    result = 3;
  }
  // Both images are destroyed on every path; only the chosen name stays in out.
  if (customImage != nullptr) baimage_Destroy(customImage);
  if (defaultImage != nullptr) baimage_Destroy(defaultImage);
  if (result == 0) AnglerCopy(out, outSize, custom);
  return result;
}

// ---- Construction ----------------------------------------------------------------------------

Fisherman::Fisherman(bool woman) : Object(nullptr) {
  const char* modelName = woman ? kFisherwomanModel : kFishermanModel;
  if (shape != nullptr) {
    shape->sharedRoot = true;  // every animation slot moves the whole figure
    shape->Load(modelName);
  }
  // The lake start is only a first position; a boat seat replaces it just below.
  if (const auto* lake = dynamic_cast<const LakeScene*>(CurrentScene)) {
    const Point3F start = lake->startPosition;
    position = {start.x + kAnglerStartOffset.x, start.y + kAnglerStartOffset.y, start.z + kAnglerStartOffset.z};
  }
  // SetReel needs rodModel already set from the pole info, and it stores the model again itself.
  rodModel = CurrentPoleInfo().model;
  SetReel(rodModel);
  if (const Boat* boat = ThePlayer.boat) {
    position = AnglerOnBoat(*boat, seatOffset);
    rotation = AnglerBoatRotation(*boat);
  }
  // The scale is forced to one and flagged, so the next frame update applies it.
  if (shape != nullptr) {
    shape->scale = {1.0f, 1.0f, 1.0f};
    shape->pending |= NODE_SCALE_PENDING;
  }
  PlaceShape(position, rotation);
  if (shape != nullptr) shape->UpdateFrame();

  // The custom skin.
  if (!EngineRunning()) return;
  const std::string texture = AnglerTextureNameOf(modelName);
  const std::string custom = "Custom " + texture + ".bmp";
  // Whatever the result code, file holds a loadable name: the texture name, the default bitmap or
  // the custom one.
  char file[260];
  ResolveCustomTexture(file, sizeof file, texture.c_str(), custom.c_str());
  if (shape != nullptr) shape->LoadTextureImage(file, texture.c_str());
}

Fisherman::~Fisherman() {
  delete reelShape;
  reelShape = nullptr;
}

// The old reel is deleted before the new one is built, so exactly one reel shape is owned at a
// time.
void Fisherman::SetReel(int32_t model) {
  delete reelShape;
  reelShape = nullptr;
  // Models outside 0..2 use the nearest row, while rodModel keeps the unclamped value.
  const int32_t row = std::clamp(model, 0, 2);
  reelShape = new Shape(kReelTable[row].model);
  rodModel = model;
  // Textures and images belong to the running engine.
  if (!EngineRunning()) return;
  char file[260];
  ResolveCustomTexture(file, sizeof file, kReelTable[row].texture1, kReelTable[row].custom1);
  reelShape->LoadTextureImage(file, kReelTable[row].texture1);
  ResolveCustomTexture(file, sizeof file, kReelTable[row].texture2, kReelTable[row].custom2);
  reelShape->LoadTextureImage(file, kReelTable[row].texture2);
}

// ---- The animations: kept here as times, posed on the model when it has them ------------------

float Fisherman::AnimationDuration(int32_t slot) const {
  // A model duration is used only when it is positive; otherwise the built-in table gives one.
  if (shape != nullptr && slot < shape->animationCount && shape->animations[slot] != nullptr &&
      shape->animations[slot]->duration > 0.0f) {
    return shape->animations[slot]->duration;
  }
  return kAnglerDefaultDurations[std::clamp(slot, 0, 5)];
}

float Fisherman::AnimationTime(int32_t slot) const { return animationTimes_[std::clamp(slot, 0, 5)]; }

// The time is stored before the model checks, so AnimationTime keeps counting for slots the model
// lacks.
void Fisherman::PoseAnimation(int32_t slot, float time) {
  animationTimes_[std::clamp(slot, 0, 5)] = time;
  if (shape == nullptr || slot >= shape->animationCount) return;
  AnimHierarchy* h = shape->hierarchies[slot];
  if (h == nullptr || shape->animations[slot] == nullptr) return;
  rphanim_HierarchySetCurrentAnimTime(h, time);
  rphanim_HierarchyUpdateMatrices(h);
}

// Wraps once: with d = 1, t = 1.3 becomes 0.3, but t = 2.5 restarts at 0.
void Fisherman::AdvanceAnimation(int32_t slot, float dt) {
  const float d = AnimationDuration(slot);
  float t = AnimationTime(slot) + dt;
  if (t >= d) t = t - d > d ? 0.0f : t - d;
  if (t < 0.0f) t = 0.0f;
  PoseAnimation(slot, t);
}

// ---- The frame step --------------------------------------------------------------------------

bool Fisherman::MouseFree() const { return TBEvents.captureHolder == nullptr; }

// Exclamations are picked on the first frame after the action turns idle, since previousAction
// still holds the old action here.
void Fisherman::Update(float dt) {
  if (action != previousAction && action == FISHERMAN_IDLE) PickExclamations();
  frameTime = dt;
  previousAction = action;
  UpdatePlacement();
  switch (action) {
    case FISHERMAN_IDLE:
      Idle();
      break;
    case FISHERMAN_CAST_STARTING:
      WindUp(dt);
      break;
    case FISHERMAN_CAST_FLYING:
      Flight(dt);
      break;
    case FISHERMAN_LURE_OUT:
      LureOut(dt);
      break;
    case FISHERMAN_AT_WHEEL:
      AtWheel();
      break;
    default:
      break;
  }
  EndByPlayer();
  UpdateReel(dt);
}

// The idle pose is set every frame, and a big motor sends the figure to the wheel before any cast
// input is read.
void Fisherman::Idle() {
  PoseAnimation(FISHERMAN_ANIM_IDLE, 0.0f);
  if (ThePlayer.boat != nullptr && ThePlayer.boat->bigMotor == BOAT_BIG_MOTOR) {
    AnglerSetCameraMode(CAMERA_DRIVING);
    action = FISHERMAN_AT_WHEEL;
    return;
  }
  const bool press = (TBEvents.current.buttons[TBBUTTON_LEFT] & TBBUTTON_PRESSED) != 0 ||
                     TBEvents.current.keyCode == PAD_CODE_CAST;
  const auto* lake = dynamic_cast<const LakeScene*>(CurrentScene);
  const bool blocked = lake != nullptr && lake->tripEnded;
  if (!press || !MouseFree() || blocked) return;
  if (Screens.SetSimControlsFightMode != nullptr) Screens.SetSimControlsFightMode();
  action = FISHERMAN_CAST_STARTING;
  // With no marker the distance is 0, so a short cast is chosen.
  const float d = ThePlayer.marker != nullptr ? ThePlayer.marker->boatDistance : 0.0f;
  if (d < kMiddleCastDistance) {
    castAnimation = FISHERMAN_ANIM_SHORT_CAST;
    castKind = CAST_SHORT;
  } else if (d < kLongCastDistance) {
    castAnimation = FISHERMAN_ANIM_MIDDLE_CAST;
    castKind = CAST_MIDDLE;
  } else {
    castAnimation = FISHERMAN_ANIM_LONG_CAST;
    castKind = CAST_LONG;
  }
  PoseAnimation(castAnimation, 0.0f);
  AnglerSetCameraMode(CAMERA_FISHING_START);
}

// The lure is released at one third of the cast animation: a 0.9 s short cast lets go at 0.3 s.
void Fisherman::WindUp(float dt) {
  // A negative dt winds back.
  const float t = std::max(AnimationTime(castAnimation) + dt, 0.0f);
  PoseAnimation(castAnimation, t);
  if (t <= AnimationDuration(castAnimation) / 3.0f) return;
  action = FISHERMAN_CAST_FLYING;
  if (ThePlayer.lure != nullptr) ThePlayer.lure->Cast();
  if (castKind == CAST_MIDDLE) AnglerPlaySound(FISHERMAN_SOUND_MIDDLE_CAST);
  if (castKind == CAST_LONG) AnglerPlaySound(FISHERMAN_SOUND_LONG_CAST);
}

void Fisherman::Flight(float dt) {
  const float t = AnimationTime(castAnimation) + dt;
  const float d = AnimationDuration(castAnimation);
  // The camera follows the lure after a fifth of the cast.
  if (t > 0.2f * d) AnglerSetCameraMode(CAMERA_LURE);
  if (t < d) {
    PoseAnimation(castAnimation, t);
  } else {
    // The retrieve starts where the cast's length lands in its own loop: a 1.5 s cast over a 1.0 s
    // retrieve starts at 0.5.
    PoseAnimation(FISHERMAN_ANIM_RETRIEVE, std::fmod(d, AnimationDuration(FISHERMAN_ANIM_RETRIEVE)));
    action = FISHERMAN_LURE_OUT;
    ThePlayer.PlayEventHint(0);
  }
  if ((TBEvents.current.buttons[TBBUTTON_RIGHT] & TBBUTTON_PRESSED) == 0) return;
  // The right button is cleared even when the mouse is captured, so EndByPlayer later this frame
  // does not see it.
  TBEvents.current.buttons[TBBUTTON_RIGHT] = 0;
  if (!MouseFree()) return;
  AnglerControlsFishing();
  AnglerResetLure();
  action = FISHERMAN_IDLE;
  reeling = false;
  AnglerStopSound(AnglerReelSoundOf());
}

void Fisherman::EndCast(bool stopReel) {
  if (stopReel) AnglerStopSound(AnglerReelSoundOf());
  AnglerResetLure();
  action = FISHERMAN_IDLE;
  reeling = false;
  AnglerSetCameraMode(CAMERA_FISHING_START);
  AnglerControlsFishing();
}

// With no fish hooked, the cast ends once the camera no longer reports a lure out.
void Fisherman::LureOut(float dt) {
  AdvanceAnimation(FISHERMAN_ANIM_RETRIEVE, dt);
  const Pole* pole = ThePlayer.pole;
  const Fish* fish = pole != nullptr ? pole->hookedFish : nullptr;
  if (fish == nullptr) {
    const Camera* camera = AnglerSceneCamera();
    if (camera == nullptr || !camera->lureOut) EndCast(true);
    return;
  }
  // A snapped line and a landed fish both end the cast; only a snap plays the sound and the
  // lost-fish message.
  const bool broken = pole->strain > kStrainBroken;
  if (!broken && fish->state != FISH_LANDED) return;
  AnglerStopSound(AnglerReelSoundOf());
  if (broken) {
    AnglerPlaySound(POLE_SOUND_SNAP);
    const bool allOut = pole->lineOut >= kLineLimit;
    ShowLostFishMessage(allOut ? "The fish took all your line! You lost a %d lb %s!"
                               : "Your line broke! You lost a %d lb %s!",
                        *fish);
    // The exclamation plays only when no event hint was played.
    if (!ThePlayer.PlayEventHint(allOut ? 2 : 3)) PlayExclamation(EXCLAIM_LOST_FISH);
  }
  EndCast(false);
}

void Fisherman::AtWheel() {
  // UpdatePlacement has already seated the figure this frame; this moves it down to the wheel
  // height.
  PlaceShape({position.x, position.y - kAnglerWheelDrop, position.z}, shape != nullptr ? shape->rotation : rotation);
  if (shape != nullptr) shape->UpdateFrame();
  // Switching to the trolling motor hands control back to casting.
  if (ThePlayer.boat != nullptr && ThePlayer.boat->bigMotor == BOAT_TROLLING_MOTOR) {
    AnglerSetCameraMode(CAMERA_FISHING_START);
    action = FISHERMAN_IDLE;
    reeling = false;
    PoseAnimation(FISHERMAN_ANIM_IDLE, AnimationDuration(FISHERMAN_ANIM_IDLE));
  } else {
    PoseAnimation(FISHERMAN_ANIM_SEATED, AnimationDuration(FISHERMAN_ANIM_SEATED));
  }
}

void Fisherman::EndByPlayer() {
  const bool chatHolds = (Online.ChatHasCapture != nullptr && Online.ChatHasCapture()) ||
                         (Online.ChatIsMouseOver != nullptr && Online.ChatIsMouseOver());
  // Nothing is ended while the lure is out of the water, the figure is idle or the chat holds the
  // mouse.
  if (!AnglerLureOutOfWater() && action != FISHERMAN_IDLE && !chatHolds) {
    const Pole* pole = ThePlayer.pole;
    const bool hooked = pole != nullptr && pole->hookedFish != nullptr;
    const bool rightPressed = (TBEvents.current.buttons[TBBUTTON_RIGHT] & TBBUTTON_PRESSED) != 0;
    // A cut-line request ends the cast unconditionally. A right click ends it when no fish is on,
    // or else only when RunCutLine agrees.
    const bool end = cutLineRequest ||
                     (rightPressed && (!hooked || (Screens.RunCutLine != nullptr && Screens.RunCutLine())));
    if (end) {
      TBEvents.current.buttons[TBBUTTON_RIGHT] = 0;
      AnglerControlsFishing();
      AnglerResetLure();
      reeling = false;
      action = FISHERMAN_IDLE;
      AnglerSetCameraMode(CAMERA_FISHING_START);
      AnglerStopSound(AnglerReelSoundOf());
    } else if (action == FISHERMAN_LURE_OUT) {
      reeling = (TBEvents.current.buttons[TBBUTTON_LEFT] & TBBUTTON_DOWN) != 0;
    }
  }
  // A request made while no lure was out does not cut the next cast.
  cutLineRequest = false;
}

// ---- Placement and the reel ------------------------------------------------------------------

void Fisherman::UpdatePlacement() {
  const Boat* boat = ThePlayer.boat;
  if (boat != nullptr) position = AnglerOnBoat(*boat, seatOffset);
  const Camera* camera = AnglerSceneCamera();
  const int32_t mode = camera != nullptr ? camera->mode : -1;
  // In other camera modes the figure simply takes the boat's rotation.
  if (mode != CAMERA_FISHING_START) {
    if (boat != nullptr) rotation = AnglerBoatRotation(*boat);
  } else {
    const Point3F boatRotation = boat != nullptr ? AnglerBoatRotation(*boat) : rotation;
    float wanted = rotation.y;
    if (const Marker* marker = ThePlayer.marker) {
      const float dx = marker->position.x - position.x, dz = marker->position.z - position.z;
      // The heading is measured from +z toward +x: a marker at dx = 1, dz = 1 gives 45 degrees.
      if (dx * dx >= 1e-12f || dz * dz >= 1e-12f) wanted = std::atan2(dx, dz) * kAnglerDegrees;
    }
    // The aim is kept within kAnglerReach of the boat's heading.
    wanted = boatRotation.y + std::clamp(AnglerNormalised(wanted - boatRotation.y), -kAnglerReach, kAnglerReach);
    const float difference = AnglerNormalised(rotation.y - wanted);
    const float step = kAnglerTurnRate * frameTime;
    float heading = wanted;
    // The figure turns at kAnglerTurnRate only if the previous frame was also in this mode; on
    // entering the mode it snaps to the aim.
    if (previousCameraMode == CAMERA_FISHING_START && std::fabs(difference) > step) {
      heading = rotation.y + (difference > 0.0f ? -step : step);
    }
    rotation = {boatRotation.x, AnglerNormalised(heading), boatRotation.z};
  }
  previousCameraMode = mode;
  PlaceShape(position, rotation);
  if (shape != nullptr) shape->UpdateFrame();
}

// Falls back to the figure's position when the node is missing, and reports that only once.
Point3F Fisherman::NodePosition(int32_t id) {
  Point3F out = position;
  if (shape != nullptr && shape->GetNodeFrame(id) != nullptr) {
    shape->GetNodePosition(&out, id);
  } else if (!nodesReported_) {
    TBErrorMessage("Fisherman::UpdateReel: the angler's model has no node %d", static_cast<int>(id));
    nodesReported_ = true;
  }
  return out;
}

void Fisherman::UpdateReel(float dt) {
  const Point3F hand = NodePosition(FISHERMAN_NODE_REEL);
  const Point3F along = NodePosition(FISHERMAN_NODE_ROD_A);
  const Point3F side = NodePosition(FISHERMAN_NODE_ROD_B);
  Point3F o{};
  Pole::OrientFromPoints(o, hand, along, side);
  // The reel's roll is offset by a quarter turn from the orientation given by the rod points.
  o.z -= 90.0f;

  // The pointer is followed in every action, so that the first frame of a cast has no jump.
  int x = mouseX, y = mouseY;
  TBEvents.GetPointerIn(nullptr, &x, &y);
  previousMouseX = mouseX;
  previousMouseY = mouseY;
  mouseX = x;
  mouseY = y;

  // Outside lure-out and retrieving the offsets return to zero, so each cast starts with the rod
  // straight.
  if (action != FISHERMAN_LURE_OUT && action != FISHERMAN_RETRIEVING) {
    rodPitchOffset = rodYawOffset = spareOffset_ = 0.0f;
  } else {
    if (TBTheSysCursor != nullptr) TBTheSysCursor->Request(TBCURSOR_ARROW, 1);
    PadStick stick{0.0f, 0.0f};
    if (TheApplication != nullptr) stick = TheApplication->gamePads.GetStick(0, false);
    const bool moved = std::fabs(stick.x) > 0.001f || std::fabs(stick.y) > 0.001f;
    bool mouse = true;
    if (moved || FishermanStickActive) {
      rodPitchOffset = stick.y * -kAnglerPitchLimit;
      rodYawOffset = stick.x * kAnglerYawLimit;
      FishermanStickActive = moved;
      mouse = !moved;
    }
    if (mouse) {
      // Each pixel turns the rod by 0.2 degrees; moving the pointer up (y falling) raises the
      // pitch.
      rodPitchOffset -= static_cast<float>(mouseY - previousMouseY) * kAnglerMouseTurn;
      rodYawOffset -= static_cast<float>(mouseX - previousMouseX) * kAnglerMouseTurn;
    }
    rodPitchOffset = std::clamp(rodPitchOffset, -kAnglerPitchLimit, kAnglerPitchLimit);
    rodYawOffset = std::clamp(rodYawOffset, -kAnglerYawLimit, kAnglerYawLimit);
    o.x += rodPitchOffset + kAnglerRodTilt;
    o.y += rodYawOffset;
  }
  o.z = AnglerNormalised(o.z);
  if (reelShape == nullptr) return;
  reelShape->position = hand;
  reelShape->rotation = o;
  reelShape->pending |= NODE_POSITION_PENDING | NODE_ROTATION_PENDING;
  reelShape->UpdateFrame();
  // The reel's own animation plays only while the lure is out and holds still otherwise.
  reelShape->SetAnimation(0, action == FISHERMAN_LURE_OUT ? dt : 0.0f);
}

// Does nothing while idle or at the wheel.
void Fisherman::CancelCast() {
  if (action != FISHERMAN_CAST_STARTING && action != FISHERMAN_CAST_FLYING && action != FISHERMAN_LURE_OUT) return;
  AnglerControlsFishing();
  AnglerResetLure();
  reeling = false;
  action = FISHERMAN_IDLE;
  AnglerSetCameraMode(CAMERA_FISHING_START);
  AnglerStopSound(AnglerReelSoundOf());
}

void Fisherman::Render(Camera* camera) {
  const Camera* scene = AnglerSceneCamera();
  // The figure and reel are hidden while the camera is in driving mode.
  if (scene != nullptr && scene->mode == CAMERA_DRIVING) return;
  Object::Render(camera);
  if (reelShape != nullptr && camera != nullptr) reelShape->Render(camera->camera);
}
