// Engine binary streams over files, memory and caller callbacks; chunk headers
// with their library stamp; typed reads and writes; bounding boxes and small
// path and time helpers of the same layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facet/core/batypes.h"

enum StreamType : uint32_t {
  STREAM_FILE = 1,
  STREAM_FILENAME = 2,
  STREAM_MEMORY = 3,
  STREAM_CUSTOM = 4,
};

enum StreamAccess : uint32_t {
  STREAM_READ = 1,
  STREAM_WRITE = 2,
  STREAM_APPEND = 3,
};

struct StreamCustom {
  int32_t (*close)(void* data);
  uint32_t (*read)(void* data, void* buffer, uint32_t length);
  int32_t (*write)(void* data, const void* buffer, uint32_t length);
  int32_t (*skip)(void* data, uint32_t length);
  void* data;
};

struct StreamMemory {
  size_t position;
  size_t size;
  uint8_t* data;
};

// Open data of a memory stream; also what a write stream hands back at close.
struct MemoryRecord {
  uint8_t* start;
  uint32_t length;
};

struct Stream {
  uint32_t type;
  uint32_t access;
  union {
    void* file;
    StreamMemory memory;
    StreamCustom custom;
  };
  uint32_t owned;
  // A file the stream opened by name for reading: where it stands (the bytes read and skipped),
  // and its size once a reader asked for it (-1 until then), so that neither costs a system call.
  // -1 and -1 for every other stream.
  int64_t fileAt;
  int64_t fileSize;
  // The rest of a file opened by name for reading once a reader has taken it into memory (in the
  // read that filled its arrays): reads and skips come from here from then on, and the file is
  // not read again. Freed when the stream closes; empty for every other stream.
  StreamMemory held;
  // The buffer the stream gave the runtime library for a file it opened by name for reading, if
  // any; freed when the file is closed.
  void* fileBuffer;
};

// Chunk types of the core.
enum ChunkType : uint32_t {
  CHUNK_STRUCT = 1,
  CHUNK_STRING = 2,
  CHUNK_EXTENSION = 3,
  CHUNK_CAMERA = 5,
  CHUNK_FRAMELIST = 14,
};

constexpr uint32_t CHUNK_HEADER_SIZE = 12;
constexpr uint32_t LIBRARY_VERSION = 0x33002;
constexpr uint32_t LIBRARY_BUILD = 0xFFFF;
constexpr uint32_t LIBRARY_OLDEST_READ = 0x31000;

struct ChunkHeaderInfo {
  uint32_t type;
  uint32_t length;
  uint32_t version;
  uint32_t buildNum;
  int32_t isComplex;
};

Stream* bastream_Open(uint32_t type, uint32_t access, const void* data);
int32_t bastream_Close(Stream* stream, void* data);
uint32_t bastream_Read(Stream* stream, void* buffer, uint32_t length);
Stream* bastream_Write(Stream* stream, const void* buffer, uint32_t length);
Stream* bastream_Skip(Stream* stream, uint32_t length);
Stream* bastream_Initialize(Stream* stream, uint32_t owned, uint32_t type, uint32_t access, const void* data);

// Hands a stream of a file opened by name for reading the rest of its file: the `size` bytes
// from `skip` bytes past where it stands to the file's end, read by the caller into memory of
// bamemory_Malloc at `rest`, `start` bytes into it. The stream moves past `skip` bytes and reads
// from that memory from then on. False (the memory not taken) for any other stream, or one that
// holds its rest already.
bool bastream_HoldFileRest(Stream* stream, uint8_t* rest, size_t size, uint32_t skip, size_t start = 0);

// The next `length` bytes where they lie, when the stream's bytes are in memory (a memory stream
// for reading, or a file whose rest the stream holds), and the stream moved past them; null,
// the stream not moved, for any other stream or when fewer bytes are left.
const uint8_t* bastream_TakeInPlace(Stream* stream, uint32_t length);

// Stream module open and close, registered on the engine as module 0x404.
void* bastream_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* bastream_ModuleClose(void* instance, int32_t offset, int32_t size);

// Library stamp in its written form, and back.
uint32_t babinary_MakeLibraryStamp(uint32_t version, uint32_t build);
void babinary_DecodeLibraryStamp(uint32_t stamp, uint32_t* version, uint32_t* build);

int32_t babinary_ReadChunkHeader(Stream* stream, uint32_t* type, uint32_t* length, uint32_t* version,
                                 uint32_t* build);
int32_t babinary_ReadChunkHeaderInfo(Stream* stream, ChunkHeaderInfo* info);
Stream* babinary_WriteChunkHeader(Stream* stream, uint32_t type, uint32_t length, uint32_t version, uint32_t build);
int32_t babinary_FindChunk(Stream* stream, uint32_t type, uint32_t* length, uint32_t* version);

Stream* babinary_StreamWriteReals(Stream* stream, const float* reals, uint32_t numBytes);
Stream* babinary_StreamWriteInt32(Stream* stream, const int32_t* ints, uint32_t numBytes);
Stream* babinary_StreamWriteInt16(Stream* stream, const int16_t* ints, uint32_t numBytes);
Stream* babinary_StreamReadReals(Stream* stream, float* reals, uint32_t numBytes);
Stream* babinary_StreamReadInt32(Stream* stream, int32_t* ints, uint32_t numBytes);
Stream* babinary_StreamReadInt16(Stream* stream, int16_t* ints, uint32_t numBytes);

void* babinary_ToLittleEndian32(void* data, uint32_t numBytes);
void* babinary_FromLittleEndian32(void* data, uint32_t numBytes);
void* babinary_FromLittleEndian16(void* data, uint32_t numBytes);
void* babinary_RealsToFloat32(void* data, uint32_t numBytes);
void* babinary_Float32ToReals(void* data, uint32_t numBytes);

BoundingBox* babbox_Calculate(BoundingBox* box, const V3d* points, int32_t count);
BoundingBox* babbox_Initialize(BoundingBox* box, const V3d* point);
BoundingBox* babbox_AddPoint(BoundingBox* box, const V3d* point);
int32_t babbox_ContainsPoint(const BoundingBox* box, const V3d* point);

int32_t osintf_PathIsAbsolute(const char* path);
char* osintf_GetTimeString(char* buffer, int32_t size);

// The colour module (0x40D): counts its opens and closes.
void* bacolor_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* bacolor_ModuleClose(void* instance, int32_t offset, int32_t size);
int32_t bacolor_GetOpenCount();
extern const int32_t bastream_GlobalsSize;
