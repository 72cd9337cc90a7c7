// The synthesis under the data set's sounds: the loop-making steps (wrapped mixing, the cross-faded
// seam), the finishing (no offset, the peak, the ends at rest), the PCM conversion, and the
// composer's loop lengths.
#include "tools/soundgen/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/soundgen/compose.h"

namespace {

// A 30-frame note mixed at frame 80 of a 100-frame buffer fills frames 80 to 99 with 20 frames. In
// loop mode the other 10 frames wrap to frames 0 to 9; in plain mode they are dropped. The gain
// 0.5 turns each 1.0 into 0.5.
TEST(Synth, MixingWrapsAroundALoopOrDropsWhatPassesTheEnd) {
  const synth::Samples note(30, 1.0);
  synth::Samples loop(100, 0.0), plain(100, 0.0);
  synth::Mix(loop, note, 80, 0.5, true);
  synth::Mix(plain, note, 80, 0.5, false);
  for (size_t k = 0; k < 100; ++k) {
    const bool inNote = k >= 80 || k < 10;
    EXPECT_EQ(loop[k], inNote ? 0.5 : 0.0) << k;
    EXPECT_EQ(plain[k], k >= 80 ? 0.5 : 0.0) << k;
  }
  synth::Mix(loop, note, -5, 1.0, true);  // before the start: the loop's end
  // From offset -5 the note covers frames 95 to 99 and then 0 to 24. Frames 95 and 0 each held 0.5
  // already, so each now holds 0.5 + 1.0.
  EXPECT_EQ(loop[95], 1.5);
  EXPECT_EQ(loop[0], 1.5);
}

TEST(Synth, ALoopCutFromATakeRunsOnFromItsLastFrameIntoItsFirst) {
  synth::Samples take(1300);
  // A wave whose period does not divide 1000, plus a slow ramp, so that take[1000] differs from
  // take[0] and a bare cut would jump at the seam.
  for (size_t k = 0; k < take.size(); ++k) take[k] = detmath::SinTurns(static_cast<double>(k) / 77.3) + 0.001 * k;
  // Loop length 1000 with a fade of 200. Frames 200 to 999 are the take unchanged, and frame 0 is
  // take[1000], so the step from frame 999 back to frame 0 is the take's own step from 999 to
  // 1000.
  const synth::Samples loop = synth::LoopFrom(take, 1000, 200);
  ASSERT_EQ(loop.size(), 1000u);
  EXPECT_EQ(loop[0], take[1000]) << "the first frame is the one that followed the last";
  for (size_t k = 200; k < 1000; ++k) ASSERT_EQ(loop[k], take[k]) << k;
  // Within the fade the two parts blend; the blend moves no faster than the take does.
  for (size_t k = 1; k < 200; ++k) EXPECT_LT(std::fabs(loop[k] - loop[k - 1]), 0.2) << k;
}

TEST(Synth, FinishingTakesAwayTheOffsetScalesThePeakAndRestsTheEnds) {
  synth::Samples s(2000);
  for (size_t k = 0; k < s.size(); ++k) s[k] = 0.3 + 2.0 * detmath::SinTurns(static_cast<double>(k) / 50.0);
  synth::Samples loop = s;
  synth::Finish(loop, 0.5, true, 1000);
  double sum = 0.0, peak = 0.0;
  for (double v : loop) sum += v, peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(sum / loop.size(), 0.0, 1e-12);
  EXPECT_NEAR(peak, 0.5, 1e-12);
  // Once the 0.3 offset is gone the peak is 2.0, and scaling it to 0.5 multiplies every sample by
  // 0.25. Loop mode leaves frame 0 at that value instead of forcing it to zero.
  EXPECT_NEAR(loop[0], (s[0] - 0.3) * 0.25, 1e-3) << "a loop keeps its seam";

  synth::Samples once = s;
  synth::Finish(once, 2.0, false, 1000, 0.01);
  EXPECT_EQ(once.front(), 0.0);
  EXPECT_LE(std::fabs(once.back()), 0.1);
  peak = 0.0;
  for (double v : once) peak = std::max(peak, std::fabs(v));
  // The requested peak of 2.0 is capped, so the peak ends at 0.98.
  EXPECT_NEAR(peak, 0.98, 1e-12) << "never past 0.98 of full scale";
}

TEST(Synth, PcmRoundsAndClamps) {
  // 1.0 maps to 32767, and -1.0 maps to -32767 rather than -32768, so the scale is symmetric. ±1.5
  // clamps. Half a step rounds up to 1, and 0.4 of a step rounds to 0.
  const std::vector<int16_t> pcm = synth::Pcm16({0.0, 1.0, -1.0, 1.5, -1.5, 0.5 / 32767.0, -0.4 / 32767.0});
  EXPECT_EQ(pcm, (std::vector<int16_t>{0, 32767, -32767, 32767, -32767, 1, 0}));
}

TEST(Synth, KeysAreEqualTempered) {
  EXPECT_EQ(synth::KeyHertz(69), 440.0);
  EXPECT_EQ(synth::KeyHertz(81), 880.0);
  // Key 69 is 440 Hz and every 12 keys double it. Key 60 is nine keys lower: 440 × 2^(-9/12) ≈
  // 261.6256.
  EXPECT_NEAR(synth::KeyHertz(60), 261.6255653, 1e-6);
}

TEST(Synth, MusicLoopsAreWholeBarsOfTwentyToFortySeconds) {
  struct Case {
    compose::Mood mood;
    double seconds;
  };
  // Requests of 5 s and 90 s lie outside 20 to 40 s and must still come back inside that range; 24
  // s and 39 s are inside it.
  for (const Case& c : {Case{compose::Mood::CALM, 5.0}, Case{compose::Mood::CALM, 24.0}, Case{compose::Mood::FIGHT, 39.0},
                        Case{compose::Mood::FIGHT, 90.0}}) {
    const synth::Samples music = compose::Music("test", c.mood, c.seconds, 8000);
    const double seconds = static_cast<double>(music.size()) / 8000.0;
    EXPECT_GE(seconds, 20.0) << c.seconds;
    EXPECT_LE(seconds, 40.0) << c.seconds;
    double peak = 0.0;
    for (double v : music) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.7, 1e-9);
  }
  // The same arguments give the same samples, and only the name differs between the last two
  // calls, so the name alone changes the output.
  EXPECT_EQ(compose::Music("a", compose::Mood::CALM, 24.0, 8000), compose::Music("a", compose::Mood::CALM, 24.0, 8000));
  EXPECT_NE(compose::Music("a", compose::Mood::CALM, 24.0, 8000), compose::Music("b", compose::Mood::CALM, 24.0, 8000));
}

}  // namespace
