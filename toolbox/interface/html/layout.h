// The help page's layout: the settings of section "HTMLControl" and the column engine that places
// every piece of a page. The engine keeps one height per pixel column of the page and a cursor,
// the next free column of the current line; a negative height marks a column that a
// right-aligned piece took (its magnitude is the height). Neighbouring columns of one height are
// kept as one run, so that a piece costs the runs it meets, not the pixels it spans.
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
  // The height of column c (0 <= c < the count).
  int32_t Column(int32_t c) const;
  // Every column's height, in order.
  std::vector<int32_t> Columns() const;
  // Runs of columns of one height the engine holds (at most one more than the pieces of a line).
  size_t RunCount() const { return runs_.size(); }

  int32_t cursor = 0;
  int32_t pageHeight = 0;

 private:
  struct Run {
    int32_t start;   // its first column; runs follow each other, the first at column 0
    int32_t height;  // of each of its columns
  };
  std::vector<Run> runs_;
  int32_t count_ = 0;

  // The run that holds column c.
  size_t RunAt(int32_t c) const;
  // The run that starts at column c (a run split there if need be); the run count for the count.
  size_t StartRunAt(int32_t c);
  // Joins neighbouring runs of one height.
  void Merge();
  // Raises every column from `from` on to m; a right-aligned one only when it is lower.
  void RaiseFrom(int32_t from, int32_t m);
  // The first column from `from` on taller than `level` (by magnitude); the count when none.
  int32_t FirstAbove(int32_t from, int32_t level) const;
  // The start of the run of columns no taller than `level` that ends at `to`.
  int32_t RunStart(int32_t to, int32_t level) const;
};
