// The posted-event driver re-bases the pointer and the latest click onto the topmost visible
// overlay under them.
#include "game/shell/postevent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/world/facetbuffer.h"
#include "toolbox/tbevent.h"

namespace {

// Three overlays: A at (100, 50) 128 x 32, B above it at (150, 60) 100 x 100, and an invisible
// one over the whole screen on top of both.
class PostEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FacetBuffer::List().count, 0) << "a buffer was left behind";
    a = Overlay(100, 50, 128, 32);
    b = Overlay(150, 60, 100, 100);
    hidden = Overlay(0, 0, 800, 600);
    hidden->SetVisible(false);
  }
  // Positions are stored negated, so adding them turns a screen point into the overlay's own
  // frame. For example, A at (100, 50) reads screen (160, 70) as 60,20.
  static std::unique_ptr<FacetBuffer> Overlay(int x, int y, int w, int h) {
    auto buffer = std::make_unique<FacetBuffer>(w, h, TBColor{1, 1, 1, 255});
    buffer->presentX = -x;
    buffer->presentY = -y;
    return buffer;
  }
  // A null buffer stands for window coordinates. Any pointer this fixture did not make prints "?"
  // so that a stray result shows in the failure.
  std::string Name(const TBBuffer* buffer) const {
    if (buffer == nullptr) return "window";
    if (buffer == a.get()) return "A";
    if (buffer == b.get()) return "B";
    if (buffer == hidden.get()) return "hidden";
    if (buffer == &other) return "other";
    return "?";
  }
  std::string Where(int32_t x, int32_t y, const TBBuffer* buffer) const {
    return Name(buffer) + " " + std::to_string(x) + "," + std::to_string(y);
  }

  std::unique_ptr<FacetBuffer> a, b, hidden;
  // A plain TBBuffer is never picked as a target. It is only a frame that input can be given in.
  TBBuffer other{20, 20, TBPF_8888, false};  // not an overlay, placed at (700, 500)
  PostEvent driver;
  TBEventState state{};
};

struct PointerCase {
  const char* what;
  int32_t x, y;
  const char* from;  // "window", "A" or "other"
  const char* expected;
};

// The left and top edges are inside and the right and bottom edges are outside. A is 128 wide from
// x 100, so it holds columns 100 to 227, and 228 falls back to the window.
TEST_F(PostEventTest, APositionGoesToTheTopmostVisibleOverlayThatHoldsItLeftAndTopEdgesIn) {
  other.presentX = -700;
  other.presentY = -500;
  const PointerCase cases[] = {
      {"top-left corner of A", 100, 50, "window", "A 0,0"},
      {"A's last column, above B", 227, 55, "window", "A 127,5"},
      {"A's last row, left of B", 120, 81, "window", "A 20,31"},
      {"last pixel of B", 249, 159, "window", "B 99,99"},
      {"right edge of B", 250, 100, "window", "window 250,100"},
      {"bottom edge of B", 200, 160, "window", "window 200,160"},
      {"right edge of A", 228, 50, "window", "window 228,50"},
      {"bottom edge of A", 100, 82, "window", "window 100,82"},
      {"where B lies over A", 160, 70, "window", "B 10,10"},
      {"B's corner, also inside A", 150, 60, "window", "B 0,0"},
      {"under the invisible one only", 10, 10, "window", "window 10,10"},
      {"given in A's frame", 60, 15, "A", "B 10,5"},
      {"given in A's frame, over none", -90, -40, "A", "A -90,-40"},
      {"given in another buffer, over none", 5, 5, "other", "other 5,5"},
      {"given in another buffer, over A", -590, -440, "other", "A 10,10"},
  };
  for (const PointerCase& c : cases) {
    // A point given in a buffer's frame is first moved to the screen. A's 60,15 becomes 160,65,
    // which lies in B as 10,5. Other's -590,-440 becomes 110,60, which lies in A as 10,10.
    TBBuffer* from = std::string(c.from) == "A" ? a.get() : std::string(c.from) == "other" ? &other : nullptr;
    state.pending.pointerX = c.x;
    state.pending.pointerY = c.y;
    state.pending.pointerBuffer = from;
    // Notify rewrites the pending position and its buffer in place, so each case sets all three
    // fields again.
    driver.Notify(&state);
    EXPECT_EQ(Where(state.pending.pointerX, state.pending.pointerY, state.pending.pointerBuffer), c.expected) << c.what;
  }
}

// The click moves only while clickTime is nonzero. The pointer at 5,5 lies under no visible
// overlay, so it stays in the window either way.
TEST_F(PostEventTest, TheLatestClickIsReBasedOnlyWhileItIsSet) {
  state.pending.pointerX = 5;
  state.pending.pointerY = 5;
  state.pending.clickX = 120;
  state.pending.clickY = 60;
  state.pending.clickTime = 0;
  driver.Notify(&state);
  EXPECT_EQ(Where(state.pending.clickX, state.pending.clickY, state.pending.clickBuffer), "window 120,60") << "no click";
  state.pending.clickTime = 1234;
  driver.Notify(&state);
  EXPECT_EQ(Where(state.pending.clickX, state.pending.clickY, state.pending.clickBuffer), "A 20,10");
  EXPECT_EQ(Where(state.pending.pointerX, state.pending.pointerY, state.pending.pointerBuffer), "window 5,5");
}

TEST_F(PostEventTest, AnInvisibleOverlayGetsNoPositionAndAVisibleOneOnTopDoes) {
  state.pending.pointerX = 160;
  state.pending.pointerY = 70;
  hidden->SetVisible(true);
  driver.Notify(&state);
  EXPECT_EQ(Where(state.pending.pointerX, state.pending.pointerY, state.pending.pointerBuffer), "hidden 160,70");
  hidden->SetVisible(false);
  b->SetVisible(false);
  // Cleared so that the next call reads 160,70 as window coordinates and not in hidden's frame.
  state.pending.pointerBuffer = nullptr;
  driver.Notify(&state);
  EXPECT_EQ(Where(state.pending.pointerX, state.pending.pointerY, state.pending.pointerBuffer), "A 60,20");
}

TEST_F(PostEventTest, AnOverlayThatGoesAwayLeavesNoPositionInIt) {
  // This test uses the global TBEvents, which is what destroying B is expected to clear. Its
  // pending block is saved here and put back below.
  const TBEventBlock kept = TBEvents.pending;
  TBEvents.pending.pointerX = 160;
  TBEvents.pending.pointerY = 70;
  TBEvents.pending.pointerBuffer = nullptr;
  driver.Notify(&TBEvents);
  // Read before the reset, because b.get() is null afterwards.
  const bool taken = TBEvents.pending.pointerBuffer == b.get();
  // B took the pointer as 10,10. Its destruction should leave 160,70 in window coordinates again.
  b.reset();
  const std::string seen = Where(TBEvents.pending.pointerX, TBEvents.pending.pointerY, TBEvents.pending.pointerBuffer);
  // Restored before the checks, so the global state is back as it was even when an expectation
  // fails.
  TBEvents.pending = kept;
  EXPECT_TRUE(taken);
  EXPECT_EQ(seen, "window 160,70");
}

}  // namespace
