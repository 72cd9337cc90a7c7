#include "facet/core/baerr.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Until the error module opens (engine start) the pending record lives here;
// from then on in the module's globals inside the engine instance.
ErrorRecord staticSlot = {0, BAERR_NOERROR};
ErrorRecord* slot = &staticSlot;
int32_t openCount = 0;
// The pending record's text; one process holds one engine, so it needs no instance slot.
char pendingMessage[128] = "";

bool pending() { return slot->pluginID != 0 || slot->errorCode != BAERR_NOERROR; }

}  // namespace

const ErrorRecord* baerr_ErrorSet(const ErrorRecord* error) {
  if (pending()) return error;
  slot->pluginID = error->errorCode < 0 ? 0 : error->pluginID;
  slot->errorCode = error->errorCode;
  pendingMessage[0] = '\0';
  return error;
}

ErrorRecord* baerr_ErrorGet(ErrorRecord* out) {
  *out = *slot;
  slot->pluginID = 0;
  slot->errorCode = BAERR_NOERROR;
  pendingMessage[0] = '\0';
  return out;
}

int32_t baerr_ErrorCode(int32_t code, ...) {
  if (std::getenv("TIDEWAKE_DEBUG") != nullptr) std::fprintf(stderr, "facet error 0x%08x\n", static_cast<unsigned>(code));
  return code;
}

void baerr_Record(int32_t pluginID, int32_t code) {
  const ErrorRecord error = {pluginID, baerr_ErrorCode(code)};
  baerr_ErrorSet(&error);
}

void baerr_RecordMessage(int32_t pluginID, int32_t code, const char* message) {
  if (std::getenv("TIDEWAKE_DEBUG") != nullptr) std::fprintf(stderr, "facet: %s\n", message);
  const bool wasPending = pending();
  baerr_Record(pluginID, code);
  if (!wasPending) std::snprintf(pendingMessage, sizeof pendingMessage, "%s", message);
}

const char* baerr_ErrorMessage() { return pendingMessage; }

void* baerr_ModuleOpen(void* instance, int32_t offset, int32_t) {
  slot = reinterpret_cast<ErrorRecord*>(static_cast<char*>(instance) + offset);
  slot->pluginID = 0;
  slot->errorCode = BAERR_NOERROR;
  ++openCount;
  return instance;
}

void* baerr_ModuleClose(void* instance, int32_t, int32_t) {
  // An error still pending at stop stays readable after it.
  staticSlot = *slot;
  slot = &staticSlot;
  --openCount;
  return instance;
}
