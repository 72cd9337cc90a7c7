/*
 * Renders every sound the game plays from code alone and packs the sounds into the Audio.tbv
 * archive. kRows maps inclusive id ranges to a role, a recipe and a size. Make turns one id into
 * samples: its place in the row picks a variant, "sx_" plus the id seeds it, and effects and loops
 * then get their peak level through synth::Finish, while music and fanfares come straight from
 * compose at the music rate. AudioSetSounds lists the ids, AudioSetMembers renders each as a mono
 * 16-bit WAV named after it, and WriteAudioSet packs them into one file in a folder. Every random
 * source here is seeded from a name, so the bytes repeat from run to run as long as the order of
 * the draws is kept.
 */
#include "tools/gamedata/audioset.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/soundgen/compose.h"
#include "tools/soundgen/soundgen.h"
#include "tools/soundgen/synth.h"

namespace {

using synth::Samples;

// One value for each case of Make's switch.
enum class Recipe {
  CLICK, CHIME, SPLASH, WHOOSH, PAYOUT, REEL, ALARM, LAP, LATCH, ENGINE_STOP, THUD, SWITCH_ON, WHINE_LOOP,
  ENGINE_START, ENGINE_LOOP, DRAG, SNAP, EXCLAIM, SHORE, LAKE, RAIN, MUSIC, FIGHT_MUSIC, FANFARE
};

// first and last are inclusive. Besides a splash's size, Make reads size as a whoosh's length in
// seconds and, above 0.5, as the choice of the spinning reel for REEL and PAYOUT.
struct Row {
  int first, last;
  AudioRole role;
  Recipe recipe;
  double size;  // the splashes' size, 0..1
  const char* what;
};

// Every id the game plays (game/world/gamesound.h, game/sim, game/screens), by what it sounds like.
constexpr Row kRows[] = {
    {3001, 3003, AUDIO_EFFECT, Recipe::CLICK, 0, "the interface's buttons"},
    {3030, 3033, AUDIO_EFFECT, Recipe::CHIME, 0, "the angler's hints"},
    {3050, 3052, AUDIO_EFFECT, Recipe::SPLASH, 0.1, "the lure landing"},
    {3101, 3101, AUDIO_EFFECT, Recipe::WHOOSH, 0.5, "a middle cast"},
    {3102, 3102, AUDIO_EFFECT, Recipe::PAYOUT, 0, "line paying out, casting reel"},
    {3103, 3103, AUDIO_EFFECT, Recipe::WHOOSH, 0.8, "a long cast"},
    {3104, 3104, AUDIO_LOOP, Recipe::REEL, 0, "the casting reel winding"},
    {3105, 3105, AUDIO_LOOP, Recipe::REEL, 1, "the spinning reel winding"},
    {3106, 3106, AUDIO_EFFECT, Recipe::ALARM, 0, "the depth sounder's alarm"},
    {3109, 3109, AUDIO_EFFECT, Recipe::PAYOUT, 1, "line paying out, spinning reel"},
    {3110, 3111, AUDIO_EFFECT, Recipe::SPLASH, 0.8, "a fish jumping"},
    {3115, 3115, AUDIO_EFFECT, Recipe::SPLASH, 0.45, "a fish splashing"},
    {3116, 3118, AUDIO_EFFECT, Recipe::SPLASH, 0.3, "a small, a middle and a big fish splashing"},
    {3135, 3136, AUDIO_EFFECT, Recipe::CHIME, 0, "a chat message"},
    {3140, 3143, AUDIO_EFFECT, Recipe::CHIME, 0, "the standings: last, middle, high, top"},
    {3150, 3154, AUDIO_EFFECT, Recipe::LAP, 0, "the trolling motor idling"},
    {3170, 3170, AUDIO_EFFECT, Recipe::CHIME, 0, "a fish kept"},
    {3171, 3172, AUDIO_EFFECT, Recipe::LATCH, 0, "the livewell opening and closing"},
    {3173, 3173, AUDIO_EFFECT, Recipe::CHIME, 0, "a livewell notice"},
    {3174, 3174, AUDIO_EFFECT, Recipe::SPLASH, 0.6, "a fish released"},
    {3179, 3179, AUDIO_EFFECT, Recipe::ENGINE_STOP, 0, "the outboard stopping"},
    {3180, 3180, AUDIO_EFFECT, Recipe::THUD, 0, "the boat bumping"},
    {3181, 3181, AUDIO_EFFECT, Recipe::SWITCH_ON, 0, "over to the trolling motor"},
    {3182, 3184, AUDIO_LOOP, Recipe::WHINE_LOOP, 0, "the trolling motor by throttle"},
    {3185, 3185, AUDIO_EFFECT, Recipe::ENGINE_START, 0, "over to the outboard"},
    {3186, 3188, AUDIO_LOOP, Recipe::ENGINE_LOOP, 0, "the outboard, low to high (its pitch follows the throttle)"},
    {3190, 3196, AUDIO_EFFECT, Recipe::DRAG, 0, "the drag slipping, by level"},
    {3199, 3199, AUDIO_EFFECT, Recipe::SNAP, 0, "the line snapping"},
    {3200, 3208, AUDIO_EFFECT, Recipe::EXCLAIM, 0, "exclamations at a strike"},
    {3220, 3226, AUDIO_EFFECT, Recipe::EXCLAIM, 0, "exclamations at a lost fish"},
    {3250, 3257, AUDIO_EFFECT, Recipe::EXCLAIM, 0, "exclamations at a strike, the other voice"},
    {3270, 3279, AUDIO_EFFECT, Recipe::EXCLAIM, 0, "exclamations at a lost fish, the other voice"},
    {3800, 3804, AUDIO_EFFECT, Recipe::SHORE, 0, "ambience near the shore"},
    {3850, 3868, AUDIO_EFFECT, Recipe::LAKE, 0, "ambience on the lake"},
    {3899, 3899, AUDIO_LOOP, Recipe::RAIN, 0, "rain"},
    {4001, 4000 + kAudioMusicTracks, AUDIO_MUSIC, Recipe::MUSIC, 0, "music tracks"},
    {4100, 4101, AUDIO_MUSIC, Recipe::FIGHT_MUSIC, 0, "the fight music, the strike cue (from the hook set)"},
    {4200, 4202, AUDIO_FANFARE, Recipe::FANFARE, 0, "catch fanfares: big, plain, near a record"},
};

// Every effect and loop is rendered at this rate; the music recipes pass kAudioMusicRate to
// compose instead.
constexpr int kRate = kAudioEffectRate;

// Seconds to frames, truncated toward zero; At is the inverse, giving a frame's time in seconds.
long Frames(double seconds) { return static_cast<long>(seconds * kRate); }
double At(size_t frame) { return static_cast<double>(frame) / kRate; }

// A short click of band-passed noise.
Samples Tick(double hertz, double tau, double q, detmath::Random& random) {
  // Six time constants long, plus one frame. The generator is the caller's, so each Tick takes its
  // draws from the caller's stream at the point where it is called.
  Samples out(static_cast<size_t>(Frames(6.0 * tau)) + 1);
  synth::BandPass band;
  band.Tune(hertz, q, kRate);
  for (size_t i = 0; i < out.size(); ++i) out[i] = band.Run(random.Signed()) * synth::Decay(At(i), tau);
  return out;
}

// A bell-like note.
Samples Bell(double key, double seconds) {
  // Four partials with levels 1, 0.45, 0.2 and 0.1 on the key's pitch.
  return synth::Partials(synth::KeyHertz(key), seconds, {1.0, 0.45, 0.2, 0.1}, 0.004, seconds / 3.0, kRate);
}

Samples Click(int index) {
  // The row 3001 to 3003 gives indices 0 to 2, one pitch each.
  static constexpr double kHertz[3] = {1800.0, 2400.0, 1200.0};
  Samples out(static_cast<size_t>(Frames(0.05)));
  // A fixed seed per index, so each click's noise is the same on every run.
  detmath::Random random("click" + std::to_string(index));
  synth::Oscillator tone;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = At(i);
    out[i] = tone.Next(kHertz[index], kRate) * synth::Decay(t, 0.008) + 0.5 * random.Signed() * synth::Decay(t, 0.0015);
  }
  return out;
}

