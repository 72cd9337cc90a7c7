// comm_peer: one game transport (TBComm) driven by commands on standard input, printing every
// record it queues as one canonical line on standard output. The multi-process tests start
// several on loopback and read what each one got.
//
//   comm_peer [--loopback] [--discovery PORT] [--timeout MS] [--app N]
//
// --loopback keeps every socket on loopback; --discovery and --timeout set the stand-in's
// discovery port and link time-out; --app puts N into the application GUID's first field.
//
// Commands, one a line (answers print as "<command> <result>"):
//   create NAME [DESCRIPTION]        TBCommCreate (kind 8): "create 0" or "create -1"
//   host SESSION MAX [pw=PASSWORD]   CreateGame
//   find SESSION                     the session list until SESSION is in it (10 s):
//                                    "FOUND name=G1 password=1 players=1/8" or "FOUND none"
//   join SESSION [pw=PASSWORD]       Join
//   send TO COUNT SIZE g|u           COUNT messages of type 1000 and SIZE bytes (TO: all or an id)
//   players                          "PLAYERS id:name:remote ..."
//   myid                             "MYID id"
//   sync WORD                        drains the queues, then prints "SYNC WORD"
//   leave                            Leave
//   quit                             deletes the transport and ends ("BYE")
//
// Record lines, in the order the game thread takes them:
//   MSG type=T from=ID size=N [player=ID] [seq=S intact=0|1]   the message queue
//   LOBBY type=T from=ID size=N [text=TEXT]                     the lobby queue
// A type-1000 body is its u32 sequence number, then (seq * 31 + i) & 0xFF at offset i.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dplay8.h"
#include "platform/netif.h"
#include "toolbox/tbcomm.h"

namespace {

constexpr uint32_t kTestType = 1000;

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Option(const std::vector<std::string>& words, const std::string& key) {
  for (const std::string& w : words)
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  return "";
}

bool HasOption(const std::vector<std::string>& words, const std::string& key) {
  for (const std::string& w : words)
    if (w.rfind(key + "=", 0) == 0) return true;
  return false;
}

struct Peer {
  TBComm* comm = nullptr;
  GUID application = TBCommApplication;
  uint32_t sendSerial = 0;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 16);
};

std::string Describe(const char* queue, uint32_t type, uint32_t sender, const std::vector<uint8_t>& body, uint32_t size) {
  std::string line = std::string(queue) + " type=" + std::to_string(static_cast<int32_t>(type)) +
                     " from=" + std::to_string(sender) + " size=" + std::to_string(size);
  if (type == TBCM_PLAYER_JOINED && size >= 4) {
    uint32_t id;
    std::memcpy(&id, body.data(), 4);
    line += " player=" + std::to_string(id);
  } else if (type == TBCM_ERROR_TEXT && size > 0) {
    line += " text=" + std::string(reinterpret_cast<const char*>(body.data()), strnlen(reinterpret_cast<const char*>(body.data()), size));
  } else if (type == kTestType && size >= 4) {
    uint32_t seq;
    std::memcpy(&seq, body.data(), 4);
    bool intact = true;
    for (uint32_t i = 4; i < size; ++i) intact = intact && body[i] == static_cast<uint8_t>((seq * 31 + i) & 0xFF);
    line += " seq=" + std::to_string(seq) + " intact=" + (intact ? "1" : "0");
  }
  return line;
}

// Takes every waiting record off both queues, printing each.
void Drain(Peer& peer) {
  if (peer.comm == nullptr) return;
  uint32_t size = 0;
  while (peer.comm->PeekSize(&size) == 0) {
    uint32_t type = 0, sender = 0, room = static_cast<uint32_t>(peer.buffer.size());
    if (peer.comm->Receive(&type, &sender, peer.buffer.data(), &room, 0) != 0) break;
    Print(Describe("MSG", type, sender, peer.buffer, room));
  }
  while (peer.comm->PeekLobbySize(&size) == 0) {
    uint32_t type = 0, sender = 0, room = static_cast<uint32_t>(peer.buffer.size());
    if (peer.comm->ReceiveLobby(&type, &sender, peer.buffer.data(), &room, 0) != 0) break;
    Print(Describe("LOBBY", type, sender, peer.buffer, room));
  }
}

