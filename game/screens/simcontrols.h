// The in-game control bars and their keyboard shortcuts.
// Least form: each call notes itself (game/world/standins.h).
#pragma once

// Opens the bars for play (the loading screen's end).
void ShowSimControls();
void CloseSimControls();
void SetSimControlsDrivingMode();
void SetSimControlsFightMode();
void SetSimControlsFishingMode();
// Refreshes the lure picture from the current lure's model.
void UpdateLureIcon();
// The in-game keyboard shortcuts, once per play frame.
void HandleSimKeys();
// Whether the lower control bar is open (the arrows then steer the boat).
// Least form: it never is.
bool IsSimControlsOpen();
