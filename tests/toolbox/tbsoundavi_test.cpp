// A buffer movie's sound track: the movie sound device streams it into the mixer, rendered by
// hand on the test clock, and lets it go when the movie stops.
#include "toolbox/sound/tbsoundavi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/video/movie_fixture.h"
#include "sound_fixture.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbvideo.h"
#include "tools/soundgen/soundgen.h"

namespace {

constexpr int kMovieSound = 6001;  // the first handle of the movie sound device (6000 to 6999)

using Movie = std::unique_ptr<TBWinXAVIBuffer>;

class MovieSoundTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    streams_ = PlatformAviOpenStreams();
    inits_ = PlatformAviFileInitCount();
  }
  void TearDown() override {
    TBVideo::StopAll();
    EXPECT_EQ(PlatformAviOpenStreams(), streams_);
    EXPECT_EQ(PlatformAviFileInitCount(), inits_);
    SoundTest::TearDown();
    EXPECT_EQ(TBSoundDeviceDirectStreamAvi::Instance, nullptr);
    EXPECT_EQ(TBSoundDeviceDirect::Shared.openCount, 0);
  }

  // The sound effects device, whose DirectSound context the movie sound device joins.
  static void OpenDirectSound() { ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1); }

  Movie Start(const AvigenMovie& movie, const std::string& name = "m.avi") {
    targets_.push_back(std::make_unique<TBBuffer>(0, 0, TBPF_8888, false));
    const std::string path = folder_.Write(name, movie);
    return Movie(TBWinXAVIBuffer::Create(targets_.back().get(), path.c_str(), 0, 0, 0, 0, 0));
  }

  // The channel of the voice that plays a handle, 0 for none.
  static int ChannelOf(int handle) {
    TBSoundContext& c = TBSoundDeviceDirect::Shared;
    TBSoundSection held;
    for (int i = 0; i < TBSOUND_VOICES; ++i)
      if (c.voices[i].sample >= 0 && c.samples[c.voices[i].sample].id == static_cast<uint32_t>(handle))
        return i | TBSOUND_CHANNEL;
    return 0;
  }

  // 50 ms rendered (while there is an output) and the movie brought up to date, until it ends
  // (at most `limit` steps); everything heard, both channels.
  std::vector<int16_t> PlayToTheEnd(TBWinXAVIBuffer& video, int limit) {
    std::vector<int16_t> heard;
    for (steps_ = 0; steps_ < limit && video.IsPlaying(); ++steps_) {
      if (PlatformSoundOutputRate() != 0)
        Step(1103, &heard);
      else
        PlatformAdvanceTestClock(50);
      video.Update();
      TBSound::Instance->Update();
    }
    EXPECT_FALSE(video.IsPlaying());
    return heard;
  }

  static std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
  }

  // The track of a movie, opened as the movie player opens it (the caller releases it).
  PAVISTREAM OpenTrack(const AvigenMovie& movie, const std::string& name) {
    const std::string path = folder_.Write(name, movie);
    PAVISTREAM stream = nullptr;
    AVIFileInit();
    EXPECT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeAUDIO, 0, OF_SHARE_DENY_WRITE, nullptr),
              AVIERR_OK);
    return stream;
  }

  MovieFolder folder_;
  std::vector<std::unique_ptr<TBBuffer>> targets_;  // outlive the movies drawn into them
  int streams_ = 0, inits_ = 0;
  int steps_ = 0;  // taken by the last PlayToTheEnd
};

// A one-second 22050 Hz 16-bit stereo track (88200 bytes a second) plays in the mixer sample for
// sample while the pictures play, from the first picture on.
TEST_F(MovieSoundTest, TheSoundTrackReachesTheMixerSampleForSample) {
  OpenDirectSound();
  const AvigenMovie movie = TestMovie(AvigenVideo::Rgb24);
  Movie video = Start(movie);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(TBSoundDeviceDirectStreamAvi::Instance, nullptr);
  EXPECT_EQ(TBSoundDeviceDirect::Shared.openCount, 2);  // one more DirectSound device
  EXPECT_STREQ(TBSound::Instance->Describe(6000), "DirectSound Streaming audio device");
  EXPECT_EQ(video->soundHandle, kMovieSound);
  EXPECT_EQ(TBSound::Instance->IsPlaying(kMovieSound), 1);
  const int channel = ChannelOf(kMovieSound);
  ASSERT_NE(channel, 0);
  // The first refill: half a second (44100 bytes) times 140 / 100.
  EXPECT_EQ(Voice(channel).writePosition, 61740);
  EXPECT_EQ(Voice(channel).remaining, 88200 - 61740);
  EXPECT_EQ(Voice(channel).file, nullptr);
  // The next refill asks for 140 % of the 4412 bytes played.
  std::vector<int16_t> heard;
  Step(1103, &heard);
  EXPECT_EQ(Voice(channel).writePosition, 61740 + 6176);
  video->Update();

  const std::vector<int16_t> rest = PlayToTheEnd(*video, 40);
  heard.insert(heard.end(), rest.begin(), rest.end());
  const std::vector<int16_t> track = Samples16(movie.pcm);
  ASSERT_GE(heard.size(), track.size());
  for (size_t i = 0; i < track.size(); ++i) ASSERT_EQ(heard[i], track[i]) << "sample " << i;
  EXPECT_EQ(TBSound::Instance->IsPlaying(kMovieSound), 0);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
}

