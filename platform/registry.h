// The registry: a file-backed store of our own with the Win32 registry functions
// the system calls. Keys form a tree under the predefined roots; each key holds
// named, typed values. Every change is saved at once (atomically) to one text file:
//   $TIDEWAKE_REGISTRY when set (tests point it at a temporary file), else
//   $XDG_CONFIG_HOME/tidewake/registry.txt, else ~/.config/tidewake/registry.txt.
// Key and value names compare case-blind. Handles are closed with RegCloseKey.
// Writers in several processes take turns (a lock file beside the store), so no change that
// was reported saved is lost. A file that cannot be read or understood (keys nested deeper
// than 512, names holding NUL) fails every call with ERROR_BADDB and is never overwritten.
#pragma once

#include "platform/win32.h"

#include <string>

using REGSAM = DWORD;
using PHKEY = HKEY*;

// The predefined roots; always open, never closed.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))
#define HKEY_PERFORMANCE_DATA (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000004u)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000005u)))
#define HKEY_DYN_DATA (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000006u)))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights: accepted and not enforced (the store belongs to the user).
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below hKey (a root or an open key); a null or empty
// sub-key opens hKey itself again. ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Opens a key, creating it and any missing parents; the disposition tells which. A key deeper
// than 512 below its root is refused (ERROR_INVALID_PARAMETER).
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);

// Reads a value of the key (null or empty name: the key's default value). The
// bytes come back exactly as stored: a string is terminated only when it was
// stored with its terminator. With lpData null only the size is given;
// a buffer too small gives ERROR_MORE_DATA with the size needed.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);

// Stores a value of the key as cbData bytes of the given type and saves the store.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);

// The dwIndex-th value of the key, in the order the values were first set.
// *lpcchValueName: buffer size in, name length without its NUL out.
// ERROR_NO_MORE_ITEMS past the last value.
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

LONG RegCloseKey(HKEY hKey);

// The POSIX path of the store's file, as chosen by the environment now.
std::string RegistryStorePath();
