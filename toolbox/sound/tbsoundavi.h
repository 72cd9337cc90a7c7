// The movie sound device: plays the sound track of a movie that TBWinXAVIBuffer decodes. Each
// track streams from the AVI file's audio stream into a ring, as the streaming device streams
// its files (refills on the 50 ms timer), decoded through the compression manager when it is not
// PCM. A movie registers its track under one of the device's handles (first + 1 to first + 15)
// and plays that handle. The first buffer movie makes the device while a DirectSound device is
// open; it stays until the manager closes every device.
#pragma once

#include <cstdint>

#include "platform/video.h"
#include "toolbox/sound/tbsounddirect.h"

class TBSoundDeviceDirectStreamAvi : public TBSoundDeviceDirect {
 public:
  static constexpr int kHandles = 15;

  // 1 when made; refused when a device owns first or first + count, or when no DirectSound
  // device is open. It counts as one more open DirectSound device.
  static int Create(uint32_t first, uint32_t count);
  // A handle for the track, 0 without a track or a device, or when all 15 are taken. A handle is
  // taken from its registration until its sound has been played and is silent again, or is
  // stopped. With release, the track is released (and AVIFileExit called) once it has played out
  // or is stopped; without, the caller keeps it and must stop the handle before releasing it.
  static int RegisterStream(PAVISTREAM stream, bool release);
  // The track registered under a handle, null for none: a stopped handle has none, and a handle
  // taken again holds its new track.
  static PAVISTREAM StreamOf(int handle);
  // The movie sound device, null while there is none.
  static TBSoundDeviceDirectStreamAvi* Instance;

  void Close() override;
  // Plays a registered handle's track from its start (pan and frequency reach the ring only as
  // far as a ring without those controls takes them); the channel handle or 0.
  int Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) override;
  // Stops the handle's voice; its registration is forgotten.
  void Stop(int handle) override;
  // Reason 2: the ring's refill, 140 % of what was played since the last one.
  int ServiceVoice(int index, int reason) override;

 protected:
  // Whole blocks of the track from the voice's position.
  int ReadSource(TBSoundVoice& voice, uint8_t* destination, int count) override;
  void UnreadSource(TBSoundVoice& voice, int count) override;

 private:
  TBSoundDeviceDirectStreamAvi() = default;

  struct Registration {
    PAVISTREAM stream;
    uint8_t release;
    bool played;  // Play took it: the handle is free again once it is silent
  };
  // The registration of a handle, null for a handle outside the 15. Under the section.
  Registration* RegistrationOf(int handle);
  // Forgets a handle's registration, releasing a track registered with release. Under the section.
  void Forget(int handle);

  Registration registered_[kHandles] = {};
};
