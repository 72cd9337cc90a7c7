/*
 * The WinMM joystick entry points read devices through whichever Backend gBackend points at. Each
 * backend answers a device count, the capabilities of an id and the position of an id, filling the
 * neutral DeviceCaps and DevicePosition. joyGetDevCapsA and joyGetPosEx then copy those into the
 * WinMM structures. The SDL2 backend opens devices lazily and caches them by id, while the
 * scripted backend serves pads kept in a deque that tests fill and edit. joyGetDevCapsA also
 * publishes each named device in the registry's joystick entries, writing only values that differ.
 */
#include "platform/joystick.h"

#include <SDL2/SDL.h>

#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// What every backend gives for one device.
struct DeviceCaps {
  std::string name;
  WORD vendor = 0, product = 0;
  int numButtons = 0, numAxes = 0;
  bool hasHat = false;
  bool named = true;  // its names go into the registry
};

struct DevicePosition {
  // Every axis starts centred at 32768, so axes a device lacks read as centred.
  DWORD axes[6] = {32768, 32768, 32768, 32768, 32768, 32768};
  DWORD buttons = 0;
  DWORD pov = JOY_POVCENTERED;
};

struct Backend {
  UINT (*count)();
  bool (*caps)(UINT id, DeviceCaps* out);
  bool (*position)(UINT id, DevicePosition* out);
};

// --- SDL2 joysticks ---

bool sdlReady() {
  // Starts SDL's joystick subsystem on first use; if it fails to start, the SDL backend counts 0
  // devices and every lookup fails.
  if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) return true;
  return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

// Opened devices by id; reopened when another device has taken the id.
std::vector<SDL_Joystick*>& sdlOpened() {
  static std::vector<SDL_Joystick*> opened;
  return opened;
}

SDL_Joystick* sdlOpen(UINT id) {
  // Ids at or past SDL's current device count give null, and a negative count from SDL is treated
  // as 0.
  if (!sdlReady() || id >= static_cast<UINT>(std::max(0, SDL_NumJoysticks()))) return nullptr;
  auto& opened = sdlOpened();
  if (opened.size() <= id) opened.resize(id + 1, nullptr);
  SDL_JoystickID wanted = SDL_JoystickGetDeviceInstanceID(static_cast<int>(id));
  SDL_Joystick*& slot = opened[id];
  // A cached handle is dropped when its device is gone or when the id now belongs to another
  // device with a different instance id, e.g. after device 0 is unplugged and device 1 moves down
  // to id 0.
  if (slot != nullptr && (!SDL_JoystickGetAttached(slot) || SDL_JoystickInstanceID(slot) != wanted)) {
    SDL_JoystickClose(slot);
    slot = nullptr;
  }
  if (slot == nullptr) slot = SDL_JoystickOpen(static_cast<int>(id));
  return slot;
}

UINT sdlCount() {
  if (!sdlReady()) return 0;
  // Lets SDL notice devices that arrived or left before they are counted.
  SDL_JoystickUpdate();
  return static_cast<UINT>(std::max(0, SDL_NumJoysticks()));
}

bool sdlCaps(UINT id, DeviceCaps* out) {
  SDL_Joystick* joystick = sdlOpen(id);
  if (joystick == nullptr) return false;
  const char* name = SDL_JoystickName(joystick);
  out->name = name != nullptr ? name : "";
  out->vendor = SDL_JoystickGetVendor(joystick);
  out->product = SDL_JoystickGetProduct(joystick);
  out->numButtons = std::max(0, SDL_JoystickNumButtons(joystick));
  out->numAxes = std::max(0, SDL_JoystickNumAxes(joystick));
  out->hasHat = SDL_JoystickNumHats(joystick) > 0;
  return true;
}

DWORD povOfHat(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return JOY_POVCENTERED;
  }
}

bool sdlPosition(UINT id, DevicePosition* out) {
  SDL_Joystick* joystick = sdlOpen(id);
  if (joystick == nullptr) return false;
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(joystick)) return false;
  int axes = std::min(6, SDL_JoystickNumAxes(joystick));
  for (int i = 0; i < axes; ++i)
    out->axes[i] = static_cast<DWORD>(SDL_JoystickGetAxis(joystick, i) + 32768);
  // Only the first 32 buttons fit the DWORD bitmask; out->buttons starts at 0 from DevicePosition.
  int buttons = std::min(32, SDL_JoystickNumButtons(joystick));
  for (int i = 0; i < buttons; ++i)
    if (SDL_JoystickGetButton(joystick, i)) out->buttons |= 1u << i;
  // Only the first hat is reported. Its eight directions become hundredths of a degree clockwise,
  // and centred or any other value gives JOY_POVCENTERED.
  if (SDL_JoystickNumHats(joystick) > 0) out->pov = povOfHat(SDL_JoystickGetHat(joystick, 0));
  return true;
}

