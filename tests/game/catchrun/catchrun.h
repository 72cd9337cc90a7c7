// The catch run: a lake of the default data set as the shipped game reads it, the lake scene started
// with no display and no sound card, stepped in fixed 20 ms frames on the test clock while a script plays
// the angler: place the marker, cast, reel in bursts, cast again when the lure comes home, make
// the hook-set gesture when the strike indicator shows, reel until the fish is landed. Each run
// gives an event log (the frame of each cast, lure landing, strike, hook set, message, loss or
// catch, with species and weight) and a hash of the simulation's state per frame. A recording is
// the start time and the script's text; replaying it gives the same hashes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The script: "key value" lines, '#' starts a comment.
//   seconds N        simulated seconds to run at most (default 120)
//   marker D B...    the marker D metres from the boat, B degrees off its heading (default 12 0);
//                    with more bearings, each cast takes the next in turn (a fan of casts)
//   reel MS PAUSE    reel bursts of MS ms with PAUSE ms between them (default 600 300)
//   retrieve S       the control bar's retrieve speed, 0.25 to 1.25 (default: the rod's 0.75)
//   hookset 0|1      make the hook-set gesture when the strike indicator shows (default 1)
//   hookdelay MS     how long after the indicator shows (default 300)
//   fight reel|hold|careful|careless [S]  how the fight is played once the hook is set (default
//                    reel): reel resting while the strain is up, hold still, careful (rest while
//                    the line runs out or strains, reel when the fish turns or tires, the rod up
//                    near the boat) or careless (the reel held throughout); S: the retrieve speed
//                    the dial is turned to once the hook is set
//   line LB          the line's test in lb (default the rod's 14)
//   drag N           the drag's 5-step level 0..4 (default the rod's 2)
//   skill N          the angler's skill level 0..4 (default 2)
//   after MS         how long the run goes on after a catch or loss (default 1000)
//   lure ROW VARIANT the lure of the catalogue's row and colour variant (default 7 0, the deep
//                    diving crank)
enum CatchFight { CATCH_FIGHT_REEL, CATCH_FIGHT_HOLD, CATCH_FIGHT_CAREFUL, CATCH_FIGHT_CARELESS };

struct CatchScript {
  int32_t seconds = 120;
  float markerDistance = 12.0f;
  std::vector<float> markerBearings{0.0f};
  int32_t reelMs = 600;
  int32_t pauseMs = 300;
  float retrieve = 0.0f;  // 0: the rod's own
  bool hookSet = true;
  int32_t hookDelayMs = 300;
  CatchFight fight = CATCH_FIGHT_REEL;
  float fightRetrieve = 0.0f;  // 0: the dial stays
  int32_t lineTest = 0;        // 0: the rod's own
  int32_t drag = -1;           // -1: the rod's own
  int32_t skill = 2;
  int32_t afterMs = 1000;
  int32_t lureRow = 7;
  int32_t lureVariant = 0;
  std::string text;  // as read
};
// False, with the line's reason, for an unknown key or a bad value.
bool ParseCatchScript(const std::string& text, CatchScript& script, std::string& error);

// The lake: a lake of the built default data set, linked into the run folder with the volumes,
// lists and models the shipped game reads. `missing` leaves the lake file out: the scene then
// builds with no fish.
struct CatchLake {
  std::string dataSet;             // the folder the data set was built into (beside the program)
  std::string name = "Alderpool";  // the lake's short name
  bool missing = false;
};

struct CatchRunOptions {
  uint32_t startTime = 0;  // ms on the test clock; every generator is seeded from it
  CatchScript script;
  CatchLake lake;
  int32_t activeFish = 0;  // above 0: the population keeps this many fish active
};

struct CatchRunResult {
  bool ok = false;
  std::string error;
  std::vector<std::string> events;  // "frame event ..." lines
  std::vector<uint64_t> hashes;      // one a frame
  int32_t frames = 0;
  int32_t strikeFrame = -1;
  int32_t hookSetFrame = -1;
  int32_t catchFrame = -1;
  int32_t catchCalls = 0;
  int32_t lossMessages = 0;
  int32_t caughtSpecies = -1;
  float caughtWeight = 0.0f;
  int32_t lastAction = -1;    // the angler's action at the end
  bool lureReset = false;     // the lure at home, not out, at the end
  int32_t lostState = -1;     // a lost hooked fish's state and interest as it turns to flee
  float lostInterest = 0.0f;
  int32_t activeFish = 0;     // active fish at the end
  float shallowestLanding = -1.0f;  // the least water depth under the lure where a cast landed
  double processorSeconds = 0.0;
  double wallSeconds = 0.0;
};

// Once a process: the Toolbox, an offscreen window, the engine as the game starts it and the run
// folder (the working folder from then on) with the data set linked in. False, with a reason.
bool CatchRunStartUp(const std::string& folder, const CatchLake& lake, std::string& error);
void CatchRunShutDown();
// One run from its start time; the scene is made and ended inside.
CatchRunResult RunCatch(const CatchRunOptions& options);

// "start <ms>" and the script's text.
std::string CatchRecording(const CatchRunOptions& options);
bool ReadCatchRecording(const std::string& text, CatchRunOptions& options, std::string& error);
// One hexadecimal hash a line.
std::string CatchHashText(const std::vector<uint64_t>& hashes);
std::string CatchLogText(const std::vector<std::string>& events);
