// A scripted run of the program as shipped: input, waits and shots, one step a line, played one
// step a frame from the start of every frame of every loop (the main loop's and each modal
// screen's). The input goes through the platform's injection into the main window, as a player's
// would; the waits only read the game's state. '#' starts a comment; blank lines are skipped.
//
//   key NAME [N]             a key pressed and released, N times a frame apart (SDL's key names:
//                            Escape, Return, L, F1, Backspace); "Shift+NAME", "Ctrl+NAME" or
//                            "Alt+NAME" holds that modifier from the first press until a frame
//                            after the last
//   char C                   one character typed
//   text "TEXT"              the characters typed, one a frame
//   burst "TEXT"             the characters typed all within one frame, each as a keyboard sends
//                            it: its key down, the character, its key up
//   move POINT               the pointer moved to the point
//   press POINT              the left button pressed at the point
//   release POINT            the left button released at the point
//   click POINT              moved, pressed, held a frame, released
//   tap POINT                moved, then pressed and released within one frame (a quick click)
//   wheel STEPS [POINT]      wheel steps (positive away from the player), over the point if given
//   wait FRAMES              frames that pass
//   wait-layout NAME LIMIT   until the innermost screen's layout is NAME ("-" for none)
//   wait-widget ID LIMIT     until widget ID is on screen and not hidden
//   wait-state STATE N LIMIT until the game state holds: "action N" (the angler's action is N),
//                            "angler N" (the angler is in the view, its chest inside the window:
//                            1, or not: 0), "hooked N" (a fish is on the line: 1, or not: 0),
//                            "follower N" (the nearest fish that follows the lure is N whole
//                            units from it; 1000 with none), "livewell N" (at least N fish in the livewell), "strain N" (the
//                            line's strain is N, whole units of the 40 that break it; 0 with no
//                            fish on), "players N" (N players in the online game, this machine's
//                            included; 0 without one), "ready N" (N of the others marked ready),
//                            "quick N" (N quick messages shown or waiting: 0 once the last one
//                            has closed), "sky N" (the lake's weather is N).
//                            N written "<N" or ">N" waits until the state is under or over N
//                            instead
//   wait-text ID "TEXT" LIMIT until widget ID is on screen showing TEXT: its text holds it, or one
//                            of its rows does (a list, whose columns' tabs show as blanks; the
//                            chat's area, 60000, the chat's lines)
//   keep SPECIES POUNDS      a landed fish of the species (its number) and weight (decimal pounds,
//                            above 0 and up to 100) kept into the livewell, as the catch dialog's
//                            Keep puts it there
//   lake-clock MS            the lake's game clock set to MS real milliseconds into the day, as a
//                            saved trip's clock moved in its file (a day of 15 minutes ends at
//                            900000); the run fails without a lake
//   note NAME WHAT           a line "WHAT VALUE" added to NAME.txt in the shots' folder: WHAT is
//                            "#ID" (what widget ID shows, its rows parted by " | ") or a state
//                            of wait-state, among them "sky" (the lake's weather: 0 sunny, 1
//                            cloudy, 2 rain); the run fails when it has none now
//   shot NAME                the presented frame to NAME.png in the shots' folder
//
// POINT is "X Y" in the window's client area or "#ID", the middle of widget ID. A wait that does
// not come true within its LIMIT frames, or a widget that is not on screen, fails the run: the
// failure names the script's file, the step's line and the frame, and a shot "failed.png" is kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScriptPoint {
  int32_t x = 0, y = 0;
  uint32_t widget = 0;  // 0: the point itself
};

struct ScriptStep {
  enum Kind {
    Key, Char, Text, Burst, Move, Press, Release, Click, Tap, Wheel, Wait, WaitLayout, WaitWidget, WaitState, WaitText, Keep, LakeClock, Note, Shot
  };
  Kind kind = Wait;
  int line = 0;
  std::string text;  // the key's name, the characters, the layout, the state, the shot's or note's name
  std::string what;  // a note's "#ID" or state
  std::string held;  // a key's modifier, held around its presses (SDL's name); empty for none
  ScriptPoint point;
  bool hasPoint = false;
  int32_t value = 0;  // frames, wheel steps, widget id, the state's value, a key's presses, a species, a clock
  float pounds = 0.0f;  // a kept fish's weight
  // How a wait-state compares the game's value with `value`: equal (at least, for "livewell"),
  // under or over.
  enum Compare { Equal, Under, Over };
  Compare compare = Equal;
  int32_t limit = 0;  // a wait's frames
};

// What a run needs of the program, so that it can be tested without one.
struct ScriptWorld {
  std::function<bool(const char* key, bool down)> key;
  std::function<void(const char* text)> text;
  std::function<void(int32_t x, int32_t y)> pointer;
  std::function<void(int32_t x, int32_t y, bool down)> button;
  std::function<void(int32_t steps)> wheel;
  std::function<std::string()> innermostLayout;
  // The widget's middle in the window's client area; false when it is not on screen.
  std::function<bool(uint32_t id, int32_t* x, int32_t* y)> widget;
  // The game state's value, or false for a state the game does not have now.
  std::function<bool(const std::string& state, int32_t* value)> state;
  // What widget ID shows, its rows one a line; false when it is not on screen.
  std::function<bool(uint32_t id, std::string* shown)> widgetText;
  // Puts a landed fish into the livewell; false when it is not taken.
  std::function<bool(int32_t species, float pounds)> keep;
  // Sets the lake's game clock; false without a lake.
  std::function<bool(int32_t milliseconds)> lakeClock;
  std::function<bool(const std::string& name, std::string& error)> shot;
  // Adds a line to the note NAME; false with the reason when it cannot be written.
  std::function<bool(const std::string& name, const std::string& line, std::string& error)> note;
};

// Parses a script; false with "<file>:<line>: <reason>" for an unknown step or a step it cannot read.
bool ParseScript(const std::string& text, const std::string& fileName, std::vector<ScriptStep>& steps,
                 std::string& error);

class ScriptRun {
 public:
  ScriptRun(std::vector<ScriptStep> steps, std::string fileName, ScriptWorld world);

  // One frame of the script: the current step acts, or its wait looks again.
  void Frame();
  bool Done() const { return next_ >= steps_.size(); }
  bool Failed() const { return !failure_.empty(); }
  const std::string& Failure() const { return failure_; }
  int32_t FrameCount() const { return frame_; }

 private:
  // True when the step is over.
  bool Act(ScriptStep& step);
  bool Wait(const ScriptStep& step, bool ready);
  bool Point(const ScriptStep& step, int32_t* x, int32_t* y);
  // One character as a keyboard sends it.
  void TypeKey(char c);
  void Fail(const ScriptStep& step, const std::string& reason);

  std::vector<ScriptStep> steps_;
  std::string fileName_;
  ScriptWorld world_;
  size_t next_ = 0;
  int32_t phase_ = 0;       // the current step's frames so far
  int32_t frame_ = 0;
  std::string failure_;
};
