// The start-up scene without a lake, under the menus and the loading screen: a world of +-10 with
// the sun lights standing at their noon angles and a camera (far clip 100) at the origin. Its
// render clears the view to black and draws the 2D overlays. Without a running engine it holds
// nothing and draws nothing. A menu standing still is not drawn again: the frame loop skips its
// render while the window shows the scene's last frame and the overlays look as they did then.
#pragma once

#include <vector>

#include "game/world/facetbuffer.h"
#include "game/world/lakescene.h"

class SmallScene : public LakeScene {
 public:
  SmallScene();
  ~SmallScene() override;

  // The camera's step and the sun's.
  void Update(float dt) override;
  // Black with depth, the overlays, shown in the main window.
  void Render() override;
  // The last frame shown is the main window's, of the camera's size, no flush is asked and every
  // overlay looks as the render left it (FacetBuffer::DrawsAsFrom).
  bool Unchanged() const override;
  Light* GetAmbientLight() override;
  Light* GetDirectionalLight() override;

 private:
  // What the last frame shown was drawn from.
  struct Shown {
    uint64_t frame = 0;  // Scene::FramesShown() after it; 0 before the first
    int32_t width = 0;
    int32_t height = 0;
    std::vector<FacetBuffer::Look> looks;
  };
  Shown shown_;
};
