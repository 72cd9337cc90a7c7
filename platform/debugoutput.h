// The debug output line writer: the settings dumps and the online diagnostic lines go here. With
// TIDEWAKE_DEBUG set each text also goes to standard error as it stands; otherwise it is dropped.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// A null text writes nothing.
void OutputDebugStringA(LPCSTR text);

// ---------------------------------------------------------------------------------------------
// Test seam: while recording is on every text is kept, in order (whatever TIDEWAKE_DEBUG says).
void PlatformRecordDebugOutput(bool on);
// The texts kept since the last take.
std::vector<std::string> PlatformTakeDebugOutput();
