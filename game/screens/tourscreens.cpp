/*
 * Builds and runs the tournament's modal dialogs (day status, standings, final results and a cheat
 * value editor) and the text helpers they share. Each Run function constructs a dialog whose
 * constructor mounts its volume and calls DoModal, then deletes it straight after. Each Show
 * override fills widgets from TheScreens.tournament, TheScreens.career, TheLake and
 * TheTripConditions. Several Show paths re-sort the tournament by weight or by season before
 * reading the local angler's row, so the order left behind depends on which screen ran last.
 * TheTourStandings lets CloseTourStandings reach the open standings.
 */
#include "game/screens/tourscreens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/screens/alphainterface.h"
#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/tournament.h"
#include "game/world/application.h"
#include "game/world/lake.h"
#include "game/world/online.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbvolume.h"

// Set while a standings dialog exists and cleared on its close or destruction; CloseTourStandings
// reads it.
TourStandings* TheTourStandings = nullptr;

namespace {

// Indexed by the tournament's species rule, 0 to 6; TourRuleText checks the range before indexing.
constexpr const char* TourkRuleTexts[7] = {
    "Only largemouth, smallmouth, and spotted bass over 14 oz will be counted.",
    "Only northern pike and muskie over 5 lbs will be counted.",
    "Only walleye, sauger and yellow perch over 14 oz will be counted.",
    "Only channel catfish, blue catfish, and flathead catfish over 3 lbs will be counted.",
    "Only rainbow and lake trout over 14 oz will be counted.",
    "Only panfish over 8 oz will be counted.",
    "Only white bass over 8 oz will be counted.",
};
// Indexed by TheLake->weather and TheLake->waterClarity; TourStatus::Show checks the range and
// shows a blank value otherwise.
constexpr const char* TourkSkyNames[3] = {"Sunny", "Cloudy", "Rainy"};
constexpr const char* TourkClarityNames[5] = {"Clear", "Moderate", "Stained", "Dingy", "Muddy"};

// Indexed by TourStandingsKind (day, final, career); the tab stops must match the fields
// TourStandingsRow prints for the same kind, e.g. the career row's empty field between points and
// winnings lines up with the double tab here.
constexpr const char* TourkHeaders[3] = {
    "Rank\tName\tHometown\t# of Fish\tWeight",
    "Rank\tName\tHometown\tFish\tWeight\tWinnings",
    "Rank\tName\tHometown\tPoints\t\tWinnings",
};

// Item styles of the human rows.
constexpr uint32_t TourkLocalRowStyle = 1;
// The local row gets style 1 and every other row whose angler id is nonzero gets style 4; rows
// with id 0 get neither.
constexpr uint32_t TourkHumanRowStyle = 4;

// Hides and disables together, so the widget neither draws nor takes clicks.
void TourHide(uint32_t id) { TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, id, 0); }

void TourSetText(uint32_t id, const char* text) { TBSetEditText(id, text, 0); }

void TourPlaySound(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Play(id, 0, 0, 0, -1, 0);
}

// Online.Session is a function pointer that may be unset; both it and the session it returns must
// exist.
bool TourIsOnline() { return Online.Session != nullptr && Online.Session() != nullptr; }

// Pounds and whole ounces of a weight.
void TourPoundsOunces(float weight, int32_t& pounds, int32_t& ounces) {
  // Example: 3.75 gives floor 3, so 3 pounds and (0.75 * 16) = 12 ounces; fractions of an ounce
  // are truncated.
  const float whole = std::floor(weight);
  pounds = static_cast<int32_t>(whole);
  ounces = static_cast<int32_t>((weight - whole) * 16.0f);
}

// Null when the id is missing or names a hotspot that is not a string list.
TBIStringListBox* TourFindStringList(uint32_t id) {
  return dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(id, 0)));
}

// The career's season as far as these screens read it: its state and whether its current event is
// the last (the championship).
int32_t TourCareerState() {
  return TheScreens.career != nullptr ? static_cast<int32_t>(TheScreens.career->GetState()) : 0;
}
bool TourCareerAtFinalEvent() { return TheScreens.career != nullptr && TheScreens.career->IsLastEvent(); }

