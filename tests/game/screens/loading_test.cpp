// The loading screen on the engine and the lake builder's lake "Test": the progress bar driven by
// the file layer's open notification, the frames it presents, the states with the online double as
// a client, the end of loading, and the whole road from the main menu through the fishing trip.
#include "game/screens/lake_globals_fixture.h"
#include "game/screens/loading.h"

#include <optional>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "facet/driver/d3d8/d3d8device.h"
#include "facet/world/baclump.h"
#include "game/online/exports.h"
#include "game/online/quickmessage.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/screens/fishcaught.h"
#include "game/screens/fishingtrip.h"
#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/intro.h"
#include "game/screens/lakelist.h"
#include "game/screens/livewell.h"
#include "game/screens/mainmenu.h"
#include "game/screens/modelpreview.h"
#include "game/screens/tournament.h"
#include "game/screens/screen_fixture.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tacklebox.h"
#include "game/sim/fish.h"
#include "game/sim/lure.h"
#include "game/sim/species.h"
#include "game/sim/pole.h"
#include "game/screens/trip_fixture.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/laketerrain.h"
#include "game/world/lakescene.h"
#include "game/world/overlay_fixture.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "game/world/smallscene.h"
#include "game/world/callrecord.h"
#include "game/world/tripconditions.h"
#include "platform/d3d8.h"
#include "picture.h"
#include "platform/gl_test_setup.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/catchlayouts.h"
#include "tools/gamedata/controlslayouts.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/tripdata.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

int LoadingPresents(const std::vector<std::string>& trace) {
  return static_cast<int>(std::count_if(trace.begin(), trace.end(),
                                        [](const std::string& line) { return line.rfind("Present", 0) == 0; }));
}

// Opens during the lake's load, and those while the bars' preview was still in a world.
struct LoadingLightsSeen {
  int opens = 0;
  int withLights = 0;
};
LoadingLightsSeen LoadingLightsDuringLoad;

void LoadingNoteLights(const char* name) {
  if (TheLoading != nullptr && TheLoading->state == LOADING_LAKE && TheSimControls.lower != nullptr) {
    ++LoadingLightsDuringLoad.opens;
    if (TheSimControls.lower->lightsInWorld || TheSimControls.lower->preview != nullptr)
      ++LoadingLightsDuringLoad.withLights;
  }
  LoadingFileOpened(name);
}

int LoadingNotes(const std::string& call) {
  return static_cast<int>(std::count(CallLog.calls.begin(), CallLog.calls.end(), call));
}

class LoadingTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(PrepareGLForTests());
    WriteAllArt();
    kept_.emplace();
    ASSERT_TRUE(facet.Start());
    new SmallScene;
    LakeBuildParams params;
    params.name = "Test";
    params.modelTextures = root + "/models/textures";
    params.modelFolder = root + "/models";
    std::string error;
    ASSERT_TRUE(BuildLakeFolder(root + "/Lakes", params, error)) << error;
    ASSERT_TRUE(WriteSmallLakeMap(Posix("map.tbb"), params, 24, error)) << error;
    Pack("Test.tbv", {{LAKELIST_SMALL_MAP, ReadBytes("map.tbb")}});
    Pack("Summer.tbv", {{"seasonmark.txt", {'s'}}});
    const std::vector<TripLake> lakes{TripLake{"Test", "Test two", "Test Lake", {1}}};
    WriteText("LakeList.tbt", LakeListText(lakes));
    ASSERT_TRUE(WriteTripFiles(root, lakes, error)) << error;
    ASSERT_TRUE(WriteLoadingFiles(root, error)) << error;
    ASSERT_TRUE(WriteControls(root, error)) << error;
    BuildGame(kTripMenuLayout, "MainMenu.tbi");
    BuildGame(kTripBackgroundLayout, "Background.tbi");
    TheTripConditions.SetLake("Test", "Test");
    TheTripConditions.season = SEASON_SUMMER;
    TheTripConditions.weather = WEATHER_SUNNY;
    TheTripConditions.lightingSlot = 0;
    // The angler's tackle as a fresh process has it, whatever a test before chose: the lake's lure
    // and the lower bar's picture of it follow it.
    const Player fresh;
    ThePlayer.chosenLureType = fresh.chosenLureType;
    ThePlayer.chosenLureColour = fresh.chosenLureColour;
    ThePlayer.currentRod = fresh.currentRod;
    TBFileOpenedNotify = LoadingFileOpened;
  }
  void TearDown() override {
    TBFileOpenedNotify = nullptr;
    ClearQuickMessages();
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
    SetOnlineTransportMaker(nullptr);
    MainMenu::Dismiss(TheScreens.mainMenu);
    CloseBackground();
    CloseSimControls();
    delete CurrentScene;
    CurrentScene = nullptr;
    StopTestEngine(facet);
    TBUnmountVolumes(LAKE_VOLUME_GROUP);
    TBUnmountVolumes(SEASON_VOLUME_GROUP);
    LakeList::lakes.Clear();
    if (kept_) kept_->Restore();
    ScreenTest::TearDown();
  }

  LakeScene* Lake() {
    auto* lake = dynamic_cast<LakeScene*>(CurrentScene);
    return lake != nullptr && lake->kind == SCENE_LAKE ? lake : nullptr;
  }

  OverlayFacet facet;
  std::optional<KeptLakeGlobals> kept_;
};

