// The hooked fish: the hook-set window, the strike effect, stamina, runs, bursts and jumps, the
// splash and the chance to break loose when it crosses the surface.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/gamesound.h"
#include "game/world/lakescene.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "game/world/transient.h"
#include "toolbox/tbsound.h"

namespace {

using namespace fishmath;

// After the hook set, the hook-set timer is given this limit and restarted, so the strike effect
// stays until it runs out and the end-of-step check removes it.
constexpr int32_t kFightHookSetShow = 2000;  // ms the strike effect shows after the hook set
// Above this strain the fish stops choosing runs and swims away along the reverse of the boat's
// heading.
constexpr float kFightLineBroken = 40.0f;    // the rod's strain at which the line has broken
// The floor stamina drains to; at it the run speed drops to 0.125 and the pull to 20.
constexpr float kFightTiredStamina = 50.0f;
// Above this, jumps are allowed and the run speed and pull are not scaled by stamina.
constexpr float kFightFreshStamina = 500.0f;
constexpr int32_t kFightMessageMs = 3000;
// Picked by hook-set strength: below 0.2 the first, below 0.4 the second, else the third.
const char* const kFightStrikeEffects[3] = {".\\models\\strike1.dff", ".\\models\\strike2.dff", ".\\models\\strike3.dff"};
const char* const kFightSplashModel = ".\\models\\splash02.dff";

// Index 7 feeds both the strength cap and the break-loose odds.
float FightAssistance(int index) { return ThePlayer.assistance[index]; }

TransientObjectManager* FightEffects() {
  // Null outside a LakeScene, so the effect helpers then do nothing.
  auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
  return scene != nullptr ? scene->effects : nullptr;
}

void FightStopSound(int id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Stop(id);
}

// The reel and the music stop when a hooked fish goes.
void FightStopSounds(const Pole* pole) {
  FightStopSound(pole != nullptr ? pole->ReelSound() : POLE_SOUND_REEL_SPINNING);
  FightStopSound(SOUND_GROUP_MUSIC);
}

// The hint of the event, else the lost-fish exclamation.
void FightCueLoss(int32_t event) {
  if (!ThePlayer.PlayEventHint(event)) PlayExclamation(EXCLAIM_LOST_FISH);
}

// Taken by reference so the caller's pointer is cleared, even when there is no effect manager.
void FightDeleteEffect(TransientObject*& effect) {
  if (effect == nullptr) return;
  if (TransientObjectManager* manager = FightEffects(); manager != nullptr) manager->DeleteObject(effect);
  effect = nullptr;
}

void FightPlaceEffect(TransientObject* effect, const Point3F& at, float scale) {
  // The scale is set on the shape's node and UpdateFrame is called at once.
  effect->PlaceShape(at, {});
  if (effect->shape == nullptr) return;
  effect->shape->scale = {scale, scale, scale};
  effect->shape->pending |= NODE_SCALE_PENDING;
  effect->shape->UpdateFrame();
}

// Zero counts as positive, so a drawn offset of 0 becomes +10 degrees.
float FightSign(float x) { return x < 0.0f ? -1.0f : 1.0f; }

}  // namespace

// The weight is cut to whole pounds and shown as at least 1, e.g. 0.4 lb shows 1 and 7.9 lb shows
// 7; the format must take an int then a string.
void ShowLostFishMessage(const char* format, const Fish& fish) {
  if (Online.ShowQuickMessage == nullptr) return;
  const char* name = GetSpeciesName(fish.species);
  char text[160];
  std::snprintf(text, sizeof text, format, static_cast<int>(std::max(fish.weight, 1.0f)), name != nullptr ? name : "fish");
  Online.ShowQuickMessage(text, kFightMessageMs, false);
}

// Shared by all fish: set by each side or away run and used as the run pitch when the fish swims
// just under the surface.
float FishDiveValue = 0.0f;
// A single strike effect, shared by all fish, deleted when the hook is set or the timer runs out.
TransientObject* FishStrikeEffect = nullptr;

// ---- The hook set and the fight step -----------------------------------------------------------

