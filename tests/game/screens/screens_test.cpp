// Screens and the modal loop, through the screen harness: every run here is the program's own
// modal loop on the test clock, driven by scripted clicks and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <functional>

#include "game/screens/alphainterface.h"
#include "game/screens/command.h"
#include "game/screens/deferred.h"
#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/proginterface.h"
#include "game/screens/tournament.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "game/world/lake.h"
#include "game/screens/screen_fixture.h"
#include "game/world/callrecord.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbwindow.h"
#include "game/screens/messagebox.h"
#include "platform/window.h"

namespace {

// Count of ScreenDeferred runs and the harness frame in which it was queued (-1 until then); SetUp
// resets both for each test.
int gScreenDeferredRuns = 0;
int gDeferredFrame = -1;
void ScreenDeferred() { ++gScreenDeferredRuns; }

class ScreensTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The widgets' art is written before the layouts that use it are built.
    WriteAllArt();
    gScreenDeferredRuns = 0;
    gDeferredFrame = -1;
    // Two game push buttons each: 11 and 12 on the outer screen, 21 and 22 on the inner.
    BuildGame("widget 66 id=11 x=10 y=10 caption=\"Open\"\nwidget 66 id=12 x=110 y=10 caption=\"Done\"\n", "Outer.tbi");
    BuildGame("widget 66 id=21 x=10 y=10 caption=\"Two\"\nwidget 66 id=22 x=110 y=10 caption=\"Leave\"\n", "Inner.tbi");
  }
};

