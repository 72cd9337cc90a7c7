// A dynamic index buffer used as a ring: each draw's indices go after the last ones under a
// no-overwrite lock, and back to 0 under a discard when they would run past the end. Immediate-mode
// 2D and the immediate-mode 3D submit each keep one; it lives from device start (or a reset) to
// device stop (or the release before a reset).
#pragma once

#include <cstdint>

#include "platform/d3d8.h"

struct D3D8IndexRing {
  UINT capacity;  // in indices
  DWORD usage;
  IDirect3DIndexBuffer8* buffer = nullptr;
  UINT offset = 0;  // the next free index
};

// Makes the buffer (default pool with hardware vertex processing, else system memory) unless it
// exists; false when there is no device or it refuses.
bool d3d8indexring_Create(D3D8IndexRing* ring);
void d3d8indexring_Release(D3D8IndexRing* ring);
// Copies `count` indices in; *start gets the index they begin at. False, with nothing written,
// when there is no buffer, they exceed its capacity or the lock fails.
bool d3d8indexring_Append(D3D8IndexRing* ring, const uint16_t* indices, UINT count, UINT* start);
