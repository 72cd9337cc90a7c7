// The fight meter overlay.
// Least form: the call notes itself (game/world/standins.h).
#pragma once

void CloseFightMeter();
