/*
 * Turns an animation description into a ".tba" file, and builds that description from a text
 * script. The animcmd helpers append an opcode and its operands as 16-bit words to one record's
 * command list. AnimwriteParse reads the script line by line: each "frame" starts a new record,
 * and drawing and event statements go through those helpers to the newest record. AnimwriteFile
 * then joins every record's commands into one word array and checks that the counts, offsets and
 * byte size fit the chosen version. It writes the "ANM:" chunk, then a "TAG:" name table when one
 * is given.
 */
#include "tools/animwrite/animwrite.h"

#include <cstdlib>
#include <sstream>

#include "toolbox/tbanim.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbtexttable.h"

namespace animcmd {
namespace {
// Each value is cast to uint16_t, so a negative operand such as -1 is stored as 0xFFFF; the opcode
// goes first.
void Put(AnimwriteRecord& r, std::initializer_list<int32_t> words) {
  for (int32_t w : words) r.commands.push_back(static_cast<uint16_t>(w));
}
}  // namespace
// Keep flip as the last operand: AnimwriteFile finds it as the last word of each image command
// when it swaps flip bits for old versions.
void Image(AnimwriteRecord& r, int16_t set, int16_t frame, int16_t x, int16_t y, int16_t flip) {
  Put(r, {TBANIM_IMAGE, set, frame, x, y, flip});
}
void Box(AnimwriteRecord& r, int16_t x, int16_t y, int16_t w, int16_t h, uint16_t outline, uint16_t fill) {
  Put(r, {TBANIM_BOX, x, y, w, h, outline, fill});
}
void Line(AnimwriteRecord& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour) {
  Put(r, {TBANIM_LINE, x1, y1, x2, y2, colour});
}
void Event(AnimwriteRecord& r, int16_t value) { Put(r, {TBANIM_EVENT, value}); }
void Event2(AnimwriteRecord& r, int16_t value) { Put(r, {TBANIM_EVENT2, value}); }
void Event3(AnimwriteRecord& r, int16_t a, int16_t b, int16_t c) { Put(r, {TBANIM_EVENT3, a, b, c}); }
void TaggedRect(AnimwriteRecord& r, int16_t id, int16_t x, int16_t y, int16_t w, int16_t h) {
  Put(r, {TBANIM_TAGGED_RECT, id, x, y, w, h});
}
}  // namespace animcmd

