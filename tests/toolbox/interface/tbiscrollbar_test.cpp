#include "toolbox/interface/tbiscrollbar.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbtimer.h"
#include "tools/animwrite/animwrite.h"

namespace {

// A buddy that records what the bar asks of it.
class FakeBuddy : public TBHotspot, public TBIScrollBarBuddy {
 public:
  using TBHotspot::TBHotspot;
  void SetScrollValue(float v) override {
    sets.push_back(v);
    position = std::min(std::max(v, 0.0f), static_cast<float>(range));
  }
  float GetScrollValue() override { return position; }
  int32_t GetScrollRange() override { return range; }
  int32_t GetPageSize() override { return pageSize; }
  void Resize(int32_t dx, int32_t dy) override { resizes.emplace_back(dx, dy); }

  float position = 0;
  int32_t range = 0, pageSize = 0;
  std::vector<float> sets;
  std::vector<std::pair<int32_t, int32_t>> resizes;
};

class ScrollBarTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    // Vertical parts (tags 1-4) and horizontal ones (tags 5-8) of a 12 x 100 bar: arrows of three
    // frames (normal, hover, pressed), a thumb of two, a track of one.
    AnimwriteAnim anim;
    anim.width = 100;
    anim.height = 100;
    auto add = [&anim](int16_t x, int16_t y, uint16_t w, uint16_t h, int frames, uint16_t tag) {
      anim.tags.emplace_back(static_cast<uint16_t>(anim.records.size()), tag);
      for (int i = 0; i < frames; ++i) {
        AnimwriteRecord r{x, y, w, h, {}};
        animcmd::Box(r, 0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h), 0xFFFF, static_cast<uint16_t>(0x8000 | (tag * 0x1111 + i * 0x20)));
        anim.records.push_back(r);
      }
    };
    add(0, 0, 12, 12, 3, 1);
    add(0, 88, 12, 12, 3, 2);
    add(0, 12, 12, 20, 2, 3);
    add(0, 12, 12, 76, 1, 4);
    add(0, 0, 12, 12, 3, 5);
    add(88, 0, 12, 12, 3, 6);
    add(12, 0, 20, 12, 2, 7);
    add(12, 0, 76, 12, 1, 8);
    std::string error;
    ASSERT_TRUE(AnimwriteFile(anim, "bar.tba", 1005, error)) << error;
    ASSERT_TRUE(layout.SetBitmapSet("bar.tba"));
    TBInterfaceGroupCounter = layout.group = 100;
    TBTimer warm;  // the Toolbox clock's first reading is 0, which timers take for "not started"
    warm.Elapsed(0);
    PlatformAdvanceTestClock(5);
  }
  void TearDown() override {
    layout.Clear();
    InterfaceTest::TearDown();
  }
  // A bar at (x, 0) of 12 x 100 (vertical) or 100 x 12 (horizontal) with all four parts.
  TBIScrollBar* Make(uint32_t id, bool horizontal = false, int x = 0) {
    auto* b = new TBIScrollBar(&layout, TBITYPE_SCROLL_BAR, nullptr);
    b->id = id;
    b->group = layout.group;
    b->x = x;
    b->width = horizontal ? 100 : 12;
    b->height = horizontal ? 12 : 100;
    if (horizontal) b->SetFlags(b->barFlags | TBBAR_HORIZONTAL);
    for (int32_t part = 0; part < 4; ++part) b->SetPartSequence(part, static_cast<uint32_t>(part + (horizontal ? 5 : 1)));
    EXPECT_EQ(TBAddHotspot(b), 1);
    return b;
  }
  void Hold(int x, int y, bool press) {
    PressAt(x, y);
    if (!press) input.buttons[0] = TBBUTTON_DOWN;
    Frame();
  }
  TBInterface layout;
};

