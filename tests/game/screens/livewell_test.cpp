// The livewell: its five ordered slots, the saved block and its refusals, and the livewell screen
// through the screen harness on the data set's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/online/session.h"
#include "game/screens/frontend_fixture.h"
#include "game/screens/globals.h"
#include "game/screens/livewell.h"
#include "game/screens/messagebox.h"
#include "game/screens/depthsounder.h"
#include "game/screens/simcontrols.h"
#include "game/sim/species.h"
#include "game/world/gamesound.h"
#include "game/world/player.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbsound.h"
#include "tools/gamedata/catchlayouts.h"
#include "tools/gamedata/controlslayouts.h"

namespace {

// A livewell fish of a species and weight, caught at a point that tells it apart.
LivewellFish* KeptFish(int32_t species, float weight) {
  // The record starts zero-initialised, so only what Assign sets differs between fish.
  CatchRecord record{};
  // The position (w, 2w, -w) ties each fish to its weight. For 7.5 lb it is (7.5, 15, -7.5), which
  // the round-trip test reads back after loading.
  record.Assign(Point3F{weight, 2.0f * weight, -weight}, weight, species);
  // The caller owns the fish until AddToLivewell keeps it.
  return new LivewellFish(record);
}

// Slots are read from 0 up and empty ones skipped, so the result runs in slot order and has one
// entry per held fish.
std::vector<float> HeldWeights() {
  std::vector<float> weights;
  for (int32_t slot = 0; slot < LIVEWELL_SLOTS; ++slot)
    if (const LivewellFish* fish = GetLivewellFish(slot)) weights.push_back(fish->weight);
  return weights;
}

std::vector<int32_t> HeldSpecies() {
  std::vector<int32_t> species;
  for (int32_t slot = 0; slot < LIVEWELL_SLOTS; ++slot)
    if (const LivewellFish* fish = GetLivewellFish(slot)) species.push_back(fish->species);
  return species;
}

// The livewell is global, so it is cleared before and after each test. TearDown also clears
// TheOnlineSession, which one test points at a session on its stack.
class LivewellTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    ClearLivewell();
  }
  void TearDown() override {
    ClearLivewell();
    TheOnlineSession = nullptr;
    FrontEndTest::TearDown();
  }
  // AddToLivewell returning true means the fish was handed back and the caller still owns it, so
  // Offer deletes it. On false the livewell either kept the fish or destroyed it.
  void Offer(std::initializer_list<float> weights, int32_t species = SPECIES_LARGEMOUTH_BASS) {
    for (float w : weights) {
      LivewellFish* fish = KeptFish(species, w);
      if (AddToLivewell(fish)) delete fish;
    }
  }
  // The livewell saved into a file and its bytes.
  std::vector<uint8_t> Saved(const char* name) {
    TBFile file;
    EXPECT_TRUE(file.Open(Win(name).c_str(), "wb"));
    EXPECT_TRUE(SaveLivewell(file));
    file.Close();
    return ReadBytes(name);
  }
  // The bytes go to "load.bin" and are read through LoadLivewell, whose verdict is returned.
  bool Load(const std::vector<uint8_t>& bytes) {
    WriteBytes("load.bin", bytes);
    TBFile file;
    EXPECT_TRUE(file.Open(Win("load.bin").c_str(), "rb"));
    return LoadLivewell(file);
  }
  TBSoundDeviceRecord* Recorder() { return TBSoundDeviceRecord::Find(SOUND_GROUP_EFFECTS); }
  // Played reports whether any recorded effect sound has the given handle.
  bool Played(int32_t id) {
    for (const TBSoundPlayRecord& p : Recorder()->played)
      if (p.handle == id) return true;
    return false;
  }
};

TEST_F(LivewellTest, SixFishLeaveTheFiveHeaviestHeaviestFirst) {
  // The first five fill the slots. When 6 arrives, 1 is the lightest and goes, leaving 6+5+4+3+2 =
  // 20 lb.
  Offer({5, 4, 3, 2, 1, 6});
  EXPECT_EQ(HeldWeights(), (std::vector<float>{6, 5, 4, 3, 2}));
  EXPECT_EQ(CountLivewellFish(), 5);
  EXPECT_FLOAT_EQ(GetLivewellWeight(), 20.0f);
}

