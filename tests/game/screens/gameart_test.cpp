// The data-set builder's table of art and fonts (tools/gamedata/gameart.h): every name writes a
// file the Toolbox reads back; the widgets' shared art has the frames, sizes and sequences the
// game's widgets draw from; the same name writes the same bytes twice; the fonts hold the code
// page's right quotation mark and degree sign.
#include "tools/gamedata/gameart.h"
#include "tools/gamedata/controlsart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/screens/gkscrollbar.h"
#include "toolbox/files_fixture.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "picture.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbpalette.h"

namespace {

bool GameArtEndsWith(const std::string& name, const char* tail) {
  const std::string t = tail;
  return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
}

// The table's frames read back side by side on a dark ground, rows wrapping at `across` pixels;
// 8-bit frames through the table's palette.
Picture GameArtSheet(TBBitmapTable& table, int32_t across) {
  int32_t width = 0, height = 0, x = 0, y = 0, rowHeight = 0;
  std::vector<std::pair<int32_t, int32_t>> at;
  for (uint32_t n = 0; n < table.GetFrameCount(); ++n) {
    const TBImageRecord* im = table.LoadImages(static_cast<int32_t>(n));
    if (x > 0 && x + im->width > across) {
      x = 0;
      y += rowHeight + 2;
      rowHeight = 0;
    }
    at.emplace_back(x, y);
    x += im->width + 2;
    rowHeight = std::max(rowHeight, im->height);
    width = std::max(width, x);
    height = std::max(height, y + rowHeight);
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  for (uint32_t n = 0; n < table.GetFrameCount(); ++n) {
    const TBImageRecord* im = table.LoadImages(static_cast<int32_t>(n));
    for (int32_t j = 0; j < im->height; ++j)
      for (int32_t i = 0; i < im->width; ++i) {
        const uint8_t* p = im->pixels + static_cast<size_t>(j) * im->pitch + static_cast<size_t>(i) * im->bytesPerPixel;
        uint8_t* q = &rgba[(static_cast<size_t>(at[n].second + j) * width + at[n].first + i) * 4];
        if (im->bytesPerPixel == 1) {
          const TBColor c = table.palette->colours[p[0]];
          q[0] = c.r, q[1] = c.g, q[2] = c.b;
        } else {
          q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
      }
  }
  return PictureFromRGBA(rgba.data(), width, height);
}

class GameArtTableTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    TBInstallBitmapLoaders();
  }
  // Writes the member into the scratch folder under its own name; false (and a failure) when it
  // cannot.
  bool Write(const std::string& name) {
    std::string error;
    const bool ok = GameArtWrite(name, Posix(name), error);
    EXPECT_TRUE(ok) << name << ": " << error;
    return ok;
  }
  // Writes every member the table needs beside the one named (an anim opens its tables).
  void WriteAll() {
    for (const std::string& name : GameArtNames()) Write(name);
  }
};

TEST_F(GameArtTableTest, EveryNameWritesAFileTheToolboxReadsBack) {
  const std::vector<std::string> names = GameArtNames();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  WriteAll();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(GameArtMakes(name));
    if (GameArtEndsWith(name, ".tbb")) {
      TBBitmapTable* table = TBBitmapTable::Open(name.c_str(), TBTABLE_LOAD_ALL);
      ASSERT_NE(table, nullptr);
      EXPECT_GT(table->GetFrameCount(), 0u);
      for (uint32_t n = 0; n < table->GetFrameCount(); ++n)
        EXPECT_NE(table->LoadImages(static_cast<int32_t>(n)), nullptr) << "frame " << n;
      table->Remove();
    } else if (GameArtEndsWith(name, ".tba")) {
      TBAnim* anim = TBAnim::Load(name.c_str(), nullptr);
      ASSERT_NE(anim, nullptr);
      EXPECT_GT(anim->frameCount, 0u);
      // Every table the anim names is made by the table too, and opened.
      for (size_t set = 1; set < anim->tables.size(); ++set) EXPECT_NE(anim->tables[set], nullptr) << "set " << set;
      anim->Remove();
    } else {
      ASSERT_TRUE(GameArtEndsWith(name, ".tbf"));
      TBFont* font = TBFont::Load(name.c_str());
      ASSERT_NE(font, nullptr);
      font->Remove();
    }
  }
}

