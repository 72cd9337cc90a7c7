// Where the Win32-shaped layer meets SDL: the SDL window behind a window handle, and the one
// OpenGL context a window draws through. The 2D presentation and the Direct3D device both draw
// through that context, so they can share one window.
#pragma once

#include <string>

#include "platform/win32.h"

struct SDL_Window;

// Starts SDL's video subsystem once and sets the OpenGL attributes every window is created with
// (3.3 core, double-buffered, 24-bit depth, 8-bit stencil). Call before creating an SDL window.
bool PlatformInitVideo();
// Whether a window made now reaches a screen the player sees. A driver chosen by SDL_VIDEODRIVER
// (the tests choose offscreen) is taken as it is. Otherwise false, with the reason in `why`, when
// no driver starts, or when SDL took one that draws nowhere (offscreen, dummy): without a display
// (a shell over ssh) SDL falls back to offscreen.
bool PlatformVideoReachesPlayer(std::string& why);

// The window layer binds each window handle to the SDL window that shows it (a child window to
// its top-level one). Tests may bind a handle of their own to an SDL window they made.
void PlatformBindSDLWindow(HWND window, SDL_Window* sdlWindow);
void PlatformUnbindSDLWindow(HWND window);
SDL_Window* PlatformSDLWindow(HWND window);

// The window's OpenGL context, created on first use and made current; null when no context can
// be had. The SDL window must have been created with SDL_WINDOW_OPENGL.
void* PlatformGLContext(SDL_Window* sdlWindow);
// Deletes the window's context; call before destroying the SDL window.
void PlatformReleaseGLContext(SDL_Window* sdlWindow);
// The size of the window's framebuffer when its GL context was made. The offscreen video driver
// keeps that size whatever the window's size becomes.
bool PlatformGLSurfaceSize(SDL_Window* sdlWindow, int* width, int* height);

// The size of the display mode a full-screen Direct3D device switched the display to, which
// GetSystemMetrics answers for the screen until the device leaves full screen (0 x 0).
void PlatformSetDisplayModeSize(int width, int height);
