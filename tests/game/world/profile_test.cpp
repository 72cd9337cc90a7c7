// The angler's profile: "Player.sav" field by field, the angler folders and their text file, the
// record tables, a catch in the livewell, and profiles that are cut short or hostile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "game/world/application.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbgamepad.h"
#include "toolbox/files_fixture.h"

namespace {

namespace fs = std::filesystem;

// A test application that reports a fixed 800 by 600 windowed screen, so the code reading
// TheApplication gets the same answers on every machine.
class ProfileApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override { size[0] = 800, size[1] = 600; }
  bool IsFullscreen() override { return false; }
};

// A scratch folder as the program folder, a test application with the given graphic level.
class ProfileTest : public FilesTest {
 protected:
  // Runs the base setup first, so the scratch folder exists. Keeps the global application before
  // replacing it, so that TearDown can put it back. The graphic level of 6 is the value the
  // default-profile test expects as the graphic setting.
  void SetUp() override {
    FilesTest::SetUp();
    saved_ = TheApplication;
    app.graphicLevel = 6;
    TheApplication = &app;
  }
  // Undoes SetUp in reverse order: the global application comes back before the base teardown
  // removes the scratch folder.
  void TearDown() override {
    TheApplication = saved_;
    FilesTest::TearDown();
  }

  // A profile on disk for the name in the folder, written by the profile's own writer.
  void SaveAngler(const char* folderName, const char* anglerName) {
    // The folder is made before SaveProfile, as every test here does when it names the folder
    // itself.
    fs::create_directories(Posix(folderName));
    Player p;
    p.SetName(anglerName);
    p.SetFolder(folderName);
    // A fatal failure here returns only from this helper; the calling test goes on, with the
    // failure recorded.
    ASSERT_TRUE(p.SaveProfile()) << folderName;
  }

  // Loads "Player0\Player.sav" as the folder's angler.
  bool LoadFolder(Player& p, const char* folderName = "Player0") {
    // Zero-initialised, so the entry's name is empty. snprintf cuts the folder to its field and
    // always ends it with a zero.
    ProfileEntry entry{};
    std::snprintf(entry.folder, sizeof entry.folder, "%s", folderName);
    return p.Select(entry);
  }

  // Installed as TheApplication for each test; the game-pad test appends pads to it and releases
  // them again.
  ProfileApplication app;

 private:
  Application* saved_ = nullptr;
};

// Every field of the record at a value that differs from its default and from its neighbours.
void FillProfile(Player& p) {
  p.SetFolder("Player0");
  p.SetName("Xanthe Quill of the Lower Marsh");  // 31 characters: the last is cut
  p.SetCity("Fort Lauderdale");
  p.SetState("FL");
  p.SetNetName("xq");
  p.woman = 1;
  p.skillLevel = 3;
  p.soundVolume = 4;
  p.musicVolume = 0;
  p.graphicSetting = 7;
  p.gamePad = 2;
  // A negative value, so that reading it back tests sign extension of the one byte it is stored
  // in.
  p.controlOption = -3;
  std::snprintf(p.lastLake, sizeof p.lastLake, "%s", "Test");
  p.tripValues[0] = 5, p.tripValues[1] = -2, p.tripValues[2] = 1;
  for (int i = 0; i < PLAYER_SPECIES; ++i) {
    SpeciesRecord& r = p.biggestCatches[i];
    r.weight = 1.25f + static_cast<float>(i);
    std::snprintf(r.lake, sizeof r.lake, "Lake %d", i);
    r.scale[0] = 0.5f + i, r.scale[1] = 0.25f * i, r.scale[2] = -1.0f - i;
    r.textureFamily = 100 + i;
  }
  for (int i = 0; i < PLAYER_RESULTS; ++i) {
    // The group runs i % 8 - 1, from -1 to 6 over the ten results, so both the empty group and the
    // highest group reach the file.
    p.tournamentResults[i] = TournamentResult{100.5f - i, {}, 20 - i, 7 * i, 900 + i, i % 8 - 1};
    std::snprintf(p.tournamentResults[i].lake, sizeof p.tournamentResults[i].lake, "Tournament lake %d", i);
    // The stage i % 4 stays within 0 to 3, the range the career table keeps, so it can round-trip
    // unchanged.
    p.careerResults[i] = CareerResult{50 - i, 3 * i, -i, i % 4, 700 + i};
  }
  // Slot 3 is the one that goes into effect on loading. From the loop below, its line test is 8 +
  // 3 = 11, its reel speed 0.5 + 0.125 * 3 = 0.875, its colour 3 + 11 = 14 and its lure type 3 + 1
  // = 4.
  p.currentTackleSlot = 3;
  // Fields in order: lure colour, lure type, then the rod's model, variant, line test, line type
  // and reel speed. Every value differs from slot to slot.
  for (int i = 0; i < PLAYER_TACKLE_SLOTS; ++i)
    p.tackleSlots[i] = TackleSetting{i + 11, i + 1, RodSettings{i, i + 2, 8 + i, 4 - i, 0.5f + 0.125f * i}};
  p.tournamentsCounter = 17;
  p.careerCounter = 23;
  // Gives 3, 1003, 2003 and so on, each wider than one byte, so a counter cut to a byte would
  // show.
  for (int i = 0; i < PLAYER_HINT_EVENTS; ++i) p.hintCounters[i] = 1000 * i + 3;
  // Not compared after a load, because loading sets the answer back to unanswered.
  p.cutLineAnswer = CUT_LINE_NO;
  p.audioHelp = false;
  p.lureView = 1;
}