TEST_F(LoadingTest, CountsFilesButNotVolumesAndPresentsAFrameOnlyWhenThePercentageChanges) {
  int presents = -1, percent = -1, state = -1;
  float progress = -1.0f;
  When("Loading.tbi", [&] {
    IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
    D3D8StartTrace(device);
    for (int i = 0; i < 749; ++i) {
      LoadingFileOpened("Lakes\\Test\\part.dat");
      if (i % 7 == 0) LoadingFileOpened("Season.TBV");
    }
    presents = LoadingPresents(D3D8TakeTrace(device));
    percent = LoadingLastPercent;
    progress = TheLoading->progress;
    state = TheLoading->state;
  });
  const int32_t layers = Layers();
  ShowLoading();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(state, LOADING_START) << "the opens came before the first state ran";
  EXPECT_EQ(percent, 99) << "749 counted opens";
  EXPECT_NEAR(progress, 749.0f / 750.0f, 1e-4f);
  EXPECT_EQ(presents, 99) << "one frame per new percentage, none for the volumes";
  EXPECT_EQ(LoadingLastPercent, 100);
  EXPECT_EQ(TheLoading, nullptr);
  EXPECT_EQ(Layers(), layers);
  EXPECT_EQ(Depth(), 0);
}

TEST_F(LoadingTest, LoadsTheTripsLakeFillsTheBarAndOpensTheControlBarsOnce) {
  int presentsWhileLoading = 0;
  When("Loading.tbi", [&] { D3D8StartTrace(d3d8device_GetDeviceAndResetCache()); });
  const int32_t layers = Layers();
  CallLog.calls.clear();
  ShowLoading();
  presentsWhileLoading = LoadingPresents(D3D8TakeTrace(d3d8device_GetDeviceAndResetCache()));
  ASSERT_NE(Lake(), nullptr);
  EXPECT_TRUE(Lake()->Loaded());
  EXPECT_STREQ(LakeSceneName, "Test");
  EXPECT_EQ(LoadingLastPercent, 100) << "the last state fills the rest of the bar";
  EXPECT_GT(presentsWhileLoading, 0);
  EXPECT_LE(presentsWhileLoading, 101 + 8) << "at most a frame a percentage besides the loop's own";
  EXPECT_TRUE(IsSimControlsOpen() && TheSimControls.lower->loaded) << "the control bars opened";
  EXPECT_EQ(TheLoading, nullptr);
  EXPECT_EQ(Layers(), layers);
  EXPECT_EQ(Depth(), 0);
  EXPECT_TRUE(ThePlayer.lakeObjectsCreated);
}

// A lake scene that counts the frames drawn of it.
class LoadingCountedLake : public LakeScene {
 public:
  LoadingCountedLake() : LakeScene(LAKESCENE_EMPTY) {}
  void Render() override { ++renders; }
  void Update(float) override {}
  int renders = 0;
};

// With the lake in place and its objects made from the first file on, every frame of a new
// percentage is still the screen alone over black; the last state draws the lake once under the
// full bar, and the modal loop's own frames do not draw it again.
TEST_F(LoadingTest, WhileTheLakeBuildsEachFrameIsTheScreenAloneAndTheLakeIsDrawnOnceUnderTheFullBar) {
  LoadingCountedLake* lake = nullptr;
  int presents = -1, rendersWhileBuilding = -1;
  When("Loading.tbi", [&] {
    delete CurrentScene;
    CurrentScene = nullptr;
    lake = new LoadingCountedLake;
    ThePlayer.lakeObjectsCreated = true;
    IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
    D3D8StartTrace(device);
    for (int i = 0; i < 749; ++i) LoadingFileOpened("Lakes\\Test\\part.dat");
    presents = LoadingPresents(D3D8TakeTrace(device));
    rendersWhileBuilding = lake->renders;
    // The lake is built: the last state comes next.
    TheLoading->state = LOADING_FINISH;
  });
  ShowLoading();
  ThePlayer.lakeObjectsCreated = false;
  ASSERT_EQ(CurrentScene, lake);
  EXPECT_EQ(presents, 99) << "a frame per new percentage";
  EXPECT_EQ(rendersWhileBuilding, 0) << "the frames while the lake builds show the screen alone";
  EXPECT_EQ(lake->renders, 1) << "the lake drawn once, under the full bar";
  EXPECT_EQ(LoadingLastPercent, 100);
  EXPECT_EQ(TheLoading, nullptr);
}