struct MovieCompressedCase {
  const char* name;
  bool ima;
  int channels;
  int blockAlign;
};

class MovieCompressedSoundTest : public MovieSoundTest, public ::testing::WithParamInterface<MovieCompressedCase> {};

// The format chunk and the data of a wave file.
void SplitWave(const std::vector<uint8_t>& wave, std::vector<uint8_t>& format, std::vector<uint8_t>& data) {
  for (size_t at = 12; at + 8 <= wave.size();) {
    const uint32_t size = wave[at + 4] | wave[at + 5] << 8 | wave[at + 6] << 16 | static_cast<uint32_t>(wave[at + 7]) << 24;
    const auto body = wave.begin() + static_cast<ptrdiff_t>(at + 8);
    if (std::string(wave.begin() + static_cast<ptrdiff_t>(at), body - 4) == "fmt ") format.assign(body, body + size);
    if (std::string(wave.begin() + static_cast<ptrdiff_t>(at), body - 4) == "data") data.assign(body, body + size);
    at += 8 + size + (size & 1);
  }
}

// A 4-bit ADPCM track decodes to 16-bit PCM at the track's rate through the compression manager.
TEST_P(MovieCompressedSoundTest, AnAdpcmTrackPlaysItsDecodedSamples) {
  const MovieCompressedCase c = GetParam();
  OpenDirectSound();
  const std::vector<int16_t> tone = soundgen::Tone(660.0, 22050, 45000, c.channels, 9000);
  const soundgen::Adpcm wave = c.ima ? soundgen::WaveImaAdpcm(c.channels, 22050, c.blockAlign, tone)
                                     : soundgen::WaveMsAdpcm(c.channels, 22050, c.blockAlign, tone);
  // 36 pictures (2.4 s) around a shorter track, so that all of it is heard.
  AvigenMovie movie = TestMovie(AvigenVideo::Rgb24, 32, 24, 36, 15, false);
  movie.channels = static_cast<uint16_t>(c.channels);
  SplitWave(wave.file, movie.soundFormat, movie.pcm);
  ASSERT_FALSE(movie.soundFormat.empty());
  Movie video = Start(movie);
  ASSERT_NE(video, nullptr);
  const int channel = ChannelOf(kMovieSound);
  ASSERT_NE(channel, 0);
  WAVEFORMATEX ring{};
  Voice(channel).buffer->GetFormat(&ring, sizeof ring, nullptr);
  EXPECT_EQ(ring.wBitsPerSample, 16);
  EXPECT_EQ(ring.nSamplesPerSec, 22050u);
  EXPECT_EQ(ring.nChannels, c.channels);
  EXPECT_NE(Voice(channel).converter, nullptr);

  const std::vector<int16_t> heard = PlayToTheEnd(*video, 60);
  const size_t frames = wave.decoded.size() / static_cast<size_t>(c.channels);
  ASSERT_GE(heard.size() / 2, frames);
  for (size_t f = 0; f < frames; ++f) {
    const int16_t left = wave.decoded[f * static_cast<size_t>(c.channels)];
    const int16_t right = wave.decoded[f * static_cast<size_t>(c.channels) + static_cast<size_t>(c.channels - 1)];
    ASSERT_EQ(heard[2 * f], left) << "frame " << f;
    ASSERT_EQ(heard[2 * f + 1], right) << "frame " << f;
  }
  for (size_t i = 2 * frames; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << "after the track, " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, MovieCompressedSoundTest,
                         ::testing::Values(MovieCompressedCase{"ImaMono256", true, 1, 256},
                                           MovieCompressedCase{"ImaStereo1024", true, 2, 1024},
                                           MovieCompressedCase{"MsMono512", false, 1, 512},
                                           // Two blocks decode to more than the spare output
                                           // holds: the second is read again next time.
                                           MovieCompressedCase{"ImaMono4096", true, 1, 4096}),
                         [](const auto& info) { return info.param.name; });

// Stopping the movie stops its sound at once and lets the track go; the handle is free for the
// next movie, which plays its own sound under it.
TEST_F(MovieSoundTest, StoppingTheMovieStopsItsSound) {
  OpenDirectSound();
  Movie first = Start(TestMovie(AvigenVideo::Rgb24));
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 4; ++i) {
    Step(1103);
    first->Update();
  }
  ASSERT_EQ(TBSound::Instance->IsPlaying(kMovieSound), 1);
  first->Stop();
  EXPECT_EQ(TBSound::Instance->IsPlaying(kMovieSound), 0);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
  EXPECT_EQ(PlatformAviOpenStreams(), streams_);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::StreamOf(kMovieSound), nullptr);
  std::vector<int16_t> after;
  Step(1103, &after);
  for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], 0) << i;

  AvigenMovie louder = TestMovie(AvigenVideo::Rgb24);
  louder.pcm = AvigenTone(22050, 2, 16, 22050, 880.0);
  Movie second = Start(louder, "second.avi");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->soundHandle, kMovieSound);
  std::vector<int16_t> heard;
  Step(1103, &heard);
  const std::vector<int16_t> track = Samples16(louder.pcm);
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], track[i]) << i;
}

