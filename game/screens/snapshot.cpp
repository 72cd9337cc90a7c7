/*
 * Reads and writes the tab-separated snapshot file and runs the dialog that browses it.
 * ParseSnapshotLine and FormatSnapshotLine turn a line into a SnapshotRecord and back.
 * FindSnapshot scans the file for the current lake's index-th record, and SaveSnapshot appends
 * one, writing the header into a new file first. Refresh calls FindSnapshot with the dialog's
 * index, which comes back clamped, then shows either the boat's own position (Save) or that record
 * (Go!). OnButton moves the boat or saves, and SnapshotStartIndex carries the index last jumped to
 * into the next opening.
 */
#include "game/screens/snapshot.h"

#include <cstdio>
#include <cstring>

#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/tbevent.h"

// Written only by a "Go!" press, so a new dialog starts at the record last jumped to.
int32_t SnapshotStartIndex = 0;

namespace {

// The lake field is bounded: a longer name leaves the format unmatched.
#define SNAPSHOT_LAKE_FIELD "%39[^\t]"

// Case-blind, so a record saved under "lake a" is found for "Lake A".
bool SameLake(const char* a, const char* b) { return TBStrICmp(a, b) == 0; }

// Does nothing when the id has no edit button.
void SetText(uint32_t id, const char* text) {
  if (TBIEditButton* field = TBFindEditButton(id)) {
    field->SetText(text, 0);
    field->redraw = 1;
  }
}

// Null when the hotspot is missing or is not a list box; Refresh then skips the details.
TBIListBox* DetailsList() { return dynamic_cast<TBIListBox*>(TBFindHotspot(SNAPSHOT_DETAILS, 0)); }

Boat* SnapshotBoat() { return ThePlayer.boat; }

}  // namespace

// Example: "03/14\t09:05\tLake\t1.0\t2.0\t3.0\t90.0\tNote" gives month 3, day 14, 9:05, lake
// "Lake", position (1,2,3), heading 90 and description "Note".
bool ParseSnapshotLine(const char* line, SnapshotRecord* out) {
  if (line == nullptr || out == nullptr) return false;
  SnapshotRecord r;
  // Set by %n to the offset just past the heading, and only when every field before it matched.
  int used = 0;
  const int n = std::sscanf(line, "%2d/%2d\t%2d:%2d\t" SNAPSHOT_LAKE_FIELD "\t%f\t%f\t%f\t%f%n", &r.month, &r.day,
                            &r.hour, &r.minute, r.lake, &r.position.x, &r.position.y, &r.position.z, &r.heading,
                            &used);
  // %n is not counted, so nine means all nine fields parsed; the header line fails here because
  // "Date" is not a number. *out is left untouched on failure.
  if (n != 9) return false;
  // A lake name longer than the field is not cut to fit: the line is malformed.
  const char* lake = std::strchr(line, '\t');
  lake = lake != nullptr ? std::strchr(lake + 1, '\t') : nullptr;
  // A tab in a scanf format matches zero or more blanks, so a 40-character name can still parse
  // with its 40th character read as x; measuring the field here rejects it.
  if (lake == nullptr || std::strcspn(lake + 1, "\t") > SNAPSHOT_LAKE_CHARS) return false;
  const char* last = std::strrchr(line, '\t');
  // The description follows the heading's tab; a line that ends at the heading has none.
  if (last != nullptr && last >= line + used) {
    std::string d(last + 1);
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
    if (d.size() > SNAPSHOT_DESCRIPTION_CHARS) d.resize(SNAPSHOT_DESCRIPTION_CHARS);
    r.description = d;
  }
  *out = r;
  return true;
}

// Blanking tabs and line breaks keeps the record on one line and its description after the last
// tab, so ParseSnapshotLine reads it back. An empty description still writes the heading's tab,
// which parses back as an empty description.
std::string FormatSnapshotLine(const SnapshotRecord& r) {
  std::string description = r.description.substr(0, SNAPSHOT_DESCRIPTION_CHARS);
  for (char& c : description)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  char lake[SNAPSHOT_LAKE_CHARS + 1];
  // Truncates the lake name to 39 characters.
  std::snprintf(lake, sizeof lake, "%s", r.lake);
  for (char* c = lake; *c != 0; ++c)
    if (*c == '\t' || *c == '\n' || *c == '\r') *c = ' ';
  char head[160];
  // %f writes six decimals, so a heading of 90 becomes "90.000000".
  std::snprintf(head, sizeof head, "%02d/%02d\t%02d:%02d\t%s\t%f\t%f\t%f\t%f\t", r.month, r.day, r.hour, r.minute, lake,
                r.position.x, r.position.y, r.position.z, r.heading);
  return head + description + "\n";
}

