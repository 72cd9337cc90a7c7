/*
 * Keeps every registered resource in one singly linked list, newest first, and identifies each by
 * two ids interned in the folder and file-name text tables, so lookups compare two integers rather
 * than paths. Register and Find turn a name into a full path and split it the same way before
 * matching. The reference and use counts decide when Remove unregisters, and Unregister unlinks
 * the entry and gives back each name id that no other listed resource still holds.
 */
#include "toolbox/tbresource.h"

#include "toolbox/tbassert.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

#include <cstring>

TBTextTable TBResourceFileNames;
TBTextTable TBResourceFolders;

namespace {

// Head of the registry list; Register pushes at the front and Unregister unlinks from anywhere in
// it.
TBResource* gRegistry = nullptr;

// The folder and file-name parts of a name made full.
struct NameParts {
  char folder[300];
  char file[300];
};

// TBStrNCpy writes no NUL when the text fills n characters, hence the explicit terminator after
// each copy; parts longer than 299 characters are cut.
void Split(const char* name, NameParts& parts) {
  char full[300];
  TBStrNCpy(full, BuildFullPath(nullptr, name), sizeof full - 1);
  full[sizeof full - 1] = 0;
  TBStrNCpy(parts.file, TBFileName(full), sizeof parts.file - 1);
  parts.file[sizeof parts.file - 1] = 0;
  TBStrNCpy(parts.folder, TBFileDirectory(full), sizeof parts.folder - 1);
  parts.folder[sizeof parts.folder - 1] = 0;
}

// The pointer to member lets one walk serve both id fields; except skips the resource that is
// giving its name up.
bool NameInUse(const TBResource* except, uint32_t TBResource::*field, uint32_t id) {
  for (const TBResource* r = gRegistry; r; r = r->next)
    if (r != except && r->*field == id) return true;
  return false;
}

}  // namespace

TBResource::TBResource() : next(nullptr), refCount(0), useCount(0), fileNameId(0), folderId(0) {}

TBResource::~TBResource() { Unregister(); }

bool TBResource::Register(const char* name) {
  if (!name) return false;
  // The reference is taken even when the resource is already registered, so each Register needs
  // its own Remove.
  ++refCount;
  if (Find(name) == this) return true;
  NameParts parts;
  Split(name, parts);
  folderId = TBResourceFolders.Add(0, parts.folder);
  fileNameId = TBResourceFileNames.Add(0, parts.file);
  // A resource already in the list, registered before under another name, keeps its place; only
  // its ids change.
  for (const TBResource* r = gRegistry; r; r = r->next)
    if (r == this) return true;
  next = gRegistry;
  gRegistry = this;
  return true;
}

TBResource* TBResource::Find(const char* name) {
  if (!name) return nullptr;
  NameParts parts;
  Split(name, parts);
  const uint32_t folder = TBResourceFolders.Find(parts.folder);
  const uint32_t file = TBResourceFileNames.Find(parts.file);
  // Both ids must match, so equal file names in different folders are different resources.
  for (TBResource* r = gRegistry; r; r = r->next)
    if (r->folderId == folder && r->fileNameId == file) return r;
  return nullptr;
}

int32_t TBResource::AddRef(int32_t delta) {
  refCount += delta;
  if (refCount < 0) refCount = 0;
  return refCount;
}

int32_t TBResource::AddUse(int32_t delta) {
  useCount += delta;
  if (useCount < 0) useCount = 0;
  const int32_t uses = useCount;
  // With refCount 0, Remove keeps it at 0 and passes its count check.
  if (refCount == 0 && uses == 0) Remove();  // may delete this
  return uses;
}

bool TBResource::Remove() {
  // The reference is dropped before deciding, so with refCount 1 and useCount 0 this call is the
  // last one and unregisters.
  if (refCount > 0) --refCount;
  if (refCount > 0 || useCount != 0) return false;
  if (!Unregister()) {
    TBErrorMessage("TBResource::Remove()\nA invalid resource pointer is being used!");
    return false;
  }
  return true;
}

bool TBResource::Unregister() {
  // Walking a pointer to the link itself lets the head and inner entries unlink the same way.
  TBResource** link = &gRegistry;
  while (*link && *link != this) link = &(*link)->next;
  if (!*link) return false;
  *link = next;
  // A name stays while another registered resource still holds it.
  if (fileNameId && !NameInUse(this, &TBResource::fileNameId, fileNameId)) TBResourceFileNames.Remove(fileNameId);
  if (folderId && !NameInUse(this, &TBResource::folderId, folderId)) TBResourceFolders.Remove(folderId);
  // Cleared so that the destructor finds nothing to unregister and GetName gives null.
  next = nullptr;
  fileNameId = 0;
  folderId = 0;
  return true;
}

const char* TBResource::GetName() const {
  static char name[300];
  if (!fileNameId || !folderId) return nullptr;
  TBStrNCpy(name, BuildFullPath(TBResourceFolders.GetText(folderId), TBResourceFileNames.GetText(fileNameId)),
            sizeof name - 1);
  name[sizeof name - 1] = 0;
  return name;
}
