/*
 * Runs the DirectSound sound devices on one shared context: the DirectSound object, a critical
 * section, a fixed set of voices, a sample cache, a scratch block and a periodic multimedia timer.
 * The first device created builds the context and the last one closed tears it down, with
 * openCount keeping the tally. A plain play reaps finished voices, chooses a voice and loads the
 * sample into a static buffer through AcquireSample. It then duplicates that buffer into the voice
 * and starts it. The timer calls each stream voice's device with reason 2 to refill it. Shared
 * data is guarded by TBSoundSection, and each voice also carries a busy flag that TakeVoice,
 * TryTakeVoice and ReleaseVoice hand between threads.
 */
#include "toolbox/sound/tbsounddirect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "toolbox/sound/tbsoundlist.h"
#include "toolbox/sound/tbsoundstream.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsyswindow.h"

TBSoundContext TBSoundDeviceDirect::Shared;
int TBSoundDeviceDirect::FrequencyControl = 0;
int TBSoundDeviceDirect::PanControl = 1;

namespace {

TBSoundContext& C() { return TBSoundDeviceDirect::Shared; }

// Decibels of attenuation for the volumes 0 to 100.
constexpr uint8_t kAttenuation[101] = {
    65, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
    39, 38, 37, 36, 36, 35, 34, 33, 32, 31, 31, 30, 29, 28, 27, 27, 26, 25, 24, 24, 23, 22, 21, 21, 20, 19,
    19, 18, 17, 17, 16, 15, 15, 14, 14, 13, 13, 12, 11, 11, 10, 10, 9,  9,  8,  8,  7,  7,  7,  6,  6,  5,
    5,  5,  4,  4,  3,  3,  3,  3,  2,  2,  2,  2,  1,  1,  1,  1,  1,  0,  0,  0,  0,  0,  0};

// Null when there is no system window or main window; Suspend then declines to make DirectSound
// again.
HWND MainWindowHandle() {
  return TBTheSysWindow != nullptr && TBTheSysWindow->mainWindow != nullptr ? TBTheSysWindow->mainWindow->handle
                                                                            : nullptr;
}

// Marks the voice free by setting sample to -1 and clears its fields. It releases nothing and
// leaves busy alone, so callers free the buffer first and hold or release the flag themselves.
void SetVoiceFree(TBSoundVoice& v) {
  v.buffer = nullptr;
  v.file = nullptr;
  v.remaining = 0;
  v.writePosition = 0;
  v.lastPlayCursor = -1;
  v.bytesPerSecond = 0;
  v.loopOffset = 0;
  v.converter = nullptr;
  v.movie = nullptr;
  v.moviePosition = 0;
  v.movieBlock = 0;
  v.sample = -1;
  v.state = 0;
  v.silence = 0;
  v.priority = 0;
}

}  // namespace

