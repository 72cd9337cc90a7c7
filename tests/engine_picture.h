// What the engine's Direct3D 8 device shows, for the picture tests of the engine and of the game.
#pragma once

#include "facet/core/baframe.h"
#include "picture.h"

// What the engine's device shows now, its render target read back; empty when it cannot be read.
Picture DevicePicture();

// Puts the frame at `eye`, looking at `target`, its up as near the world's y axis as it can be:
// where picture tests stand their cameras and lights.
void LookAt(Frame* frame, V3d eye, V3d target);
