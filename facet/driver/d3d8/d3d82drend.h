// Immediate-mode 2D drawing on the device: its shared index buffer lives from device start (or a
// reset) to device stop (or the release before a reset).
#pragma once

#include <cstdint>

int32_t d3d82drend_Open();
void d3d82drend_Close();
