// The frame loops. Each pass of the main loop calls the current loop's four slots in order:
// Frame (messages, input, pacing), Update (the step), Render (sound elements and widgets into
// their buffers) and DrawOverlays (the buffers to the screen and, in play, the scene). The current
// loop is TheApplication->loop, read anew before each slot call, so a slot that switches loops
// takes effect at the next call. The shell's MainProgramLoop is the loop of play and the menus;
// the screens' DialogProgramLoop runs while a modal screen does and steps no scene.
#pragma once

class ProgramLoop {
 public:
  virtual ~ProgramLoop() = default;
  // Frame-cap key, the message pump (paced to 1000 / fps ms while the cap is on, else to the
  // application's frame period, never while fps is 0; WM_QUIT ends the program with 0), cursor,
  // input and game pads, the online poll.
  virtual void Frame(int fps);
  // Music, sound, the pending interface command, the deferred call, the random stir.
  virtual void Update();
  // Sound elements, then the widgets that need drawing.
  virtual void Render();
  // Flushes and clears the dirty rectangles of every buffer of the ring.
  virtual void DrawOverlays();

 protected:
  // The drawing slot of the play loop, which the dialog loop shares: DrawOverlays of this class,
  // then the scene unless its render is skipped for this frame (the skip is cleared either way) or
  // the window still shows what it would draw (Scene::Unchanged).
  void DrawOverlaysAndScene();
  // The stir of the Toolbox's shared generator: (clock AND 15) numbers drawn and dropped.
  static void StirRandom();
};
