/*
 * Checks the cursor layer's answers. Each stock cursor id maps to one shared handle, while other
 * ids, names and a non-null module give none. SetCursor hands back the shape it replaces, and
 * ShowCursor moves a display counter by one each way. A set position is kept, and it is pulled
 * inside any clip rectangle, whose right and bottom edges are exclusive. The tests share the
 * cursor's process-wide state, so each sets the state it reads, and the clipping tests remove
 * their clip at the end.
 */
#include "platform/cursor.h"
#include "platform/sdl_bridge.h"

#include <gtest/gtest.h>

TEST(Cursor, StandardIdsGiveSharedHandles) {
  const LPCSTR ids[] = {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_UPARROW, IDC_SIZE, IDC_ICON,
                        IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,
                        IDC_APPSTARTING, IDC_HELP};
  for (LPCSTR id : ids) {
    HCURSOR cursor = LoadCursorA(nullptr, id);
    // The id is a small integer cast to a pointer, so printing it as an integer names the failing
    // case.
    EXPECT_NE(cursor, nullptr) << reinterpret_cast<uintptr_t>(id);
    EXPECT_EQ(LoadCursorA(nullptr, id), cursor);
  }
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_WAIT));
  // Only the stock cursors exist: an integer id outside the stock set, a string name and a
  // non-null module handle all give null.
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1234)), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, "Grab"), nullptr);  // no cursor resources
  EXPECT_EQ(LoadCursorA(reinterpret_cast<HINSTANCE>(0x400000), IDC_ARROW), nullptr);
}

TEST(Cursor, SetCursorReturnsThePreviousShape) {
  ASSERT_TRUE(PlatformInitVideo());
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  // The first call sets a known shape, whatever an earlier test left, so the next SetCursor has a
  // definite previous shape to return.
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(nullptr), wait);
  EXPECT_EQ(GetCursor(), nullptr);
}

TEST(Cursor, DisplayCounterCountsBothWays) {
  // ShowCursor returns the counter after its change, so showing once and subtracting one gives the
  // counter as it was; three hides then step it to start, start-1 and start-2, and two shows bring
  // it back to start.
  int start = ShowCursor(TRUE) - 1;
  EXPECT_EQ(ShowCursor(FALSE), start);
  EXPECT_EQ(ShowCursor(FALSE), start - 1);
  EXPECT_EQ(ShowCursor(FALSE), start - 2);
  EXPECT_EQ(ShowCursor(TRUE), start - 1);
  EXPECT_EQ(ShowCursor(TRUE), start);
}

TEST(Cursor, PositionIsKeptAndClipped) {
  ASSERT_TRUE(SetCursorPos(300, 200));
  POINT p{};
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(p.y, 200);

  // With right and bottom exclusive, this clip admits x from 10 to 109 and y from 20 to 69.
  RECT clip{10, 20, 110, 70};
  ASSERT_TRUE(ClipCursor(&clip));
  RECT got{};
  ASSERT_TRUE(GetClipCursor(&got));
  EXPECT_EQ(got.left, 10);
  EXPECT_EQ(got.bottom, 70);
  // (500, 5) lies past the right edge and above the top, so it is pulled to the last column
  // inside, 109, and to the top row, 20.
  SetCursorPos(500, 5);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 109);
  EXPECT_EQ(p.y, 20);

  // A null clip removes clipping, so the same request is now kept exactly as given.
  ASSERT_TRUE(ClipCursor(nullptr));
  SetCursorPos(500, 5);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 500);
  EXPECT_EQ(p.y, 5);
  EXPECT_FALSE(GetCursorPos(nullptr));

  // A position noted by the platform replaces the one last set through SetCursorPos.
  PlatformNoteCursorPos(42, 43);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 42);
  EXPECT_EQ(p.y, 43);
}

TEST(Cursor, APositionOutsideTheClipIsPulledInOnBothAxes) {
  const RECT clip{10, 20, 110, 70};  // x 10..109, y 20..69
  ASSERT_TRUE(ClipCursor(&clip));
  struct Case {
    int x, y, expectedX, expectedY;
  };
  // Each case is a requested point and where it must end up: inside points stay, points outside on
  // one or both axes move to the nearest edge inside, and the corners 10,20 and 109,69 are kept.
  const Case cases[] = {
      {50, 40, 50, 40},      {5, 40, 10, 40},     {110, 40, 109, 40},  {50, 19, 50, 20},   {50, 70, 50, 69},
      {-500, -500, 10, 20},  {500, 500, 109, 69}, {-500, 500, 10, 69}, {500, -500, 109, 20}, {10, 20, 10, 20},
      {109, 69, 109, 69},
  };
  for (const Case& c : cases) {
    SetCursorPos(c.x, c.y);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, c.expectedX) << c.x << ", " << c.y;
    EXPECT_EQ(p.y, c.expectedY) << c.x << ", " << c.y;
  }
  // The clip is removed so that later tests see an unclipped cursor.
  ASSERT_TRUE(ClipCursor(nullptr));
}
