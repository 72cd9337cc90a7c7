// mp_peer: one online session of the game over the DirectPlay transport, driven by commands on
// standard input, with the game's hooks recorded: every handled message and every call the session
// makes into the game prints one canonical line on standard output. The multi-process tests start
// several on loopback.
//
//   mp_peer [--loopback] [--discovery PORT] [--timeout MS] [--app N]
//
// Commands, one a line (answers print as "<command> <result>"):
//   name NAME                   the angler's name for the next connect
//   connect                     Connect(1): "connect 0"
//   host SESSION MAX [PASSWORD] StartSession as host
//   find SESSION                the listed games until SESSION is among them (10 s): "FOUND SESSION"
//   join SESSION [PASSWORD]     StartSession joining
//   lobby                       ReportError: "lobby EVENT" (3: a wrong password)
//   list                        the listed games now: "LIST name|name..."
//   chat TEXT...                SendChat(0, line): "chat R"
//   sink on|off                 a chat sink that prints "CHAT <name>: <text>"
//   toggle|set|clear BITS       the own status word
//   totals COUNT WEIGHT         what the livewell holds
//   gather                      GatherFishTotals: "gather ms=T"
//   clock MS|off                the lake's clock, sent by the host every frame once set (off: none)
//   table                       "TABLE id:display:flags:count:weight ..."
//   names                       "NAMES id:display ..."
//   master                      "MASTER id own=ID host=0|1"
//   raw TO TYPE [HEX]           sends a raw message (a hostile peer): "raw R"
//   flood N TO TYPE [HEX]       sends that message N times, guaranteed: "flood FAILURES"
//   mute on|off                 stops (and restarts) the frame's Poll: a player gone silent
//   sync WORD                   one Poll, then "SYNC WORD"
//   leave                       Disconnect(destroy): "leave 0"
//   quit                        ends ("BYE")
//
// Lines the session makes, in order: "MSG type=T from=S size=N result=R" for every handled
// message; "QUICK <text> ms=N", "SOUND N", "CLOCK N", "HOOK <call>", "DIAG <line>" (drop reports
// among them) and "REPORT <text>" (the error report routine).
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/online/session.h"
#include "platform/dplay8.h"
#include "platform/netif.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbcomm.h"

