// The livewell: the five slots of the day's kept fish.
// Least form: the call notes itself (game/world/standins.h).
#pragma once

// Closes the livewell dialog and frees the fish of its slots.
void ClearLivewell();
