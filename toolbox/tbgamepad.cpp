/*
 * Keeps each pad's buttons, axis pairs and hat direction next to a copy from the previous poll:
 * the base Poll copies current into previous, then the WinMM pad overwrites current from
 * joyGetPosEx. Create sizes the arrays once from the device caps and builds a 32-entry button map
 * whose first 16 entries come from one of two constant tables. The list polls every pad, or only
 * the selected one, and passes each notification to the selected pad alone.
 */
#include "toolbox/tbgamepad.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/joystick.h"
#include "platform/registry.h"
#include "toolbox/tbstring.h"

namespace {

// Toolbox button for each of the first 16 device buttons.
constexpr unsigned char kMapOrdinary[16] = {6, 7, 8, 9, 10, 11, 13, 12, 5, 14, 15, 4, 0, 2, 3, 1};
constexpr unsigned char kMapAlternate[16] = {9, 7, 6, 8, 12, 13, 10, 11, 5, 14, 15, 4, 0, 2, 3, 1};

// True only for the two manufacturer and product id pairs listed; Create then uses kMapAlternate.
bool UsesAlternateMap(WORD mid, WORD pid) {
  return (mid == 0x6666 && pid == 0x0667) || (mid == 0x0001 && pid == 0x000C);
}

// Copies the current elements over the previous ones, bit for bit.
template <typename T>
void KeepPrevious(const TBArray<T>& current, TBArray<T>& previous) {
  // When resizing fails, previous keeps its old size and contents.
  if (!previous.SetSize(current.count)) return;
  if (current.count > 0) std::memcpy(previous.data, current.data, sizeof(T) * static_cast<size_t>(current.count));
}

// Names longer than the field are cut.
void CopyName(char (&to)[128], const char* from) {
  // At most 127 characters are copied, leaving room for the NUL in the 128-byte field.
  const size_t n = strnlen(from, sizeof to - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

TBGamePad::TBGamePad()
    : buttons(TBARRAY_ZERO | TBARRAY_CHECKINDEX, 5),
      axes(TBARRAY_ZERO | TBARRAY_CHECKINDEX, 5),
      hat(TBARRAY_ZERO, 5),
      previousButtons(TBARRAY_ZERO | TBARRAY_CHECKINDEX, 5),
      previousAxes(TBARRAY_ZERO | TBARRAY_CHECKINDEX, 5),
      previousHat(TBARRAY_ZERO, 5) {
  std::memset(name, 0, sizeof name);
  TBStrCpy(name, "Unknown");
  // Reserve sets capacity only; the counts stay 0 until Create sizes them.
  buttons.Reserve(16);
  previousButtons.Reserve(16);
  axes.Reserve(2);
}

void TBGamePad::Notify(TBEventState*) {}

void TBGamePad::Poll() {
  // Runs before a derived Poll overwrites the current arrays, so previous holds the state of the
  // last poll.
  KeepPrevious(buttons, previousButtons);
  KeepPrevious(axes, previousAxes);
  KeepPrevious(hat, previousHat);
}

TBWinXGamePad* TBWinXGamePad::Create(int n) {
  JOYCAPSA caps;
  // Negative ids and ids at or past the device count give null before anything is allocated.
  if (n < 0 || static_cast<UINT>(n) >= joyGetNumDevs()) return nullptr;
  if (joyGetDevCapsA(static_cast<UINT>(n), &caps, sizeof caps) != JOYERR_NOERROR) return nullptr;
  auto* pad = new (std::nothrow) TBWinXGamePad;
  if (pad == nullptr) return nullptr;

  // The button map covers 32 device buttons; the six axes of JOYINFOEX make three pairs.
  int deviceButtons = static_cast<int>(std::min<UINT>(caps.wNumButtons, 32));
  // At least 16 entries because the first 16 map targets run up to 15; a 4-button device still
  // gets 16, and a 40-button one is cut to 32.
  pad->buttons.SetSize(std::max(16, deviceButtons));
  // Axes round up into pairs, capped at the three pairs JOYINFOEX reports: 3 axes give 2 pairs, 7
  // give 3.
  pad->axes.SetSize(static_cast<int>(std::min<UINT>((caps.wNumAxes + 1) / 2, 3)));
  if (caps.wCaps & JOYCAPS_HASPOV) pad->hat.SetSize(1);

  pad->joystick = static_cast<uint32_t>(n);
  pad->LookUpName();
  // Without a registry name, the OEM driver string is used when it is set, else the product name.
  if (pad->name[0] == 0) CopyName(pad->name, caps.szOEMVxD[0] != 0 ? caps.szOEMVxD : caps.szPname);

  for (int i = 0; i < 32; ++i) pad->buttonMap[i] = static_cast<unsigned char>(i);
  const unsigned char* map = UsesAlternateMap(caps.wMid, caps.wPid) ? kMapAlternate : kMapOrdinary;
  std::memcpy(pad->buttonMap, map, 16);
  return pad;
}

void TBWinXGamePad::LookUpName() {
  std::memset(name, 0, sizeof name);
  JOYCAPSA caps;
  if (joyGetDevCapsA(joystick, &caps, sizeof caps) != JOYERR_NOERROR) return;

  // Which OEM entry the joystick uses ...
  const char* path = TBFormatTemp("%s\\%s\\%s", "System\\CurrentControlSet\\Control\\MediaResources\\Joystick",
                                  caps.szRegKey, "CurrentJoystickSettings");
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  char oemKey[256] = {};
  DWORD size = sizeof oemKey - 1;
  // Joystick ids start at 0 but the value names at 1: joystick 0 reads "Joystick1OEMName".
  LONG result = RegQueryValueExA(key, TBFormatTemp("Joystick%d%s", static_cast<int>(joystick) + 1, "OEMName"),
                                 nullptr, nullptr, reinterpret_cast<BYTE*>(oemKey), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return;

  // ... and that entry's name.
  path = TBFormatTemp("%s\\%s", "System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM",
                      oemKey);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  size = sizeof name - 1;
  result = RegQueryValueExA(key, "OEMName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  // On failure the name is emptied so Create falls back to the caps strings.
  if (result != ERROR_SUCCESS) std::memset(name, 0, sizeof name);
}

void TBWinXGamePad::Poll() {
  TBGamePad::Poll();
  JOYINFOEX info;
  std::memset(&info, 0, sizeof info);
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNALL;
  const MMRESULT read = joyGetPosEx(joystick, &info);
  if (read == JOYERR_UNPLUGGED) {
    // A removed pad reads full deflection, which the game takes for a stick that stopped working.
    for (int j = 0; j < axes.count; ++j) axes[j] = TBAxisPair{32767, 32767};
    return;
  }
  // Any other error leaves the arrays as the base Poll left them, equal to the previous state.
  if (read != JOYERR_NOERROR) return;

  // Map values for i below 16 are at most 15 and the rest map to themselves, so each write lands
  // inside the array.
  for (int i = 0; i < buttons.count && i < 32; ++i)
    buttons[buttonMap[i]] = static_cast<unsigned char>((info.dwButtons >> i) & 1);

  const DWORD positions[6] = {info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos, info.dwUpos, info.dwVpos};
  for (int j = 0; j < axes.count && j < 3; ++j) {
    // Adding 0x8000 and wrapping to 16 bits centres the position: 0 gives -32768, 32768 gives 0,
    // 65535 gives 32767.
    axes[j].x = static_cast<int16_t>(static_cast<uint16_t>(positions[2 * j] + 0x8000));
    axes[j].y = static_cast<int16_t>(static_cast<uint16_t>(positions[2 * j + 1] + 0x8000));
  }

  if (hat.count > 0) {
    if (info.dwPOV == JOY_POVCENTERED) {
      hat[0] = -1.0f;
    } else {
      // Hundredths of a degree clockwise from forward, turned so that right is 0; computed in
      // single precision as the pads have always reported it.
      const float k = 6.2831855f;
      const float inverse = 2.7777778e-5f;
      // dwPOV 9000 (right) gives 9000 * 2pi / 36000 - pi/2 = 0; 0 (forward) gives -pi/2, wrapped
      // to 3pi/2.
      float direction = static_cast<float>(info.dwPOV) * k * inverse - k * 0.25f;
      if (direction < 0.0f) direction += k;
      hat[0] = direction;
    }
  }
}

TBGamePadList::TBGamePadList() : TBArray<TBGamePad*>(TBARRAY_ZERO, 5) {}

void TBGamePadList::Notify(TBEventState* state) {
  if (!(listFlags & TBGAMEPADLIST_SELECTED_ONLY)) {
    for (int i = 0; i < count; ++i) (*this)[i]->Poll();
  } else if (selected >= 0 && selected < count) {
    (*this)[selected]->Poll();
  }
  // Only the selected pad is notified, and only while its index lies inside the list.
  if (selected >= 0 && selected < count) (*this)[selected]->Notify(state);
}

int TBGamePadList::Enumerate() { return 0; }

bool TBGamePadList::Select(int index) {
  // An index below -1 or at or past count is refused and leaves selected unchanged.
  if (index >= count || index < -1) return false;
  selected = index;
  return true;
}