TEST_F(LoadingTest, AClientAsksForTheSceneSettingsEvery100MsUntilTheyArrive) {
  int marker = 0;
  FrontEnd = FrontEndDouble{};
  FrontEnd.session = reinterpret_cast<OnlineSession*>(&marker);
  FrontEnd.statusFlags = ONLINE_READY;
  InstallOnline(RecordingOnline());
  CallLog.calls.clear();
  std::vector<int32_t> states;
  uint32_t waitStart = 0;
  int requestsWaiting = -1;
  When("Loading.tbi", [&] {});
  When("Loading.tbi", [&] {
    states.push_back(TheLoading->state);
    waitStart = TBSystem::GetTime();
  });
  // 125 frames of 8 ms: a second of waiting.
  for (int i = 0; i < 125; ++i) When("Loading.tbi", [&] { states.push_back(TheLoading->state); });
  When("Loading.tbi", [&] {
    requestsWaiting = LoadingNotes("RequestSceneSettings");
    EXPECT_GE(TBSystem::GetTime() - waitStart, 1000u);
    FrontEnd.statusFlags |= ONLINE_SCENE_SET;
  });
  ShowLoading();
  EXPECT_TRUE(ScriptDone());
  ASSERT_FALSE(states.empty());
  EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](int32_t s) { return s == LOADING_WAIT_SCENE; }))
      << "the client waits in state 4";
  EXPECT_GE(requestsWaiting, 9) << "about one request every 100 ms over a second";
  EXPECT_LE(requestsWaiting, 11);
  EXPECT_EQ(LoadingNotes("ClearMyStatusFlags 0x1"), 1);
  EXPECT_EQ(LoadingNotes("RequestSceneSettings"), requestsWaiting) << "no request once they arrived";
  EXPECT_EQ(LoadingNotes("SetMyStatusFlags 0x8"), 1) << "only the end's; a client does not serve";
  EXPECT_EQ(LoadingNotes("CreateChat"), 1);
  EXPECT_TRUE(IsSimControlsOpen() && TheSimControls.lower->loaded) << "the control bars opened";
  EXPECT_GT(LoadingNotes("Poll"), 0);
  EXPECT_EQ(LoadingNotes("SetMyStatusFlags 0x1"), 1) << "a trip's angler is in the day once the lake has loaded";
  EXPECT_EQ(FrontEnd.statusFlags & ONLINE_READY, ONLINE_READY);
  ASSERT_NE(Lake(), nullptr);
  EXPECT_TRUE(Lake()->Loaded());
}

struct GiveUpCase {
  const char* what;
  bool master;
  uint32_t leastMs, mostMs;  // of the test clock, from the screen's start to its end
};

void PrintTo(const GiveUpCase& c, std::ostream* out) { *out << c.what; }

class LoadingGivesUp : public LoadingTest, public ::testing::WithParamInterface<GiveUpCase> {};

// A player without the scene settings that cannot get them is told, leaves the game (the game list
// opens from there) and loads no lake: at once when it is the host itself, else once its wait is over.
TEST_P(LoadingGivesUp, APlayerThatCannotGetTheSceneSettingsIsToldAndLeavesForTheGameList) {
  const GiveUpCase& c = GetParam();
  int marker = 0;
  FrontEnd = FrontEndDouble{};
  FrontEnd.session = reinterpret_cast<OnlineSession*>(&marker);
  FrontEnd.master = c.master;
  InstallOnline(RecordingOnline());
  CallLog.calls.clear();
  const uint32_t start = TBSystem::GetTime();
  // The screen runs until it ends itself (or, failing that, twice its wait).
  AwaitWhen("Loading.tbi", [start] { return TBSystem::GetTime() - start > 2 * LOADING_SCENE_WAIT_MS; });
  ShowLoading();
  const uint32_t took = TBSystem::GetTime() - start;
  EXPECT_EQ(TheLoading, nullptr);
  EXPECT_EQ(LoadingNotes("ExitToLobby"), 1);
  EXPECT_EQ(LoadingNotes(std::string("ShowQuickMessage ") + LOADING_NO_SCENE_TEXT), 1);
  EXPECT_EQ(Lake(), nullptr) << "a lake loaded";
  EXPECT_FALSE(IsSimControlsOpen());
  EXPECT_GE(took, c.leastMs);
  EXPECT_LE(took, c.mostMs);
  if (c.master) EXPECT_EQ(LoadingNotes("RequestSceneSettings"), 0) << "the host asked itself";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadingGivesUp,
    ::testing::Values(GiveUpCase{"its host never sends them", false, LOADING_SCENE_WAIT_MS, LOADING_SCENE_WAIT_MS + 500},
                      GiveUpCase{"it is the host itself", true, 0, 500}));