TEST_F(GameArtTableTest, ANameTheTableLacksIsRefusedByName) {
  for (const char* name : {"Missing.tbb", "gkuserborders.tbb", ""}) {
    EXPECT_FALSE(GameArtMakes(name)) << name;
    std::string error;
    EXPECT_FALSE(GameArtWrite(name, Posix("out.tbb"), error)) << name;
    EXPECT_NE(error.find(std::string(name) + ": "), std::string::npos) << error;
  }
}

TEST_F(GameArtTableTest, CommonArtIsInTheTable) {
  const std::vector<std::string> common = GameArtCommon();
  for (const char* name : {"Arial20.tbf", "Arial22.tbf", "GKUserBorders.tbb", "GKPushButton1.tbb", "GKPushButton2.tbb",
                           "GKEditButton1.tbb", "GKEditButton2.tbb", "GKSelector1.tbb", "GKSelector2.tbb",
                           "GKScrollBar.tbb", "GKScrollBar.tba", "CloseButton.tba"})
    EXPECT_NE(std::find(common.begin(), common.end(), name), common.end()) << name;
  for (const std::string& name : common) EXPECT_TRUE(GameArtMakes(name)) << name;
}

// The frame counts and sizes the widgets draw from (game/screens/gk*.h).
TEST_F(GameArtTableTest, WidgetTablesHoldTheFramesTheirWidgetsUse) {
  WriteAll();
  const struct {
    const char* name;
    uint32_t frames;
    int32_t height;  // of every frame but the scroll bar's; 0: any
  } tables[] = {{"GKUserBorders.tbb", 63, 0}, {"GKPushButton1.tbb", 27, 0}, {"GKPushButton2.tbb", 27, 0},
                {"GKEditButton1.tbb", 3, 33}, {"GKEditButton2.tbb", 3, 33}, {"GKSelector1.tbb", 14, 26},
                {"GKSelector2.tbb", 14, 33},  {"GKScrollBar.tbb", 13, 0},   {"CloseButton.tbb", 3, 16}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    TBBitmapTable* table = TBBitmapTable::Open(t.name, TBTABLE_LOAD_ALL);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetFrameCount(), t.frames);
    auto size = [table](int32_t n) {
      int32_t w = 0, h = 0;
      table->GetFrameSize(n, &w, &h);
      return std::pair{w, h};
    };
    if (t.height != 0) {
      for (uint32_t n = 0; n < t.frames; ++n) EXPECT_EQ(size(static_cast<int32_t>(n)).second, t.height) << "frame " << n;
    }
    const std::string name = t.name;
    if (name == "GKUserBorders.tbb" || name.rfind("GKPushButton", 0) == 0) {
      // Each box of nine: the corners' sizes give the edges' thickness, the edges and centre meet.
      for (uint32_t first = 0; first < t.frames; first += 9) {
        SCOPED_TRACE(testing::Message() << "box from " << first);
        auto piece = [&](int i) { return size(static_cast<int32_t>(first) + i); };
        EXPECT_EQ(piece(1).second, piece(0).second);
        EXPECT_EQ(piece(3).first, piece(0).first);
        EXPECT_EQ(piece(4).first, piece(1).first);
        EXPECT_EQ(piece(4).second, piece(3).second);
        EXPECT_EQ(piece(8), piece(0));
      }
    }
    if (name.rfind("GKPushButton", 0) == 0) {
      // A button of the default 33 rows is its corners and one centre piece high.
      EXPECT_EQ(size(0).second + size(3).second + size(6).second, 33);
    }
    if (name.rfind("GKEditButton", 0) == 0) {
      EXPECT_EQ(size(0).first, size(2).first) << "the ends are alike";
    }
    if (name.rfind("GKSelector", 0) == 0) {
      for (int32_t arrow = 8; arrow < 14; ++arrow) EXPECT_EQ(size(arrow), size(0)) << "arrow " << arrow;
      for (int32_t piece = 1; piece < 4; ++piece) EXPECT_EQ(size(piece), size(piece + 4)) << "active piece " << piece;
    }
    if (name == "GKScrollBar.tbb") {
      EXPECT_EQ(size(GKBAR_IMAGE_INCREASE).first, GKSCROLLBAR_WIDTH);
      EXPECT_EQ(size(GKBAR_IMAGE_DECREASE).first, GKSCROLLBAR_WIDTH);
      EXPECT_LE(size(GKBAR_IMAGE_THUMB).first, size(GKBAR_IMAGE_TRACK_TOP).first);
      for (uint32_t image : {GKBAR_IMAGE_TRACK_TOP, GKBAR_IMAGE_TRACK_MIDDLE, GKBAR_IMAGE_TRACK_BOTTOM})
        EXPECT_EQ(size(static_cast<int32_t>(image)).first, size(GKBAR_IMAGE_TRACK_TOP).first);
    }
    table->Remove();
  }
}

