// The stream form of a patch mesh: the geometry extension's entry and the
// stand-alone chunk. Counts come from the file, so each is checked against
// what the mesh can hold and the bytes the entry has before anything is made.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rppatch/rppatch_internal.h"

namespace patch {

namespace {

// The definition is read and written as five 32-bit words.
constexpr uint32_t HEADER_BYTES = sizeof(PatchMeshDefinition);
static_assert(HEADER_BYTES == 20);

// A zero count succeeds without touching the stream. A short read records BAERR_READ.
bool readExact(Stream* stream, void* into, uint64_t numBytes) {
  if (numBytes == 0 || bastream_Read(stream, into, static_cast<uint32_t>(numBytes)) == numBytes) return true;
  baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
  return false;
}

// The words are read raw, then converted in place from little-endian.
bool readWords(Stream* stream, void* into, uint64_t numBytes) {
  return readExact(stream, into, numBytes) &&
         babinary_FromLittleEndian32(into, static_cast<uint32_t>(numBytes)) != nullptr;
}

bool readReals(Stream* stream, void* into, uint64_t numBytes) {
  return numBytes == 0 ||
         babinary_StreamReadReals(stream, static_cast<float*>(into), static_cast<uint32_t>(numBytes)) != nullptr;
}

bool writeWords(Stream* stream, const void* words, uint64_t numBytes) {
  return numBytes == 0 || babinary_StreamWriteInt32(stream, static_cast<const int32_t*>(words),
                                                    static_cast<uint32_t>(numBytes)) != nullptr;
}

bool writeReals(Stream* stream, const void* reals, uint64_t numBytes) {
  return numBytes == 0 || babinary_StreamWriteReals(stream, static_cast<const float*>(reals),
                                                    static_cast<uint32_t>(numBytes)) != nullptr;
}

// Records the error and returns false, so callers can return its result directly.
bool tooShort() {
  baerr_RecordMessage(PLUGIN_ID_CORE, BAERR_READ, "A patch mesh entry is shorter than its counts.");
  return false;
}

// Finds the material list among the chunks that follow, within `budget` bytes.
bool findMaterialList(Stream* stream, uint64_t budget) {
  for (;;) {
    uint32_t type = 0;
    uint32_t length = 0;
    if (budget < CHUNK_HEADER_SIZE) return tooShort();
    if (!babinary_ReadChunkHeader(stream, &type, &length, nullptr, nullptr)) return false;
    budget -= CHUNK_HEADER_SIZE;
    // A length over the remaining budget is refused before any skip, so the walk never passes the
    // entry's end.
    if (length > budget) return tooShort();
    if (type == CHUNK_MATLIST) return true;
    if (bastream_Skip(stream, length) == nullptr) return false;
    budget -= length;
  }
}

// The bytes of the point arrays and the patches of a definition.
uint64_t bodyBytes(const PatchMeshDefinition& definition, uint32_t numTexCoordSets) {
  return uint64_t{pointBytes(definition.flags, numTexCoordSets)} * definition.numControlPoints +
         uint64_t{sizeof(QuadPatch)} * definition.numQuadPatches +
         uint64_t{sizeof(TriPatch)} * definition.numTriPatches;
}

}  // namespace

// Checks run before the mesh is created, in this order: header room, set count, agreement with the
// flags, control point count, and body room. After creation the arrays are read in the order
// MeshWrite writes them. Any failure destroys the mesh and returns null.
PatchMesh* readMesh(Stream* stream, uint64_t limit) {
  PatchMeshDefinition definition = {};
  if (limit < HEADER_BYTES) {
    tooShort();
    return nullptr;
  }
  if (!readWords(stream, &definition, HEADER_BYTES)) return nullptr;
  if (definition.numTexCoordSets > PATCH_MAX_TEXCOORDSETS) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_TEXCOORDSETS, "A patch mesh has more than eight texture sets.");
    return nullptr;
  }
  // The entry's size counts the flags' sets and its data the field's: only agreeing ones are written.
  if (definition.numTexCoordSets != patchmesh_FlagsTexCoordSets(definition.flags)) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_SETCOUNT,
                        "A patch mesh's texture set count differs from its flags'.");
    return nullptr;
  }
  // Its geometry has a vertex per control point.
  if (definition.numControlPoints > PATCH_MAX_CONTROLPOINTS) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_CONTROLPOINTS, "A patch mesh has 65536 control points or more.");
    return nullptr;
  }
  // Nothing is made for counts the entry cannot hold.
  const uint64_t body = bodyBytes(definition, definition.numTexCoordSets);
  // `limit - HEADER_BYTES` cannot wrap, since the earlier check ensured `limit >= HEADER_BYTES`.
  if (body > limit - HEADER_BYTES) {
    tooShort();
    return nullptr;
  }
  PatchMesh* mesh = patchmesh_CreateFromDefinition(&definition);
  if (mesh == nullptr) return nullptr;
  const uint64_t points = mesh->numControlPoints;
  bool ok = true;
  if (mesh->positions != nullptr) ok = readReals(stream, mesh->positions, points * sizeof(V3d));
  if (ok && mesh->normals != nullptr) ok = readReals(stream, mesh->normals, points * sizeof(V3d));
  if (ok && mesh->preLightColors != nullptr) ok = readExact(stream, mesh->preLightColors, points * sizeof(RGBA));
  if (ok && mesh->numTexCoordSets > 0) {
    // All sets are read in one call starting at texCoords[0], so the sets are laid out back to
    // back.
    ok = readReals(stream, mesh->texCoords[0], points * sizeof(TexCoords) * mesh->numTexCoordSets);
  }
  ok = ok && readWords(stream, mesh->quadPatches, uint64_t{sizeof(QuadPatch)} * mesh->numQuadPatches) &&
       readWords(stream, mesh->triPatches, uint64_t{sizeof(TriPatch)} * mesh->numTriPatches) &&
       findMaterialList(stream, limit - HEADER_BYTES - body) &&
       bamatlst_StreamRead(stream, &mesh->matList) != nullptr && patchesFit(mesh);
  if (!ok) {
    patchmesh_Destroy(mesh);
    return nullptr;
  }
  return mesh;
}

