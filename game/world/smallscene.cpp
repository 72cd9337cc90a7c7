#include "game/world/smallscene.h"

#include "game/world/standins.h"

SmallScene::SmallScene() : LakeScene(true) { NoteStandIn("SmallScene"); }

SmallScene::~SmallScene() { NoteStandIn("~SmallScene"); }
