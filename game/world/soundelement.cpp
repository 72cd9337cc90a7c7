/*
 * Keeps a static list of active sound elements, each a looping sound. After an optional start
 * delay, an element starts playing and glides its volume, pan and frequency toward their targets
 * on each update. Activate adds the element once, touches its timer and runs one update; UpdateAll
 * steps every active element; Deactivate removes it, stops its channel and zeroes its state. The
 * setters store their value even without a channel, so Play starts with the stored pan, frequency
 * and volume.
 */
#include "game/world/soundelement.h"

#include <algorithm>

#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbsound.h"

TBArray<SoundElement*> SoundElement::Active{0, 5};

namespace {

TBSoundDevice* DeviceOf(int32_t id) {
  return TBSound::Instance != nullptr ? TBSound::Instance->FindDevice(id) : nullptr;
}

// A linear search, so each activity check costs one pass over the list.
int IndexOf(const SoundElement* element) {
  for (int i = 0; i < SoundElement::Active.count; ++i)
    if (SoundElement::Active[i] == element) return i;
  return -1;
}

// A value moved by the fraction f of its way to the target, truncated.
int32_t Glide(int32_t value, int32_t target, float f) {
  // For example, value 100, target 200 and f 0.25 give 125. A gap of 1 (100 to 101 at f 0.3 gives
  // 100.3, truncated to 100) moves only when f reaches 1.
  return static_cast<int32_t>(static_cast<float>(value) + static_cast<float>(target - value) * f);
}

}  // namespace

SoundElement::~SoundElement() { Deactivate(); }

bool SoundElement::IsActive() const { return IndexOf(this) >= 0; }

void SoundElement::Activate() {
  if (!IsActive()) Active.Append(this);
  timer.Elapsed(1);
  Update();
}

void SoundElement::Deactivate() {
  const int index = IndexOf(this);
  if (index < 0) return;
  // The element is removed from the list before its sound is stopped and its state zeroed.
  Active.Remove(index);
  StopSound();
  volume = 0;
  frequency = 0;
  pan = 0;
  startDelay = 0;
}

void SoundElement::UpdateAll() {
  for (int i = 0; i < Active.count; ++i) Active[i]->Update();
}

void SoundElement::Update() {
  const uint32_t elapsed = timer.Elapsed(-1);
  // f is elapsed time over glideTime, capped at 1: elapsed 50 over 200 gives 0.25. A glideTime of
  // 0 or less jumps straight to the targets.
  const float f = glideTime <= 0 ? 1.0f : std::min(1.0f, static_cast<float>(elapsed) / static_cast<float>(glideTime));
  if (startDelay != 0) {
    // The delay counts down by elapsed time, with elapsed capped at 0x7FFF. For example, a delay
    // of 300 with 120 elapsed leaves 180, and the update returns before playing.
    const int32_t left = static_cast<int32_t>(startDelay) - static_cast<int32_t>(std::min<uint32_t>(elapsed, 0x7FFF));
    if (left > 0) {
      startDelay = static_cast<int16_t>(left);
      return;
    }
    startDelay = 0;
  }
  // A sound that has stopped or never started is started again.
  if (!IsPlaying()) Play();
  if (volume != targetVolume) SetVolume(Glide(volume, targetVolume, f));
  if (pan != targetPan) SetPan(Glide(pan, targetPan, f));
  // A targetFrequency of 0 leaves the frequency alone.
  if (targetFrequency != 0 && targetFrequency != frequency) SetFrequency(Glide(frequency, targetFrequency, f));
}

void SoundElement::Play() {
  TBSoundDevice* device = DeviceOf(soundId);
  if (device == nullptr) return;
  // FrequencyControl is 1 only for the duration of this Play call.
  TBSoundDeviceDirect::FrequencyControl = 1;
  channel = device->Play(soundId, static_cast<unsigned>(playParameter), TBSOUND_LOOP, pan, -1, frequency);
  TBSoundDeviceDirect::FrequencyControl = 0;
  // A channel of 0 means nothing started. Otherwise the stored volume is applied once playback has
  // begun.
  if (channel != 0) SetVolume(volume);
}

void SoundElement::StopSound() {
  if (channel == 0) return;
  if (TBSoundDevice* device = DeviceOf(soundId)) device->Stop(channel);
  channel = 0;
}

bool SoundElement::IsPlaying() const {
  TBSoundDevice* device = DeviceOf(soundId);
  return channel != 0 && device != nullptr && device->IsPlaying(channel) != 0;
}

void SoundElement::SetVolume(int32_t value) {
  if (channel != 0)
    if (TBSoundDevice* device = DeviceOf(soundId)) device->SetVolume(channel, value);
  volume = static_cast<int16_t>(value);
}

void SoundElement::SetPan(int32_t value) {
  if (channel != 0)
    if (TBSoundDevice* device = DeviceOf(soundId)) device->SetPan(channel, value);
  pan = static_cast<int16_t>(value);
}

void SoundElement::SetFrequency(int32_t value) {
  if (channel != 0)
    if (TBSoundDevice* device = DeviceOf(soundId)) device->SetFrequency(channel, value);
  frequency = value;
}
