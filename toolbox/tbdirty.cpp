/*
 * Keeps a buffer's changed rectangles in singly linked lists whose nodes come from one shared free
 * list, grown from calloc'd blocks on demand. Add clips a rectangle, trims or merges it against
 * the list, widens the bounding box and pushes the rectangle at the head. Clear splices a list
 * back onto the free list, and Release frees the blocks only once every node is back.
 */
#include "toolbox/tbdirty.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "toolbox/tbassert.h"

namespace {

constexpr int32_t kFirstBlock = 1170;  // nodes added when an Add finds the pool empty
constexpr int32_t kCopyBlock = 585;    // nodes added when a copy finds it empty

// available counts the free list and allocated counts every node ever made, so the two match only
// when no list holds a node; lineDepth counts AddLine's split levels.
struct Pool {
  TBDirtyNode* free = nullptr;
  int32_t allocated = 0;
  int32_t available = 0;
  int lineDepth = 0;
  std::vector<TBDirtyNode*> blocks;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

TBDirtyNode* TakeNode(int32_t grow) {
  Pool& pool = ThePool();
  // An empty free list grows by grow nodes; if allocation fails the caller gets null and drops its
  // rectangle.
  if (pool.free == nullptr && TBDirty::Init(grow) == 0) return nullptr;
  TBDirtyNode* node = pool.free;
  pool.free = node->next;
  --pool.available;
  node->next = nullptr;
  return node;
}

void GiveNode(TBDirtyNode* node) {
  Pool& pool = ThePool();
  node->next = pool.free;
  pool.free = node;
  ++pool.available;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

int64_t Area(int64_t x1, int64_t y1, int64_t x2, int64_t y2) { return (x2 - x1) * (y2 - y1); }

// The area is taken in 64 bits and clamped: a 70000 by 70000 rectangle records INT32_MAX.
void SetArea(TBDirtyNode* n) { n->area = Clamp32(Area(n->x1, n->y1, n->x2, n->y2)); }

// Cuts the span n1..n2 back to the edge of e1..e2 it overlaps.
bool CutSpan(int32_t& n1, int32_t& n2, int32_t e1, int32_t e2) {
  // N 5..15 against E 0..10 becomes 10..15; against E 10..20 it becomes 5..10. N inside E, or E
  // inside N, is left alone.
  if (e1 <= n1 && n1 < e2 && n2 >= e2) {
    n1 = e2;
    return true;
  }
  if (n1 < e1 && e1 < n2 && n2 <= e2) {
    n2 = e1;
    return true;
  }
  return false;
}

// Cuts N back where it overlaps E along one edge; false when nothing of N is left.
bool Trim(TBDirtyNode* n, const TBDirtyNode* e) {
  bool changed = false;
  // N is cut only when E spans N fully across the other axis, so what remains is still one
  // rectangle.
  if (e->x1 <= n->x1 && n->x2 <= e->x2)
    changed = CutSpan(n->y1, n->y2, e->y1, e->y2);
  else if (e->y1 <= n->y1 && n->y2 <= e->y2)
    changed = CutSpan(n->x1, n->x2, e->x1, e->x2);
  if (!changed) return true;
  // A cut that reaches N's far edge empties it: N 5..10 against E 0..10 becomes 10..10.
  if (n->x1 >= n->x2 || n->y1 >= n->y2) return false;
  SetArea(n);
  return true;
}

}  // namespace

int32_t TBDirty::Init(int32_t n) {
  Pool& pool = ThePool();
  if (n < 0) return 0;
  if (n == 0) return pool.allocated;
  auto* block = static_cast<TBDirtyNode*>(std::calloc(static_cast<size_t>(n), sizeof(TBDirtyNode)));
  if (block == nullptr) {
    TBErrorMessage("TBDirty::Init()\nUnable to allocate %d dirty rectangles.", n);
    return 0;
  }
  block[0].flags = 0x02;
  pool.blocks.push_back(block);
  pool.allocated += n;
  for (int32_t i = 0; i < n; ++i) GiveNode(&block[i]);
  return pool.allocated;
}

bool TBDirty::Release() {
  Pool& pool = ThePool();
  if (pool.available != pool.allocated) return false;
  for (TBDirtyNode* block : pool.blocks) std::free(block);
  pool.blocks.clear();
  pool.free = nullptr;
  pool.allocated = 0;
  pool.available = 0;
  return true;
}

void TBDirty::Clear() {
  if (first != nullptr) {
    Pool& pool = ThePool();
    TBDirtyNode* last = first;
    int32_t count = 1;
    // Finds the tail while counting, then splices the whole list onto the free list at once.
    for (; last->next != nullptr; last = last->next) ++count;
    last->next = pool.free;
    pool.free = first;
    pool.available += count;
  }
  first = nullptr;
  area = 0;
  x1 = y1 = x2 = y2 = 0;
}

void TBDirty::Add(int32_t x, int32_t y, int32_t w, int32_t h, const TBRect* clip) {
  if ((options & TBDIRTY_DISABLED) != 0) return;
  // Clipping is done in 64 bits so that x + w cannot overflow: x -5, w 20 against a clip at 0 with
  // width 10 gives x 0, w 10.
  int64_t left = x, top = y, width = w, height = h;
  if (clip != nullptr) {
    if (left < clip->x) {
      width -= clip->x - left;
      left = clip->x;
    }
    if (top < clip->y) {
      height -= clip->y - top;
      top = clip->y;
    }
    if (left + width > static_cast<int64_t>(clip->x) + clip->w) width = static_cast<int64_t>(clip->x) + clip->w - left;
    if (top + height > static_cast<int64_t>(clip->y) + clip->h) height = static_cast<int64_t>(clip->y) + clip->h - top;
  }
  if (width < 1 || height < 1) return;
  TBDirtyNode* n = TakeNode(kFirstBlock);
  if (n == nullptr) return;
  n->x1 = Clamp32(left);
  n->y1 = Clamp32(top);
  n->x2 = Clamp32(left + width);
  n->y2 = Clamp32(top + height);
  SetArea(n);

  if (first != nullptr && (options & (TBDIRTY_TRIM | TBDIRTY_MERGE)) != 0) {
    // After a merge the grown rectangle meets every remaining one once more: the scan wraps
    // around and stops where it resumed.
    TBDirtyNode* previous = nullptr;
    TBDirtyNode* e = first;
    TBDirtyNode* stop = nullptr;
    bool wrap = false;
    while (e != nullptr) {
      if ((options & TBDIRTY_TRIM) != 0 && !Trim(n, e)) {
        // N, as trimmed so far, lay inside E. Its node goes back to the pool and the bounding box
        // is not widened.
        GiveNode(n);
        return;
      }
      if ((options & TBDIRTY_MERGE) != 0) {
        const int64_t ux1 = std::min(n->x1, e->x1), uy1 = std::min(n->y1, e->y1);
        const int64_t ux2 = std::max(n->x2, e->x2), uy2 = std::max(n->y2, e->y2);
        const int64_t united = Area(ux1, uy1, ux2, uy2);
        // Two 10 by 10 squares at x 0..10 and 10..20 unite to an area of 200, within 220, and
        // merge; at 0..10 and 20..30 the union is 300 and both stay.
        if (united <= static_cast<int64_t>(n->area) + e->area + 20) {
          n->x1 = static_cast<int32_t>(ux1);
          n->y1 = static_cast<int32_t>(uy1);
          n->x2 = static_cast<int32_t>(ux2);
          n->y2 = static_cast<int32_t>(uy2);
          n->area = Clamp32(united);
          TBDirtyNode* following = e->next;
          (previous != nullptr ? previous->next : first) = following;
          GiveNode(e);
          if (following != nullptr) {
            stop = following;
            wrap = true;
            e = following;
            continue;
          }
          // The merged rectangle was the last one: one more pass from the start, unless only the
          // rectangle just before it is left to meet.
          if (first == nullptr || first == previous) break;
          previous = nullptr;
          e = first;
          wrap = false;
          continue;
        }
      }
      previous = e;
      e = e->next;
      if (e == nullptr && wrap) {
        previous = nullptr;
        e = first;
      }
      if (wrap && e == stop) break;
    }
  }

  // A zero x2 (and likewise y2) marks the box as empty after a Clear, so the first rectangle sets
  // it outright.
  if (x2 == 0) {
    x1 = n->x1;
    x2 = n->x2;
  } else {
    x1 = std::min(x1, n->x1);
    x2 = std::max(x2, n->x2);
  }
  if (y2 == 0) {
    y1 = n->y1;
    y2 = n->y2;
  } else {
    y1 = std::min(y1, n->y1);
    y2 = std::max(y2, n->y2);
  }
  n->next = first;
  first = n;
}

void TBDirty::AddLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, const TBRect* clip) {
  if ((options & TBDIRTY_DISABLED) != 0) return;
  const int64_t minX = std::min(ax, bx), maxX = std::max(ax, bx);
  const int64_t minY = std::min(ay, by), maxY = std::max(ay, by);
  const bool steep = (maxX - minX) < (maxY - minY);
  // Adds one unit of padding on each side across the shallower axis: (0, 0) to (10, 3) adds x 0, y
  // -1, width 11, height 6.
  const int64_t w = maxX - minX + 1 + (steep ? 2 : 0), h = maxY - minY + 1 + (steep ? 0 : 2);
  Pool& pool = ThePool();
  // Splits at the midpoint into two halves and a piece around the midpoint spanning a quarter of
  // each half. lineDepth stops this after two levels, so one line adds at most nine rectangles.
  if (w > 16 && h > 16 && pool.lineDepth < 2) {
    ++pool.lineDepth;
    const int32_t mx = ax + (bx - ax) / 2, my = ay + (by - ay) / 2;
    AddLine(ax, ay, mx, my, clip);
    AddLine(mx, my, bx, by, clip);
    AddLine(mx + (ax - mx) / 4, my + (ay - my) / 4, mx + (bx - mx) / 4, my + (by - my) / 4, clip);
    --pool.lineDepth;
    return;
  }
  Add(Clamp32(minX - (steep ? 1 : 0)), Clamp32(minY - (steep ? 0 : 1)), Clamp32(w), Clamp32(h), clip);
}

void TBDirty::CopyNodes(const TBDirty& other) {
  x1 = other.x1;
  y1 = other.y1;
  x2 = other.x2;
  y2 = other.y2;
  // The bounding box is replaced by other's, while other's rectangles are appended after this
  // list's tail; a pool that cannot grow ends the copy early.
  TBDirtyNode* tail = first;
  while (tail != nullptr && tail->next != nullptr) tail = tail->next;
  for (const TBDirtyNode* e = other.first; e != nullptr; e = e->next) {
    TBDirtyNode* n = TakeNode(kCopyBlock);
    if (n == nullptr) return;
    n->area = e->area;
    n->x1 = e->x1;
    n->y1 = e->y1;
    n->x2 = e->x2;
    n->y2 = e->y2;
    (tail != nullptr ? tail->next : first) = n;
    tail = n;
  }
}

void TBDirty::Merge(const TBDirty* other, const TBRect* clip) {
  if (other == nullptr || other == this) return;
  // An empty list takes other's rectangles as they are, without clip, trim or merge; otherwise
  // each rectangle goes through Add.
  if (first == nullptr) {
    CopyNodes(*other);
    return;
  }
  for (const TBDirtyNode* e = other->first; e != nullptr; e = e->next) Add(e->x1, e->y1, e->x2 - e->x1, e->y2 - e->y1, clip);
}

TBDirty* TBDirty::Clone() const {
  auto* copy = new (std::nothrow) TBDirty();
  if (copy != nullptr) copy->CopyNodes(*this);
  return copy;
}

void TBDirty::MoveTo(TBDirty* other) {
  if (other == nullptr || other == this) return;
  if (other->first != nullptr) {
    other->Merge(this, nullptr);
    Clear();
    return;
  }
  // The nodes themselves move; first is nulled so that Clear returns none of them to the pool.
  other->first = first;
  other->x1 = x1;
  other->y1 = y1;
  other->x2 = x2;
  other->y2 = y2;
  first = nullptr;
  Clear();
}

void TBDirty::Flush(TBBuffer* buffer) {
  if (first == nullptr) return;
  TBBuffer* b = buffer != nullptr ? buffer : TBBuffer::Current();
  if (b == nullptr) return;
  const bool outline = (options & TBDIRTY_OUTLINE) != 0;
  uint32_t wasFilled = 0, savedOptions = 0;
  TBRect savedClip{};
  TBDirty* own = b->dirty;
  if (outline) {
    // Outlining clears TBBUF_FILLED and opens the clip to the whole image for the Fill calls; both
    // are restored after the loop.
    wasFilled = b->ClearFlags(TBBUF_FILLED);
    savedClip = b->clip;
    b->clip = TBRect{0, 0, b->image.width, b->image.height};
    if (own != nullptr) {
      savedOptions = own->options;
      // Keeps the own list's OUTLINE, MERGE and TRIM bits and sets DEFAULT and DISABLED, so Add
      // and AddLine on that list ignore input in the meantime.
      own->options = (own->options & 0x1C) | 0x21;
    }
  }
  b->Lock(1);
  for (const TBDirtyNode* e = first; e != nullptr; e = e->next) {
    const TBRect r{e->x1, e->y1, e->x2 - e->x1, e->y2 - e->y1};
    if (outline) b->Fill(r);
    b->Present(r);
  }
  b->Unlock(1);
  if (outline) {
    if (wasFilled) b->SetFlags(TBBUF_FILLED);
    b->clip = savedClip;
    if (own != nullptr) own->options = (savedOptions & 0x3C) | 1;
  }
}
