// Base records of the rendering engine: vectors, the 4x3 matrix, error records
// and bounding boxes. Every engine module includes this first.
#pragma once

#include <cstddef>
#include <cstdint>

struct V2d {
  float x, y;
};

struct V3d {
  float x, y, z;
};

// Row-vector 4x3 matrix with its type flags in the word after `right`.
// Taken 16-byte aligned so that the driver's vector code may load rows whole.
struct alignas(16) Matrix {
  V3d right;
  uint32_t flags;
  V3d up;
  uint32_t pad1;
  V3d at;
  uint32_t pad2;
  V3d pos;
  uint32_t pad3;
};
static_assert(sizeof(Matrix) == 64);

enum : uint32_t {
  MATRIX_NORMAL = 0x1,
  MATRIX_ORTHOGONAL = 0x2,
  MATRIX_IDENTITY = 0x20000,
  MATRIX_TYPEMASK = 0x20003,
};

// How a new transform combines with an existing matrix.
enum CombineType : int32_t {
  COMBINE_REPLACE = 0,
  COMBINE_PRECONCAT = 1,
  COMBINE_POSTCONCAT = 2,
};

struct ErrorRecord {
  int32_t pluginID;
  int32_t errorCode;
};

struct BoundingBox {
  V3d sup;
  V3d inf;
};

// A colour of four floats, 0 to 1 each.
struct RGBAReal {
  float red, green, blue, alpha;
};

struct Sphere {
  V3d center;
  float radius;
};

// Plugin id of the engine core itself in error records.
constexpr int32_t PLUGIN_ID_CORE = 1;
// Plugin id of the world library (materials to worlds) in error records.
constexpr int32_t PLUGIN_ID_WORLD = 2;

// Intrusive doubly linked list: a head whose links point at itself when empty.
struct LLLink {
  LLLink* next;
  LLLink* prev;
};

inline void lllist_Init(LLLink* head) { head->next = head->prev = head; }
inline bool lllist_Empty(const LLLink* head) { return head->next == head; }
inline void lllist_AddFront(LLLink* head, LLLink* link) {
  link->next = head->next;
  link->prev = head;
  head->next->prev = link;
  head->next = link;
}
inline void lllist_AddBack(LLLink* head, LLLink* link) {
  link->prev = head->prev;
  link->next = head;
  head->prev->next = link;
  head->prev = link;
}
inline void lllist_Remove(LLLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->next = link->prev = nullptr;
}

// The record that holds `link` as its member `field`.
template <typename T>
inline T* lllist_Owner(LLLink* link, size_t fieldOffset) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(link) - fieldOffset);
}
