/*
 * Keeps one process-wide table, guarded by a mutex, that maps each window handle to its SDL
 * window, each SDL window to the GL context made lazily for it, and each such window to the
 * framebuffer size read from that context's first viewport. PlatformInitVideo runs before windows
 * are made. PlatformGLContext creates a context and records its size. PlatformReleaseGLContext
 * drops the context and its size together, so PlatformGLSurfaceSize answers only while a context
 * exists.
 */
#include "platform/sdl_bridge.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Every read or write of these maps takes the lock, but SDL and GL calls are made with it
// released.
struct Bridge {
  std::mutex lock;
  std::unordered_map<HWND, SDL_Window*> windows;
  std::unordered_map<SDL_Window*, SDL_GLContext> contexts;
  std::unordered_map<SDL_Window*, std::pair<int, int>> surfaces;  // framebuffer sizes at creation
};

// A function-local static is built on first use, and C++ makes that construction thread-safe.
Bridge& bridge() {
  static Bridge b;
  return b;
}

}  // namespace

bool PlatformInitVideo() {
  // The SDL_WasInit check keeps repeated calls from restarting the subsystem or reloading the
  // library. The attributes below are set on every call anyway, so each window made afterwards
  // gets them.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // The OpenGL library stays loaded from here on: closing the last window would unload it, and
    // what the driver allocated for itself would be lost with it.
    SDL_GL_LoadLibrary(nullptr);
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  return true;
}

bool PlatformVideoReachesPlayer(std::string& why) {
  const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  // A driver named by the hint counts as reaching the player, and video is not even started here.
  if (chosen != nullptr && *chosen != '\0') return true;
  if (!PlatformInitVideo()) {
    why = std::string("no video driver could start (") + SDL_GetError() + ")";
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // Both of these drivers open without a display. A null driver name matches neither, so it gives
  // true.
  for (const char* nowhere : {"offscreen", "dummy"}) {
    if (driver != nullptr && std::strcmp(driver, nowhere) == 0) {
      why = std::string("no display was found (DISPLAY and WAYLAND_DISPLAY are not set or cannot be opened), and SDL "
                        "fell back to its \"") + driver + "\" video driver, which shows nothing";
      return false;
    }
  }
  return true;
}

void PlatformBindSDLWindow(HWND window, SDL_Window* sdlWindow) {
  std::lock_guard<std::mutex> guard(bridge().lock);
  bridge().windows[window] = sdlWindow;
}

void PlatformUnbindSDLWindow(HWND window) {
  std::lock_guard<std::mutex> guard(bridge().lock);
  bridge().windows.erase(window);
}

SDL_Window* PlatformSDLWindow(HWND window) {
  std::lock_guard<std::mutex> guard(bridge().lock);
  auto it = bridge().windows.find(window);
  return it == bridge().windows.end() ? nullptr : it->second;
}

void* PlatformGLContext(SDL_Window* sdlWindow) {
  if (sdlWindow == nullptr) return nullptr;
  SDL_GLContext context = nullptr;
  {
    std::lock_guard<std::mutex> guard(bridge().lock);
    auto it = bridge().contexts.find(sdlWindow);
    if (it != bridge().contexts.end()) context = it->second;
  }
  if (context == nullptr) {
    context = SDL_GL_CreateContext(sdlWindow);
    if (context == nullptr) return nullptr;
    // A new context's viewport is its window's framebuffer.
    GLint viewport[4] = {};
    // SDL_GL_CreateContext leaves the new context current, so its viewport's width and height
    // (entries 2 and 3) are the framebuffer's, for example 1280 and 720.
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::lock_guard<std::mutex> guard(bridge().lock);
    bridge().contexts[sdlWindow] = context;
    bridge().surfaces[sdlWindow] = {viewport[2], viewport[3]};
  }
  // Make-current is skipped when this window and context are already current, so a call every
  // frame costs only two queries.
  if (SDL_GL_GetCurrentContext() != context || SDL_GL_GetCurrentWindow() != sdlWindow)
    SDL_GL_MakeCurrent(sdlWindow, context);
  return context;
}

void PlatformReleaseGLContext(SDL_Window* sdlWindow) {
  SDL_GLContext context = nullptr;
  {
    std::lock_guard<std::mutex> guard(bridge().lock);
    auto it = bridge().contexts.find(sdlWindow);
    if (it == bridge().contexts.end()) return;
    context = it->second;
    bridge().contexts.erase(it);
    bridge().surfaces.erase(sdlWindow);
  }
  // The context is made non-current before it is deleted, so no deleted context stays current on
  // this thread.
  if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(sdlWindow, nullptr);
  SDL_GL_DeleteContext(context);
}

// Returns false, leaving width and height untouched, when no context was made for the window or it
// was released.
bool PlatformGLSurfaceSize(SDL_Window* sdlWindow, int* width, int* height) {
  std::lock_guard<std::mutex> guard(bridge().lock);
  auto it = bridge().surfaces.find(sdlWindow);
  if (it == bridge().surfaces.end()) return false;
  *width = it->second.first;
  *height = it->second.second;
  return true;
}
