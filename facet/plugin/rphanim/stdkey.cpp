// The standard keyframe scheme: a rotation quaternion and a translation per
// keyframe, mixed by spherical interpolation with the scheme's own arc cosine
// and sine, and its 36-byte keyframe records in animation chunks.
#include <bit>
#include <cstring>
#include <limits>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/bavector.h"
#include "facet/plugin/rphanim/rphanim_internal.h"

namespace hanim {

// The single-precision rational approximation of acos: asin's series as
// p(z)/q(z) around 0, and for |c| >= 0.5 the half-angle form through a square
// root, split into a head of 12 clear bits and a correction so that the
// table square root's error cancels.
float arcCos(float c) {
  constexpr float pi = 3.1415925026e+00f;
  constexpr float pio2Hi = 1.5707962513e+00f;
  constexpr float pio2Lo = 7.5497894159e-08f;
  constexpr float pS0 = 1.6666667163e-01f, pS1 = -3.2556581497e-01f, pS2 = 2.0121252537e-01f,
                  pS3 = -4.0055535734e-02f, pS4 = 7.9153501429e-04f, pS5 = 3.4793309169e-05f;
  constexpr float qS1 = -2.4033949375e+00f, qS2 = 2.0209457874e+00f, qS3 = -6.8828397989e-01f,
                  qS4 = 7.7038154006e-02f;
  const auto ratio = [=](float z) {
    const float p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const float q = 1.0f + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    return p / q;
  };
  const uint32_t bits = std::bit_cast<uint32_t>(c);
  const uint32_t magnitude = bits & 0x7FFFFFFFu;
  const bool negative = (bits >> 31) != 0;
  if (magnitude == 0x3F800000u) return negative ? pi + 2.0f * pio2Lo : 0.0f;
  if (magnitude > 0x3F800000u) return std::numeric_limits<float>::quiet_NaN();
  if (magnitude < 0x3F000000u) {
    if (magnitude <= 0x23000000u) return pio2Hi + pio2Lo;
    return pio2Hi - (c - (pio2Lo - c * ratio(c * c)));
  }
  if (negative) {
    const float z = (1.0f + c) * 0.5f;
    const float s = bavector_SqrtF(z);
    return pi - 2.0f * (s + (ratio(z) * s - pio2Lo));
  }
  const float z = (1.0f - c) * 0.5f;
  const float s = bavector_SqrtF(z);
  const float head = std::bit_cast<float>(std::bit_cast<uint32_t>(s) & 0xFFFFF000u);
  const float correction = (z - head * head) / (s + head);
  return 2.0f * (head + (ratio(z) * s + correction));
}

// sin x as its odd Taylor polynomial to the 13th power; the slerp's angles lie
// in [0, pi/2], where the first term left out is below 1e-9.
float sine(float x) {
  const float x2 = x * x;
  return x * (1.0f + x2 * (-1.0f / 6.0f +
                           x2 * (1.0f / 120.0f +
                                 x2 * (-1.0f / 5040.0f +
                                       x2 * (1.0f / 362880.0f +
                                             x2 * (-1.0f / 39916800.0f + x2 * (1.0f / 6227020800.0f)))))));
}

}  // namespace hanim

