// Morph (plugin 0x105): interpolators that run an atomic through its
// geometry's morph targets.
//
// A geometry holds an array of interpolators, each going from a start morph
// target to an end one in its own time, chained into a cycle. An atomic of that
// geometry has a current interpolator and a position inside it; adding time
// moves the position on, and each time it passes the interpolator's time the
// geometry's callback moves the atomic to the next one. The result is written
// into the atomic's own interpolator, from which the pipelines blend the
// vertices. The game animates its water this way and sets shapes to a fraction
// of their morph sequence with rpmorph_AtomicSetCurrentInterpolator and
// rpmorph_AtomicSetTime.
#pragma once

#include <cstdint>

struct Atomic;
struct Geometry;
struct Stream;

constexpr uint32_t PLUGIN_ID_MORPH = 0x105;

// Error code recorded with plugin id 0x105: the atomic has no geometry.
constexpr int32_t MORPH_ERR_NOGEOMETRY = 1;

// One entry of a geometry's array. The next entry of the chain is held as its
// index in the same array, so that a copied array links within itself.
struct MorphInterpolator {
  uint32_t flags;  // 0 when set through the calls below; kept and streamed
  uint16_t startMorphTarget;
  uint16_t endMorphTarget;
  float time;  // above 0
  float recipTime;
  int32_t next;
};

// Called when an atomic's position passes its interpolator's time; moves the
// atomic on and returns its new position.
using MorphCallBack = float (*)(Atomic* atomic, float position);

// Registers the engine module, the atomic and geometry extensions and the
// geometry's stream entry. Before the engine opens; 0 when a registration failed.
// (Declared with the other attaches in facet/plugin/plugins.h.)
void* rpmorph_Open(void* instance, int32_t offset, int32_t size);
void* rpmorph_Close(void* instance, int32_t offset, int32_t size);

// Replaces the geometry's interpolators by `count` unset ones (count 0: none).
// Null when memory runs out (the geometry then has none).
Geometry* rpmorph_GeometryCreateInterpolators(Geometry* geometry, int32_t count);
// Entry `index` goes from `start` to `end` in `time` seconds and links to the
// next entry (the last to entry 0). Null for an index outside the array or a
// time that is not above 0.
Geometry* rpmorph_GeometrySetInterpolator(Geometry* geometry, int32_t index, int32_t start, int32_t end,
                                          float time);
// Null installs rpmorph_DefaultCallBack.
Geometry* rpmorph_GeometrySetCallBack(Geometry* geometry, MorphCallBack callBack);
MorphCallBack rpmorph_GeometryGetCallBack(const Geometry* geometry);
// Null for an index outside the array.
MorphInterpolator* rpmorph_GeometryGetInterpolator(Geometry* geometry, int32_t index);

// Every atomic call records {0x105, 1} and returns null (or -1) for an atomic
// without geometry.
MorphInterpolator* rpmorph_AtomicGetInterpolator(Atomic* atomic, int32_t index);
// Makes entry `index` current at position 0 (the atomic's own position is kept
// for the next rpmorph_AtomicAddTime). Null for an index outside the array.
Atomic* rpmorph_AtomicSetCurrentInterpolator(Atomic* atomic, int32_t index);
// -1 when the atomic has none of its geometry's interpolators.
int32_t rpmorph_AtomicGetCurrentInterpolator(Atomic* atomic);
// Sets the position inside the current interpolator as given, without moving on.
Atomic* rpmorph_AtomicSetTime(Atomic* atomic, float time);
// Moves the position on, through the geometry's callback whenever it passes
// the current interpolator's time.
Atomic* rpmorph_AtomicAddTime(Atomic* atomic, float delta);
// Moves to the next interpolator of the chain and keeps what passed its time.
float rpmorph_DefaultCallBack(Atomic* atomic, float position);

// Extension callbacks (registered by the attach).
void* rpmorph_AtomicExtInit(void* atomic, int32_t offset, int32_t size);
void* rpmorph_AtomicExtCopy(void* dst, const void* src, int32_t offset, int32_t size);
void* rpmorph_GeometryExtConstructor(void* geometry, int32_t offset, int32_t size);
void* rpmorph_GeometryExtDestructor(void* geometry, int32_t offset, int32_t size);
void* rpmorph_GeometryExtCopy(void* dst, const void* src, int32_t offset, int32_t size);

// The geometry's stream entry: the count, then 20 bytes per interpolator
// (flags, start, end, time, next index). Every geometry carries it.
constexpr int32_t MORPH_RECORD_SIZE = 20;
int32_t rpmorph_GeometryStreamGetSize(const void* geometry, int32_t offset, int32_t size);
Stream* rpmorph_GeometryStreamWrite(Stream* stream, int32_t length, const void* geometry, int32_t offset,
                                    int32_t size);
// Refuses a count the entry cannot hold, a next index outside the array and a
// time that is not above 0.
Stream* rpmorph_GeometryStreamRead(Stream* stream, int32_t length, void* geometry, int32_t offset, int32_t size);
