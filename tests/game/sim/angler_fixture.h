// An angler test on the fish test's ground (the test clock, the flat lake with the water at 0, the
// recorder sound device, the recording doubles of the screens and online play): a small scene with
// the scene camera, the cursor marker, the angler and its rod; the doubles' calls are noted, the
// reports kept, the mouse and keys scripted through the input state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/sim/fish_fixture.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishingline.h"
#include "game/world/camera.h"
#include "game/world/lakescene.h"
#include "game/world/marker.h"
#include "game/world/scene.h"

class AnglerTest : public FishTest {
 public:
  static std::vector<std::string> reports;  // the reports since the test began

 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh rod of the current settings, made the angler's rod.
  Pole& NewRod(int32_t model, int32_t variant = 1, int32_t lineTest = 14);
  // A fish of the weight 2 m from the rod tip along z at depth 1, hooked (the hook set).
  std::unique_ptr<Fish> HookFish(float weight, int32_t species = 0);
  // The doubles' calls since the last take.
  std::vector<std::string> Calls();
  // The handles played on the effects device since the last take.
  std::vector<int> Played();
  // One frame of the angler, dt seconds, the clock on by as much.
  void Frame(float dt);
  // The buttons of this frame (TBBUTTON_* of the left and right buttons), the pointer, the key.
  void Press(uint32_t left, uint32_t right = 0, int32_t keyCode = 0);
  void Pointer(int x, int y);
  Camera& SceneCamera();

  std::unique_ptr<LakeScene> scene;
  std::unique_ptr<Marker> marker;
  std::unique_ptr<Fisherman> angler;
  std::unique_ptr<Pole> rod;  // a rod the test made, when not the fixture's

 private:
  PoleInfo savedRod_{};
  float savedAssistance_[9] = {};
  size_t playedSeen_ = 0;
};
