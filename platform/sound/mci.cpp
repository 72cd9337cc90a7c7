// The MCI sequencer and the auxiliary volume. One sequencer device can be open at a time, under
// its alias; its songs play through a backend: FluidSynth rendering into the mixer, or the
// scripted sequencer of the tests.
#include <fluidsynth.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sound.h"
#include "platform/sound/mixer.h"

using platform_sound::Mixer;

namespace {

// Each backend is one table of plain function pointers, so mciSendStringA switches between
// FluidSynth and the scripted sequencer by swapping a single pointer in Mci. In this file load is
// called only from Open for "sequencer!path", and unload only when the open device holds a song.
struct SequencerBackend {
  bool (*probe)();
  // Opens a song; MCIERR_FILE_NOT_FOUND or MCIERR_INVALID_FILE when it cannot be played.
  MCIERROR (*load)(const char* windowsPath);
  void (*play)();  // from the start
  void (*stop)();
  void (*unload)();
  // Used by status mode for the FluidSynth backend; true becomes "playing" and false "stopped".
  bool (*playing)();
};

// --- FluidSynth ------------------------------------------------------------------------------

struct Fluid {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  DWORD rate = 0;
  std::string song;  // POSIX path of the open song
  // True while this song holds one user of the mixer output, taken in FluidLoad; FluidUnload gives
  // that user back once and clears the flag.
  bool outputOpen = false;
};

// Never destroyed: the synth may be rendering while the program exits.
Fluid& TheFluid() {
  static Fluid* fluid = new Fluid;
  return *fluid;
}

// The mixer's music hook, called from Mixer::Render under the mixer lock; it writes left and right
// into separate buffers, each with offset 0 and stride 1.
void RenderFluid(float* left, float* right, int frames, void* user) {
  auto* fluid = static_cast<Fluid*>(user);
  fluid_synth_write_float(fluid->synth, frames, left, 0, 1, right, 0, 1);
}

// Under the mixer's lock: a synth at the output's rate with the sound font loaded.
bool EnsureSynth(Fluid& f, DWORD rate) {
  // A synth already at this rate is kept, so loading another song skips the sound font load. A
  // rate change rebuilds the synth, because the sample rate is set in the settings before
  // new_fluid_synth reads them.
  if (f.synth != nullptr && f.rate == rate) return true;
  if (f.synth != nullptr) {
    delete_fluid_synth(f.synth);
    f.synth = nullptr;
  }
  // Settings are made once and reused for every later synth; the warning, info and debug levels
  // get a null log handler before the first synth exists.
  if (f.settings == nullptr) {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    f.settings = new_fluid_settings();
    if (f.settings == nullptr) return false;
    // Songs advance with the samples rendered, so a song plays as far as the output has played.
    fluid_settings_setstr(f.settings, "player.timing-source", "sample");
    fluid_settings_setint(f.settings, "synth.dynamic-sample-loading", 1);
  }
  fluid_settings_setnum(f.settings, "synth.sample-rate", static_cast<double>(rate));
  f.synth = new_fluid_synth(f.settings);
  if (f.synth == nullptr) return false;
  const std::string font = PlatformMciSoundFont();
  // A missing font or a failed load leaves no synth behind, so the next EnsureSynth starts over
  // instead of reusing a synth with no instruments.
  if (font.empty() || fluid_synth_sfload(f.synth, font.c_str(), 1) == FLUID_FAILED) {
    delete_fluid_synth(f.synth);
    f.synth = nullptr;
    return false;
  }
  f.rate = rate;
  return true;
}

// Callers hold the mixer lock. The sound-off on every channel (-1) comes after the player is
// deleted, so notes held when the song stopped do not keep ringing through the music hook.
void DropPlayer(Fluid& f) {
  if (f.player == nullptr) return;
  fluid_player_stop(f.player);
  delete_fluid_player(f.player);
  f.player = nullptr;
  fluid_synth_all_sounds_off(f.synth, -1);
}

bool FluidProbe() { return !PlatformMciSoundFont().empty(); }

// Checks go from cheapest to dearest: path mapping, file existence, the MIDI check, then the
// output device. The result is 0 with the music hook installed, or an MCI error with no output
// user held.
MCIERROR FluidLoad(const char* windowsPath) {
  std::string posix;
  if (!PlatformPosixPath(windowsPath, posix)) return MCIERR_FILE_NOT_FOUND;
  if (FILE* file = std::fopen(posix.c_str(), "rb"))
    std::fclose(file);
  else
    return MCIERR_FILE_NOT_FOUND;
  if (!fluid_is_midifile(posix.c_str())) return MCIERR_INVALID_FILE;
  Fluid& f = TheFluid();
  // OpenOutput takes the mixer lock itself and std::mutex is not recursive, so it must run before
  // the lock_guard below.
  if (!Mixer::Get().OpenOutput()) return MCIERR_HARDWARE;
  Mixer& mixer = Mixer::Get();
  bool ready;
  {
    // The synth, the song path and the hook change together under the lock, so Render never
    // reaches RenderFluid with a half-made synth.
    std::lock_guard<std::mutex> held(mixer.lock);
    ready = EnsureSynth(f, mixer.Rate());
    if (ready) {
      f.song = posix;
      f.outputOpen = true;
      mixer.SetMusic(RenderFluid, &f);
    }
  }
  // Gives back the output user taken above, so a failed load leaves the user count as it was.
  if (!ready) {
    mixer.CloseOutput();
    return MCIERR_HARDWARE;
  }
  return 0;
}

// Each play builds a new player on the stored song, which restarts it from the beginning. Without
// a synth it does nothing. A player that cannot add the song or start is dropped, so the status
// then reads stopped.
void FluidPlay() {
  Fluid& f = TheFluid();
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  if (f.synth == nullptr) return;
  DropPlayer(f);
  f.player = new_fluid_player(f.synth);
  if (f.player == nullptr) return;
  if (fluid_player_add(f.player, f.song.c_str()) != FLUID_OK || fluid_player_play(f.player) != FLUID_OK) DropPlayer(f);
}

void FluidStop() {
  Fluid& f = TheFluid();
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  DropPlayer(f);
}

// The hook is removed under the lock before the output closes, so no render reaches the player
// after unload. CloseOutput runs outside the lock because it takes the lock itself. The synth is
// kept for the next load.
void FluidUnload() {
  Fluid& f = TheFluid();
  Mixer& mixer = Mixer::Get();
  {
    std::lock_guard<std::mutex> held(mixer.lock);
    DropPlayer(f);
    mixer.SetMusic(nullptr, nullptr);
    f.song.clear();
  }
  if (f.outputOpen) {
    f.outputOpen = false;
    mixer.CloseOutput();
  }
}

bool FluidPlaying() {
  Fluid& f = TheFluid();
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  return f.player != nullptr && fluid_player_get_status(f.player) == FLUID_PLAYER_PLAYING;
}

constexpr SequencerBackend kFluidSequencer = {FluidProbe, FluidLoad, FluidPlay, FluidStop, FluidUnload, FluidPlaying};

// --- The scripted sequencer ------------------------------------------------------------------

PlatformScriptedMci& Script() {
  // Never destroyed; PlatformMciUseScripted resets it by assigning a fresh value.
  static auto* script = new PlatformScriptedMci;
  return *script;
}

bool ScriptProbe() { return true; }
// Only checks that the file opens through the program's file layer; the contents are never read,
// so any existing file loads.
MCIERROR ScriptLoad(const char* windowsPath) {
  FILE* file = PlatformFileOpen(windowsPath, "rb");
  if (file == nullptr) return MCIERR_FILE_NOT_FOUND;
  std::fclose(file);
  Script().openPath = windowsPath;
  Script().mode = "stopped";
  return 0;
}
void ScriptPlay() { Script().mode = "playing"; }
void ScriptStop() { Script().mode = "stopped"; }
void ScriptUnload() { Script().openPath.clear(); }
bool ScriptPlaying() { return Script().mode == "playing"; }

constexpr SequencerBackend kScriptedSequencer = {ScriptProbe, ScriptLoad, ScriptPlay, ScriptStop, ScriptUnload,
                                                 ScriptPlaying};

// --- Command strings -------------------------------------------------------------------------

struct Mci {
  std::mutex lock;  // the command log, the backend switch and the open device
  // Every command string given to mciSendStringA, in order, until PlatformMciTakeLog empties it.
  std::vector<std::string> log;
  // Starts on FluidSynth; only PlatformMciUseScripted changes it.
  const SequencerBackend* backend = &kFluidSequencer;
  std::string alias;  // the open device, empty when none
  bool song = false;  // the open device holds a song
};

Mci& TheMci() {
  static auto* mci = new Mci;
  return *mci;
}

// A case-insensitive comparison that checks lengths first, so "OPEN" equals "open" but "opens"
// does not. The casts to unsigned char keep tolower defined for bytes above 127.
bool Same(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool SameText(const std::string& a, const std::string& b) { return Same(a, b.c_str()); }

// Words split at blanks; a double-quoted word keeps its blanks and loses its quotes.
std::vector<std::string> Words(const char* command) {
  std::vector<std::string> words;
  const char* p = command;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == 0) break;
    std::string word;
    // An unclosed quote takes the rest of the command. Example: open "sequencer!C:\My Music\a.mid"
    // alias bgm gives four words, and the path keeps its blank.
    if (*p == '"') {
      for (++p; *p != 0 && *p != '"'; ++p) word += *p;
      if (*p == '"') ++p;
    } else {
      for (; *p != 0 && *p != ' ' && *p != '\t'; ++p) word += *p;
    }
    words.push_back(word);
  }
  return words;
}

