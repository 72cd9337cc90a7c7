// Lists of changed rectangles of a buffer: drawing adds what it touched, neighbouring rectangles
// are trimmed or merged as they arrive, and a flush presents only what changed. Rectangles come
// from one process-wide pool that grows in blocks and is kept while the program draws.
#pragma once

#include <cstdint>

#include "toolbox/tbbuffer.h"

// A rectangle of a list; edges x2 and y2 are exclusive.
struct TBDirtyNode {
  TBDirtyNode* next;
  int32_t area;
  uint32_t flags;  // 0x02 on the first node of a pool block
  int32_t x1, y1, x2, y2;
};

// List options.
enum : uint32_t {
  TBDIRTY_DEFAULT = 0x01,
  TBDIRTY_OUTLINE = 0x04,   // Flush also outlines each rectangle in the drawing colour
  TBDIRTY_MERGE = 0x08,     // absorb listed rectangles whose union is not much larger
  TBDIRTY_TRIM = 0x10,      // cut a new rectangle back where it overlaps along one edge
  TBDIRTY_DISABLED = 0x20,  // Add and AddLine ignore their input
};

class TBDirty {
 public:
  TBDirty() = default;
  ~TBDirty() { Clear(); }
  TBDirty(const TBDirty&) = delete;
  TBDirty& operator=(const TBDirty&) = delete;

  // Grows the pool by n nodes; the number of nodes ever allocated (0 for n < 0 or on failure).
  static int32_t Init(int32_t n);
  // Frees the pool's blocks when every node is back in the pool.
  static bool Release();

  void Add(int32_t x, int32_t y, int32_t w, int32_t h, const TBRect* clip);
  // The area of a segment, bounded by up to three pieces per level for long diagonals.
  void AddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TBRect* clip);
  void Merge(const TBDirty* other, const TBRect* clip);
  void MoveTo(TBDirty* other);
  TBDirty* Clone() const;
  // Presents every listed rectangle of the buffer (null: the current buffer). The list stays.
  void Flush(TBBuffer* buffer);
  void Clear();

  TBDirtyNode* first = nullptr;
  int32_t area = 0;
  uint32_t options = TBDIRTY_DEFAULT | TBDIRTY_MERGE;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // bounding box since the last Clear

 private:
  void CopyNodes(const TBDirty& other);
};
