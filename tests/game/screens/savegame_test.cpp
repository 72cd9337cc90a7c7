// Saved games headless: the names and the next free number, the file's fields by mode, a save and
// load that give back every value byte for byte, the old livewell form, the listing, a tournament
// day and a career event that go on after a load as they would have without one, and a table of
// hostile files that are refused with the running game untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/screens/career.h"
#include "game/screens/globals.h"
#include "game/screens/livewell.h"
#include "game/screens/savegame.h"
#include "game/screens/savegame_fixture.h"
#include "game/screens/tour_fixture.h"
#include "game/screens/tournament.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbregistry.h"
#include "platform/savefile.h"
#include "toolbox/tbvolume.h"

namespace {

namespace fs = std::filesystem;

// Offsets into a file whose description has `n` characters.
struct SaveLayout {
  size_t description = 1;
  size_t skill, trip, lakeName, season, lakeValues, clock, boat, livewell;
  explicit SaveLayout(size_t n) {
    skill = description + n + 1;
    trip = skill + 1;
    lakeName = trip + 30;
    season = trip + 60;
    lakeValues = trip + SAVEGAME_TRIP_BYTES;
    clock = lakeValues + 3;
    boat = clock + 4;
    livewell = boat + 24;
  }
};

uint32_t SaveU32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

float SaveF32At(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t bits = SaveU32At(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The livewell block of the fixture's two fish: a count, then per fish 12 + 4 + 1 bytes and an
// empty text's terminator.
constexpr size_t kSaveLivewellBytes = 1 + 2 * (12 + 4 + 1 + 1);
// The career block before its events: six bytes, the handicap, the serial.
constexpr size_t kSaveCareerHeaderBytes = 6 + 4 + 4;

TEST_F(SaveGameTest, TheNextFreeNumberFillsTheFirstGapAndPassesOverNamesThatDoNotFit) {
  const struct {
    std::vector<const char*> files;
    std::vector<const char*> folders;
    int32_t next;
  } cases[] = {
      {{}, {}, 0},
      {{"Tour0.sav", "Tour2.sav"}, {}, 1},
      {{"Tour0.sav", "Tour1.sav", "Game2.sav"}, {}, 2},
      {{"Tour0.sav", "Tour99999999999999999999.sav", "Tour4294967297.sav"}, {}, 1},
      {{"TourX.sav", "Tour.sav", "Tour01.sav"}, {}, 0},
      {{"Tour0.sav"}, {"Tour1.sav"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case with next " << c.next);
    fs::remove_all(Posix("Player0"));
    fs::create_directories(Posix("Player0"));
    for (const char* name : c.files) WriteText(std::string("Player0/") + name, "x");
    for (const char* name : c.folders) fs::create_directories(Posix(std::string("Player0/") + name));
    EXPECT_EQ(SaveGame::NextFreeNumber(GAMEMODE_TOURNAMENT), c.next);
  }
  // "Tour01.sav" reads as 1: the save after "Tour0.sav" takes 2.
  WriteText("Player0/Tour0.sav", "x");
  MakeGame(GAMEMODE_TOURNAMENT);
  EXPECT_EQ(Save(GAMEMODE_TOURNAMENT, "Next"), "Tour2.sav");
}

TEST_F(SaveGameTest, TheFileHoldsItsFieldsAndOnlyTheBlocksOfItsMode) {
  const struct {
    int32_t mode;
    const char* name;
    bool tournament, career;
  } cases[] = {{GAMEMODE_FISHING_TRIP, "Game0.sav", false, false},
               {GAMEMODE_TOURNAMENT, "Tour0.sav", true, false},
               {GAMEMODE_CAREER, "Career0.sav", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshState();
    MakeGame(c.mode);
    ASSERT_EQ(Save(c.mode, "Evening on Bravo"), c.name);
    const std::vector<uint8_t> b = FileOf(c.name);
    const SaveLayout at(std::strlen("Evening on Bravo"));
    ASSERT_GT(b.size(), at.livewell);
    EXPECT_EQ(b[0], SAVEGAME_VERSION);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at.description]), "Evening on Bravo");
    EXPECT_EQ(b[at.skill], 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at.trip]), "Bravo Lake");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at.lakeName]), "Bravo");
    const uint32_t trip[6] = {SEASON_AUTUMN, WEATHER_RAIN, 3, 250, 61, 57};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SaveU32At(b, at.season + 4 * i), trip[i]) << "trip value " << i;
    EXPECT_EQ(b[at.lakeValues], 64);
    EXPECT_EQ(b[at.lakeValues + 1], 55);
    EXPECT_EQ(b[at.lakeValues + 2], 17) << "the wind's whole part";
    EXPECT_EQ(SaveU32At(b, at.clock), 1234567u);
    EXPECT_EQ(SaveF32At(b, at.boat), 120.5f);
    EXPECT_EQ(SaveF32At(b, at.boat + 16), 212.5f);
    EXPECT_EQ(b[at.livewell], 2);
    size_t expected = at.livewell + kSaveLivewellBytes;
    if (c.tournament) expected += SaveTournamentBytes(*TheScreens.tournament, "block.bin").size();
    if (c.career) expected += kSaveCareerHeaderBytes + CAREER_EVENT_BYTES * static_cast<size_t>(TheScreens.career->GetEvents());
    EXPECT_EQ(b.size(), expected);
    if (c.tournament) {
      EXPECT_EQ(b[at.livewell + kSaveLivewellBytes], TOUR_BLOCK_VERSION);
    }
  }
}

