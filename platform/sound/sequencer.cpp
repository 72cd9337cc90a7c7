// The MCI sequencer device and the auxiliary volume. One sequencer can be open at a time; its
// songs play through a backend: FluidSynth rendering into the mixer, or the scripted sequencer
// of the tests.
#include <fluidsynth.h>

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debugoutput.h"
#include "platform/files.h"
#include "platform/sharedlib.h"
#include "platform/sound.h"
#include "platform/sound/mixer.h"

using platform_sound::Mixer;

namespace {

// One table of function pointers per backend. Here play returns an MCI error, so a failed start
// reaches the caller, and mode returns the status string itself.
struct SequencerBackend {
  bool (*probe)();
  // Opens a song; MCIERR_FILE_NOT_FOUND or MCIERR_INVALID_FILE when it cannot be played.
  MCIERROR (*load)(const char* windowsPath);
  MCIERROR (*play)();  // from the start
  void (*stop)();
  void (*unload)();
  const char* (*mode)();  // "playing" or "stopped"
};

// Case-insensitive through strcasecmp, so "FROM" and "Mode" match the words checked below.
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// --- FluidSynth ------------------------------------------------------------------------------

// Opened at first use (platform/sharedlib.h): every FluidSynth function the sequencer calls.
#define TIDEWAKE_FLUIDSYNTH_FUNCTIONS(F) \
  F(fluid_set_log_function)              \
  F(new_fluid_settings)                  \
  F(fluid_settings_setstr)               \
  F(fluid_settings_setint)               \
  F(fluid_settings_setnum)               \
  F(new_fluid_synth)                     \
  F(delete_fluid_synth)                  \
  F(fluid_synth_sfload)                  \
  F(fluid_synth_write_float)             \
  F(fluid_synth_all_sounds_off)          \
  F(fluid_is_midifile)                   \
  F(new_fluid_player)                    \
  F(delete_fluid_player)                 \
  F(fluid_player_add)                    \
  F(fluid_player_play)                   \
  F(fluid_player_stop)                   \
  F(fluid_player_get_status)

// One pointer for each name in the list, typed from the FluidSynth header declaration through
// decltype, so a call through the table is type-checked like a direct call.
struct FluidSynth {
#define TIDEWAKE_FLUIDSYNTH_MEMBER(name) decltype(&::name) name = nullptr;
  TIDEWAKE_FLUIDSYNTH_FUNCTIONS(TIDEWAKE_FLUIDSYNTH_MEMBER)
#undef TIDEWAKE_FLUIDSYNTH_MEMBER
};

// Set by PlatformRefuseFluidSynth; while it is true, TheFluidSynth reports the library as missing
// even when it opened.
std::atomic<bool> gFluidSynthRefused{false};

// Null when the library or one of its functions is missing; the reason goes to the debug output.
const FluidSynth* OpenFluidSynth() {
  // The table is static, so the slots given to PlatformSharedSlot and the returned pointer stay
  // valid after the call.
  static FluidSynth table;
  const std::vector<PlatformSharedSymbol> symbols = {
#define TIDEWAKE_FLUIDSYNTH_SYMBOL(name) {0, #name, PlatformSharedSlot(table.name)},
      TIDEWAKE_FLUIDSYNTH_FUNCTIONS(TIDEWAKE_FLUIDSYNTH_SYMBOL)
#undef TIDEWAKE_FLUIDSYNTH_SYMBOL
  };
  std::string why;
  // On failure the reason goes to the debug output and null is returned. TheFluidSynth stores this
  // result once, so the library is never tried again in the same run.
  if (!PlatformOpenSharedLibraries({TIDEWAKE_FLUIDSYNTH_SONAME}, symbols, &why)) {
    OutputDebugStringA(("FluidSynth is not available, no music plays: " + why + "\n").c_str());
    return nullptr;
  }
  return &table;
}

// Opened once, from whichever thread comes first.
const FluidSynth* TheFluidSynth() {
  // Function-local static initialization runs once even with several threads. The refusal flag is
  // read on every call, so a test can turn it on and off.
  static const FluidSynth* const opened = OpenFluidSynth();
  return gFluidSynthRefused.load() ? nullptr : opened;
}

struct Fluid {
  // RenderFluid, EnsureSynth and DropPlayer all call through this pointer, so it must be set
  // before a synth exists.
  const FluidSynth* fs = nullptr;  // set before anything else is made
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  DWORD rate = 0;
  std::string song;  // POSIX path of the open song
  bool outputOpen = false;
};

// Never destroyed: the synth may be rendering while the program exits.
Fluid& TheFluid() {
  static Fluid* fluid = new Fluid;
  return *fluid;
}

void RenderFluid(float* left, float* right, int frames, void* user) {
  auto* fluid = static_cast<Fluid*>(user);
  // The mixer's music hook, called from Render under the mixer lock; it writes left and right into
  // separate buffers, each with offset 0 and stride 1.
  fluid->fs->fluid_synth_write_float(fluid->synth, frames, left, 0, 1, right, 0, 1);
}

// Under the mixer's lock: a synth at the output's rate with the sound font loaded.
bool EnsureSynth(Fluid& f, DWORD rate) {
  // A synth already at this rate is kept. A rate change rebuilds it, since the sample rate is set
  // in the settings before new_fluid_synth reads them. The settings, and the silenced warning,
  // info and debug logging, are made once.
  if (f.synth != nullptr && f.rate == rate) return true;
  const FluidSynth& fs = *f.fs;
  if (f.synth != nullptr) {
    fs.delete_fluid_synth(f.synth);
    f.synth = nullptr;
  }
  if (f.settings == nullptr) {
    fs.fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fs.fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fs.fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    f.settings = fs.new_fluid_settings();
    if (f.settings == nullptr) return false;
    // Songs advance with the samples rendered, so a song plays as far as the output has played.
    fs.fluid_settings_setstr(f.settings, "player.timing-source", "sample");
    fs.fluid_settings_setint(f.settings, "synth.dynamic-sample-loading", 1);
  }
  fs.fluid_settings_setnum(f.settings, "synth.sample-rate", static_cast<double>(rate));
  f.synth = fs.new_fluid_synth(f.settings);
  if (f.synth == nullptr) return false;
  const std::string font = PlatformSequencerSoundFont();
  // A missing font or a failed load leaves no synth, so the next call starts over.
  if (font.empty() || fs.fluid_synth_sfload(f.synth, font.c_str(), 1) == FLUID_FAILED) {
    fs.delete_fluid_synth(f.synth);
    f.synth = nullptr;
    return false;
  }
  f.rate = rate;
  return true;
}

// Callers hold the mixer lock. After the player is deleted, every channel (-1) is sounded off, so
// notes held when the song stopped do not keep ringing.
void DropPlayer(Fluid& f) {
  if (f.player == nullptr) return;
  f.fs->fluid_player_stop(f.player);
  f.fs->delete_fluid_player(f.player);
  f.player = nullptr;
  f.fs->fluid_synth_all_sounds_off(f.synth, -1);
}

// Without FluidSynth or a sound font the device cannot be opened.
bool FluidProbe() { return TheFluidSynth() != nullptr && !PlatformSequencerSoundFont().empty(); }

// Checks go from cheapest to dearest: path mapping, file existence, the library, the MIDI check,
// then the output. It returns 0 with the music hook installed, or an error with no output user
// held.
MCIERROR FluidLoad(const char* windowsPath) {
  std::string posix;
  if (!PlatformPosixPath(windowsPath, posix)) return MCIERR_FILE_NOT_FOUND;
  if (FILE* file = std::fopen(posix.c_str(), "rb"))
    std::fclose(file);
  else
    return MCIERR_FILE_NOT_FOUND;
  Fluid& f = TheFluid();
  // Once set, the pointer is kept, so later loads do not look the library up again.
  if (f.fs == nullptr) f.fs = TheFluidSynth();  // before the synth and its renderer are made
  if (f.fs == nullptr) return MCIERR_CANNOT_LOAD_DRIVER;
  if (!f.fs->fluid_is_midifile(posix.c_str())) return MCIERR_INVALID_FILE;
  // OpenOutput takes the mixer lock itself, so it must run before the lock_guard below; std::mutex
  // is not recursive.
  if (!Mixer::Get().OpenOutput()) return MCIERR_HARDWARE;
  Mixer& mixer = Mixer::Get();
  bool ready;
  {
    std::lock_guard<std::mutex> held(mixer.lock);
    ready = EnsureSynth(f, mixer.Rate());
    if (ready) {
      f.song = posix;
      f.outputOpen = true;
      mixer.SetMusic(RenderFluid, &f);
    }
  }
  // Gives back the output user taken above, so a failed load leaves the count as it was.
  if (!ready) {
    mixer.CloseOutput();
    return MCIERR_HARDWARE;
  }
  return 0;
}

// Each play builds a new player on the stored song, which restarts it from the start. A missing
// synth, a player that cannot be made, or a song that will not add or start all return
// MCIERR_HARDWARE.
MCIERROR FluidPlay() {
  Fluid& f = TheFluid();
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  if (f.synth == nullptr) return MCIERR_HARDWARE;
  DropPlayer(f);
  f.player = f.fs->new_fluid_player(f.synth);
  if (f.player == nullptr) return MCIERR_HARDWARE;
  if (f.fs->fluid_player_add(f.player, f.song.c_str()) != FLUID_OK || f.fs->fluid_player_play(f.player) != FLUID_OK) {
    DropPlayer(f);
    return MCIERR_HARDWARE;
  }
  return 0;
}

void FluidStop() {
  Fluid& f = TheFluid();
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  DropPlayer(f);
}

// The hook is removed under the lock before the output closes. CloseOutput runs outside the lock
// because it takes the lock itself. The synth stays for the next load.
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

// A dropped or finished player reads "stopped". Both strings are literals, so the pointer stays
// valid after return.
const char* FluidMode() {
  Fluid& f = TheFluid();
  std::lock_guard<std::mutex> held(Mixer::Get().lock);
  return f.player != nullptr && f.fs->fluid_player_get_status(f.player) == FLUID_PLAYER_PLAYING ? "playing" : "stopped";
}

constexpr SequencerBackend kFluidSequencer = {FluidProbe, FluidLoad, FluidPlay, FluidStop, FluidUnload, FluidMode};

// --- The scripted sequencer ------------------------------------------------------------------

PlatformScriptedSequencer& Script() {
  static auto* script = new PlatformScriptedSequencer;
  return *script;
}

// A test sets failOpen to make opening the device fail as if no driver could be loaded.
bool ScriptProbe() { return !Script().failOpen; }
MCIERROR ScriptLoad(const char* windowsPath) {
  FILE* file = PlatformFileOpen(windowsPath, "rb");
  if (file == nullptr) return MCIERR_FILE_NOT_FOUND;
  std::fclose(file);
  Script().openPath = windowsPath;
  Script().mode = "stopped";
  return 0;
}
// A test sets failPlay to make play return MCIERR_HARDWARE while the mode stays unchanged.
MCIERROR ScriptPlay() {
  if (Script().failPlay) return MCIERR_HARDWARE;
  Script().mode = "playing";
  return 0;
}
void ScriptStop() { Script().mode = "stopped"; }
void ScriptUnload() { Script().openPath.clear(); }
// Points into the script's mode string; it stays valid until the mode is next assigned or the
// script is reset.
const char* ScriptMode() { return Script().mode.c_str(); }

constexpr SequencerBackend kScriptedSequencer = {ScriptProbe, ScriptLoad, ScriptPlay, ScriptStop, ScriptUnload,
                                                 ScriptMode};

// --- The device ---------------------------------------------------------------------------

// Game thread only, as every MCI device.
const SequencerBackend* gBackend = &kFluidSequencer;
// Set by the Sequencer constructor and cleared by its destructor; while set,
// PlatformMciOpenSequencer refuses a second device.
bool gOpen = false;  // a sequencer device exists

// A sequencer device that holds the backend's loaded song, if any, for as long as it exists; its
// destructor unloads the song.
class Sequencer final : public PlatformMciDevice {
 public:
  Sequencer(const SequencerBackend* backend, bool song) : backend_(backend), song_(song) { gOpen = true; }
  ~Sequencer() override {
    if (song_) backend_->unload();
    gOpen = false;
  }

