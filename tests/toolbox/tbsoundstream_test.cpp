// Streamed sound: the ring, its refills from the timer, looping, draining, compressed files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sound_fixture.h"
#include "tools/soundgen/soundgen.h"

namespace {

class TBSoundStreamTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(TBSound::Instance->CreateDevice("Stream", 4000, 999), 1);
  }
  int Play(int handle, int flags = 0) { return TBSound::Instance->Play(handle, 5, flags, 0, -1, 0); }
  // Steps until the stream's voice is reaped (at most `limit` steps); what was heard, left channel.
  std::vector<int16_t> PlayOut(int limit) {
    std::vector<int16_t> heard;
    for (int i = 0; i < limit && TBSound::Instance->IsPlaying(4000); ++i) {
      Step(1103, &heard);
      TBSound::Instance->Update();
    }
    EXPECT_EQ(TBSound::Instance->IsPlaying(4000), 0);
    std::vector<int16_t> left;
    for (size_t i = 0; i < heard.size(); i += 2) left.push_back(heard[i]);
    return left;
  }
};

// 22050 bytes a second: half a second, 11025 bytes, times 125/100, cut to a multiple of 4.
TEST_F(TBSoundStreamTest, FirstRefillWritesAQuarterMoreThanHalfASecond) {
  WritePcm(4001, 1, 22050, 8, SeededBytes(60000, 1));
  const int channel = Play(4001);
  ASSERT_EQ(channel, TBSOUND_CHANNEL);
  EXPECT_EQ(Voice(channel).writePosition, 13780);
  EXPECT_EQ(Voice(channel).remaining, 60000 - 13780);
  EXPECT_EQ(Voice(channel).lastPlayCursor, 0);
  // Less than 4096 bytes wanted: the next tick writes nothing and measures from the same point.
  Step(2000);
  EXPECT_EQ(Voice(channel).writePosition, 13780);
  Step(2000);
  EXPECT_EQ(Voice(channel).writePosition, 13780 + 5000);
  EXPECT_EQ(Voice(channel).lastPlayCursor, 4000);
}

// The first refill is half a second of the header's average byte rate and a quarter more, cut to
// the ring: a rate whose product passes what an int holds still fills the ring (up to 4 bytes
// short of the play cursor) and never wraps to a size too small to start.
TEST_F(TBSoundStreamTest, FirstRefillOfAHugeByteRateFillsTheRing) {
  struct Case {
    uint32_t byteRate;  // the header's, of a file of 22,050 8-bit samples a second
    int written;
  };
  const Case cases[] = {
      {22050, 13780},
      {34359736, TBSOUND_RING - 4},  // 17,179,868 × 125 still fits an int
      {34359740, TBSOUND_RING - 4},  // 17,179,870 × 125 does not
      {0x7FFFFFFF, TBSOUND_RING - 4},
  };
  const std::vector<uint8_t> data = SeededBytes(100000, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byteRate);
    std::vector<uint8_t> file = soundgen::WavePcm(1, 22050, 8, data);
    for (int i = 0; i < 4; ++i) file[28 + i] = static_cast<uint8_t>(c.byteRate >> (8 * i));
    WriteBytes("sx_4001.wav", file);
    const int channel = Play(4001);
    ASSERT_EQ(channel, TBSOUND_CHANNEL);
    EXPECT_EQ(Voice(channel).writePosition, c.written);
    EXPECT_EQ(Voice(channel).remaining, 100000 - c.written);
    TBSound::Instance->Stop(4001);
    TBSound::Instance->Update();
    EXPECT_EQ(TBSound::Instance->IsPlaying(4001), 0);
  }
}

