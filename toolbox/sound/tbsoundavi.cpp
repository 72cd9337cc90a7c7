/*
 * Plays a movie's audio stream through the voices of the DirectSound devices' shared context. A
 * caller first registers an AVI audio stream under one of the fifteen handles after first, then
 * plays that handle. Play reads the track's format and builds a PCM ring buffer, through a
 * converter when the track is compressed. It then fills the voice's movie fields and hands the
 * voice to StartStream, and the shared timer refills the ring through ServiceVoice, which pulls
 * whole blocks with ReadSource. Registrations in registered_ are read and written under
 * TBSoundSection, and both Stop and a played-out release-registered track end in Forget, which
 * frees the slot.
 */
#include "toolbox/sound/tbsoundavi.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolbox/sound/tbsoundstream.h"

// Set by Create and cleared by Close only when it still points at the closing device, so the
// static calls see null once the device is gone.
TBSoundDeviceDirectStreamAvi* TBSoundDeviceDirectStreamAvi::Instance = nullptr;

namespace {

// A track's format block larger than this is taken for a broken file.
constexpr LONG kLargestFormat = 65536;

}  // namespace

int TBSoundDeviceDirectStreamAvi::Create(uint32_t first, uint32_t count) {
  if (TBSound::Instance->FindDevice(static_cast<int>(first)) != nullptr ||
      TBSound::Instance->FindDevice(static_cast<int>(first + count)) != nullptr)
    return 0;
  // The movie's sound uses the voices and the timer of the DirectSound devices' shared context.
  if (Shared.openCount == 0) return 0;
  // The increment balances the decrement in TBSoundDeviceDirect::Close, so the shared context is
  // torn down only after this device closes as well.
  ++Shared.openCount;
  auto* device = new TBSoundDeviceDirectStreamAvi;
  device->first = first;
  device->count = count;
  // The streaming mode and the 140 refill percentage are fixed here rather than passed in.
  device->streaming = 2;
  device->refillPercent = 140;
  Instance = device;
  return 1;
}

void TBSoundDeviceDirectStreamAvi::Close() {
  if (Instance == this) Instance = nullptr;
  TBSoundDeviceDirect::Close();
}

TBSoundDeviceDirectStreamAvi::Registration* TBSoundDeviceDirectStreamAvi::RegistrationOf(int handle) {
  // Handles first + 1 to first + 15 map to slots 0 to 14; with first 500, handle 501 is slot 0 and
  // handle 500 gives -1 and so null. The 64-bit sum cannot overflow for any int handle.
  const int64_t slot = int64_t{handle} - first - 1;
  return slot >= 0 && slot < kHandles ? &registered_[slot] : nullptr;
}

int TBSoundDeviceDirectStreamAvi::RegisterStream(PAVISTREAM stream, bool release) {
  TBSoundDeviceDirectStreamAvi* device = Instance;
  if (stream == nullptr || device == nullptr) return 0;
  // The lowest handle whose slot is empty, or played and no longer sounding, wins.
  for (int i = 0; i < kHandles; ++i) {
    const int handle = static_cast<int>(device->first) + 1 + i;
    bool free;
    {
      TBSoundSection held;
      const Registration& r = device->registered_[i];
      free = r.stream == nullptr || r.played;
    }
    // A played handle is free again once it is silent.
    if (!free || TBSound::Instance->IsPlaying(handle) != 0) continue;
    TBSoundSection held;
    // played starts false, so the handle stays taken until Play has used it and its sound has
    // ended.
    device->registered_[i] = Registration{stream, static_cast<uint8_t>(release ? 1 : 0), false};
    return handle;
  }
  return 0;
}

PAVISTREAM TBSoundDeviceDirectStreamAvi::StreamOf(int handle) {
  if (Instance == nullptr) return nullptr;
  TBSoundSection held;
  const Registration* r = Instance->RegistrationOf(handle);
  return r != nullptr ? r->stream : nullptr;
}

void TBSoundDeviceDirectStreamAvi::Forget(int handle) {
  Registration* r = RegistrationOf(handle);
  if (r == nullptr) return;
  // Only release registrations give the stream back, and each one pairs AVIStreamRelease with one
  // AVIFileExit.
  if (r->release && r->stream != nullptr) {
    AVIStreamRelease(r->stream);
    AVIFileExit();
  }
  // The stream is not kept after it is released or handed back: a later Play finds none.
  *r = Registration{};
}

