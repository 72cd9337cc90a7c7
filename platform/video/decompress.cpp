// Video decompressors over FFmpeg's decoders: the input's compression names the decoder (as
// AVI files name it), and swscale turns the decoded picture into the DIB the caller asked for.
#include "platform/video.h"


#include <atomic>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/video/ffmpeg_setup.h"
#include <vector>

// The state behind an HIC handle. ICLocate creates it and names its codec; Begin opens a decoder
// for one input and output format; Decompress turns one frame into DIB rows; ICClose deletes it.
struct HIC__ {
  const FFmpeg* ff = nullptr;
  AVCodecID codec = AV_CODEC_ID_NONE;
  AVCodecContext* context = nullptr;
  // The frame and packet outlive End and are reused by each call of Decompress.
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> input;  // the frame's bytes with the padding the decoders read past the end
  // Set when every frame of the codec decodes on its own, so hurried frames need not be decoded at
  // all.
  bool intraOnly = false;
  int width = 0, height = 0;   // of the input
  // 8, 16, 24 or 32, taken from the output format at Begin. Decompress lays out its rows by this
  // value.
  int outBits = 0;
  bool outTopDown = false;
  UINT begun = 0;  // the message that began decompression, 0 before

  // Closes the decoder and scaler but keeps the frame and packet. It runs on each Begin, on a
  // matching end message and on destruction.
  void End() {
    ff->avcodec_free_context(&context);
    ff->sws_freeContext(scaler);
    scaler = nullptr;
  }
  ~HIC__() {
    End();
    ff->av_frame_free(&frame);
    ff->av_packet_free(&packet);
  }
};

namespace {

// The largest width or height accepted for either input or output.
constexpr int kMaxDecodedSide = 16384;

std::mutex g_lock;
// Every handle ICLocate returned and ICClose has not yet closed. ICSendMessage answers
// ICERR_BADHANDLE for anything else.
std::set<HIC> g_open;
std::atomic<int> g_drawn{0}, g_hurried{0}, g_unmatchedEnds{0};

bool Live(HIC ic) {
  std::lock_guard<std::mutex> held(g_lock);
  return g_open.count(ic) != 0;
}

// Upper-cases each of the four bytes of a tag, lowest byte first, so a tag spelled "abcd" becomes
// "ABCD". Bytes other than a to z are kept.
DWORD Upper(DWORD tag) {
  DWORD out = 0;
  for (int i = 0; i < 4; ++i) {
    BYTE c = static_cast<BYTE>(tag >> (8 * i));
    if (c >= 'a' && c <= 'z') c = static_cast<BYTE>(c - 'a' + 'A');
    out |= static_cast<DWORD>(c) << (8 * i);
  }
  return out;
}

AVCodecID CodecOf(const FFmpeg& ff, DWORD compression) {
  // Uncompressed DIB formats have no decoder.
  if (compression == BI_RGB || compression == BI_BITFIELDS) return AV_CODEC_ID_NONE;
  const AVCodecTag* const tags[] = {ff.avformat_get_riff_video_tags(), nullptr};
  AVCodecID id = ff.av_codec_get_id(tags, compression);
  // Tags are looked up as given, then again upper-cased. Only an ID FFmpeg has a decoder for is
  // returned.
  if (id == AV_CODEC_ID_NONE) id = ff.av_codec_get_id(tags, Upper(compression));
  return ff.avcodec_find_decoder(id) != nullptr ? id : AV_CODEC_ID_NONE;
}

bool InputFits(const BITMAPINFOHEADER* in) {
  if (in == nullptr || in->biWidth < 1 || in->biWidth > kMaxDecodedSide) return false;
  const LONG h = in->biHeight < 0 ? -in->biHeight : in->biHeight;
  return h >= 1 && h <= kMaxDecodedSide;
}

bool OutputFits(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  // A missing output format passes, so a query may ask about the input alone.
  if (out == nullptr) return true;
  if (out->biCompression != BI_RGB) return false;
  // The output must be uncompressed at one of the four depths OutputFormat knows, with the input's
  // width and height; either may be top-down.
  if (out->biBitCount != 8 && out->biBitCount != 16 && out->biBitCount != 24 && out->biBitCount != 32) return false;
  const LONG ih = in->biHeight < 0 ? -in->biHeight : in->biHeight;
  const LONG oh = out->biHeight < 0 ? -out->biHeight : out->biHeight;
  return out->biWidth == in->biWidth && oh == ih;
}

LRESULT Query(HIC ic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  // A handle answers only for the codec it was located with.
  if (!InputFits(in) || CodecOf(*ic->ff, in->biCompression) != ic->codec || !OutputFits(in, out)) return ICERR_BADFORMAT;
  return ICERR_OK;
}

// 3-3-2 colours: the 8-bit output's palette.
LRESULT GetPalette(const BITMAPINFOHEADER* out) {
  // The caller's buffer must hold 256 entries after the header. Entry index bits are rrrgggbb: 255
  // gives white, and 146 gives red 145, green 145, blue 170.
  if (out == nullptr || out->biBitCount > 8) return ICERR_UNSUPPORTED;
  auto* colours = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(out)) + out->biSize);
  for (int i = 0; i < 256; ++i) {
    colours[i].rgbRed = static_cast<BYTE>(((i >> 5) & 7) * 255 / 7);
    colours[i].rgbGreen = static_cast<BYTE>(((i >> 2) & 7) * 255 / 7);
    colours[i].rgbBlue = static_cast<BYTE>((i & 3) * 255 / 3);
    colours[i].rgbReserved = 0;
  }
  const_cast<BITMAPINFOHEADER*>(out)->biClrUsed = 256;
  return ICERR_OK;
}