bool AnimwriteFile(const AnimwriteAnim& anim, const std::string& fileName, int16_t version, std::string& error) {
  // The counts are written as 16-bit words, so each must stay within 0x7FFF; an animation with no
  // record is refused too.
  if (anim.records.empty() || anim.records.size() > 0x7FFF || anim.frameMap.size() > 0x7FFF || anim.tags.size() > 0x7FFF) {
    error = "an animation has 1 to 32767 records, at most 32767 frames and tags";
    return false;
  }
  // The command data: each record's list and its end, then the end of all data. Image parts of
  // files before 1002 hold their flip bits swapped.
  std::vector<uint16_t> data;
  // One word index into data per record, taken before that record's words are appended.
  std::vector<uint32_t> offsets;
  for (const AnimwriteRecord& r : anim.records) {
    offsets.push_back(static_cast<uint32_t>(data.size()));
    for (size_t at = 0; at < r.commands.size();) {
      // TBAnimCommandWords gives the word count of the command that starts with this opcode. A
      // count of 1 or less, or one that runs past the list, means the list is not made of whole
      // commands.
      const int32_t n = TBAnimCommandWords(r.commands[at]);
      if (n <= 1 || at + static_cast<size_t>(n) > r.commands.size()) {
        error = "a record's commands are not whole commands";
        return false;
      }
      for (int32_t i = 0; i < n; ++i) data.push_back(r.commands[at + static_cast<size_t>(i)]);
      uint16_t& flip = data[data.size() - 1];
      // Only the two flip bits are swapped: 1 becomes 2 and 2 becomes 1. Values 0 and 3 read the
      // same either way, and are skipped because the XOR would turn 0 into 3.
      if (r.commands[at] == TBANIM_IMAGE && version < 1002 && flip != 0 && flip != 3) flip ^= 3;
      at += static_cast<size_t>(n);
    }
    // Every record closes with an end-of-frame word, and the next record's offset counts past it.
    data.push_back(TBANIM_END_FRAME);
  }
  data.push_back(TBANIM_END_DATA);
  // Offsets are stored in 16 bits and read back by their rise: each must be found again.
  uint32_t base = 0, previous = 0;
  // Trace: offsets 0, 40000 and 70000 store 0, 40000 and 4464. The drop from 40000 to 4464 adds
  // 0x10000, which gives back 70000. An offset of 140000 next would store 8928; that does not
  // drop, so it reads as 74464 and is refused.
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint32_t stored = offsets[i] & 0xFFFF;
    if (stored < previous) base += 0x10000;
    previous = stored;
    if (base + stored != offsets[i]) {
      error = "record " + std::to_string(i) + " starts where 16-bit offsets cannot reach: keep each list under 65,536 words";
      return false;
    }
  }
  // Each word is two bytes. The size field is only 16 bits before 1005, so larger data is refused
  // there.
  const uint64_t bytes = uint64_t{2} * data.size();
  if (version < 1005 && bytes > 0xFFFF) {
    error = "the commands need more than 65535 bytes: versions before 1005 cannot hold them";
    return false;
  }
  TBFile out;
  if (!out.Open(fileName.c_str(), "wb")) {
    error = "cannot write " + fileName;
    return false;
  }
  // Header order: chunk tag, "TB", version, frame map count, record count, tag count, then the
  // command byte size. Each write is chained through ok, so the first failure stops the rest.
  bool ok = out.BeginChunk("ANM:") && out.Write("TB", 2) == 2 && TBWriteU16(out, static_cast<uint16_t>(version)) &&
            TBWriteU16(out, static_cast<uint16_t>(anim.frameMap.size())) &&
            TBWriteU16(out, static_cast<uint16_t>(anim.records.size())) &&
            TBWriteU16(out, static_cast<uint16_t>(anim.tags.size()));
  // From 1005 on the size is a 32-bit field; before that the 16-bit form is safe because of the
  // check above.
  ok = ok && (version >= 1005 ? TBWriteU32(out, static_cast<uint32_t>(bytes)) : TBWriteU16(out, static_cast<uint16_t>(bytes)));
  ok = ok && TBWriteU16(out, anim.width) && TBWriteU16(out, anim.height);
  const uint8_t zeros[6] = {};
  // From 1002 on, six zero bytes follow the width and height, and two follow each record entry.
  if (ok && version >= 1002) ok = out.Write(zeros, 6) == 6;
  for (uint16_t m : anim.frameMap) ok = ok && TBWriteU16(out, m);
  for (size_t i = 0; i < anim.records.size(); ++i) {
    const AnimwriteRecord& r = anim.records[i];
    ok = ok && TBWriteU16(out, static_cast<uint16_t>(r.x)) && TBWriteU16(out, static_cast<uint16_t>(r.y)) &&
         TBWriteU16(out, r.width) && TBWriteU16(out, r.height) && TBWriteU16(out, static_cast<uint16_t>(offsets[i]));
    if (ok && version >= 1002) ok = out.Write(zeros, 2) == 2;
  }
  for (const auto& [first, tag] : anim.tags) ok = ok && TBWriteU16(out, first) && TBWriteU16(out, tag);
  for (uint16_t w : data) ok = ok && TBWriteU16(out, w);
  ok = ok && out.EndChunk();
  // The name table comes only after the "ANM:" chunk has closed. It counts as written only when
  // Write's result equals the number of map entries.
  if (ok && !anim.tables.empty()) {
    TBTextTable names;
    names.allowDuplicates = true;
    for (const auto& [id, name] : anim.tables) names.Add(id, name.c_str());
    ok = names.Write(&out, "TAG:") == anim.tables.size();
    names.Clear();
  }
  // Close is called even after a failed write, so the file is closed on both paths; either failure
  // gives the same message.
  if (out.Close() != 0 || !ok) {
    error = "cannot write " + fileName;
    return false;
  }
  return true;
}

