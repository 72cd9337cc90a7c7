#include "game/screens/simcontrols.h"

#include "game/world/standins.h"

void ShowSimControls() { NoteStandIn("ShowSimControls"); }

void CloseSimControls() { NoteStandIn("CloseSimControls"); }

void SetSimControlsDrivingMode() { NoteStandIn("SetSimControlsDrivingMode"); }

void SetSimControlsFightMode() { NoteStandIn("SetSimControlsFightMode"); }

void SetSimControlsFishingMode() { NoteStandIn("SetSimControlsFishingMode"); }

void UpdateLureIcon() { NoteStandIn("UpdateLureIcon"); }

void HandleSimKeys() { NoteStandIn("HandleSimKeys"); }

bool IsSimControlsOpen() { return false; }
