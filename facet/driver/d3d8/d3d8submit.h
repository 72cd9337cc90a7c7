// The Direct3D 8 immediate-mode 3D nodes: "nodeD3D8ImmStash.csl" ends the driver's transform
// pipeline, "nodeD3D8SubmitNoLight.csl" draws with the device's transform. The submit's index
// buffer lives from engine start (or a reset) to engine stop (or the release before a reset).
#pragma once

#include <cstdint>

#include "facet/core/baim3d.h"
#include "platform/d3d8.h"

// The submit's index buffer: 0x1FFFE bytes of 16-bit indices.
constexpr UINT D3D8_IM3D_INDICES = 65535;

NodeDefinition* nodeD3D8SubmitNoLight_GetNodeDefinition();
NodeDefinition* nodeD3D8ImmStash_GetNodeDefinition();
// What the driver gives immediate-mode 3D (baim3d_SetDriver) when the engine opens on it.
const Im3DDriver* d3d8submit_Im3DDriver();

int32_t nodeD3D8SubmitNoLight_Open();
void nodeD3D8SubmitNoLight_Close();
// The index buffer and its next free index (for tests).
IDirect3DIndexBuffer8* nodeD3D8SubmitNoLight_IndexBuffer();
UINT nodeD3D8SubmitNoLight_IndexOffset();
