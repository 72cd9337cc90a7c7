// The band effect of the objects: preparing a model for its mode, switching the effect on and
// off, and recomputing it from the vertex or part heights.
#include "game/world/heightband.h"

#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rppatch.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/object.h"
#include "game/world/shape.h"

// The one band all objects share; each Prepare, Enable, Disable and Refresh call writes its mode
// before walking the atomics, and BandAlpha and PartAlpha read its heights, cap and scale.
HeightBand ObjectHeightBand;

namespace {

// Dual-texture blend of the band pass: source alpha, inverse source alpha.
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kBlendInverseSourceAlpha = 6;

// Per-call context passed as the void pointer through baclump_ForAllAtomics; only PrepareAtomic
// sets failed, and PrepareGeometry then answers false.
struct BandWalk {
  int32_t mode;
  int32_t alpha;  // mode 2: < 0 computed per part
  bool failed;
};

// The vertex-alpha flag wins when both flags are set; with neither, the mode is the texture pass.
int32_t SelectBandMode(uint32_t flags) {
  if (flags & OBJECT_BAND_VERTEX_ALPHA) return BAND_MODE_VERTEX_ALPHA;
  if (flags & OBJECT_BAND_PART_ALPHA) return BAND_MODE_PART_ALPHA;
  return BAND_MODE_TEXTURE;
}

// The atomic's materials: its patch mesh's first, then its geometry's.
template <typename F>
void ForAtomicMaterials(Atomic* atomic, F visit) {
  if (PatchMesh* mesh = patchatomic_GetPatchMesh(atomic)) {
    for (int32_t i = 0; i < mesh->matList.numMaterials; ++i) visit(mesh->matList.materials[i]);
  }
  if (Geometry* geometry = atomic->geometry) {
    for (int32_t i = 0; i < geometry->matList.numMaterials; ++i) visit(geometry->matList.materials[i]);
  }
}

// Used with 255 to undo mode 2, or with a band alpha to apply it; null materials are skipped.
void SetMaterialAlphas(Atomic* atomic, uint8_t alpha) {
  ForAtomicMaterials(atomic, [alpha](Material* material) {
    if (material != nullptr) material->color.alpha = alpha;
  });
}

// A part's height is its frame's world-space origin y, or 0 when it has no frame.
float AtomicHeight(Atomic* atomic) {
  return atomic->object.frame != nullptr ? baframe_GetLTM(atomic->object.frame)->pos.y : 0.0f;
}

// The raster's format, shifted 8 bits left, must equal one of the two formats without an alpha
// channel; a missing texture or raster does not qualify for the dual pass.
bool RasterHasNoAlpha(const Texture* texture) {
  if (texture == nullptr || texture->raster == nullptr) return false;
  const uint32_t format = static_cast<uint32_t>(texture->raster->format) << 8;
  return format == RASTER_FORMAT_565 || format == RASTER_FORMAT_888;
}

// An atomic without geometry fails every mode. Mode 0 needs the second texture coordinate set that
// RefreshAtomic fills. Mode 1 needs prelit colours. Mode 2 only turns on material-colour
// modulation, so that material alpha shows.
Atomic* PrepareAtomic(Atomic* atomic, void* data) {
  auto* walk = static_cast<BandWalk*>(data);
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr) {
    walk->failed = true;
    return atomic;
  }
  switch (walk->mode) {
    case BAND_MODE_TEXTURE:
      if (geometry->numTexCoordSets < 2) {
        walk->failed = true;
        break;
      }
      ForAtomicMaterials(atomic, [](Material* material) {
        if (material == nullptr || !RasterHasNoAlpha(material->texture)) return;
        // Materials whose dual effect cannot be set are passed over without failing the walk.
        if (rpmatfx_MaterialSetEffects(material, MATFX_DUAL) == nullptr) return;
        rpmatfx_MaterialSetupDualTexture(material, ObjectHeightBand.texture, kBlendSourceAlpha,
                                         kBlendInverseSourceAlpha);
      });
      // The pipeline chosen by the effect is remembered after enabling, so a later EnableAtomic
      // can put it back once DisableAtomic has cleared it; the last atomic prepared sets it.
      rpmatfx_AtomicEnableEffects(atomic);
      ObjectHeightBand.pipeline = atomic->pipeline;
      break;
    case BAND_MODE_VERTEX_ALPHA:
      if (!(geometry->flags & GEOMETRY_PRELIT) || geometry->preLitLum == nullptr) walk->failed = true;
      break;
    default:
      if (PatchMesh* mesh = patchatomic_GetPatchMesh(atomic)) mesh->flags |= PATCHMESH_MODULATEMATERIALCOLOR;
      geometry->flags |= GEOMETRY_MODULATEMATERIALCOLOR;
      break;
  }
  return atomic;
}