// Suspending the movie sound device stops the sound (the pictures go on); the next movie wakes
// every sound device and is heard.
TEST_F(MovieSoundTest, SuspendingSilencesTheMovieAndTheNextMovieWakesTheSound) {
  OpenDirectSound();
  Movie first = Start(TestMovie(AvigenVideo::Rgb24));
  ASSERT_NE(first, nullptr);
  Step(1103);
  first->Update();
  EXPECT_EQ(TBSound::Instance->Suspend(6000, 1), 1);
  EXPECT_EQ(TBSound::Instance->IsPlaying(kMovieSound), 0);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
  EXPECT_EQ(TBSound::Instance->Play(kMovieSound, 0, 0, 0, -1, 0), 0);
  std::vector<int16_t> silent;
  for (int i = 0; i < 4; ++i) {
    Step(1103, &silent);
    first->Update();
  }
  for (size_t i = 0; i < silent.size(); ++i) ASSERT_EQ(silent[i], 0) << i;
  EXPECT_GE(first->nextFrame, 4);

  AvigenMovie other = TestMovie(AvigenVideo::Rgb24);
  other.pcm = AvigenTone(22050, 2, 16, 22050, 880.0);
  Movie second = Start(other, "second.avi");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TBSound::Instance->Suspend(6000, -1), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(second->soundHandle), 1);
  std::vector<int16_t> heard;
  Step(1103, &heard);
  const std::vector<int16_t> track = Samples16(other.pcm);
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], track[i]) << i;
  // The first movie's end leaves the second one's sound alone.
  first->Stop();
  EXPECT_EQ(TBSound::Instance->IsPlaying(second->soundHandle), 1);
}

// Without a DirectSound device there is no movie sound device: the movie plays its pictures
// without sound.
TEST_F(MovieSoundTest, WithoutDirectSoundTheMoviePlaysSilently) {
  Movie video = Start(TestMovie(AvigenVideo::Rgb24));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::Instance, nullptr);
  EXPECT_EQ(TBSound::Instance->FindDevice(6000), nullptr);
  EXPECT_EQ(video->soundHandle, 0);
  PlayToTheEnd(*video, 40);
  EXPECT_EQ(steps_, 20);  // to its end, a second
}

TEST_F(MovieSoundTest, TheDeviceIsMadeOnceAndNeverOverARangeInUse) {
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::Create(6000, 999), 0);  // no DirectSound device
  OpenDirectSound();
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::Create(2000, 1000), 0);  // 3000 is taken
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::Create(6000, 999), 1);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::Create(6000, 999), 0);
  EXPECT_EQ(TBSoundDeviceDirect::Shared.openCount, 2);
  Movie video = Start(TestMovie(AvigenVideo::Rgb24));  // its Create is refused, the device serves
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(TBSound::Instance->IsPlaying(kMovieSound), 1);
}

