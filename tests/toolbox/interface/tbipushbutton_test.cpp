#include "toolbox/interface/tbipushbutton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbtimer.h"

namespace {

class PushButtonTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    // Tag 1: frames 0-1; tag 2: frames 2-7; tag 3: frames 8-10.
    WriteButtonAnim("push.tba", 11, {{0, 1}, {2, 2}, {8, 3}});
    ASSERT_TRUE(layout.SetBitmapSet("push.tba"));
    TBInterfaceGroupCounter = layout.group = 100;
  }
  void TearDown() override {
    layout.Clear();
    InterfaceTest::TearDown();
  }
  // A push button of the style on sequence `tag`, at (x, 0, 20, 10), sounds 10 + state.
  TBIPushButton* Make(uint32_t id, uint32_t style, uint32_t tag, int x = 0) {
    auto* b = new TBIPushButton(&layout, TBITYPE_PUSH, nullptr);
    b->id = id;
    b->group = layout.group;
    b->x = x;
    b->width = 20;
    b->height = 10;
    b->sequenceTag = tag;
    b->TakeSequence(tag);
    for (int s = 0; s < 4; ++s) b->sounds[s] = 10 + s;
    b->SetStyle(style);
    EXPECT_EQ(TBAddHotspot(b), 1);
    return b;
  }
  void Press(int x, int y) {
    PressAt(x, y);
    Frame();
    input.buttons[0] = TBBUTTON_DOWN;
  }
  void Release() {
    input.buttons[0] = 0;
    Frame();
  }
  // A press and release, then frames until the buttons settle; the clicks counted by the hook.
  void Click(int x, int y) {
    Press(x, y);
    Release();
    for (int i = 0; i < 12; ++i) Frame();
  }
  TBInterface layout;
};

int gClicks = 0;
uint32_t CountClick(uint32_t, uint32_t result) {
  ++gClicks;
  return result;
}

