/*
 * Builds the career's four modal screens and the texts they show. Each screen mounts its volume
 * and runs DoModal from its constructor, and each Run function creates the screen and deletes it
 * right away, so the whole modal run happens inside construction. Each Show fills its widgets
 * after DialogInterface::Show has built them. The awards and season-end screens read the place and
 * money from the running tournament's local record through CareerStanding, and the schedule reads
 * the running career's event records. The awards screen registers itself in TheCareerAwards so
 * that the static MovieStep hook can reach its movie.
 */
#include "game/screens/careerscreens.h"

#include <cstdio>

#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/intro.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/savescreens.h"
#include "game/screens/tournament.h"
#include "game/world/facetbuffer.h"
#include "game/world/player.h"
#include "platform/debugoutput.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvideo.h"
#include "toolbox/tbvolume.h"

// Set by the awards constructor before DoModal, because the static MovieStep hook has no other way
// to find the screen. The destructor clears it only while it still points at that screen.
CareerAwards* TheCareerAwards = nullptr;

namespace {

// The setup's buffer lies at (22, 85).
constexpr int32_t CareerkSetupPresentX = -22;
constexpr int32_t CareerkSetupPresentY = -85;

constexpr const char* CareerkWelcome =
    "Welcome to the Tidewake tournament series! Place as high as you can in each tournament to earn career points "
    "throughout the season.";
constexpr const char* CareerkQualify =
    "Earn enough career points to finish the season in the top ranks, and you'll qualify for the Tidewake "
    "Championship!";
constexpr const char* CareerkCitations[3] = {
    "Many are called. A few are chosen. But only one is Numero Uno, and this season, that's you! You came in first "
    "place in the Tidewake championship, with a total purse of %s. You are the tip-top bass angler on the circuit, and "
    "all must bow before you.  That is, until next season, when all those people you beat come back for another try. "
    "See you again soon on the Tidewake Career Circuit!",
    "You came in second place in the Tidewake championship, with a total purse of %s. Second place is almost as good "
    "as first. No, really it is. Everybody says so (when you're there). But if you really want to prove something, if "
    "you want them to remember your name, it will have to be next season. See you again soon on the Tidewake Career "
    "Circuit!",
    "You came in third in the Tidewake Championship, with a total purse of %s. How's it feel to be second runner-up? "
    "Not bad, but not quite the big bouquet, now is it? Next season is your chance to prove if you're an up-and-comer, "
    "or a down-and-outer. See you again soon on the Tidewake Career Circuit!",
};
// The apostrophe is the code page's right quotation mark (0x92).
constexpr const char* CareerkFinalRank =
    "You finished well in the Tidewake Championship, with a final rank of %d and a purse of %s. You\x92ve done good "
    "things this season for the sport, for your skills, and for your reputation. See you again soon on the Tidewake "
    "Career Circuit!";
constexpr const char* CareerkMovies[3] = {"Gold.avi", "Silver.avi", "Bronze.avi"};

void CareerSetText(uint32_t id, const char* text) { TBSetEditText(id, text, 0); }

// The local record's 0-based place and money; false without one.
bool CareerStanding(int32_t& place, int32_t& money) {
  Tournament* tournament = TheScreens.tournament;
  if (tournament == nullptr) return false;
  const int32_t row = tournament->FindLocalAngler();
  const TourAngler* local = tournament->GetAngler(row);
  // Without a local angler there is no place, and the callers then leave their place, purse and
  // texts empty.
  if (local == nullptr) return false;
  // The position is 0-based, with 0 for first place, so the screens add 1 whenever they show a
  // rank.
  place = local->position;
  money = local->prizeTotal;
  return true;
}

// Formats one number and one string through a 1024-byte buffer. snprintf cuts a longer result and
// still ends it with a zero.
std::string CareerFormat(const char* format, int32_t a, const char* b) {
  char text[1024];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

// Starts with the welcome line and a blank line. Without a running career only those two lines
// come back.
std::vector<std::string> CareerScheduleLines() {
  std::vector<std::string> lines{CareerkWelcome, " "};
  const Career* career = TheScreens.career;
  if (career == nullptr) return lines;
  const int32_t events = career->CountScheduled();
  for (int32_t i = 0; i < events; ++i) {
    const CareerEvent* e = career->GetEventRecord(i);
    // The qualifying note, set off by blank lines, goes just before the last event's line. With
    // one event, i == 0 is also the last, so the note comes before the only line.
    if (i == events - 1) {
      lines.emplace_back(" ");
      lines.emplace_back(CareerkQualify);
      lines.emplace_back(" ");
    }
    char line[160];
    // Each line is tab-separated, with the month before the day. Event record 0 gets the number
    // "1.".
    std::snprintf(line, sizeof line, "\t%d.  \t%s\t%d/%d/%d", i + 1, e->displayName, static_cast<int>(e->month),
                  static_cast<int>(e->day), static_cast<int>(e->year));
    lines.emplace_back(line);
  }
  return lines;
}

// Only places 0..2 have a citation. Any other place gives an empty string, which the awards screen
// shows as no text.
std::string CareerCitation(int32_t place, const char* purse) {
  if (place < 0 || place > 2) return {};
  char text[1024];
  std::snprintf(text, sizeof text, CareerkCitations[place], purse);
  return text;
}

// A negative place means no standing and gives empty text. Places 0..2 get the podium citation.
// Later places get the final-rank text with a 1-based rank, so place 3 reads as rank 4.
std::string CareerOverText(int32_t place, const char* purse) {
  if (place < 0) return {};
  if (place <= 2) return CareerCitation(place, purse);
  return CareerFormat(CareerkFinalRank, place + 1, purse);
}

const char* CareerMovieName(int32_t place, bool figure) {
  static char name[32];
  // Folds any place into 0..2, negatives too. Place -1 gives ((-1 % 3) + 3) % 3 = 2, and place 4
  // gives 1.
  const int32_t p = ((place % 3) + 3) % 3;
  // With figure set, the name takes an "F" prefix, so place 0 gives "FGold.avi". The name lives in
  // one static buffer, so each call overwrites the last result.
  std::snprintf(name, sizeof name, "%s%s", figure ? "F" : "", CareerkMovies[p]);
  return name;
}

// ---- setup ---------------------------------------------------------------------------------

CareerSetup::CareerSetup() {
  TBMountVolume("CareerSetup.tbv", 0, 0);
  DoModal("CareerSetup.tbi", 0, false);
}

CareerSetup::~CareerSetup() { Teardown(); }

void CareerSetup::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  if (buffer != nullptr) {
    buffer->presentX = CareerkSetupPresentX;
    buffer->presentY = CareerkSetupPresentY;
  }
  // The level's name: levels 0 and 1 read "Easy", 3 and 4 "Hard".
  GKSelectorButton* selector = GetSelectorButton(CAREERSETUP_SKILL);
  const char* wanted = CareerSkillName(ThePlayer.skillLevel);
  // Matches by item text rather than by index. If no item matches, the selector keeps its current
  // choice.
  for (int32_t i = 0; selector != nullptr && i < selector->GetCount(); ++i) {
    const char* item = selector->GetItemText(i);
    if (item != nullptr && std::string(item) == wanted) {
      selector->SelectItem(i, 1);
      break;
    }
  }
}

uint32_t CareerSetup::OnButton(uint32_t id, uint32_t event) {
  switch (id) {
    case CAREERSETUP_START: {
      // Keeps the previous game mode so that a failed start can put it back.
      const int32_t mode = TheScreens.gameMode;
      TheScreens.gameMode = GAMEMODE_CAREER;
      const char* skill = GetSelectorText(CAREERSETUP_SKILL);
      char line[128];
      OutputDebugStringA("\n---Career Settings---\n");
      std::snprintf(line, sizeof line, "   Skill:   %s\n", skill != nullptr ? skill : "");
      OutputDebugStringA(line);
      // The skill is set before StartCareer, because a new career takes the angler's skill level
      // when it is constructed.
      ThePlayer.SetSkillLevel(GetSelectorValue(CAREERSETUP_SKILL));
      // No lakes, no season: the message said so and the screen stays.
      if (StartCareer() == nullptr) {
        TheScreens.gameMode = mode;
        break;
      }
      // Once a career has started, the menu is dismissed and this screen closes with 1, which
      // StartCareerFromMenu reads as the signal to show the loading screen.
      MainMenu::Dismiss(TheScreens.mainMenu);
      CloseBackground();
      Close(1);
      break;
    }
    case CAREERSETUP_LOAD:
      // A loaded career closes this screen with 1: the loading screen follows.
      RunGameLoad(this, GAMEMODE_CAREER);
      break;
    case CAREERSETUP_CANCEL:
      Close(0);
      break;
    default:
      break;
  }
  return event;
}

void RunCareerSetup() {
  auto* screen = new CareerSetup;
  // A screen that never ran would leave an earlier screen's result behind. Resetting modalResult
  // to 0 makes StartCareerFromMenu do nothing.
  if (!screen->ran) TheScreens.modalResult = 0;
  delete screen;
}

void StartCareerFromMenu() {
  RunCareerSetup();
  // The loading screen follows only when the setup closed with a nonzero result and a career
  // exists, whether it came from Start or from a loaded game.
  if (TheScreens.modalResult != 0 && TheScreens.career != nullptr) ShowLoading();
}

// ---- schedule ------------------------------------------------------------------------------

CareerSchedule::CareerSchedule() {
  TBMountVolume("Tournament.tbv", 0, 0);
  DoModal("CareerSchedule.tbi", 0, false);
}

CareerSchedule::~CareerSchedule() { Teardown(); }

void CareerSchedule::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(CAREERSCHEDULE_LIST, 0)));
  if (list == nullptr) return;
  list->ModifyStyle(TBLIST_OVERRUN, 1);
  // Lines are added in order, so the welcome sits at the top and the last event comes last.
  for (const std::string& line : CareerScheduleLines()) list->AddString(line.c_str(), 0);
  // From the first line: a list without a top row draws none.
  list->SetTopIndex(0);
}

