// The transform cache (one slot per Direct3D transform state, compared bit for bit), the world
// transform from engine matrices, and the material cache with the surface-property material.
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8_internal.h"

// Read by d3d8device_SetSurfaceProperties, which multiplies its first three components into the
// material's ambient colour. It starts as black with alpha 1.
float AmbientLightColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};

namespace {

// Every cache in this file lives in the shared driver state.
D3D8Driver& g = d3d8driver;

// Sent to the device when a null or identity-flagged matrix is given, and reported by
// d3d8device_GetTransform for a state whose slot is empty.
constexpr D3DMATRIX identity = {{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, 1.0f}}};

// The comparison is bit for bit, so 0.0f and -0.0f count as different. A false mismatch only costs
// one extra device call.
bool sameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both world caches follow every world matrix the device takes, whichever wrapper sent it.
void keepWorld(const D3DMATRIX& world, bool isIdentity) {
  // The slot is allocated on first use. If that allocation fails, the device still holds the
  // matrix but the slot stays empty, so the next world matrix is sent again.
  D3DMATRIX*& slot = g.transforms[D3DTS_WORLD];
  if (slot == nullptr) slot = static_cast<D3DMATRIX*>(badevice_FreeListAlloc(g.matrixFreeList));
  if (slot != nullptr) *slot = world;
  // d3d8device_SetTransformWorld compares against lastWorld and d3d8device_SetTransform compares
  // against the slot. Writing both keeps each skip test right after the other wrapper has sent a
  // matrix.
  if (g.lastWorld != nullptr) *g.lastWorld = world;
  // Set only when identity was requested as such (a null matrix or the identity flag). An explicit
  // identity matrix passed to d3d8device_SetTransform leaves it false.
  g.worldIsIdentity = isIdentity;
}

// The pointer is nulled after freeing, so a second call on the same slot does nothing.
void giveBack(D3DMATRIX*& slot) {
  if (slot != nullptr) badevice_FreeListFree(g.matrixFreeList, slot);
  slot = nullptr;
}

}  // namespace

// After this call every transform slot is empty, so the next set of each state reaches the device.
// lastWorld is rebuilt holding identity. worldIsIdentity is not touched here.
int32_t d3d8device_ResetTransformCache() {
  if (g.matrixFreeList != nullptr) {
    for (D3DMATRIX*& slot : g.transforms) giveBack(slot);
    giveBack(g.lastWorld);
    bamemory_FreeListPurge(g.matrixFreeList);
  } else {
    // The slots are nulled before the failure check, so a failed create leaves no stale pointers
    // behind.
    g.matrixFreeList = bamemory_FreeListCreate(sizeof(D3DMATRIX), 15, 16);
    for (D3DMATRIX*& slot : g.transforms) slot = nullptr;
    g.lastWorld = nullptr;
    if (g.matrixFreeList == nullptr) return FALSE;
  }
  g.lastWorld = static_cast<D3DMATRIX*>(badevice_FreeListAlloc(g.matrixFreeList));
  if (g.lastWorld == nullptr) return FALSE;
  *g.lastWorld = identity;
  return TRUE;
}

// After this call the free list is null, so both set functions return FALSE until
// d3d8device_ResetTransformCache runs again.
void d3d8device_DestroyTransformCache() {
  if (g.matrixFreeList == nullptr) return;
  for (D3DMATRIX*& slot : g.transforms) giveBack(slot);
  giveBack(g.lastWorld);
  bamemory_FreeListDestroy(g.matrixFreeList);
  g.matrixFreeList = nullptr;
}

// A null matrix means identity. The device is called before the cache is written, so a failed call
// leaves the cache as it was. For example, sending the same view matrix twice reaches the device
// only once.
int32_t d3d8device_SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (state >= static_cast<DWORD>(D3D8_TRANSFORM_SLOTS) || g.matrixFreeList == nullptr) return FALSE;
  const D3DMATRIX& wanted = matrix != nullptr ? *matrix : identity;
  D3DMATRIX*& slot = g.transforms[state];
  if (slot != nullptr && sameMatrix(*slot, wanted)) return TRUE;
  if (g.device->SetTransform(state, &wanted) != D3D_OK) return FALSE;
  if (state == D3DTS_WORLD) {
    keepWorld(wanted, matrix == nullptr);
    return TRUE;
  }
  // If this allocation fails, the slot stays empty and the next call for this state is sent again.
  if (slot == nullptr) slot = static_cast<D3DMATRIX*>(badevice_FreeListAlloc(g.matrixFreeList));
  if (slot != nullptr) *slot = wanted;
  return TRUE;
}

// Reads only the cache and never the device, so a state never set here reports identity.
int32_t d3d8device_GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr || state >= static_cast<DWORD>(D3D8_TRANSFORM_SLOTS)) return FALSE;
  const D3DMATRIX* slot = g.transforms[state];
  *matrix = slot != nullptr ? *slot : identity;
  return TRUE;
}

