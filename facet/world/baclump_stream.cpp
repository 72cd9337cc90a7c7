// The clump chunk and the atomic chunks inside it, the stand-alone atomic
// chunk and the atomic rights sub-chunk.
#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/p2core.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"

namespace {

// The rights sub-chunk read for the atomic being read: set by the sub-chunk, cleared
// before each atomic's extension and consulted after it.
uint32_t rightsPluginID = 0;
// Stays 0 unless the rights sub-chunk's body is exactly 8 bytes long; it goes to the rights
// callback together with the plugin id once the extension has been read.
uint32_t rightsData = 0;

// Gets the Atomic that holds an inClumpLink from the field's offset, so it is only right for links
// taken from a clump's atomic list.
Atomic* atomicOfLink(LLLink* link) { return lllist_Owner<Atomic>(link, offsetof(Atomic, inClumpLink)); }

const PluginRegistry* atomics() { return baclump_AtomicRegistry(); }
const PluginRegistry* clumps() { return baclump_ClumpRegistry(); }

// Every chunk header this file writes carries the library version and build.
Stream* header(Stream* stream, uint32_t type, uint32_t size) {
  return babinary_WriteChunkHeader(stream, type, size, LIBRARY_VERSION, LIBRARY_BUILD);
}

// Each value goes out as a 4-byte int in order. The first failed write gives null, and any values
// before it stay written.
Stream* writeInts(Stream* stream, std::initializer_list<int32_t> values) {
  for (int32_t value : values) {
    if (babinary_StreamWriteInt32(stream, &value, 4) == nullptr) return nullptr;
  }
  return stream;
}

// Record the refusal of malformed input (an error recorded first stays) and give false or null.
bool refused(int32_t code = BAERR_READ) {
  // Records the error under the world plugin id. It always returns false, so bool readers can end
  // with `return refused();`.
  baerr_Record(PLUGIN_ID_WORLD, code);
  return false;
}

template <typename T>
T* refuse(int32_t code = BAERR_READ) {
  // Does the same for readers that return pointers: the error is recorded and a null of the
  // caller's type comes back.
  refused(code);
  return nullptr;
}

// The body of a struct chunk of at most `most` bytes into a zeroed record; longer is refused.
bool readStruct(Stream* stream, void* record, uint32_t most, uint32_t* length, uint32_t* version) {
  // Zeroing all `most` bytes means a shorter body leaves the later fields 0. A 4-byte clump
  // struct, for example, fills only the atomic count.
  std::memset(record, 0, most);
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, length, version)) return refused();
  // A body longer than the record is refused before anything is read, so the record cannot be
  // overrun.
  if (*length > most) return refused();
  if (bastream_Read(stream, record, *length) != *length) return refused();
  // Only whole words are converted. A 6-byte body converts its first 4 bytes and leaves the last 2
  // as read.
  babinary_FromLittleEndian32(record, *length & ~3u);
  return true;
}

// A struct chunk of exactly one i32.
bool readIndexStruct(Stream* stream, int32_t* value) {
  uint32_t length = 0;
  if (!readStruct(stream, value, 4, &length, nullptr)) return false;
  // readStruct already refused bodies over 4 bytes; this refuses bodies of 0 to 3 bytes.
  return length == 4 || refused();
}

void releaseGeometries(GeometryList* list) {
  // Drops one reference for each entry and frees the array. The list is then empty, so a second
  // call does nothing.
  for (int32_t i = 0; i < list->numGeoms; ++i) {
    if (list->geometries[i] != nullptr) bageomet_Destroy(list->geometries[i]);
  }
  bamemory_Free(list->geometries);
  *list = {};
}

