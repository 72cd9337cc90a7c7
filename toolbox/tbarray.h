// TBArray<T>: the Toolbox's growable array of plain elements (pointers, integers, small records
// copied bit by bit). Storage grows in whole blocks; every operation checks for misuse through
// TBAssert and, when a check fails, returns at once leaving the array as it was.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "toolbox/tbassert.h"

// Flag bits of TBArray::flags.
enum : uint32_t {
  TBARRAY_OWNS = 1,        // storage is ours (set by every growth; Reset frees it)
  TBARRAY_READONLY = 2,    // every mutating operation refuses
  TBARRAY_ZERO = 4,        // new storage and vacated slots are zero-filled
  TBARRAY_CHECKINDEX = 8,  // operator[] and First check their index
};

// The allocator every TBArray grows through (realloc semantics); tests swap in one that fails.
inline void* (*TBArrayRealloc)(void* block, size_t bytes) = [](void* block, size_t bytes) {
  return std::realloc(block, bytes);
};

// Events given to the element callback.
enum : int { TBARRAY_REMOVED = 0, TBARRAY_ADDED = 1 };

template <typename T>
class TBArray {
  static_assert(std::is_trivially_copyable_v<T>, "TBArray holds plain elements copied bit by bit");

 public:
  using Callback = void (*)(T* element, int event);
  using Compare = int (*)(const void*, const void*);

  // Fields in the Toolbox's order; owners read count and data directly.
  uint32_t flags;
  int32_t count;
  int32_t capacity;
  int32_t blockSize;  // growth step in elements; 0 makes every growth fail
  T* data;
  Callback callback;  // event 1 right after Increment adds, 0 right before any element drops
  Compare compare;    // for Sort

  explicit TBArray(uint32_t flags_ = 0, int32_t blockSize_ = 5, Callback callback_ = nullptr,
                   Compare compare_ = nullptr)
      : flags(flags_), count(0), capacity(0), blockSize(blockSize_), data(nullptr),
        callback(callback_), compare(compare_) {}

  // A copy takes the source's zero-fill and index-check bits, block size, compare function and
  // elements; not its callback (two arrays would drop the same elements).
  TBArray(const TBArray& other) : TBArray(other.flags & (TBARRAY_ZERO | TBARRAY_CHECKINDEX), other.blockSize) {
    *this = other;
  }

  // Elements still held drop through the callback, last to first, even in a read-only array;
  // owned storage is freed.
  ~TBArray() {
    if (callback) {
      while (count > 0) {
        --count;
        callback(&data[count], TBARRAY_REMOVED);
      }
    }
    if ((flags & TBARRAY_OWNS) && data) std::free(data);
  }

  // Capacity becomes n taken up to whole blocks (never below the count, so that no element is
  // lost and the count stays within the storage). n <= 0 resets the array and returns false.
  // A failed allocation keeps the elements as they were and returns false.
  bool Resize(int n) {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Resize - Array is read only")) return false;
    if (TBAssert(data && !(flags & TBARRAY_OWNS), "TBArray::Resize - Don't own array, cannot realloc"))
      return false;
    if (TBAssert(blockSize <= 0, "TBArray::Resize - Block size is 0")) return false;
    if (n <= 0) {
      Reset();
      return false;
    }
    if (n < count) n = count;
    const int64_t blocks = n / blockSize + (n % blockSize ? 1 : 0);
    const int64_t newCapacity = blocks * blockSize;
    if (newCapacity > INT32_MAX) return false;
    T* grown = static_cast<T*>(TBArrayRealloc(static_cast<void*>(data), static_cast<size_t>(newCapacity) * sizeof(T)));
    if (!grown) return false;
    if ((flags & TBARRAY_ZERO) && newCapacity > capacity)
      std::memset(static_cast<void*>(grown + capacity), 0, static_cast<size_t>(newCapacity - capacity) * sizeof(T));
    data = grown;
    capacity = static_cast<int32_t>(newCapacity);
    flags |= TBARRAY_OWNS;
    return true;
  }

  // Stores the element last; false (nothing stored) when the storage cannot grow.
  bool Append(T element) {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Append - Array is read only")) return false;
    if (!Grow(count + 1)) return false;
    data[count++] = element;
    return true;
  }

  // Stores the element at index, moving the later ones up; index may be at most the count.
  bool Insert(int index, T element) {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Insert - Array is read only")) return false;
    if (TBAssert(index < 0 || index > count, "TBArray::Insert - Index out of range")) return false;
    if (!Grow(count + 1)) return false;
    std::memmove(static_cast<void*>(data + index + 1), data + index, static_cast<size_t>(count - index) * sizeof(T));
    data[index] = element;
    ++count;
    return true;
  }

