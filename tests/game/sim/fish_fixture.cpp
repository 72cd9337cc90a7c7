/*
 * Prepares each fish test's shared state in SetUp and restores it in TearDown. SetUp sets and
 * advances the test clock, resets the fish module, seeds its generator and points the lake queries
 * at flat functions. It swaps the screen, online and sound hooks for recording versions whose
 * results land in the static chat and caught vectors. TearDown undoes this in roughly the reverse
 * order. MakeFish and Step then build fish and drive them against that clock.
 */
#include "game/sim/fish_fixture.h"

#include "game/sim/fishpopulation.h"
#include "game/world/loop_fixture.h"
#include "game/world/player.h"
#include "game/world/callrecord.h"
#include "platform/clock.h"
#include "toolbox/tbtimer.h"

std::vector<std::string> FishTest::chat;
std::vector<Fish*> FishTest::caught;
bool FishTest::online = false;

namespace {

char sessionStandIn;  // the address that stands for the online session

float FlatDepth(const Point3F&) { return 10.0f; }
float FlatGround(float, float) { return -10.0f; }
float LevelZero() { return 0.0f; }

}  // namespace

void FishTest::SetUp() {
  PlatformSetTestClock(now);
  TBClockRestart();
  // The clock's first reading is 0, which a timer takes for not started.
  TBTimer().Elapsed(0);
  // With the default now of 100000 this moves the clock to 100100, past the restart point.
  Advance(100);
  ResetFishModule();
  FishRandom.Seed(12345);
  FishLake = FishLakeQueries{FlatDepth, FlatGround, LevelZero};
  chat.clear();
  caught.clear();
  online = false;

  // The installed imports are saved before they are replaced, so that TearDown can reinstall them.
  savedScreens_ = Screens;
  savedOnline_ = Online;
  ScreensImports screens = RecordingScreens();
  screens.RunFishCaught = [](Fish* fish) {
    caught.push_back(fish);
    return true;
  };
  InstallScreens(screens);
  OnlineImports net = RecordingOnline();
  // Session is non-null only after GoOnline sets online; the address is only compared, never read
  // through here.
  net.Session = [] { return online ? reinterpret_cast<OnlineSession*>(&sessionStandIn) : nullptr; };
  net.SendChat = [](OnlineSession*, uint32_t to, int32_t kind, const char* text) {
    // Each line is kept as recipient, kind and text joined by single spaces, so tests can compare
    // whole strings.
    chat.push_back(std::to_string(to) + " " + std::to_string(kind) + " " + text);
    return int32_t{0};
  };
  InstallOnline(net);

  savedSound_ = TBSound::Instance;
  TBSound::Instance = &sound;
  TBSoundRegisterRecorder();
  sound.CreateDevice("Record", 3000, 1000);
  // Finds the record device created just above through its id, 3000.
  effects = TBSoundDeviceRecord::Find(3000);

  ThePlayer.boat = &boat;
  ThePlayer.pole = &pole;
  ThePlayer.lure = &lure;
  std::snprintf(ThePlayer.name, sizeof ThePlayer.name, "%s", "Ann");
  boat.position = {0.0f, 0.0f, -20.0f};
}

void FishTest::TearDown() {
  ThePlayer.boat = nullptr;
  ThePlayer.pole = nullptr;
  ThePlayer.lure = nullptr;
  sound.Close();
  TBSound::Instance = savedSound_;
  TBSoundStartUp();
  // Reinstalling the saved imports keeps these recording lambdas from outliving the test that set
  // them.
  InstallScreens(savedScreens_);
  InstallOnline(savedOnline_);
  ResetFishModule();
}

void FishTest::Advance(uint32_t ms) {
  now += ms;
  PlatformSetTestClock(now);
}

std::unique_ptr<Fish> FishTest::MakeFish(float x, float y, float z, int32_t state, int32_t next) {
  auto fish = std::make_unique<Fish>();
  fish->Reset();
  fish->SetFightBody(0.4f, 0.08f, 0.12f, 2.0f);
  fish->position = fish->startPosition = {x, y, z};
  fish->state = state;
  fish->nextState = next;
  fish->baseAttractionRadius = fish->attractionRadius = 3.0f;
  fish->UpdateBodyBounds();
  return fish;
}

void FishTest::Step(Fish& fish, int n, uint32_t ms) {
  for (int i = 0; i < n; ++i) {
    Advance(ms);
    fish.Update(0.0f);
  }
}

void FishTest::GoOnline() { online = true; }