Stream* geometryStreamRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  auto* geometry = static_cast<Geometry*>(object);
  PatchMesh* mesh = readMesh(stream, static_cast<uint32_t>(length));
  if (mesh == nullptr) return nullptr;
  // The control points are the geometry's vertices.
  if (mesh->numControlPoints != static_cast<uint32_t>(geometry->numVertices)) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_CONTROLPOINTS,
                        "A patch mesh's control points are not its geometry's vertices.");
    patchmesh_Destroy(mesh);
    return nullptr;
  }
  GeometryExt& ext = geometryExt(geometry);
  PatchMesh* previous = ext.patchMesh;
  // The mesh names the geometry without a reference: the geometry's reader owns it.
  ext.patchMesh = mesh;
  ext.unowned = 1;
  mesh->geometry = geometry;
  // A mesh already attached is destroyed only after the new one is in place. If it still names
  // this geometry, that link is cleared first.
  if (previous != nullptr) {
    if (previous->geometry == geometry) previous->geometry = nullptr;
    patchmesh_Destroy(previous);
  }
  return stream;
}

Stream* geometryStreamWrite(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  const PatchMesh* mesh = geometryExt(static_cast<const Geometry*>(object)).patchMesh;
  // A geometry without a mesh writes nothing, in step with its size of 0.
  if (mesh == nullptr) return stream;
  return patchstream_MeshWrite(mesh, stream);
}

int32_t geometryStreamGetSize(const void* object, int32_t, int32_t) {
  const PatchMesh* mesh = geometryExt(static_cast<const Geometry*>(object)).patchMesh;
  return mesh != nullptr ? static_cast<int32_t>(patchstream_MeshGetSize(mesh)) : 0;
}

}  // namespace patch

