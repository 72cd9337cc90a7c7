#include "tools/gamedata/catchlayouts.h"

#include <cmath>
#include <vector>

#include "game/screens/tacklebox.h"
#include "game/sim/lure.h"
#include "tools/gamedata/gameart.h"
#include "tools/gamedata/tripdata.h"

namespace {

// White rows, the selection yellow, in the 20-pixel face.
#define CATCH_LIST_LOOK                                                                              \
  " fontflags=3 normal=1,255,255,255,255 selected=1,255,220,0,255 hot=1,200,200,200,255 "          \
  "selectedhot=1,255,240,120,255 pressed=1,255,255,255,255 font=\"Arial20.tbf\""
#define CATCH_LABEL " ink=1,255,255,255,255 font=\"Arial20.tbf\""

const char* const kLivewell =
    "widget 65 id=27000 x=0 y=0 width=560 height=360 border=1\n"
    "widget 13 id=27001 x=30 y=24 width=500 height=30 style=0x102" CATCH_LABEL "\n"
    "widget 65 id=27002 x=30 y=70 width=240 height=180 border=0\n"
    "widget 9 id=27003 x=290 y=70 width=240 height=180 rowheight=24" CATCH_LIST_LOOK "\n"
    "widget 66 id=27005 x=60 y=290 caption=\"Release\"\n"
    "widget 66 id=27004 x=380 y=290 caption=\"Close\" flags=0x30\n";

const char* const kFishCaught =
    "widget 65 id=25000 x=0 y=0 width=520 height=380 border=1\n"
    "widget 13 id=25005 x=30 y=24 width=460 height=30 style=0x312 ink=1,255,255,255,255 font=\"Arial22.tbf\"\n"
    "widget 65 id=25002 x=60 y=66 width=400 height=220 border=0\n"
    "widget 13 id=25007 x=330 y=70 width=120 height=30 style=0x312 ink=1,255,220,0,255 font=\"Arial20.tbf\""
    " text=\"New Record!\"\n"
    "widget 66 id=25003 x=60 y=310 caption=\"Keep\"\n"
    "widget 66 id=25004 x=340 y=310 caption=\"Release\"\n"
    "widget 66 id=25006 x=200 y=310 caption=\"Close\"\n";

const char* const kRecordBook =
    "widget 65 id=20000 x=0 y=0 width=760 height=430 border=1\n"
    "widget 67 id=20003 x=250 y=20 width=260 look=0x81 section=1 list=\"RecordBook.txt\"\n"
    "widget 9 id=20005 x=30 y=70 width=670 height=288 rowheight=24 columns=4,30,8,260,8,140,8,240,8" CATCH_LIST_LOOK
    "\n"
    "widget 9 id=20006 x=30 y=70 width=670 height=288 rowheight=24 columns=5,170,8,150,8,60,8,90,8,200,8"
    CATCH_LIST_LOOK "\n"
    "widget 9 id=20007 x=30 y=70 width=670 height=288 rowheight=24 columns=4,120,8,180,8,180,8,190,8" CATCH_LIST_LOOK
    "\n"
    "widget 69 id=20008 x=705 y=70 height=288\n"
    "widget 66 id=20009 x=60 y=370 caption=\"View\"\n"
    "widget 66 id=20004 x=560 y=370 caption=\"Close\" flags=0x20\n";

#define TACKLE_ROW(label, labelId, id, y, section)                                                        \
  "widget 13 id=" #labelId " x=30 y=" #y " width=110 height=30 style=0x102" CATCH_LABEL " text=\"" label "\"\n" \
  "widget 67 id=" #id " x=140 y=" #y " width=220 look=0x81 section=" #section " list=\"Tacklebox.txt\"\n"

const char* const kTacklebox =
    "widget 65 id=19000 x=0 y=0 width=640 height=440 border=1\n"
    TACKLE_ROW("Tackle", 19030, 19012, 30, 1)
    TACKLE_ROW("Rod", 19031, 19013, 80, 2)
    TACKLE_ROW("Action", 19032, 19014, 120, 3)
    TACKLE_ROW("Line", 19033, 19015, 160, 4)
    TACKLE_ROW("Lure", 19034, 19016, 220, 7)
    TACKLE_ROW("Model", 19035, 19017, 260, 8)
    TACKLE_ROW("Colour", 19036, 19018, 300, 14)
    "widget 65 id=19020 x=380 y=20 width=240 height=190 border=2\n"
    "widget 65 id=19022 x=390 y=30 width=220 height=170 border=0\n"
    "widget 65 id=19021 x=380 y=220 width=240 height=100 border=2\n"
    "widget 13 id=19023 x=390 y=230 width=220 height=80 style=0x286 ink=1,255,220,0,255 font=\"Arial20.tbf\"\n"
    "widget 66 id=19019 x=250 y=370 caption=\"OK\" flags=0x30\n";

const char* const kRecordBookList = "#Pages\n0,Biggest Catches\n1,Tournaments\n2,Careers\n";

struct CatchNamed {
  const char* name;
  const char* text;
};

const CatchNamed kCatchLayouts[] = {
    {"Livewell.tbi", kLivewell},
    {"FishCaught.tbi", kFishCaught},
    {"RecordBook.tbi", kRecordBook},
    {"Tacklebox.tbi", kTacklebox},
};

const CatchNamed kCatchLists[] = {{"RecordBook.txt", kRecordBookList}};

template <size_t N>
const char* FindCatchNamed(const CatchNamed (&table)[N], const std::string& name) {
  for (const CatchNamed& n : table)
    if (name == n.name) return n.text;
  return nullptr;
}

}  // namespace

