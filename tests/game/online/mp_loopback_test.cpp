// Two and three game instances on loopback: each instance is a process of this test program that
// runs the multiplayer screens through the screen harness (headless, scripted input, the built
// default data set, an engine on the software renderer) over the DirectPlay transport. The host
// sets up a tournament "MyGame" with a password for 8; the others find it in their game list, are
// refused with a wrong password and join with the right one; the host changes the lake, season,
// species and day length while the joiners show each change; the host starts once everyone is
// ready, and every instance leaves its lobby with 33218, runs the loading screen and loads the
// same lake under the same scene settings.
//
// An instance prints what it does and sees, a line at a time, for the test that started it:
//   FOUND <session>                 the game is in its list
//   REFUSED <text>                  what the wrong password brought
//   SENT s sp l se m                the host's settings after a change (the five lobby bytes)
//   SHOWN s sp l se m|skill|species|lake|season|minutes   a joiner's shown settings, each change
//   RESULT <lobby result>
//   TRIP lake=... season=... ...    the trip it plays, once the loading screen made its lake
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/online/mp_screens_fixture.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/loading.h"
#include "game/screens/simcontrols.h"
#include "game/screens/widgethooks.h"
#include "game/shell/mainloop.h"
#include "game/world/lake.h"
#include "game/world/overlay_fixture.h"
#include "game/world/scene.h"
#include "game/world/smallscene.h"
#include "helper_process.h"
#include "platform/clock.h"
#include "platform/dplay8.h"
#include "platform/dplay8/loopback_fixture.h"
#include "platform/gl_test_setup.h"
#include "platform/netif.h"
#include "toolbox/interface/tbistringlistbox.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr const char* kMPLoopRole = "TIDEWAKE_MP_ROLE";        // "host", or a joining angler's name
constexpr const char* kMPLoopPlayers = "TIDEWAKE_MP_PLAYERS";  // instances in the game
constexpr const char* kMPLoopPort = "TIDEWAKE_MP_PORT";        // the discovery port
constexpr const char* kMPLoopPassword = "secret";
constexpr auto kMPLoopPatience = seconds(60);  // wall time an instance waits for the others

void MPLoopPrint(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string MPLoopBytes(const LobbyData& d) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d %d", d.skillLevel, d.species, d.lake, d.season, d.dayLength);
  return text;
}

TBIStringListBox* MPLoopList(uint32_t id) {
  return dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(id, 0)));
}

class MPLoopbackGames : public MPScreensWorld {
 protected:
  // A wait of the script: true once `ready` holds; a wait past the patience fails and ends the run.
  void Await(const std::string& layout, const char* what, std::function<bool()> ready) {
    auto until = std::make_shared<steady_clock::time_point>();
    AwaitWhen(layout, [this, until, what, ready] {
      if (*until == steady_clock::time_point{}) *until = steady_clock::now() + kMPLoopPatience;
      if (ready()) return true;
      if (steady_clock::now() > *until) {
        ADD_FAILURE() << "waited in vain for " << what;
        app.quit = true;
        return true;
      }
      // The others' frames and the transport's threads get the processor meanwhile.
      std::this_thread::sleep_for(milliseconds(2));
      return false;
    });
  }
  // Wall time between two of the host's changes, for every joiner to take each one.
  void Pause(const std::string& layout, milliseconds gap) {
    auto until = std::make_shared<steady_clock::time_point>();
    AwaitWhen(layout, [until, gap] {
      if (*until == steady_clock::time_point{}) *until = steady_clock::now() + gap;
      std::this_thread::sleep_for(milliseconds(2));
      return steady_clock::now() >= *until;
    });
  }

  void AnswerSetup(const std::string& name) {
    When("MPSetup.tbi", [name] { TBSetEditText(MPSETUP_NAME, name.c_str(), 0); });
    WheelWhen("MPSetup.tbi", -1, MPSETUP_KIND);  // choosing the road enables OK
    When("MPSetup.tbi", [] { SelectSelectorValue(MPSETUP_KIND, 1); });
    ClickWhen("MPSetup.tbi", MPSETUP_OK);
  }

