/*
 * Shows the angler's records in a modal dialog. The constructor registers the book in
 * OpenRecordBook and runs DoModal, and Show fills all three lists from ThePlayer at once. ShowPage
 * then lets one list at a time own the shared box and scroll bar. Headers and uncaught species
 * carry the item value kRecordNoCatch, which keeps View disabled. A static event hook on the
 * catches list reaches the book through OpenRecordBook and steps the selection past header rows.
 * The free formatting functions build the tab-separated rows that the lists split into columns.
 */
#include "game/screens/recordbook.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/screens/fishcaught.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/livewell.h"
#include "game/screens/proginterface.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/sim/species.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbevent.h"

namespace {

// Show centres the dialog on this fixed width rather than on the real display: a 600-pixel-wide
// layout gets presentX -100.
constexpr int32_t kRecordDisplayWidth = 800;
constexpr int32_t kRecordTop = 85;
// Item value of header rows and of species never caught; it is stored cast to unsigned, and
// UpdateViewButton and ViewSelected treat it as nothing to view.
constexpr int32_t kRecordNoCatch = -1;
// The result bits of a changed selection: handled and clicked.
constexpr uint32_t kRecordClicked = 0x300;

const char* const kRecordGroups[] = {"Black Bass", "Pike", "Perch", "Catfish", "Trout", "Panfish", "White Bass"};
const char* const kRecordSkills[] = {"Beginner", "Easy", "Medium", "Hard", "Expert"};
const char* const kRecordTrophies[] = {"Gold", "Silver", "Bronze"};

// The catches page: a header (its group's index), then its species by name.
struct RecordGroupRows {
  int32_t group;
  std::vector<const char*> species;
};

// The catches page's order, which differs from kRecordGroups: White Bass (group 6) comes second.
// Species are found by name when the page is filled, so a name the species table lacks gets no
// row.
const RecordGroupRows kRecordCatchRows[] = {
    {0, {"Largemouth Bass", "Smallmouth Bass", "Spotted Bass"}},
    {6, {"Hybrid Striper", "Striped Bass"}},
    {1, {"Northern Pike", "Chain Pickerel", "Muskellunge", "Tiger Muskie"}},
    {2, {"Walleye", "Yellow Perch", "Sauger"}},
    {3, {"Channel Catfish", "Blue Catfish", "Flathead Catfish"}},
    {4, {"Rainbow Trout", "Lake Trout"}},
    {5,
     {"White Crappie", "Black Crappie", "Bluegill", "Green Sunfish", "Redeared Sunfish", "Pumpkinseed",
      "Redbreast Sunfish", "Rock Bass"}},
};

// The species id of a name in the species table, -1 when it has none.
int32_t RecordSpeciesNamed(const char* name) {
  // A linear search in which the first id whose name matches wins; ids with no name are passed
  // over.
  for (int32_t id = 0; id < SPECIES_COUNT; ++id)
    if (const char* s = GetSpeciesName(id); s != nullptr && std::string(s) == name) return id;
  return -1;
}

// An index outside the table yields "": RecordTrophyName(0) looks up index -1 and gets "".
template <size_t N>
const char* RecordName(const char* const (&table)[N], int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(N) ? table[index] : "";
}

// A slot counts as filled when any of these fields is set, so an all-zero result slot is left off
// the page.
bool TournamentUsed(const TournamentResult& r) { return r.id != 0 || r.total > 0.0f || r.lake[0] != '\0'; }
bool CareerUsed(const CareerResult& r) { return r.id != 0 || r.primary != 0 || r.secondary != 0; }

class RecordBook : public DialogInterface {
 public:
  RecordBook();
  ~RecordBook() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  void ShowPage(int32_t page);

  int32_t page = RECORD_PAGE_CATCHES;
  int32_t remembered = -1;   // the catches list's last selected row
  // Kept in step with the rows because FillCatches pushes one entry for each AddItem; CatchesHook
  // indexes it by row.
  std::vector<bool> headers;  // per row of the catches list

