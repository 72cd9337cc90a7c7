/*
 * Implements the synth building blocks: stateful generators and filters, note and drum recipes
 * that combine them into sample buffers, and the steps that turn a mix into a finished loop or
 * one-shot and then into 16-bit PCM. Oscillator, OnePole and BandPass keep state in their fields,
 * so each instance must be fed its samples one at a time and in order. The recipes make fresh
 * instances on every call, so the same arguments give the same buffer. Notes and drums shape their
 * ends with FadeHead and FadeTail so that they start and stop without clicks.
 */
#include "tools/soundgen/synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

// Equal temperament from A 440: key 60 gives 440 × 2^(-9/12), about 261.6 Hz; fractional keys are
// allowed.
double KeyHertz(double key) { return 440.0 * detmath::Exp2((key - 69.0) / 12.0); }

// Returns the sine of the phase before advancing it, so the first call gives 0; subtracting the
// floor keeps phase in [0, 1) for either sign of hertz.
double Oscillator::Next(double hertz, int rate) {
  const double v = detmath::SinTurns(phase);
  phase += hertz / rate;
  phase -= std::floor(phase);
  return v;
}

// Coefficient 1 - e^(-2π hertz / rate): near 0 for low cutoffs, nearing 1 as the cutoff approaches
// the rate.
void OnePole::Tune(double hertz, int rate) { coefficient = 1.0 - detmath::Exp(-detmath::kTwoPi * hertz / rate); }

// Moves state the fraction coefficient of the way towards the input; the default coefficient of 1
// passes the input straight through.
double OnePole::Low(double in) {
  state += coefficient * (in - state);
  return state;
}

void BandPass::Tune(double hertz, double q, int rate) {
  // The filter is stable while its centre stays well below the rate.
  hertz = std::min(hertz, rate / 6.0);
  // f = 2 sin(π hertz / rate): for Snare's 1800 Hz at 22050 Hz that is about 0.51, and the cap
  // above is 3675 Hz at that rate.
  f = 2.0 * detmath::SinTurns(hertz / (2.0 * rate));
  // q is floored at 0.5, so damping never exceeds 2.
  damping = 1.0 / std::max(q, 0.5);
}

// State-variable update: low uses the previous band, high uses the new low, and band uses the new
// high; reordering these lines changes the response and stability.
double BandPass::Run(double in) {
  low += f * band;
  const double high = in - low - damping * band;
  band += f * high;
  return band;
}

double Decay(double seconds, double tau) { return detmath::Exp(-seconds / tau); }

// Example: attack 0.02 at t 0.01 gives a rise of 0.5; a zero attack or release skips that ramp
// rather than dividing by zero.
double Window(double t, double attack, double length, double release) {
  if (t < 0.0 || t >= length) return 0.0;
  const double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
  const double fall = release > 0.0 ? std::min(1.0, (length - t) / release) : 1.0;
  return rise * fall;
}

// Wrapped indices take the remainder and add size when negative: with size 100, at 95 puts source
// frame 10 at 5, and at -3 puts frame 0 at 97. An empty target is left untouched.
void Mix(Samples& target, const Samples& source, long at, double gain, bool wrap) {
  const long size = static_cast<long>(target.size());
  if (size == 0) return;
  for (size_t i = 0; i < source.size(); ++i) {
    long k = at + static_cast<long>(i);
    if (wrap) {
      k %= size;
      if (k < 0) k += size;
    } else if (k < 0 || k >= size) {
      continue;
    }
    target[static_cast<size_t>(k)] += gain * source[i];
  }
}

namespace {

// The first fade seconds of a note rise from silence, so that its onset does not click.
void FadeHead(Samples& s, int rate, double fade) {
  const size_t n = std::min(s.size(), static_cast<size_t>(fade * rate));
  // A linear ramp i / n, so the first sample becomes 0; a fade longer than the note covers the
  // whole note.
  for (size_t i = 0; i < n; ++i) s[i] *= static_cast<double>(i) / static_cast<double>(n);
}

// The last fade seconds of a note go to silence, so that a cut note does not click.
void FadeTail(Samples& s, int rate, double fade) {
  const size_t n = std::min(s.size(), static_cast<size_t>(fade * rate));
  // The mirror of FadeHead: the last sample becomes 0.
  for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(n);
}

}  // namespace

Samples Pluck(double hertz, double seconds, double brightness, int rate, std::string_view name) {
  // The delay line holds one period, rate / hertz rounded and at least 2 frames: 22050 / 440
  // rounds to 50, so the string sounds at 441 Hz.
  const size_t period = std::max<size_t>(2, static_cast<size_t>(rate / hertz + 0.5));
  Noise noise(name);
  std::vector<double> line(period);
  double previous = 0.0;
  for (double& v : line) {
    // The initial burst is noise through a one-pole low pass: brightness 1 keeps the raw noise,
    // and lower values dull it.
    previous = brightness * noise.Next() + (1.0 - brightness) * previous;
    v = previous;
  }
  Samples out(static_cast<size_t>(seconds * rate));
  size_t at = 0;
  for (double& v : out) {
    v = line[at];
    const size_t next = at + 1 == period ? 0 : at + 1;
    // Each pass averages a sample with its neighbour and loses 0.2 %, so high harmonics die faster
    // than low ones and the note decays.
    line[at] = 0.5 * (line[at] + line[next]) * 0.998;
    at = next;
  }
  FadeHead(out, rate, 0.002);
  FadeTail(out, rate, 0.01);
  return out;
}