TEST_F(LivewellTest, ALighterFishIsDestroyedOfflineAndHandedBackOnline) {
  Offer({5, 4, 3, 2, 2});
  LivewellFish* light = KeptFish(SPECIES_WALLEYE, 1.0f);
  // Offline, a fish lighter than all five held is destroyed and false is returned.
  EXPECT_FALSE(AddToLivewell(light));  // destroyed: the sanitizer sees no leak
  EXPECT_EQ(HeldWeights(), (std::vector<float>{5, 4, 3, 2, 2}));

  OnlineSession session;
  TheOnlineSession = &session;
  std::unique_ptr<LivewellFish> handedBack(KeptFish(SPECIES_WALLEYE, 1.0f));
  // With a session set, the same lighter fish comes back with true, and the unique_ptr frees it.
  EXPECT_TRUE(AddToLivewell(handedBack.get()));
  EXPECT_EQ(HeldSpecies(), (std::vector<int32_t>(5, SPECIES_LARGEMOUTH_BASS)));
  // Online, a heavier fish still takes its place and the lightest held fish goes.
  EXPECT_FALSE(AddToLivewell(KeptFish(SPECIES_WALLEYE, 6.0f)));
  EXPECT_EQ(HeldWeights(), (std::vector<float>{6, 5, 4, 3, 2}));
}

TEST_F(LivewellTest, AnEqualWeightGoesAfterTheHeldFish) {
  Offer({3}, SPECIES_LARGEMOUTH_BASS);
  Offer({3}, SPECIES_WALLEYE);
  // Equal weights keep the order they arrived in.
  Offer({3}, SPECIES_SAUGER);
  EXPECT_EQ(HeldSpecies(), (std::vector<int32_t>{SPECIES_LARGEMOUTH_BASS, SPECIES_WALLEYE, SPECIES_SAUGER}));
}

TEST_F(LivewellTest, RemovingMovesTheLaterFishUpAndIgnoresEmptyOrOutsideSlots) {
  Offer({5, 4, 3});
  // With three fish held, -1 and 127 are outside the slots, and 3 and 5 are empty or outside, so
  // none of these removals changes anything.
  for (int32_t slot : {-1, 3, 5, 127}) RemoveFromLivewell(slot);
  EXPECT_EQ(HeldWeights(), (std::vector<float>{5, 4, 3}));
  RemoveFromLivewell(0);
  EXPECT_EQ(HeldWeights(), (std::vector<float>{4, 3}));
  EXPECT_EQ(GetLivewellFish(2), nullptr);
}

TEST_F(LivewellTest, PoundsAndWholeOunces) {
  const struct {
    float weight;
    int32_t pounds, ounces;
  } cases[] = {{3.5f, 3, 8}, {2.99f, 2, 15}, {0.0f, 0, 0}, {5.0f, 5, 0}, {0.0625f, 0, 1}};
  for (const auto& c : cases) {
    const PoundsOunces w = SplitWeight(c.weight);
    EXPECT_EQ(w.pounds, c.pounds) << c.weight;
    EXPECT_EQ(w.ounces, c.ounces) << c.weight;
  }
}

TEST_F(LivewellTest, TheBlockRoundTripsByteForByteHeaviestFirst) {
  Offer({2.25f}, SPECIES_WALLEYE);
  Offer({7.5f}, SPECIES_NORTHERN_PIKE);
  Offer({4.0f}, SPECIES_SMALLMOUTH_BASS);
  const std::vector<uint8_t> first = Saved("first.bin");
  // The count, then per fish 3 x f32 position, f32 weight, u8 species, the empty text's zero.
  ASSERT_EQ(first.size(), 1u + 3u * 18u);
  EXPECT_EQ(first[0], 3);
  // Offset 17 is the first record's species byte, and the pike is first because it is heaviest at
  // 7.5 lb.
  EXPECT_EQ(first[1 + 16], SPECIES_NORTHERN_PIKE);
  ClearLivewell();
  ASSERT_TRUE(Load(first));
  EXPECT_EQ(HeldWeights(), (std::vector<float>{7.5f, 4.0f, 2.25f}));
  EXPECT_EQ(GetLivewellFish(0)->position.x, 7.5f);
  EXPECT_EQ(GetLivewellFish(0)->position.y, 15.0f);
  // Saving what was loaded gives the same bytes again.
  EXPECT_EQ(Saved("second.bin"), first);
  // An empty livewell is one zero byte, and loads as empty.
  ClearLivewell();
  EXPECT_EQ(Saved("empty.bin"), std::vector<uint8_t>{0});
  Offer({1.0f});
  // A zero count empties the livewell even though a fish was held.
  EXPECT_TRUE(Load({0}));
  EXPECT_EQ(CountLivewellFish(), 0);
}

