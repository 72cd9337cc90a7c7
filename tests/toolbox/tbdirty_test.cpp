#include "toolbox/tbdirty.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Box {
  int x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};

std::vector<Box> Boxes(const TBDirty& d) {
  std::vector<Box> out;
  for (const TBDirtyNode* n = d.first; n != nullptr; n = n->next) out.push_back(Box{n->x1, n->y1, n->x2, n->y2});
  return out;
}

std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}

}  // namespace

TEST(TBDirty, MergeAndTrimTable) {
  struct Add { int x, y, w, h; };
  struct Case {
    uint32_t options;
    std::vector<Add> adds;
    std::vector<Box> expected;
  } cases[] = {
      {9, {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},                       // 200 = 100 + 100
      {9, {{0, 0, 10, 10}, {20, 20, 10, 10}}, {{20, 20, 30, 30}, {0, 0, 10, 10}}},      // 900 > 220
      {9, {{0, 0, 10, 10}, {0, 0, 10, 11}}, {{0, 0, 10, 11}}},                          // 110 <= 210
      {0x10, {{0, 0, 10, 10}, {2, 5, 5, 10}}, {{2, 10, 7, 15}, {0, 0, 10, 10}}},        // cut at the bottom
      {0x10, {{0, 0, 10, 10}, {2, 5, 5, 10}, {2, 2, 5, 8}}, {{2, 10, 7, 15}, {0, 0, 10, 10}}},  // nothing left
      {0x10, {{0, 0, 10, 10}, {5, 2, 10, 5}}, {{10, 2, 15, 7}, {0, 0, 10, 10}}},        // cut at the side
      {0x10, {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{2, 2, 5, 5}, {0, 0, 10, 10}}},           // inside: kept
      {1, {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{10, 0, 20, 10}, {0, 0, 10, 10}}},        // neither option
      // A merge grows the new rectangle, which then meets the earlier ones once more.
      {9, {{0, 0, 10, 10}, {40, 0, 10, 10}, {20, 0, 10, 10}, {10, 0, 10, 10}, {30, 0, 10, 10}}, {{0, 0, 50, 10}}},
      // A merge with the last rectangle starts the scan again at the first, which the grown
      // rectangle now absorbs (400 <= 200 + 200 + 20, where 400 > 100 + 200 + 20 before) ...
      {9, {{0, 0, 10, 10}, {100, 100, 10, 10}, {0, 10, 20, 10}, {10, 0, 10, 10}},
       {{0, 0, 20, 20}, {100, 100, 110, 110}}},
      // ... unless the first is the one just before the last: then the scan ends.
      {9, {{0, 0, 10, 10}, {0, 10, 20, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}, {0, 10, 20, 20}}},
  };
  for (const Case& c : cases) {
    TBDirty d;
    d.options = c.options;
    for (const Add& a : c.adds) d.Add(a.x, a.y, a.w, a.h, nullptr);
    EXPECT_EQ(Boxes(d), c.expected) << "options " << c.options << ", " << c.adds.size() << " adds";
  }
}

TEST(TBDirty, DisabledClippedAndBoundingBox) {
  TBDirty d;
  d.options = 9 | TBDIRTY_DISABLED;
  d.Add(0, 0, 5, 5, nullptr);
  d.AddLine(0, 0, 5, 5, nullptr);
  EXPECT_EQ(d.first, nullptr);
  d.options = 9;
  const TBRect clip{100, 100, 10, 10};
  d.Add(0, 0, 5, 5, &clip);
  EXPECT_EQ(d.first, nullptr);
  d.Add(95, 105, 10, 10, &clip);
  EXPECT_EQ(Boxes(d), (std::vector<Box>{{100, 105, 105, 110}}));
  d.Add(200, 3, 1, 1, nullptr);
  EXPECT_EQ(d.x1, 100);
  EXPECT_EQ(d.y1, 3);
  EXPECT_EQ(d.x2, 201);
  EXPECT_EQ(d.y2, 110);
  d.Clear();
  EXPECT_EQ(d.first, nullptr);
  EXPECT_EQ(d.x2, 0);
}

TEST(TBDirty, AddLineBoxesAndSplits) {
  TBDirty d;
  d.options = 1;
  d.AddLine(0, 0, 100, 0, nullptr);
  EXPECT_EQ(Boxes(d), (std::vector<Box>{{0, -1, 101, 2}}));
  d.Clear();
  d.AddLine(5, 0, 5, 10, nullptr);  // steep: widened across x
  EXPECT_EQ(Boxes(d), (std::vector<Box>{{4, 0, 7, 11}}));
  d.Clear();
  d.AddLine(0, 0, 100, 100, nullptr);  // a long diagonal: two levels of three pieces
  EXPECT_EQ(Boxes(d).size(), 9u);
  int64_t covered = 0;
  for (const Box& b : Boxes(d)) covered += static_cast<int64_t>(b.x2 - b.x1) * (b.y2 - b.y1);
  EXPECT_LT(covered, 101 * 101 / 2);
  EXPECT_EQ(d.x1, 0);  // diagonals count as shallow: widened across y
  EXPECT_EQ(d.y1, -1);
  EXPECT_EQ(d.x2, 101);
}

TEST(TBDirty, MergeCloneMoveTo) {
  TBDirty a, b;
  a.options = b.options = 1;
  a.Add(0, 0, 2, 2, nullptr);
  a.Add(10, 10, 2, 2, nullptr);
  b.Merge(&a, nullptr);  // empty: copied node by node in order
  EXPECT_EQ(Boxes(b), Boxes(a));
  EXPECT_EQ(b.x2, a.x2);
  const TBRect clip{0, 0, 5, 5};
  b.Merge(&a, &clip);  // not empty: added one by one, clipped
  EXPECT_EQ(Boxes(b).size(), 3u);
  std::unique_ptr<TBDirty> c(a.Clone());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->options, 9u);
  EXPECT_EQ(Boxes(*c), Boxes(a));
  TBDirty e;
  c->MoveTo(&e);
  EXPECT_EQ(c->first, nullptr);
  EXPECT_EQ(Boxes(e), Boxes(a));
  e.MoveTo(&b);
  EXPECT_EQ(e.first, nullptr);
  EXPECT_EQ(Boxes(b).size(), 5u);
}