// The career's texts at a tournament's end (the apostrophes are the code page's right quotation
// mark, 0x92).
constexpr const char* TourkQualified =
    "Your excellent tournament performances this season have placed you in the Tidewake Circuit\x92s top 10. You "
    "have qualified for the Tidewake Championship on %s, %d/%d/%d! This is a chance for a huge payout and nationwide "
    "recognition. Good Luck!";
constexpr const char* TourkNotQualified =
    "You had some solid tournament showings this season. Unfortunately, your %s place finish does not qualify you "
    "for this year\x92s Tidewake Championship. Enjoy the off-season building your skills, and we\x92ll see you again "
    "soon on the Tidewake Career Circuit!";
constexpr const char* TourkSeasonSoFar =
    "You have completed the %s Pro Series tournament in %s place, earning %d career points and %s for the season so "
    "far. Your next tournament is the %s Pro Series Tournament. Good luck!";

// The local record's 0-based place, -1 without one.
int32_t TourLocalPlace(Tournament& tournament) {
  // The row in the current sort order, so callers sort first; anything outside 0..TOUR_ANGLERS-1
  // becomes -1.
  const int32_t row = tournament.FindLocalAngler();
  return row >= 0 && row < TOUR_ANGLERS ? row : -1;
}

}  // namespace

// Species outside 0..6 give empty text, so the welcome sentence simply has no rule.
const char* TourRuleText(int32_t species) {
  return species >= 0 && species < 7 ? TourkRuleTexts[species] : "";
}

const char* TourWeighInText(int32_t hhmm) {
  // Static buffer: each call overwrites the previous result.
  static char text[16];
  int32_t hour = hhmm / 100;
  // Example: 1530 gives "3:30" and 1200 stays "12:00"; the minutes are the last two digits.
  if (hour > 12) hour -= 12;
  std::snprintf(text, sizeof text, "%d:%02d", hour, hhmm % 100);
  return text;
}

const char* TourLakeName(const char* name) {
  // Static buffer shared by every caller; names past 63 characters are truncated and null gives
  // empty text.
  static char text[64];
  std::snprintf(text, sizeof text, "%s", name != nullptr ? name : "");
  for (char* c = text; *c != '\0'; ++c)
    if (*c == ',') *c = '\0';
  return text;
}

const char* TourFinalComment(int32_t place) {
  // place is 0-based: 0 or below gets the first message, 1 to 7 the second, 8 to 43, 44 to 73, and
  // 74 onward the last.
  if (place <= 0) return "No one can doubt you're at the top of the field. Now you're the one to beat. Congratulations!";
  if (place <= 7)
    return "Your finish proves you are among the top contenders. You have the leaders looking over their shoulders "
           "now. Nice going!";
  if (place <= 43)
    return "You're well on your way to significant winnings and professional acclaim. Refine your technique, and "
           "soon the cameras will be on you!";
  if (place <= 73) return "You're within striking distance of finishing in the money next time. Good Job!";
  return "With a little more practice, you'll soon be competitive at this level. Try again soon for a better score!";
}

std::string TourWelcomeText(int32_t day, int32_t days, const char* lake, int32_t weighIn, int32_t species) {
  char text[512];
  // TourLakeName and TourWeighInText each use their own static buffer, so both can be arguments of
  // one call.
  std::snprintf(text, sizeof text,
                "Welcome to Day %d of %d of the %s Pro Series Tournament. Catch the best five fish you can before "
                "Weigh-In at %s pm. %s Good luck!",
                day, days, TourLakeName(lake), TourWeighInText(weighIn), TourRuleText(species));
  return text;
}

// Out-of-range kinds fall back to the day header.
const char* TourStandingsHeader(int32_t kind) { return TourkHeaders[kind >= 0 && kind < 3 ? kind : 0]; }

