/*
 * Writes a TBFont as a ".tbf" file in one of three layouts chosen by version, and builds such a
 * font from a system face. FontbuildWrite first refuses whatever the chosen version cannot hold,
 * before any file is opened. It then writes one "TBF:" chunk: the version, the name from 1001 on,
 * the flags from 1002 on, 256 glyph records whose size depends on the version, and the data's size
 * and bytes. FontbuildFromFace builds the font with TBFont::Add, hands it to FontbuildWrite and
 * removes it again whether or not the write succeeded.
 */
#include "tools/fontbuild/fontbuild.h"

#include <cstring>

#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbfont.h"

namespace {

// True when every field fits the 8-byte record: the offset in 16 bits, x and y as signed bytes,
// the rest as unsigned bytes. A glyph with an x of 200 or an offset of 70000 is refused.
bool FitsShortRecord(const TBGlyph& g) {
  return g.offset <= 0xFFFF && g.x >= -128 && g.x <= 127 && g.y >= -128 && g.y <= 127 && g.width <= 255 &&
         g.height <= 255 && g.advance <= 255 && g.cellHeight <= 255;
}

// From 1002 a record is a 32-bit offset and six 16-bit fields, 16 bytes. Earlier versions use a
// 16-bit offset and six bytes, 8 bytes, with x and y stored as their two's-complement low byte.
bool WriteRecord(TBFile& out, const TBGlyph& g, uint16_t version) {
  if (version >= 1002)
    return TBWriteU32(out, g.offset) && TBWriteU16(out, static_cast<uint16_t>(g.x)) &&
           TBWriteU16(out, static_cast<uint16_t>(g.y)) && TBWriteU16(out, g.width) && TBWriteU16(out, g.height) &&
           TBWriteU16(out, g.advance) && TBWriteU16(out, g.cellHeight);
  const uint8_t b[6] = {static_cast<uint8_t>(g.x), static_cast<uint8_t>(g.y), static_cast<uint8_t>(g.width),
                        static_cast<uint8_t>(g.height), static_cast<uint8_t>(g.advance),
                        static_cast<uint8_t>(g.cellHeight)};
  return TBWriteU16(out, static_cast<uint16_t>(g.offset)) && out.Write(b, 6) == 6;
}

}  // namespace

bool FontbuildWrite(const TBFont& font, const std::string& fileName, uint16_t version, std::string& error) {
  if (version < 1000) {
    error = "versions start at 1000";
    return false;
  }
  // These checks run before the file is opened, so a refused font leaves no file behind.
  if (version < 1002) {
    if (font.flags != 0) {
      error = "versions before 1002 hold no flags: only 1-bit fonts can be written in them";
      return false;
    }
    for (int c = 0; c < 256; ++c) {
      if (!FitsShortRecord(font.glyphs[c])) {
        error = "glyph " + std::to_string(c) + " does not fit the 8-byte records of versions before 1002";
        return false;
      }
    }
  }
  TBFile out;
  if (!out.Open(fileName.c_str(), "wb")) {
    error = "cannot write " + fileName;
    return false;
  }
  bool ok = out.BeginChunk("TBF:") && TBWriteU16(out, version);
  if (ok && version >= 1001) {
    // The name is copied into a zeroed 31-byte buffer, at most 30 characters, so it always ends in
    // a zero. "Sans" is written as 5 bytes, terminator included.
    char name[31] = {};
    std::memcpy(name, font.name, strnlen(font.name, sizeof name - 1));
    ok = out.Write(name, static_cast<uint32_t>(std::strlen(name)) + 1) == std::strlen(name) + 1;
  }
  if (ok && version >= 1002) ok = TBWriteU32(out, font.flags);
  // Each step runs only while ok holds, so the first failed write stops the rest.
  for (int c = 0; ok && c < 256; ++c) ok = WriteRecord(out, font.glyphs[c], version);
  ok = ok && TBWriteU32(out, font.dataSize) && out.Write(font.data, font.dataSize) == font.dataSize;
  ok = ok && out.EndChunk();
  // Close is called even after a failed write, and a failure to close is reported the same way.
  if (out.Close() != 0 || !ok) {
    error = "cannot write " + fileName;
    return false;
  }
  return true;
}

bool FontbuildFromFace(const FontbuildFace& face, const std::string& fileName, uint16_t version, std::string& error) {
  TBFont* font = TBFont::Add(face.mode, face.face.c_str(), face.height, face.weight, face.italic ? 1 : 0, 0, 0);
  if (font == nullptr) {
    error = "the system cannot build \"" + face.face + "\" at " + std::to_string(face.height);
    return false;
  }
  const bool ok = FontbuildWrite(*font, fileName, version, error);
  // The built font is removed whether the write succeeded or not.
  font->Remove();
  return ok;
}