void Fish::Strike() {
  // Called each fight step. Before the hook set, the timer measures the hook-set window.
  Pole* pole = ThePlayer.pole;
  if (pole == nullptr) return;
  const bool windowOpen = hookSetTimer.Remaining(0) > 0;

  // The window keeps the largest pull; the hook is judged only when it ends.
  if (windowOpen && (pole->pullValue != 0.0f || pole->pullFlag) && pole->lineTest > 0) {
    // Pull scaled by line test, e.g. pull 30 on a 10 lb line gives 30 / 10 x 0.1 = 0.3.
    FishLargestPull = std::max(FishLargestPull, pole->pullValue / static_cast<float>(pole->lineTest) * 0.1f);
  }
  // The hook is set only once the window has closed, some pull was recorded and the pole is ready.
  if (!hookSet && !windowOpen && FishLargestPull != 0.0f && pole->hookReady) {
    hookSet = 1;
    RemoveStrikeIndicator();
    FightDeleteEffect(FishStrikeEffect);
    hookSetTimer.limit = kFightHookSetShow;
    hookSetTimer.Elapsed(1);
    // Line out weakens the set, e.g. 0.3 with 50 m out gives 0.3 - 0.1 = 0.2, which picks the
    // middle effect.
    hookSetStrength = FishLargestPull - pole->lineOut * 0.002f;
    const int effect = hookSetStrength < 0.2f ? 0 : hookSetStrength < 0.4f ? 1 : 2;
    FishStrikeEffect = CreateStrikeEffect(kFightStrikeEffects[effect]);
    PlayStrikeCue();
    PlayExclamation(EXCLAIM_STRIKE);
  }

  if (pole->strain <= kFightLineBroken && mode != FISH_MODE_CLEAR_OBSTACLE) {
    // Drains 20 a second, e.g. 1/60 s takes 500 to about 499.67.
    stamina = std::max(kFightTiredStamina, stamina - frameTime * 20.0f);
    if (stamina <= kFightTiredStamina && FishPopulationState.tickFlag && RandomInt(300) == 0) {
      // A fish at the floor recovers on about one tick in 300 to 500..799 times the factor; each
      // recovery shrinks the factor by 0.8, so later recoveries are smaller.
      stamina = std::max(kFightTiredStamina, static_cast<float>(RandomInt(300) + 500) * recoveryFactor);
      recoveryFactor *= 0.8f;
    }
    ChooseFightRun();
    SetFightCourse(runSpeed, -runPitch, runHeading);
  } else if (pole->strain > kFightLineBroken) {
    SetHeading(0.41666666f, 0.0f, FishFrame.boatHeading + 180.0f);
  }

  // The same check closes the window (no hook set: the fish escapes) and ends the strike effect
  // after a hook set.
  if (hookSetTimer.Remaining(0) <= 0) {
    RemoveStrikeIndicator();
    FightDeleteEffect(FishStrikeEffect);
    if (!hookSet) {
      FightStopSounds(pole);
      // With the lure out of the water the fish goes silently: the state machine releases it and
      // tells the others once.
      if (ThePlayer.lure != nullptr && ThePlayer.lure->lureOut != 0) {
        ShowLostFishMessage("You didn't set the hook! You lost a %d lb %s!", *this);
        ReportLost();
        FightCueLoss(1);
      }
      nextState = FISH_ESCAPED;
    }
  }
}

// ---- Runs and jumps ----------------------------------------------------------------------------

namespace {

bool FightMayJump(const Fish& fish) {
  // Family 3, sauger and walleye never jump.
  return fish.textureFamily != 3 && fish.species != SPECIES_SAUGER && fish.species != SPECIES_WALLEYE;
}

// Strength from the weight: families 0, 1 and 4 pull hardest in the middle weights; at most
// 5 + 35 x the assistance share.
float FightStrengthFromWeight(const Fish& fish) {
  // With no assistance (f = 0), a family 0 fish of 3 lb gives (1 x 1.25 + 2 x 1.5) x 3 / 3 = 4.25,
  // under the cap of 5; a 10 lb one gives 17.5 x 10 / 15 ≈ 11.7, cut to 5. Both formulas meet at 5
  // lb.
  const float f = FightAssistance(7) * 0.01f;
  const float w = fish.weight;
  float s = w;
  if (fish.textureFamily == 0 || fish.textureFamily == 1 || fish.textureFamily == 4) {
    if (w > 2.0f && w < 5.0f) {
      s = ((w - 2.0f) * (f * 0.75f + 1.25f) + (5.0f - w) * (f + 1.0f) * 1.5f) * w * 0.33333334f;
    } else if (w >= 5.0f && w < 20.0f) {
      s = ((w - 5.0f) + (20.0f - w) * (f * 0.75f + 1.25f)) * w * 0.06666667f;
    }
  }
  return std::min(s, f * 35.0f + 5.0f);
}

}  // namespace