const char* CatchLayoutDescription(const std::string& name) { return FindCatchNamed(kCatchLayouts, name); }

const char* CatchListFile(const std::string& name) {
  if (name == "Tacklebox.txt") {
    static const std::string tackle = TackleboxListText();
    return tackle.c_str();
  }
  return FindCatchNamed(kCatchLists, name);
}

std::string TackleboxListText() {
  std::string text = "#Tackle\n0,Tackle 1\n1,Tackle 2\n2,Tackle 3\n3,Tackle 4\n4,Tackle 5\n";
  text += "#Rods\n0,Spinning\n1,Casting\n2,Long Casting\n";
  text += "#Actions\n0,Light\n1,Medium\n2,Heavy\n";
  // The line tests each action takes, in pounds.
  const std::vector<std::vector<int>> tests = {{4, 6, 8, 10}, {8, 10, 12, 14, 17}, {14, 17, 20, 25, 30}};
  for (size_t action = 0; action < tests.size(); ++action) {
    text += "#Line" + std::to_string(action) + "\n";
    for (int lb : tests[action]) text += std::to_string(lb) + "," + std::to_string(lb) + " lb Test\n";
  }
  const char* const categories[TACKLEBOX_CATEGORIES] = {"Crankbaits", "Topwater", "Jigs", "Soft Baits", "Spoons",
                                                        "Spinners"};
  text += "#Categories\n";
  for (int32_t c = 0; c < TACKLEBOX_CATEGORIES; ++c) text += std::to_string(c) + "," + categories[c] + "\n";
  for (int32_t c = 0; c < TACKLEBOX_CATEGORIES; ++c) {
    text += std::string("#") + categories[c] + "\n";
    for (int32_t row = 0; row < LURE_COUNT; ++row)
      if (LureClassOf(row) == c) text += std::to_string(row) + "," + GetLureRecord(row).name + "\n";
  }
  const char* const colours[LURE_VARIANTS] = {"Colour 1", "Colour 2", "Colour 3", "Custom 1",
                                              "Custom 2", "Custom 3", "Custom 4"};
  for (int32_t row = 0; row < LURE_COUNT; ++row) {
    text += "#Colours" + std::to_string(row) + "\n";
    for (const char* colour : colours) text += std::to_string(row) + "," + colour + "\n";
  }
  return text;
}

std::vector<uint8_t> TackleboxBackdropPixels() {
  const int32_t w = kTackleboxBackdropWidth, h = kTackleboxBackdropHeight;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Water darkening with depth, lit in slow bands from the surface.
      const float depth = static_cast<float>(y) / static_cast<float>(h - 1);
      const float band = 0.5f + 0.5f * std::sin(0.09f * static_cast<float>(x) + 6.0f * depth);
      const float light = (1.0f - 0.6f * depth) * (0.85f + 0.15f * band);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(20.0f * light);
      p[1] = static_cast<uint8_t>(90.0f * light);
      p[2] = static_cast<uint8_t>(130.0f * light);
    }
  return rgb;
}

const std::vector<FrontEndVolume>& CatchVolumes() {
  static const std::vector<FrontEndVolume> volumes = {
      {"Livewell.tbv", {"Livewell.tbi"}},
      {"FishCaught.tbv", {"FishCaught.tbi"}},
      {"RecordBook.tbv", {"RecordBook.tbi", "RecordBook.txt"}},
      {"Tacklebox.tbv", {"Tacklebox.tbi", "Tacklebox.txt", "Tacklebox.tbb"}},
  };
  return volumes;
}

bool WriteCatchMember(const std::string& name, const std::string& path, std::string& error) {
  if (GameArtMakes(name)) return GameArtWrite(name, path, error);
  return WriteLayoutMember(name, CatchListFile(name), CatchLayoutDescription(name), path, error);
}

bool WriteCatchScreens(const std::string& folder, std::string& error) {
  for (const FrontEndVolume& v : CatchVolumes())
    if (!WriteStagedVolume(folder, v.volume, v.members, WriteCatchMember, error)) return false;
  return true;
}
