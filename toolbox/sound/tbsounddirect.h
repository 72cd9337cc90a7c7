// The DirectSound devices: TBSoundDeviceDirect plays short sounds held in memory, and
// TBSoundDeviceDirectStream plays long ones straight from their files (and the movie sound
// device, tbsoundavi.h, a movie's sound track from its AVI file). All of them share one
// context: the DirectSound object, 16 voices, a cache of 500 loaded samples and a 50 ms
// multimedia timer that refills the streamed voices on its own thread.
//
// Threads: the game thread and the timer's. Every read or change of a voice or a cache entry
// happens under the context's critical section; a voice's busy byte (atomic) also marks it as
// held, so the timer passes over a voice being set up or torn down.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/sound.h"
#include "platform/sync.h"
#include "toolbox/tbsound.h"

struct IAVIStream;
struct TBSoundStreamConverter;

struct TBSoundVoice {
  IDirectSoundBuffer* buffer;
  FILE* file;                // the stream's file, null for a sound in memory
  int32_t remaining;         // stream bytes still to deliver (or, draining, still to be heard)
  int32_t writePosition;     // next ring byte to fill
  int32_t lastPlayCursor;    // play cursor at the last refill, -1 before the first
  int32_t bytesPerSecond;
  int32_t loopOffset;        // file position of the data-size word to loop from, 0: no loop
  TBSoundStreamConverter* converter;  // null for PCM
  IAVIStream* movie;         // a movie's sound track, held by the movie and never closed here
  int32_t moviePosition;     // next block of the track to read
  uint32_t movieBlock;       // bytes per block of the track
  int16_t sample;            // cache index, -1: the voice is free
  uint8_t state;             // 0 a sound in memory, 1 a stream being fed, 2 a stream played out
  uint8_t silence;           // 0x80 for 8-bit output, else 0
  std::atomic<uint8_t> busy;  // non-zero while a thread holds the voice
  uint32_t priority;
};

struct TBSoundSample {
  IDirectSoundBuffer* buffer;  // null for a stream's entry, or while all devices are suspended
  uint32_t id;                 // sound handle, 0: free entry
  uint8_t references;          // playing voices and preloads
  uint8_t silence;
  uint32_t size;
};

constexpr int TBSOUND_VOICES = 16;
constexpr int TBSOUND_SAMPLES = 500;
constexpr int TBSOUND_RING = 88064;
constexpr int TBSOUND_SCRATCH = 44032;
constexpr UINT TBSOUND_TIMER_MS = 50;

struct TBSoundContext {
  IDirectSound* directSound;
  int openCount;       // DirectSound devices alive, of every kind
  int suspendedCount;  // how many of them are suspended
  bool sectionReady;
  CRITICAL_SECTION section;
  std::atomic<UINT> timer;        // 0: none
  std::atomic<DWORD> timerStart;  // timeGetTime when started; 0 once a tick came
  std::atomic<bool> inTimer;      // keeps two ticks from overlapping
  uint8_t* scratch;               // TBSOUND_SCRATCH bytes of compressed source
  char extension[13] = ".wav";
  int channels, rate, bits;  // the primary format last set
  TBSoundVoice voices[TBSOUND_VOICES];
  TBSoundSample samples[TBSOUND_SAMPLES];
};

// Holds the context's section for one scope.
class TBSoundSection {
 public:
  TBSoundSection();
  ~TBSoundSection();
  TBSoundSection(const TBSoundSection&) = delete;
  TBSoundSection& operator=(const TBSoundSection&) = delete;
};

// Little-endian fields of a wave file in memory.
uint16_t TBSoundWord(const uint8_t* at);
uint32_t TBSoundDword(const uint8_t* at);
// The fields of a format chunk's body (its extra bytes left out: cbSize 0).
WAVEFORMATEX TBSoundFormat(const uint8_t* body);
// PCM of the source's channels and rate, which the compression manager decodes a compressed
// format into: its bits, or 16 when it has fewer than 8.
WAVEFORMATEX TBSoundDecodedFormat(const WAVEFORMATEX& source);

class TBSoundDeviceDirect : public TBSoundDevice {
 public:
  int suspended = 0;
  int enabled = 1;
  int volume = 100;
  int streaming = 0;  // 1 for the streaming kind