// Each atomic's geometry once, in atomic-list order, one reference each.
bool buildGeometryList(const Clump* clump, GeometryList* list) {
  *list = {};
  // There can be no more distinct geometries than atomics, so this array never grows. With no
  // atomics nothing is allocated and the list stays empty.
  const int32_t most = baclump_CountAtomics(clump);
  if (most == 0) return true;
  list->geometries = static_cast<Geometry**>(bamemory_Malloc(sizeof(Geometry*) * static_cast<size_t>(most)));
  if (list->geometries == nullptr) return refused(BAERR_NOMEM);
  for (const LLLink* link = clump->atomicList.next; link != &clump->atomicList; link = link->next) {
    Geometry* geometry = atomicOfLink(const_cast<LLLink*>(link))->geometry;
    // Atomics without a geometry are not listed, and AtomicStreamWrite then refuses them because
    // geometryIndex gives -1.
    if (geometry == nullptr) continue;
    bool seen = false;
    for (int32_t i = 0; i < list->numGeoms && !seen; ++i) seen = list->geometries[i] == geometry;
    // A geometry is added only on its first appearance and with its own reference. Three atomics
    // that share one geometry give numGeoms 1 and one extra reference.
    if (!seen) list->geometries[list->numGeoms++] = bageomet_AddRef(geometry);
  }
  return true;
}

// Gives -1 when the geometry is not in the list, which includes a null geometry.
int32_t geometryIndex(const GeometryList* list, const Geometry* geometry) {
  for (int32_t i = 0; i < list->numGeoms; ++i) {
    if (list->geometries[i] == geometry) return i;
  }
  return -1;
}

// Holds the struct chunk header, the 16-byte struct, and the extension header with the plugin
// data. It must match what AtomicStreamWrite writes, because that value goes into the atomic
// chunk's header.
uint32_t atomicBodySize(const Atomic* atomic) {
  return CHUNK_HEADER_SIZE + ATOMIC_STRUCT_SIZE + CHUNK_HEADER_SIZE +
         static_cast<uint32_t>(batkbin_GetDataChunksSize(atomics(), atomic));
}

uint32_t geometryListBodySize(const GeometryList* list) {
  // Holds the struct header and its 4-byte count, then a header and a body for each geometry.
  uint32_t size = CHUNK_HEADER_SIZE + 4;
  for (int32_t i = 0; i < list->numGeoms; ++i) size += CHUNK_HEADER_SIZE + bageomet_StreamGetSize(list->geometries[i]);
  return size;
}

// Follows writeBody chunk by chunk and also counts the clump extension. A change to one without
// the other makes the clump header's size differ from the bytes written.
uint32_t bodySize(const Clump* clump, const FrameList* frames, const GeometryList* geometries) {
  uint32_t size = CHUNK_HEADER_SIZE + CLUMP_STRUCT_SIZE;
  size += CHUNK_HEADER_SIZE + static_cast<uint32_t>(babinfrm_FrameListStreamGetSize(frames));
  size += CHUNK_HEADER_SIZE + geometryListBodySize(geometries);
  for (const LLLink* link = clump->atomicList.next; link != &clump->atomicList; link = link->next) {
    size += CHUNK_HEADER_SIZE + atomicBodySize(atomicOfLink(const_cast<LLLink*>(link)));
  }
  // The ForAll walks take a non-const clump; these callbacks only read.
  auto* c = const_cast<Clump*>(clump);
  struct Sum {
    uint32_t total;
  } sum = {0};
  baclump_ForAllLights(
      c,
      [](Light* light, void* data) {
        // Each light adds a struct chunk holding its 4-byte frame index, followed by its light
        // chunk.
        static_cast<Sum*>(data)->total += CHUNK_HEADER_SIZE + 4 + CHUNK_HEADER_SIZE + balight_StreamGetSize(light);
        return light;
      },
      &sum);
  baclump_ForAllCameras(
      c,
      [](RenderCamera* camera, void* data) {
        static_cast<Sum*>(data)->total +=
            CHUNK_HEADER_SIZE + 4 + CHUNK_HEADER_SIZE + static_cast<uint32_t>(babincam_CameraStreamGetSize(camera));
        return camera;
      },
      &sum);
  size += sum.total;
  // Ends with the extension chunk header and the clump plugins' data.
  return size + CHUNK_HEADER_SIZE + static_cast<uint32_t>(batkbin_GetDataChunksSize(clumps(), clump));
}

