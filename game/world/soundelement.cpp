#include "game/world/soundelement.h"

void SoundElement::UpdateAll() {}
