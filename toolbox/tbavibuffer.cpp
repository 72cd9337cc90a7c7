#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "toolbox/sound/tbsoundavi.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbvideo.h"

namespace {

// The movie sound device's range.
constexpr uint32_t kSoundFirst = 6000;
constexpr uint32_t kSoundCount = 999;

// A frame slot larger than this is taken for a broken file rather than allocated ten times.
constexpr uint64_t kLargestSlot = 64u << 20;
// The largest picture side a movie may declare: the largest texture side the Direct3D 8 device
// reports, beyond any screen the game runs on. A picture of 4096 x 4096 at 32 bits fills the
// largest frame slot; anything larger is a broken file, and turning it each frame would stall.
constexpr int64_t kLargestSide = 4096;

BITMAPINFOHEADER* Header(std::vector<uint8_t>& block) { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }

int32_t FormatOfBits(int bits, int32_t fallback) {
  switch (bits) {
    case 8: return TBPF_8;
    case 16: return TBPF_555;
    case 24: return TBPF_888;
    case 32: return TBPF_8888;
    default: return fallback;
  }
}

// Blue and red change places (the Toolbox keeps red first, 24 bits as well as 32); 16-bit
// pixels are 555 with bit 15 set.
template <int kBytes>
void TurnPixel(uint8_t* to, const uint8_t* from) {
  if constexpr (kBytes == 4) {
    uint32_t v;
    std::memcpy(&v, from, 4);
    v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
    std::memcpy(to, &v, 4);
  } else if constexpr (kBytes == 3) {
    const uint8_t b = from[0], g = from[1], r = from[2];
    to[0] = r;
    to[1] = g;
    to[2] = b;
  } else if constexpr (kBytes == 2) {
    to[0] = from[0];
    to[1] = from[1] | 0x80;
  } else {
    to[0] = from[0];
  }
}

// Turns the pixels of two rows and exchanges them (one row when both are the same), in one pass.
template <int kBytes>
void TurnRows(uint8_t* top, uint8_t* bottom, int64_t pixels) {
  uint8_t a[kBytes], b[kBytes];
  for (int64_t i = 0; i < pixels; ++i) {
    uint8_t* x = top + i * kBytes;
    uint8_t* y = bottom + i * kBytes;
    TurnPixel<kBytes>(a, x);
    TurnPixel<kBytes>(b, y);
    std::memcpy(x, b, kBytes);
    std::memcpy(y, a, kBytes);
  }
}

// The intermediate surface. Presenting at another size stretches the picture by nearest pixels
// into a surface of the target rectangle's size, which then copies as a plain surface does.
class ScalingSurface : public TBBuffer {
 public:
  using TBBuffer::TBBuffer;
  ~ScalingSurface() override { delete stretched_; }

  void CopyTo(const TBRect& source, TBBuffer* target, const TBRect& to) override {
    if (source.w == to.w && source.h == to.h) {
      TBBuffer::CopyTo(source, target, to);
      return;
    }
    if (target == nullptr || source.w < 1 || source.h < 1 || to.w < 1 || to.h < 1 || image.pixels == nullptr) return;
    if (stretched_ == nullptr || stretched_->image.width != to.w || stretched_->image.height != to.h) {
      delete stretched_;
      stretched_ = new TBBuffer(to.w, to.h, image.format, true);
    }
    if (stretched_->image.pixels == nullptr) return;
    const int bytes = image.bytesPerPixel;
    for (int32_t y = 0; y < to.h; ++y) {
      const int64_t sy = std::clamp<int64_t>(source.y + int64_t{y} * source.h / to.h, 0, image.height - 1);
      const uint8_t* from = image.pixels + sy * image.pitch;
      uint8_t* row = stretched_->image.pixels + static_cast<int64_t>(y) * stretched_->image.pitch;
      for (int32_t x = 0; x < to.w; ++x) {
        const int64_t sx = std::clamp<int64_t>(source.x + int64_t{x} * source.w / to.w, 0, image.width - 1);
        std::memcpy(row + static_cast<int64_t>(x) * bytes, from + sx * bytes, static_cast<size_t>(bytes));
      }
    }
    stretched_->CopyTo(TBRect{0, 0, to.w, to.h}, target, to);
  }

 private:
  TBBuffer* stretched_ = nullptr;
};

}  // namespace

TBWinXAVIBuffer::~TBWinXAVIBuffer() {
  TBWinXAVIBuffer::Stop();
  TBVideo::Stop();
}

TBWinXAVIBuffer* TBWinXAVIBuffer::Create(TBBuffer* target, const char* name, int x, int y, int width, int height,
                                         uint32_t flags) {
  if (target == nullptr || name == nullptr) return nullptr;
  auto* video = new TBWinXAVIBuffer();
  video->target = target;
  if (!video->Open(name, x, y, width, height, flags)) {
    delete video;
    return nullptr;
  }
  return video;
}