TEST_F(TBSoundStreamTest, LoopingStreamRepeatsTheFileWithNoGapOverThreeWraps) {
  const std::vector<uint8_t> data = SeededBytes(30011, 2);
  WritePcm(4001, 1, 22050, 8, data);
  ASSERT_NE(Play(4001, TBSOUND_LOOP), 0);
  std::vector<int16_t> heard;
  while (heard.size() < 2 * (3 * TBSOUND_RING + 5000)) Step(1103, &heard);
  for (size_t i = 0; i < heard.size() / 2; ++i)
    ASSERT_EQ(heard[2 * i], (data[i % data.size()] - 128) * 256) << "byte " << i;
  EXPECT_EQ(TBSound::Instance->IsPlaying(4001), 1);
}

// Data shorter than the first refill: the file closes at once, the rest is silence, and the voice
// is played out once what was written has been heard.
TEST_F(TBSoundStreamTest, ShortStreamDrainsAndEnds) {
  const std::vector<uint8_t> data = SeededBytes(5000, 3);
  WritePcm(4001, 1, 22050, 8, data);
  const int channel = Play(4001);
  ASSERT_NE(channel, 0);
  EXPECT_EQ(Voice(channel).file, nullptr);
  EXPECT_EQ(Voice(channel).state, 1);
  EXPECT_EQ(Voice(channel).remaining, 13780);
  const std::vector<int16_t> heard = PlayOut(40);
  ASSERT_GE(heard.size(), 13780u);
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(heard[i], (data[i] - 128) * 256) << i;
  for (size_t i = data.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
  EXPECT_EQ(Entry(4001), nullptr);
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
}

// A long stream plays every byte of its file in order, then silence.
TEST_F(TBSoundStreamTest, LongStreamPlaysItsFileThenEnds) {
  const std::vector<int16_t> tone = soundgen::Tone(440.0, 22050, 150000, 1, 10000);
  WritePcm(4002, 1, 22050, 16, soundgen::Bytes16(tone));
  ASSERT_NE(Play(4002), 0);
  const std::vector<int16_t> heard = PlayOut(400);
  ASSERT_GE(heard.size(), tone.size());
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(heard[i], tone[i]) << i;
}

// Stereo played in steps of whole 4-byte frames: the refills catch up with the play cursor and
// keep the ring full, and what the full ring holds when the file ends is still heard.
TEST_F(TBSoundStreamTest, AFullRingIsHeardToItsEnd) {
  const std::vector<int16_t> tone = soundgen::Tone(330.0, 22050, 66150, 2, 9000);
  WritePcm(4002, 2, 22050, 16, soundgen::Bytes16(tone));
  const int channel = Play(4002);
  ASSERT_NE(channel, 0);
  std::vector<int16_t> heard;
  bool full = false;
  for (int i = 0; i < 200 && TBSound::Instance->IsPlaying(4000); ++i) {
    Step(1102, &heard);
    TBSound::Instance->Update();
    if (TBSound::Instance->IsPlaying(4000) && Voice(channel).file != nullptr) {
      DWORD play = 0;
      Voice(channel).buffer->GetCurrentPosition(&play, nullptr);
      const int ahead = (Voice(channel).writePosition - static_cast<int>(play) + TBSOUND_RING) % TBSOUND_RING;
      full = full || ahead == TBSOUND_RING - 4;
    }
  }
  EXPECT_TRUE(full);
  ASSERT_GE(heard.size(), tone.size());
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(heard[i], tone[i]) << i;
}

struct CompressedCase {
  const char* name;
  bool ima;
  int blockAlign;
};

class TBSoundCompressedStreamTest : public TBSoundStreamTest,
                                    public ::testing::WithParamInterface<CompressedCase> {};

// Files as common encoders write them: a 20- or 50-byte format chunk and a "fact" chunk before
// "data". They decode to 16-bit PCM, block after block, through the compression manager.
TEST_P(TBSoundCompressedStreamTest, CompressedFileStreamsToItsDecodedSamples) {
  const CompressedCase c = GetParam();
  const std::vector<int16_t> tone = soundgen::Tone(523.0, 22050, 40000, 1, 12000);
  const soundgen::Adpcm file =
      c.ima ? soundgen::WaveImaAdpcm(1, 22050, c.blockAlign, tone) : soundgen::WaveMsAdpcm(1, 22050, c.blockAlign, tone);
  ASSERT_EQ(file.file[16], c.ima ? 20 : 50);
  ASSERT_EQ(std::memcmp(&file.file[20 + file.file[16]], "fact", 4), 0);
  WriteBytes("sx_4003.wav", file.file);
  const int channel = Play(4003);
  ASSERT_NE(channel, 0);
  EXPECT_EQ(Voice(channel).silence, 0);
  EXPECT_NE(Voice(channel).converter, nullptr);
  const std::vector<int16_t> heard = PlayOut(200);
  ASSERT_GE(heard.size(), file.decoded.size());
  for (size_t i = 0; i < file.decoded.size(); ++i) ASSERT_EQ(heard[i], file.decoded[i]) << i;
  for (size_t i = file.decoded.size(); i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, TBSoundCompressedStreamTest,
                         ::testing::Values(CompressedCase{"Ima256", true, 256}, CompressedCase{"Ima2048", true, 2048},
                                           CompressedCase{"Ms512", false, 512}, CompressedCase{"Ms2048", false, 2048}),
                         [](const auto& info) { return info.param.name; });

std::vector<uint8_t> Chunk(const char* tag, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out(tag, tag + 4);
  const auto n = static_cast<uint32_t>(body.size());
  out.insert(out.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                         static_cast<uint8_t>(n >> 24)});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// An 8-bit compressed source (A-law) stays 8-bit, with 0x80 for silence.
TEST_F(TBSoundStreamTest, EightBitCompressedStreamStaysEightBit) {
  const std::vector<uint8_t> format = {6, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 0, 0};
  WriteBytes("sx_4004.wav", Riff({Chunk("fmt ", format), Chunk("fact", {0x10, 0x27, 0, 0}),
                                  Chunk("data", SeededBytes(10000, 9))}));
  const int channel = Play(4004);
  ASSERT_NE(channel, 0);
  EXPECT_EQ(Voice(channel).silence, 0x80);
  WAVEFORMATEX ring{};
  Voice(channel).buffer->GetFormat(&ring, sizeof ring, nullptr);
  EXPECT_EQ(ring.wBitsPerSample, 8);
  PlayOut(60);
}

TEST_F(TBSoundStreamTest, BadFilesAreRefused) {
  const std::vector<uint8_t> ima = soundgen::WaveImaAdpcm(1, 22050, 256, soundgen::Tone(300, 22050, 3000, 1, 5000)).file;
  const std::vector<uint8_t> imaFormat(ima.begin() + 20, ima.begin() + 40);
  std::vector<uint8_t> unknownTag = imaFormat;
  unknownTag[0] = 0x34, unknownTag[1] = 0x12;
  std::vector<uint8_t> noBlock = imaFormat;
  noBlock[12] = 0, noBlock[13] = 0;
  std::vector<uint8_t> huge = soundgen::WavePcm(1, 22050, 8, SeededBytes(500, 4));
  huge[40] = 0xF0, huge[41] = 0xFF, huge[42] = 0xFF, huge[43] = 0x7F;
  std::vector<uint8_t> longFormat = Riff({Chunk("fmt ", imaFormat), Chunk("data", SeededBytes(512, 1))});
  longFormat[16] = 0x00, longFormat[17] = 0x40;  // a 16 KB format chunk in a short file
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(huge.begin(), huge.begin() + 43)},
      {"huge data size", huge},
      {"LIST before data", soundgen::WavePcm(1, 22050, 8, SeededBytes(500, 5), "LIST")},
      {"unknown tag", Riff({Chunk("fmt ", unknownTag), Chunk("data", SeededBytes(512, 1))})},
      {"no block", Riff({Chunk("fmt ", noBlock), Chunk("data", SeededBytes(512, 1))})},
      {"no data chunk", Riff({Chunk("fmt ", imaFormat), Chunk("fact", {1, 2, 3, 4})})},
      {"format chunk past the end", longFormat},
      {"chunk past the end", Riff({Chunk("fmt ", imaFormat), {'f', 'a', 'c', 't', 0xFF, 0xFF, 0xFF, 0x7F}})},
      {"garbage", SeededBytes(3000, 8)},
  };
  int handle = 4010;
  for (const Case& c : cases) {
    char name[32];
    std::snprintf(name, sizeof name, "sx_%04d.wav", handle);
    WriteBytes(name, c.bytes);
    EXPECT_EQ(Play(handle), 0) << c.what;
    EXPECT_EQ(Entry(handle), nullptr) << c.what;
    ++handle;
  }
  EXPECT_EQ(PlatformSoundBufferCount(), 0);
}

