// The per-frame input step of the screens, run by both frame loops' update.
// Least form: the frame order of the hotspot list (route, handle with the extra flag 0x1000, the
// pass from the innermost modal screen's group, or 0 outside modal runs). The help key and the
// arrow rules come with the screens' own work.
#pragma once

void ProcessPendingCommand();
