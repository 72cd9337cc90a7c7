// Libraries opened at first use: the loader's table, and FFmpeg's and FluidSynth's users when the
// library cannot be had.
#include "platform/sharedlib.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/mci.h"
#include "platform/sound.h"
#include "platform/sound/acm_header.h"
#include "platform/video.h"
#include "platform/video/ffmpeg_setup.h"
#include "platform/video/movie_fixture.h"
#include "tools/soundgen/soundgen.h"
#include "temp_folder.h"

namespace {

// The slots the symbol list fills. Both start null so the test can see whether a failed open left
// them untouched.
struct SharedMathTable {
  double (*cos)(double) = nullptr;
  double (*floor)(double) = nullptr;
};

// One row of the parameter table: the libraries to open in order, the index into them that both
// symbols come from, and the outcome and failure text expected.
struct SharedOpenCase {
  const char* name;
  std::vector<std::string> libraries;
  size_t from;          // the library of both functions
  const char* second;   // the second function's name
  bool opens;
  const char* because;  // a part of the reason given, when it does not open
};

class SharedOpen : public ::testing::TestWithParam<SharedOpenCase> {};

// Every slot is filled, or none is, with the missing library or function named.
TEST_P(SharedOpen, FillsEverySlotOrNoneAndSaysWhy) {
  const SharedOpenCase c = GetParam();
  SharedMathTable table;
  // Both symbols name the same library index c.from, and PlatformSharedSlot passes each member so
  // the opener can store the found address there.
  const std::vector<PlatformSharedSymbol> symbols = {{c.from, "cos", PlatformSharedSlot(table.cos)},
                                                     {c.from, c.second, PlatformSharedSlot(table.floor)}};
  // why starts as a sentinel. A successful open must leave it unchanged, and a failed one must
  // overwrite it with text containing c.because.
  std::string why = "unset";
  EXPECT_EQ(PlatformOpenSharedLibraries(c.libraries, symbols, &why), c.opens);
  if (c.opens) {
    ASSERT_NE(table.cos, nullptr);
    ASSERT_NE(table.floor, nullptr);
    EXPECT_DOUBLE_EQ(table.cos(0.0), 1.0);
    EXPECT_DOUBLE_EQ(table.floor(2.75), 2.0);
    EXPECT_EQ(why, "unset");
  } else {
    EXPECT_EQ(table.cos, nullptr) << "a slot was filled although the table did not open";
    EXPECT_EQ(table.floor, nullptr);
    EXPECT_NE(why.find(c.because), std::string::npos) << why;
  }
}

// FromTheSecondLibrary looks both functions up at index 1, libm, after libc. NoSuchLibraryIndex
// asks for index 1 of a one-library list, which must fail and name cos, the first symbol.
INSTANTIATE_TEST_SUITE_P(
    Tables, SharedOpen,
    ::testing::Values(SharedOpenCase{"Opens", {"libm.so.6"}, 0, "floor", true, ""},
                      SharedOpenCase{"FromTheSecondLibrary", {"libc.so.6", "libm.so.6"}, 1, "floor", true, ""},
                      SharedOpenCase{"MissingLibrary", {"libm.so.6", "libtidewake-none.so.1"}, 0, "floor", false,
                                     "cannot open libtidewake-none.so.1"},
                      SharedOpenCase{"MissingFunction", {"libm.so.6"}, 0, "tidewake_none", false,
                                     "libm.so.6 has no tidewake_none"},
                      SharedOpenCase{"NoSuchLibraryIndex", {"libm.so.6"}, 1, "floor", false, "no library given for cos"}),
    [](const auto& info) { return info.param.name; });

// What a movie, a compressed sound and a song do on a machine without FFmpeg or FluidSynth: they
// fail as a file that is missing or a format nothing decodes, and work again once it is there.
class WithoutOpenedLibraries : public ::testing::Test {
 protected:
  // The refusal switches outlive a test, so both are lifted here even when an assertion ended the
  // test early.
  void TearDown() override {
    PlatformRefuseFFmpeg(false);
    PlatformRefuseFluidSynth(false);
  }
  MovieFolder folder_;
};

TEST_F(WithoutOpenedLibraries, AMovieFailsAsAMissingFile) {
  const std::string movie = folder_.Write("m.avi", TestMovie(AvigenVideo::Mjpeg, 64, 48, 2));
  PAVISTREAM stream = nullptr;
  // A movie that does not exist gives AVIERR_FILEOPEN, and the refused-library cases below must
  // give exactly this same code.
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, folder_.Path("none.avi").c_str(), streamtypeVIDEO, 0, OF_READ, nullptr),
            AVIERR_FILEOPEN);
  PlatformRefuseFFmpeg(true);
  // With FFmpeg refused, setup returns null, and opening a real movie's video or audio stream
  // fails as a missing file would, with no stream left open.
  EXPECT_EQ(PlatformSetUpFFmpeg(), nullptr);
  EXPECT_EQ(AVIStreamOpenFromFileA(&stream, movie.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(AVIStreamOpenFromFileA(&stream, movie.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(PlatformAviOpenStreams(), 0);

  PlatformRefuseFFmpeg(false);
  // Once FFmpeg is allowed again the same movie opens, and its format is read to build the 24-bit
  // RGB output that the decompressor is asked for.
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, movie.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
  BITMAPINFOHEADER in{};
  LONG size = sizeof in;
  ASSERT_EQ(AVIStreamReadFormat(stream, 0, &in, &size), AVIERR_OK);
  AVIStreamRelease(stream);
  BITMAPINFOHEADER out = in;
  out.biCompression = BI_RGB;
  out.biBitCount = 24;

  // No decompressor without FFmpeg, the one with it.
  PlatformRefuseFFmpeg(true);
  // PlatformOpenDecompressors at zero shows that the refused locate left nothing open behind it.
  EXPECT_EQ(ICLocate(ICTYPE_VIDEO, in.biCompression, &in, &out, ICMODE_DECOMPRESS), nullptr);
  EXPECT_EQ(PlatformOpenDecompressors(), 0);
  PlatformRefuseFFmpeg(false);
  HIC ic = ICLocate(ICTYPE_VIDEO, in.biCompression, &in, &out, ICMODE_DECOMPRESS);
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(ICClose(ic), ICERR_OK);
}

TEST_F(WithoutOpenedLibraries, ACompressedSoundConvertsToNothing) {
  // A mono IMA ADPCM stream of 256-byte blocks (505 samples each), to 16-bit PCM.
  std::vector<uint8_t> source(sizeof(WAVEFORMATEX) + 2, 0);
  // The IMA ADPCM header carries two extra bytes, the samples per block, stored low byte first:
  // 505 is 0xF9 then 0x01.
  auto* format = reinterpret_cast<WAVEFORMATEX*>(source.data());
  format->wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  format->nChannels = 1;
  format->nSamplesPerSec = 11025;
  // 256-byte blocks of 505 samples at 11025 samples a second give 11025 * 256 / 505 = 5588 bytes a
  // second, rounded down.
  format->nAvgBytesPerSec = 11025 * 256 / 505;
  format->nBlockAlign = 256;
  format->wBitsPerSample = 4;
  format->cbSize = 2;
  source[sizeof(WAVEFORMATEX)] = 505 & 0xFF;
  source[sizeof(WAVEFORMATEX) + 1] = 505 >> 8;
  // The PCM target is mono at 11025 Hz with a 2-byte frame, so it takes 22050 bytes a second.
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 11025, 22050, 2, 16, 0};

  HACMSTREAM stream = nullptr;
  PlatformRefuseFFmpeg(true);
  // With FFmpeg refused, a valid ADPCM format gives ACMERR_NOTPOSSIBLE, the code for a format
  // nothing decodes, and no stream handle.
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, format, &pcm, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
  EXPECT_EQ(stream, nullptr);
  PlatformRefuseFFmpeg(false);
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, format, &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  // One 256-byte block decodes to 505 16-bit samples, 1010 bytes, which the destination holds
  // exactly.
  std::vector<uint8_t> block(256, 0), decoded(505 * 2, 0);
  ACMSTREAMHEADER header = AcmHeaderOver(block, decoded);
  ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(header.cbDstLengthUsed, decoded.size());
  EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
}

TEST_F(WithoutOpenedLibraries, NoSequencerOpens) {
  const std::string folder = MakeTempFolder("tidewake-shared");
  ASSERT_FALSE(folder.empty());
  const std::string song = folder + "/song.mid";
  ASSERT_TRUE(soundgen::WriteFile(song, soundgen::Midi({{60, 48}, {64, 48}})));
  // The sequencer! prefix names the device type inside the open string, and the path is given in
  // the Windows-style form.
  const std::string open = "open \"sequencer!" + PlatformWindowsPath(song.c_str()) + "\" alias tune";
  // Manual output at 22050 Hz lets the test pull the mixed audio itself with PlatformSoundRender.
  PlatformSoundUseManualOutput(true, 22050);

  PlatformRefuseFluidSynth(true);
  // With FluidSynth refused, a bare sequencer and one with a file both fail as a driver that
  // cannot load, and no tune alias is left, so status names an unknown device.
  EXPECT_EQ(mciSendStringA("open sequencer alias tune", nullptr, 0, nullptr), MCIERR_CANNOT_LOAD_DRIVER);
  EXPECT_EQ(mciSendStringA(open.c_str(), nullptr, 0, nullptr), MCIERR_CANNOT_LOAD_DRIVER);
  EXPECT_EQ(mciSendStringA("status tune mode", nullptr, 0, nullptr), MCIERR_INVALID_DEVICE_NAME);
  PlatformRefuseFluidSynth(false);
  ASSERT_FALSE(PlatformSequencerSoundFont().empty()) << "the General MIDI sound font is missing";
  EXPECT_EQ(mciSendStringA(open.c_str(), nullptr, 0, nullptr), 0u);
  EXPECT_EQ(mciSendStringA("play tune from 0", nullptr, 0, nullptr), 0u);
  // The buffer holds 11025 frames of two samples each, half a second at 22050 Hz.
  std::vector<int16_t> out(2 * 11025);
  ASSERT_TRUE(PlatformSoundRender(out.data(), 11025));
  int loudest = 0;
  for (int16_t v : out) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  // A peak above 500 tells a rendered song from near silence.
  EXPECT_GT(loudest, 500) << "the song is silent";
  EXPECT_EQ(mciSendStringA("close tune", nullptr, 0, nullptr), 0u);
  PlatformSoundUseManualOutput(false);
  std::filesystem::remove_all(folder);
}

}  // namespace