TEST_F(LoadingTest, AHostServesTheSceneSettingsAndDoesNotWait) {
  int marker = 0;
  FrontEnd = FrontEndDouble{};
  FrontEnd.session = reinterpret_cast<OnlineSession*>(&marker);
  FrontEnd.master = true;
  FrontEnd.statusFlags = ONLINE_SCENE_SET;
  InstallOnline(RecordingOnline());
  CallLog.calls.clear();
  ShowLoading();
  EXPECT_EQ(LoadingNotes("RequestSceneSettings"), 0);
  EXPECT_EQ(LoadingNotes("SetMyStatusFlags 0x8"), 2) << "when the lake loads and at the end";
  ASSERT_NE(Lake(), nullptr);
}

TEST_F(LoadingTest, ATournamentsFieldStartsOnceTheLakeHasLoadedAndTheHostSendsItsTable) {
  int marker = 0;
  FrontEnd = FrontEndDouble{};
  FrontEnd.session = reinterpret_cast<OnlineSession*>(&marker);
  FrontEnd.master = true;
  FrontEnd.statusFlags = ONLINE_SCENE_SET;
  OnlineImports online = RecordingOnline();
  online.GetMyId = [](OnlineSession*) { return 3u; };
  online.PlayerId = [](OnlineSession*, int32_t row) { return row == 0 ? 3u : 0u; };
  online.SendAnglerInfo = [](OnlineSession*, const uint8_t*, uint32_t bytes) { NoteCall("SendAnglerInfo %u", bytes); };
  InstallOnline(online);
  Tournament tournament;
  TheScreens.tournament = &tournament;
  CallLog.calls.clear();
  ShowLoading();
  TheScreens.tournament = nullptr;
  ASSERT_NE(TheLake, nullptr);
  EXPECT_TRUE(tournament.IsActive());
  EXPECT_EQ(tournament.GetDay(), 1);
  EXPECT_EQ(tournament.startTime, TheLake->startHour * 100) << "the field starts after the lake has loaded";
  ASSERT_NE(tournament.GetLocalAngler(), nullptr);
  EXPECT_EQ(tournament.GetLocalAngler()->id, 3u);
  EXPECT_EQ(LoadingNotes("SendAnglerInfo 5201"), 1);
  EXPECT_EQ(LoadingNotes("SetMyStatusFlags 0x1"), 0) << "a tournament's day gives the ready mark back as it begins";
}

TBComm* LoadingTripTransport(const OnlineConnectInfo&) { return new ScriptedTransport(1); }

// Whether the own ready mark was set at any file the lake's load opened.
bool LoadingReadyWhileLoading = false;
void LoadingNoteReady(const char* name) {
  if (TheLoading != nullptr && TheLoading->state == LOADING_LAKE && TheOnlineSession != nullptr)
    LoadingReadyWhileLoading = LoadingReadyWhileLoading || (TheOnlineSession->GetMyStatusFlags() & STATUS_READY) != 0;
  LoadingFileOpened(name);
}

