#include "toolbox/interface/tbibutton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbfile.h"

namespace {

// The record's fields as a layout holds them.
struct Record {
  uint32_t id = 1, flags = 0;
  int16_t cursor = 0, x = 0, y = 0;
  uint16_t width = 20, height = 10, order = 0, tag = 0;
  int16_t imageX = 0, imageY = 0, startAtEnd = 0;
  int16_t sounds[4] = {0, 0, 0, 0};

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(id, 4);
    put(flags, 4);
    for (int v : {static_cast<int>(cursor), static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                  static_cast<int>(height), static_cast<int>(order), static_cast<int>(tag), static_cast<int>(imageX),
                  static_cast<int>(imageY), static_cast<int>(startAtEnd), static_cast<int>(sounds[0]),
                  static_cast<int>(sounds[1]), static_cast<int>(sounds[2]), static_cast<int>(sounds[3])})
      put(static_cast<uint32_t>(v), 2);
    return b;
  }
};

class ButtonTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    // Tag 1: frames 0-2; tag 2: frame 3 alone; tag 5: 4-9; tag 3: frames 10-14; tag 4: 15-19.
    WriteButtonAnim("b.tba", 20, {{0, 1}, {3, 2}, {4, 5}, {10, 3}, {15, 4}});
    ASSERT_TRUE(layout.SetBitmapSet("b.tba"));
    TBInterfaceGroupCounter = layout.group = 100;
  }
  void TearDown() override {
    layout.Clear();
    InterfaceTest::TearDown();
  }
  // A button made from the record's bytes, added to the layout's group.
  TBIButton* Make(const Record& r) {
    std::vector<uint8_t> bytes = r.Bytes();
    TBFile file;
    EXPECT_TRUE(file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb"));
    auto* b = new TBIUserButton(&layout, 0, &file);
    EXPECT_FALSE(file.flags & TBFILE_END);
    EXPECT_TRUE(file.Eof() || file.Tell() == static_cast<int32_t>(TBIBUTTON_RECORD_BYTES));
    b->group = layout.group;
    EXPECT_EQ(TBAddHotspot(b), 1);
    return b;
  }
  uint32_t Pixel(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, screen->image.pixels + y * screen->image.pitch + x * 4, 4);
    return v;
  }
  TBInterface layout;
};

TEST_F(ButtonTest, TheRecordTakesItsSequenceAndStartsAtTheEndWhenAsked) {
  Record r;
  r.id = 7;
  r.flags = TBHS_FOCUSABLE;
  r.cursor = -7;
  r.x = -3;
  r.y = 4;
  r.width = 60000;
  r.tag = 3;
  r.startAtEnd = 1;
  r.sounds[2] = -1;
  TBIButton* b = Make(r);
  EXPECT_EQ(b->id, 7u);
  EXPECT_EQ(b->flags & ~TBHS_NEW, TBHS_FOCUSABLE | TBHS_BUTTON);
  EXPECT_EQ(b->cursor, -7);
  EXPECT_EQ(b->x, -3);
  EXPECT_EQ(b->width, 60000);
  EXPECT_EQ(b->firstFrame, 10u);
  EXPECT_EQ(b->frameCount, 5u);
  EXPECT_EQ(b->currentFrame, 14u);
  EXPECT_EQ(b->lastDrawn, -1);
  EXPECT_EQ(b->redraw, 1u);
  EXPECT_EQ(b->sounds[2], -1);

  // Without a file every field stays 0; the flag of a widget is always there.
  TBIUserButton blank(&layout, 3, nullptr);
  EXPECT_EQ(blank.id, 0u);
  EXPECT_EQ(blank.type, 3u);
  EXPECT_EQ(blank.flags, TBHS_BUTTON);
  EXPECT_EQ(blank.frameCount, 0u);
  // Without a bitmap set the sequence is empty.
  Record tagged;
  tagged.tag = 3;
  std::vector<uint8_t> bytes = tagged.Bytes();
  TBFile file;
  file.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), "rb");
  TBIUserButton orphan(nullptr, 0, &file);
  EXPECT_EQ(orphan.frameCount, 0u);
  EXPECT_EQ(orphan.sequenceTag, 3u);
}