constexpr Backend kSdlBackend = {sdlCount, sdlCaps, sdlPosition};

// --- Scripted pads ---

std::deque<PlatformScriptedJoystick>& scripted() {
  // A deque, so that pointers from PlatformScriptedPad stay valid while more pads are pushed at
  // the back.
  static std::deque<PlatformScriptedJoystick> pads;
  return pads;
}

UINT scriptedCount() { return static_cast<UINT>(scripted().size()); }

bool scriptedCaps(UINT id, DeviceCaps* out) {
  if (id >= scripted().size()) return false;
  const PlatformScriptedJoystick& pad = scripted()[id];
  out->name = pad.name;
  out->vendor = pad.vendor;
  out->product = pad.product;
  // Counts are clamped to what JOYCAPSA and the six-slot axis array can describe.
  out->numButtons = std::clamp(pad.numButtons, 0, 32);
  out->numAxes = std::clamp(pad.numAxes, 0, 6);
  out->hasHat = pad.hasHat;
  out->named = pad.inRegistry;
  return true;
}

bool scriptedPosition(UINT id, DevicePosition* out) {
  if (id >= scripted().size() || scripted()[id].unplugged) return false;
  const PlatformScriptedJoystick& pad = scripted()[id];
  int axes = std::clamp(pad.numAxes, 0, 6);
  // Only the low 16 bits of each scripted axis are kept, e.g. 0x12345 reads as 0x2345.
  for (int i = 0; i < axes; ++i) out->axes[i] = pad.axes[i] & 0xFFFF;
  int buttons = std::clamp(pad.numButtons, 0, 32);
  // Buttons past numButtons are masked off, e.g. numButtons 4 keeps bits 0 to 3 (mask 0xF). 32 is
  // handled apart because shifting 1u by 32 is undefined.
  out->buttons = buttons >= 32 ? pad.buttons : pad.buttons & ((1u << buttons) - 1);
  if (pad.hasHat) out->pov = pad.pov;
  return true;
}

constexpr Backend kScriptedBackend = {scriptedCount, scriptedCaps, scriptedPosition};

// Starts on SDL; only PlatformJoystickUseScripted changes it.
const Backend* gBackend = &kSdlBackend;