TEST_F(ScrollBarTest, ANewBarHasItsDefaultsAndAnEmptyBarWithEndStatesIsGone) {
  TBIScrollBar blank(&layout, TBITYPE_SCROLL_BAR, nullptr);
  EXPECT_EQ(blank.value, 0.0f);
  EXPECT_EQ(blank.minimum, 0);
  EXPECT_EQ(blank.maximum, 0);
  EXPECT_EQ(blank.step, 1);
  EXPECT_EQ(blank.repeatRate, 4);
  EXPECT_EQ(blank.barFlags, 0x0Au);
  EXPECT_EQ(blank.flags, 0x1001u | TBHS_BUTTON);
  EXPECT_EQ(blank.wheelAmount, 0x12340019u);
  EXPECT_EQ(blank.pressedPart, -1);
  EXPECT_EQ(blank.parts[2].lastDrawn, -1);

  TBIScrollBar* bar = Make(1);
  bar->flags |= TBHS_FOCUSABLE;
  bar->ModifyFlags(TBBAR_END_STATES, 1);
  TBSetFocusButton(1, false);
  Frame();
  EXPECT_FALSE(bar->flags & TBHS_FOCUSABLE);
  EXPECT_EQ(TBNextInOrder(100, 0), 0u);
  bar->Draw();
  for (int y = 0; y < 100; y += 5) EXPECT_EQ(screen->image.pixels[y * screen->image.pitch + 16], 0) << y;
  bar->SetRange(0, 10);
  Frame();
  EXPECT_TRUE(bar->flags & TBHS_FOCUSABLE);
  bar->Draw();
  EXPECT_NE(screen->image.pixels[50 * screen->image.pitch + 16], 0);
}

TEST_F(ScrollBarTest, IntegerBarsRoundHalfUpAndEveryBarClamps) {
  TBIScrollBar* bar = Make(1);
  bar->SetFlags(0);
  bar->SetRange(-10, 10);
  struct Case {
    float in, stored;
  };
  for (const Case& c : {Case{2.5f, 3.0f}, Case{-2.5f, -2.0f}, Case{2.4f, 2.0f}, Case{50.0f, 10.0f}, Case{-11.0f, -10.0f}}) {
    bar->SetValue(c.in);
    EXPECT_EQ(bar->value, c.stored) << c.in;
  }
  bar->SetFlags(TBBAR_FLOAT);
  bar->SetValue(2.5f);
  EXPECT_EQ(bar->value, 2.5f);
  // The relative position stays when the range changes from 0.
  bar->SetRange(0, 100);
  bar->SetValue(25.0f);
  bar->SetRange(0, 200);
  EXPECT_EQ(bar->value, 50.0f);
  EXPECT_EQ(bar->ScrollBy(-60), 50.0f);
  EXPECT_EQ(bar->value, 0.0f);
}

TEST_F(ScrollBarTest, OneWheelNotchAwayScrollsAQuarterPageBack) {
  TBIScrollBar* bar = Make(1);
  bar->SetRange(0, 100);
  bar->SetValue(50.0f);
  bar->SetPage(20);
  PointAt(5, 50, screen);
  input.wheel = 1;
  Frame();
  EXPECT_EQ(bar->value, 45.0f);
  bar->wheelAmount = 7;
  input.wheel = -2;
  Frame();
  EXPECT_EQ(bar->value, 59.0f);
  input.wheel = 1;  // outside: nothing
  PointAt(50, 50, screen);
  Frame();
  EXPECT_EQ(bar->value, 59.0f);
}

