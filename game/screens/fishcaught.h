// The catch dialog.
// Least form: each call notes itself (game/world/standins.h); the dialog answers false at once.
#pragma once

class Fish;

// Books the catch and shows the catch screen; whether its result is non-zero.
bool RunFishCaught(Fish* fish);
void CloseFishCaught();
