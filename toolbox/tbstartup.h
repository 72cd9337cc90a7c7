// The Toolbox's one start-up path. WinMain calls TBStartUp before the application's slot 0; it
// installs, in order, every Toolbox service the program runs on. Nothing registers itself from a
// static initialiser: the linker keeps only what something refers to, and this is what refers.
#pragma once

// Installs the exit-time sweep of window buffers, the bitmap loaders, the sound's device types
// and window activation, the widgets' sound (TBPlayButtonSound), the system cursor, the keyboard
// and the mouse (with the window procedure's mouse slot). The game registers the drivers with
// their priorities during its own start-up.
// Calling it again changes nothing.
void TBStartUp();