LRESULT Begin(HIC ic, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  if (out == nullptr || Query(ic, in, out) != ICERR_OK) return ICERR_BADFORMAT;
  // Ends any earlier session, so a second begin restarts the decoder from nothing.
  ic->End();
  const FFmpeg& ff = *ic->ff;
  const AVCodec* decoder = ff.avcodec_find_decoder(ic->codec);
  ic->context = decoder != nullptr ? ff.avcodec_alloc_context3(decoder) : nullptr;
  if (ic->context == nullptr) return ICERR_MEMORY;
  ic->width = in->biWidth;
  ic->height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
  ic->context->width = ic->width;
  ic->context->height = ic->height;
  ic->context->codec_tag = in->biCompression;
  ic->context->bits_per_coded_sample = in->biBitCount;
  // One thread keeps decoding synchronous: a packet sent gives its frame at once, where the codec
  // allows it.
  ic->context->thread_count = 1;
  if (ff.avcodec_open2(ic->context, decoder, nullptr) < 0) {
    ic->End();
    return ICERR_BADFORMAT;
  }
  const AVCodecDescriptor* about = ff.avcodec_descriptor_get(ic->codec);
  ic->intraOnly = about != nullptr && (about->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  ic->outBits = out->biBitCount;
  ic->outTopDown = out->biHeight < 0;
  return ICERR_OK;
}

// The JPEG-range formats are the plain ones with full-range values.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

// The byte orders match DIB pixels: 16 bits are 5-5-5, and 24 and 32 bits store blue first. Any
// other depth is treated as 32.
AVPixelFormat OutputFormat(int bits) {
  switch (bits) {
    case 8: return AV_PIX_FMT_RGB8;
    case 16: return AV_PIX_FMT_RGB555LE;
    case 24: return AV_PIX_FMT_BGR24;
    default: return AV_PIX_FMT_BGRA;
  }
}

LRESULT Decompress(HIC ic, DWORD flags, const BITMAPINFOHEADER* in, const void* data, void* out) {
  if (ic->context == nullptr) return ICERR_ERROR;  // not begun
  const FFmpeg& ff = *ic->ff;
  if (in == nullptr || data == nullptr || out == nullptr) return ICERR_BADPARAM;
  const bool hurry = (flags & ICDECOMPRESS_HURRYUP) != 0;
  if (in->biSizeImage == 0) return ICERR_DONTDRAW;  // an empty frame repeats the last one
  if (hurry && ic->intraOnly) {  // nothing later depends on this frame: skip it whole
    ++g_hurried;
    return ICERR_DONTDRAW;
  }
  ic->input.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + in->biSizeImage);
  ic->input.resize(in->biSizeImage + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  if (ic->packet == nullptr) ic->packet = ff.av_packet_alloc();
  if (ic->frame == nullptr) ic->frame = ff.av_frame_alloc();
  if (ic->packet == nullptr || ic->frame == nullptr) return ICERR_MEMORY;
  ic->packet->data = ic->input.data();
  ic->packet->size = static_cast<int>(in->biSizeImage);
  // Every packet is offered as a key frame. Order and dependence come from the calls.
  ic->packet->flags = AV_PKT_FLAG_KEY;
  const int sent = ff.avcodec_send_packet(ic->context, ic->packet);
  // The packet does not own input, so it is emptied and does not keep pointing into the buffer
  // between calls.
  ic->packet->data = nullptr;
  ic->packet->size = 0;
  if (sent < 0) return ICERR_ERROR;
  const int got = ff.avcodec_receive_frame(ic->context, ic->frame);
  // The decoder may need more packets before it gives a frame. Nothing is drawn this time.
  if (got == AVERROR(EAGAIN)) return ICERR_DONTDRAW;
  if (got < 0) return ICERR_ERROR;
  // A hurried frame still had to be decoded for the frames after it, but its picture is dropped.
  if (hurry) {
    ff.av_frame_unref(ic->frame);
    ++g_hurried;
    return ICERR_DONTDRAW;
  }
  AVFrame* f = ic->frame;
  if (f->width != ic->width || f->height != ic->height) {  // a frame of another size than the format says
    ff.av_frame_unref(f);
    return ICERR_ERROR;
  }
  bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat from = PlainFormat(static_cast<AVPixelFormat>(f->format), fullRange);
  // Input and output sizes are equal and point sampling is used, so the scaler only converts the
  // pixel format. The cached context is reused while these stay the same.
  ic->scaler = ff.sws_getCachedContext(ic->scaler, f->width, f->height, from, ic->width, ic->height,
                                    OutputFormat(ic->outBits), SWS_POINT, nullptr, nullptr, nullptr);
  if (ic->scaler == nullptr) {
    ff.av_frame_unref(f);
    return ICERR_ERROR;
  }
  const int* coefficients = ff.sws_getCoefficients(f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  // The source range follows the frame, the output is full range, and brightness 0 with contrast
  // and saturation 1<<16 (1.0 in 16.16 fixed point) leaves the picture unchanged.
  ff.sws_setColorspaceDetails(ic->scaler, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
  // DIB rows are padded to 4 bytes. A width of 321 at 24 bits gives 963 bytes, rounded up to 964.
  const int stride = (ic->width * ic->outBits / 8 + 3) & ~3;
  uint8_t* rows[4] = {static_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  if (!ic->outTopDown) {  // the bottom row first in memory
    // For 240 rows, writing starts 239 strides in and walks backwards.
    rows[0] += static_cast<ptrdiff_t>(stride) * (ic->height - 1);
    strides[0] = -stride;
  }
  ff.sws_scale(ic->scaler, f->data, f->linesize, 0, f->height, rows, strides);
  ff.av_frame_unref(f);
  ++g_drawn;
  return ICERR_OK;
}

}  // namespace

HIC ICLocate(DWORD type, DWORD handler, BITMAPINFOHEADER* in, BITMAPINFOHEADER* out, WORD mode) {
  if (type != ICTYPE_VIDEO || (mode != ICMODE_DECOMPRESS && mode != ICMODE_FASTDECOMPRESS) || !InputFits(in))
    return nullptr;
  // Without FFmpeg there is no decompressor for any format.
  const FFmpeg* ff = PlatformSetUpFFmpeg();
  if (ff == nullptr) return nullptr;
  AVCodecID codec = CodecOf(*ff, in->biCompression);
  // When the input's compression has no decoder, the stream's handler code is tried. Uncompressed
  // input never gets a decoder.
  if (codec == AV_CODEC_ID_NONE && in->biCompression != BI_RGB) codec = CodecOf(*ff, handler);
  if (codec == AV_CODEC_ID_NONE || !OutputFits(in, out)) return nullptr;
  auto* ic = new HIC__;
  ic->ff = ff;
  ic->codec = codec;
  std::lock_guard<std::mutex> held(g_lock);
  // Registered under the lock so that Live on another thread sees the handle only once it is
  // complete.
  g_open.insert(ic);
  return ic;
}

LRESULT ICSendMessage(HIC ic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) {
  if (!Live(ic)) return ICERR_BADHANDLE;
  switch (msg) {
    case ICM_DECOMPRESS_QUERY:
      return Query(ic, reinterpret_cast<BITMAPINFOHEADER*>(dw1), reinterpret_cast<BITMAPINFOHEADER*>(dw2));
    case ICM_DECOMPRESS_GET_PALETTE:
      // A palette is given only for formats this handle would accept.
      if (Query(ic, reinterpret_cast<BITMAPINFOHEADER*>(dw1), reinterpret_cast<BITMAPINFOHEADER*>(dw2)) != ICERR_OK)
        return ICERR_BADFORMAT;
      return GetPalette(reinterpret_cast<BITMAPINFOHEADER*>(dw2));
    case ICM_DECOMPRESS_BEGIN: {
      const LRESULT r = Begin(ic, reinterpret_cast<BITMAPINFOHEADER*>(dw1), reinterpret_cast<BITMAPINFOHEADER*>(dw2));
      // Records which of the two begin messages succeeded, so only its own end message can end it.
      // A failed begin clears this.
      ic->begun = r == ICERR_OK ? msg : 0;
      return r;
    }
    case ICM_DECOMPRESS: {
      const auto* d = reinterpret_cast<const ICDECOMPRESS*>(dw1);
      if (d == nullptr || dw2 < sizeof(ICDECOMPRESS)) return ICERR_BADPARAM;
      return Decompress(ic, d->dwFlags, d->lpbiInput, d->lpInput, d->lpOutput);
    }
    case ICM_DECOMPRESSEX_QUERY:
    case ICM_DECOMPRESSEX_BEGIN: {
      const auto* d = reinterpret_cast<const ICDECOMPRESSEX*>(dw1);
      if (d == nullptr || dw2 < sizeof(ICDECOMPRESSEX)) return ICERR_BADPARAM;
      // Only the whole picture, unscaled.
      if (d->lpbiSrc == nullptr || d->xSrc != 0 || d->ySrc != 0 || d->xDst != 0 || d->yDst != 0 ||
          d->dxSrc != d->lpbiSrc->biWidth || d->dxDst != d->dxSrc || d->dySrc != d->dyDst)
        return ICERR_BADFORMAT;
      if (msg == ICM_DECOMPRESSEX_QUERY) return Query(ic, d->lpbiSrc, d->lpbiDst);
      const LRESULT r = Begin(ic, d->lpbiSrc, d->lpbiDst);
      ic->begun = r == ICERR_OK ? msg : 0;
      return r;
    }
    case ICM_DECOMPRESSEX: {
      const auto* d = reinterpret_cast<const ICDECOMPRESSEX*>(dw1);
      if (d == nullptr || dw2 < sizeof(ICDECOMPRESSEX)) return ICERR_BADPARAM;
      return Decompress(ic, d->dwFlags, d->lpbiSrc, d->lpSrc, d->lpDst);
    }
    case ICM_DECOMPRESS_END:
    case ICM_DECOMPRESSEX_END:
      // Only the end that matches the begin ends it.
      if (ic->begun != (msg == ICM_DECOMPRESS_END ? ICM_DECOMPRESS_BEGIN : ICM_DECOMPRESSEX_BEGIN)) {
        // The mismatch is counted and the session goes on.
        ++g_unmatchedEnds;
        return ICERR_UNSUPPORTED;
      }
      ic->End();
      ic->begun = 0;
      return ICERR_OK;
    default:
      return ICERR_UNSUPPORTED;
  }
}

LRESULT ICDecompress(HIC ic, DWORD flags, BITMAPINFOHEADER* format, LPVOID data, BITMAPINFOHEADER* outFormat,
                     LPVOID out) {
  // Decompress takes the output layout from Begin, so outFormat only rides along in the message.
  ICDECOMPRESS d{flags, format, data, outFormat, out, 0};
  return ICSendMessage(ic, ICM_DECOMPRESS, reinterpret_cast<DWORD_PTR>(&d), sizeof d);
}

LRESULT ICClose(HIC ic) {
  {
    std::lock_guard<std::mutex> held(g_lock);
    // Removing the handle from the set first means ICClose on an unknown or already closed handle
    // fails without touching it.
    if (g_open.erase(ic) == 0) return ICERR_BADHANDLE;
  }
  delete ic;
  return ICERR_OK;
}

// Counts handles that are open.
int PlatformOpenDecompressors() {
  std::lock_guard<std::mutex> held(g_lock);
  return static_cast<int>(g_open.size());
}

// Counts since the last reset: frames drawn, frames skipped or dropped for hurry-up, and end
// messages that did not match their begin.
PlatformDecompressCounts PlatformDecompressCountsRead() {
  return {g_drawn.load(), g_hurried.load(), g_unmatchedEnds.load()};
}

void PlatformDecompressCountsReset() {
  g_drawn = 0;
  g_hurried = 0;
  g_unmatchedEnds = 0;
}