bool TBWinXAVIBuffer::Open(const char* name, int x, int y, int width, int height, uint32_t flags) {
  // Every sound device wakes: the sound track plays through them.
  TBSound::Instance->Suspend(TBSOUND_ALL, 0);
  AVIFileInit();
  fileInit = true;
  if (AVIStreamOpenFromFileA(&videoStream, name, streamtypeVIDEO, 0, OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK) {
    TBErrorMessage("TBWinXAVIBuffer::Create()\nUnable to open the video stream of %s.", name);
    return false;
  }
  if (AVIStreamOpenFromFileA(&audioStream, name, streamtypeAUDIO, 0, OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK) {
    TBErrorMessage("TBWinXAVIBuffer::Create()\n%s has no sound track.", name);
    return false;
  }
  // Made by the first movie while a DirectSound device is open; a movie without it is silent.
  TBSoundDeviceDirectStreamAvi::Create(kSoundFirst, kSoundCount);

  LONG size = 0;
  AVIStreamReadFormat(videoStream, 0, nullptr, &size);
  if (size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)) || size > 65536) return false;
  sourceFormat.assign(static_cast<size_t>(size) + 1024, 0);
  if (AVIStreamReadFormat(videoStream, 0, sourceFormat.data(), &size) != AVIERR_OK) return false;
  outputFormat = sourceFormat;
  BITMAPINFOHEADER* source = Header(sourceFormat);
  BITMAPINFOHEADER* output = Header(outputFormat);
  const int bytesPerPixel = target->image.bytesPerPixel;
  if (bytesPerPixel < 1 || bytesPerPixel > 4) {
    TBErrorMessage("TBWinXAVIBuffer::Create()\nThe target has %d bytes per pixel.", bytesPerPixel);
    return false;
  }
  output->biBitCount = static_cast<WORD>(bytesPerPixel * 8);
  output->biCompression = BI_RGB;
  AVIStreamInfoA(videoStream, &videoInfo, sizeof videoInfo);
  AVIStreamInfoA(audioStream, &audioInfo, sizeof audioInfo);
  const int64_t declaredHeight = source->biHeight < 0 ? -int64_t{source->biHeight} : int64_t{source->biHeight};
  if (source->biWidth < 1 || declaredHeight < 1 || videoInfo.dwRate == 0 || videoInfo.dwScale == 0) return false;
  if (source->biWidth > kLargestSide || declaredHeight > kLargestSide) {
    TBErrorMessage("TBWinXAVIBuffer::Create()\n%s declares a picture of %d x %lld; movies of up to %lld x %lld "
                   "are played.",
                   name, static_cast<int>(source->biWidth), static_cast<long long>(declaredHeight),
                   static_cast<long long>(kLargestSide), static_cast<long long>(kLargestSide));
    return false;
  }
  const int32_t movieWidth = source->biWidth;
  const auto movieHeight = static_cast<int32_t>(declaredHeight);

  uint64_t slot = videoInfo.dwSuggestedBufferSize;
  if (slot == 0) slot = uint64_t{source->biBitCount} / 8 * output->biSizeImage;
  if (slot == 0 || slot > kLargestSlot) {
    TBErrorMessage("TBWinXAVIBuffer::Create()\nFrames of %llu bytes cannot be read.", static_cast<unsigned long long>(slot));
    return false;
  }
  slotSize = static_cast<uint32_t>(slot);
  ring.assign(slot * kRingFrames, 0);

  TBImageRecord& t = target->image;
  if (t.width == 0 && t.height == 0 && t.pixels == nullptr) {
    t.width = movieWidth;
    t.height = movieHeight;
    t.pitch = (bytesPerPixel * movieWidth + 3) & ~3;
    target->clip = TBRect{0, 0, movieWidth, movieHeight};
    target->AllocateImage();
  }
  // The target takes the pictures itself when it has the movie's size and its rows are laid out
  // as the decoder writes them; an uncompressed movie also needs the target's pixel size.
  const bool compressed = source->biCompression != BI_RGB;
  const int32_t rowBytes = (movieWidth * bytesPerPixel + 3) & ~3;
  const bool direct = t.width == movieWidth && t.height == movieHeight && t.pitch == rowBytes &&
                      !(bytesPerPixel == 4 && source->biBitCount < 24) &&
                      (compressed || source->biBitCount == bytesPerPixel * 8);
  if (direct) {
    surface = target;
  } else {
    output->biBitCount = source->biBitCount;
    surface = new ScalingSurface(movieWidth, movieHeight, FormatOfBits(source->biBitCount, t.format), true);
    ownsSurface = true;
    surface->SetParent(target);
    surface->presentX = x;
    surface->presentY = y;
    surface->ClearFlags(TBBUF_COLOR_KEY);
    if ((width != 0 && width != movieWidth) || (height != 0 && height != movieHeight))
      surface->SetFlags(TBBUF_SCALED_PRESENT);
  }

  surface->Lock(0);
  pixels = surface->image.pixels;
  surface->Unlock(0);
  if (ring.empty() || pixels == nullptr) {
    TBErrorMessage("TBWinXAVIBuffer::Create()\nUnable to allocate the frames of %s.", name);
    return false;
  }
  output->biSizeImage = static_cast<DWORD>(surface->image.height * surface->image.pitch);

  if (compressed) {
    decompressor = ICLocate(ICTYPE_VIDEO, videoInfo.fccHandler, source, output, ICMODE_FASTDECOMPRESS);
    if (decompressor == nullptr ||
        ICSendMessage(decompressor, ICM_DECOMPRESS_QUERY, reinterpret_cast<DWORD_PTR>(source),
                      reinterpret_cast<DWORD_PTR>(output)) != ICERR_OK) {
      TBErrorMessage("TBWinXAVIBuffer::Create()\nNo decompressor for %s.", name);
      return false;
    }
    const WORD bits = output->biBitCount;
    output->biBitCount = 8;
    ICSendMessage(decompressor, ICM_DECOMPRESS_GET_PALETTE, reinterpret_cast<DWORD_PTR>(source),
                  reinterpret_cast<DWORD_PTR>(output));
    output->biBitCount = bits;
  }

  if (ownsSurface && (flags & 1)) {
    surface->presentX = (t.width - surface->image.width) / 2;
    surface->presentY = (t.height - surface->image.height) / 2;
  }

  frameCount = AVIStreamLength(videoStream);
  ReadAhead(0);

  if (decompressor != nullptr) {
    surface->Lock(0);
    decompressEx = output->biBitCount > 8;
    LRESULT begun;
    if (decompressEx) {
      ex = ICDECOMPRESSEX{0, source, ring.data(), output, pixels, 0, 0, output->biWidth, movieHeight, 0, 0,
                          source->biWidth, movieHeight};
      begun = ICSendMessage(decompressor, ICM_DECOMPRESSEX_BEGIN, reinterpret_cast<DWORD_PTR>(&ex), sizeof ex);
    } else {
      begun = ICSendMessage(decompressor, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(source),
                            reinterpret_cast<DWORD_PTR>(output));
    }
    surface->Unlock(0);
    if (begun != ICERR_OK) {
      TBErrorMessage("TBWinXAVIBuffer::Create()\nThe decompressor refuses %s.", name);
      return false;
    }
  }

  startTime = timeGetTime();
  nextTime = startTime;
  playing = 1;
  msPerFrame = 1000.0f / (static_cast<float>(videoInfo.dwRate) / static_cast<float>(videoInfo.dwScale));
  Update();
  return true;
}