TEST_F(LivewellTest, BadBlocksAreRefusedAndTheLivewellStays) {
  Offer({2.25f}, SPECIES_WALLEYE);
  Offer({7.5f}, SPECIES_NORTHERN_PIKE);
  const std::vector<uint8_t> good = Saved("good.bin");
  // The second record starts at 1 + 18; its weight is at record offset 12 and its species at
  // offset 16.
  const size_t secondWeight = 1 + 18 + 12;
  const size_t secondSpecies = 1 + 18 + 16;
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  // The float's bits are written least significant byte first over the second record's weight.
  auto weight = [&](float w) {
    uint32_t bits;
    std::memcpy(&bits, &w, 4);
    return with(secondWeight, {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
  };
  // Six whole records behind a count of 6.
  std::vector<uint8_t> six = with(0, {6});
  // A count of 6 followed by the two good records and four more copies of the first gives six
  // whole records, 1 + 6 × 18 bytes.
  for (int i = 0; i < 4; ++i) six.insert(six.end(), good.begin() + 1, good.begin() + 1 + 18);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"count 6", with(0, {6})},
      {"count 6 over six records", six},
      {"count -1", with(0, {0xFF})},
      {"count 127", with(0, {127})},
      {"count 3 over two records", with(0, {3})},
      {"species 200", with(secondSpecies, {200})},
      {"species 35", with(secondSpecies, {35})},
      {"weight NaN", weight(std::numeric_limits<float>::quiet_NaN())},
      {"weight infinite", weight(std::numeric_limits<float>::infinity())},
      {"weight 0", weight(0.0f)},
      {"weight negative", weight(-3.0f)},
      {"cut in the second record", std::vector<uint8_t>(good.begin(), good.end() - 5)},
      {"cut after the count", std::vector<uint8_t>(good.begin(), good.begin() + 1)},
  };
  // A third fish is held before the loads, so a load that changed anything before refusing would
  // show in the checks.
  Offer({9.0f}, SPECIES_SAUGER);
  for (const auto& c : cases) {
    EXPECT_FALSE(Load(c.bytes)) << c.what;
    EXPECT_EQ(HeldWeights(), (std::vector<float>{9.0f, 7.5f, 2.25f})) << c.what;
    EXPECT_EQ(HeldSpecies(), (std::vector<int32_t>{SPECIES_SAUGER, SPECIES_NORTHERN_PIKE, SPECIES_WALLEYE})) << c.what;
  }
  // A file at its end reads nothing and keeps the livewell.
  EXPECT_TRUE(Load({}));
  EXPECT_EQ(CountLivewellFish(), 3);
}

// ---- the screen ----------------------------------------------------------------------------------

class LivewellScreenTest : public LivewellTest {
 protected:
  void SetUp() override {
    LivewellTest::SetUp();
    std::string error;
    ASSERT_TRUE(WriteCatchMember("Livewell.tbi", Posix("Livewell.tbi"), error)) << error;
    // The Generic.tbi message box is built with ids 9000–9004, the dialog the empty-livewell test
    // reads.
    BuildGame(
        "widget 65 id=9000 x=0 y=0 width=400 height=200 border=1\n"
        "widget 13 id=9001 x=46 y=40 width=300 height=60 font=\"Arial20.tbf\"\n"
        "widget 66 id=9002 x=55 y=135 caption=\"OK\"\n"
        "widget 66 id=9003 x=150 y=135\n"
        "widget 66 id=9004 x=250 y=135 caption=\"CANCEL\"\n",
        "Generic.tbi");
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    // Rows is empty when LIVEWELL_LIST is missing or is not a string list box.
    if (auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(LIVEWELL_LIST)))
      for (int32_t i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetItemText(i));
    return rows;
  }
};

TEST_F(LivewellScreenTest, AnEmptyLivewellSaysSoWithoutTheScreen) {
  bool asked = false;
  When("Generic.tbi", [&] {
    asked = true;
    auto* box = dynamic_cast<GenericDialog*>(InnermostScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WidgetText(box->baseId + GENERIC_MESSAGE), "The livewell is empty.");
  });
  // The scripted key 255 closes the message box. The open sound plays even though the screen
  // itself never shows.
  KeyWhen("Generic.tbi", 255);
  RunLivewell();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(Played(LIVEWELL_SOUND_OPEN));
  EXPECT_TRUE(ScriptDone());
}

TEST_F(LivewellScreenTest, TheListAndTotalReadPoundsAndOunces) {
  Offer({3.5f}, SPECIES_LARGEMOUTH_BASS);
  Offer({1.25f}, SPECIES_WHITE_BASS);
  bool seen = false;
  When("Livewell.tbi", [&] {
    seen = true;
    // 3.5 lb reads 3 lb 8 oz and 1.25 lb reads 1 lb 4 oz. Their total, 4.75 lb, reads 4 lb 12 oz.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Largemouth Bass    3 lb 8 oz", "White Bass    1 lb 4 oz"}));
    EXPECT_EQ(WidgetText(LIVEWELL_TOTAL), "Livewell Total:   4 lb 12 oz");
    EXPECT_EQ(GetLivewellSelection(), 0);
  });
  ClickWhen("Livewell.tbi", LIVEWELL_CLOSE);
  RunLivewell();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(Played(LIVEWELL_SOUND_CLOSE));
  EXPECT_EQ(CountLivewellFish(), 2);
  EXPECT_EQ(Depth(), 0);
}