// Field by field, each failure naming the field.
void ExpectSameProfile(const Player& a, const Player& b) {
  // Compares every saved field except the cut-line answer, which loading clears. Used with the
  // loaded profile as the first argument.
  EXPECT_STREQ(a.folder, b.folder);
  EXPECT_STREQ(a.name, b.name);
  EXPECT_STREQ(a.homeTown, b.homeTown);
  EXPECT_STREQ(a.homeState, b.homeState);
  EXPECT_STREQ(a.netName, b.netName);
  EXPECT_EQ(a.woman, b.woman);
  EXPECT_EQ(a.skillLevel, b.skillLevel);
  EXPECT_EQ(a.soundVolume, b.soundVolume);
  EXPECT_EQ(a.musicVolume, b.musicVolume);
  EXPECT_EQ(a.graphicSetting, b.graphicSetting);
  EXPECT_EQ(a.gamePad, b.gamePad);
  EXPECT_EQ(a.controlOption, b.controlOption);
  EXPECT_STREQ(a.lastLake, b.lastLake);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.tripValues[i], b.tripValues[i]) << "trip value " << i;
  for (int i = 0; i < PLAYER_SPECIES; ++i) {
    // Adds the species index to every failure inside this block.
    SCOPED_TRACE(testing::Message() << "species " << i);
    EXPECT_EQ(a.biggestCatches[i].weight, b.biggestCatches[i].weight);
    EXPECT_STREQ(a.biggestCatches[i].lake, b.biggestCatches[i].lake);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.biggestCatches[i].scale[k], b.biggestCatches[i].scale[k]);
    EXPECT_EQ(a.biggestCatches[i].textureFamily, b.biggestCatches[i].textureFamily);
  }
  for (int i = 0; i < PLAYER_RESULTS; ++i) {
    SCOPED_TRACE(testing::Message() << "result " << i);
    const TournamentResult &t = a.tournamentResults[i], &u = b.tournamentResults[i];
    EXPECT_EQ(t.total, u.total);
    EXPECT_STREQ(t.lake, u.lake);
    EXPECT_EQ(t.place, u.place);
    EXPECT_EQ(t.value, u.value);
    EXPECT_EQ(t.id, u.id);
    EXPECT_EQ(t.group, u.group);
    const CareerResult &c = a.careerResults[i], &d = b.careerResults[i];
    EXPECT_EQ(c.primary, d.primary);
    EXPECT_EQ(c.secondary, d.secondary);
    EXPECT_EQ(c.value, d.value);
    EXPECT_EQ(c.stage, d.stage);
    EXPECT_EQ(c.id, d.id);
  }
  EXPECT_EQ(a.currentTackleSlot, b.currentTackleSlot);
  for (int i = 0; i < PLAYER_TACKLE_SLOTS; ++i) {
    SCOPED_TRACE(testing::Message() << "tackle slot " << i);
    const TackleSetting &s = a.tackleSlots[i], &t = b.tackleSlots[i];
    EXPECT_EQ(s.lureColour, t.lureColour);
    EXPECT_EQ(s.lureType, t.lureType);
    EXPECT_EQ(s.rod.model, t.rod.model);
    EXPECT_EQ(s.rod.variant, t.rod.variant);
    EXPECT_EQ(s.rod.lineTest, t.rod.lineTest);
    EXPECT_EQ(s.rod.lineType, t.rod.lineType);
    EXPECT_EQ(s.rod.reelSpeed, t.rod.reelSpeed);
  }
  EXPECT_EQ(a.tournamentsCounter, b.tournamentsCounter);
  EXPECT_EQ(a.careerCounter, b.careerCounter);
  for (int i = 0; i < PLAYER_HINT_EVENTS; ++i) EXPECT_EQ(a.hintCounters[i], b.hintCounters[i]) << "hint " << i;
  EXPECT_EQ(a.audioHelp, b.audioHelp);
  EXPECT_EQ(a.lureView, b.lureView);
}

// The town as the standings and the online lobby show it: whole, at the longest the fields hold.
TEST_F(ProfileTest, TheHomeTownShowsTownAndStateWholeWithTheOtherMissingOrAtTheirLongest) {
  // Thirty characters is the most the town field keeps, so this string reaches the display whole.
  const std::string longest(30, 'W');
  const struct {
    std::string town, state, shown;
  } cases[] = {{"Ely", "MN", "Ely, MN"},
               {longest, "TX", longest + ", TX"},
               {longest, "", longest},
               {"", "OK", "OK"},
               {"", "", ""}};
  // A fresh Player for each case, so no town or state carries over from the case before.
  for (const auto& c : cases) {
    Player p;
    p.SetCity(c.town.c_str());
    p.SetState(c.state.c_str());
    EXPECT_EQ(std::string(p.GetHomeTown()), c.shown) << "town \"" << c.town << "\", state \"" << c.state << "\"";
  }
}

TEST_F(ProfileTest, ANewAnglerHasTheDefaultsOfTheRecord) {
  // A default-constructed Player, never loaded or saved.
  const Player p;
  EXPECT_STREQ(p.folder, "Player0");
  EXPECT_STREQ(p.name, "New Angler");
  EXPECT_STREQ(p.lastLake, "SacDelta");
  EXPECT_EQ(p.skillLevel, 1);
  EXPECT_EQ(p.soundVolume, 9);
  EXPECT_EQ(p.musicVolume, 9);
  EXPECT_EQ(p.graphicSetting, 6) << "the settings store's graphic setting";
  EXPECT_EQ(p.controlOption, 1);
  EXPECT_EQ(p.tripValues[2], 3);
  EXPECT_TRUE(p.audioHelp);
  // The last career entry of an empty table has stage -1, as do the entries of a profile that is
  // cut before its career table.
  EXPECT_EQ(p.careerResults[9].stage, -1);
  // Skill level 1 gives no assistance, as the skill-level test shows for every entry.
  EXPECT_EQ(p.assistance[0], 0.0f);
  // The expected defaults of the five tackle slots. Line type 2 and reel speed 0.75 are common to
  // all of them, so they are checked as constants.
  const struct {
    int32_t colour, type, model, variant, lineTest;
  } slots[PLAYER_TACKLE_SLOTS] = {{7, 2, 1, 1, 12}, {14, 1, 1, 2, 20}, {10, 0, 1, 1, 12}, {20, 1, 0, 0, 6}, {0, 0, 1, 1, 10}};
  for (int i = 0; i < PLAYER_TACKLE_SLOTS; ++i) {
    SCOPED_TRACE(testing::Message() << "slot " << i);
    const TackleSetting& t = p.tackleSlots[i];
    EXPECT_EQ(t.lureColour, slots[i].colour);
    EXPECT_EQ(t.lureType, slots[i].type);
    EXPECT_EQ(t.rod.model, slots[i].model);
    EXPECT_EQ(t.rod.variant, slots[i].variant);
    EXPECT_EQ(t.rod.lineTest, slots[i].lineTest);
    EXPECT_EQ(t.rod.lineType, 2);
    EXPECT_EQ(t.rod.reelSpeed, 0.75f);
  }
}

TEST_F(ProfileTest, EveryFieldSavedResetAndSelectedAgainReadsBackEqual) {
  fs::create_directories(Posix("Player0"));
  Player written;
  FillProfile(written);
  // The fill sets the folder to Player0, so the profile is written where LoadFolder will look.
  ASSERT_TRUE(written.SaveProfile());

  Player read;
  ASSERT_TRUE(LoadFolder(read));
  ExpectSameProfile(read, written);
  // SetName took 31 characters; the field keeps 30, and the save and load keep them unchanged.
  EXPECT_STREQ(read.name, "Xanthe Quill of the Lower Mars") << "cut to 30 characters";
  EXPECT_EQ(read.controlOption, -3) << "low bytes read back sign-extended";
  EXPECT_EQ(read.tripValues[1], -2);
  EXPECT_EQ(read.cutLineAnswer, CUT_LINE_UNANSWERED) << "loading clears the cut-line answer";
  // Assistance is derived from the loaded skill level; it is not read from the file.
  EXPECT_EQ(read.assistance[8], 100.0f) << "skill 3 gives full assistance";
  // The current slot's settings go to the rod and the lure.
  EXPECT_EQ(read.currentRod.lineTest, 11);
  // The current slot is 3, so the reel speed is 0.5 + 0.125 * 3.
  EXPECT_EQ(read.currentRod.reelSpeed, 0.875f);
  // The colour is 3 + 11 and the lure type below is 3 + 1, from slot 3 of the fill.
  EXPECT_EQ(read.chosenLureColour, 14);
  EXPECT_EQ(read.chosenLureType, 4);
}

