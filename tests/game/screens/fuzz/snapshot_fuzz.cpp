// Fuzz target over the location snapshot's line parser and its file reader: any bytes as one line,
// and as "Location Snap Shot.txt" browsed for a lake. A parsed lake name stays terminated within its
// field, a parsed description within its bound, and a record written again parses to the same
// fields. Seeds: lines the snapshot's own writer makes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/screens/snapshot.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= 1e-3f * std::fabs(a) + 1e-3f; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  SnapshotRecord r;
  r.month = 6;
  r.day = 14;
  r.hour = 9;
  r.minute = 5;
  std::strcpy(r.lake, "Test");
  r.position = Point3F{100.5f, 1.25f, 300.0f};
  r.heading = 45.0f;
  r.description = "weed bed";
  FuzzWriteSeed(folder, "record.txt", std::string(SNAPSHOT_HEADER) + FormatSnapshotLine(r));
  r.description.clear();
  FuzzWriteSeed(folder, "empty.txt", FormatSnapshotLine(r) + FormatSnapshotLine(r));
  FuzzWriteSeed(folder, "long.txt", "01/02\t03:04\t" + std::string(45, 'L') + "\t1\t2\t3\t4\tx\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  SnapshotRecord r;
  if (ParseSnapshotLine(line.c_str(), &r)) {
    Check(std::memchr(r.lake, 0, sizeof r.lake) != nullptr);
    Check(r.description.size() <= SNAPSHOT_DESCRIPTION_CHARS);
    SnapshotRecord again;
    const std::string written = FormatSnapshotLine(r);
    Check(written.find('\n') == written.size() - 1);
    if (r.month >= 0 && r.month < 100 && r.day >= 0 && r.day < 100 && r.hour >= 0 && r.hour < 100 && r.minute >= 0 &&
        r.minute < 100 && r.lake[0] != 0 && std::strcspn(r.lake, "\t\n\r ") == std::strlen(r.lake)) {
      Check(ParseSnapshotLine(written.c_str(), &again));
      Check(again.month == r.month && again.day == r.day && std::strcmp(again.lake, r.lake) == 0);
      Check(SameFloat(again.heading, r.heading));
    }
  }
  FuzzWriteFile(SNAPSHOT_FILE, data, size);
  for (int32_t start : {0, 1, 1000}) {
    int32_t index = start;
    SnapshotRecord shown;
    const int32_t count = FindSnapshot(SNAPSHOT_FILE, "Test", &index, &shown);
    Check(count >= 0);
    Check(count == 0 ? index == 0 : index >= 0 && index < count);
  }
  return 0;
}