TEST_F(SaveGameTest, SavingAndLoadingGiveEveryValueBackByteForByte) {
  MakeGame(GAMEMODE_CAREER);
  const std::vector<uint8_t> tournament = SaveTournamentBytes(*TheScreens.tournament, "before.bin");
  ASSERT_EQ(Save(GAMEMODE_CAREER, "Whole career"), "Career0.sav");
  const std::vector<uint8_t> saved = FileOf("Career0.sav");
  FreshState();
  ASSERT_TRUE(SaveGame::Load(GAMEMODE_CAREER, "Career0.sav"));

  EXPECT_EQ(TheScreens.gameMode, GAMEMODE_CAREER);
  EXPECT_EQ(ThePlayer.skillLevel, 3);
  EXPECT_STREQ(TheTripConditions.lakeName, "Bravo");
  EXPECT_STREQ(TheTripConditions.lakeDisplayName, "Bravo Lake");
  EXPECT_EQ(TheTripConditions.season, SEASON_AUTUMN);
  EXPECT_EQ(TheTripConditions.dayOfYear, 250);
  EXPECT_TRUE(TheScreens.savedLakePending);
  EXPECT_EQ(TheScreens.savedLakeClock, 1234567u);
  EXPECT_TRUE(TheScreens.savedBoatPlaced);
  EXPECT_EQ(TheScreens.savedBoatPosition.z, -88.125f);
  ASSERT_EQ(CountLivewellFish(), 2);
  EXPECT_EQ(GetLivewellFish(1)->species, 3);
  ASSERT_NE(TheScreens.tournament, nullptr);
  EXPECT_EQ(SaveTournamentBytes(*TheScreens.tournament, "after.bin"), tournament);
  ASSERT_NE(TheScreens.career, nullptr);
  EXPECT_EQ(TheScreens.career->GetState(), CAREER_NEXT_EVENT);

  // The lake the loading screen makes takes the values and the clock.
  Lake fresh;
  TheLake = &fresh;
  ApplySavedLake();
  EXPECT_EQ(fresh.airTemperature, 64);
  EXPECT_EQ(fresh.baseWaterTemperature, 55);
  EXPECT_EQ(fresh.windValue, 17.0f);
  EXPECT_EQ(fresh.gameMilliseconds, 1234567u);
  EXPECT_FALSE(TheScreens.savedLakePending);
  EXPECT_FALSE(TheScreens.savedBoatPlaced) << "the boat took its placement when it was made";
  fresh.gameMilliseconds = 1234567;
  fresh.windValue = 17.75f;
  *lake_ = fresh;
  TheLake = lake_.get();
  TheScreens.savedBoatPosition = {120.5f, 3.25f, -88.125f};
  TheScreens.savedBoatRotation = {0.0f, 212.5f, 1.5f};

  // Saved again over its own file, the game is the same file.
  SaveGameEntry entry;
  entry.mode = GAMEMODE_CAREER;
  std::snprintf(entry.fileName, sizeof entry.fileName, "Career0.sav");
  std::snprintf(entry.description, sizeof entry.description, "Whole career");
  ASSERT_TRUE(SaveGame::Save(entry));
  EXPECT_EQ(FileOf("Career0.sav"), saved);
  EXPECT_FALSE(fs::exists(Posix("Player0/Career0.sav.tmp"))) << "the temporary was renamed";
}

