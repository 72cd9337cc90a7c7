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

}  // namespace

const ErrorRecord* baerr_ErrorSet(const ErrorRecord* error) {
  if (slot->pluginID != 0 || slot->errorCode != BAERR_NOERROR) return error;
  slot->pluginID = error->errorCode < 0 ? 0 : error->pluginID;
  slot->errorCode = error->errorCode;
  return error;
}

ErrorRecord* baerr_ErrorGet(ErrorRecord* out) {
  *out = *slot;
  slot->pluginID = 0;
  slot->errorCode = BAERR_NOERROR;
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
