// The lake list read from "LakeList.tbt" and the small map of a lake found through its volume.
#include "game/screens/lakelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/gamewidget_fixture.h"
#include "toolbox/tbbitmaptable.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/tripdata.h"

namespace {

class LakeListTest : public GameWidgetTest {
 protected:
  // LakeList::lakes is static, so it is emptied for the next test.
  void TearDown() override {
    LakeList::lakes.Clear();
    GameWidgetTest::TearDown();
  }
  static std::vector<std::string> ShortNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < LakeList::Count(); ++i) names.emplace_back(LakeList::Get(i)->shortName);
    return names;
  }
  // A volume "<name>.tbv" holding a small map, or only another member.
  void WriteLakeVolume(const std::string& name, bool withMap) {
    // Without a map the volume still exists, holding only lake.txt, so a lookup fails on the
    // missing member rather than the missing file.
    std::vector<VolpackMember> members{{"lake.txt", {'l', 'a', 'k', 'e'}}};
    if (withMap) {
      std::string error;
      LakeBuildParams params;
      // The map is written with 16, which the small-map test reads back as a 16 x 16 frame.
      ASSERT_TRUE(WriteSmallLakeMap(Posix("map.tbb"), params, 16, error)) << error;
      members.push_back({LAKELIST_SMALL_MAP, ReadBytes("map.tbb")});
    }
    Pack(name + ".tbv", members);
  }
};

struct ListCase {
  const char* name;
  std::string text;
  std::vector<std::string> shortNames;
};

class LakeListFileTest : public LakeListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(LakeListFileTest, ReadsThreeLinesALakeUpToAHashGroupOrTheEnd) {
  WriteText("LakeList.tbt", GetParam().text);
  LakeList::Load();
  EXPECT_EQ(ShortNames(), GetParam().shortNames);
}

