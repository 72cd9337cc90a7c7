// Sound for the platform layer: DirectSound (sound buffers mixed by our own mixer into SDL2's
// audio), the MCI sequencer (MIDI songs played by FluidSynth with the General MIDI sound font),
// the auxiliary volume (the program's own music gain, never the system's mixer) and the Audio
// Compression Manager (compressed wave formats decoded by FFmpeg into PCM).
//
// Backends, chosen by the program before the first DirectSoundCreate:
//   - output: SDL's audio device (the default; SDL's dummy driver runs it headless), or the
//     manual output, where nothing plays until a test renders frames by hand and so moves every
//     play cursor exactly as far as it asks;
//   - MCI sequencer: FluidSynth (the default), or a scripted sequencer whose answers the tests
//     set (platform/mci.h logs every command string sent).
// The test seams are at the end of this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "platform/mmsystem.h"

// ---------------------------------------------------------------------------------------------
// Wave formats. The extra bytes of a format (cbSize of them) follow the record in memory, as
// the compressed formats keep their coefficients there.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

constexpr WORD WAVE_FORMAT_PCM = 0x0001;
constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;  // Microsoft ADPCM
constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;

// ---------------------------------------------------------------------------------------------
// DirectSound
constexpr HRESULT MakeDSResult(DWORD code) { return static_cast<HRESULT>(0x88780000u | code); }
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_ALLOCATED = MakeDSResult(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeDSResult(30);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = MakeDSResult(50);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeDSResult(70);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = MakeDSResult(100);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = MakeDSResult(120);
constexpr HRESULT DSERR_BUFFERLOST = MakeDSResult(150);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;  // hundredths of a decibel of attenuation
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;  // the right channel 100 dB down
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;  // 0 for the primary buffer
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;  // null for the primary buffer
  GUID guid3DAlgorithm;
};

struct DSBCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwUnlockTransferRate;
  DWORD dwPlayCpuOverhead;
};

// A sound buffer. Secondary buffers hold PCM (8 or 16 bits, 1 or 2 channels) and are mixed while
// they play; duplicates share their original's bytes and have their own cursor, volume, pan
// and frequency. The primary buffer stands for the output: its format is kept but not mixed.
struct IDirectSoundBuffer : IUnknown {
  virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
  // Bytes from the start: where playing reads, and the first byte that is safe to write.
  virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
  virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;
  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT GetPan(LONG* pan) = 0;
  virtual HRESULT GetFrequency(DWORD* frequency) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  // Up to two regions: the second starts at byte 0 when the locked span runs past the end.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  // Primary buffer only.
  virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
  virtual HRESULT SetVolume(LONG volume) = 0;
  virtual HRESULT SetPan(LONG pan) = 0;
  virtual HRESULT SetFrequency(DWORD frequency) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) = 0;
  // Gives a lost buffer its memory back (its bytes must then be written again).
  virtual HRESULT Restore() = 0;

 protected:
  ~IDirectSoundBuffer() = default;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound : IUnknown {
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) = 0;
  virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) = 0;
  // Any level from DSSCL_NORMAL to DSSCL_WRITEPRIMARY is taken. The window may be null: sound
  // does not follow the focus here (the program suspends its sound itself in the background).
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

 protected:
  ~IDirectSound() = default;
};
using LPDIRECTSOUND = IDirectSound*;

// Opens the output on first use; device must be null (the default device). DSERR_NODRIVER
// when no output can be opened.
HRESULT DirectSoundCreate(const GUID* device, LPDIRECTSOUND* directSound, IUnknown* outer);

// ---------------------------------------------------------------------------------------------
// The MCI sequencer: the device type "sequencer" of platform/mci.h, for MIDI files (".mid").
//   "open sequencer alias A"               the sequencer without a song (a probe)
//   "open \"sequencer!PATH\" alias A"      a MIDI file (Windows path)
//   "play A" or "play A from 0"            from the start
//   "stop A", "close A"
//   "status A mode"                        "playing", "stopped", or "not ready" without a song
// One song can be open at a time.
std::unique_ptr<PlatformMciDevice> PlatformMciOpenSequencer(const std::string& element,
                                                            const std::vector<std::string>& words, HWND callback,
                                                            MCIERROR& error);

