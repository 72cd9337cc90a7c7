#include "toolbox/tbpalette.h"

#include <gtest/gtest.h>

TEST(TBPalette, RemapFollowsFormatAndColours) {
  TBPalette p;
  EXPECT_EQ(p.format, TBPF_565);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.remap) % 512, 0u);
  const TBColor colours[2] = {{255, 255, 255, 0}, {255, 0, 0, 0}};
  p.SetColors(colours, 3, 2);
  EXPECT_EQ(p.remap[3], 0xFFFF);
  EXPECT_EQ(p.remap[4], 0xF800);
  EXPECT_EQ(p.remap[0], 0);
  p.BuildRemap(TBPF_555);
  EXPECT_EQ(p.format, TBPF_555);
  EXPECT_EQ(p.remap[4], 0xFC00);
  p.BuildRemap(TBPF_8888);  // not a 16-bit format: unchanged
  EXPECT_EQ(p.format, TBPF_555);
  EXPECT_EQ(p.remap[4], 0xFC00);

  TBPalette q(p);
  EXPECT_TRUE(q.Equals(p));
  EXPECT_EQ(q.format, TBPF_555);
  EXPECT_EQ(q.remap[4], 0xFC00);
  EXPECT_NE(q.remap, p.remap);
  q.SetColors(nullptr, 0, 0);
  EXPECT_FALSE(q.Equals(p));
  EXPECT_EQ(q.colours[3].r, 0);
}

TEST(TBPalette, FindNearest) {
  TBPalette p;
  p.colours[5] = TBColor{100, 100, 100, 0};
  p.colours[9] = TBColor{100, 100, 100, 0};
  p.colours[2] = TBColor{255, 0, 0, 0};
  EXPECT_EQ(p.FindNearest(TBColor{101, 99, 100, 0}, 3, 10), 5);  // the lower of two equals
  EXPECT_EQ(p.FindNearest(TBColor{250, 10, 0, 0}, 0, 256), 2);
  EXPECT_EQ(p.FindNearest(TBColor{250, 10, 0, 0}, 0, 0), 0);
}
