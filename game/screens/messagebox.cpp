#include "game/screens/messagebox.h"

#include "game/screens/globals.h"
#include "game/world/standins.h"

void RunGenericDialog(const char* text, const char* button, int32_t, int32_t) {
  NoteStandIn("RunGenericDialog %s|%s", text != nullptr ? text : "", button != nullptr ? button : "");
  TheScreens.modalResult = 1;
}
