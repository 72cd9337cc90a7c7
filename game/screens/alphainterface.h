// The translucent black layer under a modal screen, kept as a stack of overlay depths.
// Least form: the stack of depths only; the layer's drawing comes with the screens' own work. The
// calls note themselves (game/world/standins.h).
#pragma once

#include <cstdint>
#include <vector>

// The depths pushed and not popped, the innermost last.
extern std::vector<int32_t> AlphaDepths;

void PushAlphaInterface(int32_t depth);
// Pops the innermost depth; nothing when the stack is empty.
void PopAlphaInterface();
