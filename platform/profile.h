// Profile (.ini) files with the Windows semantics: sections "[name]" holding
// "key=value" lines; section and key names compare case-blind; a missing file,
// section or key gives the default. Paths are Windows-style; a relative name
// resolves against the current folder (where Windows would use its own folder
// for a bare name). Saves are atomic: a crash never loses the file; writers in other processes
// wait for each other (a lock file "<name>.lock" beside the file).
#pragma once

#include "platform/win32.h"

// Copies the value of key in section into the buffer (at most nSize - 1 characters,
// always terminated) and returns its length. A null section lists the section names
// and a null key lists the section's keys, each name NUL-terminated and the list
// ended by an empty name; a list cut short by the buffer returns nSize - 2. A null
// default means "". Values lose surrounding blanks and one pair of enclosing quotes.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);

// Sets key=value in the section, creating the file and the section when missing.
// A null value deletes the key; a null key deletes the whole section. Names and
// values holding line breaks (or a key holding '=') are refused: they would
// corrupt the file's other entries.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
