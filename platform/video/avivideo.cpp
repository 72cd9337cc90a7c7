// The MCI "AVIVideo" device: a movie's pictures, decoded on demand into a DIB section and
// stretched into the device's window through GDI.
#include "platform/video.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>

#include "platform/clock.h"
#include "platform/window.h"

namespace {

// Where shown frames go.
struct Screen {
  // Called for each newly shown frame with the movie's DIB selected into a memory DC.
  // PlatformAviVideoUseHeadless swaps this between drawing through GDI and doing nothing.
  void (*show)(HWND window, const RECT& destination, HDC picture, int width, int height);
};

void GdiShow(HWND window, const RECT& d, HDC picture, int width, int height) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  // The destination is in MCI form (x, y, width, height), so right and bottom are passed as the
  // width and height of the stretch.
  StretchBlt(dc, d.left, d.top, d.right, d.bottom, picture, 0, 0, width, height, SRCCOPY);
  ReleaseDC(window, dc);
}

void NoShow(HWND, const RECT&, HDC, int, int) {}

constexpr Screen kGdiScreen = {GdiShow};
constexpr Screen kHeadless = {NoShow};
const Screen* g_screen = &kGdiScreen;
// Counts every call of Show that moved to a new frame, whether or not anything was drawn.
std::atomic<int> g_framesShown{0};

// Compares without regard to case, so "Source" and "SOURCE" both match "source".
bool Is(const std::string& word, const char* what) { return strcasecmp(word.c_str(), what) == 0; }

