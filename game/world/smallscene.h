// The start-up scene without a lake, under the menus and the loading screen: a world of +-10 with
// the sun lights standing at their noon angles and a camera (far clip 100) at the origin. Its
// render clears the view to black and draws the 2D overlays. Without a running engine it holds
// nothing and draws nothing.
#pragma once

#include "game/world/lakescene.h"

class SmallScene : public LakeScene {
 public:
  SmallScene();
  ~SmallScene() override;

  // The camera's step and the sun's.
  void Update(float dt) override;
  // Black with depth, the overlays, shown in the main window.
  void Render() override;
  Light* GetAmbientLight() override;
  Light* GetDirectionalLight() override;
};