Atomic* EnableAtomic(Atomic* atomic, void* data) {
  const auto* walk = static_cast<BandWalk*>(data);
  // Mode 1 does nothing here, because its alphas come from RefreshAtomic. Mode 2 uses BandAlpha,
  // which has no cap and no camera fade, unlike PartAlpha.
  if (walk->mode == BAND_MODE_TEXTURE) {
    atomic->pipeline = ObjectHeightBand.pipeline;
  } else if (walk->mode == BAND_MODE_PART_ALPHA) {
    SetMaterialAlphas(atomic, BandAlpha(AtomicHeight(atomic)));
  }
  return atomic;
}

// Each mode undoes its own change: mode 0 drops the pipeline, mode 1 makes every prelight alpha
// opaque under a lock, and mode 2 makes the materials opaque.
Atomic* DisableAtomic(Atomic* atomic, void* data) {
  const auto* walk = static_cast<BandWalk*>(data);
  Geometry* geometry = atomic->geometry;
  if (walk->mode == BAND_MODE_TEXTURE) {
    atomic->pipeline = nullptr;
  } else if (walk->mode == BAND_MODE_VERTEX_ALPHA) {
    if (geometry != nullptr && geometry->preLitLum != nullptr) {
      bageomet_Lock(geometry, GEOMETRY_LOCKPRELIGHT);
      for (int32_t i = 0; i < geometry->numVertices; ++i) geometry->preLitLum[i].alpha = 255;
      bageomet_Unlock(geometry);
    }
  } else {
    SetMaterialAlphas(atomic, 255);
  }
  return atomic;
}

// mode 2 without a given alpha: 255 above the top; in the band the least of the depth's alpha,
// the cap and the fading with the camera distance.
uint8_t PartAlpha(float y) {
  // With top 0 and bottom -10, scale is -0.1 and offset 0. At y = -4, t is 0.4 and depth is 153;
  // at camera distance 3, far is 255 - 76 = 179, so 153 stays. Below the bottom, t > 1 gives alpha
  // 0.
  const float t = ObjectHeightBand.Parameter(y);
  if (t <= 0.0f) return 255;
  float depth = 255.0f * (1.0f - t);
  if (depth < 0.0f) depth = 0.0f;
  int32_t alpha = static_cast<int32_t>(depth);
  if (alpha > ObjectHeightBand.alphaCap) alpha = ObjectHeightBand.alphaCap;
  // The fade is complete at camera distance 10, where far reaches 0 and every part in the band is
  // transparent.
  float share = 0.1f * LastCameraDistance;
  if (share > 1.0f) share = 1.0f;
  const int32_t far = 255 - static_cast<int32_t>(255.0f * share);
  if (alpha > far) alpha = far;
  return static_cast<uint8_t>(alpha);
}

Atomic* RefreshAtomic(Atomic* atomic, void* data) {
  const auto* walk = static_cast<BandWalk*>(data);
  Geometry* geometry = atomic->geometry;
  if (walk->mode == BAND_MODE_PART_ALPHA) {
    // A non-negative alpha from the caller sets every part alike; a negative one computes each
    // part's alpha from its height.
    SetMaterialAlphas(atomic, walk->alpha >= 0 ? static_cast<uint8_t>(walk->alpha) : PartAlpha(AtomicHeight(atomic)));
    return atomic;
  }
  // Modes 0 and 1 both work from the first morph target's vertices.
  if (geometry == nullptr || geometry->morphTarget == nullptr || geometry->morphTarget[0].verts == nullptr) return atomic;
  const Matrix* m = atomic->object.frame != nullptr ? baframe_GetLTM(atomic->object.frame) : nullptr;
  const V3d* verts = geometry->morphTarget[0].verts;
  // Applies the y row of the world matrix and its translation to a local vertex; without a frame,
  // the local y is taken as the height.
  const auto heightOf = [m](const V3d& p) {
    if (m == nullptr) return p.y;
    return p.x * m->right.y + p.y * m->up.y + p.z * m->at.y + m->pos.y;
  };
  if (walk->mode == BAND_MODE_TEXTURE) {
    if (geometry->numTexCoordSets < 2 || geometry->texCoords[1] == nullptr) return atomic;
    bageomet_Lock(geometry, GEOMETRY_LOCKTEXCOORDS);
    for (int32_t i = 0; i < geometry->numVertices; ++i) {
      // u is fixed and v is the band parameter: with top 10 and bottom 0, a vertex at y 5 gets v
      // 0.5, so the band texture's vertical axis follows the height.
      geometry->texCoords[1][i] = {0.25f, ObjectHeightBand.Parameter(heightOf(verts[i]))};
    }
    bageomet_Unlock(geometry);
  } else if (geometry->preLitLum != nullptr) {
    bageomet_Lock(geometry, GEOMETRY_LOCKPRELIGHT);
    for (int32_t i = 0; i < geometry->numVertices; ++i) geometry->preLitLum[i].alpha = BandAlpha(heightOf(verts[i]));
    bageomet_Unlock(geometry);
  }
  return atomic;
}

}  // namespace