// The text is cut to length-1 characters and snprintf always terminates it.
void Answer(const char* text, LPSTR out, UINT length) {
  if (out == nullptr || length == 0) return;
  std::snprintf(out, length, "%s", text);
}

// Accepts exactly "open DEVICE" or "open DEVICE alias NAME"; the alias defaults to the device word
// itself. Example: "open sequencer!a.mid alias bgm" loads "a.mid", the text after the ten
// characters of "sequencer!", under alias "bgm".
MCIERROR Open(Mci& m, const std::vector<std::string>& w) {
  if (w.size() < 2) return MCIERR_MISSING_COMMAND_STRING;
  std::string alias = w[1];
  if (w.size() == 4 && Same(w[2], "alias"))
    alias = w[3];
  else if (w.size() != 2)
    return MCIERR_UNRECOGNIZED_KEYWORD;
  const std::string& what = w[1];
  const bool song = what.size() > 10 && Same(what.substr(0, 10), "sequencer!");
  if (!song && !Same(what, "sequencer")) return MCIERR_INVALID_DEVICE_NAME;
  // While a device is open, reopening under the same alias is a duplicate alias and any other name
  // means the device is already open, so only one device exists at a time.
  if (!m.alias.empty()) return SameText(m.alias, alias) ? MCIERR_DUPLICATE_ALIAS : MCIERR_DEVICE_OPEN;
  if (!m.backend->probe()) return MCIERR_CANNOT_LOAD_DRIVER;
  if (song) {
    // A failed load leaves alias empty, so no device counts as open.
    if (const MCIERROR e = m.backend->load(what.c_str() + 10)) return e;
  }
  m.alias = alias;
  m.song = song;
  return 0;
}

}  // namespace

