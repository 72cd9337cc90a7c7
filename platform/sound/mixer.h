// The mixer behind DirectSound: the secondary buffers that play, summed with the music
// sequencer's output into stereo 16-bit frames, either in SDL's audio callback or when a test
// renders by hand. Internal to platform/sound.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound.h"

namespace platform_sound {

// The bytes of a buffer, shared by the buffer and its duplicates. Losing them (the test seam)
// loses them for every holder; Restore gives them back.
struct SampleMemory {
  std::vector<uint8_t> bytes;
  bool lost = false;
};

// A secondary buffer as the mixer sees it. Every field is read and written under Mixer::lock.
struct MixSource {
  std::shared_ptr<SampleMemory> memory;
  WORD channels = 1;
  WORD bits = 8;
  WORD blockAlign = 1;
  DWORD frames = 0;     // whole frames in the buffer
  DWORD frequency = 0;  // frames per second it plays at
  float gainLeft = 1.0f;
  float gainRight = 1.0f;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;  // in frames, 32.32 fixed point
};

// Adds what `source` plays in `frames` output frames at `outputRate` to `mix` (stereo floats in
// 16-bit units) and moves its position; a source that runs out stops and goes back to 0.
void MixSourceInto(MixSource& source, float* mix, int frames, DWORD outputRate);

// What the MCI sequencer adds to the mix: `frames` stereo frames into left and right, -1..1.
using MusicRender = void (*)(float* left, float* right, int frames, void* user);

class Mixer {
 public:
  static Mixer& Get();

  // Held while mixing and by every change to a source, the list or the music hook.
  std::mutex lock;

  // Output lifetime, counted by the DirectSound objects that need it. Open fails when SDL has no
  // audio device to give.
  bool OpenOutput();
  void CloseOutput();
  DWORD Rate() const { return rate.load(); }
  // Output frames the backend takes ahead of what is heard (0 for the manual output).
  DWORD Ahead() const { return ahead.load(); }

  // Under lock: a source starts or stops being mixed.
  void StartSource(MixSource* source);
  void StopSource(MixSource* source);
  int PlayingCount();

  // Installed by the sequencer; null removes it. Under lock.
  void SetMusic(MusicRender render, void* user);
  // The auxiliary volume: left gain in the low word, right in the high word.
  std::atomic<DWORD> musicVolume{0xFFFFFFFFu};

  // Mixes frames into out (null: dropped). Takes the lock.
  void Render(int16_t* out, DWORD frames);

  bool manual = false;
  DWORD manualRate = 44100;

 private:
  int users = 0;
  std::atomic<DWORD> rate{0};
  std::atomic<DWORD> ahead{0};
  unsigned device = 0;  // SDL's audio device id
  std::vector<MixSource*> sources;
  MusicRender music = nullptr;
  void* musicUser = nullptr;
  std::vector<float> mix, musicLeft, musicRight;
};

// Decibel hundredths (DirectSound volume) to a linear gain; -10000 and below is silence.
float GainOfHundredths(LONG hundredths);

}  // namespace platform_sound