uint32_t CareerSchedule::OnButton(uint32_t id, uint32_t event) {
  if (id == CAREERSCHEDULE_CLOSE) Close(0);
  return event;
}

void RunCareerSchedule() { delete new CareerSchedule; }

// ---- awards --------------------------------------------------------------------------------

CareerAwards::CareerAwards() {
  // Registered before DoModal, because the movie hook runs during the modal run.
  TheCareerAwards = this;
  // The movie group is mounted before the screen runs, because Show finds the movie through
  // TBLocateFile. It is unmounted only after DoModal returns.
  TBMountVolume(CAREERAWARDS_MOVIES, CAREERAWARDS_MOVIE_GROUP, 0);
  TBMountVolume("CareerAwards.tbv", 0, 0);
  DoModal("CareerAwards.tbi", 0, true);
  TBUnmountVolumes(CAREERAWARDS_MOVIE_GROUP);
}

CareerAwards::~CareerAwards() {
  // Frees the video and its surface before Teardown removes the screen's own buffers.
  StopMovie();
  Teardown();
  if (TheCareerAwards == this) TheCareerAwards = nullptr;
}

void CareerAwards::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // The page goes back to 0 on each Show, so the first Next turns to the second page.
  page = 0;
  int32_t place = -1, money = 0;
  const bool standing = CareerStanding(place, money);
  const char* purse = FormatMoney(money);
  CareerSetText(CAREERAWARDS_NAME, ThePlayer.GetName());
  CareerSetText(CAREERAWARDS_PURSE, standing ? purse : "");
  // Maps the tournament place to a podium slot. Place 1 gives p = 1, shown through
  // FormatOrdinal(2). Without a local record, p stays -1, and the place, citation and movie stay
  // empty.
  const int32_t p = standing ? place % 3 : -1;
  char text[64] = "";
  if (p >= 0) std::snprintf(text, sizeof text, "%s Place", FormatOrdinal(p + 1));
  CareerSetText(CAREERAWARDS_PLACE, text);
  CareerSetText(CAREERAWARDS_CITATION, CareerCitation(p, purse).c_str());
  if (p >= 0) StartMovie(CareerMovieName(p, ThePlayer.figure != 0));
  if (TBHotspot* area = TBFindHotspot(CAREERAWARDS_MOVIE, 0)) {
    // With TBHS_ALWAYS and the hook, the movie area passes its events to MovieStep, which advances
    // the video.
    area->flags |= TBHS_ALWAYS;
    area->eventHook = MovieStep;
  }
}