// An online fishing trip through the game's own online table and session: the loading screen takes
// the ready mark away while the lake loads, and once it has loaded the trip's angler is in the day,
// so a landed fish gets the catch dialog and its Keep.
TEST_F(LoadingTest, AnOnlineTripsAnglerIsInTheDayOnceTheLakeHasLoadedAndKeepsTheFishItLands) {
  std::string error;
  ASSERT_TRUE(WriteCatchMember("FishCaught.tbi", Posix("FishCaught.tbi"), error)) << error;
  SetOnlineTransportMaker(LoadingTripTransport);
  InstallOnline(OnlineExports());
  TBFileOpenedNotify = LoadingNoteReady;
  for (const bool join : {false, true}) {
    SCOPED_TRACE(join ? "joiner" : "host");
    ClearLivewell();
    OnlineSession* session = CreateGameSession();
    ASSERT_EQ(session->Connect(ONLINE_PEER_TRANSPORT), CONNECT_OK);
    ASSERT_EQ(session->StartSession(join, join ? "127.0.0.1" : "Trip+Bob", 8, nullptr), 0);
    session->RefreshPlayers();
    ASSERT_EQ(session->CheckMaster(), !join);  // learns the own id
    session->ToggleStatusFlags(STATUS_READY);   // the lobby's Ready
    session->SetStatusFlags(STATUS_SCENE_SET);  // the settings the lobby applied
    LoadingReadyWhileLoading = false;
    ShowLoading();
    ASSERT_NE(Lake(), nullptr);
    EXPECT_FALSE(LoadingReadyWhileLoading) << "not in the day while the lake loads";
    EXPECT_EQ(session->GetMyStatusFlags() & STATUS_READY, STATUS_READY);
    const auto* own = static_cast<ScriptedTransport*>(session->Transport());
    ASSERT_FALSE(own->sent.empty());
    EXPECT_EQ(own->sent.back().type, MSG_STATUS) << "the others hear it";
    Fish fish;
    fish.species = SPECIES_LARGEMOUTH_BASS;
    fish.weight = 2.5f;
    ClickWhen("FishCaught.tbi", FISHCAUGHT_KEEP);
    EXPECT_TRUE(RunFishCaught(&fish));
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(CountLivewellFish(), 1);
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
  }
  ClearLivewell();
  SetOnlineTransportMaker(nullptr);
}

// The texts of the quick messages on screen now.
std::vector<std::string> LoadingQuickShown() {
  std::vector<std::string> shown;
  for (int32_t i = 0; i < TheQuickMessages.queue.count; ++i)
    if (TheQuickMessages.queue.data[i]->phase == QUICK_SHOWN) shown.push_back(TheQuickMessages.queue.data[i]->text);
  return shown;
}

// On the host's lake, through the game's own online table and session: the news of a joiner, shown
// in the lobby, goes after its time under the control bars as it would over the lobby, and the
// joiner's leaving shows then goes in its turn.
TEST_F(LoadingTest, OnTheHostsLakeTheJoinersArrivalShownInTheLobbyGoesInItsTimeAndItsLeavingShows) {
  BuildGame(LayoutSource("QuickMessage.tbi"), "QuickMessage.tbi");
  SetOnlineTransportMaker(LoadingTripTransport);
  InstallOnline(OnlineExports());
  OnlineSession* session = CreateGameSession();
  ASSERT_EQ(session->Connect(ONLINE_PEER_TRANSPORT), CONNECT_OK);
  ASSERT_EQ(session->StartSession(false, "Trip+Bob", 8, nullptr), 0);
  auto* t = static_cast<ScriptedTransport*>(session->Transport());
  t->AddPlayer(2, "Ann");
  while (t->Queued() > 0) session->Poll();
  EXPECT_EQ(LoadingQuickShown(), std::vector<std::string>{"Ann has joined the game."});
  session->SetStatusFlags(STATUS_SCENE_SET);
  ShowLoading();
  ASSERT_NE(Lake(), nullptr);
  ASSERT_TRUE(IsSimControlsOpen());
  // The pointer rests on the upper bar's clock, a widget that takes every pass, as it may after a
  // click on the day's first screen.
  const TBHotspot* clock = TBFindHotspot(SIM_CLOCK, 0);
  ASSERT_NE(clock, nullptr);
  widgets.PointAt(clock->x + clock->width / 2, clock->y + clock->height / 2, clock->buffer);
  // Its 3 s and the quarter second after, counted from the lobby, and more than the load took.
  const uint32_t start = TBSystem::GetTime();
  for (int i = 0; i < 1000 && TheQuickMessages.queue.count > 0; ++i) MainFrames(1);
  EXPECT_EQ(TheQuickMessages.queue.count, 0) << "still there " << TBSystem::GetTime() - start << " ms after the load";
  t->RemovePlayerAndAnnounce(2);
  MainFrames(1);
  EXPECT_EQ(LoadingQuickShown(), std::vector<std::string>{"Ann has left the game."});
  const uint32_t left = TBSystem::GetTime();
  for (int i = 0; i < 1000 && TheQuickMessages.queue.count > 0; ++i) MainFrames(1);
  EXPECT_EQ(TheQuickMessages.queue.count, 0);
  EXPECT_NEAR(static_cast<double>(TBSystem::GetTime() - left), ONLINE_QUICK_MESSAGE_MS + QUICK_CLOSING_MS, 100.0);
  delete TheOnlineSession;
  TheOnlineSession = nullptr;
  SetOnlineTransportMaker(nullptr);
}

struct StepCase {
  uint32_t milliseconds;
  float seconds;
};

class LoadingTimeStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(LoadingTimeStepTest, TheFirstUpdateGetsATimeStepOf10To100Ms) {
  EXPECT_FLOAT_EQ(LoadingTimeStep(GetParam().milliseconds), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Steps, LoadingTimeStepTest,
                         ::testing::Values(StepCase{0, 0.01f}, StepCase{9, 0.01f}, StepCase{10, 0.01f},
                                           StepCase{55, 0.055f}, StepCase{100, 0.1f}, StepCase{500, 0.1f},
                                           StepCase{0xFFFFFFFFu, 0.1f}));

TEST_F(LoadingTest, TheMainMenuFishingTripStartsTheChosenTripOnTheTestLake) {
  ShowBackground();
  new MainMenu;
  ASSERT_NE(TheScreens.mainMenu, nullptr);
  const int32_t layers = Layers();
  // The least menu has no angler selector: its play buttons are made active here.
  TBClearHotspotFlags(TBHS_DISABLED, MAINMENU_FISHING_TRIP, 0);
  ThePlayer.skillLevel = 2;
  std::snprintf(ThePlayer.lastLake, sizeof ThePlayer.lastLake, "TEST");
  ThePlayer.lakeChoice = SEASON_SUMMER;
  TheTripConditions.waterClarity = CLARITY_CLEAR;
  ClickWhen("", MAINMENU_FISHING_TRIP);
  When("FishingTrip.tbi", [] {
    SetSelectorIndex(TRIP_SKY, WEATHER_CLOUDY);
    SetSelectorIndex(TRIP_CLARITY, CLARITY_DINGY);
    SetSelectorIndex(TRIP_LIGHT, 3);
  });
  ClickWhen("FishingTrip.tbi", TRIP_START);
  CallLog.calls.clear();
  for (int i = 0; i < 20 && Lake() == nullptr; ++i) MainFrames(1);
  EXPECT_TRUE(ScriptDone());
  ASSERT_NE(Lake(), nullptr) << "the test lake's scene is current";
  EXPECT_TRUE(Lake()->Loaded());
  ASSERT_NE(TheLake, nullptr);
  EXPECT_EQ(TheLake->weather, WEATHER_CLOUDY);
  EXPECT_EQ(TheLake->waterClarity, CLARITY_DINGY);
  EXPECT_EQ(TheLake->lightingSlot, 2);
  EXPECT_EQ(TheLake->season, SEASON_SUMMER);
  EXPECT_EQ(ThePlayer.skillLevel, 2);
  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_FISHING_TRIP);
  EXPECT_EQ(TheScreens.mainMenu, nullptr);
  EXPECT_EQ(TheScreens.background, nullptr);
  EXPECT_TRUE(IsSimControlsOpen() && TheSimControls.lower->loaded) << "the control bars opened";
  EXPECT_EQ(Layers(), layers - 1) << "the menu's layer went with it";
  EXPECT_EQ(Depth(), 0);
}

// The bars' lure picture keeps its camera and lights in the scene's world: the next lake's load
// takes them out before the old world goes, and the bars put them into the new one.
TEST_F(LoadingTest, ANewLakeTakesTheBarsPreviewOutOfTheOldWorldAndTheBarsPutItIntoTheNew) {
  ShowLoading();
  ASSERT_TRUE(IsSimControlsOpen());
  EXPECT_TRUE(TheSimControls.lower->lightsInWorld);
  EXPECT_NE(TheSimControls.lower->preview, nullptr);
  LoadingLightsDuringLoad = {};
  TBFileOpenedNotify = LoadingNoteLights;
  // The next day: the bars stay open while the lake loads again.
  ShowLoading();
  EXPECT_GT(LoadingLightsDuringLoad.opens, 0) << "the lake's files opened in the load state";
  EXPECT_EQ(LoadingLightsDuringLoad.withLights, 0) << "the preview was still in the old world";
  ASSERT_TRUE(IsSimControlsOpen());
  EXPECT_TRUE(TheSimControls.lower->lightsInWorld);
  EXPECT_NE(TheSimControls.lower->preview, nullptr);
  // It draws in the new world.
  TBSetHotspotRedraw(1, SIM_LURE_VIEW, 0);
  TBDrawHotspots(0, 0);
}