 private:
  void FillCatches();
  void FillTournaments();
  void FillCareers();
  void UpdateViewButton();
  void ViewSelected();
  static uint32_t CatchesHook(TBHotspot* hotspot, uint32_t event);
};

// The static CatchesHook has no instance, so it reaches the book through this pointer, which is
// set for the whole run in the constructor.
RecordBook* OpenRecordBook = nullptr;

TBIStringListBox* RecordList(uint32_t id) { return dynamic_cast<TBIStringListBox*>(TBFindButton(id)); }

void RecordEmpty(TBIStringListBox& list) {
  while (list.GetCount() > 0) list.RemoveItem(0);
}

int32_t RecordAddHeader(TBIStringListBox& list, const char* text) {
  // Disabled and valued kRecordNoCatch, so neither the View button nor a double click acts on a
  // header.
  const int32_t row = list.AddItem(text, static_cast<uint32_t>(kRecordNoCatch));
  list.SetItemFlags(row, TBITEM_DISABLED);
  return row;
}

RecordBook::RecordBook() {
  OpenRecordBook = this;
  TBMountVolume("RecordBook.tbv", 0, 0);
  // The whole modal run happens inside the constructor, and DoModal calls Show, so OpenRecordBook
  // must already be set here.
  DoModal("RecordBook.tbi", 0, false);
}

RecordBook::~RecordBook() {
  if (OpenRecordBook == this) OpenRecordBook = nullptr;
  Teardown();
}

void RecordBook::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // Replaces the vertical centring DialogInterface::Show chose with a fixed top of 85.
  buffer->presentX = -((kRecordDisplayWidth - bounds.width) / 2);
  buffer->presentY = -kRecordTop;
  if (TBHotspot* catches = TBFindHotspot(RECORDBOOK_CATCHES, 0)) {
    catches->flags |= TBHS_ALWAYS;
    catches->eventHook = CatchesHook;
  }
  remembered = -1;
  FillCatches();
  FillTournaments();
  FillCareers();
  // Starts remembered at the selection FillCatches made, so the hook does not treat that first
  // selection as a move.
  if (TBIStringListBox* list = RecordList(RECORDBOOK_CATCHES)) remembered = list->GetSelection();
  ShowPage(RECORD_PAGE_CATCHES);
}

void RecordBook::FillCatches() {
  TBIStringListBox* list = RecordList(RECORDBOOK_CATCHES);
  if (list == nullptr) return;
  RecordEmpty(*list);
  headers.clear();
  int32_t first = -1;
  for (const RecordGroupRows& group : kRecordCatchRows) {
    RecordAddHeader(*list, RecordGroupName(group.group));
    headers.push_back(true);
    for (const char* name : group.species) {
      const int32_t species = RecordSpeciesNamed(name);
      if (species < 0) continue;
      const SpeciesRecord& record = ThePlayer.biggestCatches[species];
      const PoundsOunces w = SplitWeight(record.weight);
      char row[160];
      int32_t added;
      // A weight that splits to 0 lb 0 oz counts as no catch: the row shows only the name and is
      // valued kRecordNoCatch.
      if (w.pounds == 0 && w.ounces == 0) {
        std::snprintf(row, sizeof row, "\t%s", name);
        added = list->AddItem(row, static_cast<uint32_t>(kRecordNoCatch));
      } else {
        // One byte longer and zero-filled, so a lake name that fills the stored field still ends.
        char lake[sizeof record.lake + 1] = {};
        std::copy_n(record.lake, sizeof record.lake, lake);
        added = list->AddItem(RecordCatchRow(name, record.weight, lake).c_str(), static_cast<uint32_t>(species));
        if (first < 0) first = added;
      }
      headers.push_back(false);
    }
  }
  // The first species with a catch starts selected; with none, nothing is selected and View stays
  // disabled.
  if (first >= 0) list->SelectItem(first, 1);
}