uint32_t TBWinXAVIBuffer::DueTime(int32_t frame) const {
  // The product keeps its full precision before it is truncated: 3 x 66.666664 is 199.99999,
  // which single precision would round up to 200.
  // A hostile rate can put a frame weeks away: it stays half the clock's range ahead, never due.
  constexpr double kFar = 2147483647.0;
  double ms = static_cast<double>(frame) * msPerFrame;
  if (!(ms < kFar)) ms = kFar;
  if (ms < -kFar) ms = -kFar;
  return startTime + static_cast<uint32_t>(static_cast<int32_t>(ms));
}

// Reads frames first .. first + 9 into their ring slots. Past the end a read gives no bytes:
// the frame before is the last one that can be shown.
void TBWinXAVIBuffer::ReadAhead(int32_t first) {
  if (decompressor == nullptr && first > 0) return;  // uncompressed frames are read as they are shown
  for (int32_t i = 0; i < kRingFrames; ++i) {
    const int32_t frame = first + i;
    const int slot = frame % kRingFrames;
    LONG bytes = 0;
    AVIStreamRead(videoStream, frame, 1, ring.data() + static_cast<size_t>(slot) * slotSize, static_cast<LONG>(slotSize),
                  &bytes, nullptr);
    slotBytes[slot] = static_cast<uint32_t>(bytes);
    if (bytes == 0) {
      if (first > 0) lastReadable = frame - 1;
      return;
    }
  }
}