void CareerAwards::StartMovie(const char* name) {
  StopMovie();
  auto* area = TBAsButton(TBFindHotspot(CAREERAWARDS_MOVIE, 0));
  const char* path = TBLocateFile(name);
  // A movie that is not there leaves its area empty.
  if (area == nullptr || path == nullptr || buffer == nullptr || area->width <= 0 || area->height <= 0) return;
  movieBuffer = new FacetBuffer(area->width, area->height, TBPF_8888, true);
  movieBuffer->CreateTextures(CAREERAWARDS_MOVIE_TILE, CAREERAWARDS_MOVIE_TILE);
  // The surface presents at the screen buffer's offset minus the area's position, so its origin
  // falls on the movie area.
  movieBuffer->presentX = buffer->presentX - area->x;
  movieBuffer->presentY = buffer->presentY - area->y;
  movie = TBVideo::CreateBufferVideo(movieBuffer, path, 0, 0, area->width, area->height, 0);
}

void CareerAwards::StopMovie() {
  // The video is stopped before its object is deleted. Both pointers go back to null, so a later
  // call from Show, Next or the destructor does nothing.
  if (movie != nullptr) movie->Stop();
  delete movie;
  movie = nullptr;
  delete movieBuffer;
  movieBuffer = nullptr;
}

