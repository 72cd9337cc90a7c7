// The program's test settings: one table read from the environment once, when the program first
// asks (its start-up), beside TIDEWAKE_REGISTRY (platform/registry.h). Tests and the play-through
// start the program as shipped and steer it through them; with none set it runs as for a player.
//   TIDEWAKE_LAKE        the lake the intro opens at once (its short name)
//   TIDEWAKE_FRAME_MS    the program runs on the test clock (platform/clock.h), which moves this
//                        many milliseconds before each frame of every loop (the main loop's, a
//                        modal screen's), and by what each wait asks
//   TIDEWAKE_FRAMES      the run ends after this many frames, as a quit does (status 0)
//   TIDEWAKE_LAST_FRAME  the last presented frame is written to this PNG file at the end
//   TIDEWAKE_SCRIPT      the run plays this script of input, waits and shots (game/shell/script.h)
//   TIDEWAKE_SHOTS       the folder the script's shots go to (default: the script's folder)
//   TIDEWAKE_REPORTS     every report of the run (error reports and failed assertions) is written
//                        to this file, one a line, as it is made (game/shell/fishing.h)
//   TIDEWAKE_FRAME_COUNTS what the device sent GL for the last presented frame (D3D8FrameCounts)
//                        is written to this file at the end, "name value" a line
//   TIDEWAKE_NET_LOOPBACK 1: the machine's network is its loopback interface alone (netif.h), so
//                        every bind, broadcast and answer of online play stays on this machine
// A number that is not a whole decimal number from 1 to 2^31 - 1 leaves its setting off (said on
// standard error under TIDEWAKE_DEBUG).
#pragma once

#include <cstdint>
#include <string>

struct PlatformTestSettings {
  std::string lake;
  uint32_t frameMilliseconds = 0;  // 0: the real clock
  uint32_t frames = 0;             // 0: no limit
  std::string lastFrame;           // a POSIX path; empty: none
  std::string script;              // a POSIX path; empty: none
  std::string shots;               // a POSIX folder; empty: the script's
  std::string reports;             // a POSIX path; empty: none
  std::string frameCounts;         // a POSIX path; empty: none
  uint32_t loopbackOnly = 0;       // 1: the network is loopback alone
};

const PlatformTestSettings& PlatformGetTestSettings();
// Reads the environment again (tests that change it in their own process).
void PlatformReadTestSettings();