// The frame list of a clump; an empty one when the clump has no frame.
bool frameListOf(const Clump* clump, FrameList* list) {
  *list = {};
  // A clump without a frame gets an empty list and still succeeds. Its atomics are then refused by
  // AtomicStreamWrite, because no frame can be found.
  return clump->parent == nullptr || babinfrm_FrameListInitialize(list, clump->parent) != nullptr;
}

struct TiedWrite {
  Stream* stream;
  const FrameList* frames;
  bool ok;
};

bool writeFrameIndex(TiedWrite* w, const Frame* frame) {
  int32_t index = -1;
  // A light or camera whose frame is null or lies outside the clump's hierarchy makes the write
  // fail.
  if (frame == nullptr || !babinfrm_FrameListFindFrame(w->frames, frame, &index)) return refused(BAERR_INVALIDPARAM);
  return header(w->stream, CHUNK_STRUCT, 4) != nullptr && writeInts(w->stream, {index}) != nullptr;
}

bool writeBody(const Clump* clump, Stream* stream, const FrameList* frames, const GeometryList* geometries) {
  auto* c = const_cast<Clump*>(clump);
  // The order is what readBody expects: the clump header, the 12-byte struct of counts, the frame
  // list, the geometry list header, and its struct of the count. The clump extension is written by
  // the caller.
  if (header(stream, CHUNK_CLUMP, bodySize(clump, frames, geometries)) == nullptr ||
      header(stream, CHUNK_STRUCT, CLUMP_STRUCT_SIZE) == nullptr ||
      writeInts(stream, {baclump_CountAtomics(c), baclump_CountLights(c), baclump_CountCameras(c)}) == nullptr ||
      babinfrm_FrameListStreamWrite(frames, stream) == nullptr ||
      header(stream, CHUNK_GEOMETRYLIST, geometryListBodySize(geometries)) == nullptr ||
      header(stream, CHUNK_STRUCT, 4) == nullptr || writeInts(stream, {geometries->numGeoms}) == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < geometries->numGeoms; ++i) {
    if (bageomet_StreamWrite(geometries->geometries[i], stream) == nullptr) return false;
  }
  const ClumpWriteContext context = {stream, frames, geometries};
  for (LLLink* link = c->atomicList.next; link != &c->atomicList; link = link->next) {
    // One failure stops the write and leaves the stream partly written.
    if (baclump_AtomicStreamWrite(atomicOfLink(link), &context) == nullptr) return false;
  }
  TiedWrite tied = {stream, frames, true};
  baclump_ForAllLights(
      c,
      [](Light* light, void* data) -> Light* {
        auto* w = static_cast<TiedWrite*>(data);
        w->ok = writeFrameIndex(w, light->object.frame) && balight_StreamWrite(light, w->stream) != nullptr;
        // Returning null ends the walk at the first failure, and w->ok carries it out.
        return w->ok ? light : nullptr;
      },
      &tied);
  if (!tied.ok) return false;
  baclump_ForAllCameras(
      c,
      [](RenderCamera* camera, void* data) -> RenderCamera* {
        auto* w = static_cast<TiedWrite*>(data);
        w->ok = writeFrameIndex(w, camera->object.frame) && babincam_CameraStreamWrite(camera, w->stream) != nullptr;
        return w->ok ? camera : nullptr;
      },
      &tied);
  return tied.ok;
}

// Everything a failed read made, gone again: the clump with what it holds, frames not yet
// handed to it, and the geometry list's references.
Clump* abandon(Clump* clump, FrameList* frames, GeometryList* geometries) {
  // If the clump has taken the first frame as its parent, destroying the clump frees the whole
  // hierarchy. Otherwise the frames that were read are destroyed here, in reverse list order.
  const bool framesOwned = clump->parent != nullptr;
  baclump_Destroy(clump);
  if (!framesOwned) {
    for (int32_t i = frames->numFrames - 1; i >= 0; --i) baframe_Destroy(frames->frames[i]);
  }
  // Only the pointer array is freed here; the frames belong to the clump or were destroyed above.
  if (frames->frames != nullptr) bamemory_Free(frames->frames);
  *frames = {};
  releaseGeometries(geometries);
  // Always gives null. An error recorded earlier by a failing reader stays as it was.
  return refuse<Clump>();
}

