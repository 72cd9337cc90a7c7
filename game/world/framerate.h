// The frame-rate overlay in the top-left corner, shown when "FPS" of section "Game" is not 0.
// Least form: start-up's call; the overlay itself comes with the 2D overlays' work.
#pragma once

// Creates the overlay, once at start-up.
void CreateFrameRateBuffer();
