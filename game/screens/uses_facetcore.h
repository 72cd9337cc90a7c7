// What the screens with a 3D preview (catch dialog, livewell, the control bar's lure picture,
// tacklebox), the depth sounder, the loading screen and the intro movies use of the engine's core.
// Each returns its first argument, or null on failure.
//   bacamera_BeginUpdate, bacamera_EndUpdate: a preview draws its model between them
//   bacamera_Clear: to black with alpha 255, both buffers
//   bacamera_ShowRaster: the loading screen and the movies present frames with it
//   bacamera_SetViewWindow: set before a preview draws                        facet/core/bacamera.h
//   baframe_MarkDirty: after a frame's matrix changed in place                 facet/core/baframe.h
//   bamatrix_Rotate: the previews turn their models                           facet/core/bamatrix.h
//   bavector_TransformPoints: points into the boat's frame (sounder, fish alarm)
//   bavector_Length2D                                                         facet/core/bavector.h
#pragma once

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"
