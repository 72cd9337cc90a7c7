// Fuzz target over what the multiplayer screens read from outside: byte 0 picks the reader, the
// rest is its input: a typed address (ParseMPAddress), a listed game's name and counts
// (MPGameListLine, MPShownGameName) or the host's ten lobby bytes (ReadLobbyData, MPCheckLobbyData).
// Whatever comes, taken octets are below 256, a list line holds its five columns with names no
// longer than a player types them, and taken lobby
// settings index the name tables within their ranges. Seeds: the screens' own cases.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_seeds.h"
#include "game/online/messages.h"
#include "game/online/mpscreens.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Seed(uint8_t reader, const std::string& body) { return std::string(1, static_cast<char>(reader)) + body; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteSeed(folder, "address", Seed(0, "192.168.0.7"));
  FuzzWriteSeed(folder, "name", Seed(1, std::string("\x02\x08\x01", 3) + "TMyGame+Bob"));
  // Found free: a name this long pushed the players' column out of the line's row.
  FuzzWriteSeed(folder, "long-name", Seed(1, std::string("\x02\x08\x00", 3) + "T" + std::string(200, 'W') + "+Bob"));
  const MessageBody lobby = WriteLobbyData(LobbyData{2, 5, 12, 1, 30});
  FuzzWriteSeed(folder, "lobby", Seed(2, std::string(lobby.begin(), lobby.end())));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      int32_t octets[4] = {-1, -1, -1, -1};
      if (ParseMPAddress(body.c_str(), octets))
        for (int32_t o : octets) Check(o >= 0 && o < 256);
      break;
    }
    case 1: {
      if (body.size() < 3) return 0;
      TBCMSessionEntry entry;
      entry.currentPlayers = static_cast<uint8_t>(body[0]);
      entry.maxPlayers = static_cast<uint8_t>(body[1]);
      entry.passwordRequired = static_cast<uint8_t>(body[2]) & 1;
      std::strncpy(entry.name, body.c_str() + 3, sizeof entry.name - 1);
      // Five columns whatever the name, the names cut to what a player could type.
      const std::string line = MPGameListLine(entry);
      size_t tabs = 0;
      for (char c : line) tabs += c == '\t';
      Check(tabs == 4);
      const size_t first = line.find('\t');
      Check(first <= static_cast<size_t>(MPHOST_NAME_CHARS));
      const size_t host = line.rfind('\t', line.rfind('\t') - 1) + 1;
      Check(line.rfind('\t') - host <= static_cast<size_t>(MPHOST_NAME_CHARS));
      Check(line.find('/', line.rfind('\t')) != std::string::npos);
      MPShownGameName(entry.name);
      break;
    }
    default: {
      LobbyData lobby;
      if (!ReadLobbyData(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()), &lobby))
        return 0;
      std::string why;
      if (MPCheckLobbyData(lobby, &why)) {
        Check(lobby.skillLevel >= 0 && lobby.skillLevel < MPLOBBY_SKILLS);
        Check(lobby.season >= 0 && lobby.season < MPLOBBY_SEASONS);
        Check(lobby.species >= 0 && lobby.species < MPLOBBY_SPECIES_GROUPS);
        Check(lobby.dayLength > 0);
        Check(MPTimeScale(lobby.dayLength) > 0.0f);
      } else {
        Check(!why.empty());
      }
      break;
    }
  }
  return 0;
}
