// What the scene code asks of the running program: whether the engine has started, and the main
// window the views show in.
#pragma once

#include "platform/win32.h"

// True between the engine's start and its stop.
bool EngineRunning();
// The main window's handle; null before the window is made.
HWND MainWindowHandle();
