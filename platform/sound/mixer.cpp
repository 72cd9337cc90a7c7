/*
 * Mixes the playing secondary buffers and the music hook into stereo 16-bit output, from SDL's
 * audio callback or from Render called directly when manual is set. Each MixSource keeps a 32.32
 * fixed-point frame position. MixSourceInto advances it by the ratio of source frequency to output
 * rate and interpolates linearly between neighbouring frames. Render, under the mixer lock, sums
 * every listed source and the music into a float buffer in blocks of at most kChunk frames, then
 * clamps and rounds to 16-bit. OpenOutput and CloseOutput count users, so the SDL device opens for
 * the first user and closes after the last.
 */
#include "platform/sound/mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform_sound {

namespace {

// Render mixes at most this many frames per block, matching its scratch buffer sizes; it is also
// the SDL buffer size requested.
constexpr int kChunk = 1024;              // frames mixed at a time
// Turns the low 32 bits of a 32.32 position into the 0..1 interpolation fraction.
constexpr float kFraction = 1.0f / 4294967296.0f;

template <int Bits>
inline float SampleAt(const uint8_t* data, size_t index) {
  if constexpr (Bits == 8) {
    return (static_cast<float>(data[index]) - 128.0f) * 256.0f;
  } else {
    int16_t value;
    std::memcpy(&value, data + index * 2, 2);
    return static_cast<float>(value);
  }
}

// Frames whose interpolation partner (the next frame) lies inside the buffer.
template <int Channels, int Bits>
void MixSpan(const uint8_t* data, uint64_t& position, uint64_t step, int frames, float* mix, float gainLeft,
             float gainRight) {
  // Every position here lies below the last frame, so frame + 1 is inside the buffer. Stereo
  // frames hold left then right, so each partner sample sits two indices later.
  uint64_t pos = position;
  for (int i = 0; i < frames; ++i) {
    const size_t frame = static_cast<size_t>(pos >> 32);
    const float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFraction;
    if constexpr (Channels == 1) {
      const float a = SampleAt<Bits>(data, frame);
      const float b = SampleAt<Bits>(data, frame + 1);
      const float v = a + (b - a) * t;
      mix[2 * i] += v * gainLeft;
      mix[2 * i + 1] += v * gainRight;
    } else {
      const float la = SampleAt<Bits>(data, 2 * frame), lb = SampleAt<Bits>(data, 2 * frame + 2);
      const float ra = SampleAt<Bits>(data, 2 * frame + 1), rb = SampleAt<Bits>(data, 2 * frame + 3);
      mix[2 * i] += (la + (lb - la) * t) * gainLeft;
      mix[2 * i + 1] += (ra + (rb - ra) * t) * gainRight;
    }
    pos += step;
  }
  position = pos;
}

using SpanMixer = void (*)(const uint8_t*, uint64_t&, uint64_t, int, float*, float, float);

// Picks one of four instantiations, so the format is tested once per span instead of once per
// frame.
SpanMixer SpanFor(const MixSource& s) {
  if (s.channels == 1) return s.bits == 8 ? MixSpan<1, 8> : MixSpan<1, 16>;
  return s.bits == 8 ? MixSpan<2, 8> : MixSpan<2, 16>;
}

float SampleOf(const MixSource& s, const uint8_t* data, size_t frame, int channel) {
  const size_t index = frame * s.channels + static_cast<size_t>(channel);
  return s.bits == 8 ? SampleAt<8>(data, index) : SampleAt<16>(data, index);
}

// SDL gives the length in bytes and a stereo 16-bit frame is 4 bytes, so 4096 bytes become 1024
// frames.
void SdlCallback(void* user, Uint8* stream, int length) {
  static_cast<Mixer*>(user)->Render(reinterpret_cast<int16_t*>(stream), static_cast<DWORD>(length) / 4);
}

}  // namespace

