// Fuzz target over the ".anm" reader: any bytes given as a memory stream are
// read as an animation chunk. One that reads must write back to the same
// bytes; it is then made current on a hierarchy of its node count, stepped
// forwards, backwards and to times taken from the input, blended and made a
// delta. The same bytes are read as a frame list whose frames carry the
// hierarchical-animation entries. Seeds: the animation writer's chunks and a
// frame list holding a hierarchy.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/rphanim.h"
#include "fuzz_seeds.h"
#include "tools/animwriter/animwriter.h"

namespace {

// Times to step by, from the input's last bytes: small steps both ways and
// now and then a jump of many durations.
float stepAt(const uint8_t* data, size_t size, size_t i) {
  const uint8_t b = size > 0 ? data[(size - 1 - i % size)] : 0;
  const float step = static_cast<float>(b & 0x7F) / 32.0f;
  return (b & 0x80) ? -step : step;
}

std::vector<uint8_t> written(Stream* out) {
  MemoryRecord record = {};
  bastream_Close(out, &record);
  std::vector<uint8_t> bytes(record.start, record.start + record.length);
  bamemory_Free(record.start);
  return bytes;
}

std::vector<uint8_t> animationChunk(const Animation* animation) {
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  if (out == nullptr) std::abort();
  if (!rphanim_AnimationStreamWrite(animation, out)) std::abort();
  return written(out);
}

Animation* readAnimation(std::vector<uint8_t>& bytes) {
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  Animation* animation = babinary_FindChunk(in, CHUNK_ANIMATION, nullptr, nullptr) ? rphanim_AnimationStreamRead(in)
                                                                                    : nullptr;
  bastream_Close(in, nullptr);
  return animation;
}

std::vector<uint8_t> frameListWithHierarchy() {
  Frame* root = baframe_Create();
  Frame* child = baframe_Create();
  baframe_AddChild(root, child);
  rphanim_FrameSetID(root, animwriterChainIDs[0]);
  rphanim_FrameSetID(child, animwriterChainIDs[1]);
  const uint32_t flags[] = {0, HANIM_POP};
  rphanim_FrameSetHierarchy(root, rphanim_HierarchyCreate(2, flags, animwriterChainIDs, HANIM_UPDATELTM,
                                                          STDKEYFRAME_SIZE));
  FrameList list;
  babinfrm_FrameListInitialize(&list, root);
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  babinary_WriteChunkHeader(out, CHUNK_FRAMELIST, static_cast<uint32_t>(babinfrm_FrameListStreamGetSize(&list)),
                            LIBRARY_VERSION, LIBRARY_BUILD);
  babinfrm_FrameListStreamWrite(&list, out);
  babinfrm_FrameListDeinitialize(&list);
  baframe_DestroyHierarchy(root);
  return written(out);
}

void play(Animation* animation, const uint8_t* data, size_t size) {
  const int32_t n = animation->numNodes;
  AnimHierarchy* h = rphanim_HierarchyCreate(n, nullptr, nullptr, HANIM_UPDATEMODELLING, STDKEYFRAME_SIZE);
  if (h == nullptr) return;
  for (int32_t i = 0; i < n; ++i) h->nodeInfo[i].flags = i == n - 1 ? HANIM_POP : 0;
  if (rphanim_HierarchySetCurrentAnim(h, animation)) {
    AnimHierarchy* sub = n > 1 ? rphanim_HierarchyCreateSubHierarchy(h, n / 2, 0, -1) : nullptr;
    for (size_t i = 0; i < 12; ++i) {
      const float d = stepAt(data, size, i);
      if (i % 4 == 3) {
        rphanim_HierarchySetCurrentAnimTime(h, d < 0 ? -d * 7.0f : d);
      } else if (d >= 0) {
        rphanim_HierarchyStdKeyFrameAddAnimTime(h, d);
      } else {
        rphanim_HierarchySubAnimTime(h, -d);
      }
      rphanim_HierarchyUpdateMatrices(h);
    }
    if (sub != nullptr) {
      rphanim_HierarchySetKeyFrameCallBacks(sub, STDKEYFRAME_TYPE);
      rphanim_HierarchyBlendSubHierarchy(h, sub, h, 0.5f);
      rphanim_HierarchyUpdateMatrices(sub);
      rphanim_HierarchyDestroy(sub);
    }
    rphanim_AnimationMakeDelta(animation, n, stepAt(data, size, 0));
  }
  rphanim_HierarchyDestroy(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Open for the whole run.
  static AnimwriterEngine* engine = new AnimwriterEngine;
  if (!engine->ok) return 1;
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  Animation* chain = AnimwriterChainAnimation();
  Animation* tail = AnimwriterChainTailAnimation();
  FuzzWriteSeed(corpus, "x.anm", animationChunk(chain));
  FuzzWriteSeed(corpus, "x-01.anm", animationChunk(tail));
  rphanim_AnimationDestroy(chain);
  rphanim_AnimationDestroy(tail);
  FuzzWriteSeed(corpus, "framelist", frameListWithHierarchy());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  MemoryRecord record = {const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
  Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  if (stream == nullptr) return 0;
  if (babinary_FindChunk(stream, CHUNK_ANIMATION, nullptr, nullptr)) {
    if (Animation* animation = rphanim_AnimationStreamRead(stream)) {
      // What reads writes back to bytes that read and write again alike.
      std::vector<uint8_t> again = animationChunk(animation);
      Animation* reread = readAnimation(again);
      if (reread == nullptr || animationChunk(reread) != again) std::abort();
      rphanim_AnimationDestroy(reread);
      play(animation, data, size);
      rphanim_AnimationDestroy(animation);
    }
  }
  bastream_Close(stream, nullptr);

  stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  if (stream == nullptr) return 0;
  FrameList list = {};
  if (babinary_FindChunk(stream, CHUNK_FRAMELIST, nullptr, nullptr) &&
      babinfrm_FrameListStreamRead(stream, &list) != nullptr) {
    for (int32_t i = 0; i < list.numFrames; ++i) {
      if (AnimHierarchy* h = rphanim_FrameGetHierarchy(list.frames[i])) {
        rphanim_HierarchyAttach(h);
        rphanim_HierarchySetKeyFrameCallBacks(h, STDKEYFRAME_TYPE);
        rphanim_HierarchyUpdateMatrices(h);
      }
    }
    for (int32_t i = 0; i < list.numFrames; ++i) {
      if (list.frames[i]->parent == nullptr) baframe_DestroyHierarchy(list.frames[i]);
    }
    babinfrm_FrameListDeinitialize(&list);
  }
  bastream_Close(stream, nullptr);
  return 0;
}
