/*
 * Plays one MIDI song at a time for every MIDI device of the process through a single MCI
 * sequencer alias, keeping the song's handle, priority and loop flag in one shared state. Play
 * opens the file that Describe locates and starts it from the beginning. Update, called by the
 * game, restarts a looping song once the sequencer stops, or closes a song that has finished. A
 * Stop that arrives while a play command is out is counted and carried out afterward. Volume goes
 * through the first auxiliary music device, whose original setting is captured once and restored
 * when the last device closes.
 */
#include "toolbox/sound/tbsoundmidi.h"

#include <algorithm>
#include <cstdio>

#include "platform/sound.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

const uint8_t TBSoundDeviceMidi::Curve[101] = {
    0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  5,  5,  5,  6,  6,
    7,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 13, 13, 14, 14, 15, 15, 16, 17, 17, 18, 19, 19, 20, 21,
    21, 22, 23, 24, 24, 25, 26, 27, 27, 28, 29, 30, 31, 31, 32, 33, 34, 35, 36, 36, 37, 38, 39, 40, 41, 42,
    43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 64};

namespace {

// Shared by every MIDI device of the process; game thread only.
struct MidiState {
  int devices = 0;
  int current = 0;  // the open song's handle, 0 when none
  unsigned currentPriority = 0;
  int loop = 0;
  int suspended = 0;
  int enabled = 1;
  int nesting = 0;  // Stop requests that arrive while a play command is sent
  DWORD savedVolume = 123456789;  // not saved yet
  char name[300] = {};
};

MidiState gMidi;

// Marks savedVolume as not captured yet; the first SetVolume stores the device's raw volume in its
// place, and Close puts this mark back.
constexpr DWORD kNotSaved = 123456789;

// True only when MCI returns 0; answer and length pass through for status queries.
bool Send(const char* command, char* answer = nullptr, UINT length = 0) {
  return mciSendStringA(command, answer, length, nullptr) == 0;
}

// Stops and closes the open song.
void CloseSong() {
  // Both commands are sent whatever the stop returns, and the song is forgotten even if close
  // fails.
  Send("stop  tbMIDIaudio");
  Send("close tbMIDIaudio");
  gMidi.current = 0;
  gMidi.currentPriority = 0;
}

// 1 playing or seeking, 0 any other mode, -1 when the status fails.
int Playing() {
  char mode[40];
  if (!Send("status tbMIDIaudio mode", mode, sizeof mode)) return -1;
  // Compared without case; seeking counts as playing, so Update neither restarts nor closes a song
  // that is seeking.
  return TBStrICmp(mode, "playing") == 0 || TBStrICmp(mode, "seeking") == 0 ? 1 : 0;
}

// Sends the play command. A Stop that arrives meanwhile is only counted; afterPlay runs once
// the command is back, and the counted Stop is carried out after it.
template <typename AfterPlay>
void PlayFromStart(TBSoundDevice* device, AfterPlay afterPlay) {
  // Nesting goes to 1 here, and each Stop during Send raises it. A value above zero after the
  // decrement means a Stop was deferred. Example: one deferred Stop makes 2, the decrement leaves
  // 1, and the current song is stopped once. Nesting is reset first, because Stop would only count
  // again otherwise.
  ++gMidi.nesting;
  afterPlay(Send("play tbMIDIaudio from 0"));
  if (--gMidi.nesting != 0) {
    gMidi.nesting = 0;
    device->Stop(gMidi.current);
  }
}

// The first auxiliary device with the music technology and a volume control.
int MusicDevice() {
  const UINT devices = auxGetNumDevs();
  for (UINT i = 0; i < devices; ++i) {
    AUXCAPSA caps{};
    if (auxGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && caps.wTechnology == AUXCAPS_MUSIC &&
        (caps.dwSupport & AUXCAPS_VOLUME))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int TBSoundDeviceMidi::Create(uint32_t first, uint32_t count) {
  if (TBSound::Instance->FindDevice(static_cast<int>(first)) != nullptr ||
      TBSound::Instance->FindDevice(static_cast<int>(first + count)) != nullptr)
    return 0;
  // Only the first device checks that the sequencer opens; the alias is closed again at once, so
  // no song is held open.
  if (gMidi.devices == 0) {
    if (!Send("open sequencer alias tbMIDIaudio")) return 0;
    if (!Send("close tbMIDIaudio")) return 0;
  }
  ++gMidi.devices;
  auto* device = new TBSoundDeviceMidi;
  device->first = first;
  device->count = count;
  return 1;
}

void TBSoundDeviceMidi::Close() {
  // Only the last MIDI device closes the song and restores the volume. If nothing was saved yet,
  // SetVolume captures the raw volume just before restoring it, so the device keeps that same
  // value.
  if (--gMidi.devices == 0) {
    if (!gMidi.suspended && gMidi.current != 0) CloseSong();
    SetVolume(static_cast<int>(first), -777);
    gMidi.savedVolume = kNotSaved;
  }
  Unlink();
  delete this;
}

int TBSoundDeviceMidi::Play(int handle, unsigned priority, int flags, int pan, int volume, int frequency) {
  (void)pan, (void)volume, (void)frequency;
  // The device's own first handle names the device, not a song.
  if (handle == static_cast<int>(first) || gMidi.suspended || !gMidi.enabled) return 0;
  // A lower priority never displaces the song; an equal non-zero one does, unless the caller
  // forbids stealing. With no song, currentPriority is 0, so any priority passes.
  if (priority < gMidi.currentPriority) return 0;
  if (priority != 0 && priority == gMidi.currentPriority && (flags & TBSOUND_NO_STEAL)) return 0;
  const char* name = Describe(handle);
  if (name == nullptr) return 0;
  // The alias holds one song, so the current one is closed before the next opens.
  if (gMidi.current != 0) Stop(gMidi.current);
  const char* path = BuildFullPath(nullptr, name);
  if (!Send(TBFormatTemp("open \"sequencer!%s\" alias tbMIDIaudio", path))) return 0;
  bool played = false;
  PlayFromStart(this, [&](bool ok) {
    played = ok;
    if (!ok) return;
    gMidi.current = handle;
    gMidi.currentPriority = priority;
    gMidi.loop = (flags & TBSOUND_LOOP) ? 1 : 0;
  });
  // A song that did not start does not leave the sequencer open for the next one.
  if (!played) Send("close tbMIDIaudio");
  // A Stop deferred during the play command has already cleared current by this point, so that
  // case also returns 0.
  return gMidi.current != 0 ? 1 : 0;
}

void TBSoundDeviceMidi::Stop(int handle) {
  if (gMidi.nesting != 0) {
    ++gMidi.nesting;
    return;
  }
  if (handle == 0 || gMidi.current == 0) return;
  // The device's first handle stops whatever plays; a song handle stops only its own song.
  if (handle != static_cast<int>(first) && handle != gMidi.current) return;
  CloseSong();
}

int TBSoundDeviceMidi::IsPlaying(int handle) {
  if (gMidi.current == 0) return 0;
  if (handle != static_cast<int>(first) && handle != gMidi.current) return 0;
  const int playing = Playing();
  if (playing < 0) return 0;
  // A failed status reads as not playing; a looping song counts as playing even between its end
  // and Update's restart.
  return playing == 1 || gMidi.loop ? 1 : 0;
}

void TBSoundDeviceMidi::Update() {
  if (gMidi.current == 0) return;
  const int playing = Playing();
  if (playing != 0) return;
  if (gMidi.loop)
    PlayFromStart(this, [](bool) {});
  else
    Stop(gMidi.current);
}

int TBSoundDeviceMidi::Enable(int state) {
  const int previous = gMidi.enabled;
  if (state < 0) return previous;
  // Disabling stops the song; any positive state is stored as given.
  if (state == 0) {
    Stop(gMidi.current);
    gMidi.enabled = 0;
  } else {
    gMidi.enabled = state;
  }
  return previous;
}

int TBSoundDeviceMidi::Suspend(int state) {
  // Suspending stops the song; resuming does not restart it.
  if (state == -1 || state == gMidi.suspended) return gMidi.suspended;
  gMidi.suspended = state;
  if (state != 0) Stop(gMidi.current);
  return gMidi.suspended;
}

int TBSoundDeviceMidi::SetVolume(int handle, int volume) {
  (void)handle;
  const int device = MusicDevice();
  if (device < 0) return -1;
  DWORD raw = 0;
  if (auxGetVolume(static_cast<UINT>(device), &raw) != MMSYSERR_NOERROR) return -1;
  // Low word is left, high word right; a zero right is taken as left alone. Example: level 32768
  // gives 32768*100/65535 = 50 percent.
  const DWORD left = raw & 0xFFFF, right = raw >> 16;
  const DWORD level = right != 0 ? (left + right) / 2 : left;
  const int percent = static_cast<int>(level * 100 / 65535);
  if (gMidi.savedVolume == kNotSaved) gMidi.savedVolume = raw;
  if (volume == -777) {
    auxSetVolume(static_cast<UINT>(device), gMidi.savedVolume);
  } else if (volume != -1) {
    // Curve's 64ths become percent (*100/64), then the 16-bit range (*65535/100). Example: 32
    // gives 50, then 32767.
    const DWORD wanted = static_cast<DWORD>(Curve[std::clamp(volume, 0, 100)]) * 100 / 64 * 65535 / 100;
    DWORD newLeft = wanted, newRight = wanted;
    // The louder side takes the wanted level and the other keeps its ratio. Example: left 40000,
    // right 20000, wanted 30000 gives right 30000*20000/40000 = 15000.
    if (raw != 0) {
      // The balance stays as it was.
      if (left < right)
        newLeft = wanted * left / right;
      else
        newRight = left != 0 ? wanted * right / left : wanted;
    }
    auxSetVolume(static_cast<UINT>(device), (newRight << 16) | (newLeft & 0xFFFF));
  }
  int setting = 0;
  // The highest volume whose curve level in percent does not exceed the level read before any
  // change.
  for (int v = 0; v <= 100; ++v)
    if (static_cast<int>(Curve[v]) * 100 / 64 <= percent) setting = v;
  return setting;
}

const char* TBSoundDeviceMidi::Describe(int handle) {
  if (handle == static_cast<int>(first)) return "MIDI audio device";
  // Example: handle 7 gives "sx_0007.mid", replaced by TBLocateFile's path when found. The text
  // lives in the shared buffer, which the next Describe overwrites.
  std::snprintf(gMidi.name, sizeof gMidi.name, "sx_%04d.mid", handle);
  if (const char* found = TBLocateFile(gMidi.name)) std::snprintf(gMidi.name, sizeof gMidi.name, "%s", found);
  return gMidi.name;
}