int TBSoundDeviceDirectStreamAvi::Play(int handle, unsigned priority, int flags, int pan, int volumeArgument,
                                       int frequency) {
  TBSoundContext& c = Shared;
  // Without the timer nothing would ever refill the ring, so the track is refused.
  if (c.timer.load() == 0) return 0;
  // Reap frees finished voices first, so ChooseVoice and the ONCE check see only sounds that are
  // still playing.
  Reap();
  handle &= ~TBSOUND_CHANNEL;
  // The device's own handle, first, names the device and is never a playable track.
  if (handle == static_cast<int>(first) || suspended || !enabled || c.directSound == nullptr) return 0;
  if ((flags & TBSOUND_ONCE) && AnyVoicePlays(handle)) return 0;
  const int index = ChooseVoice(priority, flags);
  if (index < 0) return 0;
  const int entry = StreamEntry(handle);
  if (entry < 0) return 0;
  PAVISTREAM stream = nullptr;
  {
    TBSoundSection held;
    // The stream is read under the section, which is then left for the slow file calls and taken
    // again at the end.
    if (Registration* r = RegistrationOf(handle)) stream = r->stream;
  }
  if (stream == nullptr) return 0;

  // The track's format with its extra bytes (a compressed format's coefficients), and its length.
  LONG size = 0;
  // The first call with a null buffer only fetches the block size. Anything under 16 bytes lacks
  // the fixed fields that TBSoundFormat reads.
  if (AVIStreamReadFormat(stream, 0, nullptr, &size) != AVIERR_OK || size < 16 || size > kLargestFormat) return 0;
  // The block is at least sizeof(WAVEFORMATEX), so the memcpy below fits even for a 16-byte block.
  std::vector<uint8_t> format(std::max<size_t>(static_cast<size_t>(size), sizeof(WAVEFORMATEX)), 0);
  AVISTREAMINFOA info{};
  if (AVIStreamReadFormat(stream, 0, format.data(), &size) != AVIERR_OK ||
      AVIStreamInfoA(stream, &info, sizeof info) != AVIERR_OK)
    return 0;
  WAVEFORMATEX track = TBSoundFormat(format.data());
  // Extra bytes the block does not hold are not handed on.
  track.cbSize = size >= 18 ? std::min<WORD>(TBSoundWord(format.data() + 16), static_cast<WORD>(size - 18)) : 0;
  // The cleaned header is written back over the block's head, so the converter sees the clamped
  // cbSize.
  std::memcpy(format.data(), &track, sizeof track);
  // The length counts samples; a negative result from AVIStreamLength becomes 0.
  const uint64_t length = static_cast<uint32_t>(std::max<LONG>(AVIStreamLength(stream), 0));

  const bool compressed = track.wFormatTag != WAVE_FORMAT_PCM;
  WAVEFORMATEX ring = track;
  ring.cbSize = 0;
  uint32_t sourceBlock = track.nBlockAlign;
  // PCM bytes are bits / 8 × channels × samples: one second of 16-bit stereo at 44100 gives 2 × 2
  // × 44100 = 176400.
  uint64_t dataSize = uint64_t{track.wBitsPerSample} / 8 * track.nChannels * length;
  TBSoundStreamConverter* converter = nullptr;
  if (compressed) {
    ring = TBSoundDecodedFormat(track);
    // For a compressed track the converter reports the decoded size in pcmBytes, and sourceBlock
    // keeps the track's nBlockAlign.
    const uint64_t sourceBytes = length * info.dwSampleSize;
    uint32_t pcmBytes = 0;
    converter = TBSoundMakeConverter(reinterpret_cast<const WAVEFORMATEX*>(format.data()), ring,
                                     static_cast<uint32_t>(std::min<uint64_t>(sourceBytes, 0xFFFFFFFFu)), &pcmBytes);
    if (converter == nullptr) return 0;
    dataSize = pcmBytes;
  } else {
    // A PCM block is one sample frame: 16-bit stereo gives 2 × 16 / 8 = 4. A zero would stall
    // ReadSource.
    sourceBlock = uint32_t{track.nChannels} * track.wBitsPerSample / 8;
    if (sourceBlock == 0) return 0;
  }

  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLVOLUME, TBSOUND_RING, 0, &ring, GUID{}};
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(c.directSound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
    TBSoundFreeConverter(converter);
    return 0;
  }
  buffer->SetVolume(Attenuation(volumeArgument));
  buffer->SetPan(MapPan(pan));
  buffer->SetFrequency(static_cast<DWORD>(MapFrequency(frequency)));

  TBSoundSection held;
  Registration* r = RegistrationOf(handle);
  // Stop or Forget may have cleared or replaced the registration while the section was free; the
  // new buffer and converter are then given back.
  if (r == nullptr || r->stream != stream) {  // stopped meanwhile
    buffer->Release();
    TBSoundFreeConverter(converter);
    return 0;
  }
  // Marking the handle played lets RegisterStream hand it out again once the voice is silent.
  r->played = true;
  TBSoundVoice& v = c.voices[index];
  TBSoundTakeVoice(v);
  v.buffer = buffer;
  v.movie = stream;
  v.moviePosition = 0;
  v.movieBlock = sourceBlock;
  v.converter = converter;
  v.loopOffset = 0;  // a movie's sound never loops
  return StartStream(index, entry, handle, priority, static_cast<uint32_t>(std::min<uint64_t>(dataSize, 0xFFFFFFFFu)),
                     ring);
}