TEST_F(ButtonTest, APressStepsASequenceOfTwoOrMoreFramesAndWraps) {
  Record one;
  one.tag = 2;
  TBIButton* single = Make(one);
  Record three;
  three.id = 2;
  three.tag = 1;
  three.x = 100;
  TBIButton* cycling = Make(three);
  for (int press = 0; press < 4; ++press) {
    PressAt(5, 5);
    Frame();
    PressAt(105, 5);
    Frame();
  }
  EXPECT_EQ(single->currentFrame, 3u);
  EXPECT_EQ(cycling->currentFrame, 1u);  // 0 -> 1 -> 2 -> 0 -> 1
  // No press, no step; the event says clicked and handled only for a press inside.
  input.buttons[0] = 0;
  Update();
  EXPECT_EQ(cycling->HandleEvent(TBEV_INSIDE), TBEV_INSIDE);
  PressAt(0, 0);
  Update();
  EXPECT_EQ(cycling->HandleEvent(TBEV_NOTIFY), TBEV_NOTIFY);
  EXPECT_EQ(cycling->HandleEvent(TBEV_INSIDE), TBEV_INSIDE | TBEV_HANDLED | TBEV_CLICKED);
  EXPECT_EQ(cycling->currentFrame, 2u);
  EXPECT_EQ(cycling->redraw, 1u);
}

TEST_F(ButtonTest, SoundsComeFromTheWidgetTheLayoutOrTheToolbox) {
  struct Case {
    int16_t own;
    int32_t layoutSound, toolbox;
    int32_t state, expected;
  };
  const Case cases[] = {
      {0, 0, -1, 2, 0},    {0, 0, 3003, 2, 3003}, {0, 55, 3003, 2, 55}, {9, 55, 3003, 2, 9},
      {-1, 55, 3003, 2, 0}, {0, -1, 3003, 2, 0},   {9, 9, 9, 4, 0},      {9, 9, 9, -1, 0},
  };
  Record r;
  TBIButton* b = Make(r);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.own << " " << c.layoutSound << " " << c.toolbox << " state " << c.state);
    for (int s = 0; s < 4; ++s) {
      b->sounds[s] = s == 2 ? c.own : 0;
      layout.defaultSounds[s] = s == 2 ? c.layoutSound : 0;
      TBDefaultButtonSounds[s] = s == 2 ? c.toolbox : 0;
    }
    EXPECT_EQ(b->GetSound(c.state), c.expected);
  }
}

TEST_F(ButtonTest, MoveKeepsThePaintedImageUnlessToldToMoveIt) {
  Record r;
  r.tag = 1;
  r.x = 10;
  r.y = 10;
  r.imageX = 2;
  TBIButton* b = Make(r);
  b->Move(5, 0, false);
  EXPECT_EQ(b->x, 15);
  EXPECT_EQ(b->imageX, -3);
  TBRect bounds{};
  ASSERT_TRUE(b->GetBounds(&bounds));
  EXPECT_EQ(bounds.x, 12);  // frame 0 lies at 0: the image stays at 10 + 2
  b->Move(5, -4, true);
  EXPECT_EQ(b->x, 20);
  EXPECT_EQ(b->y, 6);
  EXPECT_EQ(b->imageX, -3);
  ASSERT_TRUE(b->GetBounds(&bounds));
  EXPECT_EQ(bounds.x, 17);
  EXPECT_EQ(bounds.y, 6);
  b->Resize(3, -2);
  EXPECT_EQ(b->width, 23);
  EXPECT_EQ(b->height, 8);
  // Drawn, the frame lands at the image position.
  b->Draw();
  EXPECT_NE(Pixel(17, 6), 0u);
  EXPECT_EQ(Pixel(16, 6), 0u);
  EXPECT_EQ(b->lastDrawn, 0);
}

