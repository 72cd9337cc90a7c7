// The compression manager decodes what an independent ADPCM encoder (tools/soundgen) wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/sound.h"
#include "platform/sound/acm_header.h"
#include "tools/soundgen/soundgen.h"

namespace {

// Reads a little-endian 32-bit value. The top byte is cast first so that shifting it by 24 stays
// in unsigned range.
uint32_t Dword(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24); }

// The format chunk (WAVEFORMATEX with its extra bytes) and the data of a written file.
struct Parsed {
  std::vector<uint8_t> format;
  std::vector<uint8_t> data;
};

// Walks the RIFF chunks after the 12-byte RIFF header and keeps the fmt and data chunks. Each
// chunk is an 8-byte tag and size, followed by its body padded to an even length, so a 21-byte
// chunk advances 8 + 21 + 1 = 30 bytes.
Parsed Parse(const std::vector<uint8_t>& file) {
  Parsed p;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint32_t size = Dword(&file[at + 4]);
    if (std::memcmp(&file[at], "fmt ", 4) == 0) {
      // The format buffer is a zeroed WAVEFORMATEX plus 64 spare bytes, so cbSize and the extra
      // bytes read as zero when the chunk is shorter.
      p.format.assign(sizeof(WAVEFORMATEX) + 64, 0);
      std::memcpy(p.format.data(), &file[at + 8], size);
    } else if (std::memcmp(&file[at], "data", 4) == 0) {
      p.data.assign(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + size));
    }
    at += 8 + size + (size & 1);
  }
  return p;
}

const WAVEFORMATEX* Format(const Parsed& p) { return reinterpret_cast<const WAVEFORMATEX*>(p.format.data()); }

// Builds the matching PCM format. For stereo at 22050 Hz and 16 bits this gives a 4-byte frame and
// 88200 bytes a second.
WAVEFORMATEX PcmFor(const WAVEFORMATEX& source, WORD bits) {
  return WAVEFORMATEX{WAVE_FORMAT_PCM, source.nChannels, source.nSamplesPerSec,
                      source.nSamplesPerSec * source.nChannels * bits / 8,
                      static_cast<WORD>(source.nChannels * bits / 8), bits, 0};
}

struct Case {
  const char* name;
  bool ima;
  int channels;
  int blockAlign;
  bool declared;  // the format's extra bytes give the samples per block; else they are worked out
};

class AcmDecode : public ::testing::TestWithParam<Case> {};

TEST_P(AcmDecode, DecodesEveryBlockToTheEncodersSamples) {
  const Case c = GetParam();
  const std::vector<int16_t> tone = soundgen::Tone(330.0, 22050, 5000, c.channels, 9000);
  const soundgen::Adpcm written = c.ima ? soundgen::WaveImaAdpcm(c.channels, 22050, c.blockAlign, tone)
                                        : soundgen::WaveMsAdpcm(c.channels, 22050, c.blockAlign, tone);
  Parsed p = Parse(written.file);
  ASSERT_FALSE(p.data.empty());
  // Clearing cbSize hides the declared samples per block, so the stream must work them out from
  // the block size and channel count.
  if (!c.declared) reinterpret_cast<WAVEFORMATEX*>(p.format.data())->cbSize = 0;
  const WAVEFORMATEX out = PcmFor(*Format(p), 16);
  HACMSTREAM stream = nullptr;
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, Format(p), &out, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  DWORD outBytes = 0;
  ASSERT_EQ(acmStreamSize(stream, static_cast<DWORD>(p.data.size()), &outBytes, ACM_STREAMSIZEF_SOURCE),
            MMSYSERR_NOERROR);
  // The whole data must size to the encoder's own decoded samples, at two bytes each.
  EXPECT_EQ(outBytes, written.decoded.size() * 2);
  DWORD sourceForOneBlock = 0;
  // A destination of one block's PCM plus one byte still maps to exactly blockAlign bytes of
  // source, because a spare byte short of a second block does not count.
  acmStreamSize(stream, static_cast<DWORD>(written.samplesPerBlock * c.channels * 2 + 1), &sourceForOneBlock,
                ACM_STREAMSIZEF_DESTINATION);
  EXPECT_EQ(sourceForOneBlock, static_cast<DWORD>(c.blockAlign));

  std::vector<uint8_t> source = p.data;
  // The output is 100 bytes larger than needed and filled with 0xEE, so a write past outBytes
  // shows at pcm[outBytes].
  std::vector<uint8_t> pcm(outBytes + 100, 0xEE);
  ACMSTREAMHEADER h = AcmHeaderOver(source, pcm);
  ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, source.size());
  ASSERT_EQ(h.cbDstLengthUsed, outBytes);
  for (size_t i = 0; i < written.decoded.size(); ++i) {
    // Samples are read from the byte buffer low byte first.
    const auto v = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
    ASSERT_EQ(v, written.decoded[i]) << "sample " << i;
  }
  EXPECT_EQ(pcm[outBytes], 0xEE);
  EXPECT_EQ(acmStreamUnprepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(Formats, AcmDecode,
                         ::testing::Values(Case{"ImaMono", true, 1, 256, true}, Case{"ImaStereo", true, 2, 512, true},
                                           Case{"ImaWorkedOut", true, 2, 1024, false},
                                           Case{"MsMono", false, 1, 256, true}, Case{"MsStereo", false, 2, 1024, true},
                                           Case{"MsWorkedOut", false, 1, 512, false}),
                         [](const auto& info) { return info.param.name; });

// Each test gets a mono IMA ADPCM file of 256-byte blocks at 11025 Hz, parsed into its format and
// its data.
class AcmStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto tone = soundgen::Tone(440.0, 11025, 3000, 1, 8000);
    written = soundgen::WaveImaAdpcm(1, 11025, 256, tone);
    parsed = Parse(written.file);
  }
  soundgen::Adpcm written;
  Parsed parsed;
};