void TBSoundDeviceDirectStreamAvi::Stop(int handle) {
  if (handle == static_cast<int>(first)) {
    TBSoundDeviceDirect::Stop(handle);  // each of the device's sounds by its handle
    return;
  }
  int sound = handle;
  if (handle & TBSOUND_CHANNEL) {
    TBSoundSection held;
    const int index = handle & ~TBSOUND_CHANNEL;
    if (index < 0 || index >= TBSOUND_VOICES || Shared.voices[index].sample < 0) return;
    // The sound's id is read before the base Stop frees the voice; afterwards the voice's sample
    // is -1 and the id is lost.
    sound = static_cast<int>(Shared.samples[Shared.voices[index].sample].id);
  }
  // The voice lets its track go without closing it, as every stream voice of a movie does.
  TBSoundDeviceDirect::Stop(handle);
  TBSoundSection held;
  // Forget runs under the section, as RegistrationOf requires.
  Forget(sound);
}

int TBSoundDeviceDirectStreamAvi::ServiceVoice(int index, int reason) {
  // A ring is only ever refilled; it has no file to be restored from.
  if (index < 0 || index >= TBSOUND_VOICES || reason != 2) return 0;
  const int done = RefillStream(index);
  TBSoundSection held;
  const TBSoundVoice& v = Shared.voices[index];
  // When the refill leaves the voice in state 2 with its sample still set, a release registration
  // gives its stream back at once.
  if (v.state == 2 && v.sample >= 0) {
    Registration* r = RegistrationOf(static_cast<int>(Shared.samples[v.sample].id));
    if (r != nullptr && r->release) Forget(static_cast<int>(Shared.samples[v.sample].id));
  }
  return done;
}

int TBSoundDeviceDirectStreamAvi::ReadSource(TBSoundVoice& v, uint8_t* destination, int count) {
  if (v.movie == nullptr || v.movieBlock == 0 || count < static_cast<int>(v.movieBlock)) return 0;
  LONG bytes = 0, samples = 0;
  // Only whole blocks are asked for: with a block of 4 and count 1000, 250 samples are read from
  // moviePosition.
  if (AVIStreamRead(v.movie, v.moviePosition, count / static_cast<LONG>(v.movieBlock), destination, count, &bytes,
                    &samples) != AVIERR_OK)
    return 0;
  // The position advances by the samples actually read, so a short read resumes where it stopped.
  v.moviePosition += samples;
  return bytes;
}

void TBSoundDeviceDirectStreamAvi::UnreadSource(TBSoundVoice& v, int count) {
  // The position steps back by whole blocks only: 6 bytes with a block of 4 moves back 1 sample.
  if (v.movieBlock != 0) v.moviePosition -= count / static_cast<int32_t>(v.movieBlock);
}
