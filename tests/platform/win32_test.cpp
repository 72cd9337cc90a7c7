/*
 * Checks that the Win32 type layer unpacks mouse coordinates as signed 16-bit values and keeps
 * Windows' type sizes and colour packing.
 */
#include "platform/win32.h"

#include <gtest/gtest.h>

// Mouse messages carry signed 16-bit coordinates: a window edge at -1 must not read 65535.
TEST(Win32Types, SignedCoordinatesUnpackFromLParam) {
  struct Case { WORD x, y; int wantX, wantY; };
  for (const Case& c : {Case{10, 20, 10, 20}, Case{0xFFFF, 0xFFFE, -1, -2}, Case{0x8000, 0x7FFF, -32768, 32767}}) {
    const LPARAM lp = MAKELPARAM(c.x, c.y);
    EXPECT_EQ(GET_X_LPARAM(lp), c.wantX);
    EXPECT_EQ(GET_Y_LPARAM(lp), c.wantY);
  }
}

TEST(Win32Types, HandlesArePointerSizedAndLongStaysThirtyTwoBits) {
  EXPECT_EQ(sizeof(HWND), sizeof(void*));
  EXPECT_EQ(sizeof(WPARAM), sizeof(void*));
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(DWORD), 4u);
  // RGB puts red in the lowest byte, so 1, 2, 3 pack as 0x030201.
  EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
}