// A compressed data chunk that claims more than the file holds plays what is there.
TEST_F(TBSoundStreamTest, CompressedDataSizePastTheEndIsCutToTheFile) {
  const std::vector<int16_t> tone = soundgen::Tone(300, 22050, 6000, 1, 5000);
  soundgen::Adpcm file = soundgen::WaveImaAdpcm(1, 22050, 256, tone);
  // "RIFF" header, a 20-byte format chunk, a "fact" chunk, then "data".
  ASSERT_EQ(std::memcmp(&file.file[52], "data", 4), 0);
  const size_t dataSize = file.file.size() - 60;
  file.file[56] = 0xFF, file.file[57] = 0xFF, file.file[58] = 0xFF, file.file[59] = 0x0F;
  WriteBytes("sx_4005.wav", file.file);
  ASSERT_NE(Play(4005), 0);
  const std::vector<int16_t> heard = PlayOut(100);
  ASSERT_GE(heard.size(), file.decoded.size());
  EXPECT_EQ(file.decoded.size(), dataSize / 256 * file.samplesPerBlock);
  for (size_t i = 0; i < file.decoded.size(); ++i) ASSERT_EQ(heard[i], file.decoded[i]) << i;
}

TEST_F(SoundTest, StreamsRefuseToPlayWithoutTheTimer) {
  PlatformRefuseTimers(true);
  ASSERT_EQ(TBSound::Instance->CreateDevice("Stream", 4000, 999), 1);
  EXPECT_EQ(TBSoundDeviceDirect::Shared.timer.load(), 0u);
  WritePcm(4001, 1, 22050, 8, SeededBytes(6000, 1));
  EXPECT_EQ(TBSound::Instance->Play(4001, 5, 0, 0, -1, 0), 0);
}

// The stream and the effects share the voices: a stream reaches its own voices with its pan.
TEST_F(TBSoundStreamTest, StreamAndEffectsShareTheVoices) {
  ASSERT_EQ(TBSound::Instance->CreateDevice("Direct", 3000, 999), 1);
  WritePcm(3001, 1, 22050, 8, SeededBytes(3000, 1));
  WritePcm(4001, 1, 22050, 8, SeededBytes(60000, 1));
  const int effect = TBSound::Instance->Play(3001, 5, TBSOUND_LOOP, 0, -1, 0);
  const int stream = Play(4001);
  ASSERT_EQ(effect, TBSOUND_CHANNEL);
  ASSERT_EQ(stream, 1 | TBSOUND_CHANNEL);
  EXPECT_EQ(TBSound::Instance->SetPan(4000, -127), -10000);
  EXPECT_EQ(PanOf(stream), -10000);
  EXPECT_EQ(PanOf(effect), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(4000), 1);
  TBSound::Instance->Stop(4000);
  EXPECT_EQ(TBSound::Instance->IsPlaying(4001), 0);
  EXPECT_EQ(TBSound::Instance->IsPlaying(3001), 1);
}

}  // namespace
