#include "catchrun.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "game/shell/facet.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/loop_fixture.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/smallscene.h"
#include "game/world/callrecord.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "platform/gl_test_setup.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtimer.h"
#include "toolbox/tbwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFrameMs = 20;
constexpr uint32_t kClockStep = 400;  // ms, under the Toolbox clock's longest counted gap
constexpr float kFrameSeconds = 0.02f;
constexpr int kHookSetPixels = 60;        // the pointer's pull back: a full sweep in one frame
constexpr int kPointerHome = 120;
constexpr float kRestStrain = 20.0f;   // of the 40 that break the line: the fight meter at about half
// The careful fight: the reel rests once the fight meter shows the line straining (a fish running
// harder than the line holds) and turns again when the strain is gone; the rod comes up once this
// little line is out (m), by this many pixels of the pointer pulled back (10 degrees: one aim step).
constexpr float kRodUpLine = 6.0f;
constexpr int kRodUpPixels = 50;

class CatchFacet : public Facet {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
};

struct CatchProcess {
  TestApplication application;
  RecordingApp app;
  ProgramEntries entries;
  CatchFacet facet;
  TBWinXWindow* window = nullptr;
  bool started = false;
};
CatchProcess* Process = nullptr;

// What the catch screen and the quick messages saw during a run.
struct CatchSeen {
  std::vector<std::string> lines;  // in order, without the frame
  int32_t catchCalls = 0;
  int32_t species = -1;
  float weight = 0.0f;
};
CatchSeen Seen;

std::string WeightText(float weight) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f lb", static_cast<double>(weight));
  return text;
}

std::string FishText(const Fish& fish) {
  const char* name = GetSpeciesName(fish.species);
  return std::string(name != nullptr ? name : "fish") + " " + WeightText(fish.weight);
}

// ---- The lake ----------------------------------------------------------------------------------

// The data set's volumes, lists and models linked into the run folder, as the shipped program finds
// them beside itself; of the lakes only the run's, file by file, so that its lake file can be left
// out.
bool LinkDataSet(const std::string& folder, const CatchLake& lake, std::string& error) {
  const fs::path data = lake.dataSet;
  if (!fs::exists(data / "DataSet.manifest")) return error = "no data set in " + lake.dataSet, false;
  const fs::path lakeFolder = data / "Lakes" / lake.name;
  if (!fs::is_directory(lakeFolder)) return error = "the data set has no lake " + lake.name, false;
  std::error_code failed;
  for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
    const std::string member = entry.path().filename().string();
    const bool wanted = entry.is_directory() ? member == "models" : member.ends_with(".tbv") || member.ends_with(".tbt");
    if (wanted) fs::create_symlink(entry.path(), fs::path(folder) / member, failed);
    if (failed) return error = "cannot link " + member + ": " + failed.message(), false;
  }
  const fs::path target = fs::path(folder) / "Lakes" / lake.name;
  fs::create_directories(target, failed);
  for (const fs::directory_entry& entry : fs::directory_iterator(lakeFolder)) {
    const std::string member = entry.path().filename().string();
    // The scene falls back from the lake file to the older ".lak" and its text form.
    if (lake.missing && (member == lake.name + ".lke" || member == lake.name + ".lak" || member == lake.name + ".txt")) continue;
    fs::create_symlink(entry.path(), target / member, failed);
    if (failed) return error = "cannot link " + member + ": " + failed.message(), false;
  }
  return true;
}

// ---- The doubles -------------------------------------------------------------------------------

void InstallCatchTables() {
  ScreensImports screens = RecordingScreens();
  screens.RunFishCaught = [](Fish* fish) {
    ++Seen.catchCalls;
    Seen.species = fish->species;
    Seen.weight = fish->weight;
    Seen.lines.push_back("catch screen " + FishText(*fish));
    return true;
  };
  OnlineImports online = RecordingOnline();
  online.ShowQuickMessage = [](const char* text, uint32_t, bool) { Seen.lines.push_back(std::string("message ") + text); };
  InstallScreens(screens);
  InstallOnline(online);
}