TEST_F(LivewellScreenTest, ReleasingTheSelectedFishMovesTheSelectionUpAndTheLastOneCloses) {
  Offer({5.0f, 4.0f, 3.0f});
  When("Livewell.tbi", [&] {
    auto* list = dynamic_cast<TBIStringListBox*>(TBFindButton(LIVEWELL_LIST));
    ASSERT_NE(list, nullptr);
    list->SelectItem(1, 1);
    // Selecting an item does not notify the screen, so the list's button event is sent by hand.
    InnermostScreen()->OnButton(LIVEWELL_LIST, 0);
  });
  ClickWhen("Livewell.tbi", LIVEWELL_RELEASE);
  When("Livewell.tbi", [&] {
    EXPECT_EQ(HeldWeights(), (std::vector<float>{5.0f, 3.0f}));
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(GetLivewellSelection(), 0);
    // Releasing the 4 lb fish leaves 5 + 3 = 8 lb.
    EXPECT_EQ(WidgetText(LIVEWELL_TOTAL), "Livewell Total:   8 lb 0 oz");
  });
  ClickWhen("Livewell.tbi", LIVEWELL_RELEASE);
  // The last two releases empty the livewell, which closes the screen and sets the selection to
  // -1.
  ClickWhen("Livewell.tbi", LIVEWELL_RELEASE);
  RunLivewell();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(CountLivewellFish(), 0);
  EXPECT_TRUE(Played(LIVEWELL_SOUND_RELEASE));
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(GetLivewellSelection(), -1);
}

TEST_F(LivewellScreenTest, ClearingTheLivewellClosesTheOpenScreen) {
  Offer({2.0f});
  When("Livewell.tbi", [] { ClearLivewell(); });
  RunLivewell();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(CountLivewellFish(), 0);
}

// The lower bar's door and its key on the bars' own layouts.
class LivewellDoorTest : public LivewellScreenTest {
 protected:
  void SetUp() override {
    LivewellScreenTest::SetUp();
    std::string error;
    // The bars need their own layouts and the SimControls.tba frames before ShowSimControls can
    // open them.
    for (const char* member : {"SimLower.tbi", "SimUpper.tbi", "DepthSounder.tbi", "FightMeter.tbi"})
      ASSERT_TRUE(WriteControlsMember(member, Posix(member), error)) << error;
    ASSERT_TRUE(WriteControlsFrames(Posix("SimControls.tba"), error)) << error;
    ShowSimControls();
    ASSERT_TRUE(IsSimControlsOpen());
  }
  void TearDown() override {
    CloseSimControls();
    CloseDepthSounder();
    LivewellScreenTest::TearDown();
  }
  int Opened() {
    int n = 0;
    // Opened counts the open sounds and clears the record, so each mode counts from zero.
    for (const TBSoundPlayRecord& p : Recorder()->played) n += p.handle == LIVEWELL_SOUND_OPEN ? 1 : 0;
    Recorder()->played.clear();
    return n;
  }
};

// Door 50301 and 'L' open the livewell while fishing or driving, never in a fight.
TEST_F(LivewellDoorTest, TheDoorAndItsKeyOpenItExceptDuringAFight) {
  const struct {
    void (*set)();
    bool opens;
  } modes[] = {{SetSimControlsFightMode, false}, {SetSimControlsDrivingMode, true}, {SetSimControlsFishingMode, true}};
  Offer({2.0f});
  for (const auto& m : modes) {
    m.set();
    // This clears any open sounds left from the previous mode.
    Opened();
    int asked = 0;
    if (m.opens) {
      // Two scripted openings are expected, one from the door click and one from the 'L' key, and
      // each is closed with Close.
      for (int i = 0; i < 2; ++i) {
        When("Livewell.tbi", [&] { ++asked; });
        ClickWhen("Livewell.tbi", LIVEWELL_CLOSE);
      }
    }
    TheSimControls.lower->OnButton(SIM_LIVEWELL, TBEV_CLICKED);
    // The key is placed in the current event for HandleSimKeys, then reset to 0 so later handling
    // sees no key.
    TBEvents.current.keyCode = 'L';
    HandleSimKeys();
    TBEvents.current.keyCode = 0;
    EXPECT_EQ(asked, m.opens ? 2 : 0) << "mode " << GetSimControlsMode();
    EXPECT_EQ(Opened(), m.opens ? 2 : 0) << "mode " << GetSimControlsMode();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(Depth(), 0);
  }
}

}  // namespace
