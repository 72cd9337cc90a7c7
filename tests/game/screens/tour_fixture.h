// What the tournament's tests share: a fixed fish-statistics table, the rivals' name tables of the
// data set's writer packed as "LakeInvite.tbv", and a double of online play installed in the lake's
// online table (the session, its players and what the tournament sends).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/screens/tournament.h"
#include "game/world/lake.h"
#include "game/world/online.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"

// Bass (rule 0) and a few of every other group; two records out of order (peak below the floor,
// tail below the peak) and one of species 34.
extern const FishStat kTourFishStats[LAKE_FISH_STATS];

// What the online double answers and records.
struct TourOnlineDouble {
  bool online = false;  // a session exists
  bool master = true;
  uint32_t myId = 0;
  std::vector<uint32_t> players;                     // the player table's ids, in rows
  std::map<uint32_t, std::pair<int32_t, float>> totals;  // reported day totals by id
  std::vector<std::vector<uint8_t>> tables;          // each table sent
  std::vector<std::string> calls;                    // "SendDayOver 0", "RunDayCheckIn" ...
};
extern TourOnlineDouble TheTourOnline;

// The double's table over every entry the tournament uses (the rest stay as they were).
OnlineImports TourOnlineTable(const OnlineImports& base);

// A generator that counts its raw draws.
class CountingRandom : public TBRandom16 {
 public:
  uint32_t Next() override {
    ++draws;
    return TBRandom16::Next();
  }
  int draws = 0;
};

// The bytes of a saved block (a tournament's, a career's), saved through a file at the path (empty
// when it fails).
template <class Block>
std::vector<uint8_t> SaveBlockBytes(const Block& block, const char* path) {
  TBFile file;
  if (!file.Open(path, "wb")) return {};
  const bool saved = block.Save(file);
  file.Close();
  if (!saved || !file.Open(path, "rb")) return {};
  std::vector<uint8_t> bytes(file.GetSize());
  const bool read = bytes.empty() || file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
  file.Close();
  return read ? bytes : std::vector<uint8_t>{};
}

// Loads a block from bytes through a memory file; false for no bytes (a memory file needs at
// least one byte).
template <class Block>
bool LoadBlockBytes(Block& block, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  std::vector<uint8_t> copy = bytes;
  TBFile file;
  if (!file.OpenMemory(copy.data(), static_cast<uint32_t>(copy.size()), "rb")) return false;
  return block.Load(file);
}

inline std::vector<uint8_t> SaveTournamentBytes(const Tournament& tournament, const char* path) {
  return SaveBlockBytes(tournament, path);
}
inline bool LoadTournamentBytes(Tournament& tournament, const std::vector<uint8_t>& bytes) {
  return LoadBlockBytes(tournament, bytes);
}