void SetObjectHeightBand(Texture* texture, float top, float bottom) {
  ObjectHeightBand.texture = texture;
  ObjectHeightBand.top = top;
  ObjectHeightBand.bottom = bottom;
  // With top 10 and bottom 0, scale is -0.1 and offset is 1, so t(10) = 0 and t(0) = 1. When top
  // equals bottom, t(y) = y - bottom + 1, which is already 1 at the top.
  ObjectHeightBand.scale = top == bottom ? 1.0f : 1.0f / (bottom - top);
  ObjectHeightBand.offset = 1.0f - ObjectHeightBand.scale * bottom;
}

uint8_t BandAlpha(float y) {
  // With the band above, y 5 gives t 0.5, share 0.5, and 127 after truncation; above the top the
  // share clamps to 1 (alpha 255), and below the bottom to 0.
  float share = 1.0f - ObjectHeightBand.Parameter(y);
  if (share < 0.0f) share = 0.0f;
  if (share > 1.0f) share = 1.0f;
  return static_cast<uint8_t>(255.0f * share);
}

bool Object::PrepareGeometry() {
  // Both flags are cleared first, so a failed preparation leaves the object unprepared and off.
  // The band texture must already be set by SetObjectHeightBand.
  flags &= ~(OBJECT_BAND_PREPARED | OBJECT_BAND_ON);
  if (shape == nullptr || shape->clump == nullptr || ObjectHeightBand.texture == nullptr) return false;
  BandWalk walk{SelectBandMode(flags), -1, false};
  ObjectHeightBand.mode = walk.mode;
  baclump_ForAllAtomics(shape->clump, PrepareAtomic, &walk);
  if (walk.failed) return false;
  // Success marks the object as on without running EnableAtomic; mode 2 alphas stay as they were
  // until a refresh.
  flags |= OBJECT_BAND_PREPARED | OBJECT_BAND_ON;
  return true;
}

void Object::EnableBandEffect() {
  if (!(flags & OBJECT_BAND_PREPARED)) return;
  // An object already on is left alone unless OBJECT_BAND_FORCE is set.
  if ((flags & OBJECT_BAND_ON) && !(flags & OBJECT_BAND_FORCE)) return;
  BandWalk walk{SelectBandMode(flags), -1, false};
  ObjectHeightBand.mode = walk.mode;
  if (shape != nullptr && shape->clump != nullptr) baclump_ForAllAtomics(shape->clump, EnableAtomic, &walk);
  flags |= OBJECT_BAND_ON;
}

void Object::DisableBandEffect() {
  // Runs when the effect is on or forced; either way OBJECT_BAND_ON ends cleared.
  if (!(flags & OBJECT_BAND_PREPARED) || !(flags & (OBJECT_BAND_ON | OBJECT_BAND_FORCE))) return;
  BandWalk walk{SelectBandMode(flags), -1, false};
  ObjectHeightBand.mode = walk.mode;
  if (shape != nullptr && shape->clump != nullptr) baclump_ForAllAtomics(shape->clump, DisableAtomic, &walk);
  flags &= ~OBJECT_BAND_ON;
}

void Object::RefreshBandEffect(int32_t alpha) {
  // Runs for any prepared object, whether on or off.
  if (!(flags & OBJECT_BAND_PREPARED) || shape == nullptr || shape->clump == nullptr) return;
  BandWalk walk{SelectBandMode(flags), alpha, false};
  ObjectHeightBand.mode = walk.mode;
  // Frames are updated first so that the world matrices read by AtomicHeight and heightOf are
  // current.
  shape->UpdateFrame();
  baclump_ForAllAtomics(shape->clump, RefreshAtomic, &walk);
}
