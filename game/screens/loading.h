// The loading screen, which loads the trip's lake.
// Least form: notes its call with the trip's lake (game/world/standins.h) and makes the lake
// scene of the trip's lake in place of the current scene.
#pragma once

void ShowLoading();