TEST(TBDirty, PoolGrowsAndComesBack) {
  const int32_t before = TBDirty::Init(0);
  EXPECT_EQ(TBDirty::Init(-1), 0);
  EXPECT_EQ(TBDirty::Init(10), before + 10);
  {
    TBDirty d;
    d.options = 1;
    for (int i = 0; i < 2000; ++i) d.Add(i * 3, 0, 1, 1, nullptr);
    EXPECT_GE(TBDirty::Init(0), 2000);
  }
  EXPECT_TRUE(TBDirty::Release());  // every node is back
  EXPECT_EQ(TBDirty::Init(0), 0);
}

// Flush presents every rectangle; with the outline option it draws outlines first and leaves the
// buffer's own list as it was.
TEST(TBDirty, FlushPresentsIntoTheParent) {
  TBBuffer parent(20, 20, TBPF_8, true), child(20, 20, TBPF_8, true);
  parent.Clear(0);
  child.Clear(3);
  child.SetParent(&parent);
  child.SetFlags(TBBUF_TRACK_DIRTY | TBBUF_FILLED);
  child.SetPixelValue(9);
  child.dirty->Add(2, 2, 4, 4, nullptr);
  child.dirty->options |= TBDIRTY_OUTLINE;
  child.FlushDirty(false);
  EXPECT_EQ(parent.image.pixels[2 * parent.image.pitch + 2], 9);
  EXPECT_EQ(parent.image.pixels[3 * parent.image.pitch + 3], 3);
  EXPECT_EQ(parent.image.pixels[1 * parent.image.pitch + 1], 0);
  EXPECT_EQ(child.dirty->options, 1u | 0x0C);
  EXPECT_NE(child.flags & TBBUF_FILLED, 0u);
  EXPECT_EQ(Boxes(*child.dirty).size(), 1u);  // the outline drew no new rectangles
  child.FlushDirty(true);
  EXPECT_EQ(child.dirty->first, nullptr);
}

TEST(TBDirty, CloneAndMergeIntoAnEmptyListCopyTheWholeBoundingBox) {
  TBDirty a;
  a.options = 1;
  a.Add(5, 7, 10, 3, nullptr);
  a.Add(30, 40, 12, 11, nullptr);
  ASSERT_EQ((Box{a.x1, a.y1, a.x2, a.y2}), (Box{5, 7, 42, 51}));
  std::unique_ptr<TBDirty> clone(a.Clone());
  ASSERT_NE(clone, nullptr);
  TBDirty merged;
  merged.Merge(&a, nullptr);
  for (const TBDirty* copy : {static_cast<const TBDirty*>(clone.get()), static_cast<const TBDirty*>(&merged)}) {
    EXPECT_EQ((Box{copy->x1, copy->y1, copy->x2, copy->y2}), (Box{5, 7, 42, 51}));
    EXPECT_EQ(Boxes(*copy), Boxes(a));
  }
}
