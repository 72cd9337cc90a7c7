/*
 * Drives each frame of play and of the menus. Update runs the in-game keys and the common update,
 * then steps the current scene by a clamped frame time. After each step that can replace the
 * scene, it reads CurrentScene again before handling the scene's new-day request and before
 * checking whether a free fishing trip's day is over. A new day goes to the career's next event,
 * restarts a tournament day on the same lake, or shows the loading screen.
 */
#include "game/shell/mainloop.h"

#include "game/sim/boat.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/marker.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/tripconditions.h"

namespace {

// Where the marker starts beside the boat at a new day.
constexpr float kMarkerDistance = 30.0f;
constexpr float kMarkerBearing = 15.0f;
// The angler's settling step at a new day.
constexpr float kAnglerSettle = 2.0f;

}  // namespace

// Example: 250 ms gives 0.1 s, 4 ms gives 0.01 s, and 33 ms stays 0.033 s, so a long stall never
// steps the scene by more than 0.1 s.
float MainProgramLoop::FrameTime(uint32_t milliseconds) {
  const float seconds = static_cast<float>(milliseconds) * 0.001f;
  if (seconds >= 0.1f) return 0.1f;
  if (seconds <= 0.01f) return 0.01f;
  return seconds;
}

void MainProgramLoop::Update() {
  Screens.HandleSimKeys();
  ProgramLoop::Update();
  if (!frameTimer_) frameTimer_ = std::make_unique<TBTimer>(0xFFFFFFFFu, true);
  Scene* scene = CurrentScene;
  if (scene == nullptr) return;
  scene->Update(FrameTime(frameTimer_->Elapsed(1)));
  // The scene's step may have replaced the scene.
  scene = CurrentScene;
  if (scene == nullptr) return;
  if (scene->newDayRequest) BeginNewDay(*scene);
  scene = CurrentScene;
  if (auto* lake = dynamic_cast<LakeScene*>(scene)) EndFreeDay(*lake);
}

void MainProgramLoop::BeginNewDay(Scene& scene) {
  // Cleared first: the loading screen may replace the scene.
  scene.newDayRequest = false;
  Career* career = *Screens.career;
  // A career that has a next event clears the livewell and loads that event. Otherwise a
  // tournament's next day is reset in place on a lake scene, and anything else only shows the
  // loading screen.
  if (career != nullptr && Screens.CareerTakeNextEvent(career)) {
    Screens.ClearLivewell();
    Screens.ShowLoading();
    Screens.PopAlphaInterface();
  } else if (*Screens.tournament != nullptr) {
    if (auto* lake = dynamic_cast<LakeScene*>(&scene)) StartTournamentDay(*lake);
  } else {
    Screens.ShowLoading();
  }
}

void MainProgramLoop::StartTournamentDay(LakeScene& scene) {
  Screens.ClearLivewell();
  // The last day's weigh-in ended the trip: the new day's controls work again.
  scene.tripEnded = false;
  if (TheLake != nullptr) {
    // The current water temperature and its base both take the trip's value, so the new day starts
    // from it.
    TheLake->airTemperature = static_cast<int16_t>(TheTripConditions.airTemperature);
    TheLake->waterTemperature = static_cast<int16_t>(TheTripConditions.waterTemperature);
    TheLake->baseWaterTemperature = static_cast<int16_t>(TheTripConditions.waterTemperature);
  }
  scene.ChangeWeather();
  if (TheLake != nullptr) TheLake->SetElapsedTime(0);
  if (Boat* boat = ThePlayer.boat) {
    boat->bigMotor = BOAT_TROLLING_MOTOR;
    boat->currentMotorSound = 0;
    boat->resetFlag = 1;
    boat->rotation = scene.startRotation;
    boat->position = scene.startPosition;
    boat->rotationChanged = true;
    boat->positionChanged = true;
    // Each piece is updated with no elapsed time (the angler with its settle step), so its new
    // placement takes effect before the view is rebuilt.
    boat->Update(0.0f);
  }
  if (Marker* marker = ThePlayer.marker) {
    marker->boatDistance = kMarkerDistance;
    marker->boatBearing = kMarkerBearing;
    marker->FollowBoat();
    marker->Update(0.0f);
  }
  if (Fisherman* angler = ThePlayer.fisherman) {
    if (ThePlayer.boat != nullptr) angler->position = ThePlayer.boat->position;
    angler->Update(kAnglerSettle);
  }
  if (scene.camera != nullptr) scene.camera->tracking = false;
  scene.UpdateView();
  if (ThePopulation != nullptr) ThePopulation->Recenter();
  // The frame that reset everything is not drawn.
  scene.skipRender = true;
  Screens.PopAlphaInterface();
}

void MainProgramLoop::EndFreeDay(LakeScene& scene) {
  // Tournaments and careers end their days elsewhere.
  if (TheLake == nullptr || *Screens.gameMode != GAMEMODE_FISHING_TRIP) return;
  // Offline the day ends once the hour passes the end hour. Online, only the master decides; it
  // sends ONLINE_END_OF_DAY, and the other players end when their status flags carry it.
  const bool over = TheLake->GetCurrentHour() > TheLake->endHour;
  bool end = false;
  OnlineSession* session = Online.Session();
  if (session == nullptr) {
    end = over;
  } else if (Online.CheckMaster(session) && over) {
    Online.SendSetFlags(session, ONLINE_END_OF_DAY, 0);
    end = true;
  } else if (Online.GetMyStatusFlags(session) & ONLINE_END_OF_DAY) {
    end = true;
  }
  if (!end) return;
  TheLake->SetElapsedTime(0);
  scene.EndTrip();
  Screens.RunFadeScreen();
  // The fade screen runs frames; the scene may be gone by its end.
  if (CurrentScene == &scene) scene.tripEnded = false;
}