// Every line is parsed, and records of other lakes do not count toward the index. An index past
// the end (or negative) is set to the last record; for example, 3 records and index 5 give index
// 2, the third record and a return value of 3. With no records, or no file, the index becomes 0
// and *out is not written.
int32_t FindSnapshot(const char* fileName, const char* lake, int32_t* index, SnapshotRecord* out) {
  int32_t count = 0;
  bool found = false;
  SnapshotRecord last;
  if (FILE* f = std::fopen(fileName, "rt")) {
    char line[SNAPSHOT_LINE_CHARS + 1];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      const size_t length = std::strlen(line);
      // A line longer than the 512-character buffer comes back without its newline.
      const bool whole = length > 0 && line[length - 1] == '\n';
      // The rest of a longer line is not a line of its own.
      if (!whole && !std::feof(f)) {
        int c = 0;
        // Reads and discards the rest of the line up to its newline.
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
        continue;
      }
      SnapshotRecord r;
      // The header line and any malformed lines are skipped here.
      if (!ParseSnapshotLine(line, &r) || !SameLake(r.lake, lake)) continue;
      if (count == *index) {
        *out = r;
        found = true;
      }
      last = r;
      ++count;
    }
    std::fclose(f);
  }
  if (!found) {
    *index = count > 0 ? count - 1 : 0;
    if (count > 0) *out = last;
  }
  return count;
}

// Existence is tested by opening for reading, so only a new file gets the header. Each close is
// checked, and the write results are taken first so the file is closed even after a failed write.
bool SaveSnapshot(const char* fileName, const SnapshotRecord& record) {
  FILE* probe = std::fopen(fileName, "rt");
  const bool exists = probe != nullptr;
  if (probe != nullptr) std::fclose(probe);
  if (!exists) {
    FILE* f = std::fopen(fileName, "wt");
    if (f == nullptr) return false;
    const bool ok = std::fputs(SNAPSHOT_HEADER, f) >= 0;
    if (std::fclose(f) != 0 || !ok) return false;
  }
  FILE* f = std::fopen(fileName, "at");
  if (f == nullptr) return false;
  const std::string line = FormatSnapshotLine(record);
  const bool ok = std::fputs(line.c_str(), f) >= 0;
  return std::fclose(f) == 0 && ok;
}

LocationSnapShot::LocationSnapShot() {
  // Set before DoModal, whose Show and Refresh read it.
  index = SnapshotStartIndex;
  TBMountVolume("LocationSnapShot.tbv", 0, 0);
  // Returns once the dialog closes.
  DoModal("LocationSnapShot.tbi", 0, false);
}

void LocationSnapShot::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  Refresh();
}

// Read once the frame's widgets had it: no widget of the dialog takes these keys (a list holding
// the focus leaves them in the frame).
void LocationSnapShot::OnFrame() { TakeBrowseKey(); }

// Routes the key through OnButton, so a key press acts the same as pressing the button. The key
// and its character are cleared so that nothing later in the frame reacts to it again.
bool LocationSnapShot::TakeBrowseKey() {
  TBEventBlock& in = TBEvents.current;
  if (in.keyCode != SNAPSHOT_KEY_PREVIOUS && in.keyCode != SNAPSHOT_KEY_NEXT) return false;
  const uint32_t id = in.keyCode == SNAPSHOT_KEY_NEXT ? SNAPSHOT_NEXT : SNAPSHOT_PREVIOUS;
  in.keyCode = 0;
  in.character = 0;
  OnButton(id, TBEV_CLICKED);
  return true;
}

