// The loading screen, which loads the trip's lake.
// Least form: notes its call with the trip's lake (game/world/standins.h).
#pragma once

void ShowLoading();
