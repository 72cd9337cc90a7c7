// The data set's lint (tools/gamedata/datalint.h) over the data set the build put beside the
// program, and over copies of it broken one way each: a widget that a screen needs taken out of
// its layout, an id that a dialog shares with the menu it opens over, a widget whose frame
// sequence its bitmap set lacks. Each broken copy fails naming the screen, the id and the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/online/mpscreens.h"
#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "game/screens/lakeinfo.h"
#include "game/screens/mainmenu.h"
#include "game/screens/options.h"
#include "game/screens/playerinfo.h"
#include "game/screens/recordbook.h"
#include "game/screens/savescreens.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tacklebox.h"
#include "game/screens/tourscreens.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "platform/files.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/datalint.h"
#include "tools/gamedata/layoutcheck.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

// Mount groups for EditLayout: Common.tbv goes under the first and the edited volume under the
// second, so that each can be unmounted by its own group once the layout is saved.
constexpr uint32_t kLintEditCommonGroup = 7801;
constexpr uint32_t kLintEditScreenGroup = 7802;
// Groups the edits park taken widgets in.
constexpr uint32_t kLintParkGroup = 7900;

// Reads the whole file into memory. If the file cannot be opened, the stream yields nothing and
// the vector is empty.
std::vector<uint8_t> LintReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian 32-bit value at the offset. For example, bytes 0x10 0x01 0x00 0x00 give
// 0x110 (272). The top byte is widened first so that the shift by 24 stays unsigned.
uint32_t LintU32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The members of a ".tbv" archive (toolbox/tbvolume.h), in directory order.
std::vector<VolpackMember> LintUnpack(const fs::path& path) {
  const std::vector<uint8_t> bytes = LintReadBytes(path);
  std::vector<VolpackMember> members;
  // A file shorter than the volume header yields no members.
  if (bytes.size() < TBVOLUME_HEADER_SIZE) return members;
  // The member count is a 16-bit little-endian value in bytes 11 and 12 of the header.
  const uint32_t count = bytes[11] | (bytes[12] << 8);
  for (uint32_t i = 0; i < count; ++i) {
    // Directory entries are 8 bytes each and follow the header, and a member's offset is in an
    // entry's last four bytes. For example, entry 2 reads its offset at TBVOLUME_HEADER_SIZE + 20.
    const uint32_t offset = LintU32(bytes, TBVOLUME_HEADER_SIZE + i * 8 + 4);
    const char* name = reinterpret_cast<const char*>(bytes.data() + offset);
    // At the member's offset there is a name field of TBVOLUME_NAME_SIZE bytes, then its size; the
    // data starts TBVOLUME_MEMBER_HEADER bytes in.
    const uint32_t size = LintU32(bytes, offset + TBVOLUME_NAME_SIZE);
    const auto* first = bytes.data() + offset + TBVOLUME_MEMBER_HEADER;
    // strnlen stops at the end of the name field when the name fills it with no terminator.
    members.push_back(VolpackMember{std::string(name, strnlen(name, TBVOLUME_NAME_SIZE)), {first, first + size}});
  }
  return members;
}