  bool Remove(int index) {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Remove - Array is read only")) return false;
    if (TBAssert(index < 0 || index >= count, "TBArray::Remove - Index out of range")) return false;
    if (callback) callback(&data[index], TBARRAY_REMOVED);
    std::memmove(static_cast<void*>(data + index), data + index + 1, static_cast<size_t>(count - index - 1) * sizeof(T));
    --count;
    if (flags & TBARRAY_ZERO) std::memset(static_cast<void*>(data + count), 0, sizeof(T));
    return true;
  }

  // Adds one element (zeroed with TBARRAY_ZERO) and tells the callback; false when it cannot grow.
  bool Increment() {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Increment - Array is read only")) return false;
    if (!Grow(count + 1)) return false;
    T* added = data + count++;
    if (flags & TBARRAY_ZERO) std::memset(static_cast<void*>(added), 0, sizeof(T));
    if (callback) callback(added, TBARRAY_ADDED);
    return true;
  }

  void Decrement() {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Decrement - Array is read only")) return;
    if (count < 1) return;
    T* last = data + count - 1;
    if (callback) callback(last, TBARRAY_REMOVED);
    if (flags & TBARRAY_ZERO) std::memset(static_cast<void*>(last), 0, sizeof(T));
    --count;
  }

  // Makes room for n elements when the count is below n; the count stays.
  bool Reserve(int n) {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Reserve - Array is read only")) return false;
    if (count < n) return Resize(n);
    return true;
  }

  // Grows by Increment or shrinks by Decrement until the count is n; false when it cannot grow.
  bool SetSize(int n) {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::SetSize - Array is read only")) return false;
    if (n < 0) n = 0;
    if (capacity < n && !Resize(n)) return false;
    while (count < n)
      if (!Increment()) return false;
    while (count > n) Decrement();
    return true;
  }

  // Drops every element (through the callback, last to first); the storage stays.
  void Clear() {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Clear - Array is read only")) return;
    while (callback && count > 0) Decrement();
    if ((flags & TBARRAY_ZERO) && count > 0) std::memset(static_cast<void*>(data), 0, static_cast<size_t>(count) * sizeof(T));
    count = 0;
  }

  // Clear, free owned storage; flags, count and capacity become 0 (block size, callback and
  // compare function stay).
  void Reset() {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Reset - Array is read only")) return;
    Clear();
    if ((flags & TBARRAY_OWNS) && data) std::free(data);
    data = nullptr;
    flags = 0;
    count = 0;
    capacity = 0;
  }

  // With TBARRAY_CHECKINDEX a bad index is reported and a scratch element is returned.
  T& operator[](int index) {
    if ((flags & TBARRAY_CHECKINDEX) &&
        TBAssert(index < 0 || index >= count, "TBArray::operator[] - Index is invalid"))
      return Scratch();
    return data[index];
  }
  const T& operator[](int index) const { return const_cast<TBArray&>(*this)[index]; }

  // Empty arrays give a zero element.
  T First() const {
    if (TBAssert(count == 0, "TBArray::First - Array is empty!")) return T{};
    return data[0];
  }
  T& First() {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::First - Array is read only")) return Scratch();
    if (TBAssert(count == 0, "TBArray::First- Array is empty!")) return Scratch();
    return data[0];
  }
  T Last() const {
    if (TBAssert(count == 0, "TBArray::Last - Array is empty!")) return T{};
    return data[count - 1];
  }

  // Takes the source's block size, elements and compare function. This array keeps its own
  // zero-fill and index-check bits and its callback (told of the old elements leaving, not of the
  // copies arriving). When the storage cannot grow the array is left empty.
  TBArray& operator=(const TBArray& source) {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::operator= - Array is read only")) return *this;
    if (&source == this) return *this;
    const uint32_t kept = flags & (TBARRAY_ZERO | TBARRAY_CHECKINDEX);
    Reset();
    flags |= kept;
    blockSize = source.blockSize;
    compare = source.compare;
    if (source.count > 0 && Resize(source.count)) {
      std::memcpy(static_cast<void*>(data), source.data, static_cast<size_t>(source.count) * sizeof(T));
      count = source.count;
    }
    return *this;
  }

  void Sort() {
    if (TBAssert(flags & TBARRAY_READONLY, "TBArray::Sort - Array is read only")) return;
    if (TBAssert(compare == nullptr, "TBArray::Sort - No compare function available")) return;
    if (count > 1) std::qsort(static_cast<void*>(data), static_cast<size_t>(count), sizeof(T), compare);
  }

 private:
  // Resize when n exceeds the capacity.
  bool Grow(int n) { return n <= capacity || Resize(n); }

  // What a failed check hands back instead of reaching outside the storage.
  static T& Scratch() {
    static T scratch;
    std::memset(static_cast<void*>(&scratch), 0, sizeof(T));
    return scratch;
  }
};