Samples Partials(double hertz, double seconds, const std::vector<double>& levels, double attack, double tau,
                 int rate) {
  Samples out(static_cast<size_t>(seconds * rate));
  // A per-frame multiplier, so the envelope falls to e^-1 after tau seconds.
  const double fall = detmath::Exp(-1.0 / (tau * rate));
  // At least one frame, so a zero attack still divides safely: frame 0 is 0, and full level comes
  // from frame 1.
  const double attackFrames = std::max(1.0, attack * rate);
  double envelope = 1.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double frame = static_cast<double>(i);
    double v = 0.0;
    for (size_t n = 0; n < levels.size(); ++n) {
      const double partial = hertz * static_cast<double>(n + 1);
      // Partials at or above half the rate would alias; they rise with n, so every later one is
      // skipped too.
      if (partial >= rate / 2.0) break;
      v += levels[n] * detmath::SinTurns(partial * frame / rate);
    }
    out[i] = v * envelope * std::min(1.0, frame / attackFrames);
    envelope *= fall;
  }
  FadeTail(out, rate, 0.005);
  return out;
}

Samples Kick(int rate, double tau) {
  // Five time constants long, by which point the decay has fallen below 1 %.
  Samples out(static_cast<size_t>(5.0 * tau * rate));
  Oscillator o;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // The pitch falls from 155 Hz towards 45 Hz with a 30 ms time constant; the oscillator carries
    // its phase, so the sweep has no jumps.
    out[i] = o.Next(45.0 + 110.0 * Decay(t, 0.03), rate) * Decay(t, tau);
  }
  FadeTail(out, rate, 0.005);
  return out;
}

Samples Snare(int rate, double tau, std::string_view name) {
  Samples out(static_cast<size_t>(5.0 * tau * rate));
  Noise noise(name);
  BandPass band;
  band.Tune(1800.0, 0.8, rate);
  Oscillator body;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    // Band-passed noise around 1800 Hz plus a 190 Hz body that dies within tens of milliseconds,
    // all under the overall decay.
    out[i] = (band.Run(noise.Next()) + 0.4 * body.Next(190.0, rate) * Decay(t, 0.03)) * Decay(t, tau);
  }
  FadeHead(out, rate, 0.001);
  FadeTail(out, rate, 0.005);
  return out;
}

Samples Hat(int rate, double tau, std::string_view name) {
  Samples out(static_cast<size_t>(5.0 * tau * rate));
  Noise noise(name);
  OnePole pole;
  pole.Tune(5000.0, rate);
  for (size_t i = 0; i < out.size(); ++i) {
    // The part of the noise above a 5 kHz one-pole, that is, the noise minus its low-passed copy.
    out[i] = pole.High(noise.Next()) * Decay(static_cast<double>(i) / rate, tau);
  }
  FadeHead(out, rate, 0.001);
  FadeTail(out, rate, 0.003);
  return out;
}

Samples LoopFrom(const Samples& take, long frames, long fade) {
  Samples out(take.begin(), take.begin() + frames);
  // At i = 0 the weights are 0 and 1, so out[0] is take[frames], the frame that followed the
  // loop's last frame take[frames - 1]; towards i = fade the take's own start takes over.
  for (long i = 0; i < fade; ++i) {
    // Equal power: the two parts are unrelated noise as often as not.
    const double w = static_cast<double>(i) / static_cast<double>(fade);
    const double in = detmath::SinTurns(0.25 * w), out2 = detmath::CosTurns(0.25 * w);
    out[static_cast<size_t>(i)] = take[static_cast<size_t>(i)] * in + take[static_cast<size_t>(frames + i)] * out2;
  }
  return out;
}

void Finish(Samples& samples, double peak, bool loop, int rate, double fadeSeconds) {
  // An empty buffer is left as is, which also avoids dividing by zero for the mean.
  if (samples.empty()) return;
  double sum = 0.0;
  for (double v : samples) sum += v;
  const double mean = sum / static_cast<double>(samples.size());
  for (double& v : samples) v -= mean;
  if (!loop) {
    // The fade is capped at half the length so the two ramps never overlap: a 100-frame sound at
    // 22050 Hz with 0.004 s fades 50 frames at each end instead of 88.
    const size_t n = std::min(samples.size() / 2, static_cast<size_t>(fadeSeconds * rate));
    for (size_t i = 0; i < n; ++i) {
      const double w = static_cast<double>(i) / static_cast<double>(n);
      samples[i] *= w;
      samples[samples.size() - 1 - i] *= w;
    }
  }
  double largest = 0.0;
  for (double v : samples) largest = std::max(largest, std::fabs(v));
  if (largest > 0.0) {
    // Scales up as well as down, so every finished sound peaks at exactly min(peak, 0.98); silence
    // stays silent.
    const double scale = std::min(peak, 0.98) / largest;
    for (double& v : samples) v *= scale;
  }
}

std::vector<int16_t> Pcm16(const Samples& samples) {
  std::vector<int16_t> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    // Rounds half up: 0.5 gives 16383.5 + 0.5, which floors to 16384; the clamp keeps results
    // within ±32767, so -32768 never appears.
    const double v = std::floor(samples[i] * 32767.0 + 0.5);
    out[i] = static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0));
  }
  return out;
}

}  // namespace synth
