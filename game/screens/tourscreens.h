// The tournament's modal screens: the day status ("Tournament.tbv", "TourStatus.tbi"), the
// standings ("TourStandings.tbv", "TourStandings.tbi"), the final results ("TourFinal.tbv",
// "TourFinal.tbi") and the developer's cheat dialog ("Tournament.tbv", "TourCheat.tbi").
// Without a local record (an online client before the host's table) they show no rank or place.
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/proginterface.h"

class Career;
class Tournament;

enum : uint32_t {
  TOURSTATUS_RANK_LABEL = 26005,
  TOURSTATUS_WELCOME = 26006,
  TOURSTATUS_WATER_TEMP = 26007,
  TOURSTATUS_SKY = 26008,
  TOURSTATUS_CLARITY = 26009,
  TOURSTATUS_RANK = 26010,
  TOURSTATUS_CLOSE = 26011,
  TOURSTATUS_SEASON_LABEL = 26012,
  TOURSTATUS_SEASON_RANK = 26013,

  TOURSTANDINGS_TITLE = 26101,
  TOURSTANDINGS_HEADER = 26103,
  TOURSTANDINGS_LIST = 26104,
  TOURSTANDINGS_CLOSE = 26106,
  TOURSTANDINGS_SCROLL = 26107,

  TOURFINAL_TITLE = 26201,
  TOURFINAL_MESSAGE = 26203,
  TOURFINAL_CLOSE = 26204,

  TOURCHEAT_OK = 26905,
  TOURCHEAT_VALUE = 26906,
};

// The translucent layer under the standings.
constexpr int32_t TOURSTANDINGS_LAYER = 45950;
// The standings' sounds by the local row: 91 and past (or none), 40 to 90, 5 to 39, 0 to 4.
constexpr int32_t TOURSTANDINGS_SOUND_LAST = 3140;
constexpr int32_t TOURSTANDINGS_SOUND_MIDDLE = 3141;
constexpr int32_t TOURSTANDINGS_SOUND_HIGH = 3142;
constexpr int32_t TOURSTANDINGS_SOUND_TOP = 3143;

enum TourStandingsKind : int32_t { TOURSTANDINGS_DAY = 0, TOURSTANDINGS_FINAL = 1, TOURSTANDINGS_CAREER = 2 };

class TourStatus : public DialogInterface {
 public:
  TourStatus();
  ~TourStatus() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

class TourStandings : public DialogInterface {
 public:
  TourStandings();
  ~TourStandings() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  int32_t kind = TOURSTANDINGS_DAY;
  int32_t localRow = -1;  // -1 without a local record
};

class TourFinal : public DialogInterface {
 public:
  TourFinal();
  ~TourFinal() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

class TourCheat : public DialogInterface {
 public:
  TourCheat();
  ~TourCheat() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

extern TourStandings* TheTourStandings;

// The texts the screens show: the species rule (empty past 0..6), the weigh-in time "h:mm" (hours
// past 12 lose 12), a lake name cut at its first comma (in a temporary text) and the final
// comment of a 0-based place.
const char* TourRuleText(int32_t species);
const char* TourWeighInText(int32_t hhmm);
const char* TourLakeName(const char* name);
const char* TourFinalComment(int32_t place);
// The day status's welcome: the day of the days, the lake, the weigh-in time and the rule.
std::string TourWelcomeText(int32_t day, int32_t days, const char* lake, int32_t weighIn, int32_t species);
// The standings' column headings of a kind, one field a column (tab-separated), and an angler's
// row: the 1-based rank, name, home town, fish, weight (pounds - ounces), the day's money (the
// final standings) or points and the season's money (the career's).
const char* TourStandingsHeader(int32_t kind);
std::string TourStandingsRow(int32_t kind, int32_t rank, const char* name, const char* town, int32_t fish, float weight,
                             int32_t points, int32_t money);
// The final results' title: the lake's name (cut at its comma) over "Pro Series Final Standings",
// in a career the series' title.
std::string TourFinalTitle(const char* lake, bool career);
// The final results' text outside a career: the 0-based place, the fish, their weight, the prize
// and the place's comment.
std::string TourFinalText(int32_t place, int32_t fish, float weight, int32_t prize);
// What the final results' text in a career tells: the career's state, the 0-based place, this
// event's lake, the next event (its lake and date) and the season's points and money so far.
struct TourCareerFinal {
  uint32_t state = 0;
  int32_t place = 0;
  std::string thisLake;
  std::string nextLake;
  uint32_t month = 0, day = 0, year = 0;
  int32_t points = 0;
  int32_t prizeTotal = 0;
};
// The qualification (state 5) with the championship's lake and date, its failure (state 6) with
// the season's place, otherwise this event's place, the season's points and money so far and the
// next event's lake.
std::string TourCareerFinalText(const TourCareerFinal& final);
// The same for the career and tournament that run; empty without a local record.
std::string TourCareerFinalText(const Career& career, Tournament& tournament);
// The standings' sound for a 0-based local row (-1 or 100: none).
int32_t TourStandingsSound(int32_t row);

void RunTourStatus();
void RunTourStandings();
// Closes the open standings as their close button does (an online day-over).
void CloseTourStandings();
void RunTourFinal();
// Opens the cheat dialog while a tournament exists.
void RunTourCheat();