// A line starting with # where a group would begin ends the list, so Delta and Echo are dropped
// and a leading # gives no lakes. A CR before the feed is stripped. A last line without a feed
// still counts, and a lone line still makes one lake.
INSTANTIATE_TEST_SUITE_P(
    Files, LakeListFileTest,
    ::testing::Values(
        ListCase{"ThreeLakes", "Alpha\nA two\nAlpha Lake\nBravo\nB two\nBravo Lake\nCharlie\nC two\nCharlie Lake\n",
                 {"Alpha", "Bravo", "Charlie"}},
        ListCase{"HashGroupEnds",
                 "Alpha\na\nA\nBravo\nb\nB\nCharlie\nc\nC\n#Delta\nd\nD\nEcho\ne\nE\n", {"Alpha", "Bravo", "Charlie"}},
        ListCase{"CrLfLines", "Alpha\r\na\r\nA\r\nBravo\r\nb\r\nB\r\n", {"Alpha", "Bravo"}},
        ListCase{"LastLineWithoutFeed", "Alpha\na\nAlpha Lake", {"Alpha"}},
        ListCase{"OneLineWithoutFeed", "Alpha", {"Alpha"}},
        ListCase{"Empty", "", {}},
        ListCase{"HashFirst", "#\nAlpha\na\n", {}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(LakeListTest, KeepsTheFieldsAtTheirPlacesInTheRecord) {
  WriteText("LakeList.tbt", "Alpha\nAlpha, the second\nAlpha Lake\n");
  LakeList::Load();
  ASSERT_EQ(LakeList::Count(), 1);
  const LakeRecord* lake = LakeList::Get(0);
  EXPECT_STREQ(lake->shortName, "Alpha");
  EXPECT_STREQ(lake->description, "Alpha, the second");
  EXPECT_STREQ(lake->name, "Alpha Lake");
  // The record keeps its fields 25 bytes apart: display name at offset 0, second text at 25, short
  // name at 50.
  const auto* bytes = reinterpret_cast<const char*>(lake);
  EXPECT_STREQ(bytes + 0, "Alpha Lake") << "the display name at 0";
  EXPECT_STREQ(bytes + 25, "Alpha, the second") << "the second text at 25";
  EXPECT_STREQ(bytes + 50, "Alpha") << "the short name at 50";
  // Indexes past the end or below 0 give nullptr.
  EXPECT_EQ(LakeList::Get(1), nullptr);
  EXPECT_EQ(LakeList::Get(-1), nullptr);
}

TEST_F(LakeListTest, CutsALongLineAt24AndReadsItsRestAsTheNextLine) {
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  // The 30-character line is cut after 24 characters. "YZ1234" becomes the second text and
  // "Display" the display name. Grouping carries on from there, so Bravo still reads as a whole
  // group.
  WriteText("LakeList.tbt", thirty + "\nDisplay\nBravo\nb\nB\n");
  LakeList::Load();
  ASSERT_EQ(LakeList::Count(), 2);
  EXPECT_STREQ(LakeList::Get(0)->shortName, "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_STREQ(LakeList::Get(0)->description, "YZ1234") << "the rest is the group's next line";
  EXPECT_STREQ(LakeList::Get(0)->name, "Display");
  EXPECT_STREQ(LakeList::Get(1)->shortName, "Bravo") << "the groups after it shift by a line";
  EXPECT_STREQ(LakeList::Get(1)->description, "b");
  EXPECT_STREQ(LakeList::Get(1)->name, "B");
}

TEST_F(LakeListTest, AMissingFileEmptiesTheListItHeld) {
  WriteText("LakeList.tbt", "Alpha\na\nA\n");
  LakeList::Load();
  ASSERT_EQ(LakeList::Count(), 1);
  std::remove(Posix("LakeList.tbt").c_str());
  LakeList::Load();
  EXPECT_EQ(LakeList::Count(), 0);
}

TEST_F(LakeListTest, ReadsTenThousandLakesAndBinaryBytesWithoutAFault) {
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "L" + std::to_string(i) + "\nd\nn\n";
  WriteText("LakeList.tbt", many);
  LakeList::Load();
  ASSERT_EQ(LakeList::Count(), 10000);
  EXPECT_STREQ(LakeList::Get(9999)->shortName, "L9999");

  // Seeded random bytes check only that every field of whatever lakes result stays terminated
  // within LAKELIST_TEXT_BYTES; the count depends on the bytes.
  WriteBytes("LakeList.tbt", SeededBytes(5000, 7));
  LakeList::Load();
  for (int32_t i = 0; i < LakeList::Count(); ++i) {
    const LakeRecord* lake = LakeList::Get(i);
    for (const char* text : {lake->shortName, lake->description, lake->name})
      EXPECT_LT(std::char_traits<char>::length(text), LAKELIST_TEXT_BYTES) << "every text stays terminated";
  }
}

TEST_F(LakeListTest, FindsAShortNameInAnyLetterCase) {
  WriteText("LakeList.tbt", "Alpha\na\nA\nBravo\nb\nB\n");
  LakeList::Load();
  // Find matches the whole short name ignoring case and returns its index. A prefix or a null name
  // gives -1.
  EXPECT_EQ(LakeList::Find("bRAVO"), 1);
  EXPECT_EQ(LakeList::Find("alpha"), 0);
  EXPECT_EQ(LakeList::Find("Brav"), -1);
  EXPECT_EQ(LakeList::Find(nullptr), -1);
}

TEST_F(LakeListTest, ASmallMapComesOnlyFromALakeVolumeThatHoldsOne) {
  WriteLakeVolume("Alpha", true);
  WriteLakeVolume("Bravo", false);
  // Only Alpha's volume holds the LAKELIST_SMALL_MAP member. An existing volume without it, an
  // absent volume, an empty name and a null name all give nullptr.
  TBBitmapTable* map = OpenSmallLakeMap("Alpha");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetFrameCount(), 1u);
  int32_t w = 0, h = 0;
  EXPECT_TRUE(map->GetFrameSize(0, &w, &h));
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  map->Remove();
  EXPECT_EQ(OpenSmallLakeMap("Bravo"), nullptr) << "a volume without the map";
  EXPECT_EQ(OpenSmallLakeMap("Charlie"), nullptr) << "no volume at all";
  EXPECT_EQ(OpenSmallLakeMap(""), nullptr);
  EXPECT_EQ(OpenSmallLakeMap(nullptr), nullptr);
}

}  // namespace