// ---- The state hash ----------------------------------------------------------------------------

struct Hasher {
  uint64_t value = 1469598103934665603ull;
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  void Float(float f) { Bytes(&f, sizeof f); }
  void Int(int32_t i) { Bytes(&i, sizeof i); }
  void Point(const Point3F& p) {
    Float(p.x);
    Float(p.y);
    Float(p.z);
  }
};

uint64_t HashState() {
  Hasher h;
  if (const Boat* boat = ThePlayer.boat) h.Point(boat->position);
  if (const Fisherman* angler = ThePlayer.fisherman) {
    h.Int(angler->action);
    h.Float(angler->rodPitchOffset);
  }
  if (const Lure* lure = ThePlayer.lure) {
    h.Point(lure->position);
    h.Int(lure->lureOut);
  }
  if (const Pole* pole = ThePlayer.pole) {
    h.Float(pole->lineOut);
    h.Float(pole->tension);
    h.Float(pole->strain);
  }
  if (const Marker* marker = ThePlayer.marker) h.Point(marker->position);
  if (const FishPopulation* population = ThePopulation) {
    for (int32_t i = 0; i < population->fish.count; ++i) {
      const Fish* fish = population->fish[i];
      h.Int(fish->active);
      if (!fish->active) continue;
      h.Int(fish->state);
      h.Int(fish->mode);
      h.Point(fish->position);
      h.Point(fish->velocity);
      h.Float(fish->interest);
      h.Float(fish->stamina);
    }
  }
  return h.value;
}

// ---- The script's player -----------------------------------------------------------------------

class CatchPlayer {
 public:
  explicit CatchPlayer(const CatchScript& script) : script_(script) {}

  // The input of the next frame.
  void Play(int32_t frame) {
    TBEventBlock& e = TBEvents.current;
    e.buttons[TBBUTTON_LEFT] = 0;
    e.buttons[TBBUTTON_RIGHT] = 0;
    e.keyCode = 0;
    const int32_t ms = frame * static_cast<int32_t>(kFrameMs);
    Fisherman* angler = ThePlayer.fisherman;
    Pole* pole = ThePlayer.pole;
    if (angler == nullptr || pole == nullptr || finished_) return;
    // The pointer drifts back home slowly: too slowly to count as a pull. With the rod up, home is
    // lower on the screen (pulling the pointer back raises the rod).
    const int home = rodUp_ ? kPointerHome + kRodUpPixels : kPointerHome;
    if (pointerY_ > home) --pointerY_;
    if (pointerY_ < home) ++pointerY_;
    Fish* fish = pole->hookedFish;
    if (angler->action != FISHERMAN_IDLE) aiming_ = false;
    if (fish != nullptr) {
      if (fish != lastFish_) {
        lastFish_ = fish;
        rodUp_ = false;
        strikeMs_ = ms;
        gestured_ = false;
        resting_ = false;
      }
      if (script_.hookSet && !gestured_ && fish->hookSet == 0 && ms - strikeMs_ >= script_.hookDelayMs) {
        pointerY_ += kHookSetPixels;
        gestured_ = true;
      }
      // Until the hook is set the reel keeps the line tight, so that the sweep can set it; then the
      // fight is played as the script says.
      if (fish->hookSet != 0 && script_.fightRetrieve > 0.0f) pole->reelSpeed = script_.fightRetrieve;
      const bool reel = fish->hookSet == 0 || FightReels(*pole);
      if (reel) e.buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN | TBBUTTON_HELD;
    } else if (angler->action == FISHERMAN_IDLE) {
      // Each cast goes to the next bearing of the fan.
      if (!aiming_ && ThePlayer.marker != nullptr) {
        const std::vector<float>& fan = script_.markerBearings;
        ThePlayer.marker->boatBearing = fan[static_cast<size_t>(casts_++) % fan.size()];
      }
      aiming_ = true;
      e.buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
      burstStart_ = -1;
    } else if (angler->action == FISHERMAN_LURE_OUT) {
      if (burstStart_ < 0) burstStart_ = ms;
      const int32_t cycle = script_.reelMs + script_.pauseMs;
      const int32_t at = cycle > 0 ? (ms - burstStart_) % cycle : 0;
      if (at < script_.reelMs) e.buttons[TBBUTTON_LEFT] = TBBUTTON_DOWN | TBBUTTON_HELD;
    }
    e.pointerX = 160;
    e.pointerY = pointerY_;
    e.pointerBuffer = nullptr;
  }
  void Finish() { finished_ = true; }