// Runs in order: maybe start a jump, set the pitch and jump phase, latch the line-out flag, pick
// heading and strength, then derive strength, speed and pull.
void Fish::ChooseFightRun() {
  const FishStep& step = FishFrame;
  const float level = step.waterLevel;
  const float middle = (top + bottom) * 0.5f;
  Pole* pole = ThePlayer.pole;
  const float lineOutNow = pole != nullptr ? pole->lineOut : 0.0f;
  const float tension = pole != nullptr ? pole->tension : 0.0f;

  // 1. A jump starts deep, far from the boat, fresh and out of a burst.
  if (FishPopulationState.tickFlag && jumpPhase == 0 && burstTimer.Remaining(0) <= 0 && stamina > kFightFreshStamina &&
      step.boatHorizontalDistance > 10.0f && RandomInt(250) == 0 && top < level - 1.5f && FightMayJump(*this)) {
    jumpPhase = 1;
    spin.x = (1.0f - 2.0f * RandomFloat()) * 360.0f;
    spin.y = (1.0f - 2.0f * RandomFloat()) * 360.0f;
    spin.z = (1.0f - 2.0f * RandomFloat()) * 180.0f;
    // Family 5 leaps at 20..40 degrees, others at 45..90.
    jumpPitch = textureFamily == 5 ? (RandomFloat() + 1.0f) * 20.0f : (RandomFloat() + 1.0f) * 45.0f;
  }

  // 2. The run pitch and the jump's phases.
  switch (jumpPhase) {
    case 0:
      // Deep water or near the bottom gives pitch 4; the top more than 0.25 m under or above the
      // surface gives -5; only the top within 0.25 m under the surface takes the run's dive value.
      if (depth > 20.0f || bottom < level - step.waterDepth + 0.25f) {
        runPitch = 4.0f;
      } else if (top <= level - 0.25f || top >= level) {
        runPitch = -5.0f;
      } else {
        runPitch = FishDiveValue;
      }
      break;
    case 1:
      // Phase 1 climbs until the body's middle reaches the surface.
      if (middle >= level) jumpPhase = 2;
      break;
    case 2:
      // Phase 2 goes airborne once the bottom clears the surface; falling back first ends the
      // jump.
      if (bottom >= level) {
        jumpPhase = 3;
        tailTime = boneLength[FISH_BONE_TAIL] * kFishJumpTailShare;
        runPitch = 0.0f;
      } else if (middle < level) {
        ClearFightVectors();
        jumpPhase = 0;
      }
      break;
    case 3:
      // Phase 3 lasts until the middle drops back under, when the fight vectors are cleared.
      if (middle < level) {
        ClearFightVectors();
        jumpPhase = 0;
      }
      break;
    default:
      break;
  }
  // The jump pitch overrides the phase 0 pitch while climbing; in the air the pitch stays 0.
  if (jumpPhase == 1 || jumpPhase == 2) runPitch = jumpPitch;

  // 3.
  if (lineOutNow > 10.0f) lineOut = 1;

  // 4. Run heading and strength.
  const uint32_t now = clock.Elapsed(0);
  // Near the boat the fish runs along the boat's own heading (the way the boat points), not at it.
  const float boatCourse = ThePlayer.boat != nullptr ? ThePlayer.boat->rotation.y : step.boatHeading;
  // The fish's heading measured from the boat's course, in -180..180.
  const float a = NormalizeAngleDegrees(boatCourse - current.y);
  const auto sideRun = [&] {
    previousRunHeading = runHeading;
    const float h = 45.0f - RandomFloat() * 90.0f;
    // 10..55 degrees either side of the boat's heading, strength 1..4, dive -45..-55.
    runHeading = h + 10.0f * FightSign(h) + step.boatHeading;
    runStrength = static_cast<float>(RandomInt(4) + 1);
    if (runStrength <= 3.0f && RandomInt(2) != 0 && runDuration != 0) runStrength *= 0.25f;
    FishDiveValue = -45.0f - RandomFloat() * 10.0f;
  };
  const auto awayRun = [&] {
    previousRunHeading = runHeading;
    const float h = 30.0f - RandomFloat() * 60.0f;
    // 10..40 degrees either side of the reverse heading, strength 4..6 redrawn once if unchanged;
    // while the flag is unlatched, line out trims it, e.g. 4 m adds 0.45.
    runHeading = h + 10.0f * FightSign(h) + step.boatHeading + 180.0f;
    const float old = runStrength;
    runStrength = static_cast<float>(RandomInt(3) + 4);
    if (runStrength == old) runStrength = static_cast<float>(RandomInt(3) + 4);
    if (!lineOut) runStrength += 0.75f - lineOutNow * 0.075f;
    FishDiveValue = -15.0f - RandomFloat() * 30.0f;
  };
  // Within 5 m, or within 15 m while heading within 90 degrees of the boat's course, the fish runs
  // along that course at strength 6; the run timer is left alone.
  if (step.boatHorizontalDistance < 5.0f || (step.boatHorizontalDistance < 15.0f && std::fabs(a) < 90.0f)) {
    runStrength = 6.0f;
    runHeading = boatCourse;
  } else if (static_cast<int32_t>(now - runStartTime) >= runDuration) {
    // Each new run lasts 1500..4999 clock units.
    runDuration = RandomInt(3500) + 1500;
    runStartTime = now;
    const int32_t sinceChange = static_cast<int32_t>(now - lastRunChange);
    // A slack line and over 8000 units since the last change start a side run.
    if (tension < 0.001f && !runStart && sinceChange >= 8001) {
      runStart = 1;
      lastRunChange = now;
      sideRun();
    } else if (runStrength == 0.0f || runHeading == 0.0f || tension > 1.5f || (runStart && sinceChange >= 4001)) {
      runStart = 0;
      lastRunChange = now;
      // One in five, when not jumping and stamina is over 200, a burst timer starts for at least
      // the run length and 2000..2999 units, with a roll of 1..2 either way.
      if (jumpPhase == 0 && stamina > 200.0f && RandomInt(5) == 0) {
        const int32_t least = RandomInt(1000) + 2000;
        burstTimer.limit = static_cast<uint32_t>(std::max(runDuration, least));
        rollSign = RandomFloat() + 1.0f;
        if (RandomInt(2) != 0) rollSign = -rollSign;
        burstTimer.Elapsed(1);
        runStrength = 0.5f;
      }
      if (runStart) {
        sideRun();
      } else {
        awayRun();
      }
    } else if (runStart) {
      sideRun();
    } else {
      awayRun();
    }
  }
  runHeading = NormalizeAngleDegrees(runHeading);

  // 5. Strength from the weight.
  strength = FightStrengthFromWeight(*this);

  // 6. The run speed and the pull; a tired fish slows.
  if (jumpPhase != 0) runStrength = 6.0f;
  // E.g. strength 5 gives speed 50 and pull 8.33 x the swim-force scale; at stamina 250 both
  // halve.
  runSpeed = runStrength * 10.0f;
  fightPull = std::max(5.0f, runSpeed * 0.16666667f) * FishSwimForceScale;
  if (stamina < kFightFreshStamina) {
    if (stamina <= kFightTiredStamina) {
      runSpeed = 0.125f;
      fightPull = 20.0f;
    } else {
      runSpeed *= stamina * 0.002f;
      fightPull *= stamina * 0.002f;
    }
  }
}

