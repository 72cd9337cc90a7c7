/*
 * Tests the bridge between window handles and SDL windows and the GL contexts made for them.
 * Several handles may map to one SDL window, and unbinding one handle leaves the others bound.
 * Each window gets one GL context, which is handed back on every later request and really draws.
 * Both tests need PlatformInitVideo to succeed first, and each unbinds or releases before
 * destroying its SDL window.
 */
#include "platform/sdl_bridge.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

// The handles are made-up numbers cast to HWND, and the tests use them only as keys of the bridge.
HWND FakeHandle(uintptr_t n) { return reinterpret_cast<HWND>(n); }

}  // namespace

TEST(SdlBridge, BindsHandlesToWindows) {
  ASSERT_TRUE(PlatformInitVideo());
  SDL_Window* w = SDL_CreateWindow("bridge", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  PlatformBindSDLWindow(FakeHandle(0x10), w);
  PlatformBindSDLWindow(FakeHandle(0x20), w);  // a child shows in its parent's window
  EXPECT_EQ(PlatformSDLWindow(FakeHandle(0x10)), w);
  EXPECT_EQ(PlatformSDLWindow(FakeHandle(0x20)), w);
  PlatformUnbindSDLWindow(FakeHandle(0x10));
  EXPECT_EQ(PlatformSDLWindow(FakeHandle(0x10)), nullptr);
  EXPECT_EQ(PlatformSDLWindow(FakeHandle(0x20)), w);
  PlatformUnbindSDLWindow(FakeHandle(0x20));
  SDL_DestroyWindow(w);
}

// One context per window, reused, and it really draws: a clear reads back.
TEST(SdlBridge, OneContextPerWindowThatDraws) {
  ASSERT_TRUE(PlatformInitVideo());
  SDL_Window* w = SDL_CreateWindow("bridge", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(w, nullptr) << SDL_GetError();
  void* context = PlatformGLContext(w);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  EXPECT_EQ(PlatformGLContext(w), context);

  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, and the tolerance of 1 allows rounding either
  // way.
  EXPECT_NEAR(pixel[0], 51, 1);
  EXPECT_NEAR(pixel[1], 102, 1);
  EXPECT_NEAR(pixel[2], 153, 1);

  PlatformReleaseGLContext(w);
  PlatformReleaseGLContext(w);  // a second release is harmless
  SDL_DestroyWindow(w);
  EXPECT_EQ(PlatformGLContext(nullptr), nullptr);
}
