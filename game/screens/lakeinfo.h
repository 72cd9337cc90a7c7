// The lake information dialog ("LakeInfo.tbv"; "LakeInfo.tbi" on a free trip, "LakeInfoT.tbi"
// otherwise): the day's conditions and, in a tournament or career, the tournament's species, day,
// weigh-in time and ranks; offline a tournament may weigh in at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/screens/proginterface.h"

enum : uint32_t {
  LAKEINFO_CLOSE = 21003,
  LAKEINFO_LIST = 21004,
  LAKEINFO_WEIGH_IN = 21005,
};

class LakeInfo : public DialogInterface {
 public:
  LakeInfo();
  ~LakeInfo() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

// The list's lines for the game mode, the trip conditions and the running tournament (sorted as
// it reads them). A sky, clarity or species outside its table shows blank; without a local record
// no rank line is made.
std::vector<std::string> LakeInfoLines();
// The tournament's lines after a blank one: its species rule (0..6), the day of days, the weigh-in
// time (hhmm) and, after day 1, the rank of a place (0 first) below TOUR_ANGLERS.
std::vector<std::string> LakeInfoTournamentLines(int32_t species, int32_t day, int32_t days, int32_t weighInTime,
                                                 int32_t place);
// The career's lines after a blank one: the season's rank of a place below TOUR_ANGLERS.
std::vector<std::string> LakeInfoCareerLines(int32_t place);

// Opens the dialog, except while the control bars are in fight mode.
void RunLakeInfo();
