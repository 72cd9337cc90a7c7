// Building blocks for the sounds and music of the default data set: oscillators, noise, filters,
// envelopes, a plucked string, drums, and the finishing steps (no offset, no clipping, a seamless
// loop). Everything runs on tools/detmath, so the same recipe gives the same samples on every
// machine. Samples are doubles in [-1, 1] until Pcm16.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolbox/tbdetmath.h"

namespace synth {

using Samples = std::vector<double>;

// A key's frequency: 69 is the A at 440 Hz, 60 middle C.
double KeyHertz(double key);

// A sine oscillator whose phase carries over from call to call (turns, kept in [0, 1)).
struct Oscillator {
  double phase = 0.0;
  double Next(double hertz, int rate);
};

// White noise in [-1, 1) from a named seed.
struct Noise {
  explicit Noise(std::string_view name) : random(name) {}
  double Next() { return random.Signed(); }
  detmath::Random random;
};

// A one-pole low pass (cutoff in Hz); High gives what it takes away.
struct OnePole {
  void Tune(double hertz, int rate);
  double Low(double in);
  double High(double in) { return in - Low(in); }
  double coefficient = 1.0, state = 0.0;
};

// A state-variable band pass around a centre frequency, q from about 0.5 (wide) to 20 (narrow).
struct BandPass {
  void Tune(double hertz, double q, int rate);
  double Run(double in);
  double f = 0.1, damping = 1.0, low = 0.0, band = 0.0;
};

// e^(-t / tau): a decay that falls to 37 % after tau seconds.
double Decay(double seconds, double tau);
// 0 before start, rising over attack seconds to 1, falling over release seconds before the end.
double Window(double t, double attack, double length, double release);

// Adds source into target from the frame at, wrapping around the target's end when wrap is set
// (a loop's tails run on into its start), otherwise dropping what passes the end.
void Mix(Samples& target, const Samples& source, long at, double gain, bool wrap);

// A plucked string (Karplus-Strong): frequency, seconds, brightness 0..1, seeded by name.
Samples Pluck(double hertz, double seconds, double brightness, int rate, std::string_view name);
// A note of a few sine partials with an attack and a decay: partial n at n × hertz with
// amplitude levels[n - 1].
Samples Partials(double hertz, double seconds, const std::vector<double>& levels, double attack, double tau,
                 int rate);
// Drums: a kick (a falling sine), a snare or brush (band-passed noise), a hat (high-passed noise).
Samples Kick(int rate, double tau);
Samples Snare(int rate, double tau, std::string_view name);
Samples Hat(int rate, double tau, std::string_view name);

// A loop of frames frames from a longer take: its start is cross-faded with what follows the
// loop's end over fade frames, so the last frame runs on into the first. The take holds at least
// frames + fade frames.
Samples LoopFrom(const Samples& take, long frames, long fade);

// Finishing: takes away the mean (no offset), fades the ends of a one-shot sound over fadeSeconds
// (a loop keeps its seam), then scales the peak to peak (at most 0.98 of full scale).
void Finish(Samples& samples, double peak, bool loop, int rate, double fadeSeconds = 0.004);
// 16-bit PCM samples, rounded to nearest, clamped to ±32767.
std::vector<int16_t> Pcm16(const Samples& samples);

}  // namespace synth