// The chosen water clarity rides in the trip record's spare byte (the display name's last): each
// clarity comes back; a game saved before it was kept (0 there) or a byte past the clarities keeps
// the clarity of the game in progress.
TEST_F(SaveGameTest, TheChosenWaterClarityComesBackAndAnOlderSaveKeepsTheCurrentOne) {
  const SaveLayout at(std::strlen("Clear or not"));
  const size_t spare = at.trip + 29;
  const struct {
    const char* what;
    int32_t saved;   // the clarity when saving
    int stored;      // the spare byte written over the saved file (-1: as saved)
    int32_t loaded;  // the clarity after the load, over a game in progress at CLARITY_STAINED
  } cases[] = {{"clear", CLARITY_CLEAR, -1, CLARITY_CLEAR},
               {"muddy", CLARITY_MUDDY, -1, CLARITY_MUDDY},
               {"a game saved before", CLARITY_MUDDY, 0, CLARITY_STAINED},
               {"a byte past the clarities", CLARITY_CLEAR, 6, CLARITY_STAINED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshState();
    MakeGame(GAMEMODE_FISHING_TRIP);
    TheTripConditions.waterClarity = c.saved;
    ASSERT_EQ(Save(GAMEMODE_FISHING_TRIP, "Clear or not"), "Game0.sav");
    std::vector<uint8_t> b = FileOf("Game0.sav");
    if (c.stored >= 0) b[spare] = static_cast<uint8_t>(c.stored);
    WriteFile("Game0.sav", b);
    FreshState();
    TheTripConditions.waterClarity = CLARITY_STAINED;
    ASSERT_TRUE(SaveGame::Load(GAMEMODE_FISHING_TRIP, "Game0.sav"));
    EXPECT_EQ(TheTripConditions.waterClarity, c.loaded);
    EXPECT_STREQ(TheTripConditions.lakeDisplayName, "Bravo Lake");
    fs::remove(Posix("Player0/Game0.sav"));
  }
}

TEST_F(SaveGameTest, AVersionTwoFileWithTheOldLivewellLoadsWithoutItsFish) {
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Old"), "Tour0.sav");
  std::vector<uint8_t> b = FileOf("Tour0.sav");
  const SaveLayout at(3);
  b[0] = 2;
  // Three fish of the old form in place of the catch records.
  const std::vector<uint8_t> old = {3, 1, 0, 0, 0, 7, 2, 0, 0, 0, 8, 3, 0, 0, 0, 9};
  b.erase(b.begin() + static_cast<long>(at.livewell), b.begin() + static_cast<long>(at.livewell + kSaveLivewellBytes));
  b.insert(b.begin() + static_cast<long>(at.livewell), old.begin(), old.end());
  WriteFile("Tour5.sav", b);
  FreshState();
  ASSERT_TRUE(SaveGame::Load(GAMEMODE_TOURNAMENT, "Tour5.sav"));
  EXPECT_EQ(CountLivewellFish(), 0) << "the old form is dropped";
  ASSERT_NE(TheScreens.tournament, nullptr);
  EXPECT_EQ(TheScreens.tournament->GetSpecies(), 2) << "the tournament block after it was found";
}

TEST_F(SaveGameTest, TheListHoldsOneEntryPerFileOfItsMode) {
  MakeGame(GAMEMODE_FISHING_TRIP);
  ASSERT_EQ(Save(GAMEMODE_FISHING_TRIP, "First trip"), "Game0.sav");
  ASSERT_EQ(Save(GAMEMODE_FISHING_TRIP, "Second trip"), "Game1.sav");
  fs::create_directories(Posix("Player0/Game7.sav"));
  WriteText("Player0/Game8.sav", "");
  FreshState();
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "A tournament"), "Tour0.sav");
  const std::vector<SaveGameEntry> trips = SaveGame::List(GAMEMODE_FISHING_TRIP);
  ASSERT_EQ(trips.size(), 3u) << "no folder";
  EXPECT_STREQ(trips[0].fileName, "Game0.sav");
  EXPECT_STREQ(trips[0].description, "First trip");
  EXPECT_STREQ(trips[1].description, "Second trip");
  EXPECT_EQ(trips[1].mode, GAMEMODE_FISHING_TRIP);
  EXPECT_STREQ(trips[2].description, "Game8.sav") << "an empty file goes by its name";
  const std::vector<SaveGameEntry> tours = SaveGame::List(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(tours.size(), 1u);
  EXPECT_STREQ(tours[0].description, "A tournament");
  EXPECT_TRUE(SaveGame::List(GAMEMODE_CAREER).empty());
}