void RecordBook::FillTournaments() {
  TBIStringListBox* list = RecordList(RECORDBOOK_TOURNAMENTS);
  if (list == nullptr) return;
  RecordEmpty(*list);
  RecordAddHeader(*list, RecordTournamentHeader());
  bool any = false;
  for (const TournamentResult& r : ThePlayer.tournamentResults) {
    if (!TournamentUsed(r)) continue;
    any = true;
    char lake[sizeof r.lake + 1] = {};
    std::copy_n(r.lake, sizeof r.lake, lake);
    // A result from before the group was kept shows none.
    list->AddItem(RecordTournamentRow(r.group, r.value, r.total, lake).c_str(), 0);
  }
  // A placeholder row when no result slot is filled.
  if (!any) list->AddItem("No Tournaments Completed.", 0);
}

void RecordBook::FillCareers() {
  TBIStringListBox* list = RecordList(RECORDBOOK_CAREERS);
  if (list == nullptr) return;
  RecordEmpty(*list);
  RecordAddHeader(*list, "Points\tWinnings\tSkill Level\tTrophy");
  bool any = false;
  for (const CareerResult& r : ThePlayer.careerResults) {
    if (!CareerUsed(r)) continue;
    any = true;
    char row[160];
    std::snprintf(row, sizeof row, "%d\t%s\t%s\t%s", r.primary, FormatRecordMoney(r.secondary).c_str(),
                  RecordSkillName(r.value), RecordTrophyName(r.stage));
    list->AddItem(row, 0);
  }
  if (!any) list->AddItem("No Careers Completed.", 0);
}

void RecordBook::UpdateViewButton() {
  TBIStringListBox* list = RecordList(RECORDBOOK_CATCHES);
  const int32_t row = list != nullptr ? list->GetSelection() : -1;
  // The page check comes first, and a null list leaves row at -1, which stops the test before list
  // is used.
  const bool catchSelected = page == RECORD_PAGE_CATCHES && row >= 0 && list->GetItemValue(row) != kRecordNoCatch;
  if (catchSelected)
    TBClearHotspotFlags(TBHS_DISABLED, RECORDBOOK_VIEW, 0);
  else
    TBSetHotspotFlags(TBHS_DISABLED, RECORDBOOK_VIEW, 0);
  TBSetHotspotRedraw(1, RECORDBOOK_VIEW, 0);
}

void RecordBook::ShowPage(int32_t shown) {
  // The page is clamped to 0..2, and the list id follows from it: page 2 shows 20007.
  page = std::clamp(shown, 0, 2);
  const uint32_t listId = RECORDBOOK_CATCHES + static_cast<uint32_t>(page);
  if (auto* bar = dynamic_cast<TBIScrollBar*>(TBFindButton(RECORDBOOK_SCROLL))) bar->SetBuddy(listId);
  // The lists share one box: the one that goes takes its rows off the page before the other shows
  // (a hidden list draws nothing, and the one shown draws only its own rows).
  for (uint32_t id = RECORDBOOK_CATCHES; id <= RECORDBOOK_CAREERS; ++id) {
    if (id == listId) continue;
    TBIButton* list = TBFindButton(id);
    // Erased only while visible: a list already hidden has no rows on the page to remove.
    if (list != nullptr && !(list->flags & TBHS_HIDDEN)) list->Erase();
    TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, id, 0);
  }
  TBClearHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, listId, 0);
  TBSetHotspotRedraw(1, listId, 0);
  // The arrow keys move through the list shown.
  TBSetFocusButton(listId, false);
  UpdateViewButton();
}

void RecordBook::ViewSelected() {
  TBIStringListBox* list = RecordList(RECORDBOOK_CATCHES);
  const int32_t row = list != nullptr ? list->GetSelection() : -1;
  const int32_t species = row >= 0 ? list->GetItemValue(row) : kRecordNoCatch;
  // The bound check keeps a bad item value from indexing biggestCatches.
  if (species < 0 || species >= PLAYER_SPECIES) return;
  const SpeciesRecord& record = ThePlayer.biggestCatches[species];
  CatchRecord shown{};
  shown.Assign(Point3F{}, record.weight, species);
  ShowFishRecord(shown);
}