Samples Chime(int id) {
  struct Motif {
    int id;
    double step;
    std::vector<int> keys;
  };
  static const std::vector<Motif> kMotifs = {
      {3030, 0.14, {72, 79}},         {3031, 0.14, {76, 72}},         {3032, 0.12, {74, 77, 81}},
      {3033, 0.12, {81, 77, 74}},     {3135, 0.08, {84, 88}},         {3136, 0.08, {88, 84}},
      {3140, 0.28, {67, 64, 60}},     {3141, 0.16, {64, 67}},         {3142, 0.14, {67, 71, 74}},
      {3143, 0.12, {72, 76, 79, 84}}, {3170, 0.1, {72, 76, 79}},      {3173, 0.1, {79, 76}},
  };
  // Linear search by id; an id with no motif gets a single bell on key 72.
  for (const Motif& m : kMotifs) {
    if (m.id != id) continue;
    const double ring = 0.6;
    // The buffer holds every step plus one ring. For 3032 that is 0.12 * 3 + 0.6 = 0.96 s, with
    // bells at 0, 0.12 and 0.24 s, the last ending at 0.84 s.
    Samples out(static_cast<size_t>(Frames(m.step * static_cast<double>(m.keys.size()) + ring)), 0.0);
    for (size_t k = 0; k < m.keys.size(); ++k) {
      synth::Mix(out, Bell(m.keys[k], ring), Frames(m.step * static_cast<double>(k)), 1.0, false);
    }
    return out;
  }
  return Bell(72, 0.5);
}