// The loading benchmark's body: a lake loaded under the screen three times in one process, the
// scene before each deleted on its own with the bars still open. The bars' preview leaves every
// world before it goes (the sanitizers see any use of a freed one) and joins the next lake's.
TEST_F(LoadingTest, ThreeLakesLoadInOneProcessAndTheBarsPreviewNeverOutlivesAWorld) {
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    delete CurrentScene;
    CurrentScene = nullptr;
    if (IsSimControlsOpen()) {
      EXPECT_EQ(TheSimControls.lower->preview, nullptr) << "the preview left the world that went";
      EXPECT_FALSE(TheSimControls.lower->lightsInWorld);
    }
    new SmallScene;
    ShowLoading();
    ASSERT_NE(Lake(), nullptr);
    EXPECT_TRUE(Lake()->Loaded());
    ASSERT_TRUE(IsSimControlsOpen());
    ASSERT_NE(TheSimControls.lower->preview, nullptr);
    EXPECT_EQ(TheSimControls.lower->preview->InWorld(), Lake()->world) << "the preview is in the new lake's world";
    TBSetHotspotRedraw(1, SIM_LURE_VIEW, 0);
    TBDrawHotspots(0, 0);
  }
}

// A dialog's preview (the livewell's, the catch dialog's) still open when its scene goes is taken
// out of the world first and draws nothing after.
TEST_F(LoadingTest, AnOpenPreviewLeavesTheWorldOfASceneThatGoesAndDrawsNothingAfter) {
  ShowLoading();
  ASSERT_NE(Lake(), nullptr);
  ModelPreview preview;
  ASSERT_EQ(preview.InWorld(), Lake()->world);
  ASSERT_NE(TheSimControls.lower, nullptr);
  Shape* lure = TheSimControls.lower->lurePicture;
  TBBuffer target(64, 64, TBPF_8888, true);
  EXPECT_TRUE(preview.Render(lure, PreviewPlacement{}, target, TBRect{0, 0, 64, 64})) << "it draws while its world lives";
  delete CurrentScene;
  CurrentScene = nullptr;
  EXPECT_EQ(preview.InWorld(), nullptr);
  EXPECT_FALSE(preview.Render(lure, PreviewPlacement{}, target, TBRect{0, 0, 64, 64}));
  new SmallScene;
}