bool readGeometryList(Stream* stream, GeometryList* list) {
  uint32_t listLength = 0;
  if (!babinary_FindChunk(stream, CHUNK_GEOMETRYLIST, &listLength, nullptr)) return false;
  int32_t count = 0;
  if (!readIndexStruct(stream, &count)) return false;
  // Every geometry takes a chunk header at least.
  if (count < 0 || listLength < CHUNK_HEADER_SIZE + 4 ||
      static_cast<uint32_t>(count) > (listLength - CHUNK_HEADER_SIZE - 4) / CHUNK_HEADER_SIZE) {
    // The claimed count must fit in the body. A 40-byte body leaves (40 − 12 − 4) / 12 = 2, so a
    // count of 3 is refused.
    return refused();
  }
  // The list grows as geometries arrive: the count is only the chunk's claim.
  int32_t capacity = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The array grows one index at a time, so geometries read before a failure stay listed for
    // abandon to release.
    if (!bamemory_GrowForIndex(&list->geometries, &capacity, i, count)) return refused(BAERR_NOMEM);
    if (!babinary_FindChunk(stream, CHUNK_GEOMETRY, nullptr, nullptr)) return false;
    Geometry* geometry = bageomet_StreamRead(stream);
    if (geometry == nullptr) return false;
    // numGeoms counts only geometries that read in full.
    list->geometries[list->numGeoms++] = geometry;
  }
  return true;
}

// A frame index read for a light or a camera, inside the list.
Frame* indexedFrame(Stream* stream, const FrameList* frames) {
  int32_t index = -1;
  if (!readIndexStruct(stream, &index)) return nullptr;
  // An index outside the list is refused, so in a clump without frames every light and camera is
  // refused.
  if (index < 0 || index >= frames->numFrames) return refuse<Frame>(BAERR_INVALIDPARAM);
  return frames->frames[index];
}

bool readBody(Stream* stream, Clump* clump, const ClumpChunkInfo& info, FrameList* frames, GeometryList* geometries) {
  if (!babinary_FindChunk(stream, CHUNK_FRAMELIST, nullptr, nullptr) ||
      babinfrm_FrameListStreamRead(stream, frames) == nullptr) {
    *frames = {};
    // Emptying the list means abandon destroys none of its entries.
    return false;
  }
  // One hierarchy: every later frame hangs under the first, which the clump will own.
  for (int32_t i = 1; i < frames->numFrames; ++i) {
    // Only frame 0 becomes the clump's parent, so a second root would be owned by nothing and is
    // refused.
    if (frames->frames[i]->parent == nullptr) return refused();
  }
  if (!readGeometryList(stream, geometries)) return false;
  // From here on abandon frees the hierarchy by destroying the clump.
  if (frames->numFrames > 0) baclump_SetFrame(clump, frames->frames[0]);
  for (int32_t i = 0; i < info.numAtomics; ++i) {
    if (!babinary_FindChunk(stream, CHUNK_ATOMIC, nullptr, nullptr)) return false;
    Atomic* atomic = baclump_AtomicStreamRead(stream, frames, geometries);
    // A failed atomic is already gone, either never created or destroyed by readExtension. Atomics
    // added before it go with the clump.
    if (atomic == nullptr) return false;
    baclump_AddAtomic(clump, atomic);
  }
  for (int32_t i = 0; i < info.numLights; ++i) {
    Frame* frame = indexedFrame(stream, frames);
    if (frame == nullptr || !babinary_FindChunk(stream, CHUNK_LIGHT, nullptr, nullptr)) return false;
    Light* light = balight_StreamRead(stream);
    if (light == nullptr) return false;
    balight_SetFrame(light, frame);
    // A light that does not join the clump is destroyed here, since abandon would not reach it.
    if (baclump_AddLight(clump, light) == nullptr) {
      balight_Destroy(light);
      return false;
    }
  }
  for (int32_t i = 0; i < info.numCameras; ++i) {
    Frame* frame = indexedFrame(stream, frames);
    if (frame == nullptr || !babinary_FindChunk(stream, CHUNK_CAMERA, nullptr, nullptr)) return false;
    RenderCamera* camera = babincam_CameraStreamRead(stream);
    if (camera == nullptr) return false;
    // The camera's frame is set through its object header.
    batypehf_SetFrame(&camera->object, frame);
    if (baclump_AddCamera(clump, camera) == nullptr) {
      bacamera_Destroy(camera);
      return false;
    }
  }
  return true;
}

