/*
 * Tournament angler records: generated rivals, whose names and home towns come from three text
 * tables read on demand, and humans (a nonzero id), whose name, town and catch come from the local
 * player or the online session. SimulateDay gives a rival a day's catch. It draws fish by the
 * lake's abundance, weighs each one with DrawRivalFishWeight and keeps the best five that count
 * under the day's species rule. Save, Load and the message pair convert a record to bytes and
 * back, and both readers check the name code and home town against the tables' ranges. The name
 * tables are one shared set, loaded once and kept until ForgetRivalNames.
 */
#include "game/screens/tourangler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "game/screens/livewell.h"
#include "game/sim/species.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "platform/debugoutput.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbtexttable.h"
#include "toolbox/tbvolume.h"

namespace {

// The name tables' volume is mounted under a group of its own while they are read.
constexpr uint32_t kInviteGroup = 17301;
constexpr const char* kInviteVolume = "LakeInvite.tbv";
// At most this many fish a day count towards a rival's total.
constexpr int32_t kRivalBestFish = 5;
constexpr uint32_t kRivalWeightSteps = 128;  // a rival's fish weighs a whole number of 1/128 lb

// The loaded flag, not the tables' contents, decides whether LoadRivalNames reads the files again.
struct RivalNameSet {
  bool loaded = false;
  TBTextTable first;
  TBTextTable last;
  TBTextTable towns;
};

// A single shared instance is used by every lookup, and it lives until the program ends.
RivalNameSet& RivalNameTables() {
  static RivalNameSet names;
  return names;
}

// A species rule: its counted species (bits by species number) and the least weight it counts.
struct RivalRule {
  // Bit s is set when species s counts; species 64 and up can never be set.
  uint64_t counted;
  float countingWeight;
};

// For example, {0, 1, 22} sets bits 0, 1 and 22.
constexpr uint64_t RivalRuleBits(std::initializer_list<int> species) {
  uint64_t bits = 0;
  for (int s : species) bits |= uint64_t{1} << s;
  return bits;
}

// A rule's index is also the species family it covers (see InRivalGroup), so a fish counts only
// when its family matches and its bit is set.
constexpr RivalRule kRivalRules[TOUR_SPECIES_RULES] = {
    {RivalRuleBits({0, 1, 22}), 0.875f},
    {RivalRuleBits({4, 25, 26}), 5.0f},
    {RivalRuleBits({17, 20, 24}), 0.875f},
    {RivalRuleBits({9, 10, 14}), 3.0f},
    {RivalRuleBits({3, 28, 29, 30, 31}), 0.875f},
    {RivalRuleBits({6, 7, 11, 12, 13, 15, 18, 23, 32}), 0.5f},
    {RivalRuleBits({2, 8, 16}), 0.5f},
};

// Shares of the lower, middle and tail parts of the weight density.
struct RivalShares {
  float lower, middle, tail;
};

// Each triple sums to 1. Offline, any skill other than 1 or 2 gets the triple that online skill 0
// and below get.
RivalShares RivalSharesFor(bool online, int32_t skill) {
  if (online) {
    if (skill == 1) return {0.4f, 0.55f, 0.05f};
    if (skill == 2) return {0.3f, 0.6f, 0.1f};
    if (skill >= 3) return {0.3f, 0.5f, 0.2f};
    return {0.5f, 0.49f, 0.01f};
  }
  if (skill == 1) return {0.3f, 0.6f, 0.1f};
  if (skill == 2) return {0.3f, 0.5f, 0.2f};
  return {0.5f, 0.49f, 0.01f};
}

// The lower share the leaders give to the tail.
float StandingShift(int32_t position) {
  if (position < 5) return 0.05f;
  if (position < 10) return 0.03f;
  if (position < 20) return 0.01f;
  return 0.0f;
}

bool RivalRuleValid(int32_t rule) { return rule >= 0 && rule < TOUR_SPECIES_RULES; }

// Whether a species lies in a rule's group (its family); species past the group map lie in none.
bool InRivalGroup(int32_t species, int32_t rule) {
  return RivalRuleValid(rule) && species >= 0 && species < SPECIES_COUNT && GetSpeciesFamily(species) == rule;
}

// The limit of 64 matches the width of the rule's mask.
bool RivalCounted(int32_t species, int32_t rule) {
  return RivalRuleValid(rule) && species >= 0 && species < 64 && (kRivalRules[rule].counted >> species & 1) != 0;
}

// A negative abundance counts as zero, so it cannot shrink the cumulative walk in SimulateDay.
int64_t RivalAbundance(const FishStat& s) { return std::max<int32_t>(s.Pct, 0); }

// One line of a name table: at most TOUR_NAME_CHARS characters up to a line feed; a longer line
// goes on as the next entry. False at the end of the file.
bool ReadNameLine(TBFile& file, char (&line)[TOUR_NAME_CHARS + 1]) {
  uint32_t stored = 0;
  bool any = false;
  uint8_t c = 0;
  while (stored < TOUR_NAME_CHARS && TBReadU8(file, c)) {
    any = true;
    if (c == '\n') break;
    line[stored++] = static_cast<char>(c);
  }
  line[stored] = 0;
  return any;
}

// A missing file leaves the table empty and reports an error. Entries take consecutive ids from
// firstId. Duplicates are allowed, so a repeated name still gets its own id.
void ReadNameTable(const char* name, TBTextTable& table, uint32_t firstId, uint32_t entries) {
  table.Clear();
  table.allowDuplicates = true;
  TBFile file;
  if (!file.Open(name, "rb")) {
    TBErrorMessage("LoadRivalNames: %s not found", name);
    return;
  }
  char line[TOUR_NAME_CHARS + 1];
  // Lines past what a code can address are never shown: they are not read.
  for (uint32_t i = 0; i < entries && ReadNameLine(file, line); ++i) {
    if (std::strcmp(line, "#EOF") == 0) break;
    table.Add(firstId + i, line);
  }
  file.Close();
}

// Null when no session hook is installed, which the callers treat as offline.
OnlineSession* AnglerSession() { return Online.Session != nullptr ? Online.Session() : nullptr; }

const char* NoRivalName() {
  OutputDebugStringA("No name found\n");
  return "";
}

// The livewell's day: its fish and their weight.
void ReadLivewellDay(int32_t* count, float* weight) {
  *count = CountLivewellFish();
  *weight = GetLivewellWeight();
}

}  // namespace

