// COM as far as the platform's classes need it: starting and stopping COM on a thread, creating
// the classes the platform offers (DirectPlay 8's, platform/dplay8.h) and making GUIDs.
#pragma once

#include "platform/win32.h"

using CLSID = GUID;
using REFCLSID = const CLSID&;
using LPUNKNOWN = IUnknown*;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// Counted per thread: S_OK for a thread's first call, S_FALSE for the others; each needs its
// CoUninitialize. Creation does not depend on it.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// REGDB_E_CLASSNOTREG for a class the platform does not offer, CLASS_E_NOAGGREGATION with an
// outer object, E_NOINTERFACE when the class has no such interface; otherwise S_OK and the
// interface with one reference.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);

// A random (version 4) GUID from the system's random source.
HRESULT CoCreateGuid(GUID* guid);