void copyName(char* to, size_t size, const std::string& from) {
  // Copies at most size - 1 bytes and always terminates the string; size must be at least 1.
  size_t n = std::min(size - 1, from.size());
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// Sets a string value unless it holds that string already, so that the store is written only
// when a device is new or renamed.
void SetName(const std::string& keyPath, const std::string& valueName, const std::string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  char stored[256];
  DWORD size = sizeof stored;
  DWORD type = 0;
  // The value counts as unchanged only when it is stored as REG_SZ with the same length,
  // terminator included, and the same bytes. A stored value too long for the 256-byte buffer fails
  // the query and so counts as different.
  bool same = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(stored), &size) ==
                  ERROR_SUCCESS &&
              type == REG_SZ && size == text.size() + 1 && std::memcmp(stored, text.c_str(), size) == 0;
  if (!same)
    RegSetValueExA(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

// The joystick entries of the registry, as the system's joystick settings keep them: which OEM
// entry each joystick id uses, and the OEM entry's name for the device.
void PublishNames(UINT id, const DeviceCaps& device) {
  char oemKey[64];
  // The OEM entry is named after the USB ids when either is nonzero, e.g. vendor 0x045E and
  // product 0x028E give "VID_045E&PID_028E". Otherwise it is named after the device name with
  // backslashes replaced, since a backslash would start a subkey, or "Joystick" when the name is
  // empty.
  if (device.vendor != 0 || device.product != 0) {
    std::snprintf(oemKey, sizeof oemKey, "VID_%04X&PID_%04X", device.vendor, device.product);
  } else {
    std::string plain = device.name.substr(0, sizeof oemKey - 1);
    std::replace(plain.begin(), plain.end(), '\\', '_');
    std::snprintf(oemKey, sizeof oemKey, "%s", plain.empty() ? "Joystick" : plain.c_str());
  }
  char valueName[32];
  // Ids are zero-based here, but the value names count from 1: id 0 writes Joystick1OEMName.
  std::snprintf(valueName, sizeof valueName, "Joystick%uOEMName", id + 1);
  SetName(std::string("System\\CurrentControlSet\\Control\\MediaResources\\Joystick\\") + kJoystickRegKey +
              "\\CurrentJoystickSettings",
          valueName, oemKey);
  SetName(std::string("System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\") +
              oemKey,
          "OEMName", device.name);
}

}  // namespace

UINT joyGetNumDevs() { return gBackend->count(); }

MMRESULT joyGetDevCapsA(UINT_PTR id, JOYCAPSA* caps, UINT cbjc) {
  if (caps == nullptr || cbjc < sizeof(JOYCAPSA)) return MMSYSERR_INVALPARAM;
  // An id past the count gives MMSYSERR_NODRIVER here, but JOYERR_PARMS in joyGetPosEx.
  if (id >= gBackend->count()) return MMSYSERR_NODRIVER;
  DeviceCaps device;
  if (!gBackend->caps(static_cast<UINT>(id), &device)) return JOYERR_UNPLUGGED;
  // The registry is written as a side effect of asking for capabilities, before caps is filled.
  if (device.named) PublishNames(static_cast<UINT>(id), device);
  // Zeroing leaves every minimum at 0, szOEMVxD empty and wCaps clear before bits are ORed in.
  std::memset(caps, 0, sizeof(JOYCAPSA));
  caps->wMid = device.vendor;
  caps->wPid = device.product;
  copyName(caps->szPname, sizeof(caps->szPname), device.name);
  caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 65535;
  caps->wNumButtons = static_cast<UINT>(device.numButtons);
  caps->wMaxButtons = 32;
  caps->wPeriodMin = 10;
  caps->wPeriodMax = 1000;
  caps->wNumAxes = static_cast<UINT>(std::min(device.numAxes, 6));
  caps->wMaxAxes = 6;
  static constexpr UINT kAxisCaps[6] = {0, 0, JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU, JOYCAPS_HASV};
  // X and Y have no capability bit, and each further axis present adds its own, e.g. 4 axes give
  // JOYCAPS_HASZ | JOYCAPS_HASR.
  for (UINT i = 0; i < caps->wNumAxes; ++i) caps->wCaps |= kAxisCaps[i];
  if (device.hasHat) caps->wCaps |= JOYCAPS_HASPOV | JOYCAPS_POVCTS;
  copyName(caps->szRegKey, sizeof(caps->szRegKey), kJoystickRegKey);
  return JOYERR_NOERROR;
}

MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info) {
  if (info == nullptr || info->dwSize != sizeof(JOYINFOEX)) return MMSYSERR_INVALPARAM;
  if (id >= gBackend->count()) return JOYERR_PARMS;
  DevicePosition position;
  if (!gBackend->position(id, &position)) return JOYERR_UNPLUGGED;
  DWORD* axes[6] = {&info->dwXpos, &info->dwYpos, &info->dwZpos,
                    &info->dwRpos, &info->dwUpos, &info->dwVpos};
  for (int i = 0; i < 6; ++i)
    if (info->dwFlags & (JOY_RETURNX << i)) *axes[i] = position.axes[i];
  if (info->dwFlags & JOY_RETURNBUTTONS) {
    info->dwButtons = position.buttons;
    // The number of buttons currently held down.
    info->dwButtonNumber = static_cast<DWORD>(__builtin_popcount(position.buttons));
  }
  if (info->dwFlags & (JOY_RETURNPOV | JOY_RETURNPOVCTS)) info->dwPOV = position.pov;
  return JOYERR_NOERROR;
}

void PlatformJoystickUseScripted(bool on) {
  // Clearing here invalidates every pointer handed out by PlatformScriptedPad.
  scripted().clear();
  gBackend = on ? &kScriptedBackend : &kSdlBackend;
}

UINT PlatformJoystickAttach(const PlatformScriptedJoystick& pad) {
  scripted().push_back(pad);
  // Ids are given in attach order, starting from 0.
  return static_cast<UINT>(scripted().size() - 1);
}

PlatformScriptedJoystick* PlatformScriptedPad(UINT id) {
  return id < scripted().size() ? &scripted()[id] : nullptr;
}