// Every command is logged before it is parsed, so failing commands also appear in
// PlatformMciTakeLog. Every verb except open names the device by its alias in the second word,
// compared case-insensitively.
MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback) {
  (void)callback;
  if (returnString != nullptr && returnLength > 0) returnString[0] = 0;
  if (command == nullptr) return MCIERR_MISSING_COMMAND_STRING;
  Mci& m = TheMci();
  std::lock_guard<std::mutex> held(m.lock);
  m.log.emplace_back(command);
  const std::vector<std::string> w = Words(command);
  if (w.empty()) return MCIERR_MISSING_COMMAND_STRING;
  // A test can make every command that starts with the refused text fail with MCIERR_HARDWARE; the
  // match ignores case. A command shorter than that text never matches. This runs before open, so
  // opening is refused too.
  if (m.backend == &kScriptedSequencer && !Script().refused.empty() &&
      Same(std::string(command).substr(0, Script().refused.size()), Script().refused.c_str()))
    return MCIERR_HARDWARE;
  if (Same(w[0], "open")) return Open(m, w);
  if (w.size() < 2) return MCIERR_MISSING_COMMAND_STRING;
  if (m.alias.empty() || !SameText(m.alias, w[1])) return MCIERR_INVALID_DEVICE_NAME;
  if (Same(w[0], "close")) {
    if (w.size() != 2) return MCIERR_UNRECOGNIZED_KEYWORD;
    if (m.song) m.backend->unload();
    m.alias.clear();
    m.song = false;
    return 0;
  }
  if (Same(w[0], "play")) {
    // Only "play NAME" and "play NAME from 0" are accepted, and both restart the song. A device
    // opened without a song cannot play.
    if (!(w.size() == 2 || (w.size() == 4 && Same(w[2], "from") && w[3] == "0"))) return MCIERR_UNRECOGNIZED_KEYWORD;
    if (!m.song) return MCIERR_HARDWARE;
    m.backend->play();
    return 0;
  }
  if (Same(w[0], "stop")) {
    if (w.size() != 2) return MCIERR_UNRECOGNIZED_KEYWORD;
    if (m.song) m.backend->stop();
    return 0;
  }
  if (Same(w[0], "status")) {
    if (w.size() != 3 || !Same(w[2], "mode")) return MCIERR_UNRECOGNIZED_KEYWORD;
    // The scripted backend's mode string is passed back exactly as the test set it, so a test can
    // report modes other than playing or stopped.
    Answer(!m.song ? "not ready" : m.backend == &kScriptedSequencer ? Script().mode.c_str()
                                   : m.backend->playing() ? "playing" : "stopped",
           returnString, returnLength);
    return 0;
  }
  return MCIERR_UNRECOGNIZED_COMMAND;
}

