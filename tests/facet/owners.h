// Owners of the engine's objects: std::unique_ptr with the object's destroy function as its
// deleter. A test holds what it makes in one, so an assertion that ends the test early still
// destroys it, before the fixture closes the engine.
//
//   auto raster = owned(baraster_Create(16, 16, 32, RASTER_TEXTURE));
//   ASSERT_NE(raster, nullptr);
//   baraster_Lock(raster.get(), 0, RASTER_LOCKWRITE);
//
// What the engine takes over (an atomic added to a clump, a texture in a dictionary) leaves its
// owner with release(). A test that checks what a destroy function answers calls it on
// release() itself. Layers above the world add their types beside their fixtures
// (DestroyOf<WorldImport> in tool/import_fixture.h, ...). Named owned(), not own(): fixtures that
// keep what a test makes until tear-down have an own() of their own.
#pragma once

#include <memory>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bamemory.h"
#include "facet/core/baplugin.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/core/p2core.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"

// A deleter that calls `destroy` on the object; null is never passed (unique_ptr skips it).
template <auto destroy>
struct DestroyWith {
  template <typename T>
  void operator()(T* object) const {
    destroy(object);
  }
};

// The destroy function of each engine type.
template <typename T>
struct DestroyOf;

template <typename T>
using Owned = std::unique_ptr<T, DestroyOf<T>>;

// Takes ownership of what a create, clone or read function answered (null stays null).
template <typename T>
Owned<T> owned(T* object) {
  return Owned<T>(object);
}

// An owner that destroys with `destroy`, for helpers that take apart more than the object (an
// atomic with its frame, a build sector with its toolkit's data).
template <auto destroy, typename T>
std::unique_ptr<T, DestroyWith<destroy>> ownedBy(T* object) {
  return std::unique_ptr<T, DestroyWith<destroy>>(object);
}

// A frame with every frame under it.
using OwnedHierarchy = std::unique_ptr<Frame, DestroyWith<baframe_DestroyHierarchy>>;
inline OwnedHierarchy ownedHierarchy(Frame* root) { return OwnedHierarchy(root); }

// A memory stream opened for writing hands its bytes over on close: they are freed with it.
inline void closeStream(Stream* stream) {
  if (stream->type != STREAM_MEMORY || stream->access != STREAM_WRITE) {
    bastream_Close(stream, nullptr);
    return;
  }
  MemoryRecord record = {};
  bastream_Close(stream, &record);
  if (record.start != nullptr) bamemory_Free(record.start);
}

template <> struct DestroyOf<Raster> : DestroyWith<baraster_Destroy> {};
template <> struct DestroyOf<Texture> : DestroyWith<batextur_Destroy> {};
template <> struct DestroyOf<TexDictionary> : DestroyWith<batextur_DictionaryDestroy> {};
template <> struct DestroyOf<Image> : DestroyWith<baimage_Destroy> {};
template <> struct DestroyOf<RenderCamera> : DestroyWith<bacamera_Destroy> {};
template <> struct DestroyOf<Frame> : DestroyWith<baframe_Destroy> {};
template <> struct DestroyOf<Matrix> : DestroyWith<bamatrix_Destroy> {};
template <> struct DestroyOf<ListArray> : DestroyWith<balist_Destroy> {};
template <> struct DestroyOf<FreeList> : DestroyWith<bamemory_FreeListDestroy> {};
template <> struct DestroyOf<Stream> : DestroyWith<closeStream> {};
template <> struct DestroyOf<Pipeline> : DestroyWith<p2core_PipelineDestroy> {};
template <> struct DestroyOf<Clump> : DestroyWith<baclump_Destroy> {};
// Off its clump first: the clump destroys the atomics it holds.
template <> struct DestroyOf<Atomic> : DestroyWith<baclump_DestroyAtomic> {};
template <> struct DestroyOf<Light> : DestroyWith<balight_Destroy> {};
template <> struct DestroyOf<Geometry> : DestroyWith<bageomet_Destroy> {};
template <> struct DestroyOf<Material> : DestroyWith<bamateri_Destroy> {};
template <> struct DestroyOf<MeshHeader> : DestroyWith<bamesh_HeaderDestroy> {};
template <> struct DestroyOf<MeshBuilder> : DestroyWith<bamesh_BuilderDestroy> {};
template <> struct DestroyOf<World> : DestroyWith<baworld_Destroy> {};