std::string TourStandingsRow(int32_t kind, int32_t rank, const char* name, const char* town, int32_t fish, float weight,
                             int32_t points, int32_t money) {
  int32_t pounds = 0, ounces = 0;
  TourPoundsOunces(weight, pounds, ounces);
  char row[256];
  // Weight prints as pounds and two-digit ounces, e.g. 3.5 gives "3 - 08"; only the final kind
  // adds money after the weight, and the career kind prints points, an empty column, then money.
  if (kind == TOURSTANDINGS_DAY) {
    std::snprintf(row, sizeof row, "%d   \t%s\t%s\t%d\t%d - %02d", rank, name, town, fish, pounds, ounces);
  } else if (kind == TOURSTANDINGS_FINAL) {
    std::snprintf(row, sizeof row, "%d   \t%s\t%s\t%d\t%d - %02d\t%s", rank, name, town, fish, pounds, ounces,
                  FormatMoney(money));
  } else {
    std::snprintf(row, sizeof row, "%d   \t%s\t%s\t%d\t\t%s", rank, name, town, points, FormatMoney(money));
  }
  return row;
}

// Row is 0-based: 0 to 4 top, 5 to 39 high, 40 to 90 middle; -1 (no local record) or 91 and past
// get the last sound.
int32_t TourStandingsSound(int32_t row) {
  if (row < 0 || row >= 91) return TOURSTANDINGS_SOUND_LAST;
  if (row >= 40) return TOURSTANDINGS_SOUND_MIDDLE;
  if (row >= 5) return TOURSTANDINGS_SOUND_HIGH;
  return TOURSTANDINGS_SOUND_TOP;
}

// ---- day status ----------------------------------------------------------------------------

TourStatus::TourStatus() {
  // The whole dialog runs inside construction: the volume is mounted, then DoModal shows it, and
  // RunTourStatus deletes the object as soon as the constructor returns.
  TBMountVolume("Tournament.tbv", 0, 0);
  DoModal("TourStatus.tbi", 0, false);
}

TourStatus::~TourStatus() { Teardown(); }

void TourStatus::Show(uint32_t flags) {
  Tournament* tournament = TheScreens.tournament;
  // Online, the master resets the lake's elapsed time when the status appears, and dayShown is set
  // on every peer.
  if (TourIsOnline()) {
    OnlineSession* session = Online.Session();
    if (Online.CheckMaster != nullptr && Online.CheckMaster(session) && TheLake != nullptr) TheLake->SetElapsedTime(0);
    if (tournament != nullptr) tournament->dayShown = 1;
  }
  DialogInterface::Show(flags);
  if (tournament == nullptr) return;

  TourSetText(TOURSTATUS_WELCOME, TourWelcomeText(tournament->GetDay(), tournament->GetDays(),
                                                 TheTripConditions.lakeDisplayName, tournament->weighInTime,
                                                 tournament->GetSpecies())
                                     .c_str());
  char text[512];

  // Weather and clarity come from files and peers: a value outside its table shows blank.
  const int32_t weather = TheLake != nullptr ? TheLake->weather : -1;
  const int32_t clarity = TheLake != nullptr ? TheLake->waterClarity : -1;
  std::snprintf(text, sizeof text, "Sky: %s", weather >= 0 && weather < 3 ? TourkSkyNames[weather] : "");
  TourSetText(TOURSTATUS_SKY, text);
  std::snprintf(text, sizeof text, "Water Clarity: %s", clarity >= 0 && clarity < 5 ? TourkClarityNames[clarity] : "");
  TourSetText(TOURSTATUS_CLARITY, text);
  std::snprintf(text, sizeof text, "Water Temp: %d\xB0", TheLake != nullptr ? TheLake->waterTemperature : 0);
  TourSetText(TOURSTATUS_WATER_TEMP, text);

  // The day rank needs weight order; the season block below re-sorts, so this read must come
  // first.
  tournament->SortByWeight();
  // On day 1 or earlier the rank and its label are hidden rather than filled.
  if (tournament->GetDay() <= 1) {
    TourHide(TOURSTATUS_RANK);
    TourHide(TOURSTATUS_RANK_LABEL);
  } else {
    const int32_t place = TourLocalPlace(*tournament);
    // Place 0 shows as "1 of 100"; without a local record the field is emptied.
    if (place >= 0) std::snprintf(text, sizeof text, "%d of 100", place + 1);
    TourSetText(TOURSTATUS_RANK, place >= 0 ? text : "");
  }
  // The career's season rank (none at its championship).
  if (TheScreens.career != nullptr && !TourCareerAtFinalEvent()) {
    // Leaves the tournament sorted by season after Show returns.
    tournament->SortBySeason();
    const int32_t place = TourLocalPlace(*tournament);
    if (place >= 0) std::snprintf(text, sizeof text, "%d of 100", place + 1);
    TourSetText(TOURSTATUS_SEASON_RANK, place >= 0 ? text : "");
  } else {
    TourHide(TOURSTATUS_SEASON_RANK);
    TourHide(TOURSTATUS_SEASON_LABEL);
  }
}

