// The animation writer: ".tba" files, which the game only reads, from a description in memory or
// from a small text script (the program's input).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AnimwriteRecord {
  int16_t x = 0, y = 0;
  uint16_t width = 0, height = 0;
  std::vector<uint16_t> commands;  // opcode words and operands, without the closing end of frame
};

struct AnimwriteAnim {
  uint16_t width = 0, height = 0;
  std::vector<uint16_t> frameMap;  // empty: frame n shows record n
  std::vector<AnimwriteRecord> records;
  std::vector<std::pair<uint16_t, uint16_t>> tags;  // first frame, tag
  std::map<uint32_t, std::string> tables;           // set id to bitmap table file name
};

// Commands, as the file holds them (flip bits: 1 mirror, 2 flip).
namespace animcmd {
void Image(AnimwriteRecord& r, int16_t set, int16_t frame, int16_t x, int16_t y, int16_t flip);
void Box(AnimwriteRecord& r, int16_t x, int16_t y, int16_t w, int16_t h, uint16_t outline, uint16_t fill);
void Line(AnimwriteRecord& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour);
void Event(AnimwriteRecord& r, int16_t value);
void Event2(AnimwriteRecord& r, int16_t value);
void Event3(AnimwriteRecord& r, int16_t a, int16_t b, int16_t c);
void TaggedRect(AnimwriteRecord& r, int16_t id, int16_t x, int16_t y, int16_t w, int16_t h);
}  // namespace animcmd

// Writes "ANM:" and "TAG:" in the layout of the version: 16-bit command size before 1005, reserved
// bytes and straight flip bits from 1002 (before it the two flip bits are stored swapped). A later
// number is written in the 1005 layout, for tests of refusal. False, with a reason, when the
// commands do not fit the version (a record's start must stay findable from 16-bit offsets that
// rise) or the file cannot be written.
bool AnimwriteFile(const AnimwriteAnim& anim, const std::string& fileName, int16_t version, std::string& error);

// The script, one statement a line ('#' starts a comment):
//   size W H             table ID NAME          map R R ...          tag FIRST TAG
//   frame X Y W H        (starts a record; the statements below add to it)
//   image SET FRAME X Y FLIP    box X Y W H OUTLINE FILL    line X1 Y1 X2 Y2 COLOUR
//   event V    event2 V    event3 A B C    rect ID X Y W H
// Numbers are decimal or 0x hexadecimal. False, with the line's number, on a statement it does not
// know or a wrong count of numbers.
bool AnimwriteParse(const std::string& script, AnimwriteAnim& anim, std::string& error);