TEST_F(ButtonTest, APressAndReleaseWithoutMovingNeitherDragsNorClicksUntilBothButtonsAreUp) {
  Record r;
  r.x = 10;
  r.y = 10;
  TBIButton* handle = Make(r);
  Record other;
  other.id = 2;
  other.x = 100;
  TBIButton* mate = Make(other);
  TBProcessHotspots(0);
  mate->redraw = 0;
  PressAt(15, 15);
  Update();
  EXPECT_EQ(handle->HandleMouse(TBEV_INSIDE), TBEV_HANDLED);
  EXPECT_EQ(TBGetCapture(), handle);
  input.buttons[0] = TBBUTTON_DOWN;  // held from now on (the update adds the held bit)
  input.buttons[1] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
  Update();
  EXPECT_EQ(handle->HandleMouse(TBEV_INSIDE), TBEV_HANDLED);
  input.buttons[0] = 0;
  Update();
  EXPECT_EQ(handle->HandleMouse(TBEV_INSIDE), TBEV_HANDLED);  // the right button is still down
  input.buttons[1] = 0;
  Update();
  EXPECT_EQ(handle->HandleMouse(TBEV_INSIDE), TBEV_CLICKED);
  EXPECT_EQ(TBGetCapture(), nullptr);
  EXPECT_EQ(handle->x, 10);
  EXPECT_EQ(mate->x, 100);
  EXPECT_EQ(mate->redraw, 0u);

  // Pressed and held, the pointer drags the whole layout.
  PressAt(15, 15);
  Update();
  handle->HandleMouse(TBEV_INSIDE);
  input.buttons[0] = TBBUTTON_DOWN;
  PointAt(20, 12, screen);
  Update();
  EXPECT_EQ(handle->HandleMouse(TBEV_NOTIFY), TBEV_HANDLED);
  EXPECT_EQ(handle->x, 15);
  EXPECT_EQ(handle->y, 7);
  EXPECT_EQ(mate->x, 105);
  EXPECT_EQ(mate->imageX, 0);
  EXPECT_EQ(mate->redraw, 1u);
  PointAt(21, 12, screen);
  Update();
  handle->HandleMouse(TBEV_NOTIFY);
  EXPECT_EQ(mate->x, 106);
  // Another widget holding the capture keeps this one out; no press inside, no capture.
  EXPECT_EQ(mate->HandleMouse(TBEV_INSIDE), 0u);
  input.buttons[0] = 0;
  Update();
  handle->HandleMouse(TBEV_NOTIFY);
  EXPECT_EQ(mate->HandleMouse(TBEV_NOTIFY), 0u);
  EXPECT_EQ(TBGetCapture(), nullptr);
}

TEST_F(ButtonTest, DrawingSkipsHiddenAndDrawsDisabledInTheBuffersDisabledMode) {
  Record r;
  r.tag = 1;
  TBIButton* b = Make(r);
  b->flags |= TBHS_HIDDEN;
  b->Draw();
  EXPECT_EQ(Pixel(5, 5), 0u);
  b->flags &= ~TBHS_HIDDEN;
  auto painted = [this] {
    int n = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) n += Pixel(x, y) != 0;
    return n;
  };
  // The disabled look is the buffer's checker mode, set for the draw and restored after it.
  b->flags |= TBHS_DISABLED;
  b->Draw();
  EXPECT_FALSE(screen->flags & TBBUF_CHECKER);
  const int disabled = painted();
  EXPECT_GT(disabled, 0);
  EXPECT_LT(disabled, 200);
  screen->Clear(0);
  b->flags &= ~TBHS_DISABLED;
  screen->flags |= TBBUF_CHECKER;
  b->Draw();
  EXPECT_TRUE(screen->flags & TBBUF_CHECKER);
  EXPECT_EQ(painted(), 200);
  screen->flags &= ~TBBUF_CHECKER;
  // Frame 0 of sequence 0 is not drawn at all.
  Record untagged;
  untagged.id = 2;
  untagged.x = 100;
  TBIButton* u = Make(untagged);
  u->Draw();
  EXPECT_EQ(u->lastDrawn, -1);
}

