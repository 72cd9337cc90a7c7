// Short pop-up messages about what happens to the other players.
// Least form: the call notes itself with its text (game/world/standins.h).
#pragma once

#include <cstdint>

void ShowQuickMessage(const char* text, uint32_t milliseconds, bool now);
