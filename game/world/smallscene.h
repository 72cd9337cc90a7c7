// The start-up scene without a lake, under the menus and the loading screen.
// Least form: an empty scene that calls nothing of the engine; its world, lights and camera come
// with the overlays' work.
#pragma once

#include "game/world/lakescene.h"

class SmallScene : public LakeScene {
 public:
  SmallScene();
  ~SmallScene() override;
};
