/*
 * Plays nothing and instead records each call into lists, keeping a set of sounding handles that
 * Play adds to and Stop removes from. IsPlaying answers from that set, and every other call is
 * only logged. TBSoundRegisterRecorder registers the device under the name "Record".
 */
#include <algorithm>

#include "toolbox/tbsound.h"

int TBSoundDeviceRecord::Create(uint32_t first, uint32_t count) {
  if (TBSound::Instance->FindDevice(static_cast<int>(first)) != nullptr ||
      TBSound::Instance->FindDevice(static_cast<int>(first + count)) != nullptr)
    return 0;
  auto* device = new TBSoundDeviceRecord;
  device->first = first;
  device->count = count;
  return 1;
}

TBSoundDeviceRecord* TBSoundDeviceRecord::Find(int handle) {
  // Null when no device owns the handle or when that device is of another kind.
  return dynamic_cast<TBSoundDeviceRecord*>(TBSound::Instance->FindDevice(handle));
}

void TBSoundDeviceRecord::Close() {
  Unlink();
  delete this;
}

int TBSoundDeviceRecord::Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) {
  // The device's own first handle is refused; any other play is logged, its handle is added to the
  // sounding set once, and the handle itself is returned.
  if (handle == static_cast<int>(first)) return 0;
  played.push_back({handle, priority, flags, pan, volume, frequency});
  if (std::find(sounding.begin(), sounding.end(), handle) == sounding.end()) sounding.push_back(handle);
  return handle;
}

void TBSoundDeviceRecord::Stop(int handle) {
  stopped.push_back(handle);
  // The device's first handle silences everything; any other handle removes only itself.
  if (handle == static_cast<int>(first))
    sounding.clear();
  else
    sounding.erase(std::remove(sounding.begin(), sounding.end(), handle), sounding.end());
}

int TBSoundDeviceRecord::IsPlaying(int handle) {
  // The device's first handle asks whether anything sounds at all.
  if (handle == static_cast<int>(first)) return sounding.empty() ? 0 : 1;
  return std::find(sounding.begin(), sounding.end(), handle) != sounding.end() ? 1 : 0;
}

int TBSoundDeviceRecord::Enable(int state) {
  // Logged only: the state does not change what plays, and the call always reports 1.
  enables.push_back(state);
  return 1;
}

int TBSoundDeviceRecord::SetVolume(int handle, int volume) {
  volumes.emplace_back(handle, volume);
  return 1;
}

int TBSoundDeviceRecord::SetFrequency(int handle, int hertz) {
  frequencies.emplace_back(handle, hertz);
  return 1;
}

int TBSoundDeviceRecord::SetPan(int handle, int pan) {
  pans.emplace_back(handle, pan);
  return 1;
}

int TBSoundDeviceRecord::Preload(int handle) {
  preloaded.push_back(handle);
  return 1;
}

void TBSoundRegisterRecorder() { TBSoundRegisterDevice("Record", TBSoundDeviceRecord::Create); }
