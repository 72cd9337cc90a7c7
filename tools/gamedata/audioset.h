// The game's sounds for the default data set: "Audio.tbv" with a synthesized sound for every id
// the game plays (the table below, which the tests share) and the music: calm tracks from
// "sx_4001.wav", the fight music "sx_4100.wav", the strike cue "sx_4101.wav" (the fight's loop
// from the hook set on) and the catch fanfares 4200 to 4202. Each is a mono 16-bit PCM file
// written by tools/soundgen on our own arithmetic (toolbox/tbdetmath.h, the same bytes on every
// machine), named as the sound devices look them up ("sx_%04d.wav").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/volpack/volpack.h"

// What a sound is for: a one-shot effect, an effect the game loops (motors, reels, rain), a music
// loop on the stream device, or a fanfare played once on it.
enum AudioRole { AUDIO_EFFECT, AUDIO_LOOP, AUDIO_MUSIC, AUDIO_FANFARE };

struct AudioSetSound {
  int32_t id;
  AudioRole role;
  const char* what;
};

// The effects' and the music's sample rates.
constexpr int kAudioEffectRate = 22050;
constexpr int kAudioMusicRate = 16000;
// The calm music tracks: 4001 to 4000 + kAudioMusicTracks.
constexpr int kAudioMusicTracks = 4;

// Every sound the game plays and the data set holds, in id order.
const std::vector<AudioSetSound>& AudioSetSounds();

// The members of "Audio.tbv", in id order.
std::vector<VolpackMember> AudioSetMembers();

// Writes "Audio.tbv" into the folder (which must exist). False, with a reason.
bool WriteAudioSet(const std::string& folder, std::string& error);