// ---------------------------------------------------------------------------------------------
// Auxiliary volume: one device, the program's music gain (what the sequencer plays is scaled
// by it). Volumes: left channel in the low word, right in the high word, 0 to 0xFFFF each.
constexpr WORD AUXCAPS_VOLUME = 0x0001;
constexpr WORD AUXCAPS_LRVOLUME = 0x0002;
// The technology our music gain reports: the music device looks for it.
constexpr WORD AUXCAPS_MUSIC = 64;

struct AUXCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  CHAR szPname[32];
  WORD wTechnology;
  WORD wReserved1;
  DWORD dwSupport;
};

UINT auxGetNumDevs();
MMRESULT auxGetDevCapsA(UINT_PTR id, AUXCAPSA* caps, UINT size);
MMRESULT auxGetVolume(UINT id, DWORD* volume);
MMRESULT auxSetVolume(UINT id, DWORD volume);

// ---------------------------------------------------------------------------------------------
// Audio Compression Manager: streams from a compressed wave format (IMA ADPCM, Microsoft ADPCM,
// A-law, mu-law) to PCM of the same channels and rate, 8 or 16 bits. Source data is converted
// in whole blocks of the source format.
struct PlatformAcmStream;
using HACMSTREAM = PlatformAcmStream*;
using HACMDRIVER = void*;
struct WAVEFILTER;

constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_BUSY = 513;
constexpr MMRESULT ACMERR_UNPREPARED = 514;

constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x00000000;       // source bytes in, output bytes out
constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x00000001;  // output bytes in, source bytes out
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

struct ACMSTREAMHEADER {
  DWORD cbStruct;  // sizeof (ACMSTREAMHEADER)
  DWORD fdwStatus;
  DWORD_PTR dwUser;
  LPBYTE pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;
  DWORD_PTR dwSrcUser;
  LPBYTE pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;
  DWORD_PTR dwDstUser;
  DWORD dwReservedDriver[10];
};

// ACMERR_NOTPOSSIBLE when no decoder takes the source or the destination is not its PCM.
// driver, filter, callback and instance must be null or 0; fdwOpen 0.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, LPCWAVEFORMATEX source, LPCWAVEFORMATEX destination,
                       WAVEFILTER* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD fdwOpen);
// Whole source blocks: the output of `input` source bytes, or the source bytes whose output fits
// in `input` output bytes.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// Converts as many whole source blocks as the destination holds; sets the lengths used.
// A block the decoder refuses gives MMSYSERR_ERROR with the lengths of the blocks before it.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);

// ---------------------------------------------------------------------------------------------
// Test seams.

// Output backends. The manual output mixes at `rate` frames per second, only when
// PlatformSoundRender asks. Switch before DirectSoundCreate; false goes back to SDL's device.
void PlatformSoundUseManualOutput(bool manual, DWORD rate = 44100);
// Mixes `frames` stereo 16-bit output frames of everything playing into out (null: mixed and
// dropped), moving every play cursor as playing that long would. Manual output only; false
// otherwise.
bool PlatformSoundRender(int16_t* out, DWORD frames);
// The output's frames per second (0 while no output is open).
DWORD PlatformSoundOutputRate();
// How many secondary buffers exist, and how many of them play.
int PlatformSoundBufferCount();
int PlatformSoundPlayingCount();
// Every secondary buffer loses its memory, as when another program takes the sound device:
// GetStatus says DSBSTATUS_BUFFERLOST, Play and Lock fail with DSERR_BUFFERLOST until Restore.
void PlatformSoundLoseBuffers();

// The sequencer's backend: FluidSynth (false, the default) or a scripted one (true). Switching
// ends a song that is open.
void PlatformSequencerUseScripted(bool scripted);
// The scripted sequencer's answers. A song opens when its file exists; "play" makes the mode
// "playing", "stop" makes it "stopped"; a test ends a song by setting the mode. While failPlay is
// set, "play" fails with MCIERR_HARDWARE; while failOpen is set, no sequencer opens, as on a machine
// without one (MCIERR_CANNOT_LOAD_DRIVER).
struct PlatformScriptedSequencer {
  std::string mode = "stopped";
  std::string openPath;  // the Windows path of the song open, empty when none
  bool failPlay = false;
  bool failOpen = false;
};
PlatformScriptedSequencer& PlatformSequencerScript();
// The General MIDI sound font the FluidSynth sequencer loads, empty when none is installed.
std::string PlatformSequencerSoundFont();
// While refused, the FluidSynth sequencer acts as on a machine without FluidSynth: no sequencer
// opens (MCIERR_CANNOT_LOAD_DRIVER). A song already open plays on.
void PlatformRefuseFluidSynth(bool refuse);
