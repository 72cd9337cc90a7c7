// The font builder: writes ".tbf" fonts, which the game only reads, from fonts built out of the
// system's outline fonts (TBFont::Add) or from any TBFont in memory.
#pragma once

#include <cstdint>
#include <string>

class TBFont;

// Writes the font as a ".tbf" of the version (1000 to 1002 have their own layouts; a later number
// is written in the 1002 layout, for tests of refusal). Versions before 1002 hold no flags and
// 8-byte glyph records: a font whose glyphs do not fit them, or whose flags are not 0, is refused
// with a reason. The name keeps its first 30 characters.
bool FontbuildWrite(const TBFont& font, const std::string& fileName, uint16_t version, std::string& error);

struct FontbuildFace {
  std::string face = "DejaVu Sans";
  int32_t height = 22;  // > 0: cell height, < 0: em height, in pixels
  int32_t weight = 400;
  bool italic = false;
  // 0: 1-bit glyphs; 4: 1-bit glyphs at `height` reduced to alpha glyphs an eighth of it (ask for
  // 8 times the height wanted); other: alpha glyphs.
  int32_t mode = 1;
};

// Builds the font from the system face (through the Toolbox's own builder) and writes it.
bool FontbuildFromFace(const FontbuildFace& face, const std::string& fileName, uint16_t version, std::string& error);