uint32_t patchstream_MeshGetSize(const PatchMesh* mesh) {
  const PatchMeshDefinition definition = {mesh->flags, mesh->numControlPoints, mesh->numTriPatches,
                                          mesh->numQuadPatches, mesh->numTexCoordSets};
  // The body counts the flags' sets. MeshWrite refuses meshes whose set count differs, so this
  // size matches what it writes. The trailing CHUNK_HEADER_SIZE is the material list's chunk
  // header.
  const uint64_t body = patch::bodyBytes(definition, patchmesh_FlagsTexCoordSets(mesh->flags));
  return static_cast<uint32_t>(patch::HEADER_BYTES + body + bamatlst_StreamGetSize(&mesh->matList) +
                               CHUNK_HEADER_SIZE);
}

Stream* patchstream_MeshWrite(const PatchMesh* mesh, Stream* stream) {
  // The size counts the flags' sets, the data holds the field's: they must agree.
  if (mesh->numTexCoordSets != patchmesh_FlagsTexCoordSets(mesh->flags)) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, PATCH_ERR_SETCOUNT,
                        "A patch mesh's texture set count differs from its flags'.");
    return nullptr;
  }
  const PatchMeshDefinition definition = {mesh->flags, mesh->numControlPoints, mesh->numTriPatches,
                                          mesh->numQuadPatches, mesh->numTexCoordSets};
  const uint64_t points = mesh->numControlPoints;
  // The order mirrors readMesh: header, positions, normals, prelit colours, all texture sets, quad
  // patches, tri patches, material list.
  bool ok = patch::writeWords(stream, &definition, patch::HEADER_BYTES);
  if (ok && mesh->positions != nullptr) ok = patch::writeReals(stream, mesh->positions, points * sizeof(V3d));
  if (ok && mesh->normals != nullptr) ok = patch::writeReals(stream, mesh->normals, points * sizeof(V3d));
  if (ok && mesh->preLightColors != nullptr) {
    // Colours go out as raw bytes with no word conversion, matching readExact on the read side.
    ok = bastream_Write(stream, mesh->preLightColors, static_cast<uint32_t>(points * sizeof(RGBA))) != nullptr;
  }
  if (ok && mesh->numTexCoordSets > 0) {
    ok = patch::writeReals(stream, mesh->texCoords[0], points * sizeof(TexCoords) * mesh->numTexCoordSets);
  }
  ok = ok && patch::writeWords(stream, mesh->quadPatches, uint64_t{sizeof(QuadPatch)} * mesh->numQuadPatches) &&
       patch::writeWords(stream, mesh->triPatches, uint64_t{sizeof(TriPatch)} * mesh->numTriPatches) &&
       bamatlst_StreamWrite(&mesh->matList, stream) != nullptr;
  return ok ? stream : nullptr;
}

// A bare mesh has no enclosing entry, so its budget is the full 32-bit range.
PatchMesh* patchstream_MeshRead(Stream* stream) { return patch::readMesh(stream, UINT32_MAX); }

// Adds the chunk header that StreamWrite puts before the mesh.
uint32_t patchstream_StreamGetSize(const PatchMesh* mesh) { return patchstream_MeshGetSize(mesh) + CHUNK_HEADER_SIZE; }

PatchMesh* patchstream_StreamRead(Stream* stream) {
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, PLUGIN_ID_PATCH, &length, nullptr)) return nullptr;
  // The chunk's length bounds every count and the material list search.
  return patch::readMesh(stream, length);
}

const PatchMesh* patchstream_StreamWrite(const PatchMesh* mesh, Stream* stream) {
  if (babinary_WriteChunkHeader(stream, PLUGIN_ID_PATCH, patchstream_MeshGetSize(mesh), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr ||
      patchstream_MeshWrite(mesh, stream) == nullptr) {
    return nullptr;
  }
  return mesh;
}