// The engine matrix's right, up, at and pos vectors become the four rows of a row-major D3DMATRIX,
// with a fourth column of 0, 0, 0, 1.
int32_t d3d8device_SetTransformWorld(const Matrix* matrix) {
  if (g.matrixFreeList == nullptr) return FALSE;
  // An identity-flagged matrix is not compared element by element. It is skipped only while the
  // last world sent was itself flagged as identity.
  if (matrix == nullptr || (matrix->flags & MATRIX_IDENTITY)) {
    if (g.worldIsIdentity) return TRUE;
    if (g.device->SetTransform(D3DTS_WORLD, &identity) != D3D_OK) return FALSE;
    keepWorld(identity, true);
    return TRUE;
  }
  // For example, pos (1, 2, 3) lands in _41, _42, _43, with _44 set to 1.
  const D3DMATRIX widened = {{{matrix->right.x, matrix->right.y, matrix->right.z, 0.0f,  //
                               matrix->up.x, matrix->up.y, matrix->up.z, 0.0f,           //
                               matrix->at.x, matrix->at.y, matrix->at.z, 0.0f,           //
                               matrix->pos.x, matrix->pos.y, matrix->pos.z, 1.0f}}};
  // While the world is flagged as identity, a non-flagged matrix is always sent, even when its
  // bits equal identity.
  if (!g.worldIsIdentity && g.lastWorld != nullptr && sameMatrix(widened, *g.lastWorld)) return TRUE;
  if (g.device->SetTransform(D3DTS_WORLD, &widened) != D3D_OK) return FALSE;
  keepWorld(widened, false);
  return TRUE;
}

// After this, the next material whose bytes are not all zero reaches the device.
void d3d8device_ClearLastMaterial() { std::memset(&g.lastMaterial, 0, sizeof g.lastMaterial); }

// The whole struct is compared byte for byte. The cache is written only after the device accepts
// the material.
int32_t d3d8device_SetMaterial(const D3DMATERIAL8* material) {
  if (material == nullptr) return FALSE;
  if (std::memcmp(material, &g.lastMaterial, sizeof g.lastMaterial) == 0) return TRUE;
  if (g.device->SetMaterial(material) != D3D_OK) return FALSE;
  g.lastMaterial = *material;
  return TRUE;
}

// colour is RGBA bytes from 0 to 255. For example, modulating colour (255, 128, 0, 255) with
// diffuse 0.5 gives a diffuse of (0.5, about 0.251, 0, 1).
int32_t d3d8device_SetSurfaceProperties(const uint8_t* colour, const SurfaceProperties* properties,
                                        int32_t modulate) {
  if (colour == nullptr || properties == nullptr) return FALSE;
  D3DMATERIAL8& m = g.workMaterial;
  constexpr float scale = 1.0f / 255.0f;
  // Opaque white gives the same result as modulating by 1, so that case takes the unmodulated
  // branch and skips the multiplies.
  const bool opaqueWhite = colour[0] == 255 && colour[1] == 255 && colour[2] == 255 && colour[3] == 255;
  if (modulate && !opaqueWhite) {
    const float r = colour[0] * scale, gr = colour[1] * scale, b = colour[2] * scale, a = colour[3] * scale;
    m.Diffuse = {r * properties->diffuse, gr * properties->diffuse, b * properties->diffuse, a};
    m.Ambient = {r * AmbientLightColour[0] * properties->ambient, gr * AmbientLightColour[1] * properties->ambient,
                 b * AmbientLightColour[2] * properties->ambient, a};
  } else {
    const float d = properties->diffuse;
    m.Diffuse = {d, d, d, 1.0f};
    // An ambient factor of exactly 1 gives the same colour as the multiply below.
    if (properties->ambient == 1.0f) {
      m.Ambient = {AmbientLightColour[0], AmbientLightColour[1], AmbientLightColour[2], 1.0f};
    } else {
      const float k = properties->ambient;
      m.Ambient = {AmbientLightColour[0] * k, AmbientLightColour[1] * k, AmbientLightColour[2] * k, 1.0f};
    }
  }
  // The remaining fields are fixed, which is why the comparison below covers only Diffuse and
  // Ambient, the first two members of D3DMATERIAL8.
  m.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
  m.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
  m.Power = 0.0f;
  // Only diffuse and ambient ever change here.
  if (std::memcmp(&m, &g.lastMaterial, 2 * sizeof(D3DCOLORVALUE)) == 0) return TRUE;
  if (g.device->SetMaterial(&m) != D3D_OK) return FALSE;
  // The whole material is cached so that d3d8device_SetMaterial's full comparison sees what the
  // device holds.
  g.lastMaterial = m;
  return TRUE;
}