void TBWinXAVIBuffer::DecodeFrame(int32_t frame, bool hurry) {
  BITMAPINFOHEADER* output = Header(outputFormat);
  if (decompressor == nullptr) {
    AVIStreamRead(videoStream, frame, 1, pixels, static_cast<LONG>(output->biSizeImage), nullptr, nullptr);
    return;
  }
  const int32_t shown = lastReadable != 0 && frame > lastReadable ? lastReadable : frame;
  const int slot = shown % kRingFrames;
  BITMAPINFOHEADER* source = Header(sourceFormat);
  source->biSizeImage = slotBytes[slot];
  uint8_t* data = ring.data() + static_cast<size_t>(slot) * slotSize;
  const DWORD flags = hurry ? ICDECOMPRESS_HURRYUP : 0;
  if (!decompressEx) {
    ICDecompress(decompressor, flags, source, data, output, pixels);
    return;
  }
  ex.dwFlags = flags;
  ex.lpbiSrc = source;
  ex.lpSrc = data;
  ex.lpbiDst = output;
  ex.lpDst = pixels;
  ICSendMessage(decompressor, ICM_DECOMPRESSEX, reinterpret_cast<DWORD_PTR>(&ex), sizeof ex);
}

void TBWinXAVIBuffer::Update() {
  if (videoStream == nullptr || audioStream == nullptr) return;
  if (nextFrame >= frameCount) {
    Stop();
    playing = 0;
    return;
  }
  if (static_cast<int32_t>(timeGetTime() - nextTime) < 0) return;

  surface->Lock(0);
  pixels = surface->image.pixels;
  SwapOrder();
  for (;;) {
    const int32_t frame = nextFrame;
    // A frame that a later frame of this same Update will cover is decoded with hurry-up; the
    // one left on the surface is decoded in full.
    const bool covered = frame > 0 && frame + 1 < frameCount &&
                         static_cast<int32_t>(DueTime(frame + 1) - timeGetTime()) < -10;
    DecodeFrame(frame, covered);
    ++nextFrame;
    if (nextFrame % kRingFrames == 0 && lastReadable == 0 && decompressor != nullptr) ReadAhead(nextFrame);
    const uint32_t now = timeGetTime();
    const int32_t lag = static_cast<int32_t>(DueTime(nextFrame) - now);
    nextTime = now + static_cast<uint32_t>(lag);
    if (frame == 0) {
      // The sound track starts with the first picture.
      soundHandle = TBSoundDeviceDirectStreamAvi::RegisterStream(audioStream, false);
      if (soundHandle != 0) TBSound::Instance->Play(soundHandle, 0, 0, 0, -1, 0);
      break;
    }
    if (lag >= -10 || nextFrame >= frameCount) break;
  }
  SwapOrder();
  surface->Unlock(0);
  surface->Present(TBRect{0, 0, surface->image.width, surface->image.height});
}

void TBWinXAVIBuffer::SwapOrder() {
  const TBImageRecord& image = surface->image;
  const int bytes = image.bytesPerPixel;
  if (int64_t{image.width} * bytes <= 3 || pixels == nullptr) return;
  for (int32_t r = 0; r < (image.height + 1) / 2; ++r) {
    // The middle row of an odd height is its own partner: its pixels are turned like the others.
    uint8_t* top = pixels + static_cast<ptrdiff_t>(r) * image.pitch;
    uint8_t* bottom = pixels + static_cast<ptrdiff_t>(image.height - 1 - r) * image.pitch;
    switch (bytes) {
      case 4: TurnRows<4>(top, bottom, image.width); break;
      case 3: TurnRows<3>(top, bottom, image.width); break;
      case 2: TurnRows<2>(top, bottom, image.width); break;
      default: TurnRows<1>(top, bottom, int64_t{image.width} * bytes); break;
    }
  }
}

void TBWinXAVIBuffer::Stop() {
  if (videoStream != nullptr || audioStream != nullptr || fileInit) {
    // The sound lets the track go before the track is released; a handle that another movie's
    // sound has taken since is left alone.
    if (soundHandle != 0 && TBSoundDeviceDirectStreamAvi::StreamOf(soundHandle) == audioStream)
      TBSound::Instance->Stop(soundHandle);
    if (decompressor != nullptr) {
      // End as it was begun, then give the decompressor back.
      ICSendMessage(decompressor, decompressEx ? ICM_DECOMPRESSEX_END : ICM_DECOMPRESS_END, 0, 0);
      ICClose(decompressor);
    }
    AVIStreamRelease(videoStream);
    AVIStreamRelease(audioStream);
    if (fileInit) AVIFileExit();
    if (ownsSurface) delete surface;
    ring = {};
    sourceFormat = {};
    outputFormat = {};
    videoStream = audioStream = nullptr;
    surface = nullptr;
    ownsSurface = fileInit = false;
    decompressor = nullptr;
    decompressEx = false;
    pixels = nullptr;
    playing = 0;
    frameCount = nextFrame = lastReadable = 0;
    soundHandle = 0;
  }
  TBVideo::Stop();
}
