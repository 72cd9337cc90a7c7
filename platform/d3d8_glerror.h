// Test seam of our Direct3D 8 (platform/d3d8.h): the OpenGL errors behind a device.
#pragma once

#include "platform/d3d8.h"

// The first OpenGL error pending on the device's context (0 for none); reading clears them all.
UINT D3D8TakeGLError(IDirect3DDevice8* device);