// The flag is set before the reads, so missing files are not retried until ForgetRivalNames. The
// volume is unmounted only if this call mounted it.
void LoadRivalNames() {
  RivalNameSet& names = RivalNameTables();
  if (names.loaded) return;
  names.loaded = true;
  const bool mounted = TBMountVolume(kInviteVolume, kInviteGroup, 0);
  ReadNameTable("FirstNames.tbt", names.first, TOUR_FIRST_NAME_ID, TOUR_FIRST_NAMES);
  ReadNameTable("LastNames.tbt", names.last, TOUR_LAST_NAME_ID, TOUR_LAST_NAMES);
  ReadNameTable("CityNames.tbt", names.towns, TOUR_HOME_TOWN_ID, TOUR_HOME_TOWNS);
  if (mounted) TBUnmountVolumes(kInviteGroup);
}

void ForgetRivalNames() {
  RivalNameSet& names = RivalNameTables();
  names.first.Clear();
  names.last.Clear();
  names.towns.Clear();
  names.loaded = false;
}

// The ranges are told apart by their starting ids, so the town ids must start above the last-name
// ids, and those above the first-name ids.
const char* GetRivalText(uint32_t id) {
  LoadRivalNames();
  RivalNameSet& names = RivalNameTables();
  if (id >= TOUR_HOME_TOWN_ID) return names.towns.GetText(id);
  if (id >= TOUR_LAST_NAME_ID) return names.last.GetText(id);
  return names.first.GetText(id);
}