// The atomic's extension; a rights sub-chunk in it gives the atomic to that plugin. Null, the
// atomic destroyed, when the extension does not read.
Atomic* readExtension(Stream* stream, Atomic* atomic) {
  rightsPluginID = 0;
  // Clearing these means a rights sub-chunk from an earlier atomic is never applied to this one.
  rightsData = 0;
  // baclump_RightsStreamRead sets the two globals while the extension is being read.
  if (batkbin_ReadDataChunks(atomics(), stream, atomic) == nullptr) {
    baclump_DestroyAtomic(atomic);
    return refuse<Atomic>();
  }
  // Runs only when a sub-chunk gave a nonzero plugin id. rightsData is 0 unless that body was 8
  // bytes.
  if (rightsPluginID != 0) batkbin_InvokeRightsCallBack(atomics(), rightsPluginID, atomic, rightsData);
  return atomic;
}

// The atomic struct and everything after it, the frame and geometry taken from the lists.
Atomic* readAtomic(Stream* stream, const FrameList* frameList, const GeometryList* geometryList) {
  // Four words match the 16-byte struct. A shorter struct leaves the missing words 0, and so a
  // flags value of 0.
  int32_t record[4];
  uint32_t length = 0;
  if (!readStruct(stream, record, ATOMIC_STRUCT_SIZE, &length, nullptr)) return nullptr;
  const int32_t frameIndex = record[0];
  const int32_t geometryIndex = record[1];
  // In a clump without frames any frame index is accepted, and the atomic gets no frame.
  if (frameList->numFrames > 0 && (frameIndex < 0 || frameIndex >= frameList->numFrames)) {
    return refuse<Atomic>(BAERR_INVALIDPARAM);
  }
  // The geometry index is always checked, so in a clump without geometries every atomic is
  // refused.
  if (geometryIndex < 0 || geometryIndex >= geometryList->numGeoms) return refuse<Atomic>(BAERR_INVALIDPARAM);
  Atomic* atomic = baclump_CreateAtomic();
  if (atomic == nullptr) return nullptr;
  // Only the low byte of the flags word is kept.
  atomic->object.flags = static_cast<uint8_t>(record[2]);
  if (frameList->numFrames > 0) baclump_SetAtomicFrame(atomic, frameList->frames[frameIndex]);
  // The atomic takes its own reference; the list's reference is released by baclump_StreamRead.
  baclump_SetAtomicGeometry(atomic, geometryList->geometries[geometryIndex], 0);
  return readExtension(stream, atomic);
}

}  // namespace

// Builds the same lists the write uses so that the sizes agree. It gives 0 when a list cannot be
// built.
uint32_t baclump_StreamGetSize(const Clump* clump) {
  FrameList frames = {};
  GeometryList geometries = {};
  if (!frameListOf(clump, &frames)) return 0;
  if (!buildGeometryList(clump, &geometries)) {
    babinfrm_FrameListDeinitialize(&frames);
    return 0;
  }
  const uint32_t size = bodySize(clump, &frames, &geometries);
  releaseGeometries(&geometries);
  babinfrm_FrameListDeinitialize(&frames);
  return size;
}