// Each test works on its own copy of the built volumes under the fixture's root, so the breaks
// never touch the data set beside the program.
class DataLintTest : public GameWidgetTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the copy is made, because CopyDataSet writes under its
    // `root`.
    GameWidgetTest::SetUp();
    CopyDataSet();
  }

  // The data set's volumes, copied afresh: the lake folders and movies take no part in the lint.
  void CopyDataSet() {
    data = fs::path(root) / "data";
    // The folder is emptied first, so each case of a table test starts from an unbroken copy
    // rather than from the previous case's break.
    fs::remove_all(data);
    fs::create_directories(data);
    const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
    for (const auto& entry : fs::directory_iterator(built))
      if (entry.is_regular_file() && entry.path().extension() == ".tbv")
        fs::copy_file(entry.path(), data / entry.path().filename());
    // Common.tbv is the one volume every edit mounts, so a copy without it means the build put no
    // data set there.
    ASSERT_TRUE(fs::exists(data / "Common.tbv")) << "no data set beside " << TIDEWAKE_PROGRAM;
  }

  // Loads the layout from the copy's volume, lets `edit` change it, saves it back into the volume.
  void EditLayout(const char* volume, const char* layout, const std::function<void(FishingInterface&)>& edit) {
    // Each path is passed through PlatformWindowsPath before TBMountVolume and TBFile take it.
    const std::string common = PlatformWindowsPath((data / "Common.tbv").string().c_str());
    const std::string screen = PlatformWindowsPath((data / volume).string().c_str());
    ASSERT_TRUE(TBMountVolume(common.c_str(), kLintEditCommonGroup, 0));
    // Both volumes are mounted so that the layout, opened below by its member name alone, is found
    // inside them.
    ASSERT_TRUE(TBMountVolume(screen.c_str(), kLintEditScreenGroup, 0));
    // The edited layout is written to a loose file under root, outside the volume, so that its
    // bytes can be read back and packed in.
    const fs::path saved = fs::path(root) / layout;
    {
      // The layout lives in this block and is cleared before the volumes are unmounted below.
      FishingInterface loaded;
      TBFile in;
      ASSERT_TRUE(in.Open(layout, "rb")) << layout;
      // Load returns zero when the layout does not load.
      ASSERT_NE(loaded.Load(&in, 0), 0u) << layout;
      in.Close();
      // A failed assertion inside `edit` ends only the lambda; the layout is still saved as it
      // stands.
      edit(loaded);
      TBFile out;
      ASSERT_TRUE(out.Open(PlatformWindowsPath(saved.string().c_str()).c_str(), "wb"));
      ASSERT_TRUE(loaded.Save(&out));
      out.Close();
      loaded.Clear();
    }
    // The volumes are unmounted in the reverse of the order they were mounted.
    TBUnmountVolumes(kLintEditScreenGroup);
    TBUnmountVolumes(kLintEditCommonGroup);
    // The volume is taken apart from the copy on disk. Only the member named like the layout gets
    // the saved bytes, and the other members keep their bytes and their order.
    std::vector<VolpackMember> members = LintUnpack(data / volume);
    bool replaced = false;
    for (VolpackMember& member : members) {
      if (member.name != layout) continue;
      member.bytes = LintReadBytes(saved);
      replaced = true;
    }
    // A loose copy in the working folder would be found before the volume's from now on.
    fs::remove(saved);
    // This check comes after the loose file is removed, so a layout missing from the volume leaves
    // no stray copy behind.
    ASSERT_TRUE(replaced) << layout << " is not in " << volume;
    std::vector<uint8_t> archive;
    std::string error;
    // The members are packed again and written over the copy's volume. The truncation drops any
    // tail left over from a longer archive.
    ASSERT_TRUE(VolpackBuild(members, archive, error)) << error;
    std::ofstream(data / volume, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }

  // Takes the widget out of the layout (and deletes it).
  static void TakeOut(FishingInterface& layout, uint32_t id) {
    // TBRemoveHotspots unlinks the widget with this id from the layout's group and hands it back.
    // The test then owns it and deletes it.
    TBHotspot* taken = TBRemoveHotspots(id, layout.group);
    ASSERT_NE(taken, nullptr) << id;
    delete taken;
  }

  // Gives the widget another id.
  static void Renumber(FishingInterface& layout, uint32_t id, uint32_t newId) {
    TBHotspot* taken = TBRemoveHotspots(id, layout.group);
    ASSERT_NE(taken, nullptr) << id;
    // The old links are cleared so that TBAddHotspot links the widget afresh instead of keeping
    // its place in the list it was taken from.
    taken->next = taken->prev = nullptr;
    taken->id = newId;
    TBAddHotspot(taken);
  }

  // Lint runs the data-set lint over every volume in the copy; CheckTexts runs the
  // fit-and-contrast check of layout texts over the same copy.
  std::vector<LintFinding> Lint() { return LintDataSet(data.string(), DataSetLintTable()); }
  std::vector<LintFinding> CheckTexts() { return CheckLayoutTexts(data.string(), LayoutFillTable()); }

  // The findings as text, one a line, for a failure's message.
  static std::string Shown(const std::vector<LintFinding>& findings) {
    // No findings gives an empty message.
    std::string text;
    for (const LintFinding& f : findings) text += LintFindingText(f) + "\n";
    return text;
  }

  // This is root/data; it is recreated by every CopyDataSet.
  fs::path data;
};