// Formats a rectangle as four numbers separated by spaces, for example {0, 0, 320, 240} gives "0 0
// 320 240".
std::string Rect(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

class AviVideoDevice : public PlatformMciDevice {
 public:
  // Releases whatever Load got hold of, even when Load failed partway.
  ~AviVideoDevice() override { Close(); }

  MCIERROR Load(const std::string& file, const std::vector<std::string>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
      uint64_t value = 0;
      // Only "parent" and "style" are accepted, each followed by a number. Any other word, or a
      // keyword with no value after it, fails the open. Only the parent's value is kept.
      if ((Is(words[i], "parent") || Is(words[i], "style")) && i + 1 < words.size()) {
        if (!PlatformMciNumber(words[++i], value)) return MCIERR_BAD_INTEGER;
        if (Is(words[i - 1], "parent")) parent_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
      } else {
        return MCIERR_UNRECOGNIZED_KEYWORD;
      }
    }
    // An empty element opens a device with no movie. Every command except close then answers
    // MCIERR_UNSUPPORTED_FUNCTION.
    if (file.empty()) return 0;  // the device itself
    AVIFileInit();
    initialised_ = true;
    const HRESULT opened = AVIStreamOpenFromFileA(&stream_, file.c_str(), streamtypeVIDEO, 0, OF_SHARE_DENY_WRITE, nullptr);
    if (opened == AVIERR_FILEOPEN) return MCIERR_FILE_NOT_FOUND;
    if (opened != AVIERR_OK) return MCIERR_INVALID_FILE;
    LONG size = 0;
    AVIStreamReadFormat(stream_, 0, nullptr, &size);
    // The format is read twice: first for its size, then into a buffer with 1024 zeroed bytes to
    // spare, so the copy in picture has room for a colour table.
    format_.assign(static_cast<size_t>(std::max<LONG>(size, 0)) + 1024, 0);  // room for a colour table
    if (size < static_cast<LONG>(sizeof(BITMAPINFOHEADER)) ||
        AVIStreamReadFormat(stream_, 0, format_.data(), &size) != AVIERR_OK)
      return MCIERR_INVALID_FILE;
    AVISTREAMINFOA info{};
    AVIStreamInfoA(stream_, &info, sizeof info);
    rate_ = info.dwRate;
    scale_ = info.dwScale;
    frames_ = AVIStreamLength(stream_);
    // Rate and scale are divisors in play and in Advance, so zero in either rejects the file.
    if (rate_ == 0 || scale_ == 0) return MCIERR_INVALID_FILE;
    frame_.resize(std::max<DWORD>(info.dwSuggestedBufferSize, 1));

    BITMAPINFOHEADER in{};
    std::memcpy(&in, format_.data(), sizeof in);
    width_ = in.biWidth;
    // A negative height marks a top-down picture. Only its magnitude is kept as the frame height.
    height_ = in.biHeight < 0 ? -in.biHeight : in.biHeight;
    // Uncompressed frames are read straight into a DIB of their own format; others are
    // decompressed into 32 bits.
    std::vector<uint8_t> picture = format_;
    if (in.biCompression != BI_RGB) {
      BITMAPINFOHEADER out = in;
      out.biSize = sizeof out;
      out.biCompression = BI_RGB;
      out.biBitCount = 32;
      // For example, 320 by 240 at 4 bytes a pixel gives 307200 bytes.
      out.biSizeImage = static_cast<DWORD>(width_ * 4 * height_);
      out.biClrUsed = 0;
      decompressor_ = ICLocate(ICTYPE_VIDEO, info.fccHandler, &in, &out, ICMODE_DECOMPRESS);
      if (decompressor_ == nullptr ||
          ICSendMessage(decompressor_, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(format_.data()),
                        reinterpret_cast<DWORD_PTR>(&out)) != ICERR_OK)
        return MCIERR_INVALID_FILE;
      // The 32-bit header replaces the file's header at the front of picture. With biClrUsed 0 and
      // 32 bits, the spare bytes after it are not used as a colour table.
      std::memcpy(picture.data(), &out, sizeof out);
    }
    memory_ = CreateCompatibleDC(nullptr);
    dib_ = CreateDIBSection(memory_, reinterpret_cast<const BITMAPINFO*>(picture.data()), DIB_RGB_COLORS, &bits_, nullptr, 0);
    if (memory_ == nullptr || dib_ == nullptr) return MCIERR_INVALID_FILE;
    output_ = picture;
    // Selecting the DIB into the memory DC lets the screen stretch from it. bits_ is where frames
    // are decoded.
    SelectObject(memory_, dib_);
    return 0;
  }

  MCIERROR Command(const std::string& verb, const std::vector<std::string>& words, std::string& answer,
                   HWND callback) override {
    if (verb == "close") {
      Close();
      return 0;
    }
    if (stream_ == nullptr) return MCIERR_UNSUPPORTED_FUNCTION;  // the device without a movie
    // The class has no timer of its own, so playback advances only when a command arrives. Every
    // command first brings the position and picture up to the clock.
    Advance();
    if (verb == "where" && words.size() == 1 && (Is(words[0], "source") || Is(words[0], "destination"))) {
      answer = Is(words[0], "source") ? Rect(RECT{0, 0, width_, height_}) : Rect(destination_);
      return 0;
    }
    if (verb == "window" && words.size() == 2 && Is(words[0], "handle")) {
      if (Is(words[1], "default")) {
        window_ = nullptr;
        return 0;
      }
      uint64_t value = 0;
      if (!PlatformMciNumber(words[1], value)) return MCIERR_BAD_INTEGER;
      const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
      if (!IsWindow(window)) return MCIERR_OUTOFRANGE;
      window_ = window;
      return 0;
    }
    if (verb == "put" && !words.empty() && Is(words[0], "destination")) return PutDestination(words);
    if (verb == "play" && (words.empty() || (words.size() == 1 && Is(words[0], "notify")))) {
      // A play that was waiting for notice is told it was superseded before the new play may take
      // over the notice window.
      Notify(MCI_NOTIFY_SUPERSEDED);
      if (!words.empty()) notify_ = callback;
      // At or past the last frame, the play ends at once and reports success.
      if (position_ >= frames_) {  // nothing left to play
        Notify(MCI_NOTIFY_SUCCESSFUL);
        return 0;
      }
      playing_ = true;
      // Backdates the start so the clock resumes at the current position. At position 30, rate 15
      // and scale 1, the start lies 30 * 1000 * 1 / 15 = 2000 ms in the past.
      start_ = timeGetTime() - static_cast<DWORD>(static_cast<uint64_t>(position_) * 1000 * scale_ / rate_);
      Advance();
      return 0;
    }
    if (verb == "status" && words.size() == 1) {
      if (Is(words[0], "mode")) answer = playing_ ? "playing" : "stopped";
      else if (Is(words[0], "position")) answer = std::to_string(position_);
      else if (Is(words[0], "length")) answer = std::to_string(frames_);
      else return MCIERR_UNRECOGNIZED_KEYWORD;
      return 0;
    }
    if (verb == "stop" && words.empty()) {
      playing_ = false;
      Notify(MCI_NOTIFY_ABORTED);
      return 0;
    }
    // A known verb with the wrong words is a bad keyword; an unknown verb is a bad command.
    return verb == "where" || verb == "window" || verb == "put" || verb == "play" || verb == "status" || verb == "stop"
               ? MCIERR_UNRECOGNIZED_KEYWORD
               : MCIERR_UNRECOGNIZED_COMMAND;
  }

 private:
  MCIERROR PutDestination(const std::vector<std::string>& words) {
    if (words.size() == 1) {
      RECT client{};
      // Without a rectangle, the destination becomes the window's client area, whose left and top
      // are 0. With no window, it becomes the movie's own size.
      if (window_ != nullptr && GetClientRect(window_, &client)) destination_ = client;
      else destination_ = RECT{0, 0, width_, height_};
      return 0;
    }
    if (words.size() != 6 || !Is(words[1], "at")) return MCIERR_UNRECOGNIZED_KEYWORD;
    LONG v[4];
    for (int i = 0; i < 4; ++i) {
      const std::string& w = words[static_cast<size_t>(i) + 2];
      char* end = nullptr;
      const long n = std::strtol(w.c_str(), &end, 10);
      // Rejects an empty word, trailing characters after the number and values outside ±65536.
      if (w.empty() || *end != '\0' || n < -65536 || n > 65536) return MCIERR_BAD_INTEGER;
      v[i] = static_cast<LONG>(n);
    }
    destination_ = RECT{v[0], v[1], v[2], v[3]};  // x, y, width, height, as MCI gives rectangles
    return 0;
  }

  // Shows the frame that is due; at the end of the movie the play ends.
  void Advance() {
    if (!playing_) return;
    const uint64_t elapsed = timeGetTime() - start_;
    // Turns milliseconds into a frame number. At rate 15 and scale 1, 2000 ms elapsed gives frame
    // 2000 * 15 / 1000 = 30.
    const uint64_t due = elapsed * rate_ / (uint64_t{scale_} * 1000);
    if (due >= static_cast<uint64_t>(frames_)) {
      // Past the end, the last frame is shown and the position parks at frames_, which the play
      // command treats as nothing left.
      Show(frames_ - 1);
      position_ = frames_;
      playing_ = false;
      Notify(MCI_NOTIFY_SUCCESSFUL);
      return;
    }
    Show(static_cast<LONG>(due));
    position_ = static_cast<LONG>(due);
  }

  // Decodes the frames up to `index` (those before it with hurry-up) and shows it.
  void Show(LONG index) {
    // Asking again for the frame already shown does no work and is not counted.
    if (index < 0 || index == shown_) return;
    // A decompressor needs every frame since the last one shown, so the loop starts right after
    // shown_. Uncompressed frames stand alone, so only the due frame is read. When index is below
    // shown_, the loop does not run.
    for (LONG f = std::max(shown_ + 1, decompressor_ != nullptr ? 0 : index); f <= index; ++f) {
      LONG bytes = 0;
      const bool last = f == index;
      if (decompressor_ == nullptr) {
        // Uncompressed bytes go straight into the DIB, limited to the image size in its header.
        const LONG room = static_cast<LONG>(reinterpret_cast<BITMAPINFOHEADER*>(output_.data())->biSizeImage);
        AVIStreamRead(stream_, f, 1, bits_, room, &bytes, nullptr);
        continue;
      }
      // A failed read, or a frame of 0 bytes, leaves the picture as it was.
      if (AVIStreamRead(stream_, f, 1, frame_.data(), static_cast<LONG>(frame_.size()), &bytes, nullptr) != AVIERR_OK ||
          bytes == 0)
        continue;
      auto* in = reinterpret_cast<BITMAPINFOHEADER*>(format_.data());
      // The decompressor takes the input length from biSizeImage, so the shared format is updated
      // for each frame.
      in->biSizeImage = static_cast<DWORD>(bytes);
      // Frames before the due one are decoded with hurry-up: the decoder keeps its state but may
      // skip drawing them.
      ICDecompress(decompressor_, last ? 0 : ICDECOMPRESS_HURRYUP, in, frame_.data(),
                   reinterpret_cast<BITMAPINFOHEADER*>(output_.data()), bits_);
    }
    // The frame counts as shown even if some reads in the loop failed.
    shown_ = index;
    ++g_framesShown;
    if (window_ != nullptr && IsWindow(window_)) {
      RECT d = destination_;
      // An unset destination draws the picture at its own size at the window's corner.
      if (d.right == 0 && d.bottom == 0) d = RECT{0, 0, width_, height_};
      g_screen->show(window_, d, memory_, width_, height_);
    }
  }

  void Notify(WPARAM how) {
    // The notice goes at most once. The window is cleared whether or not one was waiting.
    if (notify_ != nullptr) PostMessageA(notify_, MM_MCINOTIFY, how, 1);
    notify_ = nullptr;
  }

  void Close() {
    playing_ = false;
    Notify(MCI_NOTIFY_ABORTED);
    if (decompressor_ != nullptr) {
      ICSendMessage(decompressor_, ICM_DECOMPRESS_END, 0, 0);
      ICClose(decompressor_);
      decompressor_ = nullptr;
    }
    if (memory_ != nullptr) DeleteDC(memory_);
    if (dib_ != nullptr) DeleteObject(dib_);
    memory_ = nullptr;
    dib_ = nullptr;
    AVIStreamRelease(stream_);
    stream_ = nullptr;
    // AVIFileExit is called only if Load called AVIFileInit, so the two stay paired.
    if (initialised_) AVIFileExit();
    initialised_ = false;
  }

  HWND parent_ = nullptr, window_ = nullptr, notify_ = nullptr;
  PAVISTREAM stream_ = nullptr;
  HIC decompressor_ = nullptr;
  bool initialised_ = false;
  std::vector<uint8_t> format_, output_, frame_;
  HDC memory_ = nullptr;
  HBITMAP dib_ = nullptr;
  void* bits_ = nullptr;
  LONG width_ = 0, height_ = 0, frames_ = 0;
  DWORD rate_ = 0, scale_ = 0;
  RECT destination_{};
  bool playing_ = false;
  DWORD start_ = 0;
  LONG position_ = 0;
  // -1 means no frame has been shown yet, so frame 0 is still new.
  LONG shown_ = -1;
};

}  // namespace

// On a failed load, the error is reported, null is returned and the partly loaded device is
// destroyed.
std::unique_ptr<PlatformMciDevice> PlatformMciOpenAviVideo(const std::string& element,
                                                           const std::vector<std::string>& words, HWND,
                                                           MCIERROR& error) {
  auto device = std::make_unique<AviVideoDevice>();
  error = device->Load(element, words);
  if (error != 0) return nullptr;
  return device;
}

// Headless, frames are still decoded and counted but not drawn.
void PlatformAviVideoUseHeadless(bool headless) { g_screen = headless ? &kHeadless : &kGdiScreen; }

int PlatformAviVideoFramesShown() { return g_framesShown.load(); }