// The high bits hold the first-name index and the low byte the last-name index; for example, 786
// is first name 3 and last name 18.
bool TourNameCodeValid(uint32_t nameCode) {
  return (nameCode >> 8) < TOUR_FIRST_NAMES && (nameCode & 255) < TOUR_LAST_NAMES;
}

bool TourHomeTownValid(uint32_t homeTown) {
  return homeTown >= TOUR_HOME_TOWN_ID && homeTown < TOUR_HOME_TOWN_ID + TOUR_HOME_TOWNS;
}

const char* GetRivalName(uint32_t nameCode) {
  if (!TourNameCodeValid(nameCode)) return nullptr;
  const char* first = GetRivalText(TOUR_FIRST_NAME_ID + (nameCode >> 8));
  const char* last = GetRivalText(TOUR_LAST_NAME_ID + (nameCode & 255));
  if (first == nullptr || last == nullptr) return nullptr;
  return TBFormatTemp("%s %s", first, last);
}

void TourAngler::Clear() { *this = TourAngler{}; }

// fishCount is a byte on disk (see Save), so a value that wraps past the byte range comes back
// different after a save and a load.
void TourAngler::AddFish(int32_t count) {
  // A count that came from a file or a peer wraps as a 32-bit sum does.
  fishCount = static_cast<int32_t>(static_cast<uint32_t>(fishCount) + static_cast<uint32_t>(count));
}

// A nonzero nameCode is kept as it is. The loop only draws again for code 0, which gender 0 gives
// when both draws are 0. Gender 1 takes the second block of TOUR_NAMES_PER_GENDER first names; for
// example, b = 4 and a = 10 give (4 + TOUR_NAMES_PER_GENDER) × 256 + 10. Any gender above 1 is
// treated as 1.
void TourAngler::Generate(int32_t gender) {
  LoadRivalNames();
  if (gender < 0) {
    TBSharedRandom.Random(2);
    gender = static_cast<int32_t>(TBSharedRandom.Random(2));
  }
  gender = std::min(gender, 1);
  while (nameCode == 0) {
    const uint32_t a = TBSharedRandom.Random(TOUR_LAST_NAMES);
    const uint32_t b = TBSharedRandom.Random(TOUR_NAMES_PER_GENDER);
    nameCode = (b + TOUR_NAMES_PER_GENDER * static_cast<uint32_t>(gender)) * 256 + a;
  }
  homeTown = TOUR_HOME_TOWN_ID + TBSharedRandom.Random(TOUR_HOME_TOWNS);
}

// This can change the record: when the session knows no name for a human id, the id is reset to 0
// and the generated name is used from then on. Offline, a human record takes the local player's
// name.
const char* TourAngler::GetName() {
  if (id != 0) {
    OnlineSession* session = AnglerSession();
    if (session == nullptr) return ThePlayer.GetName();
    if (Online.PlayerName != nullptr)
      if (const char* name = Online.PlayerName(session, id)) return name;
    // The player has gone: the record goes on as a generated angler.
    id = 0;
  }
  const char* name = GetRivalName(nameCode);
  return name != nullptr ? name : NoRivalName();
}

const char* TourAngler::GetHomeTown() {
  if (id != 0) {
    OnlineSession* session = AnglerSession();
    if (session == nullptr) return ThePlayer.GetHomeTown();
    if (Online.PlayerTown != nullptr)
      if (const char* town = Online.PlayerTown(session, id)) return town;
    id = 0;
  }
  const char* town = TourHomeTownValid(homeTown) ? GetRivalText(homeTown) : nullptr;
  return town != nullptr ? town : NoRivalName();
}

// Offline, every human record counts as the local one.
bool TourAngler::IsLocalPlayer(OnlineSession* session) const {
  if (session == nullptr) return id != 0;
  return Online.GetMyId != nullptr && id == Online.GetMyId(session);
}