TEST_F(ScreensTest, NestedRunsTakeGroups50000And50100AndGiveBothBack) {
  std::vector<uint32_t> groups;
  std::vector<int32_t> depths, layers;
  // Records the modal group, depth and translucent-layer count at each moment the script passes
  // through.
  auto note = [&] {
    groups.push_back(TheScreens.modalGroup);
    depths.push_back(Depth());
    layers.push_back(Layers());
  };
  When("Outer.tbi", note);
  ClickWhen("Outer.tbi", 11);
  When("Inner.tbi", note);
  ClickWhen("Inner.tbi", 21);
  When("Outer.tbi", note);
  ClickWhen("Outer.tbi", 12);
  int32_t readAfterNested = 0;
  // Clicking 11 runs Inner inside Outer's OnButton; Inner's own callback closes it with 2, and
  // clicking 12 closes Outer with 7.
  TestDialog outer("Outer.tbi", [&](TestDialog& self, uint32_t id) {
    if (id == 11) {
      TestDialog inner("Inner.tbi", [](TestDialog& in, uint32_t) { in.Close(2); });
      // Read just after the nested constructor returns, while Outer is still running.
      readAfterNested = TheScreens.modalResult;
    } else {
      self.Close(7);
    }
  });
  EXPECT_TRUE(ScriptDone());
  // Each nesting step adds 100 to the group: 50000 for Outer, 50100 for Inner, and 50000 again
  // once Inner is closed.
  EXPECT_EQ(groups, (std::vector<uint32_t>{50000, 50100, 50000}));
  EXPECT_EQ(depths, (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(layers, (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(readAfterNested, 2) << "the outer's OnButton reads the nested screen's result";
  EXPECT_EQ(outer.clicks, (std::vector<uint32_t>{11, 12})) << "the outer stayed open after the nested one closed";
  EXPECT_EQ(TheScreens.modalResult, 7);
  EXPECT_EQ(TheScreens.modalGroup, 0u);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Layers(), 0);
}

TEST_F(ScreensTest, ADeferredCallFromTwoNestedDialogsEndsBothInOneFrameAndRunsOnceInTheMainLoop) {
  int innerEnded = -1, outerEnded = -1;
  // Inner's callback does nothing, so only the deferred call queued below can end it.
  ClickWhen("Outer.tbi", 11);
  When("Inner.tbi", [&] {
    QueueDeferredCall(ScreenDeferred);
    gDeferredFrame = frames;
  });
  TestDialog outer("Outer.tbi", [&](TestDialog&, uint32_t id) {
    if (id != 11) return;
    TestDialog inner("Inner.tbi", [](TestDialog&, uint32_t) {});
    innerEnded = frames;
  });
  outerEnded = frames;
  // Equal frame numbers mean no frame ran between queuing the call and both runs returning.
  EXPECT_EQ(innerEnded, gDeferredFrame) << "the inner run ends in the frame the call was queued";
  EXPECT_EQ(outerEnded, gDeferredFrame) << "and the outer in the same frame";
  EXPECT_EQ(Layers(), 0) << "both layers popped";
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(gScreenDeferredRuns, 0) << "not inside a modal run";
  // The call runs in the first main-loop frame, and the two frames after it do not run it again.
  MainFrames(1);
  EXPECT_EQ(gScreenDeferredRuns, 1);
  MainFrames(2);
  EXPECT_EQ(gScreenDeferredRuns, 1) << "once";
}

TEST_F(ScreensTest, TheHelpKeyInsideADialogReachesTheHelpEntry) {
  int helps = 0;
  // The help entry takes a lambda without captures, so the count is reached through a static
  // pointer.
  static int* counter = nullptr;
  counter = &helps;
  TheScreens.RunHelp = [] { ++*counter; };
  // A single-frame key step while Outer is innermost; the click on 12 then closes Outer with the
  // default behaviour.
  KeyWhen("Outer.tbi", KEY_HELP);
  ClickWhen("Outer.tbi", 12);
  TestDialog outer("Outer.tbi");
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(outer.clicks, std::vector<uint32_t>{12});
}

TEST_F(ScreensTest, LeftAndRightAreDroppedUnlessAnEditFieldHoldsTheCapture) {
  // This test runs no modal loop: it loads the layout itself and calls the command step directly.
  BuildGame("widget 68 id=31 x=10 y=10 width=100 height=20\n", "Keys.tbi");
  FishingInterface layout;
  ASSERT_NE(LoadGame(layout, "Keys.tbi"), 0u);
  layout.SetBuffer(screen);
  // The holders leave every key to the pass, where a hotspot of every pass records what it sees.
  static std::vector<int32_t>* seen = nullptr;
  std::vector<int32_t> codes;
  seen = &codes;
  TBHotspot plain(0, 100, 10, 10, 77, 5);
  TBHotspot probe(0, 120, 10, 10, 78, 5, TBHS_ALWAYS);
  // A key hook that returns 0 for every key; it is shared below with the edit field.
  plain.keyHook = [](TBHotspot*, int32_t) { return int32_t{0}; };
  probe.eventHook = [](TBHotspot*, uint32_t event) {
    if (TBEvents.current.keyCode != 0) seen->push_back(TBEvents.current.keyCode);
    return event;
  };
  ASSERT_EQ(TBAddHotspot(&plain), 1);
  ASSERT_EQ(TBAddHotspot(&probe), 1);
  TBHotspot* edit = TBFindHotspot(31, 0);
  edit->keyHook = plain.keyHook;
  // The arrow left and right reach the pass only while the edit field holds the capture; the first
  // and last arrow keys reach it under either holder.
  const struct {
    int32_t code;
    bool editHolds;
    bool reaches;
  } cases[] = {
      {KEY_ARROW_LEFT, true, true},   {KEY_ARROW_RIGHT, true, true},  {KEY_ARROW_LEFT, false, false},
      {KEY_ARROW_RIGHT, false, false}, {KEY_ARROW_FIRST, false, true}, {KEY_ARROW_LAST, false, true},
  };
  for (const auto& c : cases) {
    codes.clear();
    // Each case picks the capture holder before setting the key and running one command step.
    TBEvents.captureHolder = c.editHolds ? edit : &plain;
    TBEvents.current.keyCode = c.code;
    ProcessPendingCommand();
    EXPECT_EQ(codes, c.reaches ? std::vector<int32_t>{c.code} : std::vector<int32_t>{})
        << "code " << c.code << (c.editHolds ? " with an edit field holding the capture" : " with a plain hotspot holding it");
  }
  // The capture is cleared before the hotspots are removed, so it never points at a removed
  // hotspot.
  TBEvents.captureHolder = nullptr;
  TBRemoveHotspots(77, 0);
  TBRemoveHotspots(78, 0);
  layout.Clear();
}

TEST_F(ScreensTest, APressThatClosesOneScreenNeverReachesTheScreenUnderIt) {
  // Plain buttons click on the press; the inner's closing button lies over the outer's 5. The
  // inner run returns inside the outer's pass, whose walk then notifies the rest of the outer's
  // group with the input state as the run left it: the probe (a bare hotspot of the outer's
  // group, after 11) clicks on any press it sees there.
  BuildGame("widget 0 id=5 x=0 y=0 width=300 height=200\nwidget 66 id=11 x=10 y=210 caption=\"Open\"\n", "Under.tbi");
  BuildGame("widget 0 id=21 x=0 y=0 width=300 height=200\n", "Over.tbi");
  static int probeClicks = 0;
  static bool armed = false;
  probeClicks = 0;
  armed = false;
  // The probe covers the whole 320 x 240 window, so any press lands on it.
  TBHotspot probe(0, 0, 320, 240, 6, 0, TBHS_NOTIFY);
  probe.clickHook = [](uint32_t, uint32_t event) {
    if (armed) ++probeClicks;
    return event;
  };
  // The modal group is only known while Under runs, so the probe joins it from inside the run.
  When("Under.tbi", [&] {
    probe.group = TheScreens.modalGroup;
    ASSERT_EQ(TBAddHotspot(&probe), 1);
  });
  ClickWhen("Under.tbi", 11);
  ClickWhen("Over.tbi", 21);
  // Under ends through the leave flag rather than a click, so no further press can reach the
  // probe.
  When("Under.tbi", [] { TheScreens.leave = true; });
  TestDialog under("Under.tbi", [](TestDialog&, uint32_t id) {
    if (id != 11) return;
    TestDialog over("Over.tbi");
    // The probe only counts after Over's run has returned, inside Under's OnButton.
    armed = true;
  });
  // Removed while the local probe is still alive.
  TBRemoveHotspots(6, 0);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(armed) << "the inner run returned inside the outer's OnButton";
  EXPECT_EQ(under.clicks, std::vector<uint32_t>{11});
  EXPECT_EQ(probeClicks, 0) << "the press that closed \"Over.tbi\" reached a hotspot of \"Under.tbi\"";
}

TEST_F(ScreensTest, TheCaptureAndThePointerComeBackAfterARunThatAsksForThem) {
  FishingInterface below;
  BuildGame("widget 68 id=41 x=10 y=10 width=100 height=20\n", "Below.tbi");
  ASSERT_NE(LoadGame(below, "Below.tbi"), 0u);
  below.SetBuffer(screen);
  TBHotspot* holder = TBFindHotspot(41, 0);
  TBEvents.captureHolder = holder;
  widgets.PointAt(30, 40, nullptr);
  widgets.Update();
  // Starts as the holder, so a When step that never ran shows as a failure.
  TBHotspot* captureInside = holder;
  When("Outer.tbi", [&] { captureInside = TBGetCapture(); });
  ClickWhen("Outer.tbi", 12);
  // Cleared before the run, so the last recorded move is the one made when the run ends.
  widgets.mouse.moves.clear();
  TestDialog outer("Outer.tbi", nullptr, true);
  EXPECT_EQ(captureInside, nullptr) << "the capture is released for the run";
  EXPECT_EQ(TBGetCapture(), holder) << "and given back";
  POINT expected{30, 40};
  // Pointer moves are recorded in screen coordinates, so the expected point is converted from the
  // window's client area.
  ClientToScreen(window->handle, &expected);
  ASSERT_FALSE(widgets.mouse.moves.empty());
  EXPECT_EQ(widgets.mouse.moves.back(), std::make_pair(static_cast<int>(expected.x), static_cast<int>(expected.y)));
  TBEvents.captureHolder = nullptr;
  below.Clear();
}

TEST_F(ScreensTest, TheQuitFlagEndsEveryRunWithTheResultWordStillRunning) {
  ClickWhen("Outer.tbi", 11);
  // The quit flag is set while Inner is innermost; Inner returns, Outer's OnButton carries on, and
  // Outer then ends without any click.
  When("Inner.tbi", [&] { app.quit = true; });
  bool innerReturned = false;
  TestDialog outer("Outer.tbi", [&](TestDialog&, uint32_t id) {
    if (id == 11) TestDialog inner("Inner.tbi");
    innerReturned = true;
  });
  EXPECT_TRUE(innerReturned);
  // No run closed itself, so the result word still reads MODAL_RUNNING.
  EXPECT_EQ(TheScreens.modalResult, MODAL_RUNNING);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(TheScreens.modalGroup, 0u);
}

TEST_F(ScreensTest, TheLayerAndTheDepthAreWhatTheyWereWhicheverWayADialogEnds) {
  const struct {
    const char* way;
    std::function<void(ScreensTest&)> script;
  } cases[] = {
      {"close", [](ScreensTest& t) { t.ClickWhen("Outer.tbi", 12); }},
      {"leave flag", [](ScreensTest& t) { t.When("Outer.tbi", [] { TheScreens.leave = true; }); }},
      {"deferred call", [](ScreensTest& t) { t.When("Outer.tbi", [] { QueueDeferredCall(ScreenDeferred); }); }},
      {"deferred call and close", [](ScreensTest& t) {
         t.ClickWhen("Outer.tbi", 12);
       }},
  };
  // Pushed once for every case and never popped here; TearDown pops it with the rest.
  PushAlphaInterface(101);  // a layer under every screen, as the lobby road has
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    c.script(*this);
    // Only this case queues the deferred call from OnButton, immediately before the close.
    const bool both = std::string(c.way) == "deferred call and close";
    TestDialog outer("Outer.tbi", [both](TestDialog& self, uint32_t id) {
      if (both) QueueDeferredCall(ScreenDeferred);
      self.Close(static_cast<int32_t>(id));
    });
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(Layers(), 1);
    EXPECT_EQ(TheScreens.alphaLayer->priority, 101);
    EXPECT_EQ(Depth(), 0);
    // Lets the main loop run any call a case queued before the next case opens its screen.
    MainFrames(1);
  }
}

TEST_F(ScreensTest, AMissingLayoutIsReportedPushesNoLayerAndLeavesTheResultWord) {
  // A known value that has to survive the failed load.
  TheScreens.modalResult = 77;
  ReportCapture reports;
  TestDialog missing("Missing.tbi");
  EXPECT_FALSE(missing.ran);
  EXPECT_EQ(TheScreens.modalResult, 77);
  EXPECT_EQ(Layers(), 0);
  EXPECT_EQ(Depth(), 0);
  ASSERT_FALSE(reports.errors.empty());
  EXPECT_EQ(reports.errors.back(), "Missing.tbi Interface Load Failed");
  // With no message box available the generic dialog answers as a cancel.
  EXPECT_FALSE(RunGenericDialog("Anyone there?", "OK", nullptr, nullptr)) << "no message box: cancel";
}

TEST_F(ScreensTest, ALayoutWhoseIdsCollideWithAnOpenScreenFailsTheSameWay) {
  // Reuses id 12, which Outer holds while it runs, so loading the layout inside Outer's run fails.
  BuildGame("widget 66 id=12 x=10 y=10 caption=\"Clash\"\n", "Clash.tbi");
  ClickWhen("Outer.tbi", 11);
  ClickWhen("Outer.tbi", 12);
  bool ran = true;
  int32_t resultAfter = 0;
  std::vector<std::string> errors;
  TestDialog outer("Outer.tbi", [&](TestDialog& self, uint32_t id) {
    // A click on 12 ends Outer with 3; the click on 11 tries the clashing layout first.
    if (id == 12) return self.Close(3);
    ReportCapture reports;
    TestDialog clash("Clash.tbi");
    ran = clash.ran;
    // Read inside Outer's run, so a failed load that touched the result word would show here.
    resultAfter = TheScreens.modalResult;
    errors = reports.errors;
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(resultAfter, MODAL_RUNNING) << "the outer's word, untouched";
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "Clash.tbi Interface Load Failed");
  EXPECT_EQ(outer.clicks, (std::vector<uint32_t>{11, 12}));
  EXPECT_EQ(TheScreens.modalResult, 3);
}

TEST_F(ScreensTest, ALayoutNameIsKeptWithAtMost31Characters) {
  const struct {
    size_t length;
    bool loads;
  } cases[] = {{20, true}, {40, true}, {1000, false}};
  for (const auto& c : cases) {
    // The name's total length is the case's length: 36 N's plus ".tbi" gives 40.
    const std::string name = std::string(c.length - 4, 'N') + ".tbi";
    // No file is built for the 1000-character name, so its load fails.
    if (c.loads) BuildGame("widget 66 id=1 x=10 y=10\n", name.c_str());
    ReportCapture reports;
    PopupInterface popup;
    EXPECT_EQ(popup.LoadInterface(name.c_str(), 0), c.loads) << c.length;
    if (c.loads) {
      // The 40-character name loads, but only its first 31 characters are kept.
      EXPECT_EQ(std::string(popup.layoutName), name.substr(0, 31)) << c.length;
    } else {
      EXPECT_EQ(reports.errors.back(), name + " Interface Load Failed");
    }
  }
}

TEST_F(ScreensTest, AWholeModalRunOfflineMakesNoCallIntoOnlinePlay) {
  ClickWhen("Outer.tbi", 11);
  ClickWhen("Inner.tbi", 22);
  ClickWhen("Outer.tbi", 12);
  // Cleared after the script is queued, so only calls made during the run are checked.
  CallLog.calls.clear();
  TestDialog outer("Outer.tbi", [](TestDialog& self, uint32_t id) {
    // Inner has no callback, so the click on 22 closes it.
    if (id == 11) TestDialog inner("Inner.tbi");
    if (id == 12) self.Close(1);
  });
  EXPECT_TRUE(ScriptDone());
  for (const std::string& call : CallLog.calls) {
    EXPECT_EQ(call.find("Online"), std::string::npos) << call;
    EXPECT_EQ(call.find("QuickMessage"), std::string::npos) << call;
  }
}

TEST_F(ScreensTest, AnOnlineTournamentDayEndsEveryRunOnlyOnTheHostPastTheWeighIn) {
  const struct {
    bool master;
    // -1 stands before any clock time, so it has always passed; 2400 is never reached.
    int32_t weighIn;  // hour x 100 + minute; the lake's clock stands at its start hour
    bool ends;
  } cases[] = {{true, -1, true}, {false, -1, false}, {true, 2400, false}};
  Lake lake;
  TheLake = &lake;
  TheOnlineSession = new OnlineSession(RecordingHooks([](const OnlineConnectInfo&) -> TBComm* { return new ScriptedTransport(1); }));
  ASSERT_EQ(TheOnlineSession->Connect(1), CONNECT_OK);
  auto* transport = static_cast<ScriptedTransport*>(TheOnlineSession->Transport());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << " weigh-in " << c.weighIn);
    // The scripted transport's host field decides whether this side is the host.
    transport->host = c.master ? 1 : 0;
    Tournament tournament;
    tournament.dayRunning = 1;
    tournament.weighInTime = c.weighIn;
    TheScreens.tournament = &tournament;
    // Only a run that cannot end by itself gets a click; in the other cases a queued click would
    // stay in the script for the next case.
    if (!c.ends) ClickWhen("Outer.tbi", 12);
    TestDialog outer("Outer.tbi");
    EXPECT_EQ(outer.clicks.empty(), c.ends);
    // The host marks the weigh-in when it ends the day.
    EXPECT_EQ(tournament.GetWeighInNow(), c.ends);
    EXPECT_EQ(tournament.dayRunning, !c.ends);
    EXPECT_EQ(Layers(), 0);
    TheScreens.tournament = nullptr;
  }
  // Cleared before the local lake goes out of scope.
  TheLake = nullptr;
}

TEST_F(ScreensTest, AClickOnAGamePushButtonPlaysItsSoundsInOrder) {
  BuildGame("widget 66 id=51 x=10 y=10 caption=\"Hi\" sounds=20,21,22,23\nwidget 66 id=52 x=110 y=10\n", "Sounds.tbi");
  ClickWhen("Sounds.tbi", 51);
  ClickWhen("Sounds.tbi", 52);
  std::vector<int> played;
  TestDialog sounds("Sounds.tbi", [&](TestDialog& self, uint32_t id) {
    // Taken inside OnButton, right after the click; of the four sounds listed, 20 is not played.
    if (id == 51) played = TakePlayedSounds();
    if (id == 52) self.Close(0);
  });
  EXPECT_EQ(played, (std::vector<int>{21, 22, 23})) << "over, press, release";
}

TEST_F(ScreensTest, TheHarnessTypesIntoAnEditFieldAndReadsItBack) {
  BuildGame("widget 68 id=61 x=10 y=10 width=200 height=24\nwidget 66 id=62 x=10 y=60 caption=\"Done\"\n", "Name.tbi");
  std::string typed;
  // The click puts the field in use before the typing.
  ClickWhen("Name.tbi", 61);
  TypeWhen("Name.tbi", "Bass");
  // Read inside the run, while the field still exists.
  When("Name.tbi", [&] { typed = WidgetText(61); });
  ClickWhen("Name.tbi", 62);
  TestDialog name("Name.tbi", [](TestDialog& self, uint32_t id) {
    if (id == 62) self.Close(1);
  });
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(typed, "Bass");
}

TEST_F(ScreensTest, TheHarnessDoubleClicksAndClicksAWidgetAsThePlayerWould) {
  // A plain button clicks on the press; what its screen's OnButton sees of the press.
  BuildGame("widget 0 id=63 x=10 y=10 width=80 height=30\nwidget 66 id=64 x=10 y=60 caption=\"Done\"\n", "Twice.tbi");
  std::vector<uint32_t> presses;
  ClickWhen("Twice.tbi", 63);
  DoubleClickWhen("Twice.tbi", 63);
  ClickWhen("Twice.tbi", 64);
  TestDialog twice("Twice.tbi", [&](TestDialog& self, uint32_t id) {
    // Keeps only the pressed and double bits of the left button as they stand when OnButton runs.
    if (id == 63) presses.push_back(TBEvents.current.buttons[TBBUTTON_LEFT] & (TBBUTTON_PRESSED | TBBUTTON_DOUBLE));
    if (id == 64) self.Close(1);
  });
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(presses, (std::vector<uint32_t>{TBBUTTON_PRESSED, TBBUTTON_PRESSED | TBBUTTON_DOUBLE}))
      << "a click, then a double-click";
}

TEST_F(ScreensTest, TheHarnessTurnsTheWheelOverAWidget) {
  // A selector steps one item per notch: towards the player forward, away from the player back.
  BuildGame("widget 67 id=71 x=10 y=10 width=120 height=20 look=0\nwidget 66 id=72 x=10 y=60 caption=\"Done\"\n",
            "Wheel.tbi");
  std::vector<int32_t> values;
  When("Wheel.tbi", [] {
    GKSelectorButton* selector = GetSelectorButton(71);
    ASSERT_NE(selector, nullptr);
    // Four items in order, with 10 selected to start.
    for (uint32_t v : {10u, 20u, 30u, 40u}) selector->AddItem("item", v);
    SelectSelectorValue(71, 10);
  });
  WheelWhen("Wheel.tbi", -2, 71);
  When("Wheel.tbi", [&] { values.push_back(GetSelectorValue(71)); });
  WheelWhen("Wheel.tbi", 1, 71);
  When("Wheel.tbi", [&] { values.push_back(GetSelectorValue(71)); });
  ClickWhen("Wheel.tbi", 72);
  TestDialog wheel("Wheel.tbi", [](TestDialog& self, uint32_t id) {
    if (id == 72) self.Close(1);
  });
  EXPECT_TRUE(ScriptDone());
  // From 10, two notches of -2 move forward two items to 30; one notch of +1 moves back one to 20.
  EXPECT_EQ(values, (std::vector<int32_t>{30, 20}));
}

TEST_F(ScreensTest, TheControlsClockHearsEveryFrameOfAnOnlineTournamentDayAndTheHostEndsItPastTheWeighIn) {
  // The lake's clock stands at 13:05 (both sides are hour x 100 + minute: 1305 against 1250 ends
  // the day, as 785 minutes would not).
  const struct {
    bool online;
    bool dayRunning;
    bool master;
    int32_t weighIn;
    bool hears;
    bool ends;
  } cases[] = {
      {true, true, true, 1250, true, true},     {true, true, true, 1305, true, false},
      {true, true, true, 1330, true, false},    {true, true, false, 1250, true, false},
      {true, false, true, 1250, false, false},  {false, true, true, 1250, false, false},
  };
  static int clockEvents = 0;
  // A 1 x 1 hotspot whose event hook counts every event it hears.
  TBHotspot clock(0, 0, 1, 1, 50601, 0);
  clock.eventHook = [](TBHotspot*, uint32_t event) {
    ++clockEvents;
    return event;
  };
  ASSERT_EQ(TBAddHotspot(&clock), 1);
  Lake lake;
  TheLake = &lake;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "online " << c.online << " day " << c.dayRunning << " master " << c.master
                                    << " weigh-in " << c.weighIn);
    if (c.online) {
      TheOnlineSession =
          new OnlineSession(RecordingHooks([](const OnlineConnectInfo&) -> TBComm* { return new ScriptedTransport(1); }));
      ASSERT_EQ(TheOnlineSession->Connect(1), CONNECT_OK);
      static_cast<ScriptedTransport*>(TheOnlineSession->Transport())->host = c.master ? 1 : 0;
    }
    // Reset for every case, so each run starts from 13:05 whatever the previous run did to the
    // clock.
    lake.SetElapsedTime(3190000);  // 425 game minutes after 6:00
    Tournament tournament;
    tournament.dayRunning = c.dayRunning;
    tournament.weighInTime = c.weighIn;
    TheScreens.tournament = &tournament;
    clockEvents = 0;
    int32_t timeSeen = 0;
    if (!c.ends) {
      // Read at the first frame the dialog is innermost.
      When("Outer.tbi", [&] { timeSeen = lake.GetTimeOfDay(); });
      ClickWhen("Outer.tbi", 12);
    }
    const int before = frames;
    TestDialog outer("Outer.tbi");
    const int ran = frames - before;
    if (c.hears) {
      // Each frame of the run gives one event, with one frame of slack.
      EXPECT_GE(clockEvents, ran - 1) << "one event a frame";
      EXPECT_GT(clockEvents, 0);
    } else {
      EXPECT_EQ(clockEvents, 0);
    }
    if (!c.ends && c.hears) {
      EXPECT_EQ(timeSeen, 1305) << "the clock runs while the dialog is open";
    }
    EXPECT_EQ(outer.clicks.empty(), c.ends);
    EXPECT_EQ(tournament.GetWeighInNow(), c.ends);
    TheScreens.tournament = nullptr;
    // Deleted for every case; in the offline case the pointer is already null.
    delete TheOnlineSession;
    TheOnlineSession = nullptr;
  }
  TheLake = nullptr;
  TBRemoveHotspots(50601, 0);
}

}  // namespace
