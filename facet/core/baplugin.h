// Plugin registries: per-type lists of plugins that extend every object of the
// type with their own data, their constructors and their extension chunks.
// Also the growable list array of the core.
#pragma once

#include <cstdint>

struct Stream;

using PluginObjectConstructor = void* (*)(void* object, int32_t offset, int32_t size);
using PluginObjectDestructor = void* (*)(void* object, int32_t offset, int32_t size);
using PluginObjectCopy = void* (*)(void* dst, const void* src, int32_t offset, int32_t size);
using PluginDataChunkReadCallBack = Stream* (*)(Stream* stream, int32_t length, void* object, int32_t offset,
                                                int32_t size);
using PluginDataChunkWriteCallBack = Stream* (*)(Stream* stream, int32_t length, const void* object, int32_t offset,
                                                 int32_t size);
using PluginDataChunkGetSizeCallBack = int32_t (*)(const void* object, int32_t offset, int32_t size);
using PluginDataChunkAlwaysCallBack = void* (*)(void* object, int32_t offset, int32_t size);
using PluginDataChunkRightsCallBack = void* (*)(void* object, int32_t offset, int32_t size, uint32_t extraData);

struct PluginRegistry;

struct PluginEntry {
  int32_t offset;
  int32_t size;
  uint32_t pluginID;
  PluginDataChunkReadCallBack readCB;
  PluginDataChunkWriteCallBack writeCB;
  PluginDataChunkGetSizeCallBack getSizeCB;
  PluginDataChunkAlwaysCallBack alwaysCB;
  PluginDataChunkRightsCallBack rightsCB;
  PluginObjectConstructor constructCB;
  PluginObjectDestructor destructCB;
  PluginObjectCopy copyCB;
  PluginEntry* next;
  PluginEntry* prev;
  PluginRegistry* parentRegistry;
};

struct PluginRegistry {
  int32_t sizeOfStruct;
  int32_t origSizeOfStruct;
  int32_t maxSizeOfStruct;
  int32_t staticAlloc;
  PluginEntry* firstRegEntry;
  PluginEntry* lastRegEntry;
};

// A registry for objects of `baseSize` bytes, before any plugin.
constexpr PluginRegistry batkreg_Registry(int32_t baseSize) { return {baseSize, baseSize, 0, 0, nullptr, nullptr}; }

// Plugin data is padded to this many bytes so that pointers in it stay aligned.
constexpr int32_t PLUGIN_DATA_ALIGN = 8;

int32_t batkreg_AddPlugin(PluginRegistry* reg, int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                          PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t batkreg_GetPluginOffset(const PluginRegistry* reg, uint32_t pluginID);
int32_t batkreg_ReserveSpace(PluginRegistry* reg, int32_t size);
const PluginRegistry* batkreg_InitObject(const PluginRegistry* reg, void* object);
const PluginRegistry* batkreg_DeInitObject(const PluginRegistry* reg, void* object);
const PluginRegistry* batkreg_CopyObject(const PluginRegistry* reg, void* dst, const void* src);
// The registry's entry of a plugin, null when it has none; for the stream functions.
PluginEntry* batkreg_FindEntry(const PluginRegistry* reg, uint32_t pluginID);

// Registry module: the entry free list lives from engine init to engine term.
int32_t batkreg_Open();
void batkreg_Close();

int32_t batkbin_RegisterPluginStream(PluginRegistry* reg, uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                     PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB);
int32_t batkbin_SetStreamAlwaysCallBack(PluginRegistry* reg, uint32_t pluginID,
                                        PluginDataChunkAlwaysCallBack alwaysCB);
int32_t batkbin_SetStreamRightsCallBack(PluginRegistry* reg, uint32_t pluginID,
                                        PluginDataChunkRightsCallBack rightsCB);
const PluginRegistry* batkbin_ReadDataChunks(const PluginRegistry* reg, Stream* stream, void* object);
const PluginRegistry* batkbin_WriteDataChunks(const PluginRegistry* reg, Stream* stream, const void* object);
const PluginRegistry* batkbin_SkipDataChunks(const PluginRegistry* reg, Stream* stream);
int32_t batkbin_GetDataChunksSize(const PluginRegistry* reg, const void* object);
const PluginRegistry* batkbin_InvokeRightsCallBack(const PluginRegistry* reg, uint32_t pluginID, void* object,
                                                   uint32_t extraData);

struct ListArray {
  void* data;
  int32_t numEntries;
  int32_t numAllocated;
  int32_t entrySize;
};

ListArray* balist_Create(int32_t entrySize);
void* balist_AddEntry(ListArray* list);
void* balist_AddEntries(ListArray* list, int32_t count);
ListArray* balist_RemoveEntry(ListArray* list, int32_t index);
void* balist_GetData(const ListArray* list);
ListArray* balist_Empty(ListArray* list);
int32_t balist_GetCount(const ListArray* list);
void* balist_GetEntry(const ListArray* list, int32_t index);
int32_t balist_Destroy(ListArray* list);
void* balist_DetachData(ListArray* list);
void balist_FreeData(void* data);