// Water: noise through a closing low pass, and a few bubbles; size 0..1 from a lure's plop to a
// big fish.
Samples Splash(double size, const std::string& name) {
  detmath::Random random(name);
  // The length grows with size: 0.25 + 0.8 * 0.1 = 0.33 s for the lure, 1.05 s at size 1.
  Samples out(static_cast<size_t>(Frames(0.25 + 0.8 * size)), 0.0);
  synth::OnePole pole;
  const double tau = 0.05 + 0.2 * size;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = At(i);
    // The cutoff starts at 300 + 2500 + 5000 * size Hz and decays toward 300 Hz, retuned once
    // every 32 frames.
    if (i % 32 == 0) pole.Tune(300.0 + (2500.0 + 5000.0 * size) * synth::Decay(t, 0.05 + 0.15 * size), kRate);
    // A 3 ms ramp at the start, before the decay takes over.
    out[i] = pole.Low(random.Signed()) * std::min(1.0, t / 0.003) * synth::Decay(t, tau);
  }
  // Only splashes larger than 0.4 get a low plunk, whose pitch falls 200 Hz a second from 140 Hz,
  // to 100 Hz at 0.2 s.
  if (size > 0.4) {
    Samples plunk(static_cast<size_t>(Frames(0.2)));
    synth::Oscillator o;
    for (size_t i = 0; i < plunk.size(); ++i) plunk[i] = o.Next(140.0 - 200.0 * At(i), kRate) * synth::Decay(At(i), 0.05);
    synth::Mix(out, plunk, 0, 0.6 * size, false);
  }
  // Two bubbles at size 0 rise to eight at size 1; each lands between 5% and 60% of the splash's
  // length.
  const int bubbles = 2 + static_cast<int>(6.0 * size);
  for (int b = 0; b < bubbles; ++b) {
    const double start = random.Range(500.0, 1200.0);
    Samples bubble(static_cast<size_t>(Frames(0.05)));
    synth::Oscillator o;
    for (size_t i = 0; i < bubble.size(); ++i) {
      bubble[i] = o.Next(start * (1.0 + 12.0 * At(i)), kRate) * synth::Decay(At(i), 0.012);
    }
    const double gain = random.Range(0.1, 0.3);  // before the place, the order the bytes were made in
    synth::Mix(out, bubble, static_cast<long>(random.Range(0.05, 0.6) * static_cast<double>(out.size())), gain,
               false);
  }
  return out;
}

Samples Whoosh(double seconds, const std::string& name) {
  synth::Noise noise(name);
  synth::BandPass band;
  Samples out(static_cast<size_t>(Frames(seconds)));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = At(i);
    // The band's centre follows 0.5 * t / seconds turns, half a turn over the sound, rising from
    // 300 Hz toward 2500 Hz and back.
    if (i % 32 == 0) band.Tune(300.0 + 2200.0 * detmath::SinTurns(0.5 * t / seconds), 1.2, kRate);
    out[i] = band.Run(noise.Next()) * synth::Window(t, 0.3 * seconds, seconds, 0.5 * seconds);
  }
  return out;
}

// Clicks every period frames (wrapping), a gear's hum at whole cycles of the loop: a seamless loop.
Samples Ratchet(long frames, long period, double hum, double tickHertz, const std::string& name) {
  detmath::Random random(name);
  Samples out(static_cast<size_t>(frames), 0.0);
  for (long at = 0; at < frames; at += period) {
    const double gain = random.Range(0.6, 1.0);  // before the tick, the order the bytes were made in
    synth::Mix(out, Tick(tickHertz, 0.0015, 2.0, random), at, gain, true);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    // The hum's cycles fit the loop whole: 84 Hz over 0.5 s is 42 cycles and 100 Hz is 50, so the
    // sine meets itself at the seam.
    const double turns = hum * static_cast<double>(i) / kRate;
    out[i] += 0.08 * detmath::SinTurns(turns) + 0.04 * detmath::SinTurns(2.0 * turns);
  }
  return out;
}

Samples Reel(bool spinning, const std::string& name) {
  // Half a second: 21 clicks of 525 frames (42 a second) or 25 of 441 (50 a second).
  return spinning ? Ratchet(Frames(0.5), 441, 100.0, 3200.0, name) : Ratchet(Frames(0.5), 525, 84.0, 2400.0, name);
}

Samples Payout(bool spinning, const std::string& name) {
  // Ticks come every 160 frames for the spinning reel and every 184 for the casting reel, over 0.4
  // s, with a high-passed hiss added on top.
  Samples out = Ratchet(Frames(0.4), spinning ? 160 : 184, spinning ? 240.0 : 180.0, spinning ? 5000.0 : 3500.0, name);
  synth::Noise noise(name + "/hiss");
  synth::OnePole pole;
  pole.Tune(4000.0, kRate);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = (out[i] + (spinning ? 0.25 : 0.1) * pole.High(noise.Next())) * synth::Window(At(i), 0.02, 0.4, 0.15);
  }
  return out;
}

Samples Alarm() {
  // Three beeps of 0.08 s each start at 0, 0.14 and 0.28 s; the last ends at 0.36 s inside the
  // 0.42 s buffer.
  Samples out(static_cast<size_t>(Frames(0.42)), 0.0);
  for (int beep = 0; beep < 3; ++beep) {
    Samples b = synth::Partials(2000.0, 0.08, {1.0, 0.0, 0.3}, 0.003, 10.0, kRate);
    synth::Mix(out, b, Frames(0.14 * beep), 1.0, false);
  }
  return out;
}