TEST_F(LoadingTest, TheLowerBarShowsTheCurrentLureInItsPicture) {
  ShowLoading();
  ASSERT_TRUE(IsSimControlsOpen());
  SimControls* bar = TheSimControls.lower;
  ASSERT_NE(bar->lurePicture, nullptr);
  ASSERT_NE(bar->lurePicture->clump, nullptr) << "the lure's model was copied";
  const TBHotspot* view = TBFindHotspot(SIM_LURE_VIEW, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(bar->buffer, nullptr);
  TBSetHotspotRedraw(1, SIM_LURE_VIEW, 0);
  TBDrawHotspots(0, 0);
  const TBImageRecord& im = bar->buffer->image;
  ASSERT_EQ(im.bytesPerPixel, 4);
  ASSERT_LE(view->x + view->width, im.width);
  ASSERT_LE(view->y + view->height, im.height);
  std::vector<uint8_t> rgba;
  int lit = 0;
  for (int32_t y = view->y; y < view->y + view->height; ++y)
    for (int32_t x = view->x; x < view->x + view->width; ++x) {
      const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * 4;
      rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
      lit += p[0] + p[1] + p[2] > 60;
    }
  const Picture shot = PictureFromRGBA(rgba.data(), view->width, view->height);
  WritePng(PictureOutputPath("simcontrols_lure.png"), shot);
  WritePng(PictureOutputPath("simcontrols_lower.png"), PictureFromOpaqueRGB(im.pixels, im.width, im.height, im.pitch, 4));
  EXPECT_GT(lit, view->width * view->height / 20) << "the lure covers part of its picture";
  EXPECT_LT(lit, view->width * view->height) << "the lure stands whole inside its picture";
  EXPECT_TRUE(MatchesGolden(shot, "game/screens/golden/simcontrols_lure.png", PictureTolerance{8, 0.01, false}));
  // Without the lure's model the widget keeps its own look and nothing is rendered.
  bar->lurePicture->ReleaseClump();
  TBSetHotspotRedraw(1, SIM_LURE_VIEW, 0);
  TBDrawHotspots(0, 0);
}

// The rod in the tacklebox's preview: the pixels that show something over its black backdrop
// (without the tacklebox's art) while no lure stands in front, left and right of the middle, and
// their mean rows.
struct RodPicture {
  int left = 0;
  int right = 0;
  double blueOverRed = 0.0;  // the mean of blue less red over the rod's pixels
  double leftRow = 0.0;
  double rightRow = 0.0;
};
RodPicture TackleboxRod() {
  RodPicture rod;
  const TBHotspot* view = TBFindHotspot(TACKLEBOX_PREVIEW, 0);
  if (view == nullptr || view->buffer == nullptr || view->buffer->image.bytesPerPixel != 4) return rod;
  const TBImageRecord& im = view->buffer->image;
  const int32_t middle = view->x + view->width / 2;
  for (int32_t y = view->y; y < view->y + view->height && y < im.height; ++y)
    for (int32_t x = view->x; x < view->x + view->width && x < im.width; ++x) {
      const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * 4;
      if (p[0] + p[1] + p[2] <= 30) continue;
      rod.blueOverRed += p[2] - p[0];
      (x < middle ? rod.left : rod.right) += 1;
      (x < middle ? rod.leftRow : rod.rightRow) += y;
    }
  if (rod.left + rod.right > 0) rod.blueOverRed /= rod.left + rod.right;
  if (rod.left > 0) rod.leftRow /= rod.left;
  if (rod.right > 0) rod.rightRow /= rod.right;
  return rod;
}

// A rod the builder does not make: the builder's rod's length and bend nodes, its blank thick and
// blue, so that a picture tells it from the builder's brown rods.
Clump* BlueRodModel() {
  modelwriter::MeshBuild b;
  const int32_t blank = b.Material(nullptr, {40, 70, 220, 255});
  const float half = 0.5f * MODELWRITER_ROD_LENGTH;
  b.Lathe(blank, {{-half, 0.03f, 0.03f}, {half, 0.015f, 0.015f}}, 8, {0, 0, 0}, modelwriter::LATHE_ALONG_Z, {});
  Clump* clump = modelwriter::MeshClump(b);
  std::vector<Frame*> bones;
  if (clump == nullptr ||
      !ModelwriterChainFramesOf(baclump_GetFrame(clump),
                                {modelwriterRodNodeIDs, modelwriterRodNodeIDs + MODELWRITER_ROD_NODES}, bones))
    return modelwriter::failed(clump);
  return clump;
}

// The tacklebox pictures the angler's rod (a rod with its model) lying across its preview, its tip
// up to the right, and after a new rod type the new rod: the rod in use is the blue one, the new
// type's is the builder's.
TEST_F(LoadingTest, TheTackleboxPicturesTheAnglersRodAndTheNewOneAfterANewRodType) {
  for (const char* name : {"Tacklebox.tbi", "Tacklebox.txt"}) {
    std::string error;
    ASSERT_TRUE(WriteCatchMember(name, Posix(name), error)) << error;
  }
  const std::string inUse = kPoleModels[ThePlayer.currentRod.model];
  std::string error;
  ASSERT_TRUE(ModelwriterWriteModel(root + "/models", ModelwriterModel{inUse.substr(inUse.rfind('\\') + 1).c_str(), BlueRodModel},
                                    error))
      << error;
  ShowLoading();
  ASSERT_NE(ThePlayer.pole, nullptr);
  ASSERT_NE(ThePlayer.pole->shape, nullptr);
  ASSERT_NE(ThePlayer.pole->shape->clump, nullptr) << "the rod has its model";
  const int32_t firstModel = ThePlayer.pole->model;
  // No lure in front of the rod while the box is open.
  std::unique_ptr<Lure> lure(ThePlayer.lure);
  ThePlayer.lure = nullptr;
  RodPicture first, rebuilt;
  When("Tacklebox.tbi", [] {});
  When("Tacklebox.tbi", [&] {
    first = TackleboxRod();
    SelectSelectorValue(TACKLEBOX_ROD_TYPE, firstModel == 0 ? 1 : 0);
    InnermostScreen()->OnButton(TACKLEBOX_ROD_TYPE, 0);
  });
  When("Tacklebox.tbi", [] {});
  When("Tacklebox.tbi", [&] {
    ASSERT_NE(ThePlayer.pole, nullptr);
    EXPECT_NE(ThePlayer.pole->model, firstModel) << "a new rod";
    rebuilt = TackleboxRod();
  });
  ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);
  RunTacklebox();
  if (ThePlayer.lure == nullptr) {
    ThePlayer.lure = lure.release();
  } else {
    lure->Reset();  // OK chose a lure anew
  }
  EXPECT_TRUE(ScriptDone());
  for (const RodPicture& rod : {first, rebuilt}) {
    EXPECT_GT(rod.left, 20) << "no rod left of the middle";
    EXPECT_GT(rod.right, 20) << "no rod right of the middle";
    EXPECT_GT(rod.leftRow, rod.rightRow) << "the rod does not rise to the right";
  }
  // The first rod is blue, the new one is not.
  EXPECT_GT(first.blueOverRed, 40.0) << "the blue rod in use is not pictured";
  EXPECT_LT(rebuilt.blueOverRed, 0.0) << "the new rod type still shows the old rod";
}

}  // namespace
