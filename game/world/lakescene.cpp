#include "game/world/lakescene.h"

#include "game/world/standins.h"

LakeScene::LakeScene(bool) {}

void LakeScene::UpdateView() { NoteStandIn("LakeScene::UpdateView"); }

void LakeScene::EndTrip() {
  NoteStandIn("LakeScene::EndTrip");
  tripEnded = true;
}

void LakeScene::ChangeWeather() { NoteStandIn("LakeScene::ChangeWeather"); }
