#include "game/shell/postevent.h"

void PostEvent::Notify(TBEventState*) {}
