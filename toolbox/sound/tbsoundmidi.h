// The MIDI music device: one song at a time through the platform's MCI sequencer under the
// alias "tbMIDIaudio", looping on request, its volume on the auxiliary (music) volume.
#pragma once

#include <cstdint>

#include "toolbox/tbsound.h"

class TBSoundDeviceMidi : public TBSoundDevice {
 public:
  // 1 when made; the first MIDI device probes the sequencer.
  static int Create(uint32_t first, uint32_t count);

  void Close() override;
  int Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) override;
  void Stop(int handle) override;
  void Update() override;
  int IsPlaying(int handle) override;
  int Enable(int state) override;
  int Suspend(int state) override;
  // The music volume 0-100 (-1 changes nothing, -777 restores the volume found at the first
  // call); returns the setting that matches the volume found before the change, -1 without a
  // music volume control.
  int SetVolume(int handle, int volume) override;
  const char* Describe(int handle) override;

  // The volume curve: level in 64ths for the volumes 0 to 100.
  static const uint8_t Curve[101];

 private:
  TBSoundDeviceMidi() = default;
};