uint32_t TourStatus::OnButton(uint32_t id, uint32_t event) {
  // Every button's event is passed back unchanged.
  if (id == TOURSTATUS_CLOSE) Close(0);
  return event;
}

void RunTourStatus() { delete new TourStatus; }

// ---- standings -----------------------------------------------------------------------------

TourStandings::TourStandings() {
  // Registered before DoModal so CloseTourStandings can reach the dialog while it runs.
  TheTourStandings = this;
  TBMountVolume("TourStandings.tbv", 0, 0);
  DoModal("TourStandings.tbi", 0, false);
}

TourStandings::~TourStandings() {
  Teardown();
  // Cleared only if it still points here, so a newer standings object stays registered.
  if (TheTourStandings == this) TheTourStandings = nullptr;
}

void TourStandings::Show(uint32_t flags) {
  Tournament* tournament = TheScreens.tournament;
  if (TourIsOnline()) {
    // Online, the local ready flag is cleared and the low byte of serial zeroed each time the
    // standings appear.
    if (Online.ClearMyStatusFlags != nullptr) Online.ClearMyStatusFlags(Online.Session(), ONLINE_READY);
    if (tournament != nullptr) tournament->serial &= ~0xFFu;
  }
  DialogInterface::Show(flags);
  // Reset before the null check so a missing tournament leaves localRow at -1.
  localRow = -1;
  if (tournament == nullptr) return;
  // Taken in whatever order the tournament has on entry; career standings recompute it after
  // sorting by season.
  localRow = TourLocalPlace(*tournament);
  kind = TOURSTANDINGS_DAY;
  if (tournament->IsOver()) {
    // Only a finished tournament changes kind: with a career in state 4 it shows season standings,
    // otherwise final standings; an unfinished one keeps the day kind and the dialog's own title.
    kind = TheScreens.career != nullptr && TourCareerState() == 4 ? TOURSTANDINGS_CAREER : TOURSTANDINGS_FINAL;
    if (kind == TOURSTANDINGS_FINAL) TourSetText(TOURSTANDINGS_TITLE, "Final Standings");
    if (kind == TOURSTANDINGS_CAREER) {
      tournament->SortBySeason();
      localRow = TourLocalPlace(*tournament);
      TourSetText(TOURSTANDINGS_TITLE, "Career Standings");
    }
  }
  TBIStringListBox* list = TourFindStringList(TOURSTANDINGS_LIST);
  // At most TOUR_ANGLERS rows; stops at the first missing angler and adds none without the list
  // widget.
  for (int32_t i = 0; i < TOUR_ANGLERS && list != nullptr; ++i) {
    TourAngler* a = tournament->GetAngler(i);
    if (a == nullptr) break;
    // The final kind shows this tournament's prize; day and career pass prizeTotal, which only the
    // career row prints.
    const std::string row = TourStandingsRow(kind, i + 1, a->GetName(), a->GetHomeTown(), a->fishCount, a->totalWeight,
                                             a->points, kind == TOURSTANDINGS_FINAL ? a->prize : a->prizeTotal);
    // AddString answers the number of items it made; the row is the first of them.
    const int32_t item = list->GetCount();
    const int32_t made = list->AddString(row.c_str(), 0);
    // The humans' rows take the list's hot and selected looks (stored in the item, as no pointer
    // or selection sets them).
    if (a->id != 0 && made > 0)
      if (TBListItem* entry = list->GetItem(item)) entry->flags |= i == localRow ? TourkLocalRowStyle : TourkHumanRowStyle;
  }
  // The page that holds the local row, as full as the list allows (the rows of its height: the
  // list counts its page only once drawn).
  if (list != nullptr) {
    // Rows that fit in the list's height, at least 1; an item height of 0 is treated as 1.
    const int32_t page = std::max(list->height / std::max(list->GetItemHeight(0), 1), 1);
    // Centres the local row within the list's bounds: with 15 rows a page and 100 rows, row 50
    // gives top 43, row 2 gives 0, row 98 gives 85.
    const int32_t top = std::clamp(localRow - page / 2, 0, std::max(list->GetCount() - page, 0));
    list->SetTopIndex(localRow >= 0 ? top : 0);
  }
  if (auto* bar = dynamic_cast<TBIScrollBar*>(TBFindButton(TOURSTANDINGS_SCROLL))) bar->SetBuddy(TOURSTANDINGS_LIST);
  if (TBIStringListBox* header = TourFindStringList(TOURSTANDINGS_HEADER)) {
    while (header->GetCount() > 0) header->RemoveItem(0);
    // kind is 0, 1 or 2 here, so direct indexing stays in range.
    header->AddItem(TourkHeaders[kind], 0);
  }
  // Also plays with localRow -1, which picks the last sound.
  TourPlaySound(TourStandingsSound(localRow));
}

