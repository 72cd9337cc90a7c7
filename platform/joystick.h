// WinMM-shaped joysticks: the device count, the capabilities and the position of each device.
// Devices come from a backend chosen by the program: SDL2's joysticks by default, or a scripted
// backend whose pads the tests attach and move (buttons, six axes, a hat) without hardware.
#pragma once

#include "platform/mmsystem.h"

#include <string>

constexpr MMRESULT JOYERR_NOERROR = 0;
constexpr MMRESULT JOYERR_PARMS = 165;
constexpr MMRESULT JOYERR_UNPLUGGED = 167;

constexpr UINT JOYSTICKID1 = 0;
constexpr UINT JOYSTICKID2 = 1;

constexpr int MAXPNAMELEN = 32;
constexpr int MAX_JOYSTICKOEMVXDNAME = 260;

// wCaps bits.
constexpr UINT JOYCAPS_HASZ = 0x01;
constexpr UINT JOYCAPS_HASR = 0x02;
constexpr UINT JOYCAPS_HASU = 0x04;
constexpr UINT JOYCAPS_HASV = 0x08;
constexpr UINT JOYCAPS_HASPOV = 0x10;
constexpr UINT JOYCAPS_POV4DIR = 0x20;
constexpr UINT JOYCAPS_POVCTS = 0x40;

// dwFlags bits of JOYINFOEX.
constexpr DWORD JOY_RETURNX = 0x001;
constexpr DWORD JOY_RETURNY = 0x002;
constexpr DWORD JOY_RETURNZ = 0x004;
constexpr DWORD JOY_RETURNR = 0x008;
constexpr DWORD JOY_RETURNU = 0x010;
constexpr DWORD JOY_RETURNV = 0x020;
constexpr DWORD JOY_RETURNPOV = 0x040;
constexpr DWORD JOY_RETURNBUTTONS = 0x080;
constexpr DWORD JOY_RETURNRAWDATA = 0x100;
constexpr DWORD JOY_RETURNPOVCTS = 0x200;
constexpr DWORD JOY_RETURNCENTERED = 0x400;
constexpr DWORD JOY_RETURNALL = 0x0FF;

// Hat positions in hundredths of a degree clockwise from forward.
constexpr DWORD JOY_POVCENTERED = 0xFFFF;
constexpr DWORD JOY_POVFORWARD = 0;
constexpr DWORD JOY_POVRIGHT = 9000;
constexpr DWORD JOY_POVBACKWARD = 18000;
constexpr DWORD JOY_POVLEFT = 27000;

// 404 bytes, as WinMM lays it out.
struct JOYCAPSA {
  WORD wMid;
  WORD wPid;
  CHAR szPname[MAXPNAMELEN];
  UINT wXmin, wXmax;
  UINT wYmin, wYmax;
  UINT wZmin, wZmax;
  UINT wNumButtons;
  UINT wPeriodMin, wPeriodMax;
  UINT wRmin, wRmax;
  UINT wUmin, wUmax;
  UINT wVmin, wVmax;
  UINT wCaps;
  UINT wMaxAxes;
  UINT wNumAxes;
  UINT wMaxButtons;
  CHAR szRegKey[MAXPNAMELEN];
  CHAR szOEMVxD[MAX_JOYSTICKOEMVXDNAME];
};

// 52 bytes. Axis positions run from 0 to 65535 with the middle at 32768.
struct JOYINFOEX {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
  DWORD dwButtons;
  DWORD dwButtonNumber;
  DWORD dwPOV;
  DWORD dwReserved1, dwReserved2;
};

// How many joystick ids there are: one per attached device, numbered from 0.
UINT joyGetNumDevs();
// Capabilities of device id; cbjc must be sizeof (JOYCAPSA). Axis ranges are 0..65535; szPname
// is the device's name (cut to 31 characters), szRegKey names its registry entries, szOEMVxD
// is empty. wMid and wPid are the USB vendor and product ids when the device has them.
// Like the system's joystick settings, it records the device's name in the registry (HKLM):
// "...\MediaResources\Joystick\<szRegKey>\CurrentJoystickSettings" value
// "Joystick<id + 1>OEMName" names an OEM entry ("VID_xxxx&PID_yyyy", else the device name),
// and "...\MediaProperties\PrivateProperties\Joystick\OEM\<entry>" value "OEMName" holds
// the device's full name.
MMRESULT joyGetDevCapsA(UINT_PTR id, JOYCAPSA* caps, UINT cbjc);
// Position of device id; dwSize must be sizeof (JOYINFOEX). Fields that dwFlags does not ask
// for are left as they were.
MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info);

// The key under "System\CurrentControlSet\Control\MediaResources\Joystick" that
// joyGetDevCapsA gives as szRegKey.
constexpr const char* kJoystickRegKey = "Tidewake";

// --- Backends ------------------------------------------------------------------------------

// A pad of the scripted backend, as a test sets it up and moves it.
struct PlatformScriptedJoystick {
  std::string name = "Scripted Pad";
  WORD vendor = 0;
  WORD product = 0;
  int numButtons = 4;  // up to 32
  int numAxes = 2;     // up to 6
  bool hasHat = false;
  DWORD buttons = 0;                                           // bit i: button i down
  DWORD axes[6] = {32768, 32768, 32768, 32768, 32768, 32768};  // X, Y, Z, R, U, V
  DWORD pov = JOY_POVCENTERED;
  bool unplugged = false;  // position reads fail while set
  bool inRegistry = true;  // its name is published in the joystick entries of the registry
};

// Switches between SDL's joysticks (false, the default) and the scripted backend (true).
// Either switch empties the scripted backend.
void PlatformJoystickUseScripted(bool scripted);
// Attaches a scripted pad as the next joystick id and returns that id; the returned pointer
// of PlatformScriptedPad stays valid until the backend is switched again.
UINT PlatformJoystickAttach(const PlatformScriptedJoystick& pad);
PlatformScriptedJoystick* PlatformScriptedPad(UINT id);