Samples Lap(int index, const std::string& name) {
  detmath::Random random(name);
  // Rows 3150 to 3154 give indices 0 to 4: lengths from 0.4 to 0.64 s and low-pass cutoffs from
  // 300 to 620 Hz.
  const double seconds = 0.4 + 0.06 * index;
  Samples out(static_cast<size_t>(Frames(seconds)));
  synth::OnePole pole;
  pole.Tune(300.0 + 80.0 * index, kRate);
  for (size_t i = 0; i < out.size(); ++i) out[i] = pole.Low(random.Signed()) * synth::Window(At(i), 0.12, seconds, 0.2);
  synth::Oscillator o;
  Samples gurgle(static_cast<size_t>(Frames(0.06)));
  const double start = random.Range(300.0, 600.0);
  for (size_t i = 0; i < gurgle.size(); ++i) gurgle[i] = o.Next(start * (1.0 + 8.0 * At(i)), kRate) * synth::Decay(At(i), 0.015);
  // The gurgle lands at least 0.1 s from either end of the lap.
  synth::Mix(out, gurgle, Frames(random.Range(0.1, seconds - 0.1)), 0.05, false);
  return out;
}

Samples Thud(double hertz, double seconds) {
  Samples out(static_cast<size_t>(Frames(seconds)));
  synth::Oscillator low, body;
  // A fixed seed, so every thud's noise is the same whatever its pitch or length.
  detmath::Random random("thud");
  synth::OnePole pole;
  pole.Tune(500.0, kRate);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = At(i);
    out[i] = low.Next(hertz, kRate) * synth::Decay(t, 0.08) + 0.5 * body.Next(2.7 * hertz, kRate) * synth::Decay(t, 0.05) +
             0.8 * pole.Low(random.Signed()) * synth::Decay(t, 0.02);
  }
  return out;
}

Samples Latch(bool closing, const std::string& name) {
  detmath::Random random(name);
  Samples out(static_cast<size_t>(Frames(0.45)), 0.0);
  synth::Mix(out, Tick(1500.0, 0.003, 3.0, random), 0, 0.8, false);
  // Index 1 (3172) is the closing: a thud 40 ms after the click. The opening adds a slosh at 50 ms
  // instead.
  if (closing) {
    synth::Mix(out, Thud(110.0, 0.35), Frames(0.04), 0.9, false);
  } else {
    synth::OnePole pole;
    pole.Tune(800.0, kRate);
    Samples slosh(static_cast<size_t>(Frames(0.4)));
    for (size_t i = 0; i < slosh.size(); ++i) slosh[i] = pole.Low(random.Signed()) * synth::Window(At(i), 0.1, 0.4, 0.25);
    synth::Mix(out, slosh, Frames(0.05), 2.0, false);
  }
  return out;
}

// An engine: firing pulses (a fundamental and its harmonics) whose frequency follows hertz(t).
template <typename Hertz, typename Level>
Samples Engine(double seconds, Hertz hertz, Level level, const std::string& name) {
  synth::Noise noise(name);
  synth::OnePole pole, body;
  pole.Tune(1200.0, kRate);
  body.Tune(900.0, kRate);
  Samples out(static_cast<size_t>(Frames(seconds)));
  double phase = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = At(i);
    double v = 0.0;
    // Twelve harmonics at levels 1/n give the firing pulse its buzz.
    for (int n = 1; n <= 12; ++n) v += detmath::SinTurns(phase * n) / n;
    // The phase is accumulated rather than computed as hertz(t) * t, so a changing pitch never
    // jumps. Keeping it in [0, 1) stops it growing over a long sound.
    phase += hertz(t) / kRate;
    phase -= std::floor(phase);
    out[i] = body.Low(v + 0.4 * pole.Low(noise.Next())) * level(t);
  }
  return out;
}

Samples EngineStart(const std::string& name) {
  // For 0.3 s the engine cranks at 15 Hz and level 0.3. The pitch then climbs from 18 Hz to 40 Hz
  // by 0.9 s, the level reaches 1 near 0.58 s, and it fades out over the last 0.1 s.
  Samples out = Engine(1.4, [](double t) { return t < 0.3 ? 15.0 : 18.0 + 22.0 * std::min(1.0, (t - 0.3) / 0.6); },
                       [](double t) { return t < 0.3 ? 0.3 : std::min(1.0, 0.3 + (t - 0.3) / 0.4) * std::min(1.0, (1.4 - t) / 0.1); },
                       name);
  // A 0.3 s whoosh under the first crank stands for the starter rope.
  synth::Mix(out, Whoosh(0.3, name + "/rope"), 0, 0.5, false);
  return out;
}

Samples EngineStop(const std::string& name) {
  // The pitch falls linearly from 40 Hz to 12 Hz over 1.2 s while the level decays.
  return Engine(1.2, [](double t) { return 40.0 - 28.0 * t / 1.2; }, [](double t) { return synth::Decay(t, 0.35); }, name);
}