// A saved game cut before its description ends, or garbage, is still listed, by its file name, so
// that the player sees it; its load is refused with a reason and leaves the file as it was.
TEST_F(SaveGameTest, AFileTooDamagedToNameItselfIsListedByNameAndRefusedOnLoad) {
  MakeGame(GAMEMODE_FISHING_TRIP);
  ASSERT_EQ(Save(GAMEMODE_FISHING_TRIP, "Whole trip"), "Game0.sav");
  const std::vector<uint8_t> whole = FileOf("Game0.sav");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"the version alone", {whole[0]}},
      {"cut in the description", std::vector<uint8_t>(whole.begin(), whole.begin() + 6)},
      {"no end to the description", std::vector<uint8_t>(64, 0xA5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshState();
    WriteFile("Game4.sav", c.bytes);
    const std::vector<SaveGameEntry> trips = SaveGame::List(GAMEMODE_FISHING_TRIP);
    ASSERT_EQ(trips.size(), 2u);
    const SaveGameEntry& damaged = std::string(trips[0].fileName) == "Game4.sav" ? trips[0] : trips[1];
    EXPECT_STREQ(damaged.fileName, "Game4.sav");
    EXPECT_STREQ(damaged.description, "Game4.sav");
    ReportCapture reports;
    EXPECT_FALSE(SaveGame::Load(GAMEMODE_FISHING_TRIP, "Game4.sav"));
    EXPECT_EQ(FileOf("Game4.sav"), c.bytes);
  }
}

TEST_F(SaveGameTest, AFailedSaveLeavesTheOldFileAsItWas) {
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Kept"), "Tour0.sav");
  const std::vector<uint8_t> before = FileOf("Tour0.sav");
  // A tournament that never started has no field to write.
  delete TheScreens.tournament;
  TheScreens.tournament = new Tournament;
  SaveGameEntry entry;
  entry.mode = GAMEMODE_TOURNAMENT;
  std::snprintf(entry.fileName, sizeof entry.fileName, "Tour0.sav");
  ReportCapture reports;
  EXPECT_FALSE(SaveGame::Save(entry));
  EXPECT_EQ(FileOf("Tour0.sav"), before);
  EXPECT_FALSE(fs::exists(Posix("Player0/Tour0.sav.tmp")));
  // Nor is a name with a path written.
  std::snprintf(entry.fileName, sizeof entry.fileName, "..\\Tour0.sav");
  EXPECT_FALSE(SaveGame::Save(entry));
}

