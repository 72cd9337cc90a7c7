/*
 * Emulates the Windows global-memory and clipboard calls inside the process. A block is a malloc'd
 * header followed by its data and is recognised by its tag. The clipboard owns one block per
 * format in a map and frees any block it replaces. Text also goes through a backend picked on each
 * call: SDL's clipboard while video is initialised, otherwise a static string. Emptying, setting
 * and getting fail until OpenClipboard has been called.
 */
#include "platform/clipboard.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kBlockTag = 0x474C4F42;  // "GLOB"

struct BlockHeader {
  uint32_t tag;
  uint32_t locks;
  size_t size;
  size_t pad;  // keeps the data 16-byte aligned after the header
};

BlockHeader* HeaderOf(HGLOBAL block) {
  auto* h = static_cast<BlockHeader*>(block);
  // Anything without the tag, null included, is not a block, so the Global* calls return their
  // failure values for it.
  return h && h->tag == kBlockTag ? h : nullptr;
}

// Where text goes: SDL's clipboard, or the process's own store.
struct TextBackend {
  bool (*set)(const std::string& text);
  bool (*get)(std::string& text);
};

std::string& StoredText() {
  static std::string text;
  return text;
}
bool StoreSet(const std::string& text) {
  StoredText() = text;
  return true;
}
bool StoreGet(std::string& text) {
  text = StoredText();
  // An empty store reads as no text, so GetClipboardData returns null instead of an empty block.
  return !text.empty();
}
bool SdlSet(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }
bool SdlGet(std::string& text) {
  if (!SDL_HasClipboardText()) return false;
  char* t = SDL_GetClipboardText();
  if (!t) return false;
  text = t;
  SDL_free(t);
  return !text.empty();
}

const TextBackend& Backend() {
  static const TextBackend store{StoreSet, StoreGet};
  static const TextBackend sdl{SdlSet, SdlGet};
  // Chosen per call, so text stored before SDL video starts is not seen once SDL's clipboard is in
  // use.
  return SDL_WasInit(SDL_INIT_VIDEO) ? sdl : store;
}

struct ClipboardState {
  bool open = false;
  std::map<UINT, HGLOBAL> blocks;  // owned by the clipboard
  std::vector<std::string> formats;
  ~ClipboardState() {
    for (auto& [format, block] : blocks) GlobalFree(block);
  }
};

ClipboardState& State() {
  static ClipboardState s;
  return s;
}

void Drop(UINT format) {
  auto& blocks = State().blocks;
  auto it = blocks.find(format);
  if (it == blocks.end()) return;
  GlobalFree(it->second);
  blocks.erase(it);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // A zero-byte request still allocates one data byte, so a distinct block comes back, while the
  // recorded size stays 0.
  void* raw = std::malloc(sizeof(BlockHeader) + (bytes ? bytes : 1));
  if (!raw) return nullptr;
  auto* h = static_cast<BlockHeader*>(raw);
  *h = BlockHeader{kBlockTag, 0, bytes, 0};
  if (flags & GMEM_ZEROINIT) std::memset(h + 1, 0, bytes);
  return h;
}

LPVOID GlobalLock(HGLOBAL block) {
  BlockHeader* h = HeaderOf(block);
  if (!h) return nullptr;
  ++h->locks;
  return h + 1;
}

BOOL GlobalUnlock(HGLOBAL block) {
  BlockHeader* h = HeaderOf(block);
  if (!h || h->locks == 0) return FALSE;
  // Two locks followed by two unlocks give TRUE, then FALSE.
  return --h->locks != 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL block) {
  BlockHeader* h = HeaderOf(block);
  return h ? h->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  BlockHeader* h = HeaderOf(block);
  if (!h) return block;
  h->tag = 0;
  std::free(h);
  return nullptr;
}

BOOL OpenClipboard(HWND) {
  if (State().open) return FALSE;
  State().open = true;
  return TRUE;
}

BOOL CloseClipboard() {
  if (!State().open) return FALSE;
  State().open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& s = State();
  if (!s.open) return FALSE;
  for (auto& [format, block] : s.blocks) GlobalFree(block);
  s.blocks.clear();
  // Also clears the backend text, so SDL's clipboard is emptied too while video runs.
  Backend().set(std::string());
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE block) {
  ClipboardState& s = State();
  if (!s.open || !HeaderOf(block)) return nullptr;
  if (format == CF_TEXT) {
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    // Reads up to the first NUL or to the block's size, whichever comes first.
    const std::string text(bytes, strnlen(bytes, GlobalSize(block)));
    GlobalUnlock(block);
    // When the backend fails, the block is not taken and stays the caller's.
    if (!Backend().set(text)) return nullptr;
  }
  // Any earlier block for this format is freed before the new one is stored.
  Drop(format);
  s.blocks[format] = block;
  return block;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& s = State();
  if (!s.open) return nullptr;
  if (format == CF_TEXT) {
    // Text may have come from another program: take it fresh from the backend.
    std::string text;
    // The block handed out by the previous text read is freed here, so callers must not keep it
    // across reads.
    Drop(CF_TEXT);
    if (!Backend().get(text)) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    s.blocks[CF_TEXT] = block;
    return block;
  }
  auto it = s.blocks.find(format);
  return it == s.blocks.end() ? nullptr : it->second;
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (!name || !*name) return 0;
  auto& formats = State().formats;
  for (size_t i = 0; i < formats.size(); ++i)
    if (strcasecmp(formats[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
  // The cap keeps the largest id at 0xFFFE; past it, registration returns 0.
  if (formats.size() >= 0x3FFF) return 0;
  formats.emplace_back(name);
  return static_cast<UINT>(0xC000 + formats.size() - 1);
}
