// What the 3D previews use of the engine's plugins to pose and animate fish and lure models.
//   rphanim_HierarchySetCurrentAnimTime: the animation at an absolute time
//   rphanim_HierarchyUpdateMatrices: every node's matrix, after the time and before drawing
//                                                                            facet/plugin/rphanim.h
#pragma once

#include "facet/plugin/rphanim.h"
