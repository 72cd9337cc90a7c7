// The help page's layout: the settings of section "HTMLControl" and the column engine that places
// every piece of a page. The engine keeps one height per pixel column of the page and a cursor,
// the next free column of the current line; a negative height marks a column that a
// right-aligned piece took (its magnitude is the height).
#pragma once

#include <cstdint>
#include <vector>

class TBRegistry;

struct HTMLSettings {
  int32_t textId = 6000000;
  int32_t width = 640;         // the page's width; the buffer's less rightMargin once a page is built
  int32_t height = 480;        // the buffer's height once a page is built
  int32_t widthFudge = 2;      // added to a text piece's width, twice when it holds a blank
  int32_t widthBetween = 4;    // gap after every piece
  int32_t heightBetween = 4;   // gap under every piece, twice after a paragraph
  int32_t initialX = 6;        // left indent of every piece
  int32_t initialY = 4;
  int32_t columns = 640;       // "Width" as read: the layout's column count
  int32_t initialH = 0;
  int32_t aviWidth = 320;
  int32_t aviHeight = 200;
  int32_t scrollWidth = 20;
  int32_t useFontNum = 0;      // not 0: the one font number for every size
  int32_t rightMargin = 10;
  int32_t bottomMargin = 10;   // below the lowest piece
  int32_t defaultBGR = 255;    // the page background
  int32_t defaultBGB = 255;
  int32_t defaultBGG = 255;

  // Reads every key of section "HTMLControl", with the defaults above.
  void Read(TBRegistry& store);
};

// Alignments as GetAttribute reads them from "align".
enum : int32_t { HTML_LEFT = 0, HTML_CENTRE = 1, HTML_RIGHT = 2 };

struct HTMLPlacement {
  int32_t x = 0, y = 0;
};

class HTMLLayout {
 public:
  // Every column 0, cursor 0, page height 0.
  void Reset(int32_t columnCount);
  // Where a piece of that size and alignment goes; the columns it takes grow under it.
  HTMLPlacement Place(int32_t width, int32_t height, int32_t align, const HTMLSettings& settings);
  // Starts a new line below the pieces of the current one.
  void LineBreak(const HTMLSettings& settings);
  // Starts a new line below every piece, one gap lower.
  void Paragraph(const HTMLSettings& settings);
  // Columns free on the current line from the cursor on, less one; -1 at the end of the line.
  int32_t RoomLeft() const;

  std::vector<int32_t> columns;  // written by the engine alone
  int32_t cursor = 0;
  int32_t pageHeight = 0;

 private:
  // The tallest column of every block of columns, so that scans pass over whole blocks.
  static constexpr int32_t kBlock = 32;
  std::vector<int32_t> tallest_;

  int32_t Count() const { return static_cast<int32_t>(columns.size()); }
  // Raises every column from `from` on to m; a right-aligned one only when it is lower.
  void RaiseFrom(int32_t from, int32_t m);
  // Takes the tallest column again of the blocks that columns [from, to) lie in.
  void Retally(int32_t from, int32_t to);
  // After columns [from, to) each grew in magnitude by `added`: their blocks' tallest again,
  // a block wholly inside the range without a scan.
  void Grew(int32_t from, int32_t to, int64_t added);
  // The first column from `from` on taller than `level` (by magnitude); the count when none.
  int32_t FirstAbove(int32_t from, int32_t level) const;
  // The start of the run of columns no taller than `level` that ends at `to`.
  int32_t RunStart(int32_t to, int32_t level) const;
};
