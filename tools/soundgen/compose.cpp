#include "tools/soundgen/compose.h"

#include <algorithm>
#include <string>
#include <vector>

namespace compose {

namespace {

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// A note of the scale by its index (0 the tonic; 7 the tonic an octave up), in semitones.
int Degree(const int* scale, int index) {
  const int octave = index >= 0 ? index / 7 : -((6 - index) / 7);
  return scale[index - octave * 7] + 12 * octave;
}

// A name for one note's seed: the track's name, the part and the position.
std::string NoteName(std::string_view track, const char* part, long at) {
  return std::string(track) + "/" + part + "/" + std::to_string(at);
}

struct Plan {
  int framesPerBeat;
  int bars;
  int root;  // key of the tonic under middle C
  const int* scale;
  std::vector<int> chords;  // a scale index for each of four bars
};

Plan MakePlan(detmath::Random& random, Mood mood, double seconds, int rate) {
  static constexpr int kCalmTempos[] = {75, 80, 96, 100};
  static constexpr int kFightTempos[] = {120, 132, 150};
  static const std::vector<std::vector<int>> kCalm = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 4, 3}, {0, 3, 0, 4}};
  static const std::vector<std::vector<int>> kFight = {{0, 5, 6, 0}, {0, 3, 4, 0}, {0, 6, 5, 6}, {0, 5, 3, 4}};
  Plan plan;
  const int bpm = mood == Mood::CALM ? kCalmTempos[random.Int(0, 3)] : kFightTempos[random.Int(0, 2)];
  plan.framesPerBeat = rate * 60 / bpm;
  const double barSeconds = 4.0 * plan.framesPerBeat / rate;
  const double clamped = std::clamp(seconds, 20.0, 40.0);
  int bars = std::max(4, static_cast<int>(clamped / barSeconds / 4.0 + 0.5) * 4);
  while (bars * barSeconds > 40.0) bars -= 4;
  while (bars * barSeconds < 20.0) bars += 4;
  plan.bars = bars;
  plan.root = 45 + random.Int(0, 11);
  plan.scale = mood == Mood::CALM ? kMajor : kMinor;
  const auto& choices = mood == Mood::CALM ? kCalm : kFight;
  plan.chords = choices[static_cast<size_t>(random.Int(0, static_cast<int>(choices.size()) - 1))];
  return plan;
}

// The rhythm of a bar: onsets in eighths (0..7).
std::vector<int> BarRhythm(detmath::Random& random, Mood mood) {
  static const std::vector<std::vector<int>> kCalm = {{0, 2, 4, 6}, {0, 3, 4, 6}, {0, 4, 6}, {0, 2, 3, 4, 6}, {0, 4}};
  static const std::vector<std::vector<int>> kFight = {{0, 1, 2, 4, 5, 6}, {0, 2, 3, 4, 6, 7}, {0, 1, 2, 3, 4, 6},
                                                       {0, 2, 4, 5, 6, 7}};
  const auto& choices = mood == Mood::CALM ? kCalm : kFight;
  return choices[static_cast<size_t>(random.Int(0, static_cast<int>(choices.size()) - 1))];
}

struct MelodyNote {
  int eighth;  // from the phrase's start
  int length;  // eighths
  int index;   // scale index above the melody's tonic
};