TEST_F(ButtonTest, EraseRepaintsWhatLiesBelowWithinTheOldFrame) {
  // The layout's background under the button; an older layout's hotspot under it too.
  Record back;
  back.id = 1;
  back.width = 100;
  back.height = 50;
  TBIButton* background = Make(back);
  static int backgroundDraws;
  static TBRect clipSeen;
  backgroundDraws = 0;
  background->drawHook = [](TBHotspot* h) {
    ++backgroundDraws;
    clipSeen = h->buffer->clip;
  };
  ProbeHotspot older(0, 0, 100, 50, 3, 50);
  TBAddHotspot(&older);

  Record r;
  r.id = 2;
  r.tag = 1;
  r.x = 10;
  r.y = 5;
  r.flags = TBHS_ERASE;
  TBIButton* b = Make(r);
  const TBRect fullClip = screen->clip;
  b->Draw();  // nothing drawn before: no erase
  EXPECT_EQ(backgroundDraws, 0);
  b->currentFrame = 1;
  b->Draw();
  EXPECT_EQ(backgroundDraws, 1);
  // The erase covered frame 0 where it was drawn: (10 + 0, 5 + 0, 20, 10).
  EXPECT_EQ(clipSeen.x, 10);
  EXPECT_EQ(clipSeen.y, 5);
  EXPECT_EQ(clipSeen.w, 20);
  EXPECT_EQ(clipSeen.h, 10);
  EXPECT_EQ(older.draws, 0);  // another group
  EXPECT_EQ(screen->clip.w, fullClip.w);
  EXPECT_EQ(TBBuffer::Current(), screen);
  // Outside the buffer's clip nothing is repainted.
  TBRect away{400, 400, 5, 5};
  b->RepaintBelow(&away, 50);
  EXPECT_EQ(backgroundDraws, 1);
  // Another group when named; every group for a null rectangle (the button's own).
  TBRect part{12, 6, 2, 2};
  b->RepaintBelow(&part, 50);
  EXPECT_EQ(backgroundDraws, 2);
  EXPECT_EQ(older.draws, 1);
  EXPECT_EQ(clipSeen.w, 2);
  b->RepaintBelow(nullptr, 0);
  EXPECT_EQ(backgroundDraws, 3);
  EXPECT_EQ(older.draws, 2);
  // Nothing above the button is repainted.
  EXPECT_EQ(b->lastDrawn, 1);
  TBRemoveHotspots(3, 0);
}

TEST_F(ButtonTest, FunctionsByIdReachOnlyButtons) {
  Record r;
  r.id = 4;
  r.tag = 1;
  TBIButton* b = Make(r);
  ProbeHotspot plain(0, 0, 5, 5, 9, 100);
  TBAddHotspot(&plain);
  EXPECT_EQ(TBFindButton(4), b);
  EXPECT_EQ(TBFindButton(9), nullptr);
  EXPECT_EQ(TBFindButton(0), nullptr);
  EXPECT_EQ(TBGetHotspotInterface(4, 0), &layout);
  EXPECT_EQ(TBGetHotspotInterface(9, 0), &layout);  // the first button of its group
  EXPECT_EQ(TBSetButtonSequence(9, 3), -1);
  b->redraw = 0;
  EXPECT_EQ(TBSetButtonSequence(4, 1), 1);  // unchanged
  EXPECT_EQ(b->redraw, 0u);
  EXPECT_EQ(TBSetButtonSequence(4, 4), 1);
  EXPECT_EQ(b->firstFrame, 15u);
  EXPECT_EQ(b->frameCount, 5u);
  EXPECT_EQ(b->currentFrame, 15u);
  EXPECT_EQ(b->redraw, 1u);
  // A start frame takes the frame's tag and counts up to the next tagged frame.
  EXPECT_EQ(TBSetButtonStartFrame(4, 11), 15);
  EXPECT_EQ(b->sequenceTag, 0u);
  EXPECT_EQ(b->frameCount, 4u);
  EXPECT_EQ(TBSetButtonStartFrame(4, 10), 11);
  EXPECT_EQ(b->sequenceTag, 3u);
  EXPECT_EQ(b->frameCount, 5u);
  EXPECT_EQ(TBSetButtonStartFrame(4, 19), 10);
  EXPECT_EQ(b->frameCount, 1u);
  EXPECT_EQ(TBSetButtonStartFrame(5, 1), -1);
  EXPECT_EQ(TBGetEditText(4), nullptr);
  EXPECT_FALSE(TBSetEditText(4, "x", 5));
  TBRemoveHotspots(9, 0);
}

}  // namespace