// The day weight is replaced and the total accumulates.
void TourAngler::AddLivewellCatch() {
  int32_t count = 0;
  float weight = 0.0f;
  ReadLivewellDay(&count, &weight);
  dayWeight = weight;
  AddFish(count);
  totalWeight += weight;
}

void TourAngler::SimulateDay(int32_t position, const RivalDay& day) {
  if (id != 0) {
    if (day.session == nullptr) {
      AddLivewellCatch();
      return;
    }
    int32_t count = 0;
    float weight = 0.0f;
    // When the session cannot report the player's totals, the record is left unchanged for the
    // day.
    if (Online.PlayerTotals == nullptr || !Online.PlayerTotals(day.session, id, &count, &weight)) return;
    dayWeight = weight;
    AddFish(count);
    totalWeight += weight;
    return;
  }
  if (day.random == nullptr || day.fish == nullptr) return;
  TBRandom16& random = *day.random;
  const int32_t rule = day.species;

  int64_t total = 0, group = 0;
  for (int32_t i = 0; i < LAKE_FISH_STATS; ++i) {
    total += RivalAbundance(day.fish[i]);
    if (InRivalGroup(day.fish[i].SubType, rule)) group += RivalAbundance(day.fish[i]);
  }
  // No fish of the rule's group in the lake (or no lake yet): nothing is caught, nothing drawn.
  if (total == 0 || group == 0) return;

  // The base count depends on the standing and one raw draw.
  const int32_t n = RivalBaseCount(position, random.Next());

  const int32_t a = static_cast<int32_t>(random.Random(5));
  const int32_t b = static_cast<int32_t>(random.Random(5));
  const int32_t c = static_cast<int32_t>(random.Random(3));
  int32_t k = 3 * (6 - a) - b + c;
  // With a lake, its clarity and weather take the place of a and b, but a, b and c have still been
  // drawn.
  if (day.lake != nullptr) {
    const int32_t c2 = static_cast<int32_t>(random.Random(3));
    k = c2 + 3 * (6 - day.lake->waterClarity) - day.lake->weather;
  }

  // For example, n = 20, a = 2, b = 1 and c = 0 give k = 11 and draws = (22 + 40) / 3 = 20. If
  // total / group is 10, then 20 / 10 = 2 is below 3, and skill 2 raises the draws to 20 × 2.2 =
  // 44.
  int32_t draws = ((k * n) / 10 + 2 * n) / 3;
  if (draws / (total / group) < 3)
    draws = static_cast<int32_t>(draws * ((day.skillLevel + 1) * 0.4 + 1.0));

  float best[kRivalBestFish] = {};
  // Draws are picked over the whole lake; a fish outside the rule's group is still drawn and then
  // skipped.
  const auto range = static_cast<uint32_t>(std::min<int64_t>(total, UINT32_MAX));
  for (int32_t drawn = 0; drawn < draws; ++drawn) {
    int64_t x = random.Random(range);
    int32_t i = 0;
    while (i < LAKE_FISH_STATS - 1 && x >= RivalAbundance(day.fish[i])) x -= RivalAbundance(day.fish[i++]);
    const int32_t species = day.fish[i].SubType;
    if (!InRivalGroup(species, rule) || !RivalCounted(species, rule)) continue;

    // Online rivals are scaled by 0.8 and skill up to 2 by 0.85. A NaN or negative result becomes
    // 0. The weight is then truncated to 1/128 lb; for example, 2.3 becomes 294/128 = 2.296875.
    float w = DrawRivalFishWeight(i, position, day);
    if (day.session != nullptr) w *= 0.8f;
    if (day.skillLevel <= 2) w *= 0.85f;
    if (!(w >= 0.0f)) w = 0.0f;
    w = std::trunc(w * static_cast<float>(kRivalWeightSteps)) / static_cast<float>(kRivalWeightSteps);

    const float keeper = GetSpeciesFactor(species);
    // best stays sorted from largest down. A heavier weight swaps into the first slot it beats and
    // carries the displaced weight on down, and only weights at or above the species factor move.
    for (float& slot : best) {
      if (w > slot && keeper <= w) std::swap(slot, w);
    }
  }
  // Only the kept weights at or above the rule's counting weight add to the total and the count.
  for (float w : best) {
    if (w >= kRivalRules[rule].countingWeight) {
      totalWeight += w;
      AddFish(1);
    }
  }
}