// A phrase of four bars: a walk over the scale that lands on a chord tone at each bar's start.
std::vector<MelodyNote> Phrase(detmath::Random& random, const Plan& plan, Mood mood) {
  std::vector<MelodyNote> notes;
  int index = 7 + random.Int(0, 4);
  for (int bar = 0; bar < 4; ++bar) {
    const std::vector<int> rhythm = BarRhythm(random, mood);
    for (size_t k = 0; k < rhythm.size(); ++k) {
      const int end = k + 1 < rhythm.size() ? rhythm[k + 1] : 8;
      index += random.Int(-2, 2);
      if (rhythm[k] == 0 || rhythm[k] == 4) {
        // A chord tone: the nearest of the bar's three.
        const int chord = plan.chords[static_cast<size_t>(bar)];
        int best = index, distance = 99;
        for (int octave = -2; octave <= 3; ++octave) {
          for (int third = 0; third <= 4; third += 2) {
            const int tone = chord + 7 * octave + third;
            if (std::abs(tone - index) < distance) distance = std::abs(tone - index), best = tone;
          }
        }
        index = best;
      }
      index = std::clamp(index, 4, 14);
      if (random.Uniform() < 0.1 && k > 0) continue;  // a rest
      notes.push_back({bar * 8 + rhythm[k], end - rhythm[k], index});
    }
  }
  return notes;
}

}  // namespace

synth::Samples Music(std::string_view name, Mood mood, double seconds, int rate) {
  detmath::Random random(name);
  const Plan plan = MakePlan(random, mood, seconds, rate);
  const long beat = plan.framesPerBeat, eighth = beat / 2, bar = 4 * beat;
  synth::Samples loop(static_cast<size_t>(plan.bars * bar), 0.0);
  const double beatSeconds = static_cast<double>(beat) / rate;
  const bool calm = mood == Mood::CALM;

  // Chords: three tones held through each bar, a soft pad.
  for (int b = 0; b < plan.bars; ++b) {
    const int chord = plan.chords[static_cast<size_t>(b % 4)];
    for (int tone = 0; tone < 3; ++tone) {
      const double key = plan.root + 12 + Degree(plan.scale, chord + 2 * tone);
      const synth::Samples pad =
          synth::Partials(synth::KeyHertz(key), 4.0 * beatSeconds + 0.6, {1.0, 0.25, 0.08}, calm ? 0.4 : 0.05,
                          calm ? 3.0 : 1.2, rate);
      synth::Mix(loop, pad, b * bar, calm ? 0.10 : 0.07, true);
    }
    // Bass: the chord's root on beats 1 and 3, or every eighth in a fight.
    const double bassKey = plan.root - 12 + Degree(plan.scale, chord);
    const int step = calm ? 4 : 1;
    for (int e = 0; e < 8; e += step) {
      const long at = b * bar + e * eighth;
      const synth::Samples bass = synth::Pluck(synth::KeyHertz(bassKey + (calm || e % 2 == 0 ? 0 : 12)),
                                               calm ? 2.0 * beatSeconds : 0.5 * beatSeconds, 0.3, rate,
                                               NoteName(name, "bass", at));
      synth::Mix(loop, bass, at, calm ? 0.45 : 0.35, true);
    }
  }

  // Melody: phrases A and B in the form A A' B A (A B for eight bars), A' ending otherwise.
  const std::vector<MelodyNote> a = Phrase(random, plan, mood), b = Phrase(random, plan, mood),
                                  ending = Phrase(random, plan, mood);
  std::vector<MelodyNote> varied;
  for (const MelodyNote& n : a) if (n.eighth < 24) varied.push_back(n);
  for (const MelodyNote& n : ending) if (n.eighth >= 24) varied.push_back(n);
  for (int phrase = 0; phrase < plan.bars / 4; ++phrase) {
    const int form = phrase % 4;
    const std::vector<MelodyNote>& notes = form == 2 || (plan.bars == 8 && phrase == 1) ? b : form == 1 ? varied : a;
    for (const MelodyNote& n : notes) {
      const long at = phrase * 4 * bar + n.eighth * eighth;
      const double hertz = synth::KeyHertz(plan.root + 12 + Degree(plan.scale, n.index));
      const double length = (n.length + (calm ? 2 : 0)) * eighth / static_cast<double>(rate);
      const synth::Samples voice = calm ? synth::Pluck(hertz, length + 0.3, 0.7, rate, NoteName(name, "tune", at))
                                        : synth::Partials(hertz, length, {1.0, 0.0, 0.33, 0.0, 0.2}, 0.01, 0.4, rate);
      synth::Mix(loop, voice, at, calm ? 0.5 : 0.22, true);
    }
  }

  // Percussion: a light shaker and a soft kick for the calm tracks, a kit for the fight.
  const synth::Samples kick = synth::Kick(rate, calm ? 0.08 : 0.12);
  const synth::Samples snare = synth::Snare(rate, calm ? 0.05 : 0.08, std::string(name) + "/snare");
  const synth::Samples hat = synth::Hat(rate, calm ? 0.02 : 0.025, std::string(name) + "/hat");
  for (int b2 = 0; b2 < plan.bars; ++b2) {
    for (int e = 0; e < 8; ++e) {
      const long at = b2 * bar + e * eighth;
      if (e == 0 || (!calm && e == 4) || (!calm && e == 7 && b2 % 2 == 1)) synth::Mix(loop, kick, at, calm ? 0.35 : 0.6, true);
      if ((calm && e == 6) || (!calm && (e == 2 || e == 6))) synth::Mix(loop, snare, at, calm ? 0.08 : 0.3, true);
      synth::Mix(loop, hat, at, (e % 2 == 0 ? 0.12 : 0.07) * (calm ? 0.7 : 1.3), true);
    }
  }
  synth::Finish(loop, 0.7, true, rate);
  return loop;
}

