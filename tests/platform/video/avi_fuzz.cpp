// AVI files as the movie players read them: both streams opened, every frame and the whole sound
// track read, compressed frames decoded. Nothing a file holds may crash, overrun or hang.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "platform/video.h"
#include "tools/avigen/avigen.h"

namespace {

// The input's file, in the scratch folder.
constexpr char kFile[] = "in.avi";

// A 16 by 8 movie with three pattern frames in the chosen video format, with an optional mono
// 8-bit tone track at 8000 Hz.
AvigenMovie Seed(AvigenVideo video, bool sound) {
  AvigenMovie m;
  m.width = 16;
  m.height = 8;
  m.video = video;
  for (int f = 0; f < 3; ++f) m.frames.push_back(AvigenPatternFrame(16, 8, f));
  if (sound) {
    m.channels = 1;
    m.bitsPerSample = 8;
    m.sampleRate = 8000;
    m.pcm = AvigenTone(8000, 1, 8, 1600, 440.0);
  }
  return m;
}

// Asks for the format's size first and takes only 40 to 4096 bytes, which fits the format vector.
// The output header keeps the input's dimensions but asks for 32-bit RGB. Compressed streams get a
// decompressor; if that cannot begin, the frames are still read but not decoded.
void ReadVideo(PAVISTREAM s) {
  std::vector<uint8_t> format(1024 + 4096);
  LONG size = 0;
  if (AVIStreamReadFormat(s, 0, nullptr, &size) != AVIERR_OK || size < 40 || size > 4096) return;
  AVIStreamReadFormat(s, 0, format.data(), &size);
  AVISTREAMINFOA info{};
  AVIStreamInfoA(s, &info, sizeof info);
  auto* in = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
  BITMAPINFOHEADER out = *in;
  out.biSize = sizeof out;
  out.biCompression = BI_RGB;
  out.biBitCount = 32;
  // The height may be negative in the header, so its magnitude is used for the area cap and the
  // pixel buffer.
  const LONG height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
  if (static_cast<int64_t>(in->biWidth) * height > 256 * 256) return;  // keep each input quick
  HIC ic = in->biCompression != BI_RGB ? ICLocate(ICTYPE_VIDEO, info.fccHandler, in, &out, ICMODE_DECOMPRESS) : nullptr;
  if (ic != nullptr && ICSendMessage(ic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(in),
                                     reinterpret_cast<DWORD_PTR>(&out)) != ICERR_OK) {
    ICClose(ic);
    ic = nullptr;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(in->biWidth) * height * 4);
  // The suggested buffer size comes from the file, so it is capped at 1 MiB, and the frame count
  // at 64.
  std::vector<uint8_t> frame(std::min<DWORD>(info.dwSuggestedBufferSize, 1 << 20));
  const LONG frames = std::min<LONG>(AVIStreamLength(s), 64);
  for (LONG f = 0; f < frames; ++f) {
    LONG bytes = 0;
    if (AVIStreamRead(s, f, 1, frame.data(), static_cast<LONG>(frame.size()), &bytes, nullptr) != AVIERR_OK) continue;
    if (ic != nullptr && bytes > 0) {
      // Set to the bytes actually read, so the decoder sees this frame's real length.
      in->biSizeImage = static_cast<DWORD>(bytes);
      // Every third frame is decoded with the hurry-up flag, so that path gets inputs too.
      ICDecompress(ic, f % 3 == 1 ? ICDECOMPRESS_HURRYUP : 0, in, frame.data(), &out, pixels.data());
    }
  }
  if (ic != nullptr) {
    ICSendMessage(ic, ICM_DECOMPRESS_END, 0, 0);
    ICClose(ic);
  }
}

// Reads up to 1000 samples at a time and moves on by the samples actually returned. It stops on an
// error, on zero samples, or after 64 rounds, so a track that never runs dry cannot hang the run.
void ReadSound(PAVISTREAM s) {
  std::vector<uint8_t> buffer(4096);
  for (LONG at = 0, rounds = 0; rounds < 64; ++rounds) {
    LONG bytes = 0, samples = 0;
    if (AVIStreamRead(s, at, 1000, buffer.data(), static_cast<LONG>(buffer.size()), &bytes, &samples) != AVIERR_OK ||
        samples == 0)
      break;
    at += samples;
  }
}

}  // namespace

// Builds the three seed movies with avigen and writes them to the corpus folder; a seed that fails
// to build is skipped.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  const struct {
    const char* name;
    AvigenVideo video;
    bool sound;
  } seeds[] = {{"rgb24.avi", AvigenVideo::Rgb24, true}, {"rgb32.avi", AvigenVideo::Rgb32, false},
               {"mjpeg.avi", AvigenVideo::Mjpeg, true}};
  for (const auto& s : seeds) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (AvigenBuild(Seed(s.video, s.sound), bytes, error)) FuzzWriteSeed(corpus, s.name, bytes);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is written to a file because the streams are opened by path.
  FuzzWriteFile(kFile, data, size);
  PAVISTREAM video = nullptr, audio = nullptr;
  // Video and sound are opened separately, so a file with only one readable stream still has that
  // stream read.
  if (AVIStreamOpenFromFileA(&video, kFile, streamtypeVIDEO, 0, OF_READ, nullptr) == AVIERR_OK) ReadVideo(video);
  if (AVIStreamOpenFromFileA(&audio, kFile, streamtypeAUDIO, 0, OF_READ, nullptr) == AVIERR_OK) ReadSound(audio);
  // Both are released whether or not they opened; a stream that failed to open is still nullptr
  // here.
  AVIStreamRelease(video);
  AVIStreamRelease(audio);
  return 0;
}