TEST_F(SaveGameTest, ATournamentDaySavedAtItsStartScoresAsTheRunNeverSaved) {
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Day one"), "Tour0.sav");
  uint8_t played[TOUR_TABLE_BYTES];
  TheScreens.tournament->ScoreDay();
  TheScreens.tournament->WriteAnglerInfo(played);

  FreshState();
  TBSharedRandom.Seed(991);
  ASSERT_TRUE(SaveGame::Load(GAMEMODE_TOURNAMENT, "Tour0.sav"));
  ASSERT_NE(TheScreens.tournament, nullptr);
  TheScreens.tournament->ScoreDay();
  uint8_t loaded[TOUR_TABLE_BYTES];
  TheScreens.tournament->WriteAnglerInfo(loaded);
  EXPECT_EQ(std::memcmp(played, loaded, sizeof played), 0) << "the same seed, field and conditions";
  EXPECT_EQ(TheScreens.tournament->GetDay(), 2);
}

TEST_F(SaveGameTest, ACareerSavedBetweenEventsGoesOnToItsNextEvent) {
  MakeGame(GAMEMODE_CAREER);
  ASSERT_EQ(Save(GAMEMODE_CAREER, "Season"), "Career0.sav");
  auto next = [] {
    TBSharedRandom.DefaultSeed();
    TBSharedRandom.Seed(4242);
    Career* career = TheScreens.career;
    career->AdvanceEvent();
    const Tournament* t = TheScreens.tournament;
    const TourAngler* local = t->GetLocalAngler();
    std::string schedule;
    for (int32_t i = 0; i < career->GetEvents(); ++i) schedule += career->GetEventRecord(i)->shortName + std::string(",");
    return std::string(t->GetLake()) + "|" + std::to_string(career->GetEvent()) + "|" + schedule + "|" +
           std::to_string(local != nullptr ? local->points : -1) + "|" +
           std::to_string(local != nullptr ? local->prizeTotal : -1) + "|" + std::to_string(career->IsTableCarried());
  };
  const std::string played = next();
  FreshState();
  ASSERT_TRUE(SaveGame::Load(GAMEMODE_CAREER, "Career0.sav"));
  ASSERT_NE(TheScreens.career, nullptr);
  EXPECT_TRUE(TheScreens.career->IsStarted());
  EXPECT_EQ(next(), played);
  EXPECT_EQ(TheScreens.career->GetEvent(), 2);
}

// ---- hostile files ------------------------------------------------------------------------------

TEST_F(SaveGameTest, HostileFilesAreRefusedAndChangeNothing) {
  MakeGame(GAMEMODE_CAREER);
  ASSERT_EQ(Save(GAMEMODE_CAREER, "Good"), "Career0.sav");
  const std::vector<uint8_t> good = FileOf("Career0.sav");
  const SaveLayout at(4);
  const size_t tournament = at.livewell + kSaveLivewellBytes;
  const size_t career = good.size() - kSaveCareerHeaderBytes - CAREER_EVENT_BYTES * static_cast<size_t>(TheScreens.career->GetEvents());
  // The tournament block's species byte: after version, active, serial, state, days, day, two
  // times, the lake's name "Bravo" with its end and the four seeds, the money unit.
  const size_t species = tournament + 1 + 1 + 4 + 3 + 4 + 6 + 16 + 2;
  auto with = [&good](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"version 4", with(0, {4})},
      {"tournament species 200", with(species, {200})},
      {"livewell species 200", with(at.livewell + 1 + 16, {200})},
      {"livewell count 100", with(at.livewell, {100})},
      {"0 events", with(career + 2, {0})},
      {"255 events", with(career + 2, {255})},
      {"lake ..\\x", with(at.lakeName, {'.', '.', '\\', 'x', 0})},
      {"lake not in the list", with(at.lakeName, {'C', 'h', 'a', 'r', 'l', 'i', 'e', 0})},
      {"skill 5", with(at.skill, {5})},
      {"season 4", with(at.season, {4})},
      {"boat not a number", with(at.boat, {0, 0, 0xC0, 0x7F})},
  };
  std::vector<uint8_t> unterminated(1 + 60, 'a');
  unterminated[0] = SAVEGAME_VERSION;
  cases.push_back({"description without its end", unterminated});
  std::vector<uint8_t> lakeUnterminated = good;
  std::fill_n(lakeUnterminated.begin() + static_cast<long>(at.lakeName), 30, 'B');
  cases.push_back({"lake name without its end", lakeUnterminated});
  for (size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))});

  const SavedState before = State();
  ReportCapture reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("Career1.sav", c.bytes);
    EXPECT_FALSE(SaveGame::Load(GAMEMODE_CAREER, "Career1.sav"));
    EXPECT_TRUE(State() == before) << "nothing changed";
  }
  fs::create_directories(Posix("Player0/Game1.sav"));
  EXPECT_FALSE(SaveGame::Load(GAMEMODE_FISHING_TRIP, "Game1.sav")) << "a folder";
  EXPECT_FALSE(SaveGame::Load(GAMEMODE_CAREER, "Missing.sav"));
  EXPECT_FALSE(SaveGame::Load(GAMEMODE_CAREER, "..\\Career0.sav"));
  EXPECT_TRUE(State() == before);
  // The good file still loads.
  EXPECT_TRUE(SaveGame::Load(GAMEMODE_CAREER, "Career0.sav"));
}

