/*
 * Reads ".tba" animations into a frame map, frame records, tag pairs and one flat array of command
 * words, and plays a frame's commands through overridable drawing hooks. Read checks the header
 * counts against the bytes left and follows each record's command list to its end marker. It fills
 * members only after every check passes, so Draw, FindTaggedRect and ForEachImage can step through
 * lists without bounds checks. Load shares anims by name through the resource registry, and Remove
 * deletes only the anims Load allocated. Bitmap tables are opened by set id with the flags last
 * given to SetTableFlags, and are released in Clear.
 */
#include "toolbox/tbanim.h"

#include <algorithm>
#include <new>

#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbtexttable.h"

namespace {

constexpr int16_t kMaxVersion = 1005;
constexpr uint32_t kMaxSetId = 0x7FFF;  // set ids are i16 operands
// Shared by every anim; Read passes it to each table it opens, so a change affects only later
// loads.
uint32_t g_tableFlags = 0;

// Always returns false, so each failing check can end Read with a single return.
bool RefuseAnimation(const char* why) {
  TBErrorMessage("TBAnim::Load()\n%s", why);
  return false;
}

// A colour word widened to 32 bits, lowest byte first.
TBColor WordColour(uint16_t word) {
  // Sign-extends first: 0x8001 becomes 0xFFFF8001, giving bytes 0x01, 0x80, 0xFF, 0xFF; words
  // below 0x8000 leave the top two bytes zero.
  const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word)));
  return TBColor{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)};
}

// Multiplies in 64 bits so v * num cannot overflow before the division; the quotient truncates
// toward zero, so Scale(-5, 1, 2) is -2 and Scale(10, 3, 2) is 15.
int32_t Scale(int32_t v, int32_t num, int32_t den) { return static_cast<int32_t>(int64_t{v} * num / den); }

}  // namespace

int32_t TBAnimCommandWords(uint16_t op) {
  // Indexed by opcode and counting the opcode word: an image has five operands, so 6, and a box
  // with its two colour words takes 7. Opcodes 9 and up give 0, which Read refuses as unknown.
  static const int32_t words[] = {1, 1, 6, 7, 6, 2, 2, 6, 4};
  return op < 9 ? words[op] : 0;
}

TBAnim::TBAnim() = default;

TBAnim::~TBAnim() { Clear(); }

uint32_t TBAnim::SetTableFlags(uint32_t flags) {
  const uint32_t previous = g_tableFlags;
  g_tableFlags = flags;
  return previous;
}

// Removes each opened table and empties every array and count; scale factors and madeByLoad are
// kept, so Load sets them itself.
void TBAnim::Clear() {
  for (TBBitmapTable* t : tables)
    if (t != nullptr) t->Remove();
  tables.clear();
  frameMap.clear();
  records.clear();
  tags.clear();
  commands.clear();
  frameCount = width = height = tagCount = 0;
}

