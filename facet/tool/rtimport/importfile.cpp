/*
 * Saves a WorldImport to a named file and loads one back. The file holds the triangle and vertex
 * counts, then five little-endian words per triangle, then each vertex: position, normal, four
 * colour bytes, eight texture pairs and four words. After those come the three surface properties
 * and a material-list chunk. User-data pointers are written as 0 and read back as null, so
 * callback data does not survive a round trip. Each direction stops at the first field that fails
 * and records BAERR_WRITE or BAERR_READ; a file that cannot be opened gives null with nothing
 * recorded.
 */
#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/fields_internal.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

bool writeTriangle(Stream* out, const WorldImportTriangle& t) {
  return nhs_WriteInt(out, t.materialIndex) && nhs_WriteInt(out, t.vertexIndices[0]) &&
         nhs_WriteInt(out, t.vertexIndices[1]) && nhs_WriteInt(out, t.vertexIndices[2]) &&
         nhs_WriteWord(out, 0);  // the user-data word: a pointer means nothing in a file
}

bool writeVertex(Stream* out, const WorldImportVertex& v) {
  bool ok = nhs_WriteFloat(out, v.position.x) && nhs_WriteFloat(out, v.position.y) &&
            nhs_WriteFloat(out, v.position.z) && nhs_WriteFloat(out, v.normal.x) && nhs_WriteFloat(out, v.normal.y) &&
            nhs_WriteFloat(out, v.normal.z);
  // Red, green, blue and alpha are written in this fixed order, whatever the struct's layout.
  const uint8_t colour[4] = {v.preLitColor.red, v.preLitColor.green, v.preLitColor.blue, v.preLitColor.alpha};
  ok = ok && bastream_Write(out, colour, 4) != nullptr;
  for (int k = 0; k < 8 && ok; ++k) ok = nhs_WriteFloat(out, v.texCoords[k].x) && nhs_WriteFloat(out, v.texCoords[k].y);
  // scratch0, scratch1 and materialTag are saved as they stand, so the file keeps any marks the
  // build left in them.
  return ok && nhs_WriteInt(out, v.scratch0) && nhs_WriteInt(out, v.scratch1) && nhs_WriteInt(out, v.materialTag) &&
         nhs_WriteWord(out, 0);
}

bool readTriangle(Stream* in, WorldImportTriangle& t) {
  uint32_t userWord;
  // The stored user-data word is read only to keep the stream in step and is then dropped;
  // userData stays null.
  t.userData = nullptr;
  return nhs_ReadInt(in, &t.materialIndex) && nhs_ReadInt(in, &t.vertexIndices[0]) &&
         nhs_ReadInt(in, &t.vertexIndices[1]) && nhs_ReadInt(in, &t.vertexIndices[2]) && nhs_ReadWord(in, &userWord);
}

bool readVertex(Stream* in, WorldImportVertex& v) {
  uint32_t userWord;
  uint8_t colour[4];
  v.userData = nullptr;
  bool ok = nhs_ReadFloat(in, &v.position.x) && nhs_ReadFloat(in, &v.position.y) && nhs_ReadFloat(in, &v.position.z) &&
            nhs_ReadFloat(in, &v.normal.x) && nhs_ReadFloat(in, &v.normal.y) && nhs_ReadFloat(in, &v.normal.z) &&
            bastream_Read(in, colour, 4) == 4;
  v.preLitColor = {colour[0], colour[1], colour[2], colour[3]};
  for (int k = 0; k < 8 && ok; ++k) ok = nhs_ReadFloat(in, &v.texCoords[k].x) && nhs_ReadFloat(in, &v.texCoords[k].y);
  return ok && nhs_ReadInt(in, &v.scratch0) && nhs_ReadInt(in, &v.scratch1) && nhs_ReadInt(in, &v.materialTag) &&
         nhs_ReadWord(in, &userWord);
}

// Reads `wanted` records, growing the array as they arrive, so that a count the file
// cannot hold fails at its end instead of asking for all its memory up front.
template <typename Record>
bool readRecords(Stream* in, Record*& array, int32_t& count, int32_t wanted, bool (*read)(Stream*, Record&)) {
  int32_t filled = 0;
  while (filled < wanted) {
    // With the count starting at 0 and 5000 records wanted, the array grows by 1024, then 1024,
    // 2048 and 904, reaching 5000. A false count fails at the file's end instead of allocating
    // everything first.
    if (filled == count && !nhs_Grow(array, count, std::min(wanted - count, std::max(count, 1024)))) return false;
    if (!read(in, array[filled])) {
      // The half-read record is excluded from the count, and its user data is already null.
      count = filled;
      return false;
    }
    ++filled;
  }
  return true;
}

}  // namespace

WorldImport* rtimport_Write(WorldImport* import, const char* name) {
  if (import == nullptr || name == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  Stream* out = bastream_Open(STREAM_FILENAME, STREAM_WRITE, name);
  if (out == nullptr) return nullptr;
  // The counts come first so that the reader can size its arrays before any record.
  bool ok = nhs_WriteInt(out, import->numTriangles) && nhs_WriteInt(out, import->numVertices);
  for (int32_t i = 0; i < import->numTriangles && ok; ++i) ok = writeTriangle(out, import->triangles[i]);
  for (int32_t i = 0; i < import->numVertices && ok; ++i) ok = writeVertex(out, import->vertices[i]);
  ok = ok && nhs_WriteFloat(out, import->surfaceProps.ambient) && nhs_WriteFloat(out, import->surfaceProps.specular) &&
       nhs_WriteFloat(out, import->surfaceProps.diffuse);
  ok = ok && bamatlst_StreamWrite(&import->matList, out) != nullptr;
  // The stream is closed even after a failed write, and a failing close also fails the save.
  if (!bastream_Close(out, nullptr)) ok = false;
  if (!ok) {
    nhs_RecordError(BAERR_WRITE);
    return nullptr;
  }
  return import;
}

WorldImport* rtimport_Read(const char* name) {
  if (name == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  Stream* in = bastream_Open(STREAM_FILENAME, STREAM_READ, name);
  if (in == nullptr) return nullptr;
  WorldImport* import = rtimport_Create();
  int32_t numTriangles = 0, numVertices = 0;
  // Negative counts are refused. A failed rtimport_Create leaves import null, and that test comes
  // before any read.
  bool ok = import != nullptr && nhs_ReadInt(in, &numTriangles) && nhs_ReadInt(in, &numVertices) &&
            numTriangles >= 0 && numVertices >= 0;
  if (ok) {
    ok = readRecords(in, import->triangles, import->numTriangles, numTriangles, readTriangle) &&
         readRecords(in, import->vertices, import->numVertices, numVertices, readVertex);
  }
  ok = ok && nhs_ReadFloat(in, &import->surfaceProps.ambient) && nhs_ReadFloat(in, &import->surfaceProps.specular) &&
       nhs_ReadFloat(in, &import->surfaceProps.diffuse);
  // The stream is moved to the material-list chunk before the list is read.
  ok = ok && babinary_FindChunk(in, CHUNK_MATLIST, nullptr, nullptr) &&
       bamatlst_StreamRead(in, &import->matList) != nullptr;
  // The stream is closed on every path, success or failure.
  bastream_Close(in, nullptr);
  if (!ok) {
    nhs_RecordError(BAERR_READ);
    // Destroy frees the partly filled arrays; their user data is all null, so no destroy callback
    // runs.
    if (import != nullptr) rtimport_Destroy(import);
    return nullptr;
  }
  return import;
}