TEST_F(ScrollBarTest, AHeldArrowStepsAtThePressThenAfterTheDelayThenAtItsRate) {
  TBIScrollBar* bar = Make(1);
  for (int s = 0; s < 4; ++s) bar->sounds[s] = 20 + s;
  bar->SetRange(0, 100);
  Hold(5, 95, true);  // the increase arrow
  EXPECT_EQ(bar->value, 1.0f);
  EXPECT_EQ(TakePlayedSounds(), (std::vector<int>{22}));  // the press: sound state 2
  EXPECT_EQ(bar->pressedPart, TBBAR_INCREASE);
  EXPECT_EQ(TBGetCapture(), bar);
  std::vector<int> steps;
  float last = bar->value;
  for (int ms = 10; ms <= 1300; ms += 10) {
    PlatformAdvanceTestClock(10);
    Hold(5, 95, false);
    if (ms == 20) {
      EXPECT_EQ(bar->parts[TBBAR_INCREASE].currentFrame, 5u);  // the press animation's last frame
    }
    if (bar->value != last) steps.push_back(ms);
    last = bar->value;
  }
  // The animation takes two frames (to 20 ms), then 500 ms, then every 250 ms.
  EXPECT_EQ(steps, (std::vector<int>{520, 770, 1020, 1270}));
  EXPECT_EQ(TakePlayedSounds(), (std::vector<int>{22, 22, 22, 22}));  // each repeat
  input.buttons[0] = 0;
  Frame();
  EXPECT_EQ(bar->pressedPart, -1);
  // Released over the arrow: the release sound and its hover image, without the hover sound.
  EXPECT_EQ(bar->parts[TBBAR_INCREASE].currentFrame, 4u);
  Frame();
  EXPECT_EQ(TakePlayedSounds(), (std::vector<int>{23}));
  EXPECT_EQ(TBGetCapture(), nullptr);
  // A negative rate repeats never.
  bar->SetRepeatRate(-4);
  Hold(5, 95, true);
  const float pressed = bar->value;
  for (int i = 0; i < 100; ++i) {
    PlatformAdvanceTestClock(10);
    Hold(5, 95, false);
  }
  EXPECT_EQ(bar->value, pressed);
}

TEST_F(ScrollBarTest, TheTrackPagesTowardThePointerOrCentresTheThumb) {
  TBIScrollBar* bar = Make(1);
  bar->SetRange(0, 100);
  bar->SetPage(10);
  Hold(5, 80, true);  // below the thumb
  EXPECT_EQ(bar->value, 10.0f);
  for (int i = 0; i < 5; ++i) Hold(5, 80, false);
  EXPECT_EQ(bar->value, 10.0f);  // once per press
  input.buttons[0] = 0;
  Frame();
  Hold(5, 13, true);  // above it
  EXPECT_EQ(bar->value, 0.0f);
  input.buttons[0] = 0;
  Frame();
  bar->SetPage(0);
  // Track 12 .. 88, thumb 20 long: free length 56; centre under the pointer at 60.
  Hold(5, 60, true);
  EXPECT_EQ(bar->GetFreeLength(), 56);
  EXPECT_FLOAT_EQ(bar->value, (60.0f - 0 - 12 - 10) * 100.0f / 56.0f);
}

TEST_F(ScrollBarTest, ADraggedThumbSnapsBackOutsideAndFollowsInside) {
  TBIScrollBar* bar = Make(1);
  bar->SetRange(0, 56);
  Hold(5, 20, true);  // on the thumb at 12 .. 32
  EXPECT_EQ(bar->pressedPart, TBBAR_THUMB);
  EXPECT_EQ(bar->value, 0.0f);
  EXPECT_EQ(bar->parts[TBBAR_THUMB].currentFrame, 7u);
  Hold(5, 40, false);
  EXPECT_EQ(bar->value, 20.0f);
  Hold(60, 40, false);  // outside the bar: back to where the drag began
  EXPECT_EQ(bar->value, 0.0f);
  Hold(6, 30, false);
  EXPECT_EQ(bar->value, 10.0f);
  bar->ModifyFlags(TBBAR_SNAP_BACK, 0);
  Hold(60, 45, false);
  EXPECT_EQ(bar->value, 25.0f);
}

