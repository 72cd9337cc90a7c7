/*
 * Defines the one program-wide ScreenState that every screen shares.
 */
#include "game/screens/globals.h"

ScreenState TheScreens;