TEST_F(GameArtTableTest, AnimsHoldTheSequencesTheirWidgetsSet) {
  WriteAll();
  struct Sequence {
    int32_t tag, start, frames;
  };
  const struct {
    const char* name;
    std::vector<Sequence> sequences;
  } anims[] = {{"GKScrollBar.tba",
                {{GKBAR_TAG_DECREASE, 0, 2}, {GKBAR_TAG_TRACK, 2, 6}, {GKBAR_TAG_INCREASE, 8, 2}, {GKBAR_TAG_THUMB, 10, 2}}},
               {"CloseButton.tba", {{1, 0, 3}}},
               // The bars' lamps, livewell count, buttons, clock (10 and its blinking look 77), level,
               // drag, step controls, tension marker and bar, and the buttons' pictures up and pressed.
               {"SimControls.tba",
                {{1, 0, 2}, {3, 2, 6}, {9, 8, 2}, {11, 10, 1}, {12, 11, 5}, {17, 16, 9}, {26, 25, 3}, {29, 28, 2},
                 {31, 30, 4}, {78, 77, 1}, {81, 80, 2}, {83, 82, 2}, {85, 84, 2}, {87, 86, 2}, {89, 88, 2},
                 {91, 90, 2}, {93, 92, 2}, {95, 94, 2}, {97, 96, 2}, {99, 98, 2}, {101, 100, 2}, {103, 102, 2}}},
               {"Background.tba", {{1, 0, 1}}},
               {"Brackwen.tba", {{1, 0, 1}}},
               {"Credits.tba", {{1, 0, 1}, {2, 1, 1}, {3, 2, 1}}}};
  for (const auto& a : anims) {
    SCOPED_TRACE(a.name);
    TBAnim* anim = TBAnim::Load(a.name, nullptr);
    ASSERT_NE(anim, nullptr);
    for (const Sequence& q : a.sequences) {
      EXPECT_EQ(anim->GetSequenceStart(q.tag), q.start) << "tag " << q.tag;
      EXPECT_EQ(anim->GetSequenceLength(q.tag), q.frames) << "tag " << q.tag;
      // Each frame of the sequence is as large as the image it shows.
      for (int32_t n = q.start; n < q.start + q.frames; ++n) EXPECT_GT(anim->GetFrameRect(n).w, 0) << "frame " << n;
    }
    anim->Remove();
  }
}

// The table's names shared among kGameArtShares tests, every kGameArtShares-th name in each, so
// that each is an entry well inside its time limit.
constexpr size_t kGameArtShares = 3;
class GameArtTwice : public GameArtTableTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GameArtTwice, EveryNameWritesTheSameBytesTwice) {
  const std::vector<std::string> names = GameArtNames();
  ASSERT_GT(names.size(), GetParam());
  for (size_t n = GetParam(); n < names.size(); n += kGameArtShares) {
    const std::string& name = names[n];
    SCOPED_TRACE(name);
    std::string error;
    // A writer is chosen by the extension: the copies keep it.
    ASSERT_TRUE(GameArtWrite(name, Posix("first_" + name), error)) << error;
    ASSERT_TRUE(GameArtWrite(name, Posix("second_" + name), error)) << error;
    const std::vector<uint8_t> first = ReadBytes("first_" + name);
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == ReadBytes("second_" + name)) << "the bytes differ";
  }
}
INSTANTIATE_TEST_SUITE_P(EveryThirdName, GameArtTwice, ::testing::Range<size_t>(0, kGameArtShares));

