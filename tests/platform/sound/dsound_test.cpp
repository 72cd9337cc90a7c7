// DirectSound over the mixer, rendered by hand (the manual output): cursors, locks, duplicates,
// volume, pan, frequency and the mixed samples themselves.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sound.h"

namespace {

// The rate the fixture gives the hand-rendered output; a buffer made at kRate moves one input
// frame for each output frame, so its cursor can be checked in frame counts.
constexpr DWORD kRate = 22050;

// Each test runs against the hand-rendered output at kRate. Buffers a test creates outside Make
// must go into buffers or be released by the test itself, because TearDown expects no buffer left.
class DirectSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switched on before DirectSoundCreate, so samples come out only when Render asks for them and
    // each test can count frames exactly.
    PlatformSoundUseManualOutput(true, kRate);
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    // Buffers go before the device object; duplicates that tests push into buffers are released
    // here too.
    for (IDirectSoundBuffer* b : buffers) b->Release();
    ds->Release();
    // Any buffer still alive here leaked, whether it was made by Make or by a test.
    EXPECT_EQ(PlatformSoundBufferCount(), 0);
    // Switched back off so a later test that opens the real output, such as the one under the
    // dummy driver, does not find manual mode still set.
    PlatformSoundUseManualOutput(false);
  }

  // Builds a PCM format from the arguments, creates a buffer of bytes.size() and fills it through
  // one Lock. For example, 2 channels of 8 bits at 22050 gives a block of 2 and 44100 bytes a
  // second. The default flags give volume, pan and frequency controls; passing DSBCAPS_STATIC
  // alone makes a buffer without them. Returns nullptr when creation fails, and EXPECT_EQ has
  // already reported that failure.
  IDirectSoundBuffer* Make(WORD channels, WORD bits, DWORD rate, const std::vector<uint8_t>& bytes,
                           DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8,
                   static_cast<WORD>(channels * bits / 8), bits, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), flags, static_cast<DWORD>(bytes.size()), 0, &f, GUID{}};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    if (b == nullptr) return nullptr;
    void* p1 = nullptr;
    DWORD n1 = 0;
    // A lock from 0 over the whole size never wraps, so no second region is asked for, and n1 is
    // the count memcpy copies.
    EXPECT_EQ(b->Lock(0, static_cast<DWORD>(bytes.size()), &p1, &n1, nullptr, nullptr, 0), DS_OK);
    std::memcpy(p1, bytes.data(), n1);
    b->Unlock(p1, n1, nullptr, 0);
    // Registered so TearDown releases it.
    buffers.push_back(b);
    return b;
  }

  // The output is interleaved 16-bit stereo, two samples per frame: out[2i] is frame i's left
  // sample and out[2i+1] its right.
  std::vector<int16_t> Render(DWORD frames) {
    std::vector<int16_t> out(2 * frames);
    EXPECT_TRUE(PlatformSoundRender(out.data(), frames));
    return out;
  }

  IDirectSound* ds = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
};

