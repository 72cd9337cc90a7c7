/*
 * Tests TBWinXBuffer, a buffer that shows its pixels in a platform window. TestWindow wraps a
 * plain popup window and reports its client rectangle, and At reads one window pixel back, so each
 * test draws into a buffer, presents a rectangle and checks what the window shows. The tests cover
 * the doubled scaled present, clipping to the buffer, each pixel format's colours, nested locks
 * that hold the window DC, and painting through a supplied context. Construction from a window
 * takes the window's size and the screen's format; failure paths report through a sink that
 * Capture redirects into g_reports.
 */
#include "toolbox/tbsysbuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"
#include "platform/gl_test_setup.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbwindow.h"

namespace {

// Hands every message to default handling, so the window draws nothing of its own over what the
// buffer shows.
LRESULT PlainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

// A window object over a platform window, as the system window object makes them.
struct TestWindow : TBWindow {
  // The class is registered once per process; if registration fails the flag stays false and the
  // next window tries again.
  TestWindow(int w, int h) {
    EXPECT_TRUE(PrepareGLForTests());
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "BufferTestWindow";
      registered = RegisterClassA(&wc) != 0;
    }
    handle = CreateWindowExA(0, "BufferTestWindow", "buffer", WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
  }
  ~TestWindow() override { DestroyWindow(handle); }
  // Reports the client area as (0, 0, right, bottom), and returns 0 for a missing window or output
  // array, or when the platform call fails.
  int GetClientRect(int out[4]) override {
    RECT r;
    if (handle == nullptr || out == nullptr || !::GetClientRect(handle, &r)) return 0;
    out[0] = out[1] = 0;
    out[2] = r.right;
    out[3] = r.bottom;
    return 1;
  }
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << c.r << "," << c.g << "," << c.b; }

// A failed read yields -1 in each channel, which cannot be mistaken for black.
Rgb At(const TestWindow& w, int x, int y) {
  BYTE px[4] = {};
  if (!PlatformReadWindowPicture(w.handle, x, y, 1, 1, px)) return Rgb{-1, -1, -1};
  return Rgb{px[0], px[1], px[2]};
}

// Holds the text of every report made while Capture is the sink; the test clears it before use.
std::vector<std::string> g_reports;
void Capture(TBReportKind, const char* text) { g_reports.push_back(text); }

void FillRect(TBBuffer& b, const TBRect& r, TBColor c) {
  b.SetColor(c);
  b.SetFlags(TBBUF_FILLED);
  b.Fill(r);
}

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255};

}  // namespace

TEST(TBWinXBuffer, DoubledPresentLandsAtTheDoubledPlaceAndSize) {
  TestWindow window(1280, 960);
  ASSERT_NE(window.handle, nullptr);
  TBWinXBuffer b(640, 480, TBPF_8888, true);
  ASSERT_NE(b.image.pixels, nullptr);
  b.SetWindow(&window);
  b.ClearColor(TBColor{0, 0, 255, 255});
  FillRect(b, TBRect{10, 10, 50, 50}, TBColor{255, 0, 0, 255});
  FillRect(b, TBRect{60, 10, 50, 50}, TBColor{0, 255, 0, 255});
  b.SetFlags(TBBUF_SCALED_PRESENT);
  // Worked numbers: at doubled scale, red at buffer x 10..59 lands at window x 20..119 and green
  // at 60..109 lands at 120..219. Window x 220 is buffer x 110, just past the presented 10 + 100,
  // and window y 120 is buffer y 60, past 10 + 50.
  b.Present(TBRect{10, 10, 100, 50});
  EXPECT_EQ(At(window, 20, 20), kRed);
  EXPECT_EQ(At(window, 119, 119), kRed);
  EXPECT_EQ(At(window, 120, 20), kGreen);
  EXPECT_EQ(At(window, 219, 119), kGreen);
  EXPECT_EQ(At(window, 220, 20), kBlack);  // outside the presented rectangle nothing was shown
  EXPECT_EQ(At(window, 19, 19), kBlack);
  EXPECT_EQ(At(window, 20, 120), kBlack);
  // Present leaves no lock held and no window DC taken.
  EXPECT_EQ(b.lockCount, 0u);
  EXPECT_EQ(b.windowDC, nullptr);
}

TEST(TBWinXBuffer, PresentClipsToTheBuffer) {
  TestWindow window(64, 64);
  TBWinXBuffer b(32, 32, TBPF_565, true);
  b.SetWindow(&window);
  b.ClearColor(TBColor{255, 255, 255, 255});
  // Unscaled, the rectangle -5..14 is clipped to 0..14 on both axes, so window pixel 15 is never
  // written.
  b.Present(TBRect{-5, -5, 20, 20});
  EXPECT_EQ(At(window, 0, 0), kWhite);
  EXPECT_EQ(At(window, 14, 14), kWhite);
  EXPECT_EQ(At(window, 15, 14), kBlack);
  EXPECT_EQ(At(window, 14, 15), kBlack);
}

// An 888 buffer is stored red, green, blue and must show those colours, not blue and red swapped.
TEST(TBWinXBuffer, EveryFormatShowsItsColours) {
  TestWindow window(16, 16);
  // The tolerance of 8 per channel allows for what 565 and 555 lose from each channel.
  for (int32_t format : {TBPF_888, TBPF_8888, TBPF_565, TBPF_555}) {
    TBWinXBuffer b(4, 4, format, true);
    ASSERT_NE(b.image.pixels, nullptr) << format;
    b.SetWindow(&window);
    b.ClearColor(TBColor{200, 100, 48, 255});
    b.Present(TBRect{0, 0, 4, 4});
    const Rgb c = At(window, 1, 1);
    EXPECT_NEAR(c.r, 200, 8) << format;
    EXPECT_NEAR(c.g, 100, 8) << format;
    EXPECT_NEAR(c.b, 48, 8) << format;
  }
  TBWinXBuffer b8(4, 4, TBPF_8, true);  // the system palette's colours; no palette of its own
  ASSERT_NE(b8.image.pixels, nullptr);
  EXPECT_EQ(b8.ownPalette, nullptr);
  b8.SetWindow(&window);
  b8.Clear(215);  // the cube's white
  b8.Present(TBRect{0, 0, 4, 4});
  EXPECT_EQ(At(window, 1, 1), kWhite);
}

