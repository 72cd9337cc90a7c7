// DirectSound over the mixer: the DirectSound object, secondary buffers (mixed while they play),
// their duplicates and the primary buffer (its format kept, never mixed).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <set>

#include "platform/sound.h"
#include "platform/sound/mixer.h"

using platform_sound::GainOfHundredths;
using platform_sound::Mixer;
using platform_sound::MixSource;
using platform_sound::SampleMemory;

namespace {

// Interface IDs that the QueryInterface methods compare against.
constexpr GUID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kIID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID kIID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// COM's answer for an object that offers one interface besides IUnknown.
template <typename Interface>
HRESULT Query(Interface* self, const GUID& own, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // A successful query adds a reference, as COM requires, so the caller must release what it gets
  // back.
  if (riid == kIID_IUnknown || riid == own) {
    self->AddRef();
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// The formats every buffer accepts: 8- or 16-bit PCM, mono or stereo, a rate within the
// DirectSound frequency range, and an nBlockAlign that matches the channels and bits.
bool ValidPcm(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f.nSamplesPerSec <= DSBFREQUENCY_MAX && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

class Buffer;

// Every secondary buffer alive, for the seams that count or lose them. Under Mixer::lock.
std::set<Buffer*>& LiveBuffers() {
  // Allocated once and never freed, so the set stays usable however late a buffer is released.
  static auto* live = new std::set<Buffer*>;
  return *live;
}

// One COM class serves both buffer kinds. The primary only records a format and a playing flag and
// never reaches LiveBuffers or the mixer. A secondary buffer's source_ is handed to the mixer
// while it plays.
class Buffer final : public IDirectSoundBuffer {
 public:
  Buffer(DWORD flags, const WAVEFORMATEX& format, std::shared_ptr<SampleMemory> memory)
      : flags_(flags), format_(format), primary_((flags & DSBCAPS_PRIMARYBUFFER) != 0) {
    format_.cbSize = 0;
    source_.memory = std::move(memory);
    source_.channels = format.nChannels;
    source_.bits = format.wBitsPerSample;
    source_.blockAlign = format.nBlockAlign;
    source_.frequency = format.nSamplesPerSec;
    // Only secondary buffers get a frame count and join LiveBuffers; the lock is taken just for
    // the insert.
    if (!primary_) {
      source_.frames = static_cast<DWORD>(source_.memory->bytes.size() / format.nBlockAlign);
      std::lock_guard<std::mutex> held(Mixer::Get().lock);
      LiveBuffers().insert(this);
    }
  }

  // A duplicate: the same bytes and settings, its own cursor, stopped.
  Buffer* Duplicate() {
    // The lock is held across construction, so source_ is not copied while it is being changed
    // under the lock elsewhere.
    std::lock_guard<std::mutex> held(Mixer::Get().lock);
    auto* copy = new (std::nothrow) Buffer(*this, 0);
    if (copy == nullptr) return nullptr;
    LiveBuffers().insert(copy);
    return copy;
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    return Query(static_cast<IDirectSoundBuffer*>(this), kIID_IDirectSoundBuffer, riid, object);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // On the last release, the source leaves the mixer and LiveBuffers under the lock before the
    // object is freed, so neither keeps a pointer to it.
    if (left == 0) {
      {
        std::lock_guard<std::mutex> held(Mixer::Get().lock);
        Mixer::Get().StopSource(&source_);
        LiveBuffers().erase(this);
      }
      delete this;
    }
    return left;
  }

  HRESULT GetCaps(DSBCAPS* caps) override {
    if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    // DSBCAPS_LOCSOFTWARE is always added to the creation flags; primaries report 0 bytes.
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = primary_ ? 0 : static_cast<DWORD>(source_.memory->bytes.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }

  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
    if (primary_) {
      if (playCursor) *playCursor = 0;
      if (writeCursor) *writeCursor = 0;
      return DS_OK;
    }
    Mixer& mixer = Mixer::Get();
    std::lock_guard<std::mutex> held(mixer.lock);
    const DWORD size = Size();
    // position holds whole frames in its upper 32 bits and a fraction in its lower bits. The play
    // cursor is the whole frame count in bytes, wrapped to the buffer size.
    const DWORD play = static_cast<DWORD>(source_.position >> 32) * source_.blockAlign % std::max<DWORD>(size, 1);
    DWORD write = play;
    if (source_.playing && mixer.Rate() != 0) {
      // The write cursor leads the play cursor by Ahead(), scaled from the mixer rate to this
      // buffer's frequency and rounded up. Ahead 1024 at rate 44100, for a 22050 Hz stereo 16-bit
      // buffer, is 512 frames or 2048 bytes, wrapped to the size.
      const uint64_t aheadFrames =
          (static_cast<uint64_t>(mixer.Ahead()) * source_.frequency + mixer.Rate() - 1) / mixer.Rate();
      write = static_cast<DWORD>((play + aheadFrames * source_.blockAlign) % size);
    }
    if (playCursor) *playCursor = play;
    if (writeCursor) *writeCursor = write;
    return DS_OK;
  }

  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, DWORD* sizeWritten) override {
    // A null format asks only for the size needed.
    if (format == nullptr) {
      if (sizeWritten == nullptr) return DSERR_INVALIDPARAM;
      *sizeWritten = sizeof(WAVEFORMATEX);
      return DS_OK;
    }
    // At most the caller's size is copied, so a short buffer receives a truncated header.
    const DWORD n = std::min<DWORD>(sizeAllocated, sizeof(WAVEFORMATEX));
    std::memcpy(format, &format_, n);
    if (sizeWritten) *sizeWritten = n;
    return DS_OK;
  }

  HRESULT GetVolume(LONG* volume) override {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    *volume = volume_;
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (pan == nullptr) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    *pan = pan_;
    return DS_OK;
  }
  HRESULT GetFrequency(DWORD* frequency) override {
    if (frequency == nullptr) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::mutex> held(Mixer::Get().lock);
    *frequency = source_.frequency;
    return DS_OK;
  }

  HRESULT GetStatus(DWORD* status) override {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> held(Mixer::Get().lock);
    if (primary_) {
      *status = primaryPlaying_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
      return DS_OK;
    }
    DWORD s = 0;
    if (source_.playing) s |= DSBSTATUS_PLAYING | (source_.looping ? DSBSTATUS_LOOPING : 0);
    if (source_.memory->lost) s |= DSBSTATUS_BUFFERLOST;
    *status = s;
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
               DWORD flags) override {
    if (region1 == nullptr || bytes1 == nullptr || primary_) return DSERR_INVALIDPARAM;
    const DWORD size = Size();
    // Called before this method takes the lock, because GetCurrentPosition takes the same
    // non-recursive mutex.
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    {
      std::lock_guard<std::mutex> held(Mixer::Get().lock);
      if (source_.memory->lost) return DSERR_BUFFERLOST;
    }
    // The regions point straight into the buffer's bytes and no copy is made, so writes through
    // them change the buffer's contents directly.
    uint8_t* base = source_.memory->bytes.data();
    // A range past the end wraps to the start: size 1000, offset 900 and 300 bytes give 100 bytes
    // at 900 and 200 bytes at 0. Without a second region, such a wrap is refused.
    const DWORD first = std::min(bytes, size - offset);
    *region1 = base + offset;
    *bytes1 = first;
    if (region2 != nullptr && bytes2 != nullptr) {
      *region2 = bytes > first ? base : nullptr;
      *bytes2 = bytes - first;
    } else if (bytes > first) {
      return DSERR_INVALIDPARAM;
    }
    return DS_OK;
  }

  // Writes already went into memory at Lock, so Unlock only checks that each region lies inside
  // the buffer; a null region must come with zero bytes.
  HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override {
    if (primary_) return DSERR_INVALIDPARAM;
    const uint8_t* base = source_.memory->bytes.data();
    const DWORD size = Size();
    auto inside = [&](const void* p, DWORD n) {
      if (p == nullptr) return n == 0;
      const auto* b = static_cast<const uint8_t*>(p);
      return b >= base && static_cast<DWORD>(b - base) + n <= size;
    };
    return inside(region1, bytes1) && inside(region2, bytes2) ? DS_OK : DSERR_INVALIDPARAM;
  }

  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    (void)priority;
    if (reserved != 0) return DSERR_INVALIDPARAM;
    Mixer& mixer = Mixer::Get();
    std::lock_guard<std::mutex> held(mixer.lock);
    if (primary_) {
      primaryPlaying_ = true;
      return DS_OK;
    }
    // A lost buffer cannot start until Restore clears the flag.
    if (source_.memory->lost) return DSERR_BUFFERLOST;
    // looping is set before StartSource, so the mixer sees it from the first mix.
    source_.looping = (flags & DSBPLAY_LOOPING) != 0;
    mixer.StartSource(&source_);
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    if (primary_) return DSERR_INVALIDCALL;
    if (position >= Size()) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> held(Mixer::Get().lock);
    // The position is rounded down to a whole frame and the fraction cleared: byte 1003 in a
    // buffer with 4-byte frames becomes frame 250.
    source_.position = static_cast<uint64_t>(position / source_.blockAlign) << 32;
    return DS_OK;
  }

  HRESULT SetFormat(LPCWAVEFORMATEX format) override {
    if (!primary_) return DSERR_INVALIDCALL;
    if (format == nullptr) return DSERR_INVALIDPARAM;
    if (!ValidPcm(*format)) return DSERR_BADFORMAT;
    format_ = *format;
    format_.cbSize = 0;
    // nAvgBytesPerSec is recomputed from the rate and block size rather than taken from the
    // caller.
    format_.nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    return DS_OK;
  }

  HRESULT SetVolume(LONG volume) override {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    UpdateGains();
    return DS_OK;
  }

  HRESULT SetPan(LONG pan) override {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan_ = pan;
    UpdateGains();
    return DS_OK;
  }

  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary_) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> held(Mixer::Get().lock);
    // DSBFREQUENCY_ORIGINAL restores the rate of the format the buffer was created with.
    source_.frequency = frequency == DSBFREQUENCY_ORIGINAL ? format_.nSamplesPerSec : frequency;
    return DS_OK;
  }