TEST_F(AcmStreamTest, ConvertsOnlyTheWholeBlocksTheDestinationHolds) {
  const WAVEFORMATEX out = PcmFor(*Format(parsed), 8);
  HACMSTREAM stream = nullptr;
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, Format(parsed), &out, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  const DWORD perBlock = static_cast<DWORD>(written.samplesPerBlock);  // 8-bit mono: a byte a sample
  // The destination holds one byte short of two blocks of output, so only one block converts even
  // though the source holds three whole blocks and 100 bytes more.
  std::vector<uint8_t> pcm(perBlock * 2 - 1);
  std::vector<uint8_t> source(parsed.data.begin(), parsed.data.begin() + 256 * 3 + 100);
  ACMSTREAMHEADER h = AcmHeaderOver(source, pcm);
  // Converting before the header is prepared is refused with ACMERR_UNPREPARED.
  EXPECT_EQ(acmStreamConvert(stream, &h, 0), ACMERR_UNPREPARED);
  ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
  EXPECT_EQ(h.cbSrcLengthUsed, 256u);
  EXPECT_EQ(h.cbDstLengthUsed, perBlock);
  for (DWORD i = 0; i < perBlock; ++i)
    ASSERT_EQ(pcm[i], static_cast<uint8_t>((written.decoded[i] >> 8) + 128)) << i;
  acmStreamUnprepareHeader(stream, &h, 0);
  acmStreamClose(stream, 0);
}

TEST_F(AcmStreamTest, RefusesWhatItCannotConvert) {
  const WAVEFORMATEX good = PcmFor(*Format(parsed), 16);
  struct Case {
    const char* what;
    void (*source)(WAVEFORMATEX&);
    void (*destination)(WAVEFORMATEX&);
  };
  // Each case spoils one or two fields of a copy of the good source or destination.
  const Case cases[] = {
      {"unknown tag", [](WAVEFORMATEX& f) { f.wFormatTag = 0x1234; }, [](WAVEFORMATEX&) {}},
      {"PCM source", [](WAVEFORMATEX& f) { f.wFormatTag = WAVE_FORMAT_PCM; }, [](WAVEFORMATEX&) {}},
      {"no channels", [](WAVEFORMATEX& f) { f.nChannels = 0; }, [](WAVEFORMATEX&) {}},
      {"block too small", [](WAVEFORMATEX& f) { f.nBlockAlign = 4; }, [](WAVEFORMATEX&) {}},
      {"rate 0", [](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; }, [](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; }},
      {"other rate", [](WAVEFORMATEX&) {}, [](WAVEFORMATEX& f) { f.nSamplesPerSec = 22050; }},
      {"other channels", [](WAVEFORMATEX&) {}, [](WAVEFORMATEX& f) { f.nChannels = 2; f.nBlockAlign = 4; }},
      {"24-bit output", [](WAVEFORMATEX&) {}, [](WAVEFORMATEX& f) { f.wBitsPerSample = 24; f.nBlockAlign = 3; }},
      {"not PCM out", [](WAVEFORMATEX&) {}, [](WAVEFORMATEX& f) { f.wFormatTag = WAVE_FORMAT_ALAW; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> source = parsed.format;
    c.source(*reinterpret_cast<WAVEFORMATEX*>(source.data()));
    WAVEFORMATEX destination = good;
    c.destination(destination);
    // The handle starts non-null so that the check below proves a refused open clears it.
    HACMSTREAM stream = reinterpret_cast<HACMSTREAM>(1);
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, reinterpret_cast<WAVEFORMATEX*>(source.data()), &destination, nullptr,
                            0, 0, 0),
              ACMERR_NOTPOSSIBLE)
        << c.what;
    EXPECT_EQ(stream, nullptr) << c.what;
  }
  HACMSTREAM stream = nullptr;
  // An open flag of 1 is refused as invalid, and a null handle given to size or close is an
  // invalid handle.
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, Format(parsed), &good, nullptr, 0, 0, 1), MMSYSERR_INVALFLAG);
  EXPECT_EQ(acmStreamSize(nullptr, 10, nullptr, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(acmStreamClose(nullptr, 0), MMSYSERR_INVALHANDLE);
}

// Garbage blocks decode to whatever they say without reading past them.
TEST_F(AcmStreamTest, GarbageDataDecodesWithinItsBlocks) {
  const WAVEFORMATEX out = PcmFor(*Format(parsed), 16);
  HACMSTREAM stream = nullptr;
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, Format(parsed), &out, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
  std::vector<uint8_t> source(256 * 4);
  // Bytes from a multiply by 7919 and a shift fill four 256-byte blocks with garbage.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7919 >> 3);
  // There is room for four blocks of 16-bit samples, one for each source block.
  std::vector<uint8_t> pcm(static_cast<size_t>(written.samplesPerBlock) * 2 * 4);
  ACMSTREAMHEADER h = AcmHeaderOver(source, pcm);
  acmStreamPrepareHeader(stream, &h, 0);
  acmStreamConvert(stream, &h, 0);
  // Only the bound on the output is checked, not the values decoded from garbage.
  EXPECT_LE(h.cbDstLengthUsed, pcm.size());
  acmStreamUnprepareHeader(stream, &h, 0);
  acmStreamClose(stream, 0);
}

}  // namespace