void LocationSnapShot::Refresh() {
  SnapshotRecord r;
  // Also clamps index to this lake's records.
  const int32_t count = FindSnapshot(SNAPSHOT_FILE, TheTripConditions.lakeName, &index, &r);
  // "Current" mode, or a lake with no records, shows the boat's own position with Save.
  browsing = !current && count > 0;
  const Boat* boat = SnapshotBoat();
  if (!browsing) {
    // Slots 1 to 4 hold minute, hour, day and month, the same slots the browsing branch fills, so
    // the details line reads both alike.
    TBGetLocalTime(shownTime);
    position = boat != nullptr ? boat->position : Point3F{};
    // The heading is the boat's rotation about y.
    heading = boat != nullptr ? boat->rotation.y : 0.0f;
    description = SNAPSHOT_PROMPT;
  } else {
    std::memset(shownTime, 0, sizeof shownTime);
    shownTime[1] = r.minute;
    shownTime[2] = r.hour;
    shownTime[3] = r.day;
    shownTime[4] = r.month;
    position = r.position;
    heading = r.heading;
    description = r.description.empty() ? SNAPSHOT_NO_DESCRIPTION : r.description;
  }
  SetText(SNAPSHOT_ACTION, browsing ? "Go!" : "Save");
  if (TBIEditButton* field = TBFindEditButton(SNAPSHOT_DESCRIPTION)) {
    field->SetText(description.c_str(), static_cast<int32_t>(SNAPSHOT_DESCRIPTION_CHARS));
    field->redraw = 1;
    // A recorded description is shown, not edited.
    const uint32_t style = field->GetStyle();
    // Browsing makes the field read-only and unfocusable; Save mode makes it editable, focused and
    // fully selected.
    field->SetStyle(browsing ? style | TBEDIT_READONLY : style & ~static_cast<uint32_t>(TBEDIT_READONLY));
    if (browsing) {
      field->flags &= ~TBHS_FOCUSABLE;
    } else {
      field->flags |= TBHS_FOCUSABLE;
      TBSetFocusButton(SNAPSHOT_DESCRIPTION, false);
      // Selected: what the player types replaces the prompt.
      field->SetSelection(0, static_cast<int32_t>(description.size()));
    }
  }
  if (TBIListBox* list = DetailsList()) {
    while (list->GetCount() > 0) list->RemoveItem(0);
    char text[96];
    if (browsing) {
      // Shown counting from 1.
      std::snprintf(text, sizeof text, "\t\tSnap shot #%d", index + 1);
    } else {
      std::snprintf(text, sizeof text, "\t\tSnap shot current position");
    }
    list->AddItem(text, 0);
    std::snprintf(text, sizeof text, "Time:\t\t%d/%d  %d:%02d", shownTime[4], shownTime[3], shownTime[2], shownTime[1]);
    list->AddItem(text, 0);
    // Only x and z are listed.
    std::snprintf(text, sizeof text, "Location:\t\t%5.0f,%5.0f", position.x, position.z);
    list->AddItem(text, 0);
    std::snprintf(text, sizeof text, "Rotation:\t\t%3.0f\xb0", heading);
    list->AddItem(text, 0);
    list->redraw = 1;
  }
}

uint32_t LocationSnapShot::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case SNAPSHOT_ACTION:
      if (browsing) {
        if (Boat* boat = SnapshotBoat()) {
          boat->speed = 0.0f;
          boat->velocity = Point3F{};
          boat->position = position;
          // Only the y rotation is restored; the boat's x and z rotation become zero. The boat is
          // also stopped.
          boat->rotation = Point3F{0.0f, heading, 0.0f};
          boat->positionChanged = boat->rotationChanged = true;
        }
        SnapshotStartIndex = index;
      } else {
        SnapshotRecord r;
        int now[8] = {};
        TBGetLocalTime(now);
        // Saves the time of the press, not the time shown in the details.
        r.month = now[4];
        r.day = now[3];
        r.hour = now[2];
        r.minute = now[1];
        std::snprintf(r.lake, sizeof r.lake, "%s", TheTripConditions.lakeName);
        r.position = position;
        r.heading = heading;
        const char* typed = TBGetEditText(SNAPSHOT_DESCRIPTION);
        // A description still equal to the prompt is saved as empty.
        r.description = typed != nullptr && std::strcmp(typed, SNAPSHOT_PROMPT) != 0 ? typed : "";
        if (!SaveSnapshot(SNAPSHOT_FILE, r)) TBErrorMessage("%s: cannot write", SNAPSHOT_FILE);
      }
      Close(0);
      return event;
    case SNAPSHOT_PREVIOUS:
    case SNAPSHOT_NEXT:
      // The index moves only while browsing and never goes below 0; stepping past the last record
      // is clamped by the next FindSnapshot.
      if (browsing) index += id == SNAPSHOT_NEXT ? 1 : -1;
      if (index < 0) index = 0;
      // Leaves "current" mode, so a press there shows the record at the unchanged index.
      current = false;
      Refresh();
      return event;
    case SNAPSHOT_CLOSE:
      Close(0);
      return event;
    case SNAPSHOT_CURRENT:
      // Shows the boat's position with Save even when this lake has records.
      current = true;
      Refresh();
      return event;
    default:
      return event;
  }
}

void RunLocationSnapShot() {
  // Needs a loaded lake and a boat, since OnButton and Refresh read the boat.
  if (!ThePlayer.lakeObjectsCreated || ThePlayer.boat == nullptr) return;
  if (!TBFileExists("LocationSnapShot.tbi", true)) return;
  // The constructor runs the whole modal dialog; the object ends with this scope.
  LocationSnapShot dialog;
}