TEST_F(DataLintTest, TheBuiltDataSetPasses) {
  const std::vector<LintFinding> findings = Lint();
  EXPECT_TRUE(findings.empty()) << Shown(findings);
}

// Each case breaks one layout in a fresh copy. It passes when some finding has the expected screen
// and id and a reason that contains the given text; other findings are allowed.
TEST_F(DataLintTest, EachBreakNamesTheScreenTheIdAndTheReason) {
  const struct {
    const char* what;
    const char* volume;
    const char* layout;
    std::function<void(FishingInterface&)> edit;
    std::string screen;
    uint32_t id;
    const char* reason;
  } cases[] = {
      {"a widget the screen needs taken out", "PlayerInfo.tbv", "PlayerInfo.tbi",
       [](FishingInterface& l) { TakeOut(l, PLAYERINFO_TOWN); }, "PlayerInfo.tbi", PLAYERINFO_TOWN,
       "missing: the code needs a text field"},
      {"a selector made a plain widget's id", "Options.tbv", "Options.tbi",
       [](FishingInterface& l) {
         // The selector is taken out and OK is moved onto its id, so the id is still there but on
         // a widget of the wrong type.
         TakeOut(l, OPTIONS_MUSIC);
         Renumber(l, OPTIONS_OK, OPTIONS_MUSIC);
       },
       "Options.tbi", OPTIONS_MUSIC, "where the code needs a selector (type 67)"},
      {"an id the options share with the menu under them", "Options.tbv", "Options.tbi",
       [](FishingInterface& l) { Renumber(l, OPTIONS_CANCEL, MAINMENU_QUIT); }, "MainMenu.tbi + Options.tbi",
       MAINMENU_QUIT, "both use the id, and the front end opens them together"},
      {"a frame sequence the bitmap set lacks", "SimControls.tbv", "SimLower.tbi",
       [](FishingInterface& l) {
         TBIButton* count = TBAsButton(TBFindHotspot(SIM_LIVEWELL_FRAME, l.group));
         ASSERT_NE(count, nullptr);
         // The case expects the bitmap set to have no sequence with the tag 999.
         count->sequenceTag = 999;
       },
       "SimLower.tbi", SIM_LIVEWELL_FRAME, "its frame sequence 999 is not in the bitmap set"},
      {"the password's field taken out", MP_VOLUME, "MPPassword.tbi",
       [](FishingInterface& l) { TakeOut(l, MPPASSWORD_FIELD); }, "MPPassword.tbi", MPPASSWORD_FIELD,
       "missing: the code needs a text field"},
      {"an id the host dialog shares with the game list under it", MP_VOLUME, "MPLanHost.tbi",
       [](FishingInterface& l) { Renumber(l, MPHOST_BACK, MPLAN_BACK); }, "MPLanSelect.tbi + MPLanHost.tbi",
       MPLAN_BACK, "both use the id, and the game list opens them together"},
      {"a lobby's day length made a plain widget's id", MP_VOLUME, "MPLobbyHostTour.tbi",
       [](FishingInterface& l) {
         TakeOut(l, MPLOBBY_MINUTES);
         Renumber(l, MPLOBBY_START, MPLOBBY_MINUTES);
       },
       "MPLobbyHostTour.tbi", MPLOBBY_MINUTES, "where the code needs a selector (type 67)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case keeps each break from showing up in the later cases' findings.
    CopyDataSet();
    EditLayout(c.volume, c.layout, c.edit);
    const std::vector<LintFinding> findings = Lint();
    bool named = false;
    for (const LintFinding& f : findings)
      named = named || (f.screen == c.screen && f.id == c.id && f.reason.find(c.reason) != std::string::npos);
    EXPECT_TRUE(named) << "expected " << c.screen << " " << c.id << ": ..." << c.reason << "...; found:\n"
                       << Shown(findings);
  }
}

// A list file whose values are not those the code reads, and a layout that is not there.
TEST_F(DataLintTest, AListOffItsValuesAndAMissingLayoutAreFound) {
  // Dropping PlayerInfoE.tbi from the volume makes it a layout that is not there.
  std::vector<VolpackMember> members = LintUnpack(data / "PlayerInfo.tbv");
  members.erase(std::remove_if(members.begin(), members.end(),
                               [](const VolpackMember& m) { return m.name == "PlayerInfoE.tbi"; }),
                members.end());
  for (VolpackMember& member : members) {
    // The figure's list: its values 1 and 2 where the code reads 0 and 1.
    if (member.name != "PlayerInfo.txt") continue;
    const std::string text(member.bytes.begin(), member.bytes.end());
    std::string shifted;
    for (size_t at = 0; at < text.size(); ++at) {
      const bool lineStart = at == 0 || text[at - 1] == '\n';
      // Only a '0' or '1' at the start of a line and followed by a comma is raised by one. For
      // example, "1,x" becomes "2,x", while "10,x" is untouched because its second character is
      // not a comma. Reading from the unchanged text means no value is shifted twice.
      shifted += lineStart && (text[at] == '0' || text[at] == '1') && at + 1 < text.size() && text[at + 1] == ','
                     ? static_cast<char>(text[at] + 1)
                     : text[at];
    }
    member.bytes.assign(shifted.begin(), shifted.end());
  }
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(VolpackBuild(members, archive, error)) << error;
  std::ofstream(data / "PlayerInfo.tbv", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  const std::vector<LintFinding> findings = Lint();
  bool missing = false, values = false;
  for (const LintFinding& f : findings) {
    // The missing layout's finding must start with "does not load" and carries id 0.
    missing = missing || (f.screen == "PlayerInfoE.tbi" && f.id == 0 && f.reason.find("does not load") == 0);
    values = values || (f.screen == "PlayerInfo.tbi" && f.id == PLAYERINFO_FIGURE &&
                        f.reason.find("where the code reads {0,1}") != std::string::npos);
  }
  EXPECT_TRUE(missing) << Shown(findings);
  EXPECT_TRUE(values) << Shown(findings);
}

// A font without the glyph of a byte that a caption shows: "Q" taken out of every copy of
// "Arial22.tbf" (each volume carries its own), so the main menu's "Quit" cannot be drawn whole.
TEST_F(DataLintTest, AByteWithoutAGlyphInItsFontIsFound) {
  // Every volume in the copy is opened, because a single copy of the font left whole would still
  // be found.
  for (const auto& entry : fs::directory_iterator(data)) {
    std::vector<VolpackMember> members = LintUnpack(entry.path());
    bool changed = false;
    for (VolpackMember& member : members) {
      if (member.name != "Arial22.tbf") continue;
      // Only the font's "TBF:" chunk is changed; the other chunks are joined back unchanged.
      std::vector<FileChunk> chunks = SplitChunks(member.bytes);
      for (FileChunk& chunk : chunks) {
        if (chunk.tag != "TBF:") continue;
        // u16 version, the name and its terminator, u32 flags, then 16 bytes a glyph.
        size_t at = 2;
        while (at < chunk.payload.size() && chunk.payload[at] != 0) ++at;
        // `at` stops on the name's terminator, which it then skips, along with the four bytes of
        // flags; glyphs are indexed by byte value. For example, a 7-byte name puts `at` at 9, so
        // the glyph of 'Q' (81) starts at 9 + 1 + 4 + 1296 = 1310.
        const size_t glyph = at + 1 + 4 + 16 * static_cast<size_t>('Q');
        // The whole 16-byte glyph must lie inside the payload before its bytes are written.
        ASSERT_LT(glyph + 16, chunk.payload.size());
        for (size_t field = 8; field < 14; ++field) chunk.payload[glyph + field] = 0;  // width, height, advance
        changed = true;
      }
      member.bytes = JoinChunks(chunks);
    }
    // Volumes with no such font are left as they were built.
    if (!changed) continue;
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(VolpackBuild(members, archive, error)) << error;
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  const std::vector<LintFinding> findings = Lint();
  bool named = false;
  for (const LintFinding& f : findings)
    named = named || (f.screen == "MainMenu.tbi" && f.id == MAINMENU_QUIT &&
                      f.reason.find("the byte 0x51 of \"Quit\" has no glyph in Arial22.tbf") != std::string::npos);
  EXPECT_TRUE(named) << Shown(findings);
}

// ---- the layout check ----------------------------------------------------------------------

TEST(LayoutContrast, TheRatioFollowsTheWcagFormula) {
  const struct {
    TBColor a, b;
    double ratio;
  } cases[] = {
      {{0, 0, 0, 255}, {255, 255, 255, 255}, 21.0},
      {{255, 255, 255, 255}, {0, 0, 0, 255}, 21.0},
      {{20, 40, 90, 255}, {20, 40, 90, 0}, 1.0},
      {{119, 119, 119, 255}, {255, 255, 255, 255}, 4.48},  // #777 on white: just under 4.5
      {{0, 0, 0, 255}, {24, 40, 96, 255}, 1.51},          // black on navy
  };
  // Each ratio may be off by up to 0.01. The message shows only the red channels.
  for (const auto& c : cases) EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << int(c.a.r) << " on " << int(c.b.r);
}

TEST_F(DataLintTest, EveryTextOfTheBuiltDataSetFitsAndStandsOut) {
  const std::vector<LintFinding> findings = CheckTexts();
  EXPECT_TRUE(findings.empty()) << Shown(findings);
}

// Each break of a layout is found, naming the screen, the widget and the reason.
TEST_F(DataLintTest, EachTextThatDoesNotFitOrStandOutIsFound) {
  const struct {
    const char* what;
    const char* volume;
    const char* layout;
    std::function<void(FishingInterface&)> edit;
    uint32_t id;
    const char* reason;
  } cases[] = {
      {"a caption broken inside its word", "Tournament.tbv", "TourStatus.tbi",
       [](FishingInterface& l) { TBAsButton(TBFindHotspot(TOURSTATUS_CLOSE, l.group))->width = 86; }, TOURSTATUS_CLOSE,
       "\"CONTINUE\""},
      {"the welcome in a box too low for it", "Tournament.tbv", "TourStatus.tbi",
       [](FishingInterface& l) { TBAsButton(TBFindHotspot(TOURSTATUS_WELCOME, l.group))->height = 40; },
       TOURSTATUS_WELCOME, "of it fits its"},
      {"a two-letter field behind a wide inset", "PlayerInfo.tbv", "PlayerInfo.tbi",
       [](FishingInterface& l) {
         auto* state = dynamic_cast<TBIEditButton*>(TBAsButton(TBFindHotspot(PLAYERINFO_STATE, l.group)));
         ASSERT_NE(state, nullptr);
         state->width = 80;
         // Only the first two margins are widened; the other two are passed back unchanged.
         state->SetMargins(30, 30, state->margins[2], state->margins[3]);
       },
       PLAYERINFO_STATE, "\"WW\""},
      {"a heading's column narrowed", "RecordBook.tbv", "RecordBook.tbi",
       [](FishingInterface& l) {
         auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(RECORDBOOK_CATCHES, l.group)));
         ASSERT_NE(list, nullptr);
         // Clearing TBLIST_OVERRUN is expected to leave the heading "Black Bass" too wide for its
         // column.
         list->SetStyle(list->GetStyle() & ~TBLIST_OVERRUN);
       },
       RECORDBOOK_CATCHES, "\"Black Bass\" is"},
      {"a selector too narrow for a lure's name", "Tacklebox.tbv", "Tacklebox.tbi",
       [](FishingInterface& l) { TBAsButton(TBFindHotspot(TACKLEBOX_MODEL, l.group))->width -= 60; }, TACKLEBOX_MODEL,
       "\"Tandem Spinnerbait and Worm\" only"},
      {"a message drawn black on the navy panel", "Common.tbv", "QuickMessage.tbi",
       [](FishingInterface& l) {
         auto* text = dynamic_cast<TBIEditButton*>(TBAsButton(TBFindHotspot(44001, l.group)));
         ASSERT_NE(text, nullptr);
         // The ink is set to opaque black, so the check compares (0, 0, 0) against the panel
         // behind it.
         text->colours[TBEDIT_INK] = TBIColour{1, 0, 0, 0, 255};
       },
       44001, "text of (0, 0, 0) on"},
      {"the lake information's last column too narrow for a weigh-in time", "LakeInfo.tbv", "LakeInfoT.tbi",
       [](FishingInterface& l) {
         auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(LAKEINFO_LIST, l.group)));
         ASSERT_NE(list, nullptr);
         // Column 2 keeps its flags but is cut to 60 wide, too narrow for "12:59 PM".
         list->SetColumn(2, 60, list->GetColumn(2).flags);
       },
       LAKEINFO_LIST, "\"12:59 PM\" is"},
      {"a description field lower than its letters", "GameSave.tbv", "GameSave.tbi",
       [](FishingInterface& l) { TBAsButton(TBFindHotspot(GAMESAVE_DESCRIPTION, l.group))->height = 6; },
       GAMESAVE_DESCRIPTION, "\"WWW"},
      {"the weight's heading drawn left in its column over weights drawn right", "TourStandings.tbv",
       "TourStandings.tbi",
       [](FishingInterface& l) {
         auto* header = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(TOURSTANDINGS_HEADER, l.group)));
         ASSERT_NE(header, nullptr);
         // Column 4 of the heading list keeps its width but is aligned left. The finding is
         // expected on the list whose rows it heads, not on the heading itself.
         header->SetColumn(4, header->GetColumn(4).width, TBCOLUMN_LEFT);
       },
       TOURSTANDINGS_LIST, "the heading \"Weight\" is aligned at x"},
      {"the headings moved a column's width to the right", "TourStandings.tbv", "TourStandings.tbi",
       [](FishingInterface& l) { TBAsButton(TBFindHotspot(TOURSTANDINGS_HEADER, l.group))->x += 50; },
       TOURSTANDINGS_LIST, "the heading \"Name\" is aligned at x"},
      {"a list's rows drawn in no colour", "TourStandings.tbv", "TourStandings.tbi",
       [](FishingInterface& l) {
         auto* list = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(TOURSTANDINGS_LIST, l.group)));
         ASSERT_NE(list, nullptr);
         // Clearing the flag of the rows' normal text colour leaves them with no colour to draw
         // in.
         list->colours[TBISTRING_NORMAL + TBISTRING_TEXT].set = 0;
       },
       TOURSTANDINGS_LIST, "nothing is drawn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CopyDataSet();
    EditLayout(c.volume, c.layout, c.edit);
    // The common volume and the edited one alone, so that each case checks only what it broke.
    const fs::path alone = fs::path(root) / "alone";
    // The folder is emptied on every case, so it holds only Common.tbv and the edited volume.
    fs::remove_all(alone);
    fs::create_directories(alone);
    for (const char* volume : {"Common.tbv", c.volume})
      fs::copy_file(data / volume, alone / volume, fs::copy_options::overwrite_existing);
    // The check runs on the two-volume folder, not on the full copy, so only what this case broke
    // is there to find.
    const std::vector<LintFinding> findings = CheckLayoutTexts(alone.string(), LayoutFillTable());
    bool named = false;
    for (const LintFinding& f : findings)
      named = named || (f.screen == c.layout && f.id == c.id && f.reason.find(c.reason) != std::string::npos);
    EXPECT_TRUE(named) << "expected " << c.layout << " " << c.id << ": ..." << c.reason << "...; found:\n"
                       << Shown(findings);
  }
}

}  // namespace