TEST_F(PushButtonTest, AToggleFlipsOnEachPressAndThreeStatesCycle) {
  struct Case {
    uint32_t type;  // preset or 12 with a style
    uint32_t style;
    std::vector<int32_t> states;
    int clicks;  // a three-state button turns without a transition, so it reports no click
  };
  const Case cases[] = {
      {3, 0, {1, 0, 1, 0}, 4},
      {12, 0x05, {1, 2, 0, 1}, 0},
      {12, 0x04, {1, 2, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    TBHotspotResetForTests();
    auto* b = new TBIPushButton(&layout, c.type, nullptr);
    b->id = 5;
    b->group = layout.group;
    b->width = 20;
    b->height = 10;
    b->TakeSequence(2);
    if (c.type == 12) b->SetStyle(c.style);
    EXPECT_EQ(b->type, 12u);
    b->clickHook = CountClick;
    TBAddHotspot(b);
    gClicks = 0;
    std::vector<int32_t> seen;
    for (size_t i = 0; i < c.states.size(); ++i) {
      Click(5, 5);
      seen.push_back(b->GetState());
    }
    EXPECT_EQ(seen, c.states);
    EXPECT_EQ(gClicks, c.clicks);
    EXPECT_EQ(TBGetCapture(), nullptr);
    TBRemoveHotspots(5, 0);
    delete b;
  }
}

TEST_F(PushButtonTest, APlainButtonClicksOnlyWhenReleasedOverIt) {
  struct Case {
    const char* path;
    std::vector<std::pair<int, int>> held;  // where the pointer goes while the button is held
    int clicks;
  };
  const Case cases[] = {
      {"released over it", {}, 1},
      {"dragged off and released there", {{300, 100}}, 0},
      {"dragged off and back", {{300, 100}, {5, 5}}, 1},
  };
  TBIPushButton* b = Make(1, 0, 2);
  b->clickHook = CountClick;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    gClicks = 0;
    Press(5, 5);
    for (const auto& [x, y] : c.held) {
      PointAt(x, y, screen);
      Frame();
    }
    Release();
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_EQ(gClicks, c.clicks);
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(TBGetCapture(), nullptr);
  }
}

TEST_F(PushButtonTest, ARadioButtonResetsItsAdjacentRadioNeighbours) {
  TBIPushButton* a = Make(3, TBPUSH_RADIO, 1, 0);
  TBIPushButton* b = Make(2, TBPUSH_RADIO, 1, 30);
  TBIPushButton* c = Make(1, TBPUSH_RADIO, 1, 60);
  a->SetState(1);
  c->SetState(1);  // resets b and, through it, nothing further: b is a neighbour of both
  EXPECT_EQ(a->GetState(), 0);
  a->SetState(1);
  EXPECT_EQ(c->GetState(), 0);
  Click(35, 5);
  EXPECT_EQ(b->GetState(), 1);
  EXPECT_EQ(a->GetState(), 0);
  EXPECT_EQ(c->GetState(), 0);
  Click(35, 5);  // pressed again it stays down
  EXPECT_EQ(b->GetState(), 1);
  // A hotspot that is no radio button ends the walk.
  Make(7, TBPUSH_TOGGLE, 1, 100)->SetState(1);
  auto* far = new TBIPushButton(&layout, TBITYPE_PUSH, nullptr);
  far->id = 0;  // gets 8, the head of the group
  far->group = layout.group;
  far->SetStyle(TBPUSH_RADIO);
  TBAddHotspot(far);
  far->SetState(1);
  EXPECT_EQ(b->GetState(), 1);  // 7 stands between
  EXPECT_EQ(TBGetPushButtonState(7), 1);
}

TEST_F(PushButtonTest, StyleSetsTheAlwaysProcessedFlag) {
  TBIPushButton* b = Make(1, 0, 1);
  EXPECT_FALSE(b->flags & TBHS_ALWAYS);
  EXPECT_EQ(b->SetStyle(0x10), 0u);
  EXPECT_TRUE(b->flags & TBHS_ALWAYS);
  b->SetStyle(0x01);
  EXPECT_FALSE(b->flags & TBHS_ALWAYS);
  b->SetStyle(0x08);
  EXPECT_TRUE(b->flags & TBHS_ALWAYS);
  struct Case {
    uint32_t bits;
    int32_t mode;
    uint32_t after;
  };
  const Case cases[] = {{0x21, 1, 0x29}, {0x08, 0, 0x21}, {0x05, -1, 0x24}, {0xFF, 2, 0x24}, {0x24, -1, 0x00}};
  for (const Case& c : cases) {
    const uint32_t before = b->GetStyle();
    EXPECT_EQ(b->ModifyStyle(c.bits, c.mode), before);
    EXPECT_EQ(b->GetStyle(), c.after);
  }
  EXPECT_EQ(TBModifyPushButtonStyle(1, 0x10, 1), 0);
  EXPECT_EQ(TBGetPushButtonStyle(1), 0x10);
  EXPECT_EQ(TBSetPushButtonStyle(1, 0x2), 0x10);
  EXPECT_EQ(TBSetPushButtonState(1, 2), 0);
  EXPECT_EQ(TBGetPushButtonState(1), 2);
  ProbeHotspot plain(0, 0, 1, 1, 40, 100);
  TBAddHotspot(&plain);
  auto* user = new TBIUserButton(&layout, 0, nullptr);
  user->id = 41;
  user->group = 100;
  TBAddHotspot(user);
  for (uint32_t id : {40u, 41u, 99u}) {
    EXPECT_EQ(TBGetPushButtonState(id), -1);
    EXPECT_EQ(TBSetPushButtonState(id, 1), -1);
    EXPECT_EQ(TBGetPushButtonStyle(id), -1);
    EXPECT_EQ(TBSetPushButtonStyle(id, 1), -1);
    EXPECT_EQ(TBModifyPushButtonStyle(id, 1, 1), -1);
  }
  TBRemoveHotspots(40, 0);
}

TEST_F(PushButtonTest, UpdateFrameFollowsStateStyleHoverAndInside) {
  struct Case {
    uint32_t style, hover;
    int32_t state;
    bool inside;
    uint32_t current, expected;
  };
  // First frame 2, six frames (sequence tag 2).
  const Case cases[] = {
      {0x00, 0, 0, false, 5, 2},   // plain, up: the first frame
      {0x00, 0, 1, false, 2, 7},   // plain, down: the last
      {0x01, 8, 0, true, 2, 3},    // hover image of state 0
      {0x08, 8, 1, true, 2, 7},    // plain with hover images, down: one past, no hover
      {0x09, 8, 1, true, 2, 7},    // toggle with hover images, down and hovered
      {0x09, 0, 1, false, 2, 6},
      {0x04, 0, 2, false, 2, 6},   // three states: state 2 two frames before the end
      {0x0C, 8, 2, true, 2, 5},
      {0x01, 16, 1, false, 2, 3},  // moving toward state 1's frame, one step a call
      {0x01, 16, 1, false, 7, 7},  // arrived
      {0x01, 16, 0, false, 6, 5},  // moving back
      {0x01, 16, 0, false, 3, 2},  // the step from the loop's start lands on the state's frame
      {0x10, 0, 0, false, 4, 2},   // animated, up: the state's frame
      {0x11, 0, 1, false, 4, 5},   // animated, down: the frames cycle ...
      {0x11, 0, 1, false, 7, 3},   // ... back to the loop's start
      {0x14, 0, 2, false, 3, 7},   // three states animated: stepping down wraps to the top
      {0x14, 0, 2, false, 5, 4},
      {0x11, 16, 1, true, 6, 2},   // animated and moving: the first frame
  };
  TBIPushButton* b = Make(1, 0, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " hover " << c.hover << " state " << c.state << " from "
                                    << c.current);
    b->SetStyle(c.style);
    b->hoverMode = c.hover;
    b->startAtEnd = c.state;
    b->currentFrame = c.current;
    b->redraw = 0;
    EXPECT_EQ(b->UpdateFrame(c.inside), c.current);
    EXPECT_EQ(b->currentFrame, c.expected);
    EXPECT_EQ(b->redraw, c.expected != c.current ? 1u : 0u);
  }
  // No frames: the first frame.
  b->frameCount = 0;
  b->currentFrame = 9;
  b->UpdateFrame(true);
  EXPECT_EQ(b->currentFrame, 2u);
}