 private:
  // Whether the reel turns in this frame of the fight, by what the player sees: the line's strain on
  // the fight meter, the line left out.
  bool FightReels(const Pole& pole) {
    switch (script_.fight) {
      case CATCH_FIGHT_HOLD:
        return false;
      case CATCH_FIGHT_CARELESS:
        return true;
      case CATCH_FIGHT_REEL:
      case CATCH_FIGHT_CAREFUL:
        break;
    }
    // Rests once the line strains up to kRestStrain (the fish runs harder than the line holds: it
    // takes line freely while the strain falls), turns again when the strain is gone.
    if (pole.strain >= kRestStrain) resting_ = true;
    if (pole.strain <= 0.0f) resting_ = false;
    // Careful: near the boat the rod comes up, a pixel a frame: too slowly to count as a pull.
    if (script_.fight == CATCH_FIGHT_CAREFUL && pole.lineOut < kRodUpLine) rodUp_ = true;
    return !resting_;
  }

  bool rodUp_ = false;
  const CatchScript& script_;
  Fish* lastFish_ = nullptr;
  int32_t strikeMs_ = 0;
  bool gestured_ = false;
  int32_t burstStart_ = -1;
  int32_t casts_ = 0;    // casts aimed
  bool aiming_ = false;  // idle, the marker set for the next cast
  int pointerY_ = kPointerHome;
  bool finished_ = false;
  bool resting_ = false;
};

// Events by what changed in a frame.
class CatchWatcher {
 public:
  void Look(int32_t frame, CatchRunResult& result) {
    const Fisherman* angler = ThePlayer.fisherman;
    const Lure* lure = ThePlayer.lure;
    const Pole* pole = ThePlayer.pole;
    const int32_t action = angler != nullptr ? angler->action : -1;
    if (action == FISHERMAN_CAST_STARTING && lastAction_ != FISHERMAN_CAST_STARTING) Note(frame, "cast", result);
    if (action == FISHERMAN_IDLE && lastAction_ == FISHERMAN_LURE_OUT && (pole == nullptr || pole->hookedFish == nullptr) &&
        Seen.catchCalls == catchesSeen_) {
      Note(frame, "lure home", result);
    }
    lastAction_ = action;
    const int32_t out = lure != nullptr ? lure->lureOut : 0;
    if (out != 0 && lastLureOut_ == 0) {
      Note(frame, "lure lands", result);
      if (result.shallowestLanding < 0.0f || lure->waterDepth < result.shallowestLanding) result.shallowestLanding = lure->waterDepth;
    }
    lastLureOut_ = out;
    Fish* fish = pole != nullptr ? pole->hookedFish : nullptr;
    if (fish != nullptr && fish != hooked_) {
      hooked_ = fish;
      hookSet_ = false;
      if (result.strikeFrame < 0) result.strikeFrame = frame;
      Note(frame, "strike " + FishText(*fish), result);
    }
    if (hooked_ != nullptr && fish == hooked_ && fish->hookSet != 0 && !hookSet_) {
      hookSet_ = true;
      if (result.hookSetFrame < 0) result.hookSetFrame = frame;
      char strength[48];
      std::snprintf(strength, sizeof strength, " strength %.2f", static_cast<double>(fish->hookSetStrength));
      Note(frame, "hook set " + FishText(*fish) + strength, result);
    }
    if (hooked_ != nullptr && fish != hooked_) {
      if (Seen.catchCalls == catchesSeen_) {
        Note(frame, "loss " + FishText(*hooked_), result);
        lost_ = hooked_;
      }
      hooked_ = nullptr;
    }
    // The lost fish as it turns to flee.
    if (lost_ != nullptr && !fleeSeen_ && lost_->state == FISH_CRUISING) {
      fleeSeen_ = true;
      result.lostState = lost_->state;
      result.lostInterest = lost_->interest;
    }
    for (const std::string& line : Seen.lines) {
      if (line.rfind("message ", 0) == 0 && line.find("You lost") != std::string::npos) ++result.lossMessages;
      if (line.rfind("catch screen", 0) == 0 && result.catchFrame < 0) result.catchFrame = frame;
      Note(frame, line, result);
    }
    Seen.lines.clear();
    catchesSeen_ = Seen.catchCalls;
  }
  const Fish* lost() const { return lost_; }