// Any open device is closed before the switch, so the old backend unloads its own song; then the
// script state is reset.
void PlatformMciUseScripted(bool scripted) {
  Mci& m = TheMci();
  std::lock_guard<std::mutex> held(m.lock);
  if (m.song) m.backend->unload();
  m.alias.clear();
  m.song = false;
  m.backend = scripted ? &kScriptedSequencer : &kFluidSequencer;
  Script() = PlatformScriptedMci{};
}

PlatformScriptedMci& PlatformMciScript() { return Script(); }

// Swapping the log out means each call returns only the commands sent since the previous call.
std::vector<std::string> PlatformMciTakeLog() {
  Mci& m = TheMci();
  std::lock_guard<std::mutex> held(m.lock);
  std::vector<std::string> log;
  log.swap(m.log);
  return log;
}

// Returns the first of the two font paths that opens, or an empty string, which makes FluidProbe
// fail.
std::string PlatformMciSoundFont() {
  // Debian's General MIDI font, by the name its alternatives give it first.
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
    if (FILE* file = std::fopen(path, "rb")) {
      std::fclose(file);
      return path;
    }
  }
  return {};
}

// --- Auxiliary volume ------------------------------------------------------------------------

UINT auxGetNumDevs() { return 1; }

// Only device 0 exists. It is reported as a music device with separate left and right volume.
MMRESULT auxGetDevCapsA(UINT_PTR id, AUXCAPSA* caps, UINT size) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  if (caps == nullptr || size < sizeof(AUXCAPSA)) return MMSYSERR_INVALPARAM;
  *caps = AUXCAPSA{};
  std::snprintf(caps->szPname, sizeof caps->szPname, "%s", "Tidewake music");
  caps->vDriverVersion = 0x0100;
  caps->wTechnology = AUXCAPS_MUSIC;
  caps->dwSupport = AUXCAPS_VOLUME | AUXCAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT auxGetVolume(UINT id, DWORD* volume) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  *volume = Mixer::Get().musicVolume.load();
  return MMSYSERR_NOERROR;
}

MMRESULT auxSetVolume(UINT id, DWORD volume) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  // Mixer::Render reads this once per call, so a change reaches the music from the next rendered
  // block; buffer gains are not affected.
  Mixer::Get().musicVolume.store(volume);
  return MMSYSERR_NOERROR;
}