const Clump* baclump_StreamWrite(const Clump* clump, Stream* stream) {
  FrameList frames = {};
  GeometryList geometries = {};
  if (!frameListOf(clump, &frames)) return nullptr;
  if (!buildGeometryList(clump, &geometries)) {
    babinfrm_FrameListDeinitialize(&frames);
    return nullptr;
  }
  const bool ok = writeBody(clump, stream, &frames, &geometries);
  releaseGeometries(&geometries);
  babinfrm_FrameListDeinitialize(&frames);
  // The lists are released before the clump extension is written; the extension needs neither of
  // them.
  if (!ok || batkbin_WriteDataChunks(clumps(), stream, clump) == nullptr) return nullptr;
  return clump;
}

ClumpChunkInfo* baclump_StreamReadStruct(Stream* stream, ClumpChunkInfo* info, uint32_t* consumed) {
  int32_t record[3];
  uint32_t length = 0, version = 0;
  if (!readStruct(stream, record, CLUMP_STRUCT_SIZE, &length, &version)) return nullptr;
  // Before version 0x33001 the struct holds only the atomic count. For example, version 0x33000
  // with a 12-byte body is refused, and so is 0x33001 with a 4-byte body.
  const uint32_t needed = version >= CLUMP_LIGHTS_VERSION ? CLUMP_STRUCT_SIZE : 4;
  if (length != needed) return refuse<ClumpChunkInfo>();
  if (needed == 4) record[1] = record[2] = 0;
  *info = {record[0], record[1], record[2]};
  // Counts the struct chunk's 12-byte header, so a 12-byte struct gives 24.
  if (consumed != nullptr) *consumed = length + CHUNK_HEADER_SIZE;
  return info;
}

Clump* baclump_StreamRead(Stream* stream) {
  ClumpChunkInfo info;
  if (baclump_StreamReadStruct(stream, &info, nullptr) == nullptr) return nullptr;
  // Negative counts are refused before anything is created.
  if (info.numAtomics < 0 || info.numLights < 0 || info.numCameras < 0) return refuse<Clump>();
  Clump* clump = baclump_Create();
  if (clump == nullptr) return nullptr;
  FrameList frames = {};
  GeometryList geometries = {};
  if (!readBody(stream, clump, info, &frames, &geometries)) return abandon(clump, &frames, &geometries);
  // Each geometry keeps one reference per atomic; one that no atomic took goes.
  releaseGeometries(&geometries);
  if (frames.frames != nullptr) bamemory_Free(frames.frames);
  frames = {};
  // With both lists now empty, abandon destroys only the clump and what it holds.
  if (batkbin_ReadDataChunks(clumps(), stream, clump) == nullptr) return abandon(clump, &frames, &geometries);
  return clump;
}

Atomic* baclump_AtomicStreamRead(Stream* stream, const FrameList* frameList, const GeometryList* geometryList) {
  return readAtomic(stream, frameList, geometryList);
}

const Atomic* baclump_AtomicStreamWrite(const Atomic* atomic, const ClumpWriteContext* context) {
  int32_t frameIndex = -1;
  // The lookup runs against the list that baclump_StreamWrite built; -1 means a null or unlisted
  // geometry.
  const int32_t geometry = geometryIndex(context->geometryList, atomic->geometry);
  // An atomic without a frame is refused here, although the reader accepts any frame index when
  // the frame list is empty.
  if (atomic->object.frame == nullptr ||
      !babinfrm_FrameListFindFrame(context->frameList, atomic->object.frame, &frameIndex) || geometry < 0) {
    return refuse<const Atomic>(BAERR_INVALIDPARAM);
  }
  Stream* stream = context->stream;
  if (header(stream, CHUNK_ATOMIC, atomicBodySize(atomic)) == nullptr ||
      header(stream, CHUNK_STRUCT, ATOMIC_STRUCT_SIZE) == nullptr ||
      writeInts(stream, {frameIndex, geometry, atomic->object.flags, 0}) == nullptr ||
      batkbin_WriteDataChunks(atomics(), stream, atomic) == nullptr) {
    return nullptr;
  }
  return atomic;
}

