// What the screens with a 3D preview use of the engine's world for their own light sets.
//   baworobj_AddLight (world, light): positioned lights to the local list, the others to the
//     global one; baworobj_RemoveLight (world, light)                        facet/world/baworobj.h
//   balight_SetColor: the previews' grey lights                               facet/world/balight.h
#pragma once

#include "facet/world/balight.h"
#include "facet/world/baworobj.h"