// Little-endian 16-bit samples, frames*channels of them. Sample i is (i*step) % 30000 - 15000, so
// it climbs from -15000 and wraps, staying within [-15000, 14999]; with step 37, sample 1 is
// -14963.
std::vector<uint8_t> Ramp16(int frames, int channels, int step) {
  std::vector<uint8_t> out;
  for (int i = 0; i < frames * channels; ++i) {
    const auto v = static_cast<int16_t>((i * step) % 30000 - 15000);
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

// The index counts 16-bit samples, not bytes; each one is read back little-endian.
int16_t At16(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

// Hundredths of a decibel to linear amplitude, 10^(h/2000): -600 gives about 0.501 and -1500 about
// 0.178.
float Gain(LONG hundredths) { return std::pow(10.0f, hundredths / 2000.0f); }

// A known mix: a 16-bit mono buffer 6 dB down and panned right, plus an 8-bit stereo buffer at
// full volume, both at the output's rate. Every output sample is the sum within ±1.
TEST_F(DirectSoundTest, MixOfTwoBuffersEqualsTheSumOfTheirScaledSamples) {
  // The mono ramp stays within ±15000.
  const std::vector<uint8_t> mono = Ramp16(3000, 1, 37);
  std::vector<uint8_t> stereo8(2 * 3000);
  // The values run from 68 to 187, so after removing 128 and scaling by 256 they stay within
  // ±15360. Added to the ramp, the total stays below 32767, so the expected sums never need
  // clipping.
  for (size_t i = 0; i < stereo8.size(); ++i) stereo8[i] = static_cast<uint8_t>(68 + (i * 29) % 120);
  IDirectSoundBuffer* a = Make(1, 16, kRate, mono);
  IDirectSoundBuffer* b = Make(2, 8, kRate, stereo8);
  ASSERT_EQ(a->SetVolume(-600), DS_OK);
  // A positive pan leaves the right side at full gain and lowers the left by the pan's amount, 15
  // dB here, as the gains on the next lines expect.
  ASSERT_EQ(a->SetPan(1500), DS_OK);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // 2000 of 3000 frames, so neither buffer reaches its end while the samples are checked.
  const std::vector<int16_t> out = Render(2000);
  // left is about 0.501 * 0.178 = 0.089 and right about 0.501; the mono buffer feeds both sides.
  const float left = Gain(-600) * Gain(-1500), right = Gain(-600);
  for (size_t i = 0; i < 2000; ++i) {
    // The 8-bit samples are unsigned and centred on 128; 187 becomes 59 * 256 = 15104 on the
    // 16-bit scale.
    const float l = At16(mono, i) * left + (stereo8[2 * i] - 128) * 256.0f;
    const float r = At16(mono, i) * right + (stereo8[2 * i + 1] - 128) * 256.0f;
    ASSERT_NEAR(out[2 * i], std::lround(l), 1) << "frame " << i;
    ASSERT_NEAR(out[2 * i + 1], std::lround(r), 1) << "frame " << i;
  }
}

// At half the output's rate every other output frame lies halfway between two input frames.
TEST_F(DirectSoundTest, SlowerBufferIsInterpolatedAndFrequencyMovesTheCursor) {
  const std::vector<uint8_t> ramp = Ramp16(400, 1, 53);
  // At 11025 Hz each input frame spans two output frames.
  IDirectSoundBuffer* a = Make(1, 16, kRate / 2, ramp);
  ASSERT_EQ(a->Play(0, 0, 0), DS_OK);
  const std::vector<int16_t> out = Render(300);
  // Output frame 2i lands on input frame i and frame 2i+1 halfway to i+1; stopping at i = 148
  // keeps i+1 inside what 300 output frames consume.
  for (size_t i = 0; i + 1 < 150; ++i) {
    EXPECT_NEAR(out[4 * i], At16(ramp, i), 1);
    EXPECT_NEAR(out[4 * i + 2], (At16(ramp, i) + At16(ramp, i + 1)) / 2.0, 1);
  }
  DWORD play = 0, write = 0;
  ASSERT_EQ(a->GetCurrentPosition(&play, &write), DS_OK);
  // The cursor is in bytes: 300 output frames consume 150 two-byte input frames, which is 300
  // bytes.
  EXPECT_EQ(play, 150u * 2);
  ASSERT_EQ(a->SetFrequency(kRate), DS_OK);
  Render(100);
  a->GetCurrentPosition(&play, &write);
  // Back at kRate, 100 output frames take 100 more input frames: (150 + 100) * 2 = 500 bytes.
  EXPECT_EQ(play, 250u * 2);
}

TEST_F(DirectSoundTest, OneShotStopsAtItsEndAndLoopingWraps) {
  // 1000 one-byte frames. Rendering 999 leaves one frame to play, and the two frames rendered next
  // run past the end.
  IDirectSoundBuffer* once = Make(1, 8, kRate, std::vector<uint8_t>(1000, 200));
  IDirectSoundBuffer* loop = Make(1, 8, kRate, std::vector<uint8_t>(1000, 100));
  once->Play(0, 0, 0);
  loop->Play(0, 0, DSBPLAY_LOOPING);
  Render(999);
  DWORD status = 0, play = 0;
  once->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  Render(2);
  once->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  once->GetCurrentPosition(&play, nullptr);
  // The one-shot that ran off its end reports its cursor back at 0.
  EXPECT_EQ(play, 0u);
  loop->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  loop->GetCurrentPosition(&play, nullptr);
  // 1001 frames consumed from a 1000-byte loop leave the cursor wrapped to byte 1.
  EXPECT_EQ(play, 1u);
  // Only the looping buffer still counts as playing.
  EXPECT_EQ(PlatformSoundPlayingCount(), 1);
  loop->Stop();
  EXPECT_EQ(PlatformSoundPlayingCount(), 0);
  const std::vector<int16_t> out = Render(10);
  // With nothing playing, every sample of the 10 stereo frames is 0.
  EXPECT_EQ(out, std::vector<int16_t>(20, 0));
}

TEST_F(DirectSoundTest, LockGivesTwoRegionsAcrossTheEnd) {
  IDirectSoundBuffer* b = Make(1, 8, kRate, std::vector<uint8_t>(100, 0x80));
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // 30 bytes from offset 90 of a 100-byte buffer: 10 bytes up to the end, then 20 from the start.
  // p2 is therefore the buffer's start, 90 bytes before p1.
  ASSERT_EQ(b->Lock(90, 30, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 10u);
  EXPECT_EQ(n2, 20u);
  EXPECT_EQ(static_cast<uint8_t*>(p2) + 90, p1);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  // A span that fits before the end gives one region, and the second pointer and count come back
  // empty.
  ASSERT_EQ(b->Lock(10, 20, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 20u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  struct Case {
    DWORD offset, bytes;
  };
  // In order: an offset equal to the size, a length longer than the buffer, and a zero length
  // without DSBLOCK_ENTIREBUFFER.
  for (const Case c : {Case{100, 1}, Case{0, 101}, Case{5, 0}}) {
    EXPECT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM) << c.offset << "+" << c.bytes;
  }
  // A span across the end with room for only one region.
  EXPECT_EQ(b->Lock(90, 30, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  // With DSBLOCK_ENTIREBUFFER the offset and length are ignored and the whole 100 bytes come back
  // as one region.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 100u);
  // 50 + 51 = 101 bytes reaches past the 100-byte buffer, so the unlock is refused.
  EXPECT_EQ(b->Unlock(static_cast<uint8_t*>(p1) + 50, 51, nullptr, 0), DSERR_INVALIDPARAM);
}

// A duplicate plays the original's bytes with a cursor and volume of its own.
TEST_F(DirectSoundTest, DuplicateSharesBytesAndKeepsItsOwnSettings) {
  const std::vector<uint8_t> ramp = Ramp16(500, 1, 41);
  IDirectSoundBuffer* original = Make(1, 16, kRate, ramp);
  original->SetVolume(-1200);
  IDirectSoundBuffer* copy = nullptr;
  ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
  buffers.push_back(copy);
  LONG volume = 0;
  // A duplicate starts with the original's volume.
  copy->GetVolume(&volume);
  EXPECT_EQ(volume, -1200);
  copy->SetVolume(0);
  copy->Play(0, 0, 0);
  const std::vector<int16_t> out = Render(100);
  // At volume 0 and centre pan the mono sample reaches the left side unscaled, so the copy plays
  // the original's bytes.
  for (size_t i = 0; i < 100; ++i) EXPECT_NEAR(out[2 * i], At16(ramp, i), 1);
  DWORD play = 0;
  original->GetCurrentPosition(&play, nullptr);
  // Only the copy played, so the original's cursor has not moved.
  EXPECT_EQ(play, 0u);
  original->GetVolume(&volume);
  // The copy's SetVolume(0) left the original's volume alone.
  EXPECT_EQ(volume, -1200);
}

TEST_F(DirectSoundTest, SettersCheckTheirRangesAndControls) {
  IDirectSoundBuffer* all = Make(1, 8, kRate, std::vector<uint8_t>(64, 0x80));
  IDirectSoundBuffer* bare = Make(1, 8, kRate, std::vector<uint8_t>(64, 0x80), DSBCAPS_STATIC);
  // Volume must lie in -10000..0, pan in -10000..10000 and frequency in 100..100000; each value
  // here lies one step outside.
  EXPECT_EQ(all->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetPan(10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetFrequency(100001), DSERR_INVALIDPARAM);
  EXPECT_EQ(all->SetFrequency(44100), DS_OK);
  DWORD hertz = 0;
  all->GetFrequency(&hertz);
  EXPECT_EQ(hertz, 44100u);
  // DSBFREQUENCY_ORIGINAL brings back the rate of the buffer's own format, kRate here.
  EXPECT_EQ(all->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  all->GetFrequency(&hertz);
  EXPECT_EQ(hertz, kRate);
  // bare was made without any control flags, so each setter is refused even for an in-range value,
  // and that includes frequency 0 (DSBFREQUENCY_ORIGINAL).
  EXPECT_EQ(bare->SetVolume(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(bare->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(bare->SetFrequency(0), DSERR_CONTROLUNAVAIL);
}

TEST_F(DirectSoundTest, CreateSoundBufferRefusesWhatItCannotMix) {
  struct Case {
    const char* what;
    WORD tag, channels, bits, align;
    DWORD rate, bytes;
    HRESULT expected;
  };
  // nAvgBytesPerSec is built below as rate * align. "wrong block" gives 2 where 2 channels of 16
  // bits need 4, and the last two rows are refused for their size with INVALIDPARAM rather than
  // BADFORMAT.
  const Case cases[] = {
      {"compressed", WAVE_FORMAT_IMA_ADPCM, 1, 4, 256, 22050, 1024, DSERR_BADFORMAT},
      {"three channels", WAVE_FORMAT_PCM, 3, 16, 6, 22050, 1024, DSERR_BADFORMAT},
      {"12 bits", WAVE_FORMAT_PCM, 1, 12, 2, 22050, 1024, DSERR_BADFORMAT},
      {"wrong block", WAVE_FORMAT_PCM, 2, 16, 2, 22050, 1024, DSERR_BADFORMAT},
      {"rate 50", WAVE_FORMAT_PCM, 1, 8, 1, 50, 1024, DSERR_BADFORMAT},
      {"too small", WAVE_FORMAT_PCM, 1, 8, 1, 22050, 3, DSERR_INVALIDPARAM},
      {"too large", WAVE_FORMAT_PCM, 1, 8, 1, 22050, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX f{c.tag, c.channels, c.rate, c.rate * c.align, c.align, c.bits, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, c.bytes, 0, &f, GUID{}};
    // Preset to a non-null value that is never dereferenced, so the check below proves a failed
    // create writes nullptr.
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), c.expected) << c.what;
    EXPECT_EQ(b, nullptr) << c.what;
  }
  DSBUFFERDESC noFormat{sizeof(DSBUFFERDESC), 0, 64, 0, nullptr, GUID{}};
  IDirectSoundBuffer* b = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&noFormat, &b, nullptr), DSERR_INVALIDPARAM);
  DSBUFFERDESC wrongSize{sizeof(DSBUFFERDESC) - 4, 0, 64, 0, nullptr, GUID{}};
  EXPECT_EQ(ds->CreateSoundBuffer(&wrongSize, &b, nullptr), DSERR_INVALIDPARAM);
  // None of the refused creates left a buffer counted.
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
}

TEST_F(DirectSoundTest, PrimaryBufferKeepsItsFormatAndIsNotMixed) {
  // A primary buffer is created with no size and no format.
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, GUID{}};
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  // nAvgBytesPerSec is left at 0; GetFormat reports 44100 * 4, so the stored average comes from
  // the rate and block align.
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 0, 4, 16, 0};
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  WAVEFORMATEX got{};
  primary->GetFormat(&got, sizeof got, nullptr);
  EXPECT_EQ(got.nSamplesPerSec, 44100u);
  EXPECT_EQ(got.nAvgBytesPerSec, 44100u * 4);
  EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Play succeeds, yet the primary buffer is not counted as a playing voice.
  EXPECT_EQ(PlatformSoundPlayingCount(), 0);
  IDirectSoundBuffer* copy = nullptr;
  EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &copy), DSERR_INVALIDCALL);
  // Not in buffers, so the test releases it itself before TearDown counts.
  primary->Release();
}

TEST_F(DirectSoundTest, LostBuffersRefuseUntilRestored) {
  IDirectSoundBuffer* b = Make(1, 8, kRate, std::vector<uint8_t>(64, 0x80));
  b->Play(0, 0, DSBPLAY_LOOPING);
  // After this the status holds only the lost flag, without the playing bit it had before. Play
  // and Lock are refused until Restore.
  PlatformSoundLoseBuffers();
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  void* p1 = nullptr;
  DWORD n1 = 0;
  EXPECT_EQ(b->Lock(0, 8, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DS_OK);
  EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
}

TEST(DirectSoundCreate, RefusesOtherDevicesAndAggregation) {
  // Preset non-null to show that a refused create writes nullptr.
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(DirectSoundCreate(&other, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
  // A null output pointer is refused outright.
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

// Starts SDL's audio on its dummy driver, whatever the environment names; at the end the audio
// it started stops and the environment names the driver again.
class DummyAudio {
 public:
  // If audio already runs on the dummy driver, nothing is done and started_ stays false, so the
  // destructor leaves that audio running. Audio on any other driver is shut down first, then the
  // hint is forced with override priority before init.
  DummyAudio() {
    const char* current = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : nullptr;
    if (current != nullptr && std::strcmp(current, "dummy") == 0) return;
    if (current != nullptr) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  // Shuts down only audio this object started; the hint is reset in every case.
  ~DummyAudio() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  // nullptr when the audio subsystem is down, which makes ASSERT_STREQ fail with SDL's error.
  const char* Driver() const { return SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : nullptr; }

 private:
  bool started_ = false;
};

// Under SDL's dummy driver the real output opens and a tone plays to its end in real time.
TEST(DirectSoundOutput, ToneEndsUnderTheDummyDriver) {
  // Started before DirectSoundCreate, so the real output the device opens is on the dummy driver.
  const DummyAudio audio;
  ASSERT_STREQ(audio.Driver(), "dummy") << SDL_GetError();
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_GT(PlatformSoundOutputRate(), 0u);
  // 2205 one-byte frames at 22050 Hz is a tenth of a second; the wait below allows up to 400 * 10
  // ms = 4 s.
  std::vector<uint8_t> tone(2205);
  // 128 ± 100 stays inside 28..228, within a byte.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.3));
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_STATIC, static_cast<DWORD>(tone.size()), 0, &f, GUID{}};
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  DWORD status = DSBSTATUS_PLAYING;
  for (int i = 0; i < 400 && (status & DSBSTATUS_PLAYING); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    b->GetStatus(&status);
  }
  // 0 means the one-shot ended on its own in real time.
  EXPECT_EQ(status, 0u);
  b->Release();
  ds->Release();
}

// A duplicate of a buffer that is playing half way through starts stopped at its beginning: it
// reports "playing" only once it is played, and then plays from its first sample.
TEST_F(DirectSoundTest, ADuplicateOfAPlayingBufferPlaysOnlyWhenToldFromItsStart) {
  const std::vector<uint8_t> ramp = Ramp16(400, 1, 37);
  IDirectSoundBuffer* original = Make(1, 16, kRate, ramp);
  ASSERT_EQ(original->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Moves the original's cursor 150 frames in before it is duplicated.
  Render(150);
  IDirectSoundBuffer* copy = nullptr;
  ASSERT_EQ(ds->DuplicateSoundBuffer(original, &copy), DS_OK);
  buffers.push_back(copy);
  // Preset to values the call must overwrite, so a GetStatus or GetCurrentPosition that wrote
  // nothing would fail the check.
  DWORD status = 0xFFFF;
  copy->GetStatus(&status);
  EXPECT_EQ(status, 0u) << "expected the duplicate stopped before it is played";
  DWORD play = 99;
  copy->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u) << "expected the duplicate's cursor at its start";
  original->GetStatus(&status);
  EXPECT_EQ(status, DWORD{DSBSTATUS_PLAYING | DSBSTATUS_LOOPING}) << "the original goes on playing";
  // The original is stopped so the output holds only the copy's samples.
  original->Stop();
  ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
  copy->GetStatus(&status);
  EXPECT_EQ(status, DWORD{DSBSTATUS_PLAYING});
  const std::vector<int16_t> out = Render(50);
  // The copy plays from its first sample, not from where the original was.
  for (size_t i = 0; i < 50; ++i) EXPECT_NEAR(out[2 * i], At16(ramp, i), 1) << "sample " << i;
}

}  // namespace