// A refused file says why: cut short wherever the file ends before what it holds, a newer version,
// or a field the game cannot take.
TEST_F(SaveGameTest, ARefusedFileSaysWhy) {
  MakeGame(GAMEMODE_TOURNAMENT);
  ASSERT_EQ(Save(GAMEMODE_TOURNAMENT, "Good"), "Tour0.sav");
  const std::vector<uint8_t> good = FileOf("Tour0.sav");
  const SaveLayout at(4);
  auto with = [&good](size_t offset, uint8_t byte) {
    std::vector<uint8_t> b = good;
    b[offset] = byte;
    return b;
  };
  auto cut = [&good](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length)); };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    SaveGameRefusal why;
  } cases[] = {
      {"empty", {}, SAVEGAME_CUT_SHORT},
      {"in the description", cut(3), SAVEGAME_CUT_SHORT},
      {"in the trip record", cut(at.trip + 10), SAVEGAME_CUT_SHORT},
      {"in the livewell", cut(at.livewell + 5), SAVEGAME_CUT_SHORT},
      {"one byte short", cut(good.size() - 1), SAVEGAME_CUT_SHORT},
      {"version 4", with(0, 4), SAVEGAME_NEWER_VERSION},
      {"skill 5", with(at.skill, 5), SAVEGAME_DAMAGED},
      {"season 4", with(at.season, 4), SAVEGAME_DAMAGED},
      {"livewell species 200", with(at.livewell + 1 + 16, 200), SAVEGAME_DAMAGED},
  };
  ReportCapture reports;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("Tour1.sav", c.bytes);
    TBFile file;
    ASSERT_TRUE(file.Open("Player0\\Tour1.sav", "rb"));
    SaveGameStage stage;
    EXPECT_FALSE(SaveGame::Read(file, GAMEMODE_TOURNAMENT, stage));
    EXPECT_EQ(stage.refusal, c.why);
  }
}

}  // namespace

// Every file written for the player, stopped after each of its bytes as a crash there would stop it
// (the save routine's fault seam): the file read back is the old one whole, the stopped save's
// temporary is passed over by the game's lists, and the first save not stopped puts the new one
// in place. The profile (with its record book), a saved game and the settings.
namespace {

struct CrashSave {
  const char* name;
  std::string file;                        // relative to the scratch folder
  std::function<void(bool newer)> change;  // the old or the new contents into the game's state
  std::function<bool()> save;              // the game's own save
  std::function<bool()> readsOld;          // the game's own reader finds the old contents whole
};

class SaveCrashTest : public SaveGameTest {
 protected:
  void TearDown() override {
    PlatformSetSaveFault(PLATFORM_NO_SAVE_FAULT);
    SaveGameTest::TearDown();
  }