synth::Samples Fanfare(std::string_view name, int level, int rate) {
  detmath::Random random(name);
  const int root = 55 + random.Int(0, 7);
  const long beat = rate * 60 / 120;
  // The notes of each level: (eighth, length in eighths, semitones above the root).
  struct Note {
    int eighth, length, key;
  };
  static const std::vector<Note> kPlain = {{0, 1, 0}, {1, 1, 4}, {2, 1, 7}, {3, 5, 12}};
  static const std::vector<Note> kBig = {{0, 1, 0}, {1, 1, 4}, {2, 1, 7}, {3, 2, 12}, {5, 1, 7}, {6, 6, 12},
                                         {6, 6, 16}, {6, 6, 19}};
  static const std::vector<Note> kRecord = {{0, 1, 7},  {1, 1, 7},   {2, 1, 7},   {3, 3, 12}, {6, 1, 9},
                                            {7, 1, 11}, {8, 2, 12},  {10, 1, 11}, {11, 7, 16}, {11, 7, 19},
                                            {11, 7, 24}, {11, 7, 12}};
  const std::vector<Note>& notes = level <= 0 ? kPlain : level == 1 ? kBig : kRecord;
  int end = 0;
  for (const Note& n : notes) end = std::max(end, n.eighth + n.length);
  // The last chord rings out for a second and a half.
  synth::Samples out(static_cast<size_t>(end * beat / 2 + 3 * rate / 2), 0.0);
  for (const Note& n : notes) {
    const bool last = n.eighth + n.length == end;
    const double seconds = (n.length * beat / 2) / static_cast<double>(rate) + (last ? 1.5 : 0.25);
    const synth::Samples brass = synth::Partials(synth::KeyHertz(root + n.key), seconds,
                                                 {1.0, 0.7, 0.5, 0.35, 0.25, 0.15, 0.1}, 0.03, last ? 0.6 : 0.9, rate);
    synth::Mix(out, brass, n.eighth * beat / 2, 0.3, false);
  }
  if (level > 0) {
    const synth::Samples kick = synth::Kick(rate, 0.15);
    const synth::Samples snare = synth::Snare(rate, 0.25, std::string(name) + "/crash");
    const int last = notes.back().eighth;
    synth::Mix(out, kick, last * beat / 2, 0.6, false);
    synth::Mix(out, snare, last * beat / 2, 0.4, false);
  }
  synth::Finish(out, 0.7, false, rate, 0.01);
  return out;
}

}  // namespace compose
