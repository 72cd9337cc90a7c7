/*
 * Moves data between the system clipboard and a temporary file so that TBFile can read or write
 * it. Read copies the clipboard block of the named format into the file, cutting text at its NUL
 * and stripping a private format's u32 count, then opens the file. Write closes the file, builds a
 * block from it (count in front for private formats), gives the block to the clipboard, deletes
 * the file and adds any text companion as CF_TEXT. Write depends on the writing flag and
 * formatName that Read stores, so Read must come first.
 */
#include "toolbox/tbclipboard.h"

#include <cstdlib>
#include <cstring>

#include "platform/clipboard.h"
#include "platform/files.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

namespace {

bool IsText(const char* format) { return TBStrICmp(format, "Text") == 0; }

UINT FormatId(const char* format) { return IsText(format) ? CF_TEXT : RegisterClipboardFormatA(format); }

// The bytes of a file as a global block, with room for a u32 count in front when counted.
HGLOBAL FileToBlock(const char* path, bool counted) {
  FILE* f = PlatformFileOpen(path, "rb");
  if (!f) return nullptr;
  std::fseek(f, 0, SEEK_END);
  const long bytes = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // ftell gives -1 on failure, and the upper bound keeps bytes + 4 from overflowing. Four zeroed
  // spare bytes are always allocated, so a 10-byte text file gives a 14-byte block with a NUL at
  // byte 10.
  HGLOBAL block = bytes >= 0 && bytes < 0x7FFFFFF0 ? GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes) + 4) : nullptr;
  if (block) {
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    uint8_t* data = p;
    if (counted) {
      const auto n = static_cast<uint32_t>(bytes);
      p[0] = static_cast<uint8_t>(n);
      p[1] = static_cast<uint8_t>(n >> 8);
      p[2] = static_cast<uint8_t>(n >> 16);
      p[3] = static_cast<uint8_t>(n >> 24);
      data += 4;
    }
    const bool read = std::fread(data, 1, static_cast<size_t>(bytes), f) == static_cast<size_t>(bytes);
    GlobalUnlock(block);
    // GlobalFree returns null on success, so a short read makes the function return null.
    if (!read) block = GlobalFree(block);
  }
  std::fclose(f);
  return block;
}

// Copies the clipboard's block of a format into the temporary file.
bool BlockToFile(HGLOBAL block, bool text, const char* path) {
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (!p) return false;
  const SIZE_T blockSize = GlobalSize(block);
  const uint8_t* data = p;
  size_t bytes = 0;
  bool ok = true;
  if (text) {
    // Bounded by the block size, so text without a NUL stops at the block's end.
    bytes = strnlen(reinterpret_cast<const char*>(p), blockSize);
  } else if (blockSize < 4) {
    ok = false;
  } else {
    // The count comes from whichever program wrote the block: it must fit the block.
    bytes = static_cast<size_t>(p[0]) | (static_cast<size_t>(p[1]) << 8) | (static_cast<size_t>(p[2]) << 16) |
            (static_cast<size_t>(p[3]) << 24);
    data += 4;
    // blockSize is at least 4 here, so the subtraction cannot wrap. A 12-byte block claiming 10
    // bytes fails, since only 8 follow the count.
    ok = bytes <= blockSize - 4;
  }
  if (!ok) TBErrorMessage("TBClipboard::Read: the clipboard block's byte count exceeds the block");
  FILE* f = ok ? PlatformFileOpen(path, "wb") : nullptr;
  if (f) {
    ok = std::fwrite(data, 1, bytes, f) == bytes;
    ok = std::fclose(f) == 0 && ok;
  } else {
    ok = false;
  }
  GlobalUnlock(block);
  return ok;
}

}  // namespace

const char* TBClipboard::TempPath() {
  char temp[300];
  const DWORD n = GetTempPathA(sizeof temp, temp);
  // GetTempPathA returns the size it needs when the buffer is too small, so n >= 300 means the
  // path did not fit.
  if (n == 0 || n >= sizeof temp) return nullptr;
  return BuildFullPath(temp, "Toolbox.cbd");
}

const char* TBClipboard::CompanionPath() {
  const char* path = TempPath();
  return path ? TBFormatTemp("%.*s.cbt", static_cast<int>(TBFileExtension(path) - path), path) : nullptr;
}

TBClipboard::~TBClipboard() {
  if (textCompanion) std::fclose(textCompanion);
}

bool TBClipboard::Read(const char* format, const char* mode) {
  if (!format || !mode) return false;
  char path[300];
  const char* temp = TempPath();
  if (!temp) return false;
  TBStrNCpy(path, temp, sizeof path - 1);
  path[sizeof path - 1] = 0;
  // Any mode without 'r' counts as writing: the clipboard is not read, and the caller fills the
  // file.
  writing = std::strchr(mode, 'r') == nullptr;
  TBStrNCpy(formatName, format, sizeof formatName - 1);
  formatName[sizeof formatName - 1] = 0;
  if (!writing) {
    if (!OpenClipboard(nullptr)) return false;
    HANDLE block = GetClipboardData(FormatId(format));
    const bool copied = block && BlockToFile(block, IsText(format), path);
    CloseClipboard();
    if (!copied) return false;
  }
  return Open(path, mode);
}

int TBClipboard::Write() {
  const int result = Close();
  if (!writing) return result;
  if (!OpenClipboard(nullptr)) return -1;
  char path[300];
  TBStrNCpy(path, TempPath(), sizeof path - 1);
  path[sizeof path - 1] = 0;
  if (HGLOBAL block = FileToBlock(path, !IsText(formatName))) {
    // The clipboard is emptied only once a block exists, so a failed file read leaves its old
    // contents. After a successful SetClipboardData the clipboard owns the block; only a refused
    // block is freed here.
    EmptyClipboard();
    if (!SetClipboardData(FormatId(formatName), block)) GlobalFree(block);
  }
  DeleteFileA(path);
  if (textCompanion) {
    std::fclose(textCompanion);
    textCompanion = nullptr;
    char companion[300];
    TBStrNCpy(companion, CompanionPath(), sizeof companion - 1);
    companion[sizeof companion - 1] = 0;
    // Added without emptying again, so the text sits beside the private format.
    if (HGLOBAL text = FileToBlock(companion, false))
      if (!SetClipboardData(CF_TEXT, text)) GlobalFree(text);
  }
  CloseClipboard();
  return result;
}