// Byte offsets of the file, for a profile whose strings are short and known.
TEST_F(ProfileTest, TheFileIsLaidOutFieldByField) {
  fs::create_directories(Posix("Player0"));
  Player p;
  p.SetName("Bob");
  p.SetCity("Ely");
  p.SetState("NV");
  p.skillLevel = 2;
  p.gamePad = -1;
  p.currentTackleSlot = 4;
  p.tackleSlots[0].lureColour = 0x01020304;
  p.hintCounters[3] = 0x0A0B0C0D;
  p.tournamentsCounter = 0x11223344;
  p.careerCounter = 0x55667788;
  p.cutLineAnswer = CUT_LINE_YES;
  p.lureView = 2;
  ASSERT_TRUE(p.SaveProfile());
  const std::vector<uint8_t> bytes = ReadBytes("Player0/Player.sav");
  // Traced from offset 0: the format byte; "Bob" plus its zero at 1 to 4; "Ely" at 5 to 8; "NV" at
  // 9 to 11; the empty online name at 12; seven one-byte settings at 13 to 19 (the skill is
  // second, at 14, and the game pad sixth, at 18); "SacDelta" at 20 to 28; three trip values at 29
  // to 31. That makes 32 bytes.
  const size_t strings = 1 + 4 + 4 + 3 + 1 + 7 + 9 + 3;  // format .. three values, "SacDelta" the last lake
  // 35 species records of 52 bytes, 10 tournament results of 64 and 10 career results of 20, which
  // is 2660 bytes.
  const size_t tables = 35 * 52 + 10 * 64 + 10 * 20;
  // After the tables come the current slot (1 byte), five tackle slots of 28 bytes (seven 4-byte
  // values each), four 4-byte hint counters, the cut-line answer, audio help, two 4-byte counters
  // and the lure view. That is 168 bytes, for 2860 in all.
  ASSERT_EQ(bytes.size(), strings + tables + 1 + 140 + 16 + 1 + 1 + 8 + 1);
  EXPECT_EQ(bytes[0], 1) << "format byte";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1])), "Bob");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[5])), "Ely");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[9])), "NV");
  EXPECT_EQ(bytes[12], 0) << "an empty online name is its zero byte";
  EXPECT_EQ(bytes[14], 2) << "skill";
  // A setting is stored as its low byte only, so -1 is written as 0xFF.
  EXPECT_EQ(bytes[18], 0xFF) << "game pad -1 as its low byte";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[20])), "SacDelta");
  const size_t slot = strings + tables;
  EXPECT_EQ(bytes[slot], 4) << "current tackle slot";
  // The colour 0x01020304 is written low byte first: 0x04 comes right after the slot byte and 0x01
  // three bytes later.
  EXPECT_EQ(bytes[slot + 1], 0x04) << "first slot's colour, little-endian";
  EXPECT_EQ(bytes[slot + 4], 0x01);
  // Hint counters start after the slot byte and the 140 tackle bytes. The fourth counter begins 12
  // bytes in, and its low byte is 0x0D.
  EXPECT_EQ(bytes[slot + 1 + 140 + 12], 0x0D) << "fourth hint counter";
  EXPECT_EQ(bytes[slot + 1 + 140 + 16], 1) << "cut-line answer";
  // Audio help is still at its default of true, so the byte is 1.
  EXPECT_EQ(bytes[slot + 1 + 140 + 17], 1) << "audio help";
  // Only the low bytes of the two counters are checked, 4 bytes apart; the lure view follows them.
  EXPECT_EQ(bytes[slot + 1 + 140 + 18], 0x44) << "tournaments counter";
  EXPECT_EQ(bytes[slot + 1 + 140 + 22], 0x88) << "career counter";
  EXPECT_EQ(bytes[slot + 1 + 140 + 26], 2) << "lure view, the last field";
}

TEST_F(ProfileTest, ANewAnglerTakesTheSmallestFreeFolderNumber) {
  SaveAngler("Player0", "Ann");
  SaveAngler("Player1", "Bob");
  SaveAngler("Player3", "Cy");
  // The folder exists but holds no Player.sav, so it counts as free, and it is the smallest free
  // number.
  fs::create_directories(Posix("Player2"));  // no profile: free
  Player p;
  p.SetName("Dee");
  // An empty folder makes SaveProfile choose a folder number itself.
  p.SetFolder("");
  ASSERT_TRUE(p.SaveProfile());
  EXPECT_STREQ(p.folder, "Player2");
  EXPECT_TRUE(fs::exists(Posix("Player2/Player.sav")));
}

TEST_F(ProfileTest, FindProfilesListsTheFoldersThatHoldAProfileWithTheirNames) {
  SaveAngler("Player0", "Ann");
  // The surrounding spaces show that the listed name is not trimmed.
  SaveAngler("Player7", "  Bob  ");
  fs::create_directories(Posix("Player5"));      // no profile
  // A file whose name looks like a profile folder must not be listed.
  WriteText("Player9.sav", "not a folder");
  TBArray<ProfileEntry> found(TBARRAY_ZERO, 5);
  // A stale entry before the search: a count of 2 afterwards shows that FindProfiles empties the
  // list first.
  found.Append(ProfileEntry{"stale", "stale"});
  Player p;
  p.FindProfiles(found);
  ASSERT_EQ(found.count, 2);
  EXPECT_STREQ(found[0].folder, "Player0");
  EXPECT_STREQ(found[0].name, "Ann");
  EXPECT_STREQ(found[1].folder, "Player7");
  EXPECT_STREQ(found[1].name, "  Bob  ") << "written as stored";
}

TEST_F(ProfileTest, AnAnglerStillNamedNewAnglerIsNotSavedAndGetsNoFolder) {
  // Differences in letter case, surrounding spaces and the byte 0xFA around the words are all
  // still taken as the new angler's name and refused.
  for (const char* name : {"New Angler", "  new ANGLER ", "\xFA" "NEW angler" "\xFA\xFA", " \xFA new angler"}) {
    SCOPED_TRACE(name);
    Player p;
    p.SetName(name);
    p.SetFolder("");
    EXPECT_FALSE(p.SaveProfile());
    EXPECT_STREQ(p.folder, "");
    // A refused save creates no folder, not even the one that would have been picked.
    EXPECT_FALSE(fs::exists(Posix("Player0")));
  }
  Player bob;
  bob.SetName("  Bob ");
  bob.SetFolder("");
  // Spaces alone do not refuse a save; only a name that matches the new angler's does.
  EXPECT_TRUE(bob.SaveProfile()) << "only the new angler's name is refused";
}

TEST_F(ProfileTest, TheTextFileIsNamedFileSafeAndEndsInOneZeroByte) {
  SaveAngler("Player0", "Old Name");
  Player p;
  p.SetFolder("Player0");
  // Each of / : * ? " < > | and the backslash in the file name becomes an underscore, nine in all:
  // "A_B_D" then seven more and "E".
  p.SetName("A/B:D*?\"<>|\\E");
  ASSERT_TRUE(p.SaveProfile());
  std::vector<std::string> texts;
  for (const auto& entry : fs::directory_iterator(Posix("Player0")))
    if (entry.path().extension() == ".txt") texts.push_back(entry.path().filename().string());
  // Only one .txt file remains: the one for "Old Name" made by SaveAngler is gone.
  ASSERT_EQ(texts, std::vector<std::string>{"Profile of A_B_D_______E.txt"}) << "the old text file is deleted";
  const std::vector<uint8_t> bytes = ReadBytes("Player0/Profile of A_B_D_______E.txt");
  // The text inside keeps the raw name; only the file name is changed.
  const std::string expected = "The folder contains the profile, saved games and customizations of A/B:D*?\"<>|\\E.";
  ASSERT_EQ(bytes.size(), expected.size() + 1);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), expected);
  EXPECT_EQ(bytes.back(), 0);
}