float GainOfHundredths(LONG hundredths) {
  if (hundredths <= DSBVOLUME_MIN) return 0.0f;
  return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

void MixSourceInto(MixSource& s, float* mix, int frames, DWORD outputRate) {
  // A source with no frames or memory, or an output with no rate, stops at once; this also keeps
  // the step below from dividing by zero.
  if (s.frames == 0 || outputRate == 0 || !s.memory) {
    s.playing = false;
    return;
  }
  const uint8_t* data = s.memory->bytes.data();
  // Position advance per output frame in 32.32: a 22050 Hz source into a 44100 Hz output gives
  // 2^31, half a frame.
  const uint64_t step = (static_cast<uint64_t>(s.frequency) << 32) / outputRate;
  const uint64_t end = static_cast<uint64_t>(s.frames) << 32;
  const uint64_t lastFrame = static_cast<uint64_t>(s.frames - 1) << 32;
  const SpanMixer span = SpanFor(s);
  int done = 0;
  while (done < frames) {
    // A looping source wraps by subtracting the length, which keeps the fractional overshoot. A
    // one-shot source stops, resets to 0 and adds nothing to the rest of the block.
    if (s.position >= end) {
      if (!s.looping) {
        s.playing = false;
        s.position = 0;
        return;
      }
      s.position -= end;
      continue;
    }
    if (s.position < lastFrame) {
      // Counts, rounding up, the steps whose position is still below lastFrame. With 10 frames,
      // position 0 and step 2^31: (9·2^32 + 2^31 − 1) / 2^31 = 18 steps, covering 0 to 8.5, which
      // leaves position 9.0 for the last-frame path.
      const uint64_t fit = (lastFrame - s.position + step - 1) / step;
      const int n = static_cast<int>(std::min<uint64_t>(fit, static_cast<uint64_t>(frames - done)));
      span(data, s.position, step, n, mix + 2 * done, s.gainLeft, s.gainRight);
      done += n;
      continue;
    }
    // The last frame: it leads into frame 0 when looping, else into itself.
    const size_t frame = s.frames - 1;
    const size_t next = s.looping ? 0 : frame;
    const float t = static_cast<float>(static_cast<uint32_t>(s.position)) * kFraction;
    // A mono source feeds channel 0 to both sides, so two output samples are written for every
    // frame.
    for (int c = 0; c < 2; ++c) {
      const int channel = s.channels == 1 ? 0 : c;
      const float a = SampleOf(s, data, frame, channel), b = SampleOf(s, data, next, channel);
      mix[2 * done + c] += (a + (b - a) * t) * (c == 0 ? s.gainLeft : s.gainRight);
    }
    s.position += step;
    ++done;
  }
}

Mixer& Mixer::Get() {
  // Never destroyed: buffers may be released by static destructors at exit.
  static Mixer* mixer = new Mixer;
  return *mixer;
}

// Only the first user opens a device; later users only raise the count. The manual output opens no
// SDL device and reports no lead.
bool Mixer::OpenOutput() {
  {
    std::lock_guard<std::mutex> held(lock);
    if (users > 0) {
      ++users;
      return true;
    }
    if (manual) {
      rate = manualRate;
      ahead = 0;
      users = 1;
      return true;
    }
  }
  // SDL's calls stay outside the lock: its callback thread takes the lock while SDL holds the
  // device's own.
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kChunk;
  want.callback = SdlCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // On failure users stays 0 and no device is recorded.
  if (opened == 0) return false;
  {
    std::lock_guard<std::mutex> held(lock);
    device = opened;
    rate = static_cast<DWORD>(want.freq);
    // have.samples is the buffer size SDL granted; it is kept as how far rendering runs ahead of
    // playback.
    ahead = have.samples;
    users = 1;
  }
  // Unpausing starts the callback only after device, rate and users are set.
  SDL_PauseAudioDevice(opened, 0);
  return true;
}

void Mixer::CloseOutput() {
  unsigned closing = 0;
  {
    std::lock_guard<std::mutex> held(lock);
    // Calls with no users change nothing, and only the call that brings the count to zero closes.
    // The manual output leaves device at 0, so no SDL device is closed.
    if (users == 0 || --users > 0) return;
    closing = device;
    device = 0;
    rate = 0;
  }
  // Outside the lock: closing waits for a callback that may be waiting for it.
  if (closing != 0) SDL_CloseAudioDevice(closing);
}

void Mixer::StartSource(MixSource* source) {
  // A source already listed is not added twice, so restarting a playing buffer only sets playing.
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
  source->playing = true;
}

void Mixer::StopSource(MixSource* source) {
  source->playing = false;
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

int Mixer::PlayingCount() {
  std::lock_guard<std::mutex> held(lock);
  return static_cast<int>(sources.size());
}

void Mixer::SetMusic(MusicRender render, void* user) {
  music = render;
  musicUser = user;
}

void Mixer::Render(int16_t* out, DWORD frames) {
  std::lock_guard<std::mutex> held(lock);
  const DWORD outputRate = rate.load();
  // After the first call the vectors already have these sizes, so later calls do not allocate.
  mix.resize(2 * kChunk);
  musicLeft.resize(kChunk);
  musicRight.resize(kChunk);
  const DWORD volume = musicVolume.load();
  // Each word of the volume scales the synth's -1..1 output to 16-bit units: 0xFFFF gives 32767
  // and 0x8000 about 16384.
  const float musicGainLeft = 32767.0f * static_cast<float>(volume & 0xFFFF) / 65535.0f;
  const float musicGainRight = 32767.0f * static_cast<float>(volume >> 16) / 65535.0f;
  for (DWORD done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<DWORD>(kChunk, frames - done));
    std::fill(mix.begin(), mix.begin() + 2 * n, 0.0f);
    // A source that stopped while mixing is erased without advancing i, so the next source moves
    // into slot i.
    for (size_t i = 0; i < sources.size();) {
      MixSource* s = sources[i];
      MixSourceInto(*s, mix.data(), n, outputRate);
      if (s->playing)
        ++i;
      else
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (music != nullptr) {
      music(musicLeft.data(), musicRight.data(), n, musicUser);
      for (int i = 0; i < n; ++i) {
        mix[2 * i] += musicLeft[i] * musicGainLeft;
        mix[2 * i + 1] += musicRight[i] * musicGainRight;
      }
    }
    // A null out still advances every source and the music, so a manual caller can move time
    // forward without keeping samples.
    if (out != nullptr) {
      int16_t* to = out + 2 * done;
      for (int i = 0; i < 2 * n; ++i) {
        // Sums beyond the 16-bit range are clipped, then rounded to the nearest integer.
        const float v = std::clamp(mix[i], -32768.0f, 32767.0f);
        to[i] = static_cast<int16_t>(std::lrint(v));
      }
    }
    done += static_cast<DWORD>(n);
  }
}

}  // namespace platform_sound
