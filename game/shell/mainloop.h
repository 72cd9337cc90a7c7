// The loop of play and of the menus, current from start-up on. Its update runs the in-game keys and
// the common update, then steps the scene by the frame time (the time between two play updates,
// clamped to 0.01 .. 0.1 s), begins the next day or event when the scene asks, and ends a free
// fishing day that is over. Its drawing is the common drawing, then the scene unless its render is
// skipped for this frame.
#pragma once

#include <memory>

#include "game/world/programloop.h"
#include "toolbox/tbtimer.h"

class LakeScene;
class Scene;

class MainProgramLoop : public ProgramLoop {
 public:
  void Update() override;
  void DrawOverlays() override { DrawOverlaysAndScene(); }

  // Milliseconds between two play updates as seconds, clamped to 0.01 .. 0.1.
  static float FrameTime(uint32_t milliseconds);

 private:
  // The career's next event, the tournament's next day in place, or the loading screen.
  void BeginNewDay(Scene& scene);
  // The boat, the marker, the angler, the camera and the fish back at the lake's start.
  void StartTournamentDay(LakeScene& scene);
  // A free fishing trip over its end hour ends, offline or as the online host says.
  void EndFreeDay(LakeScene& scene);

  std::unique_ptr<TBTimer> frameTimer_;  // made at the first update
};
