// TBClipboard: a TBFile on the clipboard. Read opens the temporary file "Toolbox.cbd"
// holding the clipboard's data of a format ("Text" or a private format name); in a writing
// mode the caller writes the file, and Write puts it on the clipboard.
// A private format's clipboard block is a u32 byte count followed by the bytes.
#pragma once

#include <cstdio>

#include "toolbox/tbfile.h"

class TBClipboard : public TBFile {
 public:
  using TBFile::Read;
  using TBFile::Write;

  bool writing = false;
  char formatName[80] = "";
  // A text companion ("Toolbox.cbt" beside the temporary file) that the caller may open
  // for writing; Write then also puts it on the clipboard as text.
  FILE* textCompanion = nullptr;

  ~TBClipboard() override;
  bool Read(const char* format, const char* mode);
  // Closes the file and, when writing, puts it on the clipboard. The close result, or -1
  // when the clipboard could not be opened.
  int Write();

  // The temporary file and its text companion.
  static const char* TempPath();
  static const char* CompanionPath();
};
