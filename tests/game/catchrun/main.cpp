// The catch run as a program: runs a script from a start time, writes the event log and the
// per-frame hashes, records and replays, and checks what a run must show.
//
//   tidewake_catchrun --data DIR [--lake NAME] --script FILE [--start MS] [--log FILE] [--hashes FILE]
//                     [--record FILE]
//   tidewake_catchrun --data DIR [--lake NAME] --replay FILE [--hashes FILE]   replays a recording
//   tidewake_catchrun --data DIR --script FILE --start MS --check NAME [--golden FILE]
//   tidewake_catchrun --data DIR --script FILE --bench N   N fish kept active; prints the speed
//   tidewake_catchrun --data DIR --script FILE --start MS --rates N   the fights from N start times
//                     (each in a fresh process): landed, lost and still on by weight class
//   tidewake_catchrun --data DIR --script FILE --start MS --check technique --versus FILE
//
// DIR is the folder the default data set was built into (beside the shipped program); the run
// fishes its lake NAME (default Alderpool).
//
// Checks: catch (a fish bites, is hooked and landed within the script's time, the catch screen
// once, no loss, the angler idle and the lure home, every cast landed in open water, the same
// hashes twice, other hashes from another start time), replay (a recording replays to the same hashes), golden (the log equals
// the golden log; TIDEWAKE_UPDATE_GOLDEN=1 writes it instead), no-hookset (the fish is lost at the
// window's end and flees), line-out (a fish takes all the line), no-lake (the lake file is missing:
// no fish, the script runs to its end), technique (the script's fight lands the fish that the
// --versus script's fight, from the same start time in a fresh process, loses). The bite rate is
// checked over plain runs' logs (bite_rate.cmake).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catchrun.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Arguments {
  std::string script, log, hashes, record, replay, check, golden, data, versus, lake = "Alderpool";
  std::string scratch;  // the run folder, for the fresh runs' files
  uint32_t start = 1000;
  int32_t bench = 0;
  int32_t rates = 0;
};

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool Contains(const std::vector<std::string>& events, const char* text) {
  for (const std::string& e : events)
    if (e.find(text) != std::string::npos) return true;
  return false;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "catch run: %s\n", why.c_str());
  return 1;
}