bool TBAnim::Read(TBFile& file, const char* name) {
  Clear();
  char magic[2];
  int16_t version = 0, m = 0, r = 0, t = 0;
  uint32_t s = 0;
  uint16_t w = 0, h = 0;
  if (!file.FindChunk("ANM:")) return RefuseAnimation("The file has no \"ANM:\" chunk.");
  if (file.Read(magic, 2) != 2 || magic[0] != 'T' || magic[1] != 'B') return RefuseAnimation("The chunk does not begin with TB.");
  if (!TBReadI16(file, version)) return RefuseAnimation("The header is cut short.");
  if (version > kMaxVersion) {
    TBErrorMessage("TBAnim::Load()\nVersion %d is not read by this program.", version);
    return false;
  }
  bool ok = TBReadI16(file, m) && TBReadI16(file, r) && TBReadI16(file, t);
  if (ok && version >= 1005) {
    ok = TBReadU32(file, s);
  } else if (ok) {
    uint16_t s16 = 0;
    ok = TBReadU16(file, s16);
    s = s16;
  }
  ok = ok && TBReadU16(file, w) && TBReadU16(file, h);
  uint8_t reserved[6];
  if (ok && version >= 1002) ok = file.Read(reserved, 6) == 6;
  if (!ok) return RefuseAnimation("The header is cut short.");
  // Refused here because a negative count cast to size_t below would size a huge vector.
  if (m < 0 || r < 0 || t < 0) return RefuseAnimation("A count is negative.");
  const uint32_t recordBytes = version >= 1002 ? 12 : 10;
  // Summed in 64 bits, so even counts of 32767 cannot overflow, and a file too short for its own
  // tables is refused before any vector is sized from them.
  if (uint64_t{2} * m + uint64_t{recordBytes} * r + uint64_t{4} * t + s > TBBytesLeft(file))
    return RefuseAnimation("The tables run past the end of the file.");

  // Every map entry must name an existing record, so a mapped frame always has a record.
  std::vector<uint16_t> map(static_cast<size_t>(m));
  for (uint16_t& e : map)
    if (!TBReadU16(file, e) || e >= r) return RefuseAnimation("A frame names a record that does not exist.");
  std::vector<TBAnimFrame> frames(static_cast<size_t>(r));
  std::vector<uint32_t> offsets(static_cast<size_t>(r));
  uint32_t base = 0, previous = 0;
  for (int i = 0; i < r; ++i) {
    TBAnimFrame& f = frames[i];
    uint16_t offset = 0;
    if (!TBReadI16(file, f.x) || !TBReadI16(file, f.y) || !TBReadU16(file, f.width) || !TBReadU16(file, f.height) ||
        !TBReadU16(file, offset) || (version >= 1002 && file.Read(reserved, 2) != 2))
      return RefuseAnimation("The records are cut short.");
    // Worked example: offsets 0xFFF0 then 0x0010 become absolute word offsets 0xFFF0 and 0x10010.
    if (offset < previous) base += 0x10000;  // offsets rise; a smaller one has wrapped
    previous = offset;
    offsets[i] = base + offset;
  }
  // One zero pair follows the t pairs read, so tags is never empty, even when t is 0.
  std::vector<TBAnimTag> pairs(static_cast<size_t>(t) + 1, TBAnimTag{0, 0});
  for (int i = 0; i < t; ++i)
    if (!TBReadU16(file, pairs[i].firstFrame) || !TBReadU16(file, pairs[i].tag)) return RefuseAnimation("The tags are cut short.");
  // s counts bytes; when s is odd, the last byte is read and dropped so the position ends after
  // the command data.
  std::vector<uint16_t> words(s / 2);
  for (uint16_t& word : words)
    if (!TBReadU16(file, word)) return RefuseAnimation("The commands are cut short.");
  if (s % 2 != 0 && !file.Read(reserved, 1)) return RefuseAnimation("The commands are cut short.");

  TBTextTable names;
  names.allowDuplicates = true;
  // When the chunk has no entries, largest stays 0 and no table is opened.
  names.Read(&file, "TAG:");
  uint32_t largest = 0;
  for (int i = 0; i < names.entries.count; ++i) largest = std::max(largest, names.entries.data[i].id);
  // An image names its set with an i16 operand, so no image can reach an id above 0x7FFF.
  if (largest > kMaxSetId) {
    names.Clear();
    return RefuseAnimation("A bitmap set id is too large.");
  }

  // Every frame's list must end inside the data with known commands naming sets that exist. Image
  // parts are visited once each (records may share lists) to put old flip bits right.
  std::vector<uint8_t> fixed(words.size(), 0);
  for (int i = 0; i < r && ok; ++i) {
    // Each walk starts at the record's absolute offset and ends at END_FRAME or END_DATA, after
    // the marker itself has been checked to lie inside the data.
    for (size_t at = offsets[i];; ) {
      if (at >= words.size()) {
        ok = RefuseAnimation("A frame's commands run past the end of the data.");
        break;
      }
      const uint16_t op = words[at];
      const size_t n = static_cast<size_t>(TBAnimCommandWords(op));
      if (n == 0) {
        ok = RefuseAnimation("A command is not known.");
        break;
      }
      if (at + n > words.size()) {
        ok = RefuseAnimation("A command runs past the end of the data.");
        break;
      }
      if (op == TBANIM_END_FRAME || op == TBANIM_END_DATA) break;
      if (op == TBANIM_IMAGE) {
        // The set id must lie in 0..largest; an id in range that has no name still passes, and
        // Draw skips it because its table is null.
        if (static_cast<int16_t>(words[at + 1]) < 0 || words[at + 1] > largest) {
          ok = RefuseAnimation("An image names a bitmap set that does not exist.");
          break;
        }
        uint16_t& flip = words[at + 5];
        // Before 1002 the mirror and flip bits are swapped: XOR 3 turns 1 into 2 and 2 into 1,
        // while 0 and 3 are unchanged. fixed marks the opcode word, so a list shared by records is
        // swapped once.
        if (version < 1002 && !fixed[at] && flip != 0 && flip != 3) flip ^= 3;
        fixed[at] = 1;
      }
      at += n;
    }
  }
  if (!ok) {
    names.Clear();
    return false;
  }

  // Members are filled only now, so a refused file leaves the anim as Clear left it.
  frameMap = std::move(map);
  commands = std::move(words);
  records = std::move(frames);
  // Pointers are taken from commands after the move, so they point into the anim's own array.
  for (int i = 0; i < r; ++i) records[i].commands = commands.data() + offsets[i];
  tags = std::move(pairs);
  tagCount = static_cast<uint32_t>(t);
  // Without a map every record is a frame, matching Frame's identity lookup.
  frameCount = m != 0 ? static_cast<uint32_t>(m) : static_cast<uint32_t>(r);
  width = w;
  height = h;
  // Sized largest + 1 so set ids index directly; slot 0 is never opened and stays null, as do ids
  // with no name.
  tables.assign(names.entries.count > 0 ? largest + 1 : 0, nullptr);
  for (uint32_t id = 1; id < tables.size(); ++id) {
    const char* table = names.GetText(id);
    if (table != nullptr) tables[id] = TBBitmapTable::Open(BuildFullPath(name, table), g_tableFlags);
  }
  names.Clear();
  return true;
}

