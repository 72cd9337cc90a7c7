// The current angler on the lake: its objects, the per-frame step and the hints.
#include <new>

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishingline.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/marker.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "toolbox/tbsound.h"

namespace {

// Calls between hints of events 1 to 3, and the calls of event 0 that play.
constexpr int32_t kHintPeriod = 5;
constexpr int32_t kFirstLookCalls = 4;
constexpr int32_t kHintSkillBelow = 2;

template <typename T>
void Destroy(T*& object) {
  delete object;
  object = nullptr;
}

// Every fish of the fish list with its active flag set, in list order.
void RenderActiveFish(Camera* camera) {
  for (LinkList<Fish>* node = LinkList<Fish>::head; node != nullptr; node = node->next) {
    Fish* fish = node->owner;
    if (fish != nullptr && fish->active) fish->Render(camera);
  }
}

void PlayHint(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Play(id, 0, 0, 0, -1, 0);
}

}  // namespace

void Player::CreateLakeObjects() {
  if (lakeObjectsCreated) return;
  lakeObjectsCreated = true;
  boat = new (std::nothrow) Boat;
  marker = new (std::nothrow) Marker(kMarkerModel);
  fisherman = new (std::nothrow) Fisherman(woman != 0);
  pole = new (std::nothrow) Pole;
  CreateLure();
  line = new (std::nothrow) FishingLine;
}

void Player::DestroyLakeObjects() {
  Destroy(marker);
  Destroy(boat);
  Destroy(fisherman);
  Destroy(pole);
  Destroy(lure);
  Destroy(line);
  lakeObjectsCreated = false;
}

// The clock and the days first, then boat, marker and angler (which move the lure from the
// controls), then the fish (which react to this frame's lure), then rod, lure and line (which
// resolve the tension of a hooked fish).
void Player::Update(float dt) {
  if (!lakeObjectsCreated) return;
  if (OnlineSession* session = Online.Session != nullptr ? Online.Session() : nullptr) Online.SendClock(session);
  if (*Screens.mainMenu != nullptr) return;
  if (TheLake != nullptr) TheLake->UpdateClock();
  if (Tournament* tournament = *Screens.tournament) Screens.TournamentEndOfDay(tournament);
  if (Career* career = *Screens.career) Screens.CareerAdvanceEvent(career);
  if (boat != nullptr) boat->Update(dt);
  if (marker != nullptr && !marker->placing) marker->Update(dt);
  if (fisherman != nullptr) fisherman->Update(dt);
  if (ThePopulation != nullptr) ThePopulation->Update(dt);
  if (pole != nullptr) pole->Update(dt);
  if (lure != nullptr) lure->Update(dt);
  if (line != nullptr) line->Simulate(dt);
  if (TheLake != nullptr) UpdateAmbientSounds();
}

void Player::Render(Camera* camera) {
  if (!lakeObjectsCreated) return;
  if (boat != nullptr) boat->Render(camera);
  if (marker != nullptr) marker->Render(camera);
  if (fisherman != nullptr) fisherman->Render(camera);
  RenderActiveFish(camera);
  if (pole != nullptr) pole->Render(camera);
  if (lure != nullptr) lure->Render(camera);
  if (line != nullptr) line->Render(camera != nullptr ? camera->camera : nullptr);
}

bool Player::PlayEventHint(int32_t event) {
  if (!audioHelp || event < 0 || event >= PLAYER_HINT_EVENTS) return false;
  int32_t& counter = hintCounters[event];
  if (event == 0) {
    if (counter < kFirstLookCalls) {
      if (counter == 0 || counter == kFirstLookCalls - 1) PlayHint(PLAYER_HINT_SOUND_FIRST_LOOK);
      ++counter;
    }
    return false;
  }
  if (skillLevel >= kHintSkillBelow) return false;
  const int32_t k = counter % kHintPeriod;
  ++counter;
  if (k != 0) return false;
  PlayHint(PLAYER_HINT_SOUND_EVENT1 + event - 1);
  return true;
}