// The game keeps names in Latin-1; the text file's name is in UTF-8, as the file system reads
// names. A text file that an earlier version named in the Latin-1 bytes is replaced at the next
// save, the profile itself read as ever.
TEST_F(ProfileTest, ANameBeyondAsciiNamesTheTextFileInUtf8AndReplacesTheLatin1One) {
  SaveAngler("Player0", "Old Name");
  // The same name in two encodings: every byte above 127 in the first becomes two bytes in the
  // second.
  const std::string latin1 = "Jos\xE9 \xC5ngstr\xF6m";
  const std::string utf8 = "Jos\xC3\xA9 \xC3\x85ngstr\xC3\xB6m";
  { std::ofstream(fs::path(Posix("Player0")) / ("Profile of " + latin1 + ".txt")) << "written by an earlier version"; }
  Player p;
  p.SetFolder("Player0");
  p.SetName(latin1.c_str());
  ASSERT_TRUE(p.SaveProfile());
  std::vector<std::string> texts;
  for (const auto& entry : fs::directory_iterator(Posix("Player0")))
    if (entry.path().extension() == ".txt") texts.push_back(entry.path().filename().string());
  // The old Latin-1-named file is gone and only the UTF-8 one is left.
  EXPECT_EQ(texts, std::vector<std::string>{"Profile of " + utf8 + ".txt"});
  Player again;
  ASSERT_TRUE(LoadFolder(again));
  EXPECT_EQ(std::string(again.name), latin1) << "the name itself stays in the game's Latin-1";
}

TEST_F(ProfileTest, TextsAreCutToTheirFieldAndTerminated) {
  fs::create_directories(Posix("Player0"));
  Player p;
  p.SetName("Bob");
  // Three letters where the state field keeps two, and below a town longer than its 30-character
  // field.
  p.SetState("TEX");
  p.SetCity("A town with a name of more than thirty-one characters");
  EXPECT_STREQ(p.homeState, "TE");
  EXPECT_EQ(std::strlen(p.homeTown), 30u);
  ASSERT_TRUE(p.SaveProfile());
  Player read;
  ASSERT_TRUE(LoadFolder(read));
  EXPECT_STREQ(read.homeState, "TE");
  // The cut values are what was saved, so they come back as they were cut.
  EXPECT_STREQ(read.homeTown, "A town with a name of more tha");
}

TEST_F(ProfileTest, TheHomeTownJoinsTownAndStateOrGivesEitherAlone) {
  const struct {
    const char* town;
    const char* state;
    const char* expected;
  } cases[] = {{"Ely", "NV", "Ely, NV"}, {"Ely", "", "Ely"}, {"", "NV", "NV"}, {"", "", ""}};
  for (const auto& c : cases) {
    Player p;
    p.SetCity(c.town);
    p.SetState(c.state);
    EXPECT_STREQ(p.GetHomeTown(), c.expected) << "town '" << c.town << "', state '" << c.state << "'";
  }
}

// Each case starts from a default Player at level 1. Levels 0 to 4 are accepted. A refused level
// leaves level 1 and its zero assistance. Assistance is 0 up to level 1, 50 at level 2 and 100 at
// levels 3 and 4, in every entry of the array.
TEST_F(ProfileTest, OnlyASkillLevelOfZeroToFourIsTaken) {
  const struct {
    int32_t level;
    bool taken;
    int32_t stored;
    float assistance;
  } cases[] = {{0, true, 0, 0.0f}, {1, true, 1, 0.0f}, {2, true, 2, 50.0f}, {3, true, 3, 100.0f},
               {4, true, 4, 100.0f}, {5, false, 1, 0.0f}, {-1, false, 1, 0.0f}, {99, false, 1, 0.0f}};
  for (const auto& c : cases) {
    Player p;
    EXPECT_EQ(p.SetSkillLevel(c.level), c.taken) << "level " << c.level;
    EXPECT_EQ(p.skillLevel, c.stored) << "level " << c.level;
    for (float a : p.assistance) EXPECT_EQ(a, c.assistance) << "level " << c.level;
  }
  Player top;
  ASSERT_TRUE(top.SetSkillLevel(4));
  // Reaching the highest level does not lock the setting.
  EXPECT_TRUE(top.SetSkillLevel(0)) << "the highest level can change again";
}

TEST_F(ProfileTest, ATackleSlotOutsideZeroToFourMeansTheCurrentSlot) {
  Player p;
  p.currentTackleSlot = 2;
  const TackleSetting set{25, 6, RodSettings{2, 2, 30, 4, 1.25f}};
  // Each out-of-range slot writes to the current slot, 2. A default Player's slot 2 is copied back
  // after each case, so the cases do not depend on one another.
  for (int slot : {-1, 5, 99}) {
    p.SetTackleSlot(slot, set);
    EXPECT_EQ(p.tackleSlots[2].lureColour, 25) << slot;
    p.tackleSlots[2] = Player().tackleSlots[2];
  }
  p.SetTackleSlot(4, set);
  EXPECT_EQ(p.GetTackleSlot(4).rod.lineTest, 30);
  // Slot 7 reads the current slot, 2, which was put back to its default after the loop.
  EXPECT_EQ(p.GetTackleSlot(7).lureColour, 10) << "slot 2's default colour";
}

TEST_F(ProfileTest, TheNameFollowsTheOnlineSession) {
  // Online is a global table of hooks. It is kept here and restored at the end; the checks in
  // between are non-fatal, so the restore always runs.
  OnlineImports saved = Online;
  // Static, so that the captureless lambda below can use its address as a non-null session
  // pointer.
  static int session;
  Player p;
  p.SetName("Bob");
  EXPECT_STREQ(p.GetNetName(), "Bob") << "no online name: the name";
  Online.Session = [] { return reinterpret_cast<OnlineSession*>(&session); };
  EXPECT_STREQ(p.GetName(), "Bob") << "online without an online name";
  p.SetName("Bobby");
  // While a session exists, SetName changes the online name and leaves the stored name as it was.
  EXPECT_STREQ(p.name, "Bob") << "online, the online name is set instead";
  EXPECT_STREQ(p.GetName(), "Bobby");
  EXPECT_STREQ(p.GetNetName(), "Bobby");
  Online.Session = [] { return static_cast<OnlineSession*>(nullptr); };
  EXPECT_STREQ(p.GetName(), "Bob") << "offline the name";
  Online = saved;
}