TBAnim* TBAnim::Load(const char* name, TBAnim* into) {
  if (name == nullptr) return nullptr;
  // A registered anim of that name is returned with one more reference, and `into` is then
  // ignored.
  if (auto* found = dynamic_cast<TBAnim*>(TBResource::Find(name))) {
    found->AddRef(1);
    return found;
  }
  TBFile file;
  if (!file.Open(name, "rb")) return nullptr;
  // madeByLoad below records whether the storage was allocated here, so Remove deletes only those
  // anims and never a caller's.
  TBAnim* anim = into != nullptr ? into : new (std::nothrow) TBAnim();
  if (anim == nullptr) return nullptr;
  if (!anim->Read(file, name)) {
    if (into == nullptr) delete anim;
    return nullptr;
  }
  anim->madeByLoad = into == nullptr;
  // Scale is reset to 1:1 on every successful load, including a load into a caller's anim.
  anim->scaleXNum = anim->scaleXDen = anim->scaleYNum = anim->scaleYDen = 1;
  anim->Register(name);
  return anim;
}

bool TBAnim::Remove() {
  // Clearing and deletion happen only when the base resource's Remove succeeds.
  if (!TBResource::Remove()) return false;
  Clear();
  if (madeByLoad) delete this;
  return true;
}

const TBAnimFrame* TBAnim::Frame(int32_t n) const {
  if (n < 0 || static_cast<uint32_t>(n) >= frameCount) return nullptr;
  // With a map, frame n uses record frameMap[n]; otherwise it uses record n.
  const size_t record = frameMap.empty() ? static_cast<size_t>(n) : frameMap[static_cast<size_t>(n)];
  return record < records.size() ? &records[record] : nullptr;
}