  // Removes the temporaries the stopped saves left in the folder; how many there were.
  int RemoveCrashTemporaries(const std::string& folder) {
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(Posix(folder)))
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) removed += fs::remove(entry.path()) ? 1 : 0;
    return removed;
  }

  void CrashAtEveryByte(const CrashSave& c) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    c.change(false);
    ASSERT_TRUE(c.save());
    const std::vector<uint8_t> old = ReadBytes(c.file);
    const std::string folder = fs::path(c.file).parent_path().string();
    c.change(true);
    size_t stops = 0;
    std::vector<uint8_t> now;
    for (size_t k = 0;; ++k) {
      PlatformSetSaveFault(k);
      const bool saved = c.save();
      PlatformSetSaveFault(PLATFORM_NO_SAVE_FAULT);
      now = ReadBytes(c.file);
      if (saved) break;
      ASSERT_EQ(now, old) << "stopped after " << k << " bytes";
      // The game's own reader and lists, beside the temporary the crash left.
      if (k % 256 == 0) {
        ASSERT_TRUE(c.readsOld()) << "stopped after " << k << " bytes";
      }
      ASSERT_GE(RemoveCrashTemporaries(folder), 1) << "a stopped save leaves its temporary, as a crash does";
      ++stops;
    }
    EXPECT_NE(now, old);
    EXPECT_EQ(stops, now.size() + 1) << "a stop after every byte, none to all";
    EXPECT_EQ(RemoveCrashTemporaries(folder), 0) << "a save that ends leaves no temporary";
  }
};

TEST_F(SaveCrashTest, AProfileStoppedAfterAnyByteReadsBackOldAndWhole) {
  CrashAtEveryByte({"profile", "Player0/Player.sav",
                    [](bool newer) {
                      ThePlayer.SetName(newer ? "Angler After" : "Angler Before");
                      ThePlayer.biggestCatches[2].weight = newer ? 7.5f : 1.25f;  // the record book
                      ThePlayer.tournamentsCounter = newer ? 9 : 2;
                    },
                    [] { return ThePlayer.SaveProfile(); },
                    [] {
                      Player read;
                      ProfileEntry entry{};
                      std::snprintf(entry.folder, sizeof entry.folder, "Player0");
                      TBArray<ProfileEntry> listed(TBARRAY_ZERO, 5);
                      read.FindProfiles(listed);
                      return read.Select(entry) && std::string(read.name) == "Angler Before" &&
                             read.biggestCatches[2].weight == 1.25f && listed.count == 1;
                    }});
}

TEST_F(SaveCrashTest, ASavedGameStoppedAfterAnyByteReadsBackOldAndWhole) {
  MakeGame(GAMEMODE_TOURNAMENT);
  SaveGameEntry entry;
  entry.mode = GAMEMODE_TOURNAMENT;
  std::snprintf(entry.fileName, sizeof entry.fileName, "Tour0.sav");
  CrashSave c{"saved game", "Player0/Tour0.sav",
              [&](bool newer) { std::snprintf(entry.description, sizeof entry.description, "%s", newer ? "After" : "Before"); },
              [&] { return SaveGame::Save(entry); },
              [] {
                const std::vector<SaveGameEntry> listed = SaveGame::List(GAMEMODE_TOURNAMENT);
                TBFile file;
                SaveGameStage stage;
                return listed.size() == 1 && std::string(listed[0].description) == "Before" &&
                       file.Open("Player0\\Tour0.sav", "rb") && SaveGame::Read(file, GAMEMODE_TOURNAMENT, stage);
              }};
  CrashAtEveryByte(c);
}

TEST_F(SaveCrashTest, TheSettingsStoppedAfterAnyByteReadBackOldAndWhole) {
  TBRegistry settings(".\\Fishing.ini");
  settings.WriteString("Video", "Mode", "800x600");
  std::string value;
  CrashAtEveryByte({"settings", "Fishing.ini",
                    [&](bool newer) { value = newer ? "A much longer angler name than before" : "Ann"; },
                    [&] { return settings.WriteString("Game", "LastPlayer", value.c_str()); },
                    [&] {
                      TBRegistry again(".\\Fishing.ini");
                      return std::string(again.ReadString("Game", "LastPlayer", "")) == "Ann" &&
                             std::string(again.ReadString("Video", "Mode", "")) == "800x600";
                    }});
}

}  // namespace