  MCIERROR Command(const std::string& verb, const std::vector<std::string>& words, std::string& answer,
                   HWND) override {
    // close only checks that no words follow; the song is released when the device is destroyed.
    if (verb == "close") return words.empty() ? 0 : MCIERR_UNRECOGNIZED_KEYWORD;
    if (verb == "play") {
      if (!(words.empty() || (words.size() == 2 && Same(words[0], "from") && words[1] == "0")))
        return MCIERR_UNRECOGNIZED_KEYWORD;
      return song_ ? backend_->play() : MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (verb == "stop") {
      if (!words.empty()) return MCIERR_UNRECOGNIZED_KEYWORD;
      if (song_) backend_->stop();
      return 0;
    }
    if (verb == "status") {
      if (words.size() != 1 || !Same(words[0], "mode")) return MCIERR_UNRECOGNIZED_KEYWORD;
      // Without a song the answer is "not ready"; otherwise the backend's mode string is copied
      // into answer.
      answer = song_ ? backend_->mode() : "not ready";
      return 0;
    }
    return MCIERR_UNRECOGNIZED_COMMAND;
  }

 private:
  // Captured at open, so switching backends later leaves an open device on the one it started
  // with.
  const SequencerBackend* backend_;
  bool song_;
};

}  // namespace

// Checks run in order: extra words, an existing device, the backend probe, then the song load.
// Each failure sets error and returns null with nothing created. An empty element opens a device
// without a song, which answers status with "not ready" and cannot play.
std::unique_ptr<PlatformMciDevice> PlatformMciOpenSequencer(const std::string& element,
                                                            const std::vector<std::string>& words, HWND,
                                                            MCIERROR& error) {
  if (!words.empty()) {
    error = MCIERR_UNRECOGNIZED_KEYWORD;
    return nullptr;
  }
  if (gOpen) {
    error = MCIERR_DEVICE_OPEN;
    return nullptr;
  }
  if (!gBackend->probe()) {
    error = MCIERR_CANNOT_LOAD_DRIVER;
    return nullptr;
  }
  if (!element.empty()) {
    error = gBackend->load(element.c_str());
    if (error != 0) return nullptr;
  }
  return std::make_unique<Sequencer>(gBackend, !element.empty());
}

// Affects only devices opened afterwards; the script state returns to its defaults.
void PlatformSequencerUseScripted(bool scripted) {
  gBackend = scripted ? &kScriptedSequencer : &kFluidSequencer;
  Script() = PlatformScriptedSequencer{};
}

PlatformScriptedSequencer& PlatformSequencerScript() { return Script(); }

void PlatformRefuseFluidSynth(bool refuse) { gFluidSynthRefused = refuse; }

// Returns the first of the two font paths that opens, or an empty string, which makes FluidProbe
// fail.
std::string PlatformSequencerSoundFont() {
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
  // block.
  Mixer::Get().musicVolume.store(volume);
  return MMSYSERR_NOERROR;
}
