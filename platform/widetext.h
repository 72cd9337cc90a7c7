// Wide (16-bit) text and the system code page. The code page maps the bytes 0 to 255 one to one
// onto the units 0 to 255, so any 8-bit text comes back byte for byte; a unit above 255 becomes
// the default character ('?' unless the caller names one).
#pragma once

#include "platform/win32.h"

constexpr UINT CP_ACP = 0;

// Lengths count characters of the source (-1: up to and including its NUL, which is then
// converted too). With an output size of 0 the functions only answer the size needed; an output
// too small for the whole text gives 0 and writes nothing past its size. Code pages other than
// CP_ACP, a null source and a negative size other than -1 give 0.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textSize,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);
