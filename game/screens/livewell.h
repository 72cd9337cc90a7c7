// The livewell: the day's five heaviest fish, heaviest first, filled from slot 0 without gaps.
// Its total is what a tournament day scores and what an online client reports to the host; its
// content travels in saved games as a count byte and one catch record per fish.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/point3f.h"

class Fish;
class Shape;
class TBFile;
struct CatchRecord;

constexpr int32_t LIVEWELL_SLOTS = 5;

// One kept fish. It owns its model (made by CreateSpeciesShape; null when the species has none).
class LivewellFish {
 public:
  // From a landed fish: its position, species and weight.
  explicit LivewellFish(const Fish& fish);
  // From a saved game's catch record.
  explicit LivewellFish(const CatchRecord& record);
  LivewellFish(const LivewellFish& other);
  LivewellFish& operator=(const LivewellFish&) = delete;
  ~LivewellFish();

  Point3F position{};
  Shape* model = nullptr;
  float weight = 0.0f;  // lb
  int32_t species = 0;
};

// Offers a fish, which the livewell then owns. True only in an online game when the fish was
// lighter than all five held fish: it was not taken and the caller still owns it. Offline such a
// fish is destroyed. A fish of the same weight as a held one goes after it.
bool AddToLivewell(LivewellFish* fish);
// Destroys the fish of a slot and moves the later ones up; an index outside 0..4 or an empty slot
// is ignored.
void RemoveFromLivewell(int32_t slot);
// Closes the open livewell screen (result 0) and destroys every fish.
void ClearLivewell();
// The sum of the held fish's weights, lb.
float GetLivewellWeight();
int32_t CountLivewellFish();
// The fish of a slot; null when empty or outside 0..4.
const LivewellFish* GetLivewellFish(int32_t slot);
// Writes the count byte and a catch record per fish, heaviest first; nothing when the file is not
// open or is at its end. False when a write failed.
bool SaveLivewell(TBFile& file);
// Reads what SaveLivewell wrote into the livewell. A count outside 0..5, a species outside the
// species table, a weight that is not a finite positive number or a short read refuses the block
// with a report: false, and the livewell stays as it was. Nothing is read (true) when the file is
// not open or ends where the block would start.
bool LoadLivewell(TBFile& file);

// The block's two steps, for a reader that checks a whole file before it changes anything: the
// records read and checked as LoadLivewell does (a missing count byte refuses the block too), and
// the livewell emptied and filled with them.
bool ReadLivewellRecords(TBFile& file, std::vector<CatchRecord>& records);
void RefillLivewell(const std::vector<CatchRecord>& records);

// "3 lb 8 oz" parts of a weight: whole pounds, and the whole ounces of the rest.
struct PoundsOunces {
  int32_t pounds;
  int32_t ounces;
};
PoundsOunces SplitWeight(float pounds);

// ---- the livewell screen ----------------------------------------------------------------------
// "Livewell.tbv", "Livewell.tbi", modal and centred on the 800 x 600 display:
//   27001 the total ("Livewell Total:   %d lb %d oz"), 27002 the selected fish turning (3D),
//   27003 the list, a row "%s    %d lb %d oz" per fish valued by its slot, 27004 close,
//   27005 release the selected fish.
enum : uint32_t {
  LIVEWELL_TOTAL = 27001,
  LIVEWELL_PREVIEW = 27002,
  LIVEWELL_LIST = 27003,
  LIVEWELL_CLOSE = 27004,
  LIVEWELL_RELEASE = 27005,
};

// The sounds: the door, closing, a release.
constexpr int32_t LIVEWELL_SOUND_OPEN = 3171;
constexpr int32_t LIVEWELL_SOUND_CLOSE = 3172;
constexpr int32_t LIVEWELL_SOUND_RELEASE = 3174;

// The livewell screen, modal: not in the control bars' fight mode nor while one is open. Plays
// 3171; an empty livewell shows "The livewell is empty." instead.
void RunLivewell();
// The open livewell screen's selected row, -1 when none is selected or none is open.
int32_t GetLivewellSelection();
