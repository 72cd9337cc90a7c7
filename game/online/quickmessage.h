// Short pop-up messages about what happens to the other players.
// Least form: the call notes itself with its text (game/world/standins.h).
#pragma once

#include <cstdint>

void ShowQuickMessage(const char* text, uint32_t milliseconds, bool now);
// Drops every queued message.
void ClearQuickMessages();
// The modal run's step of the queued quick-message windows: the first one shown takes the input.
// Least form: no window is ever queued, so the step does nothing.
void StepQuickMessages();