// A loop of one second: partials of whole hertz and noise cross-faded into itself.
Samples HumLoop(double hertz, const std::vector<double>& levels, double wobble, double noiseCutoff, double noiseLevel,
                const std::string& name) {
  // One second of loop plus a 0.2 s tail, which LoopFrom cross-fades into the loop's start.
  const long frames = kRate, fade = Frames(0.2);
  synth::Noise noise(name);
  synth::OnePole pole, second;  // two poles: the noise is a rumble, not a hiss
  pole.Tune(noiseCutoff, kRate);
  second.Tune(noiseCutoff, kRate);
  Samples take(static_cast<size_t>(frames + fade));
  for (double& v : take) v = second.Low(pole.Low(noise.Next()));
  // Only the noise goes through LoopFrom; the partials are added afterwards, directly over the
  // finished loop.
  Samples out = synth::LoopFrom(take, frames, fade);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = At(i);
    double v = 0.0;
    // Partial n plays at n times hertz. With whole hertz, such as 300, 400 or 500 for the trolling
    // motor, every partial completes whole cycles in the second.
    for (size_t n = 0; n < levels.size(); ++n) v += levels[n] * detmath::SinTurns(hertz * static_cast<double>(n + 1) * t);
    // wobble: a slow swell of whole cycles a second, so the seam holds.
    out[i] = v * (1.0 - 0.15 + 0.15 * detmath::SinTurns(wobble * t)) + noiseLevel * out[i];
  }
  return out;
}

Samples Drag(int level, const std::string& name) {
  detmath::Random random(name);
  // level runs from 1 to 7 (rows 3190 to 3196): 0.18 to 0.36 s long, 55 to 145 ticks a second,
  // tick pitches from 2600 to 3200 Hz.
  const double seconds = 0.15 + 0.03 * level;
  const double perSecond = 40.0 + 15.0 * level;
  Samples out(static_cast<size_t>(Frames(seconds)), 0.0);
  // Ticks stop 10 ms before the end. Level 1 gets about ten, at steps of 1/55 s up to 0.17 s.
  for (double t = 0.0; t < seconds - 0.01; t += 1.0 / perSecond) {
    const double gain = random.Range(0.7, 1.0);  // before the tick, the order the bytes were made in
    synth::Mix(out, Tick(2500.0 + 100.0 * level, 0.002, 2.0, random), Frames(t), gain, false);
  }
  return out;
}

Samples Snap(const std::string& name) {
  detmath::Random random(name);
  Samples out(static_cast<size_t>(Frames(0.4)), 0.0);
  synth::OnePole pole;
  pole.Tune(2000.0, kRate);
  synth::Oscillator drop;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = At(i);
    // A 10 ms burst of high-passed noise, with a tone falling from about 3000 Hz toward 500 Hz.
    out[i] = pole.High(random.Signed()) * synth::Decay(t, 0.01) + 0.6 * drop.Next(500.0 + 2500.0 * synth::Decay(t, 0.01), kRate) * synth::Decay(t, 0.03);
  }
  // The twang of the broken line comes 5 ms after the crack.
  synth::Mix(out, synth::Pluck(190.0, 0.35, 0.9, kRate, name + "/twang"), Frames(0.005), 0.7, false);
  return out;
}

// A voice without words: a buzz of harmonics through two vowel formants, gliding up (a strike) or
// down (a lost fish), in one to three syllables.
Samples Exclaim(int id) {
  const std::string name = "sx_" + std::to_string(id);
  detmath::Random random(name);
  // Ids from 3250 are the second voice, with a base pitch near 210 Hz instead of 125 Hz.
  const bool second = id >= 3250;
  // An offset of 20 or more within the voice's block is a lost fish: 3220 to 3226 and 3270 to
  // 3279.
  const bool lost = (id - (second ? 3250 : 3200)) >= 20;
  const double base = (second ? 210.0 : 125.0) * random.Range(0.9, 1.15);
  static constexpr double kFormants[4][2] = {{750, 1150}, {500, 900}, {350, 800}, {300, 2300}};
  // The syllable count is drawn between 1 and 2 for a lost fish, and between 1 and 3 for a strike.
  const int syllables = random.Int(1, lost ? 2 : 3);
  Samples out;
  for (int s = 0; s < syllables; ++s) {
    const bool last = s + 1 == syllables;
    const double seconds = last ? random.Range(0.3, lost ? 0.6 : 0.45) : random.Range(0.12, 0.2);
    const double from = lost ? random.Range(1.1, 1.3) : random.Range(0.95, 1.1);
    // Strike syllables stay level except the last, which glides up to 1.3 to 1.6 times the base.
    // Lost-fish syllables glide down from 1.1 to 1.3 times the base to 0.7 to 0.85 times.
    const double to = lost ? random.Range(0.7, 0.85) : (last ? random.Range(1.3, 1.6) : from);
    const double* formant = kFormants[random.Int(0, 3)];
    synth::BandPass f1, f2;
    f1.Tune(formant[0], 4.0, kRate);
    f2.Tune(formant[1], 5.0, kRate);
    double phase = 0.0;
    for (long i = 0; i < Frames(seconds); ++i) {
      const double t = At(static_cast<size_t>(i));
      // A 2% vibrato at 5.5 Hz.
      const double hertz = base * (from + (to - from) * t / seconds) * (1.0 + 0.02 * detmath::SinTurns(5.5 * t));
      double v = 0.0;
      // Harmonics stop below half the rate, so none folds back.
      for (int n = 1; n <= 16 && n * hertz < kRate / 2.0; ++n) v += detmath::SinTurns(phase * n) / n;
      phase += hertz / kRate;
      phase -= std::floor(phase);
      out.push_back((f1.Run(v) + 0.6 * f2.Run(v) + 0.1 * v) * synth::Window(t, 0.03, seconds, 0.08));
    }
    // 50 ms of silence between syllables, none after the last.
    if (!last) out.insert(out.end(), static_cast<size_t>(Frames(0.05)), 0.0);
  }
  return out;
}