uint32_t baclump_AtomicStreamGetSize(const Atomic* atomic) {
  // Adds the geometry chunk's header and body to the atomic body. An atomic without a geometry
  // counts only the header, but the write refuses it anyway.
  return atomicBodySize(atomic) + CHUNK_HEADER_SIZE +
         (atomic->geometry != nullptr ? bageomet_StreamGetSize(atomic->geometry) : 0);
}

const Atomic* baclump_AtomicStreamWriteAlone(const Atomic* atomic, Stream* stream) {
  if (atomic->geometry == nullptr) return refuse<const Atomic>(BAERR_INVALIDPARAM);
  if (header(stream, CHUNK_ATOMIC, baclump_AtomicStreamGetSize(atomic)) == nullptr ||
      header(stream, CHUNK_STRUCT, ATOMIC_STRUCT_SIZE) == nullptr ||
      writeInts(stream, {0, 0, atomic->object.flags, 0}) == nullptr ||
      bageomet_StreamWrite(atomic->geometry, stream) == nullptr ||
      batkbin_WriteDataChunks(atomics(), stream, atomic) == nullptr) {
    return nullptr;
  }
  return atomic;
}

Atomic* baclump_AtomicStreamReadAlone(Stream* stream) {
  // The struct comes before the geometry it names, so it is read twice over: first here.
  int32_t record[4];
  uint32_t length = 0;
  if (!readStruct(stream, record, ATOMIC_STRUCT_SIZE, &length, nullptr)) return nullptr;
  if (!babinary_FindChunk(stream, CHUNK_GEOMETRY, nullptr, nullptr)) return refuse<Atomic>();
  Geometry* geometry = bageomet_StreamRead(stream);
  // A geometry that fails to read leaves nothing behind, so only an error is recorded.
  if (geometry == nullptr) return refuse<Atomic>();
  Atomic* atomic = baclump_CreateAtomic();
  if (atomic == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  atomic->object.flags = static_cast<uint8_t>(record[2]);
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  // The atomic took its own reference, so dropping the reader's reference leaves the atomic as the
  // only holder.
  bageomet_Destroy(geometry);  // the atomic holds it now
  // If the extension fails, the atomic is destroyed and its geometry reference goes with it.
  return readExtension(stream, atomic);
}

Stream* baclump_RightsStreamRead(Stream* stream, int32_t length, void*, int32_t, int32_t) {
  // Bodies under 4 bytes are refused. Bodies of 4 to 7 bytes give the id, 8 or more give the id
  // and a data word, and anything past 8 is skipped.
  if (length < 4) return refuse<Stream>();
  int32_t words[2] = {};
  const uint32_t take = length >= 8 ? 8 : 4;
  if (bastream_Read(stream, words, take) != take) return refuse<Stream>();
  babinary_FromLittleEndian32(words, take);
  if (static_cast<uint32_t>(length) > take && bastream_Skip(stream, static_cast<uint32_t>(length) - take) == nullptr) {
    return refuse<Stream>();
  }
  rightsPluginID = static_cast<uint32_t>(words[0]);
  // Data is taken only from a body of exactly 8 bytes. A longer body keeps the value cleared
  // before the extension, which is 0.
  if (length == 8) rightsData = static_cast<uint32_t>(words[1]);
  return stream;
}

Stream* baclump_RightsStreamWrite(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  const Pipeline* pipeline = static_cast<const Atomic*>(object)->pipeline;
  // Writes two words, the plugin id and then the data: the 8 bytes GetSize reports.
  return writeInts(stream, {static_cast<int32_t>(pipeline->pluginId), static_cast<int32_t>(pipeline->pluginData)});
}

int32_t baclump_RightsStreamGetSize(const void* object, int32_t, int32_t) {
  const Pipeline* pipeline = static_cast<const Atomic*>(object)->pipeline;
  // Gives 0 when there is no pipeline or its plugin id is 0.
  return pipeline != nullptr && pipeline->pluginId != 0 ? 8 : 0;
}
