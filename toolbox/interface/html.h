// The HTML help view: one help page at a time, laid out as widgets in a draw buffer that a screen
// lends it, with a back and forward history, a fallback page "Missing.htm" and a scroll bar of the
// screen tied to it. The help screen drives it through these functions; all use the one view,
// made on first use. Pages and their parts live under toolbox/interface/html/.
#pragma once

#include <cstdint>

class TBBuffer;
class TBRegistry;

// Gives the view the buffer and the hotspot group of its widgets (default 50000); true.
bool HTMLSetBuffer(TBBuffer* buffer, uint32_t group);
// The scroll bar whose range and value follow the page.
void HTMLSetScrollBar(uint32_t id);
// Shows the page (after the first call, "Missing.htm" for one that cannot be found); true.
bool HTMLOpenPage(const char* name);
void HTMLBack();
void HTMLForward();
// Moves the page to the position (0 at the top, negative further down).
void HTMLScrollTo(int32_t position);
int32_t HTMLGetScrollPos();
int32_t HTMLGetPageHeight();
bool HTMLHasPage();
// Destroys the page and releases the page's fonts, bitmaps and texts.
void HTMLClose();
// Runs the activation of the page widget with the id (a link opens its page).
void HTMLActivateButton(uint32_t id);

// Test seams.
// Where the settings of section "HTMLControl" are read (null: the system's registry store).
void HTMLSetSettingsStore(TBRegistry* store);
// Destroys the view, its page and resources, and forgets the first call and the paragraph flag.
void HTMLResetForTests();
