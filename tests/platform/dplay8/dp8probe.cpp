// dp8probe: one DirectPlay 8 peer driven by commands on standard input, printing every message
// its handler gets as one canonical line on standard output. The multi-process tests start
// several and read what each one saw.
//
//   dp8probe [--loopback] [--discovery PORT] [--timeout MS] [--app N]
//
// --loopback keeps every socket on loopback; --discovery and --timeout set the discovery port and
// the link time-out; --app picks the application GUID (the number goes into Data1).
//
// Commands, one a line (answers print as "<COMMAND> <result>"):
//   name NAME                       SetPeerInfo with that name
//   host NAME MAX [pw=PASSWORD] [nomigrate]
//   enum [HOSTNAME]                 one enumeration round (count 1, time-out 1000 ms)
//   join SESSION [pw=PASSWORD]      Connect to the last answer for that session name
//   send TO COUNT SIZE g|u          COUNT numbered messages of SIZE bytes (TO: all or an id)
//   setdesc NAME MAX                SetApplicationDesc on the host
//   refuse | accept                 the answer to INDICATE_CONNECT
//   players                         "PLAYERS id id ..."
//   sync WORD                       prints "SYNC WORD" (a barrier for the tests)
//   close                           Close
//   quit                            Release and end
//
// Handler lines: CREATE_PLAYER id= name= flags=LOCAL|HOST|-; DESTROY_PLAYER id= reason=;
// CONNECT_COMPLETE result= local=; INDICATE_CONNECT; INDICATED_CONNECT_ABORTED;
// ENUM_HOSTS_RESPONSE name= players=N/M password=0|1 address=IP:PORT; ENUM_HOSTS_QUERY;
// HOST_MIGRATE host=; TERMINATE_SESSION result=; APPLICATION_DESC name= max=; PEER_INFO id=;
// RECEIVE from= size= seq= intact=0|1; ASYNC_OP_COMPLETE result=; RETURN_BUFFER.
// A payload's bytes after its u32 sequence number are (seq * 31 + i) & 0xFF at offset i.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/dplay8.h"
#include "platform/netif.h"

