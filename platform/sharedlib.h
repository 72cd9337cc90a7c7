// Libraries the platform opens at first use instead of linking them: FFmpeg (AVIFile, the video
// decompressors, ACM) and FluidSynth (the MCI sequencer) bring in a hundred and more shared
// libraries, which every process would otherwise load, relocate and scan at exit whether it plays
// a movie or not. A user of such a library keeps a table of the functions it calls, filled here
// once, and reports through its own results when the library cannot be had.
#pragma once

#include <string>
#include <vector>

// One function of a table: the library it comes from (an index into the names), its name, and
// the table's slot that takes its address.
struct PlatformSharedSymbol {
  size_t library;
  const char* name;
  void** slot;
};

// Opens the libraries by their file names (sonames, found as the loader finds a linked library)
// and fills every slot. On failure fills none, closes what it opened, and says in why which
// library or function was missing. Opened libraries stay loaded for the life of the process.
bool PlatformOpenSharedLibraries(const std::vector<std::string>& names,
                                 const std::vector<PlatformSharedSymbol>& symbols, std::string* why);

// The slot of a table's member, a function pointer, for PlatformSharedSymbol.
template <typename Function>
void** PlatformSharedSlot(Function*& member) {
  return reinterpret_cast<void**>(&member);
}