// ---- Splash and break-off ----------------------------------------------------------------------

void Fish::BreakLoose(bool randomSize) {
  // Under 2 lb 0.5, over 10 lb 1, else 0.75; a random size takes 5..55% of that.
  float scale = weight < 2.0f ? 0.5f : weight > 10.0f ? 1.0f : 0.75f;
  if (randomSize) scale *= RandomFloat() * 0.5f + 0.05f;
  Splash(scale);
  // The splash plays for any fish; only a hooked one can break loose.
  if (nextState != FISH_HOOKED) return;
  Pole* pole = ThePlayer.pole;
  const float tension = pole != nullptr ? pole->tension : 0.0f;
  // E.g. tension 2 and hook-set strength 0.3 give 50 - 15 = 35 against a draw from
  // RandomInt(12000); more tension raises the odds, a firmer hook set lowers them.
  const float odds = tension * 25.0f - hookSetStrength * 50.0f + FightAssistance(7);
  if (static_cast<float>(RandomInt(12000)) >= odds) return;
  FightStopSounds(pole);
  ShowLostFishMessage("The fish broke loose! You lost a %d lb %s!", *this);
  FightCueLoss(3);
  ReportLost();
  nextState = FISH_ESCAPED;
}

void Fish::Splash(float scale) {
  TransientObjectManager* manager = FightEffects();
  if (manager == nullptr) return;
  TransientObject* splash = manager->CreateIFLObject(kFightSplashModel, 1.0f, false, false);
  if (splash == nullptr) return;
  float x = position.x, z = position.z;
  if (shape != nullptr && shape->clump != nullptr) {
    const float* box = shape->box;  // max x, y, z then min x, y, z, in the model's space
    // A random point within the model's box in x and z, moved to world space by the matrix's right
    // and at axes.
    const float lx = box[3] + (box[0] - box[3]) * RandomFloat();
    const float lz = box[5] + (box[2] - box[5]) * RandomFloat();
    if (const Matrix* m = shape->GetMatrix(); m != nullptr) {
      x = lx * m->right.x + lz * m->at.x + m->pos.x;
      z = lx * m->right.z + lz * m->at.z + m->pos.z;
    }
  }
  // Just above the water; the fish's own x and z when it has no clump or matrix.
  FightPlaceEffect(splash, {x, FishFrame.waterLevel + 0.01f, z}, scale);
}
