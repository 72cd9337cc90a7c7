// The tacklebox.
// Least form: the call notes itself (game/world/standins.h).
#pragma once

void CloseTacklebox();
