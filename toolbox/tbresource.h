// TBResource: base of every shared, file-backed resource (bitmap tables, animations,
// fonts). A resource is registered under its full file name, found again by that name and
// counted, so that every user of one file shares one loaded copy. Names are interned in
// two global text tables (folders and file names); equal names (case-blind) share an id.
#pragma once

#include <cstdint>

#include "toolbox/tbtexttable.h"

class TBResource {
 public:
  TBResource();
  // Unregisters a resource that is still registered.
  virtual ~TBResource();
  TBResource(const TBResource&) = delete;
  TBResource& operator=(const TBResource&) = delete;

  // Drops one reference; the last one (with no use left) unregisters the resource and
  // returns true. Derived classes call it first and, on true, free their data and delete
  // themselves.
  virtual bool Remove();

  // Takes a reference and registers the resource under the full path of name.
  bool Register(const char* name);
  // The registered resource of that name, or null.
  static TBResource* Find(const char* name);
  // Change the counts (never below 0) and return the new value. A use keeps a resource
  // alive past its last reference: when both reach 0 through AddUse, it removes itself.
  int32_t AddRef(int32_t delta);
  int32_t AddUse(int32_t delta);
  // The full file name, in a static buffer overwritten by the next call; null when unnamed.
  const char* GetName() const;

  TBResource* next;     // the registry: newest first
  int32_t refCount;
  int32_t useCount;
  uint32_t fileNameId;  // in TBResourceFileNames; 0 = none
  uint32_t folderId;    // in TBResourceFolders; 0 = none

 private:
  // Takes the resource out of the registry and gives up its names; false when it was not in it.
  bool Unregister();
};

// The interned names of registered resources.
extern TBTextTable TBResourceFileNames;
extern TBTextTable TBResourceFolders;
