#include "game/sim/fishingline.h"

FishingLine::FishingLine() {}
FishingLine::~FishingLine() = default;
void FishingLine::Simulate(float) {}
int32_t FishingLine::Render(const RenderCamera*) { return 0; }