// Keeps what the table holds better first; each case books one result into a table of three.
TEST_F(ProfileTest, TheResultTablesKeepTheBestTenSortedAndReplaceTheSameIdOnlyWhenBetter) {
  // Builds a result with value 0 and the given total, place and id; the group is left to its
  // initializer.
  const auto tournament = [](float total, int32_t place, int32_t id) { return TournamentResult{total, "L", place, 0, id}; };
  const struct {
    const char* name;
    TournamentResult booked;
    std::vector<int32_t> ids;  // the table's ids afterwards, first four
    float total;               // the total kept under the booked id
  } cases[] = {
      {"a higher place wins", tournament(1.0f, 9, 4), {4, 1, 2, 3}, 1.0f},
      {"an equal place and a higher total wins", tournament(12.0f, 5, 4), {1, 4, 2, 3}, 12.0f},
      {"an equal place and total goes after", tournament(10.0f, 5, 4), {1, 2, 4, 3}, 10.0f},
      {"a lower place goes below", tournament(99.0f, 1, 4), {1, 2, 3, 4}, 99.0f},
      {"the same id, worse: kept as it was", tournament(50.0f, 4, 2), {1, 2, 3, 0}, 10.0f},
      {"the same id, better: replaced and moved up", tournament(1.0f, 8, 3), {3, 1, 2, 0}, 1.0f},
  };
  // Each case starts from a table with ids 1, 2 and 3 at places 7, 5 and 3, all with a total of
  // 10. A higher place sorts first; an equal place is settled by a higher total; a tie goes after
  // the entry already there. Id 0 marks an empty entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.RecordTournamentResult(tournament(10.0f, 7, 1));
    p.RecordTournamentResult(tournament(10.0f, 5, 2));
    p.RecordTournamentResult(tournament(10.0f, 3, 3));
    p.RecordTournamentResult(c.booked);
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(p.tournamentResults[i].id);
    EXPECT_EQ(ids, c.ids);
    for (const TournamentResult& r : p.tournamentResults)
      if (r.id == c.booked.id) {
        EXPECT_EQ(r.total, c.total);
      }
  }
  Player p;
  p.RecordTournamentResult(tournament(10.0f, 5, 2));
  // Id 2 again, at the higher place 6, replaces the result at place 5 instead of being added as a
  // second entry.
  p.RecordTournamentResult(tournament(4.0f, 6, 2));
  EXPECT_EQ(p.tournamentResults[0].total, 4.0f) << "the replaced result is the new one";
  EXPECT_EQ(p.tournamentResults[1].id, 0) << "no second entry";
}

TEST_F(ProfileTest, TheCareerTableComparesPrimaryThenSecondaryAndDropsTheEleventh) {
  Player p;
  // Ids 1 to 10 with primaries 10 to 100, so the table sorts from id 10 down to id 1.
  for (int i = 1; i <= PLAYER_RESULTS; ++i) p.RecordCareerResult(CareerResult{i * 10, 0, 0, 1, i});
  EXPECT_EQ(p.careerResults[0].id, 10);
  EXPECT_EQ(p.careerResults[9].id, 1);
  // Primary 50 ties with id 5; secondary 1 against 0 puts it first, at index 5 after ids 10, 9, 8,
  // 7 and 6. This pushes id 1 off the end, and stage 7 is kept as 3.
  p.RecordCareerResult(CareerResult{50, 1, 0, 7, 11});  // beats id 5 on the secondary
  EXPECT_EQ(p.careerResults[5].id, 11);
  EXPECT_EQ(p.careerResults[5].stage, 3) << "the stage is kept at most 3";
  EXPECT_EQ(p.careerResults[6].id, 5);
  EXPECT_EQ(p.careerResults[9].id, 2) << "id 1 dropped out";
  p.RecordCareerResult(CareerResult{5, 0, 0, 1, 12});
  for (const CareerResult& r : p.careerResults) EXPECT_NE(r.id, 12) << "worse than all ten: not kept";
}

TEST_F(ProfileTest, ABiggerFishOfASpeciesReplacesItsRecord) {
  Player p;
  // Fields in order: species 4, weight 3.5, the three scales and texture family 2.
  const CaughtFish first{4, 3.5f, {1.0f, 1.1f, 1.2f}, 2};
  EXPECT_TRUE(p.RecordBiggestCatch(first, "Test Lake"));
  EXPECT_EQ(p.biggestCatches[4].weight, 3.5f);
  EXPECT_STREQ(p.biggestCatches[4].lake, "Test Lake");
  EXPECT_EQ(p.biggestCatches[4].scale[2], 1.2f);
  EXPECT_EQ(p.biggestCatches[4].textureFamily, 2);
  // A record needs a strictly greater weight.
  EXPECT_FALSE(p.RecordBiggestCatch(CaughtFish{4, 3.5f, {}, 9}, "Other")) << "an equal weight is no record";
  EXPECT_TRUE(p.RecordBiggestCatch(CaughtFish{4, 3.75f, {}, 9}, "Other"));
  // Species run from 0 to 34, so 35 is outside the table and is refused.
  EXPECT_FALSE(p.RecordBiggestCatch(CaughtFish{35, 9.0f, {}, 0}, "Other")) << "no species 35";
}

TEST_F(ProfileTest, ACatchRecordRoundTripsItsSpeciesByteUnsigned) {
  // The species is written as one byte and read back unsigned: 3 stays 3, 200 stays 200 and -1
  // comes back as 255.
  for (int32_t species : {3, 200, -1}) {
    SCOPED_TRACE(species);
    CatchRecord out{};
    out.Assign(Point3F{1.5f, -2.25f, 3.0f}, 4.75f, species);
    EXPECT_STREQ(out.text, "");
    // Copies 30 characters and their zero into the note, longer than the file keeps.
    std::memcpy(out.text, "a note longer than twenty-nine", 31);
    {
      TBFile file;
      ASSERT_TRUE(file.Open("catch.bin", "wb"));
      EXPECT_TRUE(out.Write(file));
    }
    CatchRecord in{};
    TBFile file;
    ASSERT_TRUE(file.Open("catch.bin", "rb"));
    ASSERT_TRUE(in.Read(file));
    EXPECT_EQ(in.vector.x, 1.5f);
    EXPECT_EQ(in.vector.y, -2.25f);
    EXPECT_EQ(in.vector.z, 3.0f);
    EXPECT_EQ(in.weight, 4.75f);
    EXPECT_EQ(in.species, species & 0xFF);
    // Only 28 characters of the note come back.
    EXPECT_STREQ(in.text, "a note longer than twenty-ni");
    // Three 4-byte coordinates, the weight, the species byte, and 28 characters with a zero: 46
    // bytes.
    EXPECT_EQ(ReadBytes("catch.bin").size(), 12u + 4u + 1u + 28u + 1u);
  }
  CatchRecord closed{};
  TBFile none;
  // A TBFile that was never opened fails on both writing and reading.
  EXPECT_FALSE(closed.Write(none));
  EXPECT_FALSE(closed.Read(none));
}