  HRESULT Stop() override {
    Mixer& mixer = Mixer::Get();
    std::lock_guard<std::mutex> held(mixer.lock);
    if (primary_)
      primaryPlaying_ = false;
    else
      mixer.StopSource(&source_);
    return DS_OK;
  }

  HRESULT Restore() override {
    if (primary_) return DS_OK;
    std::lock_guard<std::mutex> held(Mixer::Get().lock);
    // Only the lost flag is cleared; the silence Lose wrote stays until the caller refills the
    // buffer.
    source_.memory->lost = false;
    return DS_OK;
  }

  // Under Mixer::lock. What the buffer held is gone: it reads as silence until written again.
  void Lose() {
    source_.memory->lost = true;
    // 8-bit PCM is unsigned with silence at 0x80; 16-bit silence is 0.
    std::fill(source_.memory->bytes.begin(), source_.memory->bytes.end(), source_.bits == 8 ? 0x80 : 0);
    Mixer::Get().StopSource(&source_);
  }

 private:
  // The duplicate's constructor, under Mixer::lock.
  Buffer(const Buffer& from, int)
      : flags_(from.flags_), format_(from.format_), primary_(false), volume_(from.volume_), pan_(from.pan_),
        source_(from.source_) {
    // The copy starts stopped at frame 0, whatever the original was doing.
    source_.playing = false;
    source_.position = 0;
  }
  // The destructor is private, so buffers are freed only through Release.
  ~Buffer() = default;

