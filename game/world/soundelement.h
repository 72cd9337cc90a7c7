// Looping sounds with gliding volume, pan and pitch (motors, ambience).
// Least form: the frame loop's step over the active elements, of which there are none yet.
#pragma once

class SoundElement {
 public:
  // Steps every active sound element once a frame.
  static void UpdateAll();
};