TEST_F(ProfileTest, AGamePadIndexBeyondThePadsKeepsTheCurrentPad) {
  // Three pads, with pad 1 selected before the loop.
  for (int i = 0; i < 3; ++i) app.gamePads.Append(new TBGamePad);
  app.gamePads.Select(1);
  const struct {
    int32_t stored;
    int32_t selected;
  } cases[] = {{2, 2}, {3, 2}, {9, 2}, {0, 0}};
  // The cases run in order on the same pads: 2 selects pad 2; 3 and 9 are beyond the three pads
  // and leave pad 2 selected; 0 selects pad 0.
  for (const auto& c : cases) {
    fs::create_directories(Posix("Player0"));
    Player p;
    p.SetName("Bob");
    p.gamePad = c.stored;
    ASSERT_TRUE(p.SaveProfile());
    Player read;
    ASSERT_TRUE(LoadFolder(read));
    EXPECT_EQ(app.gamePads.selected, c.selected) << "stored index " << c.stored;
  }
  Player p;
  p.gamePad = 2;
  // With no pad selected, GetGamePadInUse gives 0 whatever the stored index. With pad 0 selected
  // it gives the stored 2, unless the list holds a single pad.
  app.gamePads.Select(-1);
  EXPECT_EQ(p.GetGamePadInUse(), 0) << "no entry selected";
  app.gamePads.Select(0);
  EXPECT_EQ(p.GetGamePadInUse(), 2);
  p.gamePad = 0;
  EXPECT_EQ(p.GetGamePadInUse(), 0);
  app.gamePads.Release();
  app.gamePads.Append(new TBGamePad);
  EXPECT_EQ(p.GetGamePadInUse(), 0) << "one entry only";
  // Empties the list again, so no pads stay in the fixture's application.
  app.gamePads.Release();
}

TEST_F(ProfileTest, LoadingMountsTheFolderSoItsTexturesAreFoundByName) {
  SaveAngler("Player4", "Skin");
  WriteText("Player4/Skin.bmp", "x");
  // Before any load, the texture is not found by its bare name.
  ASSERT_FALSE(TBFileExists("Skin.bmp", false));
  Player p;
  ASSERT_TRUE(LoadFolder(p, "Player4"));
  EXPECT_TRUE(TBFileExists("Skin.bmp", false));
  ASSERT_FALSE(LoadFolder(p, "Player5")) << "no such folder";
  // The failed load of Player5 still unmounted Player4.
  EXPECT_FALSE(TBFileExists("Skin.bmp", false)) << "the previous angler's folder is unmounted";
  // The profile held "Skin" from the load before; the failed load put back the defaults.
  EXPECT_STREQ(p.name, "New Angler") << "a profile that cannot be opened leaves the defaults";
}

// ---- cut short and hostile files --------------------------------------------------------------

