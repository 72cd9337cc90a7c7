// The stream forms: the material's sub-chunk, the atomic's and sector's enabled flag, and the
// texture entry routines.
#include "facet/core/bastream.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"

namespace matfx {

Stream* readMaterial(Stream*, int32_t, void*, int32_t, int32_t) { return nullptr; }
Stream* writeMaterial(Stream*, int32_t, const void*, int32_t, int32_t) { return nullptr; }
int32_t sizeMaterial(const void*, int32_t, int32_t) { return 0; }
Stream* readAtomic(Stream*, int32_t, void*, int32_t, int32_t) { return nullptr; }
Stream* readSector(Stream*, int32_t, void*, int32_t, int32_t) { return nullptr; }
Stream* writeFlag(Stream*, int32_t, const void*, int32_t, int32_t) { return nullptr; }
int32_t sizeFlag(const void*, int32_t, int32_t) { return 0; }

}  // namespace matfx