TEST_F(ScrollBarTest, KeysMoveTheValueOrBringThePointerOntoTheArrow) {
  TBIScrollBar* vertical = Make(1);
  TBIScrollBar* horizontal = Make(2, true, 40);
  mouse.frame = screen;
  for (TBIScrollBar* b : {vertical, horizontal}) {
    b->SetRange(0, 100);
    b->SetPage(30);
    b->SetStep(3);
  }
  struct Case {
    TBIScrollBar* bar;
    int32_t key;
    float from, to;
    int32_t answer;
    bool moved;
  };
  const Case cases[] = {
      {vertical, 130, 50, 0, -1, true},    {vertical, 131, 50, 100, -1, true},
      {vertical, 132, 50, 20, -1, true},   {vertical, 133, 50, 80, -1, true},
      {vertical, 136, 50, 50, -1, true},   {vertical, 139, 50, 50, -1, true},
      {vertical, 137, 50, 50, 0, false},   {horizontal, 137, 50, 50, -1, true},
      {horizontal, 138, 50, 50, -1, true}, {horizontal, 136, 50, 50, 0, false},
      {horizontal, 130, 50, 0, -1, false}, {horizontal, 65, 50, 50, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bar->id << " key " << c.key);
    c.bar->SetValue(c.from);
    PointAt(300, 150, screen);
    Update();
    mouse.moves.clear();
    TBEvents.current.keyCode = c.key;
    EXPECT_EQ(c.bar->HandleKey(1), c.answer);
    EXPECT_EQ(c.bar->value, c.to);
    EXPECT_EQ(!mouse.moves.empty(), c.moved);
  }
  // Already on the arrow: the answer stands, the pointer stays.
  PointAt(6, 94, screen);
  Update();
  TBEvents.current.keyCode = 139;
  mouse.moves.clear();
  EXPECT_EQ(vertical->HandleKey(1), 0);
  EXPECT_TRUE(mouse.moves.empty());
  EXPECT_EQ(mouse.moves.size(), 0u);
  // The step keys through the function by id.
  EXPECT_EQ(TBScrollBarHandleKey(1, 139, 0), 1);
  EXPECT_EQ(TBScrollBarHandleKey(1, 140, 0), 0);
  EXPECT_EQ(TBScrollBarHandleKey(99, 139, 0), -1);
}

TEST_F(ScrollBarTest, SwitchingTheAxisWorksOutEveryPartAgain) {
  TBIScrollBar* bar = Make(1);
  EXPECT_EQ(bar->parts[TBBAR_INCREASE].start, 88);
  EXPECT_EQ(bar->parts[TBBAR_TRACK].length, 76);
  bar->imageX = 3;
  bar->SetFlags(bar->barFlags | TBBAR_HORIZONTAL);
  EXPECT_EQ(bar->parts[TBBAR_INCREASE].start, 3);
  EXPECT_EQ(bar->parts[TBBAR_INCREASE].length, 12);
  EXPECT_EQ(bar->parts[TBBAR_THUMB].length, 12);
  EXPECT_EQ(bar->parts[TBBAR_TRACK].start, 3);
  // Without a track it spans what the arrows leave.
  bar->SetFlags(bar->barFlags & ~TBBAR_HORIZONTAL);
  bar->SetPartSequence(TBBAR_TRACK, 0);
  EXPECT_EQ(bar->parts[TBBAR_TRACK].start, 12);
  EXPECT_EQ(bar->parts[TBBAR_TRACK].length, 76);
  bar->Resize(0, 10);
  EXPECT_EQ(bar->parts[TBBAR_TRACK].length, 86);
  EXPECT_EQ(bar->SetPartSequence(4, 1), -1);
  EXPECT_EQ(bar->GetPartSequence(-1), -1);
  EXPECT_EQ(bar->GetPartSequence(2), 3);
  // A tag that names no sequence leaves the part at frame 0.
  bar->SetPartSequence(TBBAR_THUMB, 77);
  EXPECT_EQ(bar->parts[TBBAR_THUMB].frameCount, 0u);
}