// Bird song: chirps sweeping between two pitches.
Samples Birdsong(detmath::Random& random) {
  Samples out;
  // The caller's generator is used, so these draws follow whatever the caller drew before.
  const int chirps = random.Int(3, 7);
  const double high = random.Range(2500.0, 4500.0);
  for (int c = 0; c < chirps; ++c) {
    const double seconds = random.Range(0.06, 0.15), to = high * random.Range(0.6, 1.4);
    synth::Oscillator o;
    for (long i = 0; i < Frames(seconds); ++i) {
      const double t = At(static_cast<size_t>(i));
      out.push_back(o.Next(high + (to - high) * t / seconds, kRate) * synth::Window(t, 0.01, seconds, 0.03));
    }
    out.insert(out.end(), static_cast<size_t>(Frames(random.Range(0.03, 0.2))), 0.0);
  }
  return out;
}

// A repeated call: count calls of seconds each, gap apart, made by call(t, k).
template <typename Call>
Samples Calls(int count, double seconds, double gap, Call call) {
  // The buffer holds count calls, each followed by its gap, the last gap included.
  Samples out(static_cast<size_t>(Frames(count * (seconds + gap))), 0.0);
  for (int k = 0; k < count; ++k) {
    const long start = Frames(k * (seconds + gap));
    for (long i = 0; i < Frames(seconds); ++i) {
      const double t = At(static_cast<size_t>(i));
      // Each call gets its own local t starting at 0. Calls run in order, so a filter held by the
      // lambda carries its state from one call into the next.
      out[static_cast<size_t>(start + i)] = call(t, k) * synth::Window(t, 0.02, seconds, 0.05);
    }
  }
  return out;
}

// A buzz of harmonics at hertz (1/n), for croaks, quacks and caws.
double Buzz(double hertz, double t, int harmonics) {
  double v = 0.0;
  // Harmonics at levels 1/n, up to the count given and always below half the rate.
  for (int n = 1; n <= harmonics && n * hertz < kRate / 2.0; ++n) v += detmath::SinTurns(hertz * n * t) / n;
  return v;
}

Samples Shore(int index, const std::string& name) {
  detmath::Random random(name);
  // Rows 3800 to 3804 give indices 0 to 4, one of each kind.
  switch (index % 5) {
    case 0: {  // frogs croaking
      synth::BandPass band;
      band.Tune(500.0, 2.0, kRate);
      const double hertz = random.Range(100.0, 140.0);
      return Calls(random.Int(2, 4), 0.3, 0.25, [&](double t, int) {
        // Squaring the 25 Hz swell sharpens it into separate pulses.
        const double pulse = 0.5 + 0.5 * detmath::SinTurns(25.0 * t);
        return band.Run(Buzz(hertz, t, 20) * pulse * pulse);
      });
    }
    case 1: {  // crickets
      const double hertz = random.Range(4000.0, 5000.0);
      return Calls(5, 0.1, 0.3, [&](double t, int) {
        // The tone is switched fully on or off 30 times a second.
        return detmath::SinTurns(hertz * t) * (detmath::SinTurns(30.0 * t) > 0.0 ? 1.0 : 0.0);
      });
    }
    case 2: {  // a bullfrog
      const double hertz = random.Range(70.0, 90.0);
      return Calls(2, 0.6, 0.3, [&](double t, int) { return Buzz(hertz, t, 8) * (0.6 + 0.4 * detmath::SinTurns(15.0 * t)); });
    }
    case 3: {  // water lapping at the shore
      synth::OnePole pole;
      pole.Tune(400.0, kRate);
      // One 2 s call with no gap: noise low-passed at 400 Hz, swelling slowly.
      return Calls(1, 2.0, 0.0, [&](double t, int) {
        return pole.Low(random.Signed()) * (0.6 + 0.4 * detmath::SinTurns(0.8 * t));
      });
    }
    default: {  // peepers
      // The phase argument (2600 + 2700 * t) * t makes each peep sweep upward.
      return Calls(4, 0.15, 0.35, [&](double t, int) { return detmath::SinTurns((2600.0 + 2700.0 * t) * t); });
    }
  }
}