uint32_t RecordBook::CatchesHook(TBHotspot* hotspot, uint32_t event) {
  // The list handles the event first; the hook only corrects the selection it produced.
  uint32_t result = hotspot->HandleEvent(event);
  RecordBook* book = OpenRecordBook;
  auto* list = dynamic_cast<TBIStringListBox*>(hotspot);
  if (book == nullptr || list == nullptr) return result;
  int32_t row = list->GetSelection();
  if (row == book->remembered) return result;
  const int32_t count = list->GetCount();
  if (row >= 0 && row < static_cast<int32_t>(book->headers.size()) && book->headers[static_cast<size_t>(row)]) {
    // Steps on past the header in the direction of the move. From row 4 to header row 5 it goes to
    // 6; from row 2 to row 0 it gives -1, clamped to 1, because row 0 is always a header.
    const int32_t step = row > book->remembered ? 1 : -1;
    row = std::clamp(row + step, 1, count - 1);
    // A header at the far end: back the other way.
    while (row > 1 && book->headers[static_cast<size_t>(row)]) --row;
    list->SelectItem(row, 1);
    const int32_t top = list->GetTopIndex();
    const int32_t page = std::max(list->GetPageSize(), 1);
    // Keeps the row on screen with one row above it visible: with a page of 10 and top 0, row 12
    // sets top to 3.
    if (row < top + 1) list->SetTopIndex(std::max(row - 1, 0));
    if (row >= top + page) list->SetTopIndex(row - page + 1);
  }
  book->remembered = row;
  // A changed selection is also marked handled and clicked (kRecordClicked).
  return result | kRecordClicked;
}

uint32_t RecordBook::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case RECORDBOOK_PAGES:
      ShowPage(GetSelectorValue(RECORDBOOK_PAGES));
      break;
    case RECORDBOOK_CLOSE:
      Close(0);
      break;
    case RECORDBOOK_CATCHES:
      UpdateViewButton();
      // A double left click on a catch opens it, as the View button does.
      if (TBEvents.current.buttons[TBBUTTON_LEFT] & TBBUTTON_DOUBLE) ViewSelected();
      break;
    case RECORDBOOK_VIEW:
      ViewSelected();
      break;
    default:
      break;
  }
  return event;
}

}  // namespace

// The book is built, run and torn down here; its result word goes unread.
void RunRecordBook() { RecordBook book; }

std::string FormatRecordMoney(int32_t amount) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", amount);
  const std::string plain = digits;
  std::string text;
  for (size_t i = 0; i < plain.size(); ++i) {
    text += plain[i];
    const size_t after = plain.size() - 1 - i;
    // A comma follows a digit when the digits left after it are a non-zero multiple of three:
    // 1234567 gives "$1,234,567". The sign never takes one, so -123 gives "$-123".
    if (after > 0 && after % 3 == 0 && plain[i] != '-') text += ',';
  }
  return "$" + text;
}

const char* RecordGroupName(int32_t group) { return RecordName(kRecordGroups, group); }

std::string RecordCatchRow(const char* species, float weight, const char* lake) {
  const PoundsOunces w = SplitWeight(weight);
  char row[160];
  // The leading tab leaves the first column, under the group's heading, empty.
  std::snprintf(row, sizeof row, "\t%s\t%d lb %d oz\t%s", species, w.pounds, w.ounces, lake);
  return row;
}

const char* RecordTournamentHeader() { return "Species\tWinnings \tWei\tght     \tLocation             "; }

std::string RecordTournamentRow(int32_t group, int32_t winnings, float weight, const char* lake) {
  const PoundsOunces w = SplitWeight(weight);
  char row[200];
  std::snprintf(row, sizeof row, "%s\t%s\t%d lb\t%d oz\t%s", RecordGroupName(group), FormatRecordMoney(winnings).c_str(),
                w.pounds, w.ounces, lake);
  return row;
}
const char* RecordSkillName(int32_t skill) { return RecordName(kRecordSkills, skill); }
// Places start at 1: place 1 is "Gold", and 0 or 4 give "".
const char* RecordTrophyName(int32_t place) { return RecordName(kRecordTrophies, place - 1); }