uint32_t TourStandings::OnButton(uint32_t id, uint32_t event) {
  if (id == TOURSTANDINGS_CLOSE) {
    Close(0);
    // Cleared at close so a later CloseTourStandings cannot close the same dialog again.
    if (TheTourStandings == this) TheTourStandings = nullptr;
  }
  return event;
}

void RunTourStandings() {
  // The translucent layer is pushed before the standings run so it sits under them.
  PushAlphaInterface(TOURSTANDINGS_LAYER);
  delete new TourStandings;
}

void CloseTourStandings() {
  // Goes through OnButton so an outside close takes the same path as the close button.
  if (TheTourStandings != nullptr) TheTourStandings->OnButton(TOURSTANDINGS_CLOSE, 0);
}

// ---- final results -------------------------------------------------------------------------

std::string TourFinalTitle(const char* lake, bool career) {
  // A career title ignores the lake.
  return career ? "Tidewake Series\nFinal Standings" : std::string(TourLakeName(lake)) + "\nPro Series Final Standings";
}

std::string TourFinalText(int32_t place, int32_t fish, float weight, int32_t prize) {
  int32_t pounds = 0, ounces = 0;
  TourPoundsOunces(weight, pounds, ounces);
  char text[768];
  // place is 0-based: place 0 prints FormatOrdinal(1), and the comment is chosen from the same
  // 0-based place.
  std::snprintf(text, sizeof text, "You came in %s with %d fish totaling %d lb - %d oz and winnings of %s. %s",
                FormatOrdinal(place + 1), fish, pounds, ounces, FormatMoney(prize), TourFinalComment(place));
  return text;
}

std::string TourCareerFinalText(const TourCareerFinal& final) {
  char text[768];
  // Qualified fills the championship lake and date, not qualified only the season place, and any
  // other state this event's lake, place, points, money and the next lake.
  switch (final.state) {
    case CAREER_QUALIFIED:
      std::snprintf(text, sizeof text, TourkQualified, final.nextLake.c_str(), static_cast<int>(final.month),
                    static_cast<int>(final.day), static_cast<int>(final.year));
      break;
    case CAREER_NOT_QUALIFIED:
      std::snprintf(text, sizeof text, TourkNotQualified, FormatOrdinal(final.place + 1));
      break;
    default:
      std::snprintf(text, sizeof text, TourkSeasonSoFar, final.thisLake.c_str(), FormatOrdinal(final.place + 1),
                    final.points, FormatMoney(final.prizeTotal), final.nextLake.c_str());
      break;
  }
  return text;
}

