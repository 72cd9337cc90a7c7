// The credits on the engine, as the player sees them: over a bright screen the credit window comes
// up from nothing to its page over the fade-in's 1500 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "game/screens/credits.h"
#include "game/screens/frontend_fixture.h"
#include "game/screens/globals.h"
#include "game/world/camera.h"
#include "game/world/facetbuffer.h"
#include "game/world/overlay_fixture.h"
#include "game/world/scene.h"
#include "game/world/smallscene.h"
#include "picture.h"
#include "platform/gl_test_setup.h"
#include "platform/window.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbwindow.h"

namespace {

constexpr uint8_t kCreditsUnder[3] = {230, 215, 190};  // the screen under the credits

class CreditsPictureTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    ASSERT_TRUE(PrepareGLForTests());
    // The display the credits are laid out for.
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(MoveWindow(window->handle, 0, 0, 800, 600, FALSE));
    RECT client{};
    ASSERT_TRUE(GetClientRect(window->handle, &client));
    ASSERT_TRUE(MoveWindow(window->handle, 0, 0, 1600 - (client.right - client.left), 1200 - (client.bottom - client.top),
                           FALSE));
    ASSERT_TRUE(GetClientRect(window->handle, &client));
    ASSERT_EQ(client.right - client.left, 800);
    ASSERT_EQ(client.bottom - client.top, 600);
    ASSERT_TRUE(facet.Start());
    new SmallScene;
    ASSERT_EQ(CurrentScene->camera->Width(), 800);
    WriteMember("Credits.tbi");
    // The title screen under the credits: one opaque bright picture over the whole display.
    under = std::make_unique<FacetBuffer>(800, 600, TBPF_8888, true);
    ASSERT_TRUE(under->CreateTextures(256, 256));
    for (int32_t y = 0; y < 600; ++y) {
      uint8_t* p = under->image.pixels + static_cast<size_t>(y) * under->image.pitch;
      for (int32_t x = 0; x < 800; ++x, p += 4) {
        p[0] = kCreditsUnder[0];
        p[1] = kCreditsUnder[1];
        p[2] = kCreditsUnder[2];
        p[3] = 255;
      }
    }
  }
  void TearDown() override {
    under.reset();
    delete CurrentScene;
    CurrentScene = nullptr;
    StopTestEngine(facet);
    FrontEndTest::TearDown();
  }

  OverlayFacet facet;
  std::unique_ptr<FacetBuffer> under;
};

// One moment of the fade: the window's opacity and how far each of its pixels stands from the page
// drawn at that opacity over the screen under it.
struct CreditsMoment {
  uint32_t ms = 0;
  float alpha = 0.0f;
  int worst = 0;  // the largest channel difference from page x alpha + under x (1 - alpha)
  int inked = 0;  // pixels of the window that differ from the screen under it by more than 40
  int area = 0;   // pixels of the window on the display
  Picture shot;
};

CreditsMoment CreditsLookAt(const Credits& credits, uint32_t ms) {
  CreditsMoment m;
  m.ms = ms;
  m.alpha = credits.buffer->alpha;
  CurrentScene->Render();
  m.shot = DevicePicture();
  const TBRect w = credits.window;
  const TBImageRecord& page = credits.sheet->image;
  // The part of the window on the display.
  const int32_t left = w.x - credits.buffer->presentX, top = w.y - credits.buffer->presentY;
  const int32_t x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int32_t x1 = std::min(w.w, m.shot.width - left), y1 = std::min(w.h, m.shot.height - top);
  m.area = std::max(0, x1 - x0) * std::max(0, y1 - y0);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const uint8_t* p = page.pixels + static_cast<size_t>(y) * page.pitch + static_cast<size_t>(x) * 4;
      const uint32_t seen = m.shot.At(left + x, top + y);
      const int shown[3] = {static_cast<int>(seen >> 16 & 0xFF), static_cast<int>(seen >> 8 & 0xFF),
                            static_cast<int>(seen & 0xFF)};
      bool differs = false;
      for (int i = 0; i < 3; ++i) {
        const float expected = p[i] * m.alpha + kCreditsUnder[i] * (1.0f - m.alpha);
        m.worst = std::max(m.worst, static_cast<int>(std::abs(shown[i] - expected) + 0.5f));
        differs |= std::abs(shown[i] - kCreditsUnder[i]) > 40;
      }
      m.inked += differs;
    }
  }
  return m;
}

TEST_F(CreditsPictureTest, TheWindowComesUpFromTheScreenUnderItToItsPageOverTheFadeIn) {
  std::vector<CreditsMoment> moments;
  uint32_t start = 0;
  bool first = true;
  std::function<void()> look = [&] {
    Credits* credits = OpenCredits();
    if (credits == nullptr || credits->sheet == nullptr) return;
    if (first) start = TBSystem::GetTime();
    const uint32_t t = TBSystem::GetTime() - start;
    const bool half = moments.size() == 1 && t >= Credits::kFadeInMs / 2;
    if (first || half || t >= Credits::kFadeInMs + 100) moments.push_back(CreditsLookAt(*credits, t));
    first = false;
    if (moments.size() < 3)
      When("Credits.tbi", look);
    else
      ClickWhen("Credits.tbi", CREDITS_WINDOW);
  };
  When("Credits.tbi", look);
  RunCredits();
  ASSERT_EQ(moments.size(), 3u);
  const char* names[] = {"credits_fade_start.png", "credits_fade_half.png", "credits_fade_done.png"};
  for (size_t i = 0; i < moments.size(); ++i) WritePng(PictureOutputPath(names[i]), moments[i].shot);
  const CreditsMoment& start0 = moments[0];
  const CreditsMoment& half = moments[1];
  const CreditsMoment& done = moments[2];
  EXPECT_LT(start0.alpha, 0.05f) << "at " << start0.ms << " ms";
  EXPECT_NEAR(half.alpha, 0.5f, 0.05f) << "at " << half.ms << " ms";
  EXPECT_EQ(done.alpha, 1.0f) << "at " << done.ms << " ms";
  for (const CreditsMoment* m : {&start0, &half, &done})
    EXPECT_LE(m->worst, 3) << "at " << m->ms << " ms the window is not its page at opacity " << m->alpha;
  // What the player sees: nothing of the page at first, all of it at the end.
  EXPECT_LT(start0.inked, done.inked / 20) << "the page shows from the first frame";
  EXPECT_GT(done.inked, done.area / 2) << "the page's dark ground covers the window";
}

}  // namespace
