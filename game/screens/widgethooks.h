// The draw hooks that every screen shares: a widget's frame drawn blended (the buffer's flag 4), a
// widget drawn dimmed while it is disabled, and a framed picture.
#pragma once

#include <cstdint>

class TBHotspot;

// Enables or disables the widget of the open screen with that id, and redraws it.
void SetWidgetActive(uint32_t id, bool active);

// Draws the widget with the buffer's blend flag set for the draw.
void DrawFrameBlended(TBHotspot* widget);
// Draws the widget checkered (dimmed) while it carries TBHS_DISABLED, plainly otherwise.
void DrawDimmedWhenDisabled(TBHotspot* widget);
// Draws the widget's picture, then its frame blended over it.
void DrawFramedPicture(TBHotspot* widget);

// A control over the lake claims a press inside it (either button): when `event` says the pointer
// is inside, the press is taken out of this frame's input, so the scene under the control, which
// reads the frame's presses after the controls, does not take it too (no cast under a door of the
// bars). `result` is what the control answered to `event`; it is returned.
uint32_t ClaimPress(uint32_t event, uint32_t result);
// The event hook of a plain control over the lake: the widget's own answer, its press claimed.
uint32_t ClaimedPressHook(TBHotspot* widget, uint32_t event);
