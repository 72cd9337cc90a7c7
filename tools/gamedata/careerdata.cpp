#include "tools/gamedata/careerdata.h"

#include <filesystem>
#include <fstream>

#include "tools/gamedata/gamelayout.h"
#include "tools/gamedata/movies.h"
#include "tools/gamedata/tourdata.h"

#define CAREER_TEXT " style=0x102 ink=1,255,255,255,255 font=\"Arial20.tbf\""
#define CAREER_TITLE " style=0x312 ink=1,255,255,255,255 font=\"Arial22.tbf\""
#define CAREER_LIST_LOOK                                                                             \
  " fontflags=3 normal=1,255,255,255,255 selected=1,255,255,255,255 hot=1,255,255,255,255 "        \
  "selectedhot=1,255,255,255,255 pressed=1,255,255,255,255 font=\"Arial20.tbf\""

const char* const kCareerSetupLayout =
    "widget 65 id=14000 x=0 y=0 width=756 height=430 border=1\n"
    "widget 13 id=14001 x=20 y=14 width=716 height=32" CAREER_TITLE " text=\"Career\"\n"
    "widget 13 id=14002 x=200 y=150 width=150 height=24" CAREER_TEXT " text=\"Skill Level\"\n"
    "widget 67 id=14003 x=360 y=146 width=200 list=\"CareerSkill.txt\" look=0x81 section=1\n"
    "widget 66 id=14004 x=60 y=350 caption=\"LOAD\"\n"
    "widget 66 id=14005 x=320 y=350 caption=\"START\"\n"
    "widget 66 id=14006 x=580 y=350 caption=\"CANCEL\"\n";

const char* const kCareerScheduleLayout =
    "widget 65 id=26300 x=0 y=0 width=640 height=500 border=1\n"
    "widget 13 id=26301 x=20 y=14 width=600 height=32" CAREER_TITLE " text=\"Career Schedule\"\n"
    "widget 9 id=26303 x=30 y=60 width=580 height=360 rowheight=24 columns=4,20,8,40,8,360,8,150,8"
    CAREER_LIST_LOOK "\n"
    "widget 66 id=26304 x=270 y=440 caption=\"CLOSE\"\n";

const char* const kCareerAwardsLayout =
    "widget 65 id=26500 x=0 y=0 width=600 height=420 border=1\n"
    "widget 13 id=26501 x=20 y=14 width=560 height=32" CAREER_TITLE " text=\"Tidewake Championship\"\n"
    "widget 65 id=26502 x=30 y=60 width=256 height=192 border=0\n"
    "widget 13 id=26503 x=310 y=70 width=260 height=24" CAREER_TEXT " text=\" \"\n"
    "widget 13 id=26504 x=310 y=110 width=260 height=24" CAREER_TEXT " text=\" \"\n"
    "widget 13 id=26505 x=310 y=150 width=100 height=24" CAREER_TEXT " text=\"Purse\"\n"
    "widget 13 id=26506 x=410 y=150 width=160 height=24" CAREER_TEXT " text=\" \"\n"
    "widget 66 id=26507 x=250 y=350 caption=\"NEXT\"\n"
    "widget 13 id=26508 x=20 y=14 width=560 height=32 flags=0xC" CAREER_TITLE " text=\"Congratulations!\"\n"
    "widget 65 id=26509 x=30 y=60 width=540 height=270 border=0 flags=0xC\n"
    "widget 13 id=26510 x=40 y=70 width=520 height=250 flags=0xC style=0x286 ink=1,255,255,255,255"
    " font=\"Arial20.tbf\" text=\" \"\n";

const char* const kCareerOverLayout =
    "widget 65 id=26400 x=0 y=0 width=600 height=360 border=1\n"
    "widget 13 id=26401 x=20 y=14 width=560 height=32" CAREER_TITLE " text=\"Season Over\"\n"
    "widget 13 id=26403 x=30 y=70 width=540 height=200 style=0x286 ink=1,255,255,255,255 font=\"Arial20.tbf\""
    " text=\" \"\n"
    "widget 66 id=26404 x=250 y=290 caption=\"CLOSE\"\n";

namespace {

namespace fs = std::filesystem;

}  // namespace

bool WriteCareerSetupFiles(const std::string& folder, std::string& error) {
  {
    std::ofstream out(fs::path(folder) / kCareerSkillList, std::ios::binary);
    out << kCareerSkillText;
    if (!out) {
      error = std::string("cannot write ") + kCareerSkillList;
      return false;
    }
  }
  return WriteTourLayout(kCareerSetupLayout, folder, "CareerSetup.tbi", error);
}

bool WriteCareerMovies(const std::string& folder, std::string& error) { return WriteAwardMovies(folder, error); }