 private:
  void Note(int32_t frame, const std::string& text, CatchRunResult& result) {
    char head[16];
    std::snprintf(head, sizeof head, "%06d ", static_cast<int>(frame));
    result.events.push_back(head + text);
  }
  int32_t lastAction_ = FISHERMAN_IDLE;
  int32_t lastLureOut_ = 0;
  Fish* hooked_ = nullptr;
  bool hookSet_ = false;
  int32_t catchesSeen_ = 0;
  const Fish* lost_ = nullptr;
  bool fleeSeen_ = false;
};

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

// ---- The script --------------------------------------------------------------------------------

bool ParseCatchScript(const std::string& text, CatchScript& script, std::string& error) {
  script = CatchScript{};
  script.text = text;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    bool ok = true;
    if (key == "seconds") {
      ok = static_cast<bool>(words >> script.seconds) && script.seconds > 0 && script.seconds <= 3600;
    } else if (key == "marker") {
      script.markerBearings.clear();
      ok = static_cast<bool>(words >> script.markerDistance) && script.markerDistance > 0.0f;
      for (float bearing; words >> bearing;) script.markerBearings.push_back(bearing);
      ok = ok && !script.markerBearings.empty() && words.eof();
    } else if (key == "reel") {
      ok = static_cast<bool>(words >> script.reelMs >> script.pauseMs) && script.reelMs >= 0 && script.pauseMs >= 0;
    } else if (key == "retrieve") {
      // The control bar's retrieve dial: 0.25 to 1.25.
      ok = static_cast<bool>(words >> script.retrieve) && script.retrieve >= 0.25f && script.retrieve <= 1.25f;
    } else if (key == "hookset") {
      int on = 0;
      ok = static_cast<bool>(words >> on) && (on == 0 || on == 1);
      script.hookSet = on != 0;
    } else if (key == "hookdelay") {
      ok = static_cast<bool>(words >> script.hookDelayMs) && script.hookDelayMs >= 0;
    } else if (key == "fight") {
      static const char* const kFights[] = {"reel", "hold", "careful", "careless"};
      std::string how;
      ok = static_cast<bool>(words >> how);
      const auto named = std::find(std::begin(kFights), std::end(kFights), how);
      ok = ok && named != std::end(kFights);
      if (ok) script.fight = static_cast<CatchFight>(named - std::begin(kFights));
      if (ok && !(words >> script.fightRetrieve)) script.fightRetrieve = 0.0f;
      ok = ok && (script.fightRetrieve == 0.0f || (script.fightRetrieve >= 0.25f && script.fightRetrieve <= 1.25f));
    } else if (key == "line") {
      ok = static_cast<bool>(words >> script.lineTest) && script.lineTest >= 1 && script.lineTest <= 100;
    } else if (key == "drag") {
      ok = static_cast<bool>(words >> script.drag) && script.drag >= 0 && script.drag <= 4;
    } else if (key == "skill") {
      ok = static_cast<bool>(words >> script.skill) && script.skill >= 0 && script.skill <= PLAYER_SKILL_HIGHEST;
    } else if (key == "lure") {
      ok = static_cast<bool>(words >> script.lureRow >> script.lureVariant) && script.lureRow >= 0 &&
           script.lureRow < static_cast<int32_t>(LureTableSize()) && script.lureVariant >= 0 && script.lureVariant < LURE_VARIANTS;
    } else if (key == "after") {
      ok = static_cast<bool>(words >> script.afterMs) && script.afterMs >= 0;
    } else {
      ok = false;
    }
    if (!ok) {
      error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  return true;
}

std::string CatchRecording(const CatchRunOptions& options) {
  return "start " + std::to_string(options.startTime) + "\n" + options.script.text;
}

bool ReadCatchRecording(const std::string& text, CatchRunOptions& options, std::string& error) {
  const size_t end = text.find('\n');
  unsigned long start = 0;
  if (end == std::string::npos || std::sscanf(text.c_str(), "start %lu", &start) != 1) {
    error = "a recording begins with \"start <ms>\"";
    return false;
  }
  options.startTime = static_cast<uint32_t>(start);
  return ParseCatchScript(text.substr(end + 1), options.script, error);
}

std::string CatchHashText(const std::vector<uint64_t>& hashes) {
  std::string text;
  char line[24];
  for (const uint64_t h : hashes) {
    std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(h));
    text += line;
  }
  return text;
}