namespace {

StdKeyFrame* key(void* k) { return static_cast<StdKeyFrame*>(k); }

// Spherical interpolation from a to b at u; b is negated in place when that
// gives the shorter arc. Near-equal rotations mix linearly.
Quat mixRotation(const Quat& a, Quat& b, float u) {
  float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (c < 0.0f) {
    c = -c;
    b = {-b.x, -b.y, -b.z, -b.w};
  }
  float wa = 1.0f - u;
  float wb = u;
  if (c < 0.999f) {
    const float theta = hanim::arcCos(c);
    const float s = 1.0f / hanim::sine(theta);
    wa = hanim::sine((1.0f - u) * theta) * s;
    wb = hanim::sine(u * theta) * s;
  }
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

V3d mixTranslation(V3d a, V3d b, float u) { return v3d_Add(a, v3d_Scale(v3d_Sub(b, a), u)); }

// a then b: the Hamilton product a x b.
Quat product(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

constexpr uint32_t RECORD_SIZE = 36;  // eight reals, then the previous keyframe's byte offset

}  // namespace

void stdkey_KeyFrameToMatrix(Matrix* matrix, void* keyFrame) { hanim::stdKeyFrameToMatrix(matrix, key(keyFrame)); }

void stdkey_KeyFrameInterpolate(void* out, void* a, void* b, float time) {
  StdKeyFrame* ka = key(a);
  StdKeyFrame* kb = key(b);
  // Two keyframes at one time hold the pose of the first.
  const float span = kb->time - ka->time;
  const float u = span != 0.0f ? (time - ka->time) / span : 0.0f;
  const Quat q = mixRotation(ka->q, kb->q, u);
  const V3d t = mixTranslation(ka->t, kb->t, u);
  key(out)->q = q;
  key(out)->t = t;
  key(out)->time = time;
}

void stdkey_KeyFrameBlend(void* out, void* a, void* b, float alpha) {
  const Quat q = mixRotation(key(a)->q, key(b)->q, alpha);
  const V3d t = mixTranslation(key(a)->t, key(b)->t, alpha);
  key(out)->q = q;
  key(out)->t = t;
}

void stdkey_KeyFrameAdd(void* out, void* a, void* b) {
  const Quat q = product(key(a)->q, key(b)->q);
  const V3d t = v3d_Add(key(a)->t, key(b)->t);
  key(out)->q = q;
  key(out)->t = t;
}

void stdkey_KeyFrameMulRecip(void* keyFrame, void* start) {
  const Quat& s = key(start)->q;
  const float n = s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w;
  const Quat reciprocal = {-s.x / n, -s.y / n, -s.z / n, s.w / n};
  StdKeyFrame* k = key(keyFrame);
  k->q = product(reciprocal, k->q);
  k->t = v3d_Sub(k->t, key(start)->t);
}

int32_t stdkey_KeyFrameStreamGetSize(const Animation* animation) {
  return animation->numFrames < 1 ? 0 : animation->numFrames * static_cast<int32_t>(RECORD_SIZE);
}

Animation* stdkey_KeyFrameStreamRead(Stream* stream, Animation* animation) {
  const int32_t count = animation->numFrames;
  if (count < 0) {
    baerr_Record(PLUGIN_ID_HANIM, BAERR_INVALIDPARAM);
    return nullptr;
  }
  StdKeyFrame* frames = nullptr;
  const bool read = hanim::readGrowing(stream, count, &frames, [](Stream* s, StdKeyFrame& k) {
    float reals[8];
    int32_t offset = 0;
    if (bastream_Read(s, reals, sizeof(reals)) != sizeof(reals) ||
        bastream_Read(s, &offset, sizeof(offset)) != sizeof(offset)) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return false;
    }
    babinary_RealsToFloat32(reals, sizeof(reals));
    babinary_FromLittleEndian32(&offset, sizeof(offset));
    k.time = reals[0];
    k.q = {reals[1], reals[2], reals[3], reals[4]};
    k.t = {reals[5], reals[6], reals[7]};
    // A negative offset lies before the block: -1 keeps it outside for the check.
    k.prevFrame = offset >= 0 ? offset / static_cast<int32_t>(RECORD_SIZE) : -1;
    return true;
  });
  if (!read) return nullptr;
  animation->frames = frames;
  return animation;
}

int32_t stdkey_KeyFrameStreamWrite(const Animation* animation, Stream* stream) {
  const auto* frames = static_cast<const StdKeyFrame*>(animation->frames);
  for (int32_t i = 0; i < animation->numFrames; ++i) {
    const StdKeyFrame& k = frames[i];
    const float reals[8] = {k.time, k.q.x, k.q.y, k.q.z, k.q.w, k.t.x, k.t.y, k.t.z};
    const auto offset = static_cast<int32_t>(int64_t{k.prevFrame} * RECORD_SIZE);
    if (babinary_StreamWriteReals(stream, reals, sizeof(reals)) == nullptr ||
        babinary_StreamWriteInt32(stream, &offset, sizeof(offset)) == nullptr) {
      return 0;
    }
  }
  return 1;
}