// A check's verdict: its failures, one a line, and the closing count.
struct Verdict {
  int passed = 0;
  int failed = 0;
  void Expect(bool ok, const std::string& what) {
    if (ok) {
      ++passed;
    } else {
      ++failed;
      std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
  }
  int Close() const {
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
  }
};

// A run in a fresh process of this program (a run leaves state behind in its process): the
// recording replayed there, its hashes read back; empty when it failed.
// The command line of this program in a fresh process, on the same data set and lake.
std::string SelfCommand(const Arguments& args) {
  std::error_code ignored;
  const std::string self = fs::read_symlink("/proc/self/exe", ignored).string();
  return "'" + self + "' --data '" + args.data + "' --lake '" + args.lake + "'";
}

std::vector<std::string> FreshHashes(const CatchRunOptions& options, const Arguments& args) {
  const std::string& scratch = args.scratch;
  const std::string recording = scratch + "/fresh.recording", hashes = scratch + "/fresh.hashes";
  std::error_code ignored;
  fs::remove(hashes, ignored);
  if (!WriteText(recording, CatchRecording(options))) return {};
  const std::string command = SelfCommand(args) + " --replay '" + recording + "' --hashes '" + hashes + "' > /dev/null";
  std::string text;
  if (std::system(command.c_str()) != 0 || !ReadText(hashes, text)) return {};
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> HashLines(const CatchRunResult& run) {
  std::vector<std::string> lines;
  std::istringstream in(CatchHashText(run.hashes));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- Landing rates ----------------------------------------------------------------------------

// One start time's fight as its log tells it: the hooked fish's weight, how it ended and when.
struct FightOutcome {
  bool hooked = false;
  float weight = 0.0f;
  enum { OPEN, LANDED, LOST } end = OPEN;
  int32_t frames = 0;  // from the hook set to the end
  std::string why;     // the loss's message
};

FightOutcome ReadFight(const std::string& log) {
  FightOutcome f;
  std::istringstream in(log);
  int32_t hookFrame = 0;
  std::string message;
  for (std::string line; std::getline(in, line);) {
    const int32_t frame = std::atoi(line.c_str());
    const size_t set = line.find(" hook set ");
    if (!f.hooked && set != std::string::npos) {
      const size_t lb = line.rfind(" lb ");
      const size_t number = line.rfind(' ', lb - 1);
      f.hooked = true;
      f.weight = std::strtof(line.c_str() + number + 1, nullptr);
      hookFrame = frame;
    } else if (f.hooked && f.end == FightOutcome::OPEN && line.find(" catch screen ") != std::string::npos) {
      f.end = FightOutcome::LANDED;
      f.frames = frame - hookFrame;
    } else if (f.hooked && f.end == FightOutcome::OPEN && line.find(" loss ") != std::string::npos) {
      f.end = FightOutcome::LOST;
      f.frames = frame - hookFrame;
      f.why = message;
    } else if (f.end != FightOutcome::LANDED && f.why.empty() && line.find(" message ") != std::string::npos) {
      // The loss's message: a fish that broke loose says so before it goes, a broken line after.
      message = line.substr(line.find(" message ") + 9);
      if (f.end == FightOutcome::LOST) f.why = message;
    }
  }
  return f;
}

// The weight classes of the table: under 2 lb, 2-5, 5-10, over 10.
int WeightClass(float weight) { return weight < 2.0f ? 0 : weight < 5.0f ? 1 : weight < 10.0f ? 2 : 3; }

// The fight of a run in a fresh process of this program; false when the run failed.
bool FreshFight(const CatchRunOptions& options, const Arguments& args, FightOutcome& fight) {
  const std::string recording = args.scratch + "/fight.recording", log = args.scratch + "/fight.log";
  std::string text;
  std::error_code ignored;
  fs::remove(log, ignored);
  if (!WriteText(recording, CatchRecording(options)) ||
      std::system((SelfCommand(args) + " --replay '" + recording + "' --log '" + log + "' > /dev/null").c_str()) != 0 ||
      !ReadText(log, text)) {
    return false;
  }
  fight = ReadFight(text);
  return true;
}

// The script from N start times (7919 ms apart from --start), each in a fresh process: a line a
// start time, then hooked, landed, lost, still on at the end, and the longest fight by weight class.
int Rates(const Arguments& args, const CatchRunOptions& options) {
  static const char* const kClasses[4] = {"under 2 lb", "2-5 lb", "5-10 lb", "over 10 lb"};
  struct Tally {
    int hooked = 0, landed = 0, lost = 0, open = 0;
    int32_t longest = 0;  // frames
  } tally[4];
  for (int32_t k = 0; k < args.rates; ++k) {
    CatchRunOptions other = options;
    other.startTime = options.startTime + static_cast<uint32_t>(k) * 7919u;
    FightOutcome f;
    if (!FreshFight(other, args, f)) return Fail("the run from " + std::to_string(other.startTime) + " failed");
    static const char* const kEnds[3] = {"still on", "landed", "lost"};
    if (!f.hooked) {
      std::printf("start %u: nothing hooked\n", other.startTime);
      continue;
    }
    std::printf("start %u: %.2f lb %s after %.1f s%s%s\n", other.startTime, static_cast<double>(f.weight), kEnds[f.end],
                f.frames * 0.02, f.why.empty() ? "" : ": ", f.why.c_str());
    Tally& t = tally[WeightClass(f.weight)];
    ++t.hooked;
    t.landed += f.end == FightOutcome::LANDED;
    t.lost += f.end == FightOutcome::LOST;
    t.open += f.end == FightOutcome::OPEN;
    t.longest = std::max(t.longest, f.frames);
    std::fflush(stdout);
  }
  std::printf("class       hooked landed lost on  landed%%  longest fight s\n");
  for (int c = 0; c < 4; ++c) {
    const Tally& t = tally[c];
    std::printf("%-11s %6d %6d %4d %3d  %6.0f  %6.1f\n", kClasses[c], t.hooked, t.landed, t.lost, t.open,
                t.hooked > 0 ? 100.0 * t.landed / t.hooked : 0.0, t.longest * 0.02);
  }
  return 0;
}

void PrintLog(const CatchRunResult& r) { std::fputs(CatchLogText(r.events).c_str(), stdout); }

int Check(const Arguments& args, const CatchRunOptions& options) {
  Verdict v;
  const CatchRunResult run = RunCatch(options);
  if (!run.ok) return Fail(run.error);
  PrintLog(run);
  const int32_t limit = options.script.seconds * 50;
  if (args.check == "catch") {
    v.Expect(run.hookSetFrame >= 0 && run.hookSetFrame < limit, "a fish bites and the hook is set");
    v.Expect(run.catchFrame >= 0 && run.catchFrame < limit, "the fish is landed within the script's time");
    v.Expect(run.catchCalls == 1, "the catch screen is called once (" + std::to_string(run.catchCalls) + ")");
    v.Expect(run.lossMessages == 0, "no loss message");
    v.Expect(run.lastAction == 0, "the angler is back in action 0 (" + std::to_string(run.lastAction) + ")");
    v.Expect(run.lureReset, "the lure is reset");
    v.Expect(Contains(run.events, "catch screen"), "the log names the catch");
    // The casts land in open water, where the stripers swim (at least 2 ft deep for a fish).
    char landing[96];
    std::snprintf(landing, sizeof landing, "every cast lands in water 2 m deep or more (%.2f m)",
                  static_cast<double>(run.shallowestLanding));
    v.Expect(run.shallowestLanding >= 2.0f, landing);
    v.Expect(FreshHashes(options, args) == HashLines(run), "a fresh run gives the same hashes");
    CatchRunOptions other = options;
    other.startTime += 1;
    v.Expect(FreshHashes(other, args) != HashLines(run), "another start time gives other hashes");
  } else if (args.check == "replay") {
    CatchRunOptions replayed;
    std::string error;
    v.Expect(ReadCatchRecording(CatchRecording(options), replayed, error), "the recording reads back: " + error);
    v.Expect(replayed.startTime == options.startTime && replayed.script.text == options.script.text, "as it was");
    v.Expect(FreshHashes(replayed, args) == HashLines(run), "the recording replays to the same hashes");
  } else if (args.check == "golden") {
    const std::string log = CatchLogText(run.events);
    if (std::getenv("TIDEWAKE_UPDATE_GOLDEN") != nullptr) {
      v.Expect(WriteText(args.golden, log), "the golden log is written to " + args.golden);
    } else {
      std::string golden;
      v.Expect(ReadText(args.golden, golden), "the golden log " + args.golden + " reads");
      v.Expect(golden == log, "the log equals the golden log (TIDEWAKE_UPDATE_GOLDEN=1 rewrites it)");
    }
  } else if (args.check == "no-hookset") {
    v.Expect(run.strikeFrame >= 0, "a fish bites");
    v.Expect(Contains(run.events, "message You didn't set the hook! You lost a "), "the hook-set loss message");
    v.Expect(run.lostState == 2, "the fish flees in state 2 (" + std::to_string(run.lostState) + ")");
    v.Expect(run.lostInterest == -500.0f, "with interest -500");
    v.Expect(run.catchCalls == 0, "no catch");
  } else if (args.check == "line-out") {
    v.Expect(run.hookSetFrame >= 0, "a fish is hooked");
    v.Expect(Contains(run.events, "message The fish took all your line! You lost a "), "the line-out message");
    v.Expect(run.catchCalls == 0, "no catch");
  } else if (args.check == "technique") {
    CatchRunOptions careless = options;
    std::string text, error;
    v.Expect(ReadText(args.versus, text) && ParseCatchScript(text, careless.script, error),
             "the --versus script reads: " + args.versus + " " + error);
    FightOutcome other;
    v.Expect(FreshFight(careless, args, other), "the other fight runs in a fresh process");
    char what[160];
    std::snprintf(what, sizeof what, "the other fight hooks the same fish (%.2f lb, %.2f lb)",
                  static_cast<double>(run.caughtWeight), static_cast<double>(other.weight));
    v.Expect(run.catchFrame >= 0, "this script's fight lands its fish");
    v.Expect(other.hooked && std::fabs(other.weight - run.caughtWeight) < 0.01f, what);
    v.Expect(other.end == FightOutcome::LOST, "the other fight loses it (" + other.why + ")");
  } else if (args.check == "no-lake") {
    v.Expect(run.frames == limit, "the script runs to its end (" + std::to_string(run.frames) + " frames)");
    v.Expect(run.activeFish == 0 && run.strikeFrame < 0, "no fish");
    v.Expect(Contains(run.events, "cast"), "the angler still casts");
  } else {
    return Fail("no check named " + args.check);
  }
  return v.Close();
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  // Each argument is a name and its value.
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (value == nullptr && a != "--help") return Fail(a + " needs a value");
    if (a == "--script") {
      args.script = value;
    } else if (a == "--start") {
      args.start = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    } else if (a == "--log") {
      args.log = value;
    } else if (a == "--hashes") {
      args.hashes = value;
    } else if (a == "--record") {
      args.record = value;
    } else if (a == "--replay") {
      args.replay = value;
    } else if (a == "--check") {
      args.check = value;
    } else if (a == "--versus") {
      args.versus = value;
    } else if (a == "--golden") {
      args.golden = value;
    } else if (a == "--data") {
      args.data = value;
    } else if (a == "--lake") {
      args.lake = value;
    } else if (a == "--bench") {
      args.bench = std::atoi(value);
    } else if (a == "--rates") {
      args.rates = std::atoi(value);
    } else {
      return Fail("unknown argument " + a);
    }
  }
  // Paths are taken before the run folder becomes the working folder.
  for (std::string* path : {&args.script, &args.log, &args.hashes, &args.record, &args.replay, &args.golden, &args.data,
                            &args.versus})
    if (!path->empty()) *path = fs::absolute(*path).string();

  CatchRunOptions options;
  std::string error;
  std::string text;
  if (!args.replay.empty()) {
    if (!ReadText(args.replay, text)) return Fail("cannot read " + args.replay);
    if (!ReadCatchRecording(text, options, error)) return Fail(args.replay + ": " + error);
  } else {
    if (args.script.empty()) return Fail("--script or --replay is needed");
    if (!ReadText(args.script, text)) return Fail("cannot read " + args.script);
    if (!ParseCatchScript(text, options.script, error)) return Fail(args.script + ": " + error);
    options.startTime = args.start;
  }
  if (args.data.empty()) return Fail("--data names the folder of the built data set");
  options.lake.dataSet = args.data;
  options.lake.name = args.lake;
  options.lake.missing = args.check == "no-lake";
  options.activeFish = args.bench;

  const std::string folder = MakeTempFolder("tidewake-catchrun");
  if (folder.empty()) return Fail("cannot make a run folder");
  const std::string previous = fs::current_path().string();
  int code = 0;
  args.scratch = folder;
  if (!CatchRunStartUp(folder, options.lake, error)) {
    code = Fail(error);
  } else if (args.rates > 0) {
    code = Rates(args, options);
  } else if (!args.check.empty()) {
    code = Check(args, options);
  } else {
    const CatchRunResult run = RunCatch(options);
    if (!run.ok) {
      code = Fail(run.error);
    } else {
      PrintLog(run);
      if (!args.log.empty() && !WriteText(args.log, CatchLogText(run.events))) code = Fail("cannot write " + args.log);
      if (!args.hashes.empty()) {
        const std::string hashes = CatchHashText(run.hashes);
        std::string expected;
        // Replaying over an existing hash file compares with it.
        if (!args.replay.empty() && ReadText(args.hashes, expected)) {
          if (expected != hashes) code = Fail("the replay's hashes differ from " + args.hashes);
          else std::printf("the replay gives the recorded hashes\n");
        } else if (!WriteText(args.hashes, hashes)) {
          code = Fail("cannot write " + args.hashes);
        }
      }
      if (!args.record.empty() && !WriteText(args.record, CatchRecording(options))) code = Fail("cannot write " + args.record);
      if (args.bench > 0) {
        const double simulated = run.frames * 0.02;
        std::printf("catch run, %d fish active: %.1f simulated s in %.2f processor s and %.2f real s: %.1f simulated s "
                    "per processor s (real time: 1.0)\n",
                    run.activeFish, simulated, run.processorSeconds, run.wallSeconds,
                    run.processorSeconds > 0.0 ? simulated / run.processorSeconds : 0.0);
      }
    }
  }
  CatchRunShutDown();
  fs::current_path(previous);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return code;
}