// The game's 8-bit code page: 0x92 the right quotation mark (U+2019), 0xB0 the degree sign.
TEST_F(GameArtTableTest, FontsHoldTheQuotationMarkAndTheDegreeSign) {
  for (const std::string& name : GameArtNames()) {
    if (!GameArtEndsWith(name, ".tbf") || !Write(name)) continue;
    SCOPED_TRACE(name);
    TBFont* font = TBFont::Load(name.c_str());
    ASSERT_NE(font, nullptr);
    for (int code : {0x92, 0xB0, 0x41, 0xE9}) {
      const TBGlyph& g = font->glyphs[code];
      EXPECT_GT(g.width, 0) << "code " << code;
      EXPECT_GT(g.height, 0) << "code " << code;
      EXPECT_GT(g.advance, 0) << "code " << code;
    }
    font->Remove();
  }
}

// An 8-bit table keeps each pixel's colour through its palette and leaves index 0, the see-through
// value of keyed draws, to no pixel; more colours than it holds beside that are refused with the
// count.
TEST_F(GameArtTableTest, APalettedTableKeepsEveryColourAndRefusesTooMany) {
  auto frameOf = [](int32_t w, int32_t h, uint32_t colours) {
    ArtFrame f;
    f.width = w;
    f.height = h;
    for (int32_t i = 0; i < w * h; ++i) {
      const uint32_t c = static_cast<uint32_t>(i) % colours * 2654435761u;
      f.rgb.insert(f.rgb.end(), {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)});
    }
    return f;
  };
  const std::vector<ArtFrame> frames = {frameOf(17, 9, 200), frameOf(5, 30, 56)};
  std::string error;
  ASSERT_TRUE(WritePalettedArtTable(Posix("Eight.tbb"), frames, error)) << error;
  TBBitmapTable* table = TBBitmapTable::Open("Eight.tbb", TBTABLE_LOAD_ALL);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetFrameCount(), frames.size());
  ASSERT_NE(table->palette, nullptr);
  for (uint32_t n = 0; n < frames.size(); ++n) {
    const TBImageRecord* im = table->LoadImages(static_cast<int32_t>(n));
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(im->bytesPerPixel, 1);
    ASSERT_EQ(im->width, frames[n].width);
    for (int32_t y = 0; y < im->height; ++y)
      for (int32_t x = 0; x < im->width; ++x) {
        const uint8_t index = im->pixels[static_cast<size_t>(y) * im->pitch + x];
        ASSERT_NE(index, 0) << "frame " << n << " at " << x << ", " << y << " is see-through";
        const TBColor c = table->palette->colours[index];
        const uint8_t* want = &frames[n].rgb[(static_cast<size_t>(y) * frames[n].width + x) * 3];
        ASSERT_TRUE(c.r == want[0] && c.g == want[1] && c.b == want[2]) << "frame " << n << " at " << x << ", " << y;
      }
  }
  table->Remove();
  ASSERT_TRUE(WritePalettedArtTable(Posix("Full.tbb"), {frameOf(20, 20, 255)}, error)) << error;
  EXPECT_FALSE(WritePalettedArtTable(Posix("Many.tbb"), {frameOf(20, 20, 256)}, error));
  EXPECT_NE(error.find("256 colours"), std::string::npos) << error;
}

// What the player sees of the art, frame by frame, against golden pictures.
TEST_F(GameArtTableTest, PicturesMatchTheirGoldens) {
  WriteAll();
  const struct {
    const char* name;
    const char* golden;
    int32_t across;
  } sheets[] = {{"GKUserBorders.tbb", "art_user_borders", 400}, {"GKPushButton1.tbb", "art_push_buttons1", 200},
                {"GKPushButton2.tbb", "art_push_buttons2", 200}, {"GKEditButton1.tbb", "art_edit1", 100},
                {"GKEditButton2.tbb", "art_edit2", 100},         {"GKSelector1.tbb", "art_selector1", 200},
                {"GKSelector2.tbb", "art_selector2", 200},       {"GKScrollBar.tbb", "art_scroll_bar", 200},
                {"CloseButton.tbb", "art_close_button", 100},    {"SimControls.tbb", "art_sim_controls", 180},
                {"Background.tbb", "art_backdrop", 800},         {"Brackwen.tbb", "art_title", 800},
                {"Credits.tbb", "art_credits", 800}};
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.name);
    TBBitmapTable* table = TBBitmapTable::Open(s.name, TBTABLE_LOAD_ALL);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(MatchesGolden(GameArtSheet(*table, s.across), std::string("game/screens/golden/") + s.golden + ".png"));
    table->Remove();
  }
}

}  // namespace