// For example, place 3 with draw 7 gives 2 + 25 = 27. Place 60 with draw 4 gives 4 + 15 − 3 = 16.
// The result never drops below 0.
int32_t RivalBaseCount(int32_t position, uint32_t draw) {
  int32_t n = static_cast<int32_t>(draw % 5) + (position < 5 ? 25 : position < 20 ? 20 : 15);
  // 0.02 as a single-precision value, the rest in double: place 75 loses 6, not 7.
  if (position >= 50) n -= static_cast<int32_t>(static_cast<double>(position - 50) * static_cast<double>(0.02f) * 12.0 + 1.0);
  return std::max(n, 0);
}

// The weight is drawn from a piecewise density over w0..w3: it rises from w0 to w1, is linear
// between heights h1 and h2 from w1 to w2, and falls from h2 to zero at w3. Each piece's area is
// its share, and the uniform value is inverted through the matching piece.
float DrawRivalFishWeight(int32_t index, int32_t position, const RivalDay& day) {
  if (day.lake == nullptr || day.random == nullptr || day.fish == nullptr) return 0.0f;
  if (index < 0 || index >= LAKE_FISH_STATS) return 0.0f;
  const FishStat& record = day.fish[index];
  // Species 34 and the ids past it have no floor weight.
  if (record.SubType < 0 || record.SubType >= SPECIES_BIG_LARGEMOUTH) return 0.0f;
  const float w0 = GetSpecies(record.SubType)->minimumWeight;
  float w1 = record.AvgCatch;
  float w2 = record.BigCatch;
  float w3 = record.RecordSize;
  // Missing or out-of-order catch sizes are filled in. For example, w0 = 1, AvgCatch 0.5, BigCatch
  // 2 and record 0 give w1 = 2, w2 = 3 and w3 = 4.5.
  if (w1 < w0) w1 = 2.0f * w0;
  if (w2 <= w1) w2 = 1.5f * w1;
  if (w3 <= w2) w3 = 1.5f * w2;

  RivalShares s = RivalSharesFor(day.session != nullptr, day.skillLevel);
  const float shift = StandingShift(position);
  s.lower -= shift;
  s.tail += shift;

  const float width1 = w1 - w0;
  const float width2 = w2 - w1;
  const float width3 = w3 - w2;
  // If the middle share is too small next to the tail, h1 would be negative. Share then moves from
  // the tail to the middle until middle / tail equals r, which makes h1 exactly 0.
  const float r = width2 / width3;
  if (s.middle / s.tail < r) {
    const float e = (r * s.tail - s.middle) / (r + 1.0f);
    s.tail -= e;
    s.middle += e;
  }
  // The tail's triangle, with area tail = h2 × width3 / 2, fixes h2; the middle's trapezoid, with
  // area (h1 + h2) × width2 / 2, then fixes h1. For example, shares 0.27/0.6/0.13 and widths 1, 1
  // and 1.5 give h2 ≈ 0.173 and h1 ≈ 1.027.
  const float h2 = 2.0f * s.tail / width3;
  const float h1 = 2.0f * s.middle / width2 - h2;

  // u runs in steps of 0.0001 and is never below 0.0001.
  const float u = static_cast<float>(day.random->Random(10000) + 1) * 0.0001f;
  if (u < s.lower) return w0 + width1 * std::sqrt(u / s.lower);
  if (u < s.lower + s.middle) {
    const float y = u - s.lower;
    const float d = h1 - h2;
    // When the two heights are equal, the middle is flat and the quadratic's formula would divide
    // by zero, so the flat-density inverse is used.
    if (std::fabs(d) < 0.0001f) return w1 + y / h2;
    const float v = std::max((h1 * width2) * (h1 * width2) - 2.0f * y * width2 * d, 0.0f);
    return w1 + (h1 * width2 - std::sqrt(v)) / d;
  }
  // The remainder is inverted through the falling triangle, measured back from w3.
  const float z = u - s.lower - s.middle;
  const float root = std::max(width3 * (width3 - 2.0f * z / h2), 0.0f);
  return w3 - std::sqrt(root);
}

