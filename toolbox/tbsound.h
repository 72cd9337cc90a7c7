// The sound manager. Every sound the program makes goes through TBSound::Instance, which owns no
// sound itself: it keeps a list of sound devices, each owning a range of sound handles
// (first to first + count, both ends included), and passes each operation to the device that
// owns the handle. The handle equal to a device's first stands for the device itself; handle -1
// means every device. A DirectSound device's Play returns a channel handle, the voice index with
// TBSOUND_CHANNEL set, which its operations take in place of a sound handle.
//
// Wiring: TBSoundStartUp (called from TBStartUp) registers the device types "Direct",
// "Stream" and "Midi" and hands the window procedure the sound's activation; the game then
// creates its devices with TBSound::CreateDevice.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Play flags.
enum : int {
  TBSOUND_NO_STEAL = 1,  // do not take a voice from a sound of equal priority
  TBSOUND_LOOP = 2,
  TBSOUND_ONCE = 4,    // do not start a sound that is already playing
  TBSOUND_LOADED = 8,  // play only a sample that is already loaded (DirectSound device)
};
// Channel handles: the voice index with this bit; sound handles stay below it.
constexpr int TBSOUND_CHANNEL = 1 << 27;
// The handle that means every device.
constexpr int TBSOUND_ALL = -1;

// A sound device: the base bodies do nothing and answer 0 or null.
class TBSoundDevice {
 public:
  TBSoundDevice* next;
  uint32_t first;
  uint32_t count;

  // Pushes the device at the head of the list (the newest device is found first).
  TBSoundDevice();
  // Unlinks it.
  virtual ~TBSoundDevice();
  TBSoundDevice(const TBSoundDevice&) = delete;
  TBSoundDevice& operator=(const TBSoundDevice&) = delete;

  // Releases what the device holds and deletes it.
  virtual void Close() {}
  // pan -127 (left) to 127 (right); volume 0-100 of the device volume, negative: the device
  // volume alone; frequency in hertz, 0: the sound's own.
  virtual int Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency);
  virtual void Stop(int handle) { (void)handle; }
  // Once a frame.
  virtual void Update() {}
  virtual int Preload(int handle) { (void)handle; return 0; }
  virtual int Unload(int handle) { (void)handle; return 0; }
  virtual int IsPlaying(int handle) { (void)handle; return 0; }
  // state -1 only asks; the result is the previous (Enable) or the stored (Suspend) state.
  virtual int Enable(int state) { (void)state; return 0; }
  virtual int Suspend(int state) { (void)state; return 0; }
  virtual int SetVolume(int handle, int volume) { (void)handle; (void)volume; return 0; }
  virtual int SetPan(int handle, int pan) { (void)handle; (void)pan; return 0; }
  virtual int SetFrequency(int handle, int hertz) { (void)handle; (void)hertz; return 0; }
  virtual int Slot13(int value) { (void)value; return 0; }
  virtual void Notify(int value) { (void)value; }
  // The sound's file name, or the device's description for its first handle; null for none.
  virtual const char* Describe(int handle) { (void)handle; return nullptr; }

  // Takes the device out of the list; a device being closed does so before its destruction
  // begins, so that the timer thread, which uses devices under the list's lock, is done with it.
  void Unlink();

  // Whether the device's range holds the handle.
  bool Owns(int handle) const {
    const uint32_t h = static_cast<uint32_t>(handle);
    return h >= first && h - first <= count;
  }

  static TBSoundDevice* List;
};

class TBSound {
 public:
  constexpr TBSound() = default;
  // Closes every device.
  virtual ~TBSound();
  // 1 when a device of the type (a registered name, case-blind) was made for the range.
  virtual int CreateDevice(const char* type, uint32_t first, uint32_t count);
  // Closes every device, newest first.
  virtual void Close();
  // The first device, newest first, whose range holds the handle; null for none. Safe from the
  // sound timer's thread.
  virtual TBSoundDevice* FindDevice(int handle);
  // The channel or handle the device plays on, 0 when it does not play.
  virtual int Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency);
  virtual void Stop(int handle);
  virtual void Update();
  virtual int IsPlaying(int handle);
  virtual int Preload(int handle);
  virtual int Unload(int handle);
  virtual int Enable(int handle, int state);
  virtual int Suspend(int handle, int state);
  virtual int SetVolume(int handle, int volume);
  virtual int SetPan(int handle, int pan);
  virtual int SetFrequency(int handle, int hertz);
  virtual int Slot15(int handle, int value);
  virtual void Notify(int handle, int value);
  virtual const char* Describe(int handle);
  // Reads a RIFF/WAVE file through TBFile into a malloc block the caller frees: the whole file,
  // or with headerOnly its first 44 bytes. Null unless "RIFF", "WAVE" and "fmt " stand at 0, 8
  // and 12 and, without headerOnly, "data" at 36. bytesRead (may be null) gets the block's size.
  virtual uint8_t* ReadWave(const char* name, bool headerOnly, uint32_t* bytesRead = nullptr);

  // The one manager.
  static TBSound* Instance;
};

class TBWinXSound : public TBSound {
 public:
  constexpr TBWinXSound() = default;
  ~TBWinXSound() override;
  // Refused when a device already owns first or first + count.
  int CreateDevice(const char* type, uint32_t first, uint32_t count) override;
};

// Makes a device of one type for a range; 1 on success.
using TBSoundDeviceFactory = int (*)(uint32_t first, uint32_t count);
// Adds a device type for CreateDevice (a later registration of the same name replaces it).
void TBSoundRegisterDevice(const char* type, TBSoundDeviceFactory create);
// The start-up wiring: the device types "Direct", "Stream", "Midi", and the activation the
// window procedure calls when the program comes to the front or goes to the background.
void TBSoundStartUp();

// ---------------------------------------------------------------------------------------------
// Test seam: a device that plays nothing and keeps what it was asked, for the tests of the
// widgets and the screens. TBSoundRegisterRecorder adds its type "Record".
struct TBSoundPlayRecord {
  int handle;
  unsigned priority;
  int flags, pan, volume, frequency;
};

class TBSoundDeviceRecord : public TBSoundDevice {
 public:
  static int Create(uint32_t first, uint32_t count);
  // The device that owns the handle when it is a recorder, else null.
  static TBSoundDeviceRecord* Find(int handle);

  std::vector<TBSoundPlayRecord> played;
  std::vector<int> stopped;
  std::vector<int> sounding;  // played and not stopped since
  std::vector<int> enables;   // the states Enable was given, in order
  std::vector<std::pair<int, int>> volumes;      // (handle, volume) of SetVolume, in order
  std::vector<std::pair<int, int>> frequencies;  // (handle, hertz) of SetFrequency, in order
  std::vector<std::pair<int, int>> pans;         // (handle, pan) of SetPan, in order
  std::vector<int> preloaded;                    // the handles Preload was given, in order

  void Close() override;
  // Every handle but first is taken and answered with itself.
  int Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) override;
  void Stop(int handle) override;
  // Played and not stopped since (first: any of the device's).
  int IsPlaying(int handle) override;
  // Each is kept and answered with 1.
  int Enable(int state) override;
  int SetVolume(int handle, int volume) override;
  int SetFrequency(int handle, int hertz) override;
  int SetPan(int handle, int pan) override;
  int Preload(int handle) override;

 private:
  TBSoundDeviceRecord() = default;
};

void TBSoundRegisterRecorder();