// The bytes of a filled profile, written by the profile's own writer.
std::vector<uint8_t> FilledProfileBytes(Player& written) {
  // Fills the caller's Player too, so that the caller can compare a load with the values that were
  // written.
  FillProfile(written);
  fs::create_directories("Player0");
  EXPECT_TRUE(written.SaveProfile());
  std::ifstream in("Player0/Player.sav", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Where the filled profile's settings and its record tables begin.
constexpr size_t kFilledAfterName = 1 + 31;  // the format byte, 30 characters and the zero
// 32 + 16 + 3 + 3 = 54: each string is counted with its zero.
constexpr size_t kFilledSettings = kFilledAfterName + 16 + 3 + 3;  // "Fort Lauderdale", "FL", "xq"
// 54 + 15 = 69: seven setting bytes, "Test" with its zero, and three trip values.
constexpr size_t kFilledTables = kFilledSettings + 7 + 5 + 3;      // the settings, "Test", three values
// 69 + 2660 = 2729. The whole file is 168 bytes longer, 2897.
constexpr size_t kFilledAfterTables = kFilledTables + 35 * 52 + 10 * 64 + 10 * 20;

TEST_F(ProfileTest, AProfileCutShortKeepsWhatItReadDefaultsTheRestAndReportsIt) {
  Player written;
  const std::vector<uint8_t> whole = FilledProfileBytes(written);
  const Player defaults;
  const struct {
    const char* name;
    size_t length;
  } cases[] = {{"empty", 0},
               {"after the name", kFilledAfterName},
               {"in the middle of the settings", kFilledSettings + 3},
               {"in the middle of a species record", kFilledTables + 3 * 52 + 10},
               {"after the record tables", kFilledAfterTables},
               {"one byte into the lure view's place", whole.size() - 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the profile with the first length bytes of the whole file.
    WriteBytes("Player0/Player.sav", std::vector<uint8_t>(whole.begin(), whole.begin() + c.length));
    // Collects the errors reported while it is in scope, one capture per case.
    ReportCapture reports;
    // Loaded over an angler that holds other values: what the file lacks takes the defaults.
    Player read;
    // The fill sets the folder to Player0 and puts non-default values everywhere; the counters are
    // set to 77, a value neither the file nor the defaults hold. A field that is not read must
    // therefore have gone back to its default.
    FillProfile(read);
    for (int32_t& counter : read.hintCounters) counter = 77;
    read.tournamentsCounter = read.careerCounter = 77;
    EXPECT_FALSE(read.LoadProfile()) << "a cut profile is not reported as read whole";
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_NE(reports.errors[0].find("cut short"), std::string::npos) << reports.errors[0];
    // A field keeps its written value only when the cut falls at or after the field's end.
    const auto kept = [&](size_t end) { return c.length >= end; };
    EXPECT_STREQ(read.name, kept(kFilledAfterName) ? written.name : defaults.name);
    EXPECT_STREQ(read.homeTown, kept(kFilledAfterName + 16) ? written.homeTown : defaults.homeTown);
    EXPECT_EQ(read.woman, kept(kFilledSettings + 1) ? written.woman : defaults.woman);
    EXPECT_EQ(read.skillLevel, kept(kFilledSettings + 2) ? written.skillLevel : defaults.skillLevel);
    EXPECT_EQ(read.soundVolume, kept(kFilledSettings + 3) ? written.soundVolume : defaults.soundVolume);
    EXPECT_EQ(read.musicVolume, kept(kFilledSettings + 4) ? written.musicVolume : defaults.musicVolume);
    for (int i = 0; i < PLAYER_SPECIES; ++i) {
      // A species record is all or nothing. For a cut 10 bytes into the fourth record, species 0
      // to 2 are kept and species 3 onward read a zero weight and an empty lake.
      const bool all = kept(kFilledTables + 52 * (i + 1));
      EXPECT_EQ(read.biggestCatches[i].weight, all ? written.biggestCatches[i].weight : 0.0f) << "species " << i;
      EXPECT_STREQ(read.biggestCatches[i].lake, all ? written.biggestCatches[i].lake : "") << "species " << i;
    }
    EXPECT_EQ(read.careerResults[9].id, kept(kFilledAfterTables) ? written.careerResults[9].id : defaults.careerResults[9].id);
    EXPECT_EQ(read.careerResults[9].stage, kept(kFilledAfterTables) ? written.careerResults[9].stage : -1);
    EXPECT_EQ(read.currentTackleSlot, kept(kFilledAfterTables + 1) ? written.currentTackleSlot : defaults.currentTackleSlot);
    // 10 is slot 4's default line test, taken when the tackle slots are not read whole.
    EXPECT_EQ(read.tackleSlots[4].rod.lineTest, kept(kFilledAfterTables + 141) ? written.tackleSlots[4].rod.lineTest : 10);
    EXPECT_EQ(read.tournamentsCounter, kept(whole.size() - 5) ? written.tournamentsCounter : 0);
    // The longest cut stops two bytes before the end, inside the career counter, so no case reads
    // it whole.
    EXPECT_EQ(read.careerCounter, defaults.careerCounter) << "the career counter is never whole";
    EXPECT_EQ(read.lureView, defaults.lureView);
    EXPECT_EQ(read.hintCounters[3], kept(whole.size() - 12) ? written.hintCounters[3] : 0);
    // Even a cut profile puts its current slot into effect.
    EXPECT_EQ(read.chosenLureColour, read.tackleSlots[read.currentTackleSlot].lureColour) << "the settings still go in effect";
  }
}

// A profile written before the lure view was kept ends after the career counter: it is read
// whole, reported nowhere and left in place, and the lure view keeps its default.
TEST_F(ProfileTest, AProfileThatEndsBeforeTheLureViewIsWholeAndKeepsTheDefault) {
  Player written;
  const std::vector<uint8_t> whole = FilledProfileBytes(written);
  // Drops only the lure view's byte.
  WriteBytes("Player0/Player.sav", std::vector<uint8_t>(whole.begin(), whole.end() - 1));
  ReportCapture reports;
  Player read;
  // Set before the load to show that the lure view goes back to 0 and does not keep the old value.
  read.lureView = 1;  // another angler's, selected before
  read.SetFolder("Player0");
  EXPECT_TRUE(read.LoadProfile());
  // The streamed message is evaluated only on failure, when errors[0] exists.
  EXPECT_TRUE(reports.errors.empty()) << reports.errors[0];
  EXPECT_EQ(read.careerCounter, written.careerCounter);
  EXPECT_EQ(read.lureView, 0);
  // A whole profile is not moved aside.
  EXPECT_FALSE(fs::exists("Player0/Player.sav.bad"));
  EXPECT_EQ(ReadBytes("Player0/Player.sav").size(), whole.size() - 1);
}

TEST_F(ProfileTest, EveryCutOfAProfileLoadsWithoutFault) {
  Player written;
  const std::vector<uint8_t> whole = FilledProfileBytes(written);
  // Every length from 0 to 79, then steps of 37; every one of them must fail to load without a
  // crash.
  for (size_t length = 0; length < whole.size(); length += length < 80 ? 1 : 37) {
    WriteBytes("Player0/Player.sav", std::vector<uint8_t>(whole.begin(), whole.begin() + length));
    ReportCapture reports;
    Player read;
    EXPECT_FALSE(LoadFolder(read)) << "cut at " << length;
  }
}

// The species group rides in the last byte of the lake's block as the group + 1: a profile written
// before it was kept holds 0 there and reads whole, its results without a group.
TEST_F(ProfileTest, ATournamentsSpeciesGroupIsKeptAndAnOlderProfileReadsWithoutOne) {
  Player written;
  const std::vector<uint8_t> whole = FilledProfileBytes(written);
  // The first tournament result starts after the species tables; its lake follows the 4-byte
  // total, and the lake's 48th byte is its last.
  const size_t firstLakeEnd = kFilledTables + 35 * 52 + 4 + 47;
  const struct {
    const char* what;
    int32_t result;
    uint8_t stored;    // the byte written over the result's last lake byte
    int32_t expected;  // the group read
  } cases[] = {{"as written", 1, 0, 0},      {"as written, the last group", 7, 0, 6},
               {"an older profile", 1, 0, -1}, {"a byte past the groups", 1, 9, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = whole;
    // Each result is 64 bytes, so result n's byte lies n * 64 further on.
    const size_t at = firstLakeEnd + static_cast<size_t>(c.result) * 64;
    // The cases named "as written" leave the file unchanged; the others overwrite the byte.
    if (std::string(c.what).rfind("as written", 0) != 0) bytes[at] = c.stored;
    WriteBytes("Player0/Player.sav", bytes);
    ReportCapture reports;
    Player read;
    EXPECT_TRUE(LoadFolder(read));
    EXPECT_TRUE(reports.errors.empty()) << "read whole";
    EXPECT_EQ(read.tournamentResults[c.result].group, c.expected);
    // The lake string is shorter than its field, so the overwritten last byte does not change it.
    EXPECT_STREQ(read.tournamentResults[c.result].lake, written.tournamentResults[c.result].lake);
  }
}

// A profile written as the writer would, but with the given byte values at offsets after the name.
TEST_F(ProfileTest, HostileFieldsAreBroughtIntoRange) {
  // Strings of the profile below: "Bob", "", "", "" → the settings start at offset 8.
  fs::create_directories(Posix("Player0"));
  Player p;
  p.SetName("Bob");
  ASSERT_TRUE(p.SaveProfile());
  std::vector<uint8_t> base = ReadBytes("Player0/Player.sav");
  // The settings start at 8: the format byte, "Bob" with its zero, and three empty strings. Skill
  // is the second setting, at 9. The slot follows the 7 settings, "SacDelta" with its zero, 3 trip
  // values and the 2660 table bytes, at 2687.
  const size_t skill = 9, slot = 8 + 7 + 9 + 3 + 35 * 52 + 10 * 64 + 10 * 20;
  ASSERT_EQ(base[skill], 1);
  ASSERT_EQ(base[slot], 0);
  const struct {
    const char* name;
    size_t offset;
    uint8_t value;
    int32_t skill, tackleSlot;
  } cases[] = {{"skill 99", skill, 99, 4, 0},       {"skill 5", skill, 5, 4, 0},
               {"skill -3", skill, 0xFD, 0, 0},     {"tackle slot 9", slot, 9, 1, 0},
               {"tackle slot -1", slot, 0xFF, 1, 0}, {"tackle slot 4", slot, 4, 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = base;
    bytes[c.offset] = c.value;
    WriteBytes("Player0/Player.sav", bytes);
    Player read;
    EXPECT_TRUE(LoadFolder(read));
    EXPECT_EQ(read.skillLevel, c.skill);
    EXPECT_EQ(read.currentTackleSlot, c.tackleSlot);
    EXPECT_EQ(read.chosenLureColour, read.tackleSlots[c.tackleSlot].lureColour);
    // Unlike SetSkillLevel, which refuses 5, the loader clamps; afterwards the level can still be
    // changed.
    EXPECT_TRUE(read.SetSkillLevel(2)) << "the level can change again";
  }
}

TEST_F(ProfileTest, ATextLongerThanItsFieldRunsOnIntoTheNextField) {
  // 31 characters where 30 fit: the 31st begins the home town, as the Toolbox reader leaves it;
  // the zero after it ends the town.
  std::vector<uint8_t> bytes = {1};
  bytes.insert(bytes.end(), 31, 'N');
  // The town's string is empty, so the 31st 'N' followed by that zero reads as the town "N".
  for (const char* text : {"", "Ely", "NV"}) bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
  WriteBytes("Player0/Player.sav", bytes);
  ReportCapture reports;
  Player read;
  // The file ends in the settings, so the load is reported as cut short.
  EXPECT_FALSE(LoadFolder(read));
  EXPECT_EQ(std::string(read.name), std::string(30, 'N'));
  EXPECT_STREQ(read.homeTown, "N");
  EXPECT_STREQ(read.homeState, "El") << "two characters fit; the 'y' begins the online name";
  EXPECT_STREQ(read.netName, "y");
}

TEST_F(ProfileTest, StringsWithoutATerminatorStayWithinTheirFields) {
  // Every byte non-zero: each string takes max - 1 characters and the rest runs on.
  for (uint8_t fill : {uint8_t{'A'}, uint8_t{0xFA}, uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(fill));
    // 4000 bytes is more than a whole profile, so only the missing zeros and out-of-range values
    // are tested here.
    WriteBytes("Player0/Player.sav", std::vector<uint8_t>(4000, fill));
    ReportCapture reports;
    Player read;
    // The result is ignored; only the state that remains is checked.
    LoadFolder(read);
    EXPECT_EQ(std::strlen(read.name), 30u);
    EXPECT_EQ(std::strlen(read.homeState), 2u);
    // Each length is its field's size less one: 40 for the last lake, 32 for a species lake, 48
    // for a tournament lake.
    EXPECT_EQ(std::strlen(read.lastLake), 39u);
    EXPECT_EQ(std::strlen(read.biggestCatches[0].lake), 31u);
    EXPECT_EQ(std::strlen(read.tournamentResults[9].lake), 47u);
    EXPECT_GE(read.skillLevel, 0);
    EXPECT_LE(read.skillLevel, PLAYER_SKILL_HIGHEST);
    EXPECT_GE(read.currentTackleSlot, 0);
    EXPECT_LT(read.currentTackleSlot, PLAYER_TACKLE_SLOTS);
    TBArray<ProfileEntry> found(TBARRAY_ZERO, 5);
    read.FindProfiles(found);
    // The filled file is still listed, with its name cut to 30 characters.
    ASSERT_EQ(found.count, 1);
    EXPECT_EQ(std::strlen(found[0].name), 30u);
  }
}

}  // namespace

namespace {

// The real thing: a child process saving the profile in a loop, two versions in turn, killed
// (SIGKILL) at 50 seeded random moments; after each kill the profile on disk is one of the two
// whole, and the game reads it whole. The temporaries the kills leave are passed over.
TEST_F(ProfileTest, AProfileSavedInALoopAndKilledAtRandomMomentsIsAlwaysWhole) {
  // The two versions differ in the name, one character longer in version 0, and in one weight, so
  // their bytes differ.
  const auto version = [](Player& p, int n) {
    FillProfile(p);
    p.SetName(n == 0 ? "Angler Even" : "Angler Odd");
    p.biggestCatches[4].weight = n == 0 ? 2.5f : 11.75f;
  };
  fs::create_directories(Posix("Player0"));
  std::vector<uint8_t> bytes[2];
  // Version 0 is saved last, so it is the one on disk when the kills begin.
  for (int n : {1, 0}) {
    Player p;
    version(p, n);
    ASSERT_TRUE(p.SaveProfile());
    bytes[n] = ReadBytes("Player0/Player.sav");
  }
  // A fixed seed gives the same 50 delays on every run, from 0.2 to 20 milliseconds.
  std::mt19937 moments(97);
  std::uniform_int_distribution<int> microseconds(200, 20000);
  int midSave = 0;
  for (int kill = 0; kill < 50; ++kill) {
    int saves[2];
    ASSERT_EQ(pipe(saves), 0);
    // The child inherits the scratch folder and the fixture, and saves until it is killed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A byte down the pipe after each save: the parent's clock starts once the loop runs.
      close(saves[0]);
      Player p;
      for (int n = 0;; n ^= 1) {
        version(p, n);
        const char done = p.SaveProfile() ? 1 : 0;
        // _exit ends the child without running gtest's or the C library's exit handlers, as it
        // does when the pipe is gone.
        if (write(saves[1], &done, 1) != 1) _exit(1);
      }
    }
    // The parent keeps only the read end.
    close(saves[1]);
    char first = 0;
    // Blocks until the child's first save has finished, so the random delay counts from a running
    // loop.
    ASSERT_EQ(read(saves[0], &first, 1), 1) << "the child saved nothing";
    EXPECT_EQ(first, 1) << "the child's save failed";
    usleep(static_cast<useconds_t>(microseconds(moments)));
    // SIGKILL cannot be caught, so the save gets no chance to finish or clean up.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting for the child ensures that it has stopped before the file is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(saves[0]);
    const std::vector<uint8_t> now = ReadBytes("Player0/Player.sav");
    ASSERT_TRUE(now == bytes[0] || now == bytes[1]) << "kill " << kill << ": " << now.size() << " bytes";
    // Counts the temporaries in the folder after each kill. They are never removed, so the total
    // shows only whether any kill came mid-save.
    for (const auto& entry : fs::directory_iterator(Posix("Player0")))
      midSave += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
  }
  Player read;
  EXPECT_TRUE(LoadFolder(read));
  // A whole profile leaves the damage message empty.
  EXPECT_EQ(read.damage[0], '\0');
  TBArray<ProfileEntry> listed(TBARRAY_ZERO, 5);
  read.FindProfiles(listed);
  EXPECT_EQ(listed.count, 1) << "the temporaries are passed over";
  EXPECT_GT(midSave, 0) << "some kills came in the middle of a save";
}

}  // namespace

namespace {

// A profile cut short is kept aside, byte for byte, under a name no save writes, a second one
// beside the first; the player's message names the angler (or its folder when the name was lost),
// what failed and where the file went.
TEST_F(ProfileTest, AProfileCutShortIsKeptAsideAndThePlayersMessageSaysWhoseAndWhere) {
  Player written;
  const std::vector<uint8_t> whole = FilledProfileBytes(written);
  const struct {
    const char* name;
    size_t length;
    const char* kept;
    const char* who;
  } cases[] = {{"after the name", kFilledAfterName + 5, "Player0/Player.sav.bad", "Xanthe Quill of the Lower Mars"},
               {"in the name", 4, "Player0/Player.sav.bad2", "the angler in Player0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + c.length);
    WriteBytes("Player0/Player.sav", cut);
    ReportCapture reports;
    Player read;
    EXPECT_FALSE(LoadFolder(read));
    // Player.sav itself is gone after the load.
    EXPECT_FALSE(fs::exists(Posix("Player0/Player.sav"))) << "no save can write over it";
    EXPECT_EQ(ReadBytes(c.kept), cut);
    const std::string message = read.damage;
    EXPECT_NE(message.find(c.who), std::string::npos) << message;
    EXPECT_NE(message.find("cut short"), std::string::npos) << message;
    // Drops the leading "Player0/" (8 characters), so the message must name the kept file.
    EXPECT_NE(message.find(std::string(c.kept).substr(8)), std::string::npos) << message;
    EXPECT_NE(message.find("defaults"), std::string::npos) << message;
  }
  // The second cut did not overwrite the first kept file; it still has the first cut's length.
  EXPECT_EQ(ReadBytes("Player0/Player.sav.bad").size(), kFilledAfterName + 5) << "the first stays";
  // A whole profile leaves no message.
  WriteBytes("Player0/Player.sav", whole);
  Player read;
  EXPECT_TRUE(LoadFolder(read));
  EXPECT_EQ(read.damage[0], '\0');
}

}  // namespace
