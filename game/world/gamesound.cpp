#include "game/world/gamesound.h"

#include "game/world/standins.h"

void SetUpSound() { NoteStandIn("SetUpSound"); }

void SetUpStreamSound() { NoteStandIn("SetUpStreamSound"); }

void UpdateMusic() {}

void ResetMusicCues() { NoteStandIn("ResetMusicCues"); }
