/*
 * These tests check the system cursor and how it ties into mouse capture. Requests within a cycle
 * compete by priority and are remembered until an apply. Applying shows the winning shape, takes
 * one mouse capture and resets the priority. Hiding gives every capture back. Other tests load
 * records by id or name, apply a custom record, restore the cursor on WM_SETCURSOR, and convert
 * positions and clip rectangles between client and screen.
 */
#include "toolbox/tbcursor.h"

#include <gtest/gtest.h>

#include "input_fixture.h"
#include "platform/cursor.h"
#include "toolbox/tbmouse.h"

namespace {

class CursorTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    cursor = static_cast<TBWinXSysCursor*>(TBTheSysCursor);
    // Each test starts from a hidden cursor with no request pending, so its counts of captures and
    // priorities start fresh.
    cursor->Request(TBCURSOR_HIDDEN, TBCURSOR_APPLY_NOW);  // start hidden, without capture
    cursor->requested = 0;
  }
  void TearDown() override {
    // Hiding again on the way out releases any capture a test left behind.
    cursor->Request(TBCURSOR_HIDDEN, TBCURSOR_APPLY_NOW);
    InputTest::TearDown();
  }
  TBWinXSysCursor* cursor = nullptr;
};

}  // namespace

TEST_F(CursorTest, TheHigherRequestWinsAndAppliesOnce) {
  EXPECT_EQ(cursor->Request(TBCURSOR_QUERY, 0), 0);
  EXPECT_EQ(cursor->Request(TBCURSOR_WAIT, 10), 2);
  EXPECT_EQ(cursor->Request(TBCURSOR_ARROW, 5), 1);
  // Priority 10 for the wait cursor outranks 5 for the arrow, so the query reports the wait cursor
  // while nothing has been applied yet.
  EXPECT_EQ(cursor->Request(TBCURSOR_QUERY, 99), TBCURSOR_WAIT);  // nothing applied yet
  EXPECT_EQ(cursor->GetApplied(), 0);

  EXPECT_EQ(cursor->Request(TBCURSOR_REQUESTED, TBCURSOR_APPLY_NOW), 2);
  EXPECT_EQ(cursor->GetApplied(), TBCURSOR_WAIT);
  EXPECT_EQ(cursor->requestPriority, 0u);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
  // Capture(true) returns the new count, so 2 here means the apply already held one capture.
  EXPECT_EQ(TBTheMouse->Capture(true), 2);  // applying took one capture
  TBTheMouse->Capture(false);
  // Dropping back to one capture still leaves the main window capturing.
  EXPECT_EQ(GetCapture(), main->handle);

  // The same cursor again changes nothing and takes no second capture.
  EXPECT_EQ(cursor->Request(TBCURSOR_WAIT, TBCURSOR_APPLY_NOW), 2);
  // The count falls to 0, showing the repeated apply took no extra capture. The next line restores
  // it.
  EXPECT_EQ(TBTheMouse->Capture(false), 0);
  TBTheMouse->Capture(true);

  // A new frame's cycle: a low request now wins, as every apply resets the priority.
  EXPECT_EQ(cursor->Request(TBCURSOR_IBEAM, 1), 2);
  // Apply and then SetCursor split the single apply-now step in two.
  cursor->Apply();
  cursor->SetCursor();
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
  EXPECT_EQ(cursor->Request(TBCURSOR_QUERY, 0), TBCURSOR_IBEAM);

  // Hiding gives back every capture.
  cursor->Request(TBCURSOR_HIDDEN, TBCURSOR_APPLY_NOW);
  EXPECT_FALSE(TBTheMouse->IsCaptured());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(cursor->current.handle, nullptr);
}