namespace {

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Peer {
  GUID application = TBCommApplication;
  std::string name = "Player";
  int32_t count = 0;
  float weight = 0.0f;
  bool hasClock = false;
  bool mute = false;
  uint32_t clock = 0;
  OnlineSession* session = nullptr;
} gPeer;

TBComm* MakeTransport(const OnlineConnectInfo& info) {
  return TBCommCreate(TBCOMM_DIRECTPLAY, info.gameName, gPeer.application, info.playerName, info.playerTown, nullptr, 0);
}

OnlineGameHooks PeerHooks() {
  OnlineGameHooks h;
  h.MakeTransport = MakeTransport;
  h.AnglerName = [] { return gPeer.name.c_str(); };
  h.AnglerTown = [] { return "Town"; };
  h.GetLakeClock = [](uint32_t* ms) {
    *ms = gPeer.clock;
    return gPeer.hasClock;
  };
  h.SetLakeClock = [](uint32_t ms) { Print("CLOCK " + std::to_string(ms)); };
  h.EndTrip = [] { Print("HOOK end trip"); };
  h.LivewellTotals = [](int32_t* count, float* weight) {
    *count = gPeer.count;
    *weight = gPeer.weight;
  };
  h.HasTournament = [] { return true; };
  h.UpdateAnglerInfo = [](const AnglerTable& t) { Print("HOOK angler info day " + std::to_string(t.day)); };
  h.RunStandings = [] { Print("HOOK standings"); };
  h.SetDayState = [](bool over, int32_t state) {
    Print("HOOK day state " + std::to_string(over ? 1 : 0) + " " + std::to_string(state));
  };
  h.OnLobbyData = [](const LobbyData* d, bool start) {
    Print(d == nullptr ? "HOOK lobby request" : "HOOK lobby data lake " + std::to_string(d->lake) + (start ? " start" : ""));
  };
  h.ShowHostAddress = [](const char* a) { Print(std::string("HOOK host address ") + a); };
  h.StartDay = [] { Print("HOOK start day"); };
  h.OpenSystemMenu = [] { Print("HOOK system menu"); };
  h.ShowQuickMessage = [](const char* text, uint32_t ms, bool) { Print(std::string("QUICK ") + text + " ms=" + std::to_string(ms)); };
  h.ClearQuickMessages = [] { Print("HOOK clear quick"); };
  h.PlaySound = [](int32_t handle) { Print("SOUND " + std::to_string(handle)); };
  h.Diagnostic = [](const char* line) { Print(std::string("DIAG ") + line); };
  h.Handled = [](uint32_t type, uint32_t sender, uint32_t length, OnlineHandled result) {
    Print("MSG type=" + std::to_string(type) + " from=" + std::to_string(sender) + " size=" + std::to_string(length) +
          " result=" + std::to_string(static_cast<int>(result)));
  };
  return h;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

void PrintTable(OnlineSession& s) {
  std::string line = "TABLE";
  for (int32_t i = 0; i < s.PlayerCount(); ++i) {
    const OnlinePlayer* p = s.Player(i);
    char weight[32];
    std::snprintf(weight, sizeof weight, "%g", static_cast<double>(p->fishWeight));
    line += " " + std::to_string(p->id) + ":" + s.GetPlayerName(p->id) + ":" + std::to_string(p->statusFlags) + ":" +
            std::to_string(p->fishCount) + ":" + weight;
  }
  Print(line);
}

void Find(OnlineSession& s, const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<TBCMSessionEntry> entries(16);
  while (std::chrono::steady_clock::now() < until && s.Transport() != nullptr) {
    s.Transport()->GetSessions(entries.data(), static_cast<int>(entries.size()), 0);
    for (const TBCMSessionEntry& e : entries)
      if (name == e.name) return Print("FOUND " + name);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Print("FOUND none");
}

void List(OnlineSession& s) {
  std::vector<TBCMSessionEntry> entries(16);
  std::string line = "LIST";
  if (s.Transport() != nullptr) s.Transport()->GetSessions(entries.data(), static_cast<int>(entries.size()), 0);
  for (const TBCMSessionEntry& e : entries)
    if (e.name[0] != 0) line += std::string(line.size() > 4 ? "|" : " ") + e.name;
  Print(line);
}

// A raw game message to TO ("all" or an id), of TYPE with the body in hex.
int SendRaw(OnlineSession& s, const std::string& to, const std::string& type, const std::string& hex) {
  if (s.Transport() == nullptr) return -1;
  const uint32_t addressee = to == "all" ? 0 : static_cast<uint32_t>(std::strtoul(to.c_str(), nullptr, 10));
  const std::vector<uint8_t> body = FromHex(hex);
  return s.Transport()->Send(addressee, static_cast<uint32_t>(std::strtoul(type.c_str(), nullptr, 10)),
                             body.empty() ? nullptr : body.data(), static_cast<uint32_t>(body.size()), true);
}

void ChatSink(const char* name, const char* text) { Print(std::string("CHAT ") + name + ": " + text); }

void Command(OnlineSession& s, const std::vector<std::string>& w, const std::string& rest) {
  const std::string& verb = w[0];
  if (verb == "name" && w.size() >= 2) {
    gPeer.name = w[1];
    Print("name " + w[1]);
  } else if (verb == "connect") {
    Print("connect " + std::to_string(s.Connect(1)));
  } else if (verb == "host" && w.size() >= 3) {
    Print("host " + std::to_string(s.StartSession(false, w[1].c_str(), std::atoi(w[2].c_str()),
                                                  w.size() >= 4 ? w[3].c_str() : nullptr)));
  } else if (verb == "find" && w.size() >= 2) {
    Find(s, w[1]);
  } else if (verb == "join" && w.size() >= 2) {
    Print("join " + std::to_string(s.StartSession(true, w[1].c_str(), 8, w.size() >= 3 ? w[2].c_str() : nullptr)));
  } else if (verb == "lobby") {
    Print("lobby " + std::to_string(s.ReportError()));
  } else if (verb == "list") {
    List(s);
  } else if (verb == "chat") {
    Print("chat " + std::to_string(s.SendChat(0, CHAT_LINE, rest.c_str())));
  } else if (verb == "sink" && w.size() >= 2) {
    s.chatSink = w[1] == "on" ? ChatSink : nullptr;
    Print("sink " + w[1]);
  } else if ((verb == "toggle" || verb == "set" || verb == "clear") && w.size() >= 2) {
    const uint32_t bits = static_cast<uint32_t>(std::strtoul(w[1].c_str(), nullptr, 0));
    if (verb == "toggle") s.ToggleStatusFlags(bits);
    if (verb == "set") s.SetStatusFlags(bits);
    if (verb == "clear") s.ClearStatusFlags(bits);
    Print(verb + " " + std::to_string(s.GetMyStatusFlags()));
  } else if (verb == "totals" && w.size() >= 3) {
    gPeer.count = std::atoi(w[1].c_str());
    gPeer.weight = std::strtof(w[2].c_str(), nullptr);
    Print("totals " + w[1] + " " + w[2]);
  } else if (verb == "gather") {
    const auto start = std::chrono::steady_clock::now();
    s.GatherFishTotals();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Print("gather ms=" + std::to_string(ms.count()));
  } else if (verb == "clock" && w.size() >= 2) {
    gPeer.hasClock = w[1] != "off";
    gPeer.clock = static_cast<uint32_t>(std::strtoul(w[1].c_str(), nullptr, 10));
    Print("clock " + w[1]);
  } else if (verb == "table") {
    PrintTable(s);
  } else if (verb == "names") {
    std::string line = "NAMES";
    for (int32_t i = 0; i < s.PlayerCount(); ++i) line += " " + std::to_string(s.Player(i)->id) + ":" + s.GetPlayerName(s.Player(i)->id);
    Print(line);
  } else if (verb == "master") {
    Print("MASTER " + std::to_string(s.MasterId()) + " own=" + std::to_string(s.GetMyId()) +
          " host=" + (s.CheckMaster() ? "1" : "0"));
  } else if (verb == "raw" && w.size() >= 3) {
    Print("raw " + std::to_string(SendRaw(s, w[1], w[2], w.size() >= 4 ? w[3] : "")));
  } else if (verb == "flood" && w.size() >= 4) {
    const long times = std::atol(w[1].c_str());
    int failures = 0;
    for (long i = 0; i < times; ++i) failures += SendRaw(s, w[2], w[3], w.size() >= 5 ? w[4] : "") != 0 ? 1 : 0;
    Print("flood " + std::to_string(failures));
  } else if (verb == "mute" && w.size() >= 2) {
    gPeer.mute = w[1] == "on";
    Print("mute " + w[1]);
  } else if (verb == "sync" && w.size() >= 2) {
    s.Poll();
    Print("SYNC " + w[1]);
  } else if (verb == "leave") {
    Print("leave " + std::to_string(s.Disconnect(true)));
  } else {
    Print("unknown " + verb);
  }
}

void Report(TBReportKind, const char* text) { Print(std::string("REPORT ") + text); }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--loopback") PlatformSetNetInterfaces({PlatformLoopbackInterface()});
    if (arg == "--discovery" && i + 1 < argc) DP8SetDiscoveryPort(static_cast<WORD>(std::atoi(argv[++i])));
    if (arg == "--timeout" && i + 1 < argc) DP8SetLinkTimeout(static_cast<DWORD>(std::atol(argv[++i])));
    if (arg == "--app" && i + 1 < argc) gPeer.application.Data1 = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
  }
  TBSetReportSink(Report);
  OnlineSession session(PeerHooks());
  Print("READY");
  std::string pending;
  bool open = true;
  while (open) {
    pollfd input = {0, POLLIN, 0};
    if (poll(&input, 1, 5) > 0) {
      char chunk[4096];
      const ssize_t got = read(0, chunk, sizeof chunk);
      if (got <= 0) break;
      pending.append(chunk, static_cast<size_t>(got));
      for (size_t end; open && (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.empty()) continue;
        if (words[0] == "quit") {
          open = false;
          break;
        }
        const size_t space = line.find(' ');
        Command(session, words, space == std::string::npos ? "" : line.substr(space + 1));
      }
    }
    // A frame: the session's poll and, on the host, the clock.
    if (gPeer.mute) continue;
    session.Poll();
    if (gPeer.hasClock) session.SendClock();
  }
  session.Disconnect(true);
  Print("BYE");
  return 0;
}
