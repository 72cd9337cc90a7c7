// The bumped texture: the base texture's colours with the bump texture's heights in alpha.
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"

Texture* rpmatfx_BumpMapTextureBuild(Texture*, Texture*) { return nullptr; }