  // 1 when the device was made; the first one builds the shared context. A failed timer does not
  // fail it (streams then refuse to play).
  static int Create(uint32_t first, uint32_t count, int streaming);
  // null restores ".wav"; more than 12 characters are refused.
  static void SetDefaultExtension(const char* extension);
  // A 0 argument keeps the last value set.
  static void SetPrimaryFormat(int channels, int rate, int bits);
  // Samples loaded while it is set get frequency control (the game re-pitches the motor).
  static int FrequencyControl;
  // New buffers get pan control while it is set.
  static int PanControl;
  static TBSoundContext Shared;

  void Close() override;
  int Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) override;
  void Stop(int handle) override;
  void Update() override;
  int Preload(int handle) override;
  int Unload(int handle) override;
  int IsPlaying(int handle) override;
  int Enable(int state) override;
  int Suspend(int state) override;
  int SetVolume(int handle, int volume) override;
  int SetPan(int handle, int pan) override;
  int SetFrequency(int handle, int hertz) override;
  void Notify(int value) override { (void)value; }
  const char* Describe(int handle) override;
  // Reason 1: refill a voice whose buffer was lost; reason 2: refill a stream's ring. The caller
  // holds the voice (its busy byte); 1 when something was done.
  virtual int ServiceVoice(int index, int reason);

  // Whether a stream voice still has data to read: a file or a movie's track.
  static bool HasSource(const TBSoundVoice& voice) { return voice.file != nullptr || voice.movie != nullptr; }

  // Cache index of the handle's sample or -1. mode > 0 takes a reference (loading the sample
  // when needed), mode < 0 drops one (unloading at 0), mode 0 only finds it.
  int AcquireSample(int handle, int mode);

  static void CALLBACK TimerProc(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);

 protected:
  TBSoundDeviceDirect() = default;

  // DirectSound volume (hundredths of a decibel) for a Play volume argument.
  int Attenuation(int volumeArgument) const;
  static int MapPan(int pan);
  static int MapFrequency(int hertz);
  // A free voice, or the lowest priority at or below `priority` (later index on ties); -1 when
  // none may be taken. A taken voice that still sounds is stopped.
  int ChooseVoice(unsigned priority, int flags);
  // Frees voices that no longer sound.
  void Reap();
  static bool PlaysHandle(const TBSoundVoice& voice, int handle);
  // Whether a handle names voice `index`: a channel handle its own voice, a sound handle every
  // voice playing that sound.
  static bool Names(int handle, int index, const TBSoundVoice& voice);
  bool AnyVoicePlays(int handle);
  // Stops the voice and frees what it holds. Under the section.
  static void FreeVoice(TBSoundVoice& voice);
  // Every voice in use, taken and freed; every cached sample's buffer released, and with
  // clearEntries the entries emptied too. Under the section.
  static void FreeEveryVoice();
  static void ReleaseSamples(bool clearEntries);
  // Whole sample into a static buffer; null when the file is missing, wrong or too short.
  static IDirectSoundBuffer* LoadSample(const char* name, uint32_t* size, uint8_t* silence);
  static void StartTimer();
  // Kills the timer; the caller must not hold the section (a tick may wait for it).
  static void StopTimer();
  static bool MakeDirectSound();
  static void ReleaseContext();
  // Under the section, with the voice taken and its buffer and source set: the rest of a stream
  // voice set up, its ring primed and started. The channel handle, or 0 with the voice freed.
  int StartStream(int index, int entry, int handle, unsigned priority, uint32_t dataSize, const WAVEFORMATEX& ring);
  // Free room for a stream's entry: the handle's own entry, else the first free one; -1 for none.
  int StreamEntry(int handle);
  // Up to `count` decoded bytes of the voice's source into destination (silence for what a
  // compressed source cannot give); the bytes delivered.
  int ReadStreamData(TBSoundVoice& voice, uint8_t* destination, int count);
  // Raw source bytes: up to `count` from the voice's source; and `count` bytes read but not
  // used, to be read again next time.
  virtual int ReadSource(TBSoundVoice& voice, uint8_t* destination, int count);
  virtual void UnreadSource(TBSoundVoice& voice, int count);
  // The source is used up: a file is closed, a movie's track is let go.
  static void CloseSource(TBSoundVoice& voice);
  int RefillStream(int index);
  // What a refill asks for, in percent of what was played since the last one.
  int refillPercent = 125;
};

class TBSoundDeviceDirectStream : public TBSoundDeviceDirect {
 public:
  int Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) override;
};

// Voice lock helpers: a held voice has a non-zero busy byte.
void TBSoundTakeVoice(TBSoundVoice& voice);
bool TBSoundTryTakeVoice(TBSoundVoice& voice);
void TBSoundReleaseVoice(TBSoundVoice& voice);