Samples LakeAmbience(int index, const std::string& name) {
  detmath::Random random(name);
  // Rows 3850 to 3868 are 19 ids over nine kinds, so kind 0 appears three times (indices 0, 9 and
  // 18) and the others twice. Each one still gets its own seed from its id.
  switch (index % 9) {
    case 0:
      return Birdsong(random);
    case 1: {  // a loon
      const double seconds = random.Range(2.0, 3.0), low = random.Range(600.0, 750.0);
      double phase = 0.0;
      // The loon keeps its own phase through the reference capture, accumulating it so the pitch
      // can bend smoothly.
      return Calls(1, seconds, 0.0, [&, seconds, low](double t, int) {
        const double hertz = low * (1.0 + 0.4 * detmath::SinTurns(0.5 * t / seconds)) * (1.0 + 0.01 * detmath::SinTurns(6.0 * t));
        phase += hertz / kRate;
        phase -= std::floor(phase);
        return detmath::SinTurns(phase) + 0.3 * detmath::SinTurns(2.0 * phase) + 0.1 * detmath::SinTurns(3.0 * phase);
      });
    }
    case 2: {  // a woodpecker
      Samples out(static_cast<size_t>(Frames(1.4)), 0.0);
      const int knocks = random.Int(12, 20);
      const double perSecond = random.Range(15.0, 20.0);
      // Knocks come at k / perSecond: 20 knocks at 15 a second put the last at 1.27 s, inside the
      // 1.4 s buffer.
      for (int k = 0; k < knocks; ++k) synth::Mix(out, Tick(1200.0, 0.004, 3.0, random), Frames(k / perSecond), 1.0, false);
      return out;
    }
    case 3: {  // ducks
      synth::BandPass band;
      band.Tune(1000.0, 3.0, kRate);
      const double hertz = random.Range(220.0, 280.0);
      // Each quack's pitch falls as its local t grows.
      return Calls(random.Int(2, 4), 0.12, 0.1, [&](double t, int) { return band.Run(Buzz(hertz * (1.0 - t), t, 10)); });
    }
    case 4:  // a fish jumping far off
      // The far-off jump reuses Splash with its own suffixed seed.
      return Splash(random.Range(0.3, 0.6), name + "/far");
    case 5: {  // a gust of wind
      synth::BandPass band;
      const double seconds = 2.5;
      return Calls(1, seconds, 0.0, [&](double t, int) {
        const double swell = detmath::SinTurns(0.5 * t / seconds);
        // The band is retuned every sample, from 300 Hz at the ends to 600 Hz at the swell's
        // height.
        band.Tune(300.0 + 300.0 * swell, 1.0, kRate);
        return band.Run(random.Signed()) * swell;
      });
    }
    case 6: {  // an owl
      const double hertz = random.Range(350.0, 420.0);
      return Calls(random.Int(2, 3), 0.35, 0.25, [&](double t, int k) {
        // The first hoot is 5% higher than the others, and every hoot sags slightly as it goes.
        const double h = hertz * (1.0 - 0.05 * t) * (k == 0 ? 1.0 : 0.95);
        return detmath::SinTurns(h * t) + 0.1 * detmath::SinTurns(2.0 * h * t);
      });
    }
    case 7: {  // an insect passing by
      const double hertz = random.Range(180.0, 260.0);
      return Calls(1, 1.5, 0.0, [&](double t, int) {
        // The pitch runs from 6% above to 6% below over the pass, while the sine factor fades the
        // sound in and out.
        const double pass = 1.0 + 0.06 * detmath::CosTurns(0.5 * t / 1.5);
        return Buzz(hertz * pass, t, 6) * (0.7 + 0.3 * detmath::SinTurns(30.0 * t)) * detmath::SinTurns(0.5 * t / 1.5);
      });
    }
    default: {  // a crow
      synth::BandPass band;
      band.Tune(1500.0, 2.0, kRate);
      const double hertz = random.Range(450.0, 550.0);
      return Calls(random.Int(2, 3), 0.25, 0.2, [&](double t, int) {
        // The noise comes from the same generator that drew the pitch and the call count.
        return band.Run(Buzz(hertz * (1.0 - 0.3 * t), t, 8) + 0.3 * random.Signed());
      });
    }
  }
}

Samples Rain(const std::string& name) {
  // A 4 s loop with a 0.3 s tail cross-faded into its start by LoopFrom.
  const long frames = Frames(4.0), fade = Frames(0.3);
  detmath::Random random(name);
  synth::OnePole hiss;
  hiss.Tune(4000.0, kRate);
  synth::BandPass rumble;
  rumble.Tune(700.0, 0.7, kRate);
  Samples take(static_cast<size_t>(frames + fade));
  for (double& v : take) {
    const double n = random.Signed();
    v = 0.5 * hiss.Low(n) + 0.3 * rumble.Run(n);
  }
  // The draws in the order GCC evaluated them as one call's arguments, last first: the bytes stay
  // those every build made before, whichever compiler builds them now.
  for (long k = 0; k < 4 * 60; ++k) {
    const double gain = random.Range(0.2, 1.0);
    const int at = random.Int(0, static_cast<int>(frames + fade));
    const double hertz = random.Range(2000.0, 5000.0);
    synth::Mix(take, Tick(hertz, 0.003, 2.0, random), at, gain, false);
  }
  return synth::LoopFrom(take, frames, fade);
}