  void HostScript(int players) {
    AnswerSetup("Bob");
    Await("MPLanSelect.tbi", "the session", [] { return TheOnlineSession != nullptr; });
    ClickWhen("MPLanSelect.tbi", MPLAN_HOST);
    When("MPLanHost.tbi", [] {
      SelectSelectorValue(MPHOST_KIND, 1);
      TBSetEditText(MPHOST_NAME, "MyGame", 0);
      TBSetEditText(MPHOST_PASSWORD, kMPLoopPassword, 0);
      SelectSelectorValue(MPHOST_MAX, 8);
    });
    ClickWhen("MPLanHost.tbi", MPHOST_CREATE);
    const std::string lobby = "MPLobbyHostTour.tbi";
    Await(lobby, "every player ready", [players] {
      OnlineSession* s = TheOnlineSession;
      s->RefreshPlayers();
      if (s->PlayerCount() != players) return false;
      for (int32_t row = 0; row < players; ++row) {
        const OnlinePlayer* p = s->Player(row);
        if (static_cast<int64_t>(p->id) != s->GetMyId() && !(p->statusFlags & STATUS_READY)) return false;
      }
      return true;
    });
    // One notch of each selector, as the player turns them.
    for (uint32_t id : {MPLOBBY_LAKE, MPLOBBY_SEASON, MPLOBBY_SPECIES, MPLOBBY_MINUTES, MPLOBBY_LAKE}) {
      WheelWhen(lobby, -1, id);
      When(lobby, [] {
        if (auto* host = dynamic_cast<MPLobbyHost*>(TheMPLobby)) MPLoopPrint("SENT " + MPLoopBytes(host->Settings()));
      });
      Pause(lobby, milliseconds(400));
    }
    ClickWhen(lobby, MPLOBBY_START);
  }

  void JoinScript(const std::string& name) {
    ThePlayer.SetName(name.c_str());
    AnswerSetup(name);
    const auto listed = [] {
      auto* screen = dynamic_cast<MPLanSelect*>(InnermostScreen());
      TBIStringListBox* list = MPLoopList(MPLAN_LIST);
      if (screen == nullptr || list == nullptr) return false;
      for (int32_t row = 0; row < list->GetCount(); ++row) {
        const uint32_t at = static_cast<uint32_t>(list->GetItemValue(row));
        if (at < screen->listedNames.size() && screen->listedNames[at] == "TMyGame+Bob") {
          if (list->GetSelection() != row) list->SelectItem(row, 1);
          return true;
        }
      }
      return false;
    };
    Await("MPLanSelect.tbi", "the game in the list", listed);
    When("MPLanSelect.tbi", [] { MPLoopPrint("FOUND TMyGame+Bob"); });
    ClickWhen("MPLanSelect.tbi", MPLAN_JOIN);
    When("MPPassword.tbi", [] { TBSetEditText(MPPASSWORD_FIELD, "wrong", 0); });
    ClickWhen("MPPassword.tbi", MPPASSWORD_OK);
    Await("MPLanSelect.tbi", "the host's answer", [] {
      auto* screen = dynamic_cast<MPLanSelect*>(InnermostScreen());
      if (screen == nullptr || screen->lastFailure == nullptr) return false;
      MPLoopPrint(std::string("REFUSED ") + screen->lastFailure);
      return true;
    });
    Await("MPLanSelect.tbi", "the game in the list again", listed);
    ClickWhen("MPLanSelect.tbi", MPLAN_JOIN);
    When("MPPassword.tbi", [] { TBSetEditText(MPPASSWORD_FIELD, kMPLoopPassword, 0); });
    ClickWhen("MPPassword.tbi", MPPASSWORD_OK);
    // The list closes itself once the host lets this player in.
    Await("", "the join lobby", [] { return TheMPLobby != nullptr; });
    const std::string lobby = "MPLobbyJoinTour.tbi";
    Await(lobby, "the host's settings", [] {
      auto* join = dynamic_cast<MPLobbyJoin*>(TheMPLobby);
      return join != nullptr && join->hasSettings;
    });
    ClickWhen(lobby, MPLOBBY_READY);
    // Every frame until the lobby closes: what the screen shows, whenever it changes.
    auto last = std::make_shared<std::string>();
    AwaitWhen(lobby, [this, last] {
      auto* join = dynamic_cast<MPLobbyJoin*>(TheMPLobby);
      if (join == nullptr) return true;
      std::string shown = "SHOWN " + MPLoopBytes(join->settings);
      for (uint32_t id : {MPLOBBY_SKILL, MPLOBBY_SPECIES, MPLOBBY_LAKE, MPLOBBY_SEASON, MPLOBBY_MINUTES})
        shown += "|" + WidgetText(id);
      if (shown != *last) MPLoopPrint(shown);
      *last = shown;
      std::this_thread::sleep_for(milliseconds(1));
      return false;
    });
  }

