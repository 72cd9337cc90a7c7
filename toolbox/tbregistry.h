// The settings store: integers and strings under a section and a key.
// TBRegistry keeps them in a profile (.ini) file; TBWinXRegistry keeps them in the
// registry under a root key, and behaves as TBRegistry for a store named "*.ini".
// Integers travel as decimal text. A missing entry, or one whose text is "tirsnf",
// reads as the caller's default.
#pragma once

#include "platform/win32.h"

class TBRegistry {
 public:
  explicit TBRegistry(const char* name);
  virtual ~TBRegistry();
  TBRegistry(const TBRegistry&) = delete;
  TBRegistry& operator=(const TBRegistry&) = delete;

  // A new store of this class opened on name (the caller deletes it).
  virtual TBRegistry* Create(const char* name);
  // ".ini" names make a profile-file store; any other name a store under "Brackwen\Private\".
  virtual void Open(const char* name);
  // The stored number, 0 for a stored text that is not a number, or the default.
  virtual int ReadInt(const char* section, const char* key, int defaultValue);
  // With a key: the stored text or the default, in a buffer shared by every store of
  // the class (valid until the next read). With a null key: the section's key names,
  // each NUL-terminated and ended by an empty name, in a malloc block the caller frees.
  // A null section means the default section (the program's name).
  virtual char* ReadString(const char* section, const char* key, const char* defaultValue);
  virtual bool WriteInt(const char* section, const char* key, int value);
  virtual bool WriteString(const char* section, const char* key, const char* value);

  // The store's root path with, during an operation, the section and key appended
  // (registry mode); or the profile file's name (profile mode).
  char path[1000];
  // Just past the root path in registry mode; null in profile mode.
  char* rootEnd;

 protected:
  // Reads through the profile functions into the given result buffer (4096 bytes).
  char* ReadProfile(char* result, const char* section, const char* key, const char* defaultValue);
  // path = root path, then "\section" and "\key" for those given. False, with the path
  // back at the root, when that would not fit: such reads give the default, writes fail.
  bool ComposePath(const char* section, const char* key);
  // Makes the store one whose reads give defaults and whose writes fail.
  void OpenNothing();
};

class TBWinXRegistry : public TBRegistry {
 public:
  explicit TBWinXRegistry(const char* name);
  ~TBWinXRegistry() override;

  TBRegistry* Create(const char* name) override;
  // "HKEY_LOCAL_MACHINE\Software\Brackwen\Tidewake" opens that key; a name without a
  // root goes under HKEY_CURRENT_USER "Software\Brackwen\"; ".ini" names open a profile file.
  void Open(const char* name) override;
  char* ReadString(const char* section, const char* key, const char* defaultValue) override;
  bool WriteString(const char* section, const char* key, const char* value) override;

  // One of the predefined roots, or null for a profile-file store.
  HKEY rootKey;
};

// The profile-file helpers of the stores. A null section means the default section.
// TBIniRead is false, with the buffer emptied, when the entry is missing.
bool TBIniRead(const char* section, const char* key, char* buffer, int size, const char* file);
bool TBIniWrite(const char* section, const char* key, const char* value, const char* file);

// The system's own registry store: a TBWinXRegistry with a null name, under the current
// user's "Software\Brackwen\" key. It lives for the whole run.
extern TBRegistry* TBSystemRegistry;
