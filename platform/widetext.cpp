/*
 * Converts between 8-bit text and 16-bit units: each byte is widened to its own value, and each
 * unit is narrowed back, with a fallback byte for units above 0xFF. Both directions share the
 * length and output-size rules through CountOf.
 */
#include "platform/widetext.h"

namespace {

// Units in a text of `length` (-1: through the NUL).
template <typename Unit>
int CountOf(const Unit* text, int length) {
  // An explicit length is used as given; with -1 the count includes the terminating NUL, so "ab"
  // gives 3.
  if (length != -1) return length;
  int n = 0;
  while (text[n] != 0) ++n;
  return n + 1;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideSize) {
  if (codePage != CP_ACP || text == nullptr || length < -1 || wideSize < 0) return 0;
  const int count = CountOf(text, length);
  if (wideSize == 0) return count;
  if (wide == nullptr || wideSize < count) return 0;
  // The byte goes through unsigned char first, so byte 0xE9 becomes unit 0xE9 instead of a
  // sign-extended value.
  for (int i = 0; i < count; ++i) wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  return count;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int length, LPSTR text, int textSize, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  if (codePage != CP_ACP || wide == nullptr || length < -1 || textSize < 0) return 0;
  const int count = CountOf(wide, length);
  if (textSize == 0) return count;
  if (text == nullptr || textSize < count) return 0;
  const char fallback = defaultChar != nullptr ? *defaultChar : '?';
  bool used = false;
  for (int i = 0; i < count; ++i) {
    if (wide[i] <= 0xFF) {
      text[i] = static_cast<char>(wide[i]);
    } else {
      text[i] = fallback;
      used = true;
    }
  }
  if (usedDefaultChar != nullptr) *usedDefaultChar = used ? TRUE : FALSE;
  return count;
}
