#include "game/screens/gkart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// The walk starts at the last tile boundary at or before the clip's edge, never before the origin.
TEST(GameArtTest, TilingStartsAtTheTileThatReachesTheClip) {
  struct Case {
    int64_t origin, from, step, first;
  };
  const Case cases[] = {
      {10, 0, 6, 10},                            // clip starts before the row
      {10, 10, 6, 10},                           // at the row's start
      {10, 16, 6, 16},                           // on a tile boundary
      {10, 21, 6, 16},                           // inside a tile
      {-1000, 0, 7, -6},                         // row from far left: -1000 + 142 * 7
      {-2147483648LL, 3, 6, -2},                 // a row from the int32 limit
      {5, 6, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin << " " << c.from << " " << c.step);
    const int64_t first = GKFirstTile(c.origin, c.from, c.step);
    EXPECT_EQ(first, c.first);
    EXPECT_LE(first, std::max(c.origin, c.from));
    EXPECT_GT(first + c.step, c.from);
  }
}

}  // namespace
