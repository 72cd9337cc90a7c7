#include "tools/gamedata/audioset.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "tools/soundgen/soundgen.h"

namespace {

constexpr int kRate = 11025;

struct IdRange {
  int first, last;
  enum Kind { TONE, NOISE, HUM } kind;
  double seconds;
};

// Every id the game plays (game/world/gamesound.h), by what it sounds like.
constexpr IdRange kSounds[] = {
    {3001, 3003, IdRange::TONE, 0.08},   // buttons
    {3050, 3052, IdRange::TONE, 0.15},   {3101, 3106, IdRange::TONE, 0.15},  {3109, 3111, IdRange::NOISE, 0.3},
    {3115, 3118, IdRange::NOISE, 0.3},   {3135, 3136, IdRange::TONE, 0.15},  {3150, 3154, IdRange::TONE, 0.15},
    {3179, 3185, IdRange::TONE, 0.15},   {3186, 3188, IdRange::HUM, 1.0},    // motors, looped
    {3190, 3196, IdRange::TONE, 0.15},   {3199, 3199, IdRange::TONE, 0.15},
    {3200, 3208, IdRange::TONE, 0.4},    {3220, 3226, IdRange::TONE, 0.4},   // exclamations
    {3250, 3257, IdRange::TONE, 0.4},    {3270, 3279, IdRange::TONE, 0.4},
    {3800, 3804, IdRange::NOISE, 1.0},   {3850, 3868, IdRange::NOISE, 1.0},  // ambience
    {3899, 3899, IdRange::NOISE, 2.0},   // rain, looped
    {4001, 4001, IdRange::TONE, 4.0},    // the music track
};

// Bytes of a 16-bit mono PCM file.
std::vector<uint8_t> Sound(int id, IdRange::Kind kind, double seconds) {
  const int frames = static_cast<int>(seconds * kRate);
  std::vector<int16_t> samples;
  switch (kind) {
    case IdRange::TONE:
      samples = soundgen::Tone(220.0 + (id % 50) * 20.0, kRate, frames, 1, 6000);
      break;
    case IdRange::HUM:
      samples = soundgen::Tone(60.0 + (id % 10) * 15.0, kRate, frames, 1, 5000);
      break;
    case IdRange::NOISE: {
      uint32_t state = static_cast<uint32_t>(id) * 2654435761u;
      samples.resize(static_cast<size_t>(frames));
      for (int16_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(state >> 16) % 3000 - 1500);
      }
      break;
    }
  }
  return soundgen::WavePcm(1, kRate, 16, soundgen::Bytes16(samples));
}

}  // namespace

std::vector<VolpackMember> AudioSetMembers() {
  std::vector<VolpackMember> members;
  for (const IdRange& range : kSounds) {
    for (int id = range.first; id <= range.last; ++id) {
      char name[32];
      // The effects device pads its ids to four digits; the music probes them as they are.
      std::snprintf(name, sizeof name, id >= 4000 ? "sx_%d.wav" : "sx_%04d.wav", id);
      members.push_back({name, Sound(id, range.kind, range.seconds)});
    }
  }
  return members;
}

bool WriteAudioSet(const std::string& folder, std::string& error) {
  std::vector<uint8_t> archive;
  if (!VolpackBuild(AudioSetMembers(), archive, error)) {
    error = "Audio.tbv: " + error;
    return false;
  }
  const std::string path = (std::filesystem::path(folder) / "Audio.tbv").string();
  if (!soundgen::WriteFile(path, archive)) {
    error = "Audio.tbv: cannot write " + path;
    return false;
  }
  return true;
}