// The fish count and the position are stored as single bytes, and a human is stored as a 1 without
// its id.
bool TourAngler::Save(TBFile& file) const {
  if (file.Eof()) return false;
  return TBWriteU8(file, TOUR_ANGLER_VERSION) && TBWriteU8(file, static_cast<uint8_t>(fishCount)) &&
         TBWriteF32(file, totalWeight) && TBWriteF32(file, dayWeight) && TBWriteU32(file, nameCode) &&
         TBWriteU32(file, homeTown) && TBWriteU8(file, static_cast<uint8_t>(position)) &&
         TBWriteU32(file, static_cast<uint32_t>(prize)) && TBWriteU8(file, flag != 0 ? 1 : 0) &&
         TBWriteU32(file, static_cast<uint32_t>(points)) && TBWriteU32(file, static_cast<uint32_t>(prizeTotal)) &&
         TBWriteU8(file, id != 0 ? 1 : 0);
}

// Fields are read into a temporary and copied in only after every check passes, so a short or
// out-of-range record leaves this one unchanged. A human comes back with id 1.
bool TourAngler::Load(TBFile& file) {
  if (file.Eof()) return false;
  uint8_t version = 0, count = 0, place = 0, flagByte = 0, human = 0;
  TourAngler r;
  const bool read = TBReadU8(file, version) && TBReadU8(file, count) && TBReadF32(file, r.totalWeight) &&
                    TBReadF32(file, r.dayWeight) && TBReadU32(file, r.nameCode) && TBReadU32(file, r.homeTown) &&
                    TBReadU8(file, place) && TBReadI32(file, r.prize) && TBReadU8(file, flagByte) &&
                    TBReadI32(file, r.points) && TBReadI32(file, r.prizeTotal) && TBReadU8(file, human);
  if (!read) {
    TBErrorMessage("TourAngler::Load: record cut short");
    return false;
  }
  r.fishCount = static_cast<int8_t>(count);
  r.position = static_cast<int8_t>(place);
  if (!TourNameCodeValid(r.nameCode) || !TourHomeTownValid(r.homeTown) || r.position < 0 || r.position >= 100) {
    TBErrorMessage("TourAngler::Load: name code %u, home town %u or position %d outside the tables", r.nameCode,
                   r.homeTown, r.position);
    return false;
  }
  r.flag = flagByte != 0 ? 1 : 0;
  r.id = human != 0 ? 1 : 0;
  *this = r;
  return true;
}

// The name code, home town and id are each written as four little-endian bytes at offsets 6, 10
// and 14; every other byte is zero.
void TourAngler::WriteMessage(uint8_t (&out)[TOUR_ANGLER_MESSAGE_BYTES]) const {
  std::memset(out, 0, sizeof out);
  const auto put = [&out](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(6, nameCode);
  put(10, homeTown);
  put(14, id);
}

// An out-of-range name code or town rejects the message and leaves the record unchanged. The id is
// taken as sent.
bool TourAngler::ReadMessage(const uint8_t (&in)[TOUR_ANGLER_MESSAGE_BYTES]) {
  const auto get = [&in](int at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return v;
  };
  const uint32_t code = get(6), town = get(10);
  if (!TourNameCodeValid(code) || !TourHomeTownValid(town)) return false;
  nameCode = code;
  homeTown = town;
  id = get(14);
  return true;
}
