/*
 * Sets up and tears down the shared state an angler test runs on: SetUp routes reports into
 * AnglerTest::reports, saves and blanks the player's rod settings and assistance values, clears
 * the input state, turns the call log on and reseeds the shared random source, then stands a
 * content-free lake scene, a marker and a fisherman in for the player's. TearDown unpicks these
 * and restores every saved value, ending with the base fixture. Between the two, the helpers make
 * rods, hook fish at the rod tip, drain the logged calls and played handles, and drive the angler
 * frame by frame with scripted buttons, keys and pointer.
 */
#include "game/sim/angler_fixture.h"

#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/callrecord.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbrandom.h"

std::vector<std::string> AnglerTest::reports;

namespace {

// The scene the angler reads: a lake scene without content, with its camera and start position.
class AnglerTestScene : public LakeScene {
 public:
  AnglerTestScene() : LakeScene(true) {
    camera = new Camera(0, 64, 64, false);
    startPosition = {100.0f, 0.0f, 200.0f};
  }
};

// Keeps each report's text and ignores its kind, so a test can inspect every report made since
// SetUp cleared the list.
void KeepReport(TBReportKind, const char* text) { AnglerTest::reports.emplace_back(text); }

// The sink and scene in force before SetUp, held here so TearDown can put them back.
TBReportSink savedSink = nullptr;
Scene* savedScene = nullptr;

}  // namespace

void AnglerTest::SetUp() {
  FishTest::SetUp();
  reports.clear();
  savedSink = TBSetReportSink(KeepReport);
  savedRod_ = ThePlayer.currentRod;
  ThePlayer.currentRod = PoleInfo{};
  for (int i = 0; i < PLAYER_ASSISTANCE; ++i) savedAssistance_[i] = ThePlayer.assistance[i];
  for (float& value : ThePlayer.assistance) value = 0.0f;
  ThePlayer.audioHelp = false;
  TBEvents.current = TBEventBlock{};
  TBEvents.captureHolder = nullptr;
  CallLog.on = true;
  CallLog.calls.clear();
  FishermanStickActive = false;
  TBSharedRandom.DefaultSeed();

  savedScene = CurrentScene;
  // The earlier scene is kept in savedScene and CurrentScene is cleared before the test scene is
  // built; TearDown restores the earlier one after the test scene is gone.
  CurrentScene = nullptr;
  scene = std::make_unique<AnglerTestScene>();
  marker = std::make_unique<Marker>(nullptr);
  ThePlayer.marker = marker.get();
  angler = std::make_unique<Fisherman>(false);
  ThePlayer.fisherman = angler.get();
  boat.bigMotor = BOAT_TROLLING_MOTOR;
  playedSeen_ = 0;
}

void AnglerTest::TearDown() {
  ThePlayer.fisherman = nullptr;
  ThePlayer.marker = nullptr;
  angler.reset();
  marker.reset();
  scene.reset();
  CurrentScene = savedScene;
  // The player's pole is pointed back at the fixture's own pole before a test-made rod is
  // released, so it is never left on a freed rod.
  ThePlayer.pole = &pole;
  rod.reset();
  CallLog.on = false;
  CallLog.calls.clear();
  TBEvents.current = TBEventBlock{};
  ThePlayer.currentRod = savedRod_;
  for (int i = 0; i < PLAYER_ASSISTANCE; ++i) ThePlayer.assistance[i] = savedAssistance_[i];
  ThePlayer.audioHelp = true;
  TBSetReportSink(savedSink);
  FishTest::TearDown();
}

Pole& AnglerTest::NewRod(int32_t model, int32_t variant, int32_t lineTest) {
  ThePlayer.currentRod.model = model;
  ThePlayer.currentRod.variant = variant;
  ThePlayer.currentRod.lineTest = lineTest;
  rod = std::make_unique<Pole>();
  ThePlayer.pole = rod.get();
  return *rod;
}

std::unique_ptr<Fish> AnglerTest::HookFish(float weight, int32_t species) {
  Pole& p = *ThePlayer.pole;
  // The fish starts 1 below and 2 along z from the tip. The rod only points at it as hookedFish,
  // while the returned pointer owns it, so the caller must keep it alive while the rod can reach
  // it.
  auto fish = MakeFish(p.tip.x, p.tip.y - 1.0f, p.tip.z + 2.0f, FISH_HOOKED, -1);
  fish->SetFightBody(0.4f, 0.08f, 0.12f, weight);
  fish->species = species;
  fish->hookSet = 1;
  fish->frameTime = 0.02f;
  fish->stamina = 1000.0f;
  fish->UpdateBodyBounds();
  p.hookedFish = fish.get();
  return fish;
}

std::vector<std::string> AnglerTest::Calls() {
  std::vector<std::string> calls;
  calls.swap(CallLog.calls);
  return calls;
}

std::vector<int> AnglerTest::Played() {
  std::vector<int> out;
  // Only handles played after the last take are returned: with 5 played and 3 already seen,
  // handles 3 and 4 come back and playedSeen_ becomes 5.
  for (size_t i = playedSeen_; i < effects->played.size(); ++i) out.push_back(effects->played[i].handle);
  playedSeen_ = effects->played.size();
  return out;
}

void AnglerTest::Frame(float dt) {
  // The clock moves by dt rounded to whole milliseconds: 0.02 s gives 20 ms, 0.0166 s gives 17 ms.
  Advance(static_cast<uint32_t>(dt * 1000.0f + 0.5f));
  angler->Update(dt);
  // After the update the pressed bit and the key are cleared, so a press or key lasts one frame
  // while the other button bits stay as Press set them.
  TBEvents.current.buttons[TBBUTTON_LEFT] &= ~TBBUTTON_PRESSED;
  TBEvents.current.buttons[TBBUTTON_RIGHT] &= ~TBBUTTON_PRESSED;
  TBEvents.current.keyCode = 0;
}

void AnglerTest::Press(uint32_t left, uint32_t right, int32_t keyCode) {
  TBEvents.current.buttons[TBBUTTON_LEFT] = left;
  TBEvents.current.buttons[TBBUTTON_RIGHT] = right;
  TBEvents.current.keyCode = keyCode;
}

void AnglerTest::Pointer(int x, int y) {
  TBEvents.current.pointerX = x;
  TBEvents.current.pointerY = y;
  TBEvents.current.pointerBuffer = nullptr;
}

Camera& AnglerTest::SceneCamera() { return *scene->camera; }