namespace {

// Held for each whole line, so output from the handler and from the command loop never mixes
// within a line.
std::mutex g_print;

void Print(const std::string& line) {
  std::lock_guard<std::mutex> held(g_print);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Flushed after every line so a test reading the pipe sees it at once rather than when the
  // buffer fills.
  std::fflush(stdout);
}

// Known codes print by name; any other prints as eight hex digits, e.g. 0x1234 as "0x00001234".
std::string Result(HRESULT hr) {
  static const std::pair<HRESULT, const char*> kNames[] = {
      {DPN_OK, "DPN_OK"},
      {DPNSUCCESS_PENDING, "DPNSUCCESS_PENDING"},
      {DPNERR_INVALIDPASSWORD, "DPNERR_INVALIDPASSWORD"},
      {DPNERR_HOSTREJECTEDCONNECTION, "DPNERR_HOSTREJECTEDCONNECTION"},
      {DPNERR_HOSTTERMINATEDSESSION, "DPNERR_HOSTTERMINATEDSESSION"},
      {DPNERR_CONNECTIONLOST, "DPNERR_CONNECTIONLOST"},
      {DPNERR_SESSIONFULL, "DPNERR_SESSIONFULL"},
      {DPNERR_INVALIDAPPLICATION, "DPNERR_INVALIDAPPLICATION"},
      {DPNERR_PLAYERNOTREACHABLE, "DPNERR_PLAYERNOTREACHABLE"},
      {DPNERR_USERCANCEL, "DPNERR_USERCANCEL"},
      {DPNERR_NOCONNECTION, "DPNERR_NOCONNECTION"},
      {DPNERR_TIMEDOUT, "DPNERR_TIMEDOUT"},
  };
  for (const auto& [value, name] : kNames)
    if (value == hr) return name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

std::string Reason(DWORD reason) {
  switch (reason) {
    case DPNDESTROYPLAYERREASON_NORMAL: return "NORMAL";
    case DPNDESTROYPLAYERREASON_CONNECTIONLOST: return "CONNECTIONLOST";
    case DPNDESTROYPLAYERREASON_SESSIONTERMINATED: return "SESSIONTERMINATED";
    case DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER: return "HOSTDESTROYEDPLAYER";
    default: return std::to_string(reason);
  }
}

std::string Narrow(const WCHAR* text) {
  std::string out;
  // Units up to 0xFF are kept as single bytes and any higher unit becomes '?'; a null pointer
  // gives an empty string.
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text <= 0xFF ? *text : '?');
  return out;
}

// Each byte becomes one UTF-16 unit, so only single-byte text converts unchanged.
std::u16string WideOf(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Returns the first component with that key, as a decimal number for a DWORD or narrowed text for
// a string; "?" when there is none or it has another type.
std::string Text(IDirectPlay8Address* address, const WCHAR* key) {
  DWORD count = 0;
  address->GetNumComponents(&count);
  for (DWORD i = 0; i < count; ++i) {
    WCHAR name[64];
    BYTE value[512];
    DWORD nameLength = 64, size = sizeof value, type = 0;
    // Any component the call cannot return into these buffers is skipped.
    if (address->GetComponentByIndex(i, name, &nameLength, value, &size, &type) != DPN_OK) continue;
    if (std::u16string(name) != key) continue;
    if (type == DPNA_DATATYPE_DWORD) {
      DWORD v;
      std::memcpy(&v, value, sizeof v);
      return std::to_string(v);
    }
    if (type == DPNA_DATATYPE_STRING) {
      // size is in bytes and includes the terminator; halved to UTF-16 units, and Narrow stops at
      // the first zero.
      std::u16string wide(size / 2, u'\0');
      std::memcpy(wide.data(), value, wide.size() * 2);
      return Narrow(wide.c_str());
    }
  }
  return "?";
}

// One host's latest answer, kept for join. name owns a copy of the session name; host and device
// are duplicated addresses owned here and released when the entry is replaced or at exit.
struct Found {
  DPN_APPLICATION_DESC desc{};
  std::u16string name;
  IDirectPlay8Address* host = nullptr;
  IDirectPlay8Address* device = nullptr;
};

// Shared by the command loop and Handler, which gets it as the context given to Initialize; lock
// guards found and refuse.
struct Probe {
  IDirectPlay8Peer* peer = nullptr;
  IDirectPlay8Address* device = nullptr;
  GUID application{};
  std::mutex lock;
  std::map<std::string, Found> found;
  bool refuse = false;
  // The next sequence number; it keeps counting across send commands, so each message this probe
  // sends carries a new one.
  uint32_t sendSerial = 0;
};

// Prints one line per message and returns DPN_OK, except that INDICATE_CONNECT returns an error
// while refusing.
HRESULT Handler(PVOID context, DWORD id, PVOID message) {
  auto* probe = static_cast<Probe*>(context);
  switch (id) {
    case DPN_MSGID_CREATE_PLAYER: {
      const auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
      std::vector<BYTE> buffer(sizeof(DPN_PLAYER_INFO));
      DWORD size = 0;
      std::string name = "?", flags = "?";
      // The first call with no buffer asks for the size; only when it answers
      // DPNERR_BUFFERTOOSMALL is the info fetched, otherwise name and flags stay "?".
      if (probe->peer->GetPeerInfo(m->dpnidPlayer, nullptr, &size, 0) == DPNERR_BUFFERTOOSMALL) {
        buffer.resize(size);
        auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
        info->dwSize = sizeof(DPN_PLAYER_INFO);
        if (probe->peer->GetPeerInfo(m->dpnidPlayer, info, &size, 0) == DPN_OK) {
          name = Narrow(info->pwszName);
          flags.clear();
          if (info->dwPlayerFlags & DPNPLAYER_LOCAL) flags += "LOCAL";
          // Joined with '|': a local host prints "LOCAL|HOST", a remote player that is not host
          // prints "-".
          if (info->dwPlayerFlags & DPNPLAYER_HOST) flags += flags.empty() ? "HOST" : "|HOST";
          if (flags.empty()) flags = "-";
        }
      }
      Print("CREATE_PLAYER id=" + std::to_string(m->dpnidPlayer) + " name=" + name + " flags=" + flags);
      break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
      const auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
      Print("DESTROY_PLAYER id=" + std::to_string(m->dpnidPlayer) + " reason=" + Reason(m->dwReason));
      break;
    }
    case DPN_MSGID_CONNECT_COMPLETE: {
      const auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
      Print("CONNECT_COMPLETE result=" + Result(m->hResultCode) + " local=" + std::to_string(m->dpnidLocal));
      break;
    }
    case DPN_MSGID_INDICATE_CONNECT: {
      Print("INDICATE_CONNECT");
      std::lock_guard<std::mutex> held(probe->lock);
      // Read under the lock because refuse and accept set it from the command loop; an error
      // result turns the connection away.
      return probe->refuse ? DPNERR_GENERIC : DPN_OK;
    }
    case DPN_MSGID_INDICATED_CONNECT_ABORTED: Print("INDICATED_CONNECT_ABORTED"); break;
    case DPN_MSGID_ENUM_HOSTS_QUERY: Print("ENUM_HOSTS_QUERY"); break;
    case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
      const auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
      const DPN_APPLICATION_DESC* d = m->pApplicationDescription;
      const std::string name = Narrow(d->pwszSessionName);
      {
        std::lock_guard<std::mutex> held(probe->lock);
        // Keyed by session name, so a later answer for the same name replaces the earlier one,
        // whose addresses are released first.
        Found& f = probe->found[name];
        if (f.host != nullptr) f.host->Release();
        if (f.device != nullptr) f.device->Release();
        f.desc = *d;
        f.name = d->pwszSessionName != nullptr ? d->pwszSessionName : u"";
        // The message's string is not kept; join points this back at the entry's own name.
        f.desc.pwszSessionName = nullptr;
        m->pAddressSender->Duplicate(&f.host);
        f.device = nullptr;
        // The device address is optional and stays null when the answer carries none.
        if (m->pAddressDevice != nullptr) m->pAddressDevice->Duplicate(&f.device);
      }
      Print("ENUM_HOSTS_RESPONSE name=" + name + " players=" + std::to_string(d->dwCurrentPlayers) + "/" +
            std::to_string(d->dwMaxPlayers) + " password=" + ((d->dwFlags & DPNSESSION_REQUIREPASSWORD) ? "1" : "0") +
            " address=" + Text(m->pAddressSender, DPNA_KEY_HOSTNAME) + ":" + Text(m->pAddressSender, DPNA_KEY_PORT));
      break;
    }
    case DPN_MSGID_HOST_MIGRATE:
      Print("HOST_MIGRATE host=" + std::to_string(static_cast<DPNMSG_HOST_MIGRATE*>(message)->dpnidNewHost));
      break;
    case DPN_MSGID_TERMINATE_SESSION:
      Print("TERMINATE_SESSION result=" + Result(static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode));
      break;
    case DPN_MSGID_APPLICATION_DESC: {
      DWORD size = 0;
      std::string line = "APPLICATION_DESC";
      if (probe->peer->GetApplicationDesc(nullptr, &size, 0) == DPNERR_BUFFERTOOSMALL) {
        std::vector<BYTE> buffer(size);
        auto* d = reinterpret_cast<DPN_APPLICATION_DESC*>(buffer.data());
        d->dwSize = sizeof(DPN_APPLICATION_DESC);
        if (probe->peer->GetApplicationDesc(d, &size, 0) == DPN_OK)
          line += " name=" + Narrow(d->pwszSessionName) + " max=" + std::to_string(d->dwMaxPlayers);
      }
      Print(line);
      break;
    }
    case DPN_MSGID_PEER_INFO:
      Print("PEER_INFO id=" + std::to_string(static_cast<DPNMSG_PEER_INFO*>(message)->dpnidPeer));
      break;
    case DPN_MSGID_RECEIVE: {
      const auto* m = static_cast<DPNMSG_RECEIVE*>(message);
      uint32_t seq = 0;
      // A payload under four bytes has no sequence number and counts as broken; otherwise each
      // byte from offset 4 must match, e.g. seq 2 at offset 4 expects 2 * 31 + 4 = 66.
      bool intact = m->dwReceiveDataSize >= 4;
      if (intact) std::memcpy(&seq, m->pReceiveData, 4);
      for (DWORD i = 4; intact && i < m->dwReceiveDataSize; ++i)
        intact = m->pReceiveData[i] == static_cast<BYTE>((seq * 31 + i) & 0xFF);
      Print("RECEIVE from=" + std::to_string(m->dpnidSender) + " size=" + std::to_string(m->dwReceiveDataSize) +
            " seq=" + std::to_string(seq) + " intact=" + (intact ? "1" : "0"));
      break;
    }
    case DPN_MSGID_ASYNC_OP_COMPLETE:
      Print("ASYNC_OP_COMPLETE result=" + Result(static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message)->hResultCode));
      break;
    case DPN_MSGID_RETURN_BUFFER: Print("RETURN_BUFFER"); break;
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "MESSAGE 0x%08X", static_cast<unsigned>(id));
      Print(text);
    }
  }
  return DPN_OK;
}