void Find(Peer& peer, const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<TBCMSessionEntry> entries(16);
  while (std::chrono::steady_clock::now() < until) {
    peer.comm->GetSessions(entries.data(), static_cast<int>(entries.size()), 0);
    for (const TBCMSessionEntry& e : entries)
      if (name == e.name) {
        return Print("FOUND name=" + name + " password=" + std::to_string(e.passwordRequired) +
                     " players=" + std::to_string(e.currentPlayers) + "/" + std::to_string(e.maxPlayers));
      }
    Drain(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Print("FOUND none");
}

void Command(Peer& peer, const std::vector<std::string>& w) {
  const std::string& verb = w[0];
  if (verb == "create" && w.size() >= 2) {
    peer.comm = TBCommCreate(TBCOMM_DIRECTPLAY, "Jdfgmjno5888", peer.application, w[1].c_str(),
                             w.size() >= 3 ? w[2].c_str() : "", nullptr, 0);
    return Print(std::string("create ") + (peer.comm != nullptr ? "0" : "-1"));
  }
  if (verb == "sync" && w.size() >= 2) {
    Drain(peer);
    return Print("SYNC " + w[1]);
  }
  if (peer.comm == nullptr) return Print(verb + " no-transport");
  if (verb == "host" && w.size() >= 3) {
    const std::string password = Option(w, "pw");
    Print("host " + std::to_string(peer.comm->CreateGame(w[1].c_str(), HasOption(w, "pw") ? password.c_str() : nullptr,
                                                         std::atoi(w[2].c_str()), 0)));
  } else if (verb == "find" && w.size() >= 2) {
    Find(peer, w[1]);
  } else if (verb == "join" && w.size() >= 2) {
    const std::string password = Option(w, "pw");
    Print("join " + std::to_string(peer.comm->Join(w[1].c_str(), HasOption(w, "pw") ? password.c_str() : nullptr, 0)));
  } else if (verb == "send" && w.size() >= 5) {
    const uint32_t to = w[1] == "all" ? 0 : static_cast<uint32_t>(std::strtoul(w[1].c_str(), nullptr, 10));
    const int count = std::atoi(w[2].c_str());
    const size_t size = std::max<size_t>(4, std::strtoul(w[3].c_str(), nullptr, 10));
    std::vector<uint8_t> body(size);
    int last = 0;
    for (int n = 0; n < count; ++n) {
      const uint32_t seq = peer.sendSerial++;
      std::memcpy(body.data(), &seq, 4);
      for (size_t i = 4; i < size; ++i) body[i] = static_cast<uint8_t>((seq * 31 + i) & 0xFF);
      const int result = peer.comm->Send(to, kTestType, body.data(), static_cast<uint32_t>(size), w[4] == "g");
      if (result != 0) last = result;
      Drain(peer);
    }
    Print("send " + std::to_string(last));
  } else if (verb == "players") {
    std::vector<TBCommPlayer> players;
    const int result = peer.comm->GetPlayerList(&players);
    std::string line = "PLAYERS";
    for (const TBCommPlayer& p : players)
      line += " " + std::to_string(p.id) + ":" + p.name + ":" + std::to_string(p.remote);
    Print(line + (result == 0 ? "" : " result=" + std::to_string(result)));
  } else if (verb == "myid") {
    Print("MYID " + std::to_string(peer.comm->GetMyId()));
  } else if (verb == "leave") {
    Print("leave " + std::to_string(peer.comm->Leave()));
  } else {
    Print("unknown " + verb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Peer peer;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--loopback") PlatformSetNetInterfaces({PlatformLoopbackInterface()});
    if (arg == "--discovery" && i + 1 < argc) DP8SetDiscoveryPort(static_cast<WORD>(std::atoi(argv[++i])));
    if (arg == "--timeout" && i + 1 < argc) DP8SetLinkTimeout(static_cast<DWORD>(std::atol(argv[++i])));
    if (arg == "--app" && i + 1 < argc) peer.application.Data1 = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
  }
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
        std::istringstream line(pending.substr(0, end));
        pending.erase(0, end + 1);
        std::vector<std::string> words;
        for (std::string word; line >> word;) words.push_back(word);
        if (words.empty()) continue;
        if (words[0] == "quit") {
          open = false;
          break;
        }
        Command(peer, words);
      }
    }
    Drain(peer);
  }
  delete peer.comm;
  Print("BYE");
  return 0;
}
