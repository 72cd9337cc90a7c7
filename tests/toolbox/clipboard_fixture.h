// The clipboard's text as TBClipboard reads it, for the tests of the clipboard and of the widgets
// that copy and paste.
#pragma once

#include <string>

#include "toolbox/tbclipboard.h"

// Empty when the clipboard holds no text.
inline std::string ClipboardText() {
  TBClipboard clip;
  if (!clip.Read("TEXT", "rb")) return {};
  char text[128] = {};
  clip.Read(text, sizeof text - 1);
  return text;
}
