// The scene's camera and its controller.
// Least form: the tracking flag the play loop clears at a new tournament day, so that the fishing
// view snaps to its heading.
#pragma once

class Camera {
 public:
  bool tracking = false;
};