TEST_F(ScrollBarTest, TheBuddyKeepsInStepAndTakesTheRoomOfAnEmptyBar) {
  FakeBuddy list(20, 0, 100, 100, 7, 100);
  TBAddHotspot(&list);
  list.range = 50;
  list.pageSize = 10;
  TBIScrollBar* bar = Make(1);
  bar->SetFlags(bar->barFlags | TBBAR_END_STATES | TBBAR_AUTO_HIDE);
  ProbeHotspot notABuddy(0, 0, 1, 1, 8, 100);
  TBAddHotspot(&notABuddy);
  EXPECT_EQ(bar->SetBuddy(8), -1);
  EXPECT_EQ(bar->buddy, nullptr);
  bar->buddyId = 7;
  Frame();  // looked up at the first pass
  EXPECT_EQ(bar->buddy, &list);
  EXPECT_EQ(list.bar, bar);
  EXPECT_EQ(bar->maximum, 50);
  EXPECT_EQ(bar->page, 10);
  // Attached while empty, the bar filled with the buddy's range and took its room.
  EXPECT_EQ(list.resizes, (std::vector<std::pair<int32_t, int32_t>>{{-12, 0}}));
  list.resizes.clear();
  // The bar moved: the buddy follows.
  bar->SetValue(20.0f);
  bar->SyncBuddy();
  EXPECT_EQ(list.sets, (std::vector<float>{20.0f}));
  EXPECT_EQ(list.lastValue, 20.0f);
  // The buddy moved: the bar follows.
  list.position = 35;
  bar->SyncBuddy();
  EXPECT_EQ(bar->value, 35.0f);
  EXPECT_EQ(list.sets.size(), 1u);
  // Its range drops to 0: the bar hides and gives its width; growing again takes it back.
  list.range = 0;
  bar->SyncBuddy();
  EXPECT_TRUE(bar->Empty());
  EXPECT_EQ(list.resizes, (std::vector<std::pair<int32_t, int32_t>>{{12, 0}}));
  list.range = 40;
  bar->SyncBuddy();
  EXPECT_EQ(list.resizes.back(), (std::pair<int32_t, int32_t>{-12, 0}));
  EXPECT_EQ(bar->SetBuddy(8), -1);
  EXPECT_EQ(bar->buddy, &list);
  EXPECT_EQ(bar->SetBuddy(0), 7);
  EXPECT_EQ(list.bar, nullptr);
  TBRemoveHotspots(7, 0);
  TBRemoveHotspots(8, 0);
}

TEST_F(ScrollBarTest, TheRecordRoundTripsAndANegativeRateLoads) {
  Build("bitmaps bar.tba\n"
        "widget 10 3 0 0 5 6 12 100 0 0 0 0 0 1 2 3 4 1000 0x3E 9 -6 -2 1 2 3 99\n",
        "bar.tbi");
  TBInterface loaded;
  ASSERT_EQ(LoadFile(loaded, "bar.tbi"), 200u);
  auto* bar = dynamic_cast<TBIScrollBar*>(TBFindButton(3));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->barFlags, 0x3Eu);
  EXPECT_EQ(bar->buddyId, 9u);
  EXPECT_EQ(bar->repeatRate, -6);
  EXPECT_EQ(bar->step, -2);
  EXPECT_EQ(bar->GetPartSequence(3), 99);
  EXPECT_EQ(bar->GetPartSequence(1), 2);
  TBFile out;
  ASSERT_TRUE(out.Open("again.tbi", "wb"));
  ASSERT_TRUE(loaded.Save(&out));
  out.Close();
  EXPECT_EQ(ReadBytes("bar.tbi"), ReadBytes("again.tbi"));
  EXPECT_EQ(ReadBytes("again.tbi").size(), 8u + 2 + 8 + 2 + 2 + 8 + 8 + 2 + 36 + 32);
  // The buddy id names nothing: the first pass leaves the bar alone.
  Frame();
  EXPECT_EQ(bar->buddy, nullptr);
  loaded.Clear();
}

// Bars at the minimum, the middle and the maximum, with end states hiding the arrows that cannot
// move the value, vertical on the left and horizontal on the right.
TEST_F(ScrollBarTest, BarsAtThreeValuesMatchTheGoldenPicture) {
  TBBuffer* canvas = MakeBuffer(160, 100);
  TBBuffer::MakeCurrent(canvas);
  const float values[3] = {0.0f, 50.0f, 100.0f};
  for (int i = 0; i < 3; ++i) {
    TBIScrollBar* v = Make(static_cast<uint32_t>(i + 1), false, 2 + 14 * i);
    TBIScrollBar* h = Make(static_cast<uint32_t>(i + 11), true, 50);
    h->y = 8 + 30 * i;
    for (TBIScrollBar* b : {v, h}) {
      b->buffer = canvas;
      b->SetFlags(b->barFlags | TBBAR_END_STATES);
      b->SetRange(0, 100);
      b->SetValue(values[i]);
    }
  }
  EXPECT_EQ(TBFindHotspot(1, 0)->width, 12);
  EXPECT_EQ(dynamic_cast<TBIScrollBar*>(TBFindButton(1))->visibleParts & 3u, 2u);
  EXPECT_EQ(dynamic_cast<TBIScrollBar*>(TBFindButton(2))->visibleParts & 3u, 3u);
  EXPECT_EQ(dynamic_cast<TBIScrollBar*>(TBFindButton(3))->visibleParts & 3u, 1u);
  EXPECT_EQ(TBDrawHotspots(0, 0), 6);
  ExpectGolden(*canvas, "scroll_bars");
}