std::string TourCareerFinalText(const Career& career, Tournament& tournament) {
  // Season order gives the season place used by the qualified and not-qualified texts.
  tournament.SortBySeason();
  TourCareerFinal final;
  final.state = career.GetState();
  final.place = TourLocalPlace(tournament);
  const TourAngler* local = tournament.GetAngler(final.place);
  // Without a local record there is no place to tell.
  if (local == nullptr) return {};
  // The event record at GetEvent() - 1 supplies the next lake and its date; without it they stay
  // empty and zero.
  if (const CareerEvent* next = career.GetEventRecord(career.GetEvent() - 1)) {
    final.nextLake = TourLakeName(next->displayName);
    final.month = next->month;
    final.day = next->day;
    final.year = next->year;
  }
  // Any other state reports this event, so the place is recomputed in weight order; the tournament
  // is left sorted by weight here and by season in the two qualification states.
  if (final.state != CAREER_QUALIFIED && final.state != CAREER_NOT_QUALIFIED) {
    tournament.SortByWeight();
    final.place = TourLocalPlace(tournament);
    local = tournament.GetAngler(final.place);
    if (local == nullptr) return {};
    final.thisLake = TourLakeName(TheTripConditions.lakeDisplayName);
    final.points = local->points;
    final.prizeTotal = local->prizeTotal;
  }
  return TourCareerFinalText(final);
}

TourFinal::TourFinal() {
  TBMountVolume("TourFinal.tbv", 0, 0);
  DoModal("TourFinal.tbi", 0, false);
}

TourFinal::~TourFinal() { Teardown(); }

void TourFinal::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  Tournament* tournament = TheScreens.tournament;
  // A career needs both a tournament and a career; the title is set even without a tournament.
  const bool career = tournament != nullptr && TheScreens.career != nullptr;
  TourSetText(TOURFINAL_TITLE, TourFinalTitle(TheTripConditions.lakeDisplayName, career).c_str());
  if (tournament == nullptr) return;
  if (career) {
    TourSetText(TOURFINAL_MESSAGE, TourCareerFinalText(*TheScreens.career, *tournament).c_str());
    return;
  }
  const int32_t place = TourLocalPlace(*tournament);
  // The place is checked first so -1 is never passed to GetAngler.
  const TourAngler* local = place >= 0 ? tournament->GetAngler(place) : nullptr;
  // Without a local record there is no place to tell.
  if (local == nullptr) {
    TourSetText(TOURFINAL_MESSAGE, "");
    return;
  }
  TourSetText(TOURFINAL_MESSAGE, TourFinalText(place, local->fishCount, local->totalWeight, local->prize).c_str());
}

uint32_t TourFinal::OnButton(uint32_t id, uint32_t event) {
  if (id == TOURFINAL_CLOSE) Close(0);
  return event;
}

void RunTourFinal() { delete new TourFinal; }

// ---- cheat ---------------------------------------------------------------------------------

namespace {

// "%d" of a text, -1 when it does not parse or lies outside 0..99.
int32_t TourCheatValue(const char* text) {
  // "12abc" gives 12; "150" and "x" give -1, and -1 also stands for no setting.
  int value = -1;
  if (text == nullptr || std::sscanf(text, "%d", &value) != 1) return -1;
  return value >= 0 && value <= 99 ? value : -1;
}

TBRegistry* TourSettings() { return TheApplication != nullptr ? &TheApplication->settings : nullptr; }

}  // namespace

TourCheat::TourCheat() {
  TBMountVolume("Tournament.tbv", 0, 0);
  DoModal("TourCheat.tbi", 0, false);
}

TourCheat::~TourCheat() { Teardown(); }

void TourCheat::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  TBRegistry* settings = TourSettings();
  // A missing setting reads as empty text and so shows as -1.
  const int32_t value = TourCheatValue(settings != nullptr ? settings->ReadString("Tournament", "Cheat", "") : nullptr);
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  TourSetText(TOURCHEAT_VALUE, text);
}

uint32_t TourCheat::OnButton(uint32_t id, uint32_t event) {
  if (id != TOURCHEAT_OK) return event;
  // An empty field leaves the setting untouched; any other text is stored parsed, so invalid or
  // out-of-range input stores -1.
  const char* text = TBGetEditText(TOURCHEAT_VALUE);
  if (text != nullptr && *text != '\0')
    if (TBRegistry* settings = TourSettings()) settings->WriteInt("Tournament", "Cheat", TourCheatValue(text));
  Close(0);
  return event;
}

void RunTourCheat() {
  // Does nothing without a tournament.
  if (TheScreens.tournament != nullptr) delete new TourCheat;
}