namespace {

// With base 0, strtol takes decimal, 0x hexadecimal and 0-led octal. The whole word must parse, so
// "12a" fails. The range -32768 to 65535 lets a value be used later as either int16 or uint16.
bool Numbers(std::istringstream& line, std::vector<int32_t>& values) {
  std::string word;
  while (line >> word) {
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 0);
    if (end == word.c_str() || *end != 0 || v < -32768 || v > 65535) return false;
    values.push_back(static_cast<int32_t>(v));
  }
  return true;
}

}  // namespace

bool AnimwriteParse(const std::string& script, AnimwriteAnim& anim, std::string& error) {
  // The output starts empty, so records from an earlier parse never carry over.
  anim = AnimwriteAnim{};
  std::istringstream in(script);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    std::istringstream line(text);
    std::string word;
    if (!(line >> word)) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::vector<int32_t> v;
    if (word == "table") {
      uint32_t id = 0;
      std::string name;
      // A repeated id replaces the earlier name, and id 0 is refused.
      if (!(line >> id >> name) || id == 0) return fail("table wants an id above 0 and a file name");
      anim.tables[id] = name;
      continue;
    }
    // Every other statement takes only numbers, so "size 10 abc" fails here, before its name is
    // checked.
    if (!Numbers(line, v)) return fail("numbers expected after " + word);
    auto want = [&](size_t n) { return v.size() == n; };
    // Truncates to 16 bits, so 65535 becomes -1 in a signed operand.
    auto s = [&](size_t i) { return static_cast<int16_t>(v[i]); };
    // Commands go to the most recent frame. The pointer is taken before this line's statement
    // runs, and only "frame" grows the list, and "frame" does not use it.
    AnimwriteRecord* r = anim.records.empty() ? nullptr : &anim.records.back();
    const bool command = word == "image" || word == "box" || word == "line" || word == "event" ||
                         word == "event2" || word == "event3" || word == "rect";
    if (command && r == nullptr) return fail(word + " before the first frame");
    // Each statement needs an exact count of numbers (map needs at least one); a wrong count falls
    // through to the final error.
    if (word == "size" && want(2)) {
      anim.width = static_cast<uint16_t>(v[0]);
      anim.height = static_cast<uint16_t>(v[1]);
    } else if (word == "frame" && want(4)) {
      anim.records.push_back(AnimwriteRecord{s(0), s(1), static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3]), {}});
    } else if (word == "map" && !v.empty()) {
      for (int32_t m : v) anim.frameMap.push_back(static_cast<uint16_t>(m));
    } else if (word == "tag" && want(2)) {
      anim.tags.emplace_back(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]));
    } else if (word == "image" && want(5)) {
      animcmd::Image(*r, s(0), s(1), s(2), s(3), s(4));
    } else if (word == "box" && want(6)) {
      animcmd::Box(*r, s(0), s(1), s(2), s(3), static_cast<uint16_t>(v[4]), static_cast<uint16_t>(v[5]));
    } else if (word == "line" && want(5)) {
      animcmd::Line(*r, s(0), s(1), s(2), s(3), static_cast<uint16_t>(v[4]));
    } else if (word == "event" && want(1)) {
      animcmd::Event(*r, s(0));
    } else if (word == "event2" && want(1)) {
      animcmd::Event2(*r, s(0));
    } else if (word == "event3" && want(3)) {
      animcmd::Event3(*r, s(0), s(1), s(2));
    } else if (word == "rect" && want(5)) {
      animcmd::TaggedRect(*r, s(0), s(1), s(2), s(3), s(4));
    } else {
      return fail("\"" + word + "\" with " + std::to_string(v.size()) + " numbers is not a statement");
    }
  }
  // At least one frame is required, the same rule AnimwriteFile checks.
  if (anim.records.empty()) {
    error = "the script has no frame";
    return false;
  }
  return true;
}