// Windows critical sections can be re-entered by the thread that holds them, so nested sections
// such as Stop calling Reap calling AcquireSample do not block.
TBSoundSection::TBSoundSection() { EnterCriticalSection(&C().section); }
TBSoundSection::~TBSoundSection() { LeaveCriticalSection(&C().section); }

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t TBSoundWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t TBSoundDword(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

WAVEFORMATEX TBSoundDecodedFormat(const WAVEFORMATEX& source) {
  WAVEFORMATEX pcm{};
  // Tracks with under 8 bits per sample decode to 16: 4-bit stereo at 22050 gives a block of 4 and
  // 88200 bytes per second.
  const WORD bits = source.wBitsPerSample < 8 ? 16 : source.wBitsPerSample;
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = source.nChannels;
  pcm.nSamplesPerSec = source.nSamplesPerSec;
  pcm.wBitsPerSample = bits;
  // Unsigned: a track's header may give any channels and bits.
  pcm.nBlockAlign = static_cast<WORD>(uint32_t{source.nChannels} * bits / 8);
  pcm.nAvgBytesPerSec = static_cast<DWORD>(uint64_t{source.nSamplesPerSec} * source.nChannels * bits / 8);
  return pcm;
}

// Reads the 16 fixed bytes of a WAVEFORMAT and leaves cbSize at 0.
WAVEFORMATEX TBSoundFormat(const uint8_t* body) {
  WAVEFORMATEX format{};
  format.wFormatTag = TBSoundWord(body);
  format.nChannels = TBSoundWord(body + 2);
  format.nSamplesPerSec = TBSoundDword(body + 4);
  format.nAvgBytesPerSec = TBSoundDword(body + 8);
  format.nBlockAlign = TBSoundWord(body + 12);
  format.wBitsPerSample = TBSoundWord(body + 14);
  return format;
}

// --- The voice hand-over -----------------------------------------------------------------------

void TBSoundTakeVoice(TBSoundVoice& voice) {
  uint8_t expected = 0;
  while (!voice.busy.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    // A failed compare-exchange writes the current value into expected, so it is set back to 0
    // before each retry; the weak form may also fail spuriously.
    expected = 0;
    std::this_thread::yield();
  }
}

bool TBSoundTryTakeVoice(TBSoundVoice& voice) {
  uint8_t expected = 0;
  // A single attempt, so the timer skips a voice held elsewhere for that tick rather than waiting
  // for it.
  return voice.busy.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void TBSoundReleaseVoice(TBSoundVoice& voice) { voice.busy.store(0, std::memory_order_release); }

// --- The shared context ------------------------------------------------------------------------

bool TBSoundDeviceDirect::MakeDirectSound() {
  IDirectSound* ds = nullptr;
  if (FAILED(DirectSoundCreate(nullptr, &ds, nullptr))) return false;
  const HWND window = MainWindowHandle();
  // Priority level is tried first and normal level is the fallback; if both fail, the object is
  // released.
  if (FAILED(ds->SetCooperativeLevel(window, DSSCL_PRIORITY)) && FAILED(ds->SetCooperativeLevel(window, DSSCL_NORMAL))) {
    ds->Release();
    return false;
  }
  C().directSound = ds;
  return true;
}

void TBSoundDeviceDirect::StartTimer() {
  // timeBeginPeriod and timeEndPeriod stay paired: when timeSetEvent fails, the period is undone.
  if (timeBeginPeriod(TBSOUND_TIMER_MS) != TIMERR_NOERROR) return;
  const UINT id = timeSetEvent(TBSOUND_TIMER_MS, 10, TimerProc, 0, TIME_PERIODIC);
  if (id == 0) {
    timeEndPeriod(TBSOUND_TIMER_MS);
    return;
  }
  // TimerProc zeroes timerStart when it runs, so a value still set after a second tells Update
  // that the timer never fired.
  C().timerStart = timeGetTime();
  C().timer = id;
}

void TBSoundDeviceDirect::StopTimer() {
  // The exchange lets only one caller kill the event, and a second call does nothing.
  const UINT id = C().timer.exchange(0);
  if (id == 0) return;
  timeKillEvent(id);
  timeEndPeriod(TBSOUND_TIMER_MS);
}

// Refused when a device already owns first or first + count. The first device makes DirectSound,
// the section, the free voices, the scratch block and the timer, and each device adds one to
// openCount.
int TBSoundDeviceDirect::Create(uint32_t first, uint32_t count, int streaming) {
  if (TBSound::Instance->FindDevice(static_cast<int>(first)) != nullptr ||
      TBSound::Instance->FindDevice(static_cast<int>(first + count)) != nullptr)
    return 0;
  TBSoundContext& c = C();
  if (c.openCount == 0) {
    if (!MakeDirectSound()) return 0;
    if (!c.sectionReady) {
      InitializeCriticalSection(&c.section);
      c.sectionReady = true;
    }
    for (TBSoundVoice& v : c.voices) SetVoiceFree(v);
    if (c.scratch == nullptr) c.scratch = static_cast<uint8_t*>(std::malloc(TBSOUND_SCRATCH));
    std::strcpy(c.extension, ".wav");
    c.suspendedCount = 0;
    StartTimer();
  }
  ++c.openCount;
  TBSoundDeviceDirect* device = streaming ? new TBSoundDeviceDirectStream : new TBSoundDeviceDirect;
  device->first = first;
  device->count = count;
  device->streaming = streaming;
  return 1;
}

// The timer goes first so no callback runs during teardown; voices and cached buffers are freed
// under the section, which is deleted last.
void TBSoundDeviceDirect::ReleaseContext() {
  TBSoundContext& c = C();
  StopTimer();
  if (c.sectionReady) {
    TBSoundSection held;
    FreeEveryVoice();
    ReleaseSamples(true);
  }
  if (c.directSound != nullptr) {
    c.directSound->Release();
    c.directSound = nullptr;
  }
  std::free(c.scratch);
  c.scratch = nullptr;
  if (c.sectionReady) {
    DeleteCriticalSection(&c.section);
    c.sectionReady = false;
  }
  c.suspendedCount = 0;
}

void TBSoundDeviceDirect::Close() {
  TBSoundContext& c = C();
  // Its sounds end with it: a stream left behind would have no device to refill it.
  if (c.directSound != nullptr) Stop(static_cast<int>(first));
  if (suspended && c.suspendedCount > 0) --c.suspendedCount;
  // The last device tears the context down, even when every device was suspended and DirectSound
  // is already gone: the cache entries, the scratch block and the section go with it.
  if (--c.openCount == 0) ReleaseContext();
  // The device unlinks itself and then deletes itself, so nothing may use it after Close returns.
  Unlink();
  delete this;
}

void TBSoundDeviceDirect::SetDefaultExtension(const char* extension) {
  if (extension == nullptr) {
    std::strcpy(C().extension, ".wav");
    return;
  }
  // Longer extensions are refused, which matches the %.12s that Describe appends; a null extension
  // restores ".wav".
  if (std::strlen(extension) > 12) {
    TBErrorMessage("TBSoundDeviceDirect::SetDefaultExtension: passed invalid string");
    return;
  }
  std::strcpy(C().extension, extension);
}

void TBSoundDeviceDirect::SetPrimaryFormat(int channels, int rate, int bits) {
  TBSoundContext& c = C();
  // A zero argument takes the remembered value, which is how Suspend's call with (0, 0, 0)
  // reapplies the last format.
  if (channels == 0) channels = c.channels;
  if (rate == 0) rate = c.rate;
  if (bits == 0) bits = c.bits;
  if ((channels == 0 && rate == 0 && bits == 0) || c.directSound == nullptr) return;
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID{}};
  IDirectSoundBuffer* primary = nullptr;
  if (FAILED(c.directSound->CreateSoundBuffer(&desc, &primary, nullptr))) return;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = static_cast<DWORD>(rate * channels * bits / 8);
  // The values are remembered only when SetFormat succeeds. The primary buffer is started looping
  // either way.
  if (SUCCEEDED(primary->SetFormat(&format))) {
    c.channels = channels;
    c.rate = rate;
    c.bits = bits;
  }
  primary->SetVolume(0);
  primary->SetPan(0);
  primary->SetFrequency(0);
  primary->Play(0, 0, DSBPLAY_LOOPING);
  primary->Release();
}

// --- Mapping -----------------------------------------------------------------------------------

int TBSoundDeviceDirect::Attenuation(int volumeArgument) const {
  // A negative argument uses the device volume alone; otherwise it scales it: volume 80 with
  // argument 50 gives index 40. The table's decibels are returned in hundredths, negated, as
  // SetVolume takes them.
  const int index = volumeArgument < 0 ? volume : volume * volumeArgument / 100;
  const int db = index >= 100 ? 0 : kAttenuation[std::max(index, 0)];
  return -100 * db;
}

int TBSoundDeviceDirect::MapPan(int pan) {
  if (pan <= -127) return DSBPAN_LEFT;
  if (pan >= 127) return DSBPAN_RIGHT;
  // Maps -127..127 onto -2000..2000 hundredths of a decibel: 64 gives 128000 / 127 = 1007. At and
  // past ±127 the full DirectSound left and right are returned.
  return pan * 2000 / 127;
}

int TBSoundDeviceDirect::MapFrequency(int hertz) {
  // 0 is passed through, meaning the buffer's own rate; other values are clamped, so 50 becomes
  // 100.
  if (hertz == 0) return 0;
  return std::clamp(hertz, 100, 100000);
}

// --- Voices and samples ------------------------------------------------------------------------

bool TBSoundDeviceDirect::PlaysHandle(const TBSoundVoice& voice, int handle) {
  return voice.sample >= 0 && C().samples[voice.sample].id == static_cast<uint32_t>(handle);
}

bool TBSoundDeviceDirect::Names(int handle, int index, const TBSoundVoice& voice) {
  // A channel handle names one voice index, while a plain handle names every voice playing that
  // sound.
  return (handle & TBSOUND_CHANNEL) ? index == (handle & ~TBSOUND_CHANNEL) : PlaysHandle(voice, handle);
}

bool TBSoundDeviceDirect::AnyVoicePlays(int handle) {
  TBSoundSection held;
  for (const TBSoundVoice& v : C().voices)
    if (PlaysHandle(v, handle)) return true;
  return false;
}

void TBSoundDeviceDirect::FreeVoice(TBSoundVoice& v) {
  if (v.buffer != nullptr) {
    // The buffer is stopped and released, the source is closed, the converter is freed, and the
    // voice is then marked free.
    v.buffer->Stop();
    v.buffer->Release();
  }
  CloseSource(v);
  TBSoundFreeConverter(v.converter);
  SetVoiceFree(v);
}

void TBSoundDeviceDirect::FreeEveryVoice() {
  for (TBSoundVoice& v : C().voices) {
    // Voices that are free and hold no buffer are skipped, so their busy flags are not taken.
    if (v.sample < 0 && v.buffer == nullptr) continue;
    TBSoundTakeVoice(v);
    FreeVoice(v);
    TBSoundReleaseVoice(v);
  }
}

void TBSoundDeviceDirect::ReleaseSamples(bool clearEntries) {
  for (TBSoundSample& s : C().samples) {
    if (s.buffer != nullptr) s.buffer->Release();
    s.buffer = nullptr;
    // With clearEntries false, ids and reference counts survive, and AcquireSample reloads the
    // buffer on the next use.
    if (clearEntries) s = TBSoundSample{};
  }
}

int TBSoundDeviceDirect::ChooseVoice(unsigned priority, int flags) {
  int chosen = -1;
  {
    TBSoundSection held;
    TBSoundVoice* voices = C().voices;
    for (int i = 0; i < TBSOUND_VOICES; ++i)
      if (voices[i].sample < 0 && voices[i].busy.load() == 0) return i;
    for (int i = 0; i < TBSOUND_VOICES; ++i)
      if (voices[i].priority <= priority && (chosen < 0 || voices[i].priority <= voices[chosen].priority)) chosen = i;
    if (chosen < 0) return -1;
    // NO_STEAL refuses to take a voice of the same priority.
    if (voices[chosen].priority == priority && (flags & TBSOUND_NO_STEAL)) return -1;
    if (voices[chosen].buffer == nullptr) return chosen;
  }
  // The stop runs after the section is left; a chosen voice without a buffer needs none.
  Stop(chosen | TBSOUND_CHANNEL);
  return chosen;
}

void TBSoundDeviceDirect::Reap() {
  TBSoundSection held;
  TBSoundContext& c = C();
  for (TBSoundVoice& v : c.voices) {
    if (v.sample < 0) continue;
    // A voice still sounds while it has a source or is in state 1; in state 0 the buffer's own
    // playing status decides.
    bool sounding = HasSource(v) || v.state == 1;
    if (!sounding && v.state == 0 && v.buffer != nullptr) {
      DWORD status = 0;
      sounding = SUCCEEDED(v.buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
    }
    if (sounding) continue;
    const int handle = static_cast<int>(c.samples[v.sample].id);
    TBSoundTakeVoice(v);
    const int16_t sample = v.sample;
    FreeVoice(v);
    TBSoundReleaseVoice(v);
    // The voice's reference goes last: at 0 the sample is unloaded.
    if (c.samples[sample].id == static_cast<uint32_t>(handle)) AcquireSample(handle, -1);
  }
}

IDirectSoundBuffer* TBSoundDeviceDirect::LoadSample(const char* name, uint32_t* size, uint8_t* silence) {
  TBSoundContext& c = C();
  uint32_t bytes = 0;
  uint8_t* wave = TBSound::Instance->ReadWave(name, false, &bytes);
  if (wave == nullptr) return nullptr;
  // Assumes the 44-byte canonical header: the format starts at offset 20, the data size sits at 40
  // and the samples start at 44.
  const uint32_t dataSize = TBSoundDword(wave + 40);
  IDirectSoundBuffer* buffer = nullptr;
  // A data size past the end of the file is refused.
  if (dataSize <= bytes - 44 && c.directSound != nullptr) {
    WAVEFORMATEX format = TBSoundFormat(wave + 20);
    format.wFormatTag = WAVE_FORMAT_PCM;
    DWORD flags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME;
    if (FrequencyControl) flags |= DSBCAPS_CTRLFREQUENCY;
    if (PanControl) flags |= DSBCAPS_CTRLPAN;
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, dataSize, 0, &format, GUID{}};
    if (SUCCEEDED(c.directSound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
      void* region = nullptr;
      DWORD length = 0;
      if (SUCCEEDED(buffer->Lock(0, dataSize, &region, &length, nullptr, nullptr, 0))) {
        std::memcpy(region, wave + 44, length);
        buffer->Unlock(region, length, nullptr, 0);
        *size = dataSize;
        *silence = format.wBitsPerSample <= 8 ? 0x80 : 0;
      } else {
        buffer->Release();
        buffer = nullptr;
      }
    }
  }
  std::free(wave);
  return buffer;
}

// mode > 0 adds a reference, loading the sample if needed; mode < 0 drops one and unloads at zero,
// returning -1; mode 0 only looks the sample up. The result is the slot index or -1.
int TBSoundDeviceDirect::AcquireSample(int handle, int mode) {
  TBSoundSection held;
  TBSoundContext& c = C();
  int firstFree = -1;
  for (int i = 0; i < TBSOUND_SAMPLES; ++i) {
    TBSoundSample& s = c.samples[i];
    if (s.id == 0) {
      if (firstFree < 0) firstFree = i;
      continue;
    }
    if (s.id != static_cast<uint32_t>(handle)) continue;
    if (mode > 0) {
      // Only a non-streaming device reloads a buffer dropped by suspension.
      if (s.buffer == nullptr && !streaming) {
        // Dropped by a suspension: loaded again, its count kept.
        s.buffer = LoadSample(Describe(handle), &s.size, &s.silence);
        if (s.buffer == nullptr) return -1;
      }
      ++s.references;
      return i;
    }
    if (mode < 0) {
      if (s.references > 0) --s.references;
      if (s.references == 0) {
        Unload(handle);
        return -1;
      }
    }
    return i;
  }
  // Id 0 marks a free slot, so handle 0 can never be cached.
  if (mode <= 0 || firstFree < 0 || handle == 0) return -1;
  TBSoundSample& s = c.samples[firstFree];
  s.buffer = LoadSample(Describe(handle), &s.size, &s.silence);
  if (s.buffer == nullptr) return -1;
  s.id = static_cast<uint32_t>(handle);
  s.references = 1;
  TBSound::Instance->Notify(handle, -1);
  return firstFree;
}

// --- Operations --------------------------------------------------------------------------------

int TBSoundDeviceDirect::Play(int handle, unsigned priority, int flags, int pan, int volumeArgument, int frequency) {
  TBSoundContext& c = C();
  Reap();
  handle &= ~TBSOUND_CHANNEL;
  if (handle == static_cast<int>(first) || suspended || !enabled) return 0;
  if (c.directSound == nullptr) {
    // Suspend(0) remakes DirectSound when every device had been suspended.
    Suspend(0);
    if (c.directSound == nullptr) return 0;
  }
  const int attenuation = Attenuation(volumeArgument);
  // Attenuation of more than 60 dB is treated as silence and not played.
  if (attenuation < -6000) return 0;
  if ((flags & TBSOUND_ONCE) && AnyVoicePlays(handle)) return 0;
  const int index = ChooseVoice(priority, flags);
  if (index < 0) return 0;

  TBSoundSection held;
  TBSoundVoice& v = c.voices[index];
  TBSoundTakeVoice(v);
  // With LOADED the lookup uses mode 0, which never loads, and the reference is added by hand only
  // if a buffer is already there.
  int sample = AcquireSample(handle, (flags & TBSOUND_LOADED) ? 0 : 1);
  if (sample >= 0 && (flags & TBSOUND_LOADED)) {
    if (c.samples[sample].buffer == nullptr) sample = -1;
    else ++c.samples[sample].references;
  }
  if (sample < 0) {
    TBSoundReleaseVoice(v);
    return 0;
  }
  // The duplicate shares the cached sample's memory and has its own volume, pan and frequency.
  bool started = SUCCEEDED(c.directSound->DuplicateSoundBuffer(c.samples[sample].buffer, &v.buffer));
  if (started) {
    v.sample = static_cast<int16_t>(sample);
    v.buffer->SetVolume(attenuation);
    v.buffer->SetPan(MapPan(pan));
    v.buffer->SetFrequency(static_cast<DWORD>(MapFrequency(frequency)));
    DWORD status = 0;
    // A lost buffer is restored from its file through ServiceVoice with reason 1 before Play is
    // tried.
    if (SUCCEEDED(v.buffer->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST)) started = ServiceVoice(index, 1) != 0;
    if (started) started = SUCCEEDED(v.buffer->Play(0, 0, (flags & TBSOUND_LOOP) ? DSBPLAY_LOOPING : 0));
  }
  if (!started) {
    FreeVoice(v);
    TBSoundReleaseVoice(v);
    // On failure the voice is freed and the reference taken above is given back.
    AcquireSample(handle, -1);
    return 0;
  }
  v.priority = priority;
  v.silence = c.samples[sample].silence;
  v.state = 0;
  TBSoundReleaseVoice(v);
  return index | TBSOUND_CHANNEL;
}

void TBSoundDeviceDirect::Stop(int handle) {
  TBSoundContext& c = C();
  if (handle == static_cast<int>(first)) {
    for (int i = 0; i < TBSOUND_VOICES; ++i) {
      int id = 0;
      {
        TBSoundSection held;
        const TBSoundVoice& v = c.voices[i];
        if (v.buffer != nullptr && v.sample >= 0) id = static_cast<int>(c.samples[v.sample].id);
      }
      // Each id is collected under the section and stopped outside it through the virtual Stop, so
      // a subclass's Stop runs for each sound.
      if (id != 0 && Owns(id)) Stop(id);
    }
    return;
  }
  TBSoundSection held;
  Reap();
  int from = 0, to = TBSOUND_VOICES;
  if (handle & TBSOUND_CHANNEL) {
    const int index = handle & ~TBSOUND_CHANNEL;
    if (index < 0 || index >= TBSOUND_VOICES || c.voices[index].sample < 0) return;
    handle = static_cast<int>(c.samples[c.voices[index].sample].id);
    from = index;
    to = index + 1;
  }
  for (int i = from; i < to; ++i) {
    TBSoundVoice& v = c.voices[i];
    if (!PlaysHandle(v, handle)) continue;
    // Dropping the last reference unloads the sample, which stops all its voices: go on.
    if (AcquireSample(handle, -1) < 0) continue;
    TBSoundTakeVoice(v);
    FreeVoice(v);
    TBSoundReleaseVoice(v);
    return;
  }
}

void TBSoundDeviceDirect::Update() {
  TBSoundContext& c = C();
  const DWORD start = c.timerStart.load();
  // timerStart still set after a second means TimerProc has not run since StartTimer.
  if (start != 0 && c.timer.load() != 0 && timeGetTime() - start > 1000) {
    // The timer never fired: start it again.
    StopTimer();
    StartTimer();
  }
  Reap();
}

int TBSoundDeviceDirect::Preload(int handle) {
  if (suspended) return 0;
  return AcquireSample(handle, 1) >= 0 ? 1 : 0;
}

int TBSoundDeviceDirect::Unload(int handle) {
  TBSoundContext& c = C();
  TBSoundSection held;
  if (handle == static_cast<int>(first)) {
    // The device's own handle drops the whole cache, but only for a non-streaming device.
    if (streaming) return 0;
    FreeEveryVoice();
    ReleaseSamples(true);
    return 1;
  }
  const int index = AcquireSample(handle, 0);
  if (index < 0) return 0;
  TBSoundSample& s = c.samples[index];
  int playing = 0;
  for (const TBSoundVoice& v : c.voices)
    if (v.sample == index) ++playing;
  // What is left beyond the playing voices are preloads: one of them goes.
  int preloads = static_cast<int>(s.references) - playing;
  if (preloads > 0) {
    --s.references;
    if (--preloads > 0) return 0;
  }
  for (TBSoundVoice& v : c.voices) {
    if (v.sample != index) continue;
    TBSoundTakeVoice(v);
    FreeVoice(v);
    TBSoundReleaseVoice(v);
  }
  if (s.buffer != nullptr) s.buffer->Release();
  s = TBSoundSample{};
  TBSound::Instance->Notify(handle, -1);
  return 1;
}

int TBSoundDeviceDirect::IsPlaying(int handle) {
  TBSoundContext& c = C();
  Reap();
  TBSoundSection held;
  if (handle & TBSOUND_CHANNEL) {
    const int index = handle & ~TBSOUND_CHANNEL;
    if (index < 0 || index >= TBSOUND_VOICES || c.voices[index].sample < 0) return 0;
    // A channel handle returns its sound's id rather than 1.
    return static_cast<int>(c.samples[c.voices[index].sample].id);
  }
  for (const TBSoundVoice& v : c.voices) {
    if (v.sample < 0) continue;
    const uint32_t id = c.samples[v.sample].id;
    if (id == static_cast<uint32_t>(handle)) return 1;
    // The device's handle counts any playing sound with an id from first + 1 to first + count.
    if (handle == static_cast<int>(first) && id > first && id - first <= count) return 1;
  }
  return 0;
}

int TBSoundDeviceDirect::Enable(int state) {
  const int previous = enabled;
  // A negative state only reports; 0 stops every sound before disabling.
  if (state < 0) return previous;
  if (state == 0) {
    Stop(static_cast<int>(first));
    enabled = 0;
  } else {
    enabled = state;
  }
  return previous;
}

int TBSoundDeviceDirect::Suspend(int state) {
  TBSoundContext& c = C();
  if (state == -1) return suspended;
  bool stopTimer = false;
  bool failed = false;
  {
    TBSoundSection held;
    // Counted when this device's state changes, so a device suspended twice counts once.
    if (state == 0 && suspended != 0 && c.suspendedCount > 0) --c.suspendedCount;
    // suspendedCount changes only on a transition, so suspending a device twice counts once.
    if (state != 0 && suspended == 0 && c.suspendedCount < c.openCount) ++c.suspendedCount;
    suspended = state;
    if (state != 0) {
      Stop(static_cast<int>(first));
      Reap();
    }
    // When every open device is suspended, DirectSound and all buffers go while the cache keeps
    // its entries; when one resumes, DirectSound is made again and the format reapplied.
    if (c.suspendedCount >= c.openCount && c.directSound != nullptr) {
      // Everything is suspended: the buffers go, the cache keeps its entries and counts.
      FreeEveryVoice();
      ReleaseSamples(false);
      c.directSound->Release();
      c.directSound = nullptr;
      stopTimer = true;
    } else if (c.suspendedCount < c.openCount && c.directSound == nullptr && c.openCount > 0 &&
               MainWindowHandle() != nullptr) {
      if (MakeDirectSound()) {
        SetPrimaryFormat(0, 0, 0);
        for (TBSoundVoice& v : c.voices) SetVoiceFree(v);
        StartTimer();
      } else {
        failed = true;
      }
    }
  }
  // The timer is stopped only after the section is left, since TimerProc also takes the section.
  if (stopTimer) StopTimer();
  // When DirectSound cannot be made again, the suspended count is returned in place of the state.
  return failed ? c.suspendedCount : suspended;
}

int TBSoundDeviceDirect::SetVolume(int handle, int newVolume) {
  TBSoundContext& c = C();
  TBSoundSection held;
  if (handle == static_cast<int>(first)) {
    const int previous = volume;
    volume = std::clamp(newVolume, 0, 100);
    const int attenuation = Attenuation(-1);
    for (TBSoundVoice& v : c.voices) {
      if (v.buffer == nullptr || v.sample < 0) continue;
      const uint32_t id = c.samples[v.sample].id;
      // The device volume reaches voices whose ids run from first + 1 to first + count - 1.
      if (id > first && id - first < count) v.buffer->SetVolume(attenuation);
    }
    return previous;
  }
  const int attenuation = Attenuation(newVolume);
  for (int i = 0; i < TBSOUND_VOICES; ++i) {
    TBSoundVoice& v = c.voices[i];
    const bool chosen = Names(handle, i, v);
    if (chosen && v.buffer != nullptr) v.buffer->SetVolume(attenuation);
  }
  return 0;
}

int TBSoundDeviceDirect::SetPan(int handle, int pan) {
  TBSoundContext& c = C();
  const int mapped = MapPan(pan);
  TBSoundSection held;
  for (int i = 0; i < TBSOUND_VOICES; ++i) {
    TBSoundVoice& v = c.voices[i];
    if (v.buffer == nullptr || v.sample < 0) continue;
    bool chosen;
    if (handle == static_cast<int>(first))
      chosen = streaming ? v.state == 1 : v.state == 0;
    else
      chosen = Names(handle, i, v);
    if (chosen) v.buffer->SetPan(mapped);
  }
  return mapped;
}

int TBSoundDeviceDirect::SetFrequency(int handle, int hertz) {
  TBSoundContext& c = C();
  const int mapped = MapFrequency(hertz);
  TBSoundSection held;
  for (int i = 0; i < TBSOUND_VOICES; ++i) {
    TBSoundVoice& v = c.voices[i];
    if (v.buffer == nullptr || v.sample < 0) continue;
    const bool chosen = handle == static_cast<int>(first) || Names(handle, i, v);
    if (chosen) v.buffer->SetFrequency(static_cast<DWORD>(mapped));
  }
  return mapped;
}

const char* TBSoundDeviceDirect::Describe(int handle) {
  static char name[64];
  if (handle == static_cast<int>(first))
    return streaming ? "DirectSound Streaming audio device" : "DirectSound audio device";
  // The name sits in a static buffer that the next call overwrites: handle 7 with ".wav" gives
  // "sx_0007.wav".
  std::snprintf(name, sizeof name, "sx_%04d%.12s", handle, C().extension);
  return name;
}

int TBSoundDeviceDirect::ServiceVoice(int index, int reason) {
  if (index < 0 || index >= TBSOUND_VOICES) return 0;
  if (reason == 2) return RefillStream(index);
  if (reason != 1) return 0;
  // A lost buffer gets its memory back and the sample's bytes again, from its file.
  TBSoundContext& c = C();
  TBSoundSection held;
  TBSoundVoice& v = c.voices[index];
  if (v.buffer == nullptr || v.sample < 0 || FAILED(v.buffer->Restore())) return 0;
  const TBSoundSample& s = c.samples[v.sample];
  char path[300];
  uint32_t offset = 0, size = 0;
  // The file must hold the 44-byte header plus the sample's bytes; reading starts 44 bytes past
  // the located offset.
  if (!TBLocateFileData(Describe(static_cast<int>(s.id)), path, &offset, &size) || size < 44 + s.size) return 0;
  FILE* file = PlatformFileOpen(path, "rb");
  if (file == nullptr) return 0;
  void* region = nullptr;
  DWORD length = 0;
  bool done = false;
  if (std::fseek(file, static_cast<long>(offset) + 44, SEEK_SET) == 0 &&
      SUCCEEDED(v.buffer->Lock(0, s.size, &region, &length, nullptr, nullptr, 0))) {
    done = std::fread(region, 1, length, file) == length;
    v.buffer->Unlock(region, length, nullptr, 0);
  }
  std::fclose(file);
  return done ? 1 : 0;
}

void CALLBACK TBSoundDeviceDirect::TimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  TBSoundContext& c = C();
  // The exchange makes an overlapping timer callback return at once.
  if (c.inTimer.exchange(true)) return;
  c.timerStart = 0;
  {
    TBSoundSection held;
    for (int i = 0; i < TBSOUND_VOICES; ++i) {
      TBSoundVoice& v = c.voices[i];
      if (v.sample < 0 || (!HasSource(v) && v.state == 0)) continue;
      // Voices held elsewhere are skipped until the next tick.
      if (!TBSoundTryTakeVoice(v)) continue;
      {
        // The device list stays as it is while its device services the voice.
        std::lock_guard<std::recursive_mutex> list(TBSoundDeviceListLock());
        // The device list lock keeps FindDevice's result alive while the voice is serviced;
        // devices that are not DirectSound devices are passed over.
        auto* device = dynamic_cast<TBSoundDeviceDirect*>(TBSound::Instance->FindDevice(static_cast<int>(c.samples[v.sample].id)));
        if (device != nullptr) device->ServiceVoice(i, 2);
      }
      TBSoundReleaseVoice(v);
    }
  }
  c.inTimer = false;
}
