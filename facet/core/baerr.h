// The engine's error slot: one pending ErrorRecord; the first error stays until read.
#pragma once

#include "facet/core/batypes.h"

// Engine system codes (top bit set; stored with plugin id 0).
enum : int32_t {
  BAERR_NOERROR = static_cast<int32_t>(0x80000000),
  BAERR_BADOPEN = static_cast<int32_t>(0x80000001),
  BAERR_FILENOTOPEN = static_cast<int32_t>(0x80000002),
  BAERR_INVALIDTYPE = static_cast<int32_t>(0x80000003),
  BAERR_BADVERSION = static_cast<int32_t>(0x80000004),
  BAERR_BADDEPTH = static_cast<int32_t>(0x80000009),
  BAERR_SIZEMISMATCH = static_cast<int32_t>(0x8000000a),
  BAERR_NOMEM = static_cast<int32_t>(0x80000013),
  BAERR_INVALIDPARAM = static_cast<int32_t>(0x80000016),
  BAERR_PLUGINLATE = static_cast<int32_t>(0x80000017),
  BAERR_NOTSTARTED = static_cast<int32_t>(0x80000018),
  BAERR_READ = static_cast<int32_t>(0x8000001a),
  BAERR_WRITE = static_cast<int32_t>(0x8000001c),
};

// Core codes (plugin id 1).
enum : int32_t {
  BAERR_ENDOFSTREAM = 5,
  BAERR_ARENAFULL = 12,
  BAERR_STREAMACCESS = 13,
  BAERR_STREAMTYPE = 14,
  BAERR_NOCAMERA = 16,
  BAERR_DEVICEREQUEST = 24,
  BAERR_ZEROLENGTH = 25,
};

// Stores the record unless an error is already pending; returns its argument.
const ErrorRecord* baerr_ErrorSet(const ErrorRecord* error);
// Copies the pending record out and clears the slot.
ErrorRecord* baerr_ErrorGet(ErrorRecord* out);
// Returns the code; the message arguments go to standard error under TIDEWAKE_DEBUG.
int32_t baerr_ErrorCode(int32_t code, ...);

// Records {pluginID, code} in one call; what every module uses to report.
void baerr_Record(int32_t pluginID, int32_t code);
// The same with the text that says why ("Camera raster is too big."): it stays with the pending
// record until baerr_ErrorGet and goes to standard error under TIDEWAKE_DEBUG.
void baerr_RecordMessage(int32_t pluginID, int32_t code, const char* message);
// The text given with the pending error; "" when there is none or it came without one.
const char* baerr_ErrorMessage();

// Error module open and close, registered on the engine as module 0x40F.
void* baerr_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baerr_ModuleClose(void* instance, int32_t offset, int32_t size);