// Fifteen handles: each registration takes the next one until its sound has played and is silent
// again; a sixteenth gets none.
TEST_F(MovieSoundTest, SixteenRegistrationsTakeFifteenHandles) {
  OpenDirectSound();
  AvigenMovie movie = TestMovie(AvigenVideo::Rgb24, 32, 24, 15);
  PAVISTREAM track = OpenTrack(movie, "track.avi");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::RegisterStream(track, false), 0);  // no device yet
  ASSERT_EQ(TBSoundDeviceDirectStreamAvi::Create(6000, 999), 1);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::RegisterStream(nullptr, false), 0);
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(TBSoundDeviceDirectStreamAvi::RegisterStream(track, false), 6000 + i);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::RegisterStream(track, false), 0);
  // A handle that played and was stopped is free again; so is one that played out.
  ASSERT_NE(TBSound::Instance->Play(6003, 0, 0, 0, -1, 0), 0);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::RegisterStream(track, false), 0);  // 6003 sounds
  TBSound::Instance->Stop(6003);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::RegisterStream(track, false), 6003);
  ASSERT_NE(TBSound::Instance->Play(6005, 0, 0, 0, -1, 0), 0);
  for (int i = 0; i < 40 && TBSound::Instance->IsPlaying(6005); ++i) Step(1103);
  EXPECT_EQ(TBSound::Instance->IsPlaying(6005), 0);
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::RegisterStream(track, false), 6005);
  // A handle without a track, or the device's own, does not play.
  TBSound::Instance->Stop(6007);
  EXPECT_EQ(TBSound::Instance->Play(6007, 0, 0, 0, -1, 0), 0);
  EXPECT_EQ(TBSound::Instance->Play(6000, 0, 0, 0, -1, 0), 0);
  TBSound::Instance->Close();  // before the track goes: nothing sounds from it any more
  AVIStreamRelease(track);
  AVIFileExit();
}

// A track registered with release is released once it has played out, or when it is stopped.
TEST_F(MovieSoundTest, ARegistrationWithReleaseLetsTheTrackGo) {
  OpenDirectSound();
  ASSERT_EQ(TBSoundDeviceDirectStreamAvi::Create(6000, 999), 1);
  AvigenMovie shortTrack = TestMovie(AvigenVideo::Rgb24, 32, 24, 3);  // a fifth of a second
  PAVISTREAM played = OpenTrack(shortTrack, "short.avi");
  PAVISTREAM stopped = OpenTrack(shortTrack, "stopped.avi");
  ASSERT_NE(played, nullptr);
  ASSERT_NE(stopped, nullptr);
  EXPECT_EQ(PlatformAviOpenStreams(), streams_ + 2);
  const int a = TBSoundDeviceDirectStreamAvi::RegisterStream(played, true);
  const int b = TBSoundDeviceDirectStreamAvi::RegisterStream(stopped, true);
  ASSERT_NE(TBSound::Instance->Play(a, 0, 0, 0, -1, 0), 0);
  ASSERT_NE(TBSound::Instance->Play(b, 0, 0, 0, -1, 0), 0);
  TBSound::Instance->Stop(b);
  EXPECT_EQ(PlatformAviOpenStreams(), streams_ + 1);
  EXPECT_EQ(PlatformAviFileInitCount(), inits_ + 1);
  for (int i = 0; i < 40 && TBSound::Instance->IsPlaying(a); ++i) Step(1103);
  EXPECT_EQ(TBSound::Instance->IsPlaying(a), 0);
  EXPECT_EQ(PlatformAviOpenStreams(), streams_);
  EXPECT_EQ(PlatformAviFileInitCount(), inits_);
}

// The sound closing under a playing movie takes the movie's voice with it, but never closes the
// track as if it were a file: the movie goes on and releases it itself.
TEST_F(MovieSoundTest, ClosingTheSoundLeavesTheTrackToTheMovie) {
  OpenDirectSound();
  Movie video = Start(TestMovie(AvigenVideo::Rgb24));
  ASSERT_NE(video, nullptr);
  Step(1103);
  video->Update();
  TBSound::Instance->Close();
  EXPECT_EQ(TBSoundDeviceDirectStreamAvi::Instance, nullptr);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
  EXPECT_EQ(PlatformAviOpenStreams(), streams_ + 2);
  PlayToTheEnd(*video, 40);
  EXPECT_EQ(steps_, 19);  // to its end, a second after it started
  EXPECT_EQ(PlatformAviOpenStreams(), streams_);
}

}  // namespace