TEST_F(CursorTest, IdsLoadTheirSystemCursors) {
  struct Case {
    int id;
    LPCSTR system;
  };
  // The bare 32649 matches IDC_HAND, which is that resource number. So an id outside the named
  // constants is passed to the system as is.
  const Case cases[] = {{TBCURSOR_ARROW, IDC_ARROW}, {TBCURSOR_CROSS, IDC_CROSS},       {TBCURSOR_SIZEWE, IDC_SIZEWE},
                        {TBCURSOR_NO, IDC_NO},       {TBCURSOR_HELP, IDC_HELP},         {32649, IDC_HAND},
                        {TBCURSOR_APPSTARTING, IDC_APPSTARTING}};
  for (const Case& c : cases) {
    TBCursorRecord record;
    record.Load(c.id);
    EXPECT_EQ(record.handle, LoadCursorA(nullptr, c.system)) << c.id;
    EXPECT_TRUE(record.loaded);
  }
  TBCursorRecord unknown;
  // An id the system has no cursor for, or a name that cannot be found, leaves the record
  // unloaded.
  unknown.Load(1234);
  EXPECT_FALSE(unknown.loaded);
  unknown.Load(nullptr, "NoSuchCursor");
  EXPECT_FALSE(unknown.loaded);
}

TEST_F(CursorTest, NoShapeShowsNoCursorAndCustomRecordsApply) {
  cursor->Request(TBCURSOR_NONE, TBCURSOR_APPLY_NOW);
  // The empty shape shows no cursor, yet the mouse capture is still held.
  EXPECT_EQ(GetCursor(), nullptr);
  EXPECT_TRUE(TBTheMouse->IsCaptured());

  TBCursorRecord cross;
  cross.Load(TBCURSOR_CROSS);
  EXPECT_EQ(cursor->SetCustom(&cross, 3), 1);
  EXPECT_EQ(cursor->SetCustom(&cross, 3), 2);
  TBCursorRecord empty;
  // A record that was never loaded is refused, and returns 0.
  EXPECT_EQ(cursor->SetCustom(&empty, 0), 0);
  cursor->Request(TBCURSOR_REQUESTED, TBCURSOR_APPLY_NOW);
  EXPECT_EQ(cursor->GetApplied(), TBCURSOR_CUSTOM);
  EXPECT_EQ(GetCursor(), cross.handle);

  // WM_SETCURSOR shows the applied cursor again.
  SetCursor(nullptr);
  // The message handler puts the applied custom cursor back after something else has cleared it.
  TBTheMouse->HandleMessage(main, WM_SETCURSOR, 0, 0);
  EXPECT_EQ(GetCursor(), cross.handle);
}

TEST_F(CursorTest, PositionShowAndClip) {
  ASSERT_TRUE(cursor->SetPosition(5, 6, main));
  POINT screen{5, 6};
  ClientToScreen(main->handle, &screen);
  int x = 0, y = 0;
  // With no window, the position comes back in screen coordinates. With main as the window, the
  // call below returns the client x of 5 that was set.
  ASSERT_TRUE(cursor->GetPosition(&x, &y, nullptr));
  EXPECT_EQ(x, screen.x);
  EXPECT_EQ(y, screen.y);
  ASSERT_TRUE(cursor->GetPosition(&x, nullptr, main));
  EXPECT_EQ(x, 5);

  int count = cursor->Show(false);
  // Show changes the display counter by one and returns its new value.
  EXPECT_EQ(cursor->Show(true), count + 1);

  const int rect[4] = {10, 20, 100, 50};
  // The array is x, y, width, height. The screen clip becomes right = 10 + 100 = 110 and bottom =
  // 20 + 50 = 70. Passing null then frees the cursor.
  ASSERT_TRUE(cursor->Clip(rect));
  RECT clip{};
  GetClipCursor(&clip);
  EXPECT_EQ(clip.left, 10);
  EXPECT_EQ(clip.top, 20);
  EXPECT_EQ(clip.right, 110);
  EXPECT_EQ(clip.bottom, 70);
  ASSERT_TRUE(cursor->Clip(nullptr));
}