TEST(TBWinXBuffer, LocksNestAndPaintUsesTheGivenContext) {
  TestWindow window(16, 16), other(16, 16);
  TBWinXBuffer b(16, 16, TBPF_8888, true);
  b.SetWindow(&window);
  // Lock(0) neither counts nor takes the DC. Two Lock(1) calls raise the count to 2, and one
  // unlock keeps the same DC. The second unlock returns the count to 0 and releases the DC.
  b.Lock(0);
  EXPECT_EQ(b.windowDC, nullptr);
  b.Lock(1);
  const HDC dc = b.windowDC;
  EXPECT_NE(dc, nullptr);
  b.Lock(1);
  b.Unlock(1);
  EXPECT_EQ(b.windowDC, dc);
  EXPECT_EQ(b.lockCount, 1u);
  b.Unlock(1);
  EXPECT_EQ(b.windowDC, nullptr);
  b.Unlock(1);  // an unmatched unlock changes nothing
  EXPECT_EQ(b.lockCount, 0u);

  b.ClearColor(TBColor{255, 0, 0, 255});
  PAINTSTRUCT ps;
  HDC paint = BeginPaint(other.handle, &ps);
  b.Slot10(&other, paint);  // not its window: nothing
  EndPaint(other.handle, &ps);
  EXPECT_EQ(At(window, 0, 0), (Rgb{-1, -1, -1}));
  paint = BeginPaint(window.handle, &ps);
  // With its own window, Slot10 draws through the paint context it is given and ends with no lock
  // held.
  b.Slot10(&window, paint);
  EndPaint(window.handle, &ps);
  EXPECT_EQ(At(window, 15, 15), kRed);
  EXPECT_EQ(b.lockCount, 0u);
  EXPECT_EQ(b.windowDC, nullptr);
}

TEST(TBWinXBuffer, ConstructionAndFailures) {
  TestWindow window(48, 40);
  g_reports.clear();
  TBReportSink previous = TBSetReportSink(Capture);
  {
    // Built from the window: the 48 by 40 client size and the screen's 32-bit format.
    TBWinXBuffer fromWindow(&window, 0, true);  // the screen has 32 bits per pixel
    EXPECT_EQ(fromWindow.image.format, TBPF_8888);
    EXPECT_EQ(fromWindow.image.width, 48);
    EXPECT_EQ(fromWindow.image.height, 40);
    EXPECT_EQ(fromWindow.GetWindow(), &window);
    EXPECT_NE(fromWindow.image.pixels, nullptr);
    // TBWinXBuffer::FindForWindow finds this buffer even while a plain TBBuffer for the same
    // window is current; TBBuffer::FindForWindow returns the current plain one.
    EXPECT_EQ(TBWinXBuffer::FindForWindow(&window), &fromWindow);
    TBBuffer plain(4, 4, TBPF_8888, false);
    plain.SetWindow(&window);
    TBBuffer::MakeCurrent(&plain);
    EXPECT_EQ(TBBuffer::FindForWindow(&window), &plain);
    EXPECT_EQ(TBWinXBuffer::FindForWindow(&window), &fromWindow);
    // Puts the default buffer back so a buffer that is about to be destroyed is not left current.
    TBBuffer::MakeCurrent(TBBuffer::Default());

    // CreateCompatible3 builds a buffer of the given size and format that is not a TBWinXBuffer;
    // CreateCompatible2 takes its size from the window and returns null without one;
    // CreateCompatible records the source as parent.
    std::unique_ptr<TBSysBuffer> made(fromWindow.CreateCompatible3(8, 8, TBPF_565, true));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dynamic_cast<TBWinXBuffer*>(made.get()), nullptr);
    EXPECT_NE(made->image.pixels, nullptr);
    std::unique_ptr<TBSysBuffer> sized(fromWindow.CreateCompatible2(&window, TBPF_8, false));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->image.width, 48);
    EXPECT_EQ(fromWindow.CreateCompatible2(nullptr, TBPF_8, false), nullptr);
    std::unique_ptr<TBSysBuffer> shaped(fromWindow.CreateCompatible(&fromWindow, false));
    ASSERT_NE(shaped, nullptr);
    EXPECT_EQ(shaped->parent, &fromWindow);
  }
  // Nothing in the block above produced a report.
  EXPECT_TRUE(g_reports.empty());
  {
    // 4444 is reported exactly once with this text, yet pixels and a DIB are still allocated.
    TBWinXBuffer b4444(8, 8, TBPF_4444, true);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "TBWinXBuffer::AllocateImage : Pixel format 4444 not support.");
    EXPECT_NE(b4444.image.pixels, nullptr);
    EXPECT_NE(b4444.dib, nullptr);
  }
  {
    // A zero width leaves no pixels, and presenting it must do nothing.
    TBWinXBuffer none(0, 8, TBPF_8888, true);
    EXPECT_EQ(none.image.pixels, nullptr);
    none.Present(TBRect{0, 0, 8, 8});  // nothing to show, nothing to crash on
  }
  // Puts back the sink that was active before, so later reports are not captured here.
  TBSetReportSink(previous);
}