uint32_t CareerAwards::MovieStep(TBHotspot* hotspot, uint32_t event) {
  (void)hotspot;
  CareerAwards* awards = TheCareerAwards;
  // Updates only a movie that is still playing, on a screen that is still registered.
  if (awards != nullptr && awards->movie != nullptr && awards->movie->IsPlaying()) awards->movie->Update();
  return event;
}

uint32_t CareerAwards::OnButton(uint32_t id, uint32_t event) {
  if (id != CAREERAWARDS_NEXT) return event;
  // On page 0, Next hides and disables every first-page widget from 26501 up to 26506, shows
  // 26508..26510 and keeps Next itself. On page 1, Next closes the screen.
  if (page == 0) {
    TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, CAREERAWARDS_FIRST, 0);
    for (uint32_t w = CAREERAWARDS_FIRST + 1; w < CAREERAWARDS_NEXT; ++w)
      TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, w, 0);
    for (uint32_t w = CAREERAWARDS_SECOND; w <= CAREERAWARDS_CITATION; ++w)
      TBClearHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, w, 0);
    StopMovie();
    ++page;
    // The first page's pixels go: hidden widgets draw nothing over them.
    if (buffer != nullptr) buffer->Clear(0);
    TBSetHotspotRedraw(1, 0, group);
    return event;
  }
  Close(0);
  return event;
}

void RunCareerAwards() { delete new CareerAwards; }

// ---- season over ---------------------------------------------------------------------------

CareerOver::CareerOver() {
  TBMountVolume("CareerOver.tbv", 0, 0);
  DoModal("CareerOver.tbi", 0, false);
}

CareerOver::~CareerOver() { Teardown(); }

void CareerOver::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  int32_t place = -1, money = 0;
  const bool standing = CareerStanding(place, money);
  // The text is built only when there is a standing. c_str of the temporary string stays valid
  // until CareerSetText returns.
  CareerSetText(CAREEROVER_TEXT, standing ? CareerOverText(place, FormatMoney(money)).c_str() : "");
}

uint32_t CareerOver::OnButton(uint32_t id, uint32_t event) {
  if (id == CAREEROVER_CLOSE) Close(0);
  return event;
}

void RunCareerOver() { delete new CareerOver; }