std::string CatchLogText(const std::vector<std::string>& events) {
  std::string text;
  for (const std::string& e : events) text += e + "\n";
  return text;
}

// ---- Start-up and the run ----------------------------------------------------------------------

bool CatchRunStartUp(const std::string& folder, const CatchLake& lake, std::string& error) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  fs::create_directories(folder);
  setenv("TIDEWAKE_REGISTRY", (folder + "/registry.txt").c_str(), 1);
  Process = new CatchProcess;
  if (!PrepareGLForTests()) return error = "no OpenGL", false;
  TBStartUp();
  PlatformSetTestClock(100000);
  TBClockRestart();
  Process->entries.Install(&Process->application, &Process->app, RecordingScreens(), RecordingOnline());
  InstallCatchTables();
  TBShowCommand = SW_HIDE;
  Process->window = TBTheSysWindow->CreateParent("catch", nullptr, WS_POPUP, 0, 0, 800, 600);
  if (Process->window == nullptr) return error = "no window", false;
  if (!Process->facet.Start()) return error = "the engine did not start", false;
  Process->started = true;
  if (!LinkDataSet(folder, lake, error)) return false;
  fs::current_path(folder);
  return true;
}

void CatchRunShutDown() {
  if (Process == nullptr) return;
  delete CurrentScene;
  CurrentScene = nullptr;
  if (Process->started) Process->facet.Stop();
  if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
  Process->entries.Restore();
  delete Process;
  Process = nullptr;
}