// The finished sound of an id: its recipe, without offset, at its level.
Samples Make(const Row& row, int id) {
  // The id's place in its row, which picks the variant; 3117 in the row 3116 to 3118 is index 1.
  const int index = id - row.first;
  const std::string name = "sx_" + std::to_string(id);
  Samples s;
  bool loop = row.role == AUDIO_LOOP;
  // The peak used by every recipe that does not set its own.
  double peak = 0.7;
  switch (row.recipe) {
    case Recipe::CLICK: s = Click(index); break;
    case Recipe::CHIME: s = Chime(id); peak = 0.5; break;
    // Each later id in the row splashes 0.25 bigger, capped at 1: 3116 to 3118 give 0.3, 0.55 and
    // 0.8.
    case Recipe::SPLASH: s = Splash(std::min(1.0, row.size + 0.25 * index), name); break;
    case Recipe::WHOOSH: s = Whoosh(row.size, name); peak = 0.5; break;
    case Recipe::PAYOUT: s = Payout(row.size > 0.5, name); peak = 0.4; break;
    case Recipe::REEL: s = Reel(row.size > 0.5, name); peak = 0.4; break;
    case Recipe::ALARM: s = Alarm(); peak = 0.5; break;
    case Recipe::LAP: s = Lap(index, name); peak = 0.3; break;
    case Recipe::LATCH: s = Latch(index == 1, name); break;
    case Recipe::ENGINE_STOP: s = EngineStop(name); break;
    case Recipe::THUD: s = Thud(65.0, 0.4); break;
    case Recipe::SWITCH_ON: {
      detmath::Random random(name);
      s = Tick(1500.0, 0.003, 3.0, random);
      const Samples whine = synth::Partials(250.0, 0.5, {1.0, 0.4, 0.2}, 0.2, 1.0, kRate);
      // The tick is padded to 0.55 s so the motor's whine can start 50 ms in.
      s.resize(static_cast<size_t>(Frames(0.55)), 0.0);
      synth::Mix(s, whine, Frames(0.05), 0.5, false);
      break;
    }
    case Recipe::WHINE_LOOP: s = HumLoop(300.0 + 100.0 * index, {1.0, 0.35, 0.15, 0.08}, 12.0, 600.0, 1.5, name); peak = 0.45; break;
    case Recipe::ENGINE_START: s = EngineStart(name); break;
    case Recipe::ENGINE_LOOP: {
      static constexpr double kHertz[3] = {30.0, 40.0, 52.0};
      // The three throttle loops hum at 30, 40 and 52 Hz, each with ten partials.
      s = HumLoop(kHertz[index], {1.0, 0.6, 0.45, 0.35, 0.28, 0.22, 0.18, 0.14, 0.1, 0.08}, 3.0, 500.0, 1.5, name);
      peak = 0.6;
      break;
    }
    case Recipe::DRAG: s = Drag(index + 1, name); peak = 0.5; break;
    case Recipe::SNAP: s = Snap(name); break;
    case Recipe::EXCLAIM: s = Exclaim(id); peak = 0.6; break;
    case Recipe::SHORE: s = Shore(index, name); peak = 0.5; break;
    case Recipe::LAKE: s = LakeAmbience(index, name); peak = 0.5; break;
    case Recipe::RAIN: s = Rain(name); peak = 0.5; break;
    // Music skips Finish and the effect rate: compose renders it at the music rate, with the third
    // argument growing by 4 for each track.
    case Recipe::MUSIC: return compose::Music(name, compose::Mood::CALM, 24.0 + 4.0 * index, kAudioMusicRate);
    case Recipe::FIGHT_MUSIC: return compose::Music(name, compose::Mood::FIGHT, 24.0 - 4.0 * index, kAudioMusicRate);
    case Recipe::FANFARE: {
      static constexpr int kLevels[3] = {1, 0, 2};  // big, plain, near a record
      return compose::Fanfare(name, kLevels[index], kAudioMusicRate);
    }
  }
  // Finish brings the sound to its peak; loop is set only for the AUDIO_LOOP rows.
  synth::Finish(s, peak, loop, kRate);
  return s;
}

}  // namespace

const std::vector<AudioSetSound>& AudioSetSounds() {
  // Built on the first call and kept: one entry per id, rows in table order, every range
  // inclusive.
  static const std::vector<AudioSetSound> sounds = [] {
    std::vector<AudioSetSound> all;
    for (const Row& row : kRows) {
      for (int id = row.first; id <= row.last; ++id) all.push_back({id, row.role, row.what});
    }
    return all;
  }();
  return sounds;
}

std::vector<VolpackMember> AudioSetMembers() {
  std::vector<VolpackMember> members;
  for (const Row& row : kRows) {
    // The same split Make uses: music and fanfares at the music rate, everything else at the
    // effect rate.
    const int rate = row.role == AUDIO_MUSIC || row.role == AUDIO_FANFARE ? kAudioMusicRate : kAudioEffectRate;
    for (int id = row.first; id <= row.last; ++id) {
      char name[32];
      // Four zero-padded digits, so 3001 becomes "sx_3001.wav".
      std::snprintf(name, sizeof name, "sx_%04d.wav", id);
      // Each member is rendered here, converted to 16-bit samples and wrapped as a mono WAV at the
      // row's rate.
      members.push_back({name, soundgen::WavePcm(1, rate, 16, soundgen::Bytes16(synth::Pcm16(Make(row, id))))});
    }
  }
  return members;
}

bool WriteAudioSet(const std::string& folder, std::string& error) {
  std::vector<uint8_t> archive;
  // Every sound is rendered again on each call, and a failure is prefixed with the archive's name.
  if (!VolpackBuild(AudioSetMembers(), archive, error)) {
    error = "Audio.tbv: " + error;
    return false;
  }
  // Audio.tbv is written directly inside the given folder.
  const std::string path = (std::filesystem::path(folder) / "Audio.tbv").string();
  if (!soundgen::WriteFile(path, archive)) {
    error = "Audio.tbv: cannot write " + path;
    return false;
  }
  return true;
}
