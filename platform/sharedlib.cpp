/*
 * Opens every named library with immediate binding, looks up each symbol in the library its index
 * names, and writes the slots only after every lookup has succeeded, so a failure leaves all
 * tables as they were.
 */
#include "platform/sharedlib.h"

#include <dlfcn.h>

bool PlatformOpenSharedLibraries(const std::vector<std::string>& names,
                                 const std::vector<PlatformSharedSymbol>& symbols, std::string* why) {
  std::vector<void*> handles;
  // Every path to failure goes through here, so the libraries opened so far are closed.
  auto fail = [&](const std::string& reason) {
    for (void* h : handles) dlclose(h);
    if (why != nullptr) *why = reason;
    return false;
  };
  for (const std::string& name : names) {
    void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      const char* error = dlerror();
      return fail("cannot open " + name + (error != nullptr ? std::string(": ") + error : std::string()));
    }
    handles.push_back(h);
  }
  std::vector<void*> found(symbols.size());
  for (size_t i = 0; i < symbols.size(); ++i) {
    const PlatformSharedSymbol& s = symbols[i];
    // An index past the opened libraries fails rather than reading out of range.
    if (s.library >= handles.size()) return fail(std::string("no library given for ") + s.name);
    found[i] = dlsym(handles[s.library], s.name);
    if (found[i] == nullptr) return fail(names[s.library] + " has no " + s.name);
  }
  for (size_t i = 0; i < symbols.size(); ++i) *symbols[i].slot = found[i];
  return true;
}