  // The built default data set, beside the shipped program, in place of the fixture's files
  // (loose files would stand before the volumes' members).
  void UseBuiltDataSet() {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
      if (entry.is_regular_file()) fs::remove(entry.path());
    const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
      const std::string name = entry.path().filename().string();
      const bool data = entry.is_directory() ? name == "Lakes" || name == "models" || name == "AVIs"
                                             : name.ends_with(".tbv") || name.ends_with(".tbt");
      if (!data) continue;
      std::error_code error;
      fs::copy(entry.path(), fs::path(root) / name,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
      ASSERT_FALSE(error) << name << " of the built data set: " << error.message();
    }
  }

  // After the lobby: the program loop runs the loading screen, which waits for the host's scene
  // settings and makes the lake; then the trip is told, and the instance stays in the game until
  // the test says "quit".
  void PlayOn() {
    OnlineSession* s = TheOnlineSession;
    ASSERT_NE(s, nullptr);
    const auto until = steady_clock::now() + kMPLoopPatience;
    bool loaded = false;
    while (!loaded && steady_clock::now() < until) {
      PlatformAdvanceTestClock(20);
      MainFrames(1);
      loaded = TheLoading == nullptr && IsSimControlsOpen() && CurrentScene != nullptr &&
               CurrentScene->kind == SCENE_LAKE && TheLake != nullptr && (s->GetMyStatusFlags() & STATUS_SCENE_SET);
      std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_TRUE(loaded) << "the lake was not loaded";
    const TripConditions& t = TheTripConditions;
    char line[300];
    std::snprintf(line, sizeof line,
                  "TRIP lake=%s season=%d weather=%d light=%d air=%d water=%d session=%d minutes=%d scale=%g "
                  "group=%d",
                  t.lakeName, t.season, t.weather, t.lightingSlot, t.airTemperature, t.waterTemperature, s->lake,
                  s->dayLength, static_cast<double>(OnlineExports().TimeScale()),
                  TheScreens.tournament != nullptr ? TheScreens.tournament->GetSpecies() : -1);
    MPLoopPrint(line);
    for (bool open = true; open;) {
      pollfd input = {0, POLLIN, 0};
      if (poll(&input, 1, 5) > 0) {
        char chunk[256];
        const ssize_t got = read(0, chunk, sizeof chunk);
        open = got > 0 && std::string(chunk, static_cast<size_t>(got)).find("quit") == std::string::npos;
      }
      s->Poll();
    }
  }

  // The engine the loading screen and the lake draw with, and the program's play loop.
  void StartEngine() {
    ASSERT_TRUE(PrepareGLForTests());
    ASSERT_TRUE(facet.Start());
    new SmallScene;
    app.loop = &playLoop;
  }
  void TearDown() override {
    app.loop = &mainLoop;
    // The popups draw through the engine: they go before it.
    ClearQuickMessages();
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
    CloseSimControls();
    delete CurrentScene;
    CurrentScene = nullptr;
    if (engineStarted) StopTestEngine(facet);
    MPScreensWorld::TearDown();
  }

  MainProgramLoop playLoop;
  OverlayFacet facet;
  bool engineStarted = false;
};

// One instance, started by the tests below with its role in the environment.
TEST_F(MPLoopbackGames, DISABLED_Instance) {
  const char* role = std::getenv(kMPLoopRole);
  const char* port = std::getenv(kMPLoopPort);
  ASSERT_TRUE(role != nullptr && port != nullptr) << "an instance runs under a test that names its role";
  PlatformSetNetInterfaces({PlatformLoopbackInterface()});
  DP8SetDiscoveryPort(static_cast<WORD>(std::atoi(port)));
  UseBuiltDataSet();
  engineStarted = true;
  StartEngine();
  const std::string name = role;
  if (name == "host") {
    const char* players = std::getenv(kMPLoopPlayers);
    HostScript(players != nullptr ? std::atoi(players) : 2);
  } else {
    JoinScript(name);
  }
  RunMPSetup();
  MPLoopPrint("RESULT " + std::to_string(TheScreens.modalResult));
  PlayOn();
}

// The value of `key=` in a TRIP line.
std::string MPLoopField(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

std::string MPLoopProgram() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The built data set's lake at the index the host's last change sent ("SENT s sp l se m").
const LakeRecord* MPLoopSentLake(const std::string& sent) {
  int skill = 0, species = 0, lake = -1;
  if (std::sscanf(sent.c_str(), "SENT %d %d %d", &skill, &species, &lake) != 3) return nullptr;
  LakeList::Load();
  return LakeList::Get(lake);
}

void MPLoopGame(int count) {
  const std::string port = std::to_string(FreeUdpPort());
  const std::vector<std::string> args = {"--gtest_filter=MPLoopbackGames.DISABLED_Instance",
                                         "--gtest_also_run_disabled_tests"};
  std::vector<std::unique_ptr<HelperProcess>> games;
  const char* const roles[] = {"host", "Ann", "Cy"};
  setenv(kMPLoopPort, port.c_str(), 1);
  setenv(kMPLoopPlayers, std::to_string(count).c_str(), 1);
  for (int i = 0; i < count; ++i) {
    setenv(kMPLoopRole, roles[i], 1);
    games.push_back(std::make_unique<HelperProcess>(MPLoopProgram(), args));
  }
  unsetenv(kMPLoopRole);
  unsetenv(kMPLoopPort);
  unsetenv(kMPLoopPlayers);

  const auto wait = std::chrono::seconds(180);
  std::vector<std::string> trips;
  const auto all = [&games] {
    std::string text;
    for (size_t i = 0; i < games.size(); ++i) text += "---- instance " + std::to_string(i) + "\n" + games[i]->Transcript();
    return text;
  };
  for (auto& game : games) {
    const int at = game->WaitFor("TRIP ", wait);
    ASSERT_GE(at, 0) << all();
    trips.push_back(game->Lines()[static_cast<size_t>(at)]);
    EXPECT_EQ(game->Lines("RESULT "), std::vector<std::string>{"RESULT 33218"}) << game->Transcript();
  }
  HelperProcess& host = *games[0];
  const std::vector<std::string> sent = host.Lines("SENT ");
  ASSERT_EQ(sent.size(), 5u) << host.Transcript();
  const LakeRecord* lake = MPLoopSentLake(sent.back());
  ASSERT_NE(lake, nullptr) << sent.back();
  for (int i = 1; i < count; ++i) {
    HelperProcess& joiner = *games[static_cast<size_t>(i)];
    EXPECT_EQ(joiner.Lines("FOUND "), std::vector<std::string>{"FOUND TMyGame+Bob"}) << joiner.Transcript();
    EXPECT_EQ(joiner.Lines("REFUSED "), std::vector<std::string>{std::string("REFUSED ") + MP_WRONG_PASSWORD});
    // Each of the host's settings was shown, in the order it sent them.
    std::vector<std::string> shown;
    for (const std::string& line : joiner.Lines("SHOWN ")) shown.push_back(line.substr(6, line.find('|') - 6));
    // (A notch that changes nothing, such as the lake's on a list of one, sends the same again.)
    std::vector<std::string> changes;
    for (const std::string& line : sent)
      if (changes.empty() || changes.back() != line.substr(5)) changes.push_back(line.substr(5));
    size_t next = 0;
    for (const std::string& s : shown)
      if (next < changes.size() && s == changes[next]) ++next;
    EXPECT_EQ(next, changes.size()) << "the joiner did not show every change\n" << joiner.Transcript();
    // The last shown texts: names of the host's choices and the day length in minutes.
    const std::vector<std::string> lines = joiner.Lines("SHOWN ");
    ASSERT_FALSE(lines.empty());
    const std::string& final = lines.back();
    EXPECT_NE(final.find(std::string("|") + lake->name + "|"), std::string::npos) << final;
    EXPECT_NE(final.find(" mins"), std::string::npos) << final;
  }
  // The same trip everywhere: the lake, the scene, the day and the tournament's group.
  for (const char* key : {"lake", "season", "weather", "light", "air", "water", "session", "minutes", "scale", "group"}) {
    for (int i = 1; i < count; ++i)
      EXPECT_EQ(MPLoopField(trips[static_cast<size_t>(i)], key), MPLoopField(trips[0], key))
          << key << " differs: " << trips[0] << " / " << trips[static_cast<size_t>(i)];
  }
  EXPECT_EQ(MPLoopField(trips[0], "lake"), lake->shortName);
  for (auto& game : games) {
    game->Send("quit");
    EXPECT_GE(game->WaitFor("[  PASSED  ] 1 test", wait), 0) << game->Transcript();
  }
}

TEST_F(MPLoopbackGames, TwoInstancesMeetInTheLobbyAndLoadTheSameLake) {
  UseBuiltDataSet();
  MPLoopGame(2);
}

TEST_F(MPLoopbackGames, ThreeInstancesMeetInTheLobbyAndLoadTheSameLake) {
  UseBuiltDataSet();
  MPLoopGame(3);
}

}  // namespace