  DWORD Size() const { return static_cast<DWORD>(source_.memory->bytes.size()); }

  // Volume and pan are both in hundredths passed to GainOfHundredths. A positive pan attenuates
  // the left channel by pan and a negative one attenuates the right by -pan: pan 600 keeps the
  // right at full gain and scales the left by GainOfHundredths(-600). Gains are computed first and
  // only stored under the lock.
  void UpdateGains() {
    const float volume = GainOfHundredths(volume_);
    const float left = pan_ > 0 ? GainOfHundredths(-pan_) : 1.0f;
    const float right = pan_ < 0 ? GainOfHundredths(pan_) : 1.0f;
    std::lock_guard<std::mutex> held(Mixer::Get().lock);
    source_.gainLeft = volume * left;
    source_.gainRight = volume * right;
  }

  // Starts at 1, for the reference the creator hands out.
  std::atomic<ULONG> refs_{1};
  DWORD flags_;
  WAVEFORMATEX format_;
  bool primary_;
  // The primary's only playback state; the mixer never sees it.
  bool primaryPlaying_ = false;
  LONG volume_ = 0;
  LONG pan_ = 0;
  MixSource source_;
};

// The device object holds the mixer's output open for its lifetime and closes it on the last
// Release.
class DirectSound final : public IDirectSound {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    return Query(static_cast<IDirectSound*>(this), kIID_IDirectSound, riid, object);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // Pairs with the OpenOutput in DirectSoundCreate.
      Mixer::Get().CloseOutput();
      delete this;
    }
    return left;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) override {
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (desc == nullptr || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    // The primary takes no size or format from the caller and starts as 22050 Hz 8-bit stereo,
    // which SetFormat can change later.
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
      WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 22050 * 2, 2, 8, 0};
      *buffer = new (std::nothrow) Buffer(desc->dwFlags, format, std::make_shared<SampleMemory>());
      return *buffer != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
    }
    if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& format = *desc->lpwfxFormat;
    if (!ValidPcm(format)) return DSERR_BADFORMAT;
    // The size must also hold at least one frame.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < format.nBlockAlign)
      return DSERR_INVALIDPARAM;
    // make_shared, assign and new can each throw bad_alloc here, so they share one handler.
    try {
      auto memory = std::make_shared<SampleMemory>();
      // The buffer starts filled with silence for its sample width.
      memory->bytes.assign(desc->dwBufferBytes, format.wBitsPerSample == 8 ? 0x80 : 0);
      *buffer = new Buffer(desc->dwFlags, format, std::move(memory));
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
  }

  HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override {
    if (original == nullptr || duplicate == nullptr) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    auto* from = static_cast<Buffer*>(original);
    // flags_ is private, so the primary is recognised through GetCaps.
    DSBCAPS caps{sizeof(DSBCAPS), 0, 0, 0, 0};
    from->GetCaps(&caps);
    if (caps.dwFlags & DSBCAPS_PRIMARYBUFFER) return DSERR_INVALIDCALL;
    *duplicate = from->Duplicate();
    return *duplicate != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    (void)window;
    // Only levels from DSSCL_NORMAL to DSSCL_WRITEPRIMARY are accepted; the window is ignored.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  DWORD level_ = 0;
};

}  // namespace

HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* directSound, IUnknown* outer) {
  if (directSound == nullptr) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  // Only the default device, given as a null GUID, is accepted.
  if (device != nullptr) return DSERR_NODRIVER;
  // The output opens before the object exists; if the allocation then fails, the output is closed
  // again so opens and closes stay paired.
  if (!Mixer::Get().OpenOutput()) return DSERR_NODRIVER;
  *directSound = new (std::nothrow) DirectSound;
  if (*directSound == nullptr) {
    Mixer::Get().CloseOutput();
    return DSERR_OUTOFMEMORY;
  }
  return DS_OK;
}

void PlatformSoundUseManualOutput(bool manual, DWORD rate) {
  Mixer& mixer = Mixer::Get();
  std::lock_guard<std::mutex> held(mixer.lock);
  // The rate is stored even when manual is false.
  mixer.manual = manual;
  mixer.manualRate = rate;
}

bool PlatformSoundRender(int16_t* out, DWORD frames) {
  Mixer& mixer = Mixer::Get();
  {
    std::lock_guard<std::mutex> held(mixer.lock);
    // Nothing is rendered unless manual output is on and the mixer has a nonzero rate; the lock is
    // released before Render is called.
    if (!mixer.manual || mixer.Rate() == 0) return false;
  }
  mixer.Render(out, frames);
  return true;
}

DWORD PlatformSoundOutputRate() { return Mixer::Get().Rate(); }

int PlatformSoundBufferCount() {
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  // Counts secondary buffers and duplicates; primaries never enter the set.
  return static_cast<int>(LiveBuffers().size());
}

int PlatformSoundPlayingCount() { return Mixer::Get().PlayingCount(); }

void PlatformSoundLoseBuffers() {
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  // Lose expects Mixer::lock held, and this one lock covers every buffer at once.
  for (Buffer* buffer : LiveBuffers()) buffer->Lose();
}
