// The location snapshot: a testers' dialog ("LocationSnapShot.tbv", "LocationSnapShot.tbi") that
// records the boat's position and heading with the date, time and a description in "Location Snap
// Shot.txt" in the working folder, browses the records of the current lake and moves the boat back
// to one. Widgets: 46003 the description, 46004 the shown record's details, 46005 "Save" or "Go!",
// 46006 previous, 46007 next, 46008 close, 46009 the current position.
//
// The file: a header line, then a line per record, tab-separated:
//   month/day  hour:minute  lake  x  y  z  heading  description
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/screens/proginterface.h"
#include "game/world/point3f.h"

// The keypad's '-' and '+': previous and next.
enum : int32_t { SNAPSHOT_KEY_PREVIOUS = 142, SNAPSHOT_KEY_NEXT = 143 };

enum : uint32_t {
  SNAPSHOT_DESCRIPTION = 46003,
  SNAPSHOT_DETAILS = 46004,
  SNAPSHOT_ACTION = 46005,
  SNAPSHOT_PREVIOUS = 46006,
  SNAPSHOT_NEXT = 46007,
  SNAPSHOT_CLOSE = 46008,
  SNAPSHOT_CURRENT = 46009,
};

constexpr const char* SNAPSHOT_FILE = "Location Snap Shot.txt";
constexpr const char* SNAPSHOT_HEADER = "Date\tTime\tLake\tLoc X\tLoc Y\tLoc Z\tRot Y\tDescription\n";
constexpr const char* SNAPSHOT_PROMPT = "Enter description of problem here...";
constexpr const char* SNAPSHOT_NO_DESCRIPTION = "Description Unavailable";
// Characters of a line read, of a lake name and of a description kept.
constexpr size_t SNAPSHOT_LINE_CHARS = 512;
constexpr size_t SNAPSHOT_LAKE_CHARS = 39;
constexpr size_t SNAPSHOT_DESCRIPTION_CHARS = 256;

struct SnapshotRecord {
  int32_t month = 0, day = 0, hour = 0, minute = 0;
  char lake[SNAPSHOT_LAKE_CHARS + 1] = {};
  Point3F position{};
  float heading = 0.0f;
  std::string description;  // the text after the line's last tab
};

// One line of the file; false for a line whose nine fields do not all parse (a lake name longer
// than the field is malformed).
bool ParseSnapshotLine(const char* line, SnapshotRecord* out);
// The record's line, its description's tabs and line feeds written as blanks.
std::string FormatSnapshotLine(const SnapshotRecord& record);
// The index-th record of the lake (case-blind) in the file, the index brought to the last one
// (0 for none); the number of the lake's records.
int32_t FindSnapshot(const char* fileName, const char* lake, int32_t* index, SnapshotRecord* out);
// Appends the record, writing the header first when the file does not exist; false when the file
// cannot be written.
bool SaveSnapshot(const char* fileName, const SnapshotRecord& record);

class LocationSnapShot : public DialogInterface {
 public:
  // Runs the dialog modally.
  LocationSnapShot();

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // The keypad's keys of the frame, wherever the focus is.
  void OnFrame() override;
  // Reads the file and shows the current position or the browsed record.
  void Refresh();
  // The frame's key: the keypad's '-' acts as previous, its '+' as next, and the key is cleared;
  // true when it was one of them.
  bool TakeBrowseKey();

  int32_t index = 0;
  bool current = false;
  std::string description;
  int32_t shownTime[8] = {};
  Point3F position{};
  float heading = 0.0f;
  bool browsing = false;  // a record of this lake is shown ("Go!")
};

// The record last jumped to: the start of the next opening.
extern int32_t SnapshotStartIndex;

// Opens the dialog on a loaded lake with its boat, when its layout is on disk.
void RunLocationSnapShot();