TEST_F(PushButtonTest, AutoRepeatClicksAfterTheDelayThenAtTheRate) {
  TBIPushButton* b = Make(1, TBPUSH_REPEAT, 1);
  b->clickHook = CountClick;
  gClicks = 0;
  // The Toolbox clock reads 0 at its very first reading, which a timer takes for "not started".
  TBTimer warm;
  warm.Elapsed(0);
  PlatformAdvanceTestClock(5);
  Press(5, 5);
  EXPECT_EQ(gClicks, 0);  // the press puts the button down; the repeats click
  std::vector<int> clicksAt;
  for (int ms = 10; ms <= 800; ms += 10) {
    PlatformAdvanceTestClock(10);
    const int before = gClicks;
    Frame();
    if (gClicks != before) clicksAt.push_back(ms);
  }
  EXPECT_EQ(clicksAt, (std::vector<int>{500, 600, 700, 800}));
  EXPECT_EQ(b->GetState(), 1);
  // Off the button: no more repeats.
  PointAt(300, 100, screen);
  const int before = gClicks;
  for (int i = 0; i < 30; ++i) {
    PlatformAdvanceTestClock(10);
    Frame();
  }
  EXPECT_EQ(gClicks, before);
}

TEST_F(PushButtonTest, StateChangesAndHoverPlayTheirSounds) {
  TBIPushButton* toggle = Make(1, TBPUSH_TOGGLE, 1);
  Press(5, 5);
  EXPECT_EQ(TakePlayedSounds(), (std::vector<int>{12}));  // down: sound state 2
  Release();
  for (int i = 0; i < 5; ++i) Frame();
  TakePlayedSounds();
  Press(5, 5);
  EXPECT_EQ(TakePlayedSounds(), (std::vector<int>{13}));  // back to 0: sound state 3
  Release();
  EXPECT_EQ(toggle->GetState(), 0);
  TBIPushButton* hover = Make(2, TBPUSH_HOVER | TBPUSH_TOGGLE, 2, 100);
  for (int i = 0; i < 5; ++i) Frame();
  TakePlayedSounds();
  input.buttons[0] = 0;
  PointAt(105, 5, screen);
  Frame();
  EXPECT_EQ(TakePlayedSounds(), (std::vector<int>{11}));  // hover: sound state 1
  EXPECT_EQ(hover->hoverMode, TBPUSH_HOVERING);
  EXPECT_EQ(hover->currentFrame, 3u);
}