CatchRunResult RunCatch(const CatchRunOptions& options) {
  CatchRunResult result;
  const double processorStart = ProcessorSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  const CatchScript& script = options.script;

  // Every generator from the start time, as a fresh program's.
  // The Toolbox clock counts from its first reading and drops gaps above half a second: it is
  // walked up to the start time in steps, so that the generators seeded from it take the start.
  PlatformSetTestClock(1);
  TBClockRestart();
  TBTimer().Elapsed(0);
  for (uint32_t walked = 0; walked < options.startTime; walked += kClockStep) {
    PlatformAdvanceTestClock(std::min(kClockStep, options.startTime - walked));
    TBTimer().Elapsed(0);
  }
  PlatformAdvanceTestClock(kFrameMs);
  TBSharedRandom.DefaultSeed();
  TBSharedRandom.Seed(options.startTime);
  FishermanStickActive = false;
  ResetFishModule();
  InstallFishBehaviour();
  CallLog.calls.clear();
  Seen = CatchSeen{};
  TBEvents.current = TBEventBlock{};
  TBEvents.captureHolder = nullptr;

  // Every run starts from the same trip and angler, whatever an earlier run left.
  static const TripConditions firstTrip = TheTripConditions;
  TheTripConditions = firstTrip;
  ThePlayer.Reset();
  TheTripConditions.SetLake(options.lake.name.c_str(), options.lake.name.c_str());
  TheTripConditions.season = SEASON_SUMMER;
  TheTripConditions.weather = WEATHER_SUNNY;
  TheTripConditions.lightingSlot = 1;
  ThePlayer.graphicSetting = 0;
  ThePlayer.audioHelp = false;
  ThePlayer.SetSkillLevel(script.skill);

  delete CurrentScene;
  CurrentScene = nullptr;
  new SmallScene;
  delete CurrentScene;
  CurrentScene = nullptr;
  auto* scene = new LakeScene(LAKESCENE_LOAD);
  if (CurrentScene != scene || ThePlayer.fisherman == nullptr || ThePlayer.marker == nullptr) {
    result.error = "the lake scene did not build";
    delete scene;
    CurrentScene = nullptr;
    return result;
  }
  if (ThePlayer.boat != nullptr) ThePlayer.boat->bigMotor = BOAT_TROLLING_MOTOR;
  SelectLure(script.lureRow, script.lureVariant);
  if (Pole* pole = ThePlayer.pole; pole != nullptr) {
    if (script.retrieve > 0.0f) pole->reelSpeed = script.retrieve;
    if (script.lineTest > 0) pole->lineTest = script.lineTest;
    if (script.drag >= 0) pole->lineType = script.drag;
  }
  ThePlayer.marker->boatDistance = script.markerDistance;
  ThePlayer.marker->boatBearing = script.markerBearings.front();

  CatchPlayer player(script);
  CatchWatcher watcher;
  const int32_t frames = script.seconds * 1000 / static_cast<int32_t>(kFrameMs);
  int32_t endFrame = frames;
  for (int32_t frame = 0; frame < endFrame; ++frame) {
    player.Play(frame);
    PlatformAdvanceTestClock(kFrameMs);
    scene->Update(kFrameSeconds);
    if (options.activeFish > 0 && ThePopulation != nullptr) {
      // The benchmark's crowd: every fish made is kept active around the boat.
      for (int32_t i = 0; i < ThePopulation->fish.count && i < options.activeFish; ++i) {
        Fish* fish = ThePopulation->fish[i];
        if (!fish->active && ThePlayer.boat != nullptr) {
          fish->Reset();
          fish->position = {ThePlayer.boat->position.x + static_cast<float>(i % 10) * 2.0f - 9.0f,
                            ThePlayer.boat->position.y - 1.5f,
                            ThePlayer.boat->position.z + static_cast<float>(i / 10) * 2.0f - 9.0f};
          fish->state = FISH_NEW;
        }
      }
    }
    watcher.Look(frame, result);
    result.hashes.push_back(HashState());
    result.frames = frame + 1;
    const bool ended = result.catchFrame >= 0 || (watcher.lost() != nullptr);
    if (ended && endFrame == frames) {
      endFrame = std::min(frames, frame + 1 + script.afterMs / static_cast<int32_t>(kFrameMs));
      player.Finish();
    }
  }

  result.catchCalls = Seen.catchCalls;
  result.caughtSpecies = Seen.species;
  result.caughtWeight = Seen.weight;
  result.lastAction = ThePlayer.fisherman->action;
  result.lureReset = ThePlayer.lure == nullptr || ThePlayer.lure->lureOut == 0;
  if (ThePopulation != nullptr) {
    for (int32_t i = 0; i < ThePopulation->fish.count; ++i) result.activeFish += ThePopulation->fish[i]->active;
  }
  delete scene;
  CurrentScene = nullptr;
  result.processorSeconds = ProcessorSeconds() - processorStart;
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  result.ok = true;
  return result;
}
