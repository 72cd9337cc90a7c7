// TBAnim: animations read from ".tba" files. Each frame is a rectangle and a list of drawing
// commands that place frames of bitmap tables, fill boxes and draw lines; named sequences of
// frames carry tags. The drawing and event commands go through virtual hooks, so a widget can
// draw an animation its own way.
//
// ".tba": chunk "ANM:" ('T', 'B', i16 version up to 1005, i16 frame-map count m, i16 record
// count r, i16 tag count t, command bytes s (u32 from version 1005, u16 before), u16 width,
// u16 height, 6 reserved bytes from version 1002; m u16 record indices; r records {i16 x, i16 y,
// u16 width, u16 height, u16 command offset in words (wrapping: a smaller offset adds 0x10000),
// 2 reserved bytes from version 1002}; t pairs {u16 first frame, u16 tag}; s bytes of commands),
// then chunk "TAG:", a text table from set id to the bitmap table's file name (in the folder of
// the ".tba"). Before version 1002 the two flip bits of image parts are stored swapped.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbresource.h"

class TBBitmapTable;
class TBFile;

// Command opcodes: a u16 opcode word and i16 operands.
enum : uint16_t {
  TBANIM_END_FRAME = 0,  // 1 word
  TBANIM_END_DATA = 1,   // 1 word
  TBANIM_IMAGE = 2,      // set id, frame, x, y, flip bits (1 mirror, 2 flip)
  TBANIM_BOX = 3,        // x, y, width, height, outline colour, fill word (0x8000: filled in the low 15 bits)
  TBANIM_LINE = 4,       // x1, y1, x2, y2, colour
  TBANIM_EVENT = 5,      // value
  TBANIM_EVENT2 = 6,     // value
  TBANIM_TAGGED_RECT = 7,  // id, x, y, width, height
  TBANIM_EVENT3 = 8,     // three values
};
// Words a command takes, opcode included; 0 for an unknown opcode.
int32_t TBAnimCommandWords(uint16_t op);

// The frame number that stands for every frame.
constexpr int32_t TBANIM_ALL = 7777;

struct TBAnimFrame {
  int16_t x, y;
  uint16_t width, height;
  const uint16_t* commands;  // into the anim's command data
};

struct TBAnimTag {
  uint16_t firstFrame;
  uint16_t tag;
};

class TBAnim : public TBResource {
 public:
  TBAnim();
  ~TBAnim() override;

  // The registered anim of that name with one more reference, or the file read into `into` (or a
  // new anim) and registered; null when the file cannot be read or does not fit together.
  static TBAnim* Load(const char* name, TBAnim* into);
  // The table flags later loads open their bitmap tables with (0 at start); the previous flags.
  static uint32_t SetTableFlags(uint32_t flags);
  bool Remove() override;

  // Drawing hooks: images and boxes go to the current buffer; scaled images and lines and the two
  // event hooks do nothing here.
  virtual void DrawImage(const TBImageRecord* image, int32_t x, int32_t y, int32_t flip);
  virtual void DrawImageScaled(const TBImageRecord* image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flip);
  virtual void FillRect(const TBRect& rect);
  virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
  virtual void OnEvent(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
  virtual void OnEvent2(int32_t value);

  // Runs frame n's commands at (x, y); flags 1 and 2 mirror the frame inside the anim's size.
  bool Draw(int32_t n, int32_t x, int32_t y, uint32_t flags);
  // Frame n's rectangle; TBANIM_ALL gives the union of every frame and (0, 0, width, height).
  TBRect GetFrameRect(int32_t n) const;
  int32_t GetFrameTag(int32_t n) const;
  int32_t GetSequenceStart(int32_t tag) const;
  int32_t GetSequenceLength(int32_t tag) const;
  // The first tagged rectangle of frame n (every frame for TBANIM_ALL) with that id (0: any),
  // moved by the frame's position.
  bool FindTaggedRect(int32_t n, int32_t id, TBRect* rect) const;
  // For each image of frame n (every table for TBANIM_ALL): load it, ask its table to free, or
  // change its table's use count.
  void LoadFrame(int32_t n);
  void FreeFrame(int32_t n);
  using TBResource::AddUse;
  void AddUse(int32_t n, int32_t delta);
  // Largest bits per pixel among the tables; 8 without tables.
  int32_t GetMaxBits();

  // Reads "ANM:" and "TAG:" from an open file and opens the named tables beside `name`. The anim
  // is left empty when the file does not fit together.
  bool Read(TBFile& file, const char* name);
  const TBAnimFrame* Frame(int32_t n) const;

  std::vector<uint16_t> frameMap;  // empty: frame n uses record n
  std::vector<TBAnimFrame> records;
  std::vector<TBAnimTag> tags;     // ends with a zero pair
  std::vector<uint16_t> commands;
  uint32_t frameCount = 0;
  uint32_t width = 0, height = 0;
  uint32_t tagCount = 0;
  std::vector<TBBitmapTable*> tables;  // by set id; id 0 and tables that failed to open are null
  int32_t scaleXNum = 1, scaleXDen = 1, scaleYNum = 1, scaleYDen = 1;

 private:
  void Clear();
  template <typename Visit>
  void ForEachImage(int32_t n, Visit visit);
  bool madeByLoad = false;
};