void TBAnim::DrawImage(const TBImageRecord* image, int32_t x, int32_t y, int32_t flip) {
  TBBuffer::Current()->Blit(image, x, y, flip);
}

void TBAnim::DrawImageScaled(const TBImageRecord*, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void TBAnim::FillRect(const TBRect& rect) { TBBuffer::Current()->Fill(rect); }

void TBAnim::DrawLine(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void TBAnim::OnEvent(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void TBAnim::OnEvent2(int32_t) {}

bool TBAnim::Draw(int32_t n, int32_t x, int32_t y, uint32_t flags) {
  const TBAnimFrame* f = Frame(n);
  // A zero scale numerator or denominator is refused up front, so Scale never divides by zero.
  if (f == nullptr || scaleXNum == 0 || scaleXDen == 0 || scaleYNum == 0 || scaleYDen == 0) return false;
  TBBuffer* buffer = TBBuffer::Current();
  if (buffer == nullptr) return false;
  const bool mirror = (flags & 1) != 0, flip = (flags & 2) != 0;
  const bool scaled = scaleXNum != scaleXDen || scaleYNum != scaleYDen;
  auto sx = [&](int32_t v) { return scaled ? Scale(v, scaleXNum, scaleXDen) : v; };
  auto sy = [&](int32_t v) { return scaled ? Scale(v, scaleYNum, scaleYDen) : v; };
  const int32_t fw = f->width, fh = f->height;
  // Mirroring reflects the frame within the anim's width: with width 100, a frame at x 10 with
  // width 30 is drawn at x + 60.
  const int32_t ox = x + sx(mirror ? static_cast<int32_t>(width) - fw - f->x : f->x);
  const int32_t oy = y + sy(flip ? static_cast<int32_t>(height) - fh - f->y : f->y);
  // Read has checked that every list ends, so the loop steps command by command until the default
  // case returns.
  for (const uint16_t* c = f->commands;; c += TBAnimCommandWords(*c)) {
    auto arg = [c](int i) { return static_cast<int32_t>(static_cast<int16_t>(c[i])); };
    switch (*c) {
      case TBANIM_IMAGE: {
        const uint16_t set = c[1];
        TBBitmapTable* table = set < tables.size() ? tables[set] : nullptr;
        const TBImageRecord* image = table != nullptr ? table->LoadImages(arg(2)) : nullptr;
        if (image == nullptr) break;
        // Parts are reflected within the frame the same way: with frame width 30, a part at 5 with
        // image width 10 lands at 15.
        const int32_t px = mirror ? fw - arg(3) - image->width : arg(3);
        const int32_t py = flip ? fh - arg(4) - image->height : arg(4);
        // The part's bits are XORed with the draw flags, so a part stored mirrored (1) and drawn
        // with flag 1 comes out unmirrored.
        const int32_t orientation = (arg(5) ^ static_cast<int32_t>(flags)) & 3;
        if (scaled)
          DrawImageScaled(image, ox + sx(px), oy + sy(py), sx(image->width), sy(image->height), orientation);
        else
          DrawImage(image, ox + px, oy + py, orientation);
        break;
      }
      case TBANIM_BOX: {
        const int32_t bw = arg(3), bh = arg(4);
        const int32_t bx = mirror ? fw - arg(1) - bw : arg(1), by = flip ? fh - arg(2) - bh : arg(2);
        const TBRect box{ox + sx(bx), oy + sy(by), sx(bw), sy(bh)};
        TBColor savedColour;
        // The pixel value and filled flag are saved so the box leaves the buffer's state as it
        // found it.
        const uint32_t savedValue = buffer->pixelValue;
        const uint32_t wasFilled = buffer->flags & TBBUF_FILLED;
        const uint16_t outline = c[5], fill = c[6];
        // With the high bit set, the box is filled in the low 15-bit colour, and a second unfilled
        // pass follows in the outline colour if that colour differs; without it, only the outline
        // is drawn.
        if ((fill & 0x8000) != 0) {
          buffer->SetFlags(TBBUF_FILLED);
          buffer->SetColor(WordColour(fill & 0x7FFF), &savedColour);
          FillRect(box);
          if (outline != (fill & 0x7FFF)) {
            buffer->ClearFlags(TBBUF_FILLED);
            buffer->SetColor(WordColour(outline));
            FillRect(box);
          }
        } else {
          buffer->ClearFlags(TBBUF_FILLED);
          buffer->SetColor(WordColour(outline), &savedColour);
          FillRect(box);
        }
        // savedColour was filled by the first SetColor call, and is written back along with the
        // pixel value and the original filled bit.
        buffer->colour = savedColour;
        buffer->pixelValue = savedValue;
        buffer->flags = (buffer->flags & ~TBBUF_FILLED) | wasFilled;
        break;
      }
      case TBANIM_LINE: {
        // A point has no size, so it is reflected as fw - x.
        const int32_t x1 = mirror ? fw - arg(1) : arg(1), y1 = flip ? fh - arg(2) : arg(2);
        const int32_t x2 = mirror ? fw - arg(3) : arg(3), y2 = flip ? fh - arg(4) : arg(4);
        DrawLine(ox + sx(x1), oy + sy(y1), ox + sx(x2), oy + sy(y2), arg(5));
        break;
      }
      // A one-value event is passed as (value, 1, 0, 0, -1) and a three-value event as (a, b, c,
      // 0, -1).
      case TBANIM_EVENT: OnEvent(arg(1), 1, 0, 0, -1); break;
      case TBANIM_EVENT3: OnEvent(arg(1), arg(2), arg(3), 0, -1); break;
      case TBANIM_EVENT2: OnEvent2(arg(1)); break;
      case TBANIM_TAGGED_RECT: break;
      // Only END_FRAME and END_DATA reach here, because Read refused every unknown opcode.
      default: return true;  // the end of the list
    }
  }
}

TBRect TBAnim::GetFrameRect(int32_t n) const {
  if (n == TBANIM_ALL) {
    // Starts from (0, 0, width, height) and widens over every record, mapped or not. With width
    // 100 and one record at x -10 with width 50, the result has left -10 and width 110.
    int64_t left = 0, top = 0, right = width, bottom = height;
    for (const TBAnimFrame& f : records) {
      left = std::min<int64_t>(left, f.x);
      top = std::min<int64_t>(top, f.y);
      right = std::max<int64_t>(right, int64_t{f.x} + f.width);
      bottom = std::max<int64_t>(bottom, int64_t{f.y} + f.height);
    }
    return TBRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                  static_cast<int32_t>(bottom - top)};
  }
  const TBAnimFrame* f = Frame(n);
  return f != nullptr ? TBRect{f->x, f->y, f->width, f->height} : TBRect{0, 0, 0, 0};
}

int32_t TBAnim::GetFrameTag(int32_t n) const {
  // Returns -1 outside the anim, the tag of a sequence that starts exactly at n, and 0 for any
  // other frame.
  if (n < 0 || static_cast<uint32_t>(n) >= frameCount) return -1;
  for (uint32_t i = 0; i < tagCount; ++i)
    if (tags[i].firstFrame == n) return tags[i].tag;
  return 0;
}

int32_t TBAnim::GetSequenceStart(int32_t tag) const {
  // -1 stands for the whole anim; an unknown tag gives 0.
  if (tag == -1) return static_cast<int32_t>(frameCount);
  for (uint32_t i = 0; i < tagCount; ++i)
    if (tags[i].tag == tag) return tags[i].firstFrame;
  return 0;
}

int32_t TBAnim::GetSequenceLength(int32_t tag) const {
  if (tag == -1) return static_cast<int32_t>(frameCount);
  for (uint32_t i = 0; i < tagCount; ++i) {
    if (tags[i].tag != tag) continue;
    // Pairs {0, A} and {5, B} with 8 frames give A a length of 5 and B a length of 3, since the
    // last sequence runs to frameCount.
    const int32_t end = i + 1 < tagCount ? tags[i + 1].firstFrame : static_cast<int32_t>(frameCount);
    return end - tags[i].firstFrame;
  }
  return 0;
}

bool TBAnim::FindTaggedRect(int32_t n, int32_t id, TBRect* rect) const {
  const bool all = n == TBANIM_ALL;
  // With TBANIM_ALL the loop covers every frame; otherwise it runs once for n. A frame that cannot
  // be looked up ends the search with false.
  for (uint32_t i = all ? 0 : static_cast<uint32_t>(n); all ? i < frameCount : i == static_cast<uint32_t>(n); ++i) {
    const TBAnimFrame* f = Frame(static_cast<int32_t>(i));
    if (f == nullptr) return false;
    for (const uint16_t* c = f->commands; *c != TBANIM_END_FRAME && *c != TBANIM_END_DATA; c += TBAnimCommandWords(*c)) {
      // id 0 matches any tagged rectangle; the result is moved by the record's x and y but is
      // never mirrored.
      if (*c != TBANIM_TAGGED_RECT || (id != 0 && static_cast<int16_t>(c[1]) != id)) continue;
      if (rect != nullptr)
        *rect = TBRect{static_cast<int16_t>(c[2]) + f->x, static_cast<int16_t>(c[3]) + f->y, static_cast<int16_t>(c[4]),
                       static_cast<int16_t>(c[5])};
      return true;
    }
  }
  return false;
}

template <typename Visit>
void TBAnim::ForEachImage(int32_t n, Visit visit) {
  const TBAnimFrame* f = Frame(n);
  if (f == nullptr) return;
  for (const uint16_t* c = f->commands; *c != TBANIM_END_FRAME && *c != TBANIM_END_DATA; c += TBAnimCommandWords(*c)) {
    // Images whose set has no open table are skipped; the frame operand is passed sign-extended.
    if (*c != TBANIM_IMAGE || c[1] >= tables.size() || tables[c[1]] == nullptr) continue;
    visit(tables[c[1]], static_cast<int32_t>(static_cast<int16_t>(c[2])));
  }
}

void TBAnim::LoadFrame(int32_t n) {
  if (n == TBANIM_ALL) {
    for (TBBitmapTable* t : tables)
      if (t != nullptr) t->LoadImages(-1);
    return;
  }
  ForEachImage(n, [](TBBitmapTable* t, int32_t frame) { t->LoadImages(frame); });
}

void TBAnim::FreeFrame(int32_t n) {
  if (n == TBANIM_ALL) {
    for (TBBitmapTable* t : tables)
      if (t != nullptr) t->FreeImages(-1);
    return;
  }
  // Tables free only all their images at once: asking for one frame frees nothing.
  ForEachImage(n, [](TBBitmapTable* t, int32_t frame) { t->FreeImages(frame); });
}

void TBAnim::AddUse(int32_t n, int32_t delta) {
  if (n == TBANIM_ALL) {
    for (TBBitmapTable* t : tables)
      if (t != nullptr) t->AddUse(delta);
    return;
  }
  ForEachImage(n, [delta](TBBitmapTable* t, int32_t) { t->AddUse(delta); });
}

int32_t TBAnim::GetMaxBits() {
  int32_t most = 0;
  for (TBBitmapTable* t : tables) {
    if (t == nullptr) continue;
    // A table whose pixel format is still 0 has frame 0 loaded first, so that its format is known.
    if (t->pixelFormat == 0) t->LoadImages(0);
    most = std::max(most, TBPixelFormatBytes(t->pixelFormat));
  }
  // Bytes per pixel times 8, or 8 when no table reports a format.
  return most != 0 ? most * 8 : 8;
}