// A bar that records the areas it has repainted below it before drawing.
class ErasingBar : public TBIScrollBar {
 public:
  using TBIScrollBar::TBIScrollBar;
  void RepaintBelow(const TBRect* rect, uint32_t group_) override {
    if (rect != nullptr) erased.push_back(*rect);
    TBIScrollBar::RepaintBelow(rect, group_);
  }
  std::vector<TBRect> erased;
};

// Part frames placed away from the bitmap set's origin: the bar's frame rectangle and the area
// erased below it span the parts themselves, 100 long, not the distance from 0 to their far end.
TEST_F(ScrollBarTest, FramesAwayFromTheOriginGiveTheBarItsTrueSize) {
  struct Case {
    bool horizontal;
    TBRect expected;
  } cases[] = {{true, TBRect{30, 5, 100, 12}}, {false, TBRect{30, 40, 12, 100}}};
  AnimwriteAnim anim;
  anim.width = 200;
  anim.height = 200;
  auto add = [&anim](int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t tag) {
    anim.tags.emplace_back(static_cast<uint16_t>(anim.records.size()), tag);
    AnimwriteRecord r{x, y, w, h, {}};
    animcmd::Box(r, 0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h), 0xFFFF, static_cast<uint16_t>(0x8000 | tag * 0x1111));
    anim.records.push_back(r);
  };
  add(30, 40, 12, 12, 1);  // vertical: (30, 40) to (42, 140)
  add(30, 128, 12, 12, 2);
  add(30, 52, 12, 20, 3);
  add(30, 52, 12, 76, 4);
  add(30, 5, 12, 12, 5);   // horizontal: (30, 5) to (130, 17)
  add(118, 5, 12, 12, 6);
  add(42, 5, 20, 12, 7);
  add(42, 5, 76, 12, 8);
  std::string error;
  ASSERT_TRUE(AnimwriteFile(anim, "shifted.tba", 1005, error)) << error;
  ASSERT_TRUE(layout.SetBitmapSet("shifted.tba"));
  uint32_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizontal ? "horizontal" : "vertical");
    auto* bar = new ErasingBar(&layout, TBITYPE_SCROLL_BAR, nullptr);
    bar->id = id++;
    bar->group = layout.group;
    if (c.horizontal) bar->SetFlags(bar->barFlags | TBBAR_HORIZONTAL);
    for (int32_t part = 0; part < 4; ++part) bar->SetPartSequence(part, static_cast<uint32_t>(part + (c.horizontal ? 5 : 1)));
    ASSERT_EQ(TBAddHotspot(bar), 1);
    TBRect frame{};
    ASSERT_TRUE(bar->GetFrameRect(0, &frame));
    EXPECT_EQ(frame.x, c.expected.x);
    EXPECT_EQ(frame.y, c.expected.y);
    EXPECT_EQ(frame.w, c.expected.w) << "expected the frame " << c.expected.w << " wide";
    EXPECT_EQ(frame.h, c.expected.h) << "expected the frame " << c.expected.h << " high";
    bar->x = frame.x;
    bar->y = frame.y;
    bar->width = frame.w;
    bar->height = frame.h;
    bar->SetRange(0, 10);
    bar->flags |= TBHS_ERASE;
    bar->Draw();
    ASSERT_FALSE(bar->erased.empty()) << "the bar erased nothing below it";
    const TBRect& area = bar->erased.back();
    EXPECT_EQ(area.x, c.expected.x);
    EXPECT_EQ(area.y, c.expected.y);
    EXPECT_EQ(area.w, c.expected.w) << "expected the erased area " << c.expected.w << " wide";
    EXPECT_EQ(area.h, c.expected.h) << "expected the erased area " << c.expected.h << " high";
  }
}

}  // namespace
