// The control bars' clicks through the program as shipped: on the lake, with the angler idle in the
// boat, a click on any control of the lower and upper bars or of the depth sounder does the
// control's work and never casts; a click on the open water still casts.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/screens/depthsounder.h"
#include "game/screens/simcontrols.h"
#include "game/shipped_fixture.h"

namespace {

// The angler's actions the clicks leave: idle with the rod, or at the wheel of the big motor. A cast
// started by a click leaves neither, its lure out until reeled in.
enum : int32_t { ANGLER_IDLE = 0, ANGLER_AT_WHEEL = 16 };

// A control, what its click brings, the angler's action after it, and what puts the lake back as it
// was.
struct BarControl {
  const char* name;
  uint32_t id;
  const char* brings;
  int32_t angler;
  const char* undo;
};

const BarControl kControls[] = {
    {"steer left", SIM_STEER_LEFT, "", ANGLER_IDLE, ""},
    {"steer right", SIM_STEER_RIGHT, "", ANGLER_IDLE, ""},
    {"throttle up", SIM_THROTTLE_UP, "", ANGLER_IDLE, ""},
    {"throttle down", SIM_THROTTLE_DOWN, "", ANGLER_IDLE, ""},
    {"motor lamp", SIM_MOTOR_LAMP, "", ANGLER_IDLE, ""},
    // The sounder starts switched off; its door shows it, its own switch hides it again.
    {"depth sounder", SIM_SOUNDER, "", ANGLER_IDLE, ""},
    {"sounder's lamp", SOUNDER_LAMP, "", ANGLER_IDLE, ""},
    {"sounder's picture", SOUNDER_PICTURE, "", ANGLER_IDLE, ""},
    {"sounder's switch", SOUNDER_BUTTON, "", ANGLER_IDLE, ""},
    {"fish alarm", SIM_FISH_ALARM, "", ANGLER_IDLE, ""},
    // An empty livewell says so in a message box.
    {"livewell", SIM_LIVEWELL, "wait-layout Generic.tbi 600\nclick #9012\nwait-layout - 600\n", ANGLER_IDLE, ""},
    {"livewell's count", SIM_LIVEWELL_FRAME, "", ANGLER_IDLE, ""},
    {"tacklebox", SIM_TACKLEBOX, "wait-layout Tacklebox.tbi 600\nclick #19019\nwait-layout - 600\n", ANGLER_IDLE, ""},
    {"lure picture", SIM_LURE_VIEW, "", ANGLER_IDLE, ""},
    {"compass", SIM_COMPASS, "", ANGLER_IDLE, ""},
    {"lake map", SIM_LAKE_MAP, "wait-layout LakeMap.tbi 600\nclick #28002\nwait-layout - 600\n", ANGLER_IDLE, ""},
    {"clock", SIM_CLOCK, "wait-layout LakeInfo.tbi 600\nclick #21003\nwait-layout - 600\n", ANGLER_IDLE, ""},
    {"system menu", SIM_SYSTEM_MENU, "wait-layout SystemMenu.tbi 600\nclick #18007\nwait-layout - 600\n", ANGLER_IDLE, ""},
    // The big motor puts the angler at the wheel; its second click brings him back to the rod.
    {"motor on", SIM_MOTOR, "", ANGLER_AT_WHEEL, ""},
    {"motor off", SIM_MOTOR, "", ANGLER_IDLE, ""},
};

// The script's line of each control's click, for the failure's message.
std::string ControlsScript(std::string* lines) {
  std::string script = ScriptToTheLake(0);
  int line = static_cast<int>(std::count(script.begin(), script.end(), '\n'));
  for (const BarControl& c : kControls) {
    const std::string steps = "click #" + std::to_string(c.id) + "\n" + c.brings + "wait 5\nwait-state action " +
                              std::to_string(c.angler) + " 60\n" + c.undo;
    *lines += "\n  line " + std::to_string(line + 1) + ": " + c.name;
    line += static_cast<int>(std::count(steps.begin(), steps.end(), '\n'));
    script += steps;
  }
  // The open water, ahead of the boat, still casts.
  return script +
         "click 400 330\n"
         "wait-state action 7 2000\n"
         "shot cast\n";
}

class ShippedBarClicks : public ShippedProgram {};

TEST_F(ShippedBarClicks, AClickOnAControlOfTheBarsNeverCastsWhileAClickOnTheWaterDoes) {
  std::string lines;
  const pid_t game = StartScript("bars", ControlsScript(&lines));
  ASSERT_GT(game, 0);
  const bool came = WaitForFile(game, "cast.png", kShippedStartLimit);
  kill(game, SIGTERM);
  EXPECT_EQ(WaitFor(game, kShippedEndLimit), 0) << "SIGTERM did not end it with status 0";
  ASSERT_TRUE(came) << "the run did not reach the cast on the water; the controls' clicks start at:" << lines
                    << "\n" << ReadLog("bars");
  EXPECT_TRUE(ShippedRunReportedNothing(ReportFile("bars")));
}

}  // namespace
