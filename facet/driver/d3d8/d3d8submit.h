// The immediate-mode 3D submit node on the device ("nodeD3D8SubmitNoLight.csl"): its index
// buffer lives from device start (or a reset) to device stop (or the release before a reset).
#pragma once

#include <cstdint>

int32_t nodeD3D8SubmitNoLight_Open();
void nodeD3D8SubmitNoLight_Close();
