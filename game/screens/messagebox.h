// The generic message box, shown modally.
// Least form: notes its call with the text and the button (game/world/standins.h) and answers at
// once with OK (1 in the result word).
#pragma once

#include <cstdint>

void RunGenericDialog(const char* text, const char* button, int32_t zero1, int32_t zero2);