TEST_F(PushButtonTest, TakeOverCarriesTheOtherButtonAndDestroysIt) {
  TBIPushButton* old = Make(6, 0x09, 2, 40);
  old->y = 7;
  old->imageX = -3;
  old->flags |= TBHS_FOCUSABLE;
  old->SetState(1);
  old->hoverMode = TBPUSH_MOVING;
  old->sounds[1] = 77;
  old->currentFrame = 4;
  auto* fresh = new TBIPushButton(&layout, 1, nullptr);
  EXPECT_FALSE(fresh->TakeOver(99));
  EXPECT_TRUE(fresh->TakeOver(6));
  EXPECT_EQ(TBFindButton(6), fresh);
  EXPECT_EQ(fresh->x, 40);
  EXPECT_EQ(fresh->y, 7);
  EXPECT_EQ(fresh->group, 100u);
  EXPECT_TRUE(fresh->flags & TBHS_FOCUSABLE);
  EXPECT_EQ(fresh->firstFrame, 2u);
  EXPECT_EQ(fresh->frameCount, 6u);
  EXPECT_EQ(fresh->currentFrame, 4u);
  EXPECT_EQ(fresh->imageX, -3);
  EXPECT_EQ(fresh->GetState(), 1);
  EXPECT_EQ(fresh->GetStyle(), 0x09u);
  EXPECT_EQ(fresh->hoverMode, TBPUSH_MOVING);
  EXPECT_EQ(fresh->sounds[1], 77);
  EXPECT_EQ(fresh->owner, &layout);
  // A plain button is no push button to take over.
  auto* user = new TBIUserButton(&layout, 0, nullptr);
  user->id = 9;
  user->group = 100;
  TBAddHotspot(user);
  TBIPushButton other(&layout, 12, nullptr);
  EXPECT_FALSE(other.TakeOver(9));
}

TEST_F(PushButtonTest, TheRecordRoundTripsAndAPresetReadsNothingOfItsOwn) {
  Build("bitmaps push.tba\n"
        "widget 12 4 0x80 0 5 6 20 10 0 2 0 0 2 1 2 3 4 1000 0x2D\n"
        "widget 12 3 0 0 50 6 20 10 0 1 0 0 0 0 0 0 0 1234 0x01\n",
        "push.tbi");
  TBInterface loaded;
  ASSERT_EQ(LoadFile(loaded, "push.tbi"), 200u);
  TBIPushButton* b = TBFindPushButton(4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetStyle(), 0x2Du);
  EXPECT_EQ(b->GetState(), 2);
  EXPECT_TRUE(b->flags & TBHS_ALWAYS);
  EXPECT_EQ(TBFindPushButton(3)->GetStyle(), 0x01u);
  TBFile out;
  ASSERT_TRUE(out.Open("again.tbi", "wb"));
  ASSERT_TRUE(loaded.Save(&out));
  out.Close();
  std::vector<uint8_t> first = ReadBytes("push.tbi"), again = ReadBytes("again.tbi");
  // The version read is not kept: 1000 is written back.
  ASSERT_EQ(first.size(), again.size());
  EXPECT_EQ(first.size(), 8u + 2 + 9 + 2 + 2 + 8 + 2 * (8 + 2 + 36 + 8));
  loaded.Clear();

  // A preset consumes the button record alone.
  std::vector<uint8_t> bytes(36 + 8, 0);
  bytes[0] = 9;
  TBFile memory;
  memory.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb");
  TBIPushButton preset(&layout, 6, &memory);
  EXPECT_EQ(memory.Tell(), 36);
  EXPECT_EQ(preset.GetStyle(), 0x08u);
  EXPECT_EQ(preset.type, 12u);
  EXPECT_EQ(preset.id, 9u);
}

}  // namespace
