// Fuzz target over LakeList::Load: any bytes as "LakeList.tbt". Every record's three texts stay
// terminated within their 25 bytes, no record's short name starts with '#', and every lake is
// found again by its short name. Seeds: lake lists the data set's writer makes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/screens/lakelist.h"
#include "tools/gamedata/tripdata.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  const std::vector<TripLake> lakes{TripLake{"Test", "Test two", "Test Lake"},
                                    TripLake{"Stillwater", "Stillwater Reservoir", "Stillwater"},
                                    TripLake{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "Long", "Longer than a line holds"}};
  FuzzWriteSeed(folder, "lakes.tbt", LakeListText(lakes));
  FuzzWriteSeed(folder, "ended.tbt", LakeListText(lakes) + "#end\nx\ny\n");
  FuzzWriteSeed(folder, "crlf.tbt", "Alpha\r\na\r\nA\r\nBravo");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("LakeList.tbt", data, size);
  LakeList::Load();
  Check(LakeList::Count() >= 0);
  for (int32_t i = 0; i < LakeList::Count(); ++i) {
    const LakeRecord* lake = LakeList::Get(i);
    Check(lake != nullptr);
    for (const char* text : {lake->name, lake->description, lake->shortName})
      Check(std::memchr(text, 0, LAKELIST_TEXT_BYTES) != nullptr);
    Check(lake->shortName[0] != '#');
    const int32_t found = LakeList::Find(lake->shortName);
    Check(found >= 0 && found <= i);
  }
  Check(LakeList::Get(LakeList::Count()) == nullptr);
  return 0;
}
