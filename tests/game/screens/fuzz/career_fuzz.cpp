// Fuzz target over Career::Load: any bytes as a saved game's career block. A block that loads
// keeps its values in their ranges, its short names free of path separators, saves again and
// loads back to the same career; one that does not load leaves the career as it was. Seeds:
// blocks the career's own Save writes for seasons set up from a lake list at every level.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/tournament.h"
#include "game/world/player.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> SavedCareer(const Career& career) {
  TBFile out;
  if (!out.Open("career.sav", "wb")) std::abort();
  const bool saved = career.Save(out);
  out.Close();
  return saved ? FuzzReadFile("career.sav") : std::vector<uint8_t>{};
}

bool LoadCareer(Career& career, std::vector<uint8_t> bytes) {
  TBFile in;
  if (bytes.empty() || !in.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb")) return false;
  return career.Load(in);
}

// Every field a reader sees.
std::vector<uint8_t> CareerFields(const Career& career) {
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  const uint32_t state = career.GetState(), serial = career.GetSerial();
  const int32_t events = career.GetEvents(), event = career.GetEvent(), level = career.GetLevel();
  const float handicap = career.GetHandicap();
  const bool started = career.IsStarted(), carried = career.IsTableCarried();
  put(&state, 4);
  put(&serial, 4);
  put(&events, 4);
  put(&event, 4);
  put(&level, 4);
  put(&handicap, 4);
  put(&started, 1);
  put(&carried, 1);
  for (int32_t i = 0; i < career.CountScheduled(); ++i) put(career.GetEventRecord(i), sizeof(CareerEvent));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  const std::string lakes = "Alpha\nA two\nAlpha Lake, AL\n-Bravo\nB two\nBravo Lake\nCharlie\nC two\nCharlie Lake\n";
  FuzzWriteFile("LakeList.tbt", lakes.data(), lakes.size());
  for (int32_t level = 0; level < CAREER_LEVELS; ++level) {
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(static_cast<uint32_t>(level * 31 + 5));
    ThePlayer.skillLevel = level;
    Career career;
    if (!career.SetupSeason()) std::abort();
    career.SetHandicap(0.125f * static_cast<float>(level) - 0.25f);
    career.SetEvent(level == 0 ? -1 : level);
    career.SetState(static_cast<uint32_t>(level) * 2);
    FuzzWriteSeed(folder, "career" + std::to_string(level) + ".sav", SavedCareer(career));
    delete TheScreens.tournament;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> block(data, data + size);
  Career career;
  const std::vector<uint8_t> before = CareerFields(career);
  if (!LoadCareer(career, block)) {
    Check(CareerFields(career) == before);
    return 0;
  }
  Check(career.IsStarted());
  Check(career.GetState() < CAREER_STATES);
  Check(career.GetEvents() >= 1 && career.GetEvents() <= CAREER_MOST_EVENTS);
  Check(career.CountScheduled() == career.GetEvents());
  Check(career.GetEvent() == -1 || (career.GetEvent() >= 1 && career.GetEvent() <= career.GetEvents() + 1));
  Check(career.GetLevel() >= 0 && career.GetLevel() < CAREER_LEVELS);
  for (int32_t i = 0; i < career.CountScheduled(); ++i) {
    const CareerEvent* e = career.GetEventRecord(i);
    Check(std::memchr(e->shortName, 0, sizeof e->shortName) != nullptr);
    Check(std::memchr(e->displayName, 0, sizeof e->displayName) != nullptr);
    Check(std::strpbrk(e->shortName, "\\/:") == nullptr);
    Check(e->day >= 1 && e->day <= 31 && e->month >= 1 && e->month <= 12);
  }
  const std::vector<uint8_t> again = SavedCareer(career);
  Check(again.size() == 14 + static_cast<size_t>(career.GetEvents()) * CAREER_EVENT_BYTES);
  Check(again.size() <= size);
  // The header comes back as read (the table-carried byte as 0 or 1).
  Check(std::memcmp(again.data(), block.data(), 9) == 0 && std::memcmp(again.data() + 10, block.data() + 10, 4) == 0);
  Career reloaded;
  Check(LoadCareer(reloaded, again));
  Check(CareerFields(reloaded) == CareerFields(career));
  Check(SavedCareer(reloaded) == again);
  return 0;
}
