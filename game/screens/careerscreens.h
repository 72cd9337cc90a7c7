// The career's modal screens: the setup from the main menu ("CareerSetup.tbv", "CareerSetup.tbi"),
// the season's schedule ("Tournament.tbv", "CareerSchedule.tbi"), the championship's awards with a
// movie ("CareerAwards.tbv", "CareerAwards.tbi", the movies in the folder "AVIs") and the season's
// end off the podium ("CareerOver.tbv", "CareerOver.tbi"). The place and purse shown are the local
// record's 0-based place in the tournament's table and its money; without a local record no place
// is shown.
//
// Widgets:
//   14003 selector  skill level, number-valued ("CareerSkill.txt": 1 Easy, 2 Medium, 3 Hard)
//   14004 button    load a saved career (savescreens.h)
//   14005 button    start
//   14006 button    cancel
//   26303 list      the schedule's lines;  26304 close
//   26501-26506     the awards' first page: 26502 the movie's area, 26503 the angler's name,
//                   26504 the place, 26506 the purse; 26508-26510 the second page (26510 the
//                   citation); 26507 next, then close
//   26403 text      the season's end;  26404 close
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/screens/proginterface.h"

class FacetBuffer;
class TBHotspot;
class TBVideo;

enum : uint32_t {
  CAREERSETUP_SKILL = 14003,
  CAREERSETUP_LOAD = 14004,
  CAREERSETUP_START = 14005,
  CAREERSETUP_CANCEL = 14006,

  CAREERSCHEDULE_LIST = 26303,
  CAREERSCHEDULE_CLOSE = 26304,

  CAREEROVER_TEXT = 26403,
  CAREEROVER_CLOSE = 26404,

  CAREERAWARDS_FIRST = 26501,
  CAREERAWARDS_MOVIE = 26502,
  CAREERAWARDS_NAME = 26503,
  CAREERAWARDS_PLACE = 26504,
  CAREERAWARDS_PURSE = 26506,
  CAREERAWARDS_NEXT = 26507,
  CAREERAWARDS_SECOND = 26508,
  CAREERAWARDS_CITATION = 26510,
};

// The award movies' folder and its volume group.
constexpr const char* CAREERAWARDS_MOVIES = "AVIs";
constexpr uint32_t CAREERAWARDS_MOVIE_GROUP = 12984;
// The movie's tiles.
constexpr int32_t CAREERAWARDS_MOVIE_TILE = 256;

class CareerSetup : public DialogInterface {
 public:
  CareerSetup();
  ~CareerSetup() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

class CareerSchedule : public DialogInterface {
 public:
  CareerSchedule();
  ~CareerSchedule() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

class CareerAwards : public DialogInterface {
 public:
  CareerAwards();
  ~CareerAwards() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  // The movie shown (null when it could not be played) and its surface.
  TBVideo* movie = nullptr;
  FacetBuffer* movieBuffer = nullptr;
  int32_t page = 0;

 private:
  void StartMovie(const char* name);
  void StopMovie();
  static uint32_t MovieStep(TBHotspot* hotspot, uint32_t event);
};

class CareerOver : public DialogInterface {
 public:
  CareerOver();
  ~CareerOver() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
};

// The open awards screen, null when none.
extern CareerAwards* TheCareerAwards;

// The texts: a schedule's lines, the citation of a podium place 0..2 with the purse (empty past
// it), the season's end for a place (the citation on the podium, the final rank below it), the
// award movie's name for a place and the figure value.
std::vector<std::string> CareerScheduleLines();
std::string CareerCitation(int32_t place, const char* purse);
std::string CareerOverText(int32_t place, const char* purse);
const char* CareerMovieName(int32_t place, bool figure);

// The setup from the main menu: a started career dismisses the menu and loads the first lake.
void RunCareerSetup();
void StartCareerFromMenu();
void RunCareerSchedule();
void RunCareerAwards();
void RunCareerOver();