// "pw=..." among the words, or empty.
std::string Option(const std::vector<std::string>& words, const std::string& key) {
  // rfind at position 0 is a prefix test: "pw=abc" gives "abc"; the first matching word wins, and
  // a missing key gives empty, which callers take as no password.
  for (const std::string& w : words)
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  return "";
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
  for (const std::string& w : words)
    if (w == word) return true;
  return false;
}

void Command(Probe& probe, const std::vector<std::string>& w) {
  // w is never empty because main skips blank lines; a verb with too few words falls through to
  // "unknown".
  const std::string& verb = w[0];
  if (verb == "name" && w.size() >= 2) {
    const std::u16string name = WideOf(w[1]);
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = const_cast<WCHAR*>(name.c_str());
    Print("name " + Result(probe.peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC)));
  } else if (verb == "host" && w.size() >= 3) {
    std::u16string name = WideOf(w[1]);
    std::u16string password = WideOf(Option(w, "pw"));
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    // Host migration stays on unless "nomigrate" appears anywhere among the words.
    desc.dwFlags = Has(w, "nomigrate") ? 0 : DPNSESSION_MIGRATE_HOST;
    if (!password.empty()) {
      desc.dwFlags |= DPNSESSION_REQUIREPASSWORD;
      // desc points into password and name, which stay alive until Host returns.
      desc.pwszPassword = password.data();
    }
    desc.guidApplication = probe.application;
    desc.dwMaxPlayers = static_cast<DWORD>(std::stoul(w[2]));
    desc.pwszSessionName = name.data();
    Print("host " + Result(probe.peer->Host(&desc, &probe.device, 1, nullptr, nullptr, nullptr, 0)));
  } else if (verb == "enum") {
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = probe.application;
    IDirectPlay8Address* host = nullptr;
    // With a host name the query is addressed to that host; without one, host stays null and
    // EnumHosts gets no host address.
    if (w.size() >= 2) {
      CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Address,
                       reinterpret_cast<void**>(&host));
      host->SetSP(&CLSID_DP8SP_TCPIP);
      const std::u16string name = WideOf(w[1]);
      host->AddComponent(DPNA_KEY_HOSTNAME, name.c_str(), static_cast<DWORD>((name.size() + 1) * 2),
                         DPNA_DATATYPE_STRING);
    }
    DPNHANDLE handle = 0;
    // The printed result only says how the round started; answers arrive later as
    // ENUM_HOSTS_RESPONSE lines.
    Print("enum " + Result(probe.peer->EnumHosts(&desc, host, probe.device, nullptr, 0, 1, 1000, 1000, nullptr, &handle, 0)));
    if (host != nullptr) host->Release();
  } else if (verb == "join" && w.size() >= 2) {
    Found f;
    {
      std::lock_guard<std::mutex> held(probe.lock);
      const auto it = probe.found.find(w[1]);
      if (it == probe.found.end()) return Print("join not-found");
      // Copied under the lock, and the host address gains a reference, so a new answer replacing
      // the entry during Connect cannot release the address in use; it is released after Connect.
      f = it->second;
      f.host->AddRef();
    }
    std::u16string password = WideOf(Option(w, "pw"));
    f.desc.pwszPassword = password.empty() ? nullptr : password.data();
    // Restores the session name that was cleared when the answer was stored, now pointing at the
    // copy's own text.
    f.desc.pwszSessionName = f.name.data();
    DPNHANDLE handle = 0;
    Print("join " + Result(probe.peer->Connect(&f.desc, f.host, probe.device, nullptr, nullptr, nullptr, 0, nullptr,
                                                nullptr, &handle, DPNCONNECT_OKTOQUERYFORADDRESSING)));
    f.host->Release();
  } else if (verb == "send" && w.size() >= 5) {
    const DPNID to = w[1] == "all" ? DPNID_ALL_PLAYERS_GROUP : static_cast<DPNID>(std::stoul(w[1]));
    const int count = std::stoi(w[2]);
    // At least four bytes so the sequence number fits: "send all 3 2 u" still sends three 4-byte
    // messages.
    const size_t size = std::max<size_t>(4, std::stoul(w[3]));
    // DPNSEND_NOLOOPBACK keeps a send to all players from being delivered back to this probe.
    const DWORD flags = DPNSEND_NOLOOPBACK | (w[4] == "g" ? DPNSEND_GUARANTEED : 0);
    std::vector<BYTE> payload(size);
    HRESULT last = DPN_OK;
    for (int n = 0; n < count; ++n) {
      const uint32_t seq = probe.sendSerial++;
      std::memcpy(payload.data(), &seq, 4);
      for (size_t i = 4; i < size; ++i) payload[i] = static_cast<BYTE>((seq * 31 + i) & 0xFF);
      DPN_BUFFER_DESC buffer{static_cast<DWORD>(size), payload.data()};
      DPNHANDLE handle = 0;
      const HRESULT hr = probe.peer->SendTo(to, &buffer, 1, 0, nullptr, &handle, flags);
      // Any result other than DPN_OK, DPNSUCCESS_PENDING included, is remembered and the last one
      // printed; DPN_OK prints only when every call returned it.
      if (hr != DPN_OK) last = hr;
    }
    Print("send " + Result(last));
  } else if (verb == "setdesc" && w.size() >= 3) {
    std::u16string name = WideOf(w[1]);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.pwszSessionName = name.data();
    desc.dwMaxPlayers = static_cast<DWORD>(std::stoul(w[2]));
    Print("setdesc " + Result(probe.peer->SetApplicationDesc(&desc, 0)));
  } else if (verb == "refuse" || verb == "accept") {
    std::lock_guard<std::mutex> held(probe.lock);
    probe.refuse = verb == "refuse";
  } else if (verb == "players") {
    // Room for 64 ids; on any result other than DPN_OK the line is just "PLAYERS".
    DPNID ids[64];
    DWORD count = 64;
    std::string line = "PLAYERS";
    if (probe.peer->EnumPlayersAndGroups(ids, &count, DPNENUM_PLAYERS) == DPN_OK)
      for (DWORD i = 0; i < count; ++i) line += " " + std::to_string(ids[i]);
    Print(line);
  } else if (verb == "sync" && w.size() >= 2) {
    // Lines are printed in order, so a test that reads "SYNC WORD" knows every earlier command's
    // answer is already out.
    Print("SYNC " + w[1]);
  } else if (verb == "close") {
    Print("close " + Result(probe.peer->Close(0)));
  } else {
    Print("unknown " + verb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Probe probe;
  // A fixed application GUID; --app replaces only Data1, so probes started with different numbers
  // belong to different applications.
  probe.application = {0x7E57AB1E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--loopback") PlatformSetNetInterfaces({PlatformLoopbackInterface()});
    if (arg == "--discovery" && i + 1 < argc) DP8SetDiscoveryPort(static_cast<WORD>(std::atoi(argv[++i])));
    if (arg == "--timeout" && i + 1 < argc) DP8SetLinkTimeout(static_cast<DWORD>(std::atol(argv[++i])));
    if (arg == "--app" && i + 1 < argc) probe.application.Data1 = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
  }
  CoInitialize(nullptr);
  // Makes the peer and a TCP/IP device address shared by host, enum and join; exit code 2 if
  // either cannot be made.
  if (CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                       reinterpret_cast<void**>(&probe.peer)) != S_OK ||
      CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Address,
                       reinterpret_cast<void**>(&probe.device)) != S_OK) {
    std::fprintf(stderr, "dp8probe: cannot create the peer\n");
    return 2;
  }
  probe.device->SetSP(&CLSID_DP8SP_TCPIP);
  // Handler gets &probe as its context; probe lives for all of main.
  if (probe.peer->Initialize(&probe, Handler, 0) != DPN_OK) {
    std::fprintf(stderr, "dp8probe: cannot initialise the peer\n");
    return 2;
  }
  // Tells the tests the peer is initialised and commands are now read.
  Print("READY");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) continue;
    // quit ends the loop, as does the end of standard input.
    if (words[0] == "quit") break;
    Command(probe, words);
  }
  // The peer is closed and released before the stored addresses and the device, which go last.
  probe.peer->Close(0);
  probe.peer->Release();
  for (auto& [name, f] : probe.found) {
    if (f.host != nullptr) f.host->Release();
    if (f.device != nullptr) f.device->Release();
  }
  probe.device->Release();
  CoUninitialize();
  // Printed after teardown, so a test seeing it knows the probe finished cleanly.
  Print("BYE");
  return 0;
}
