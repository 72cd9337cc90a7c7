// The Audio Compression Manager over FFmpeg's decoders: one decoder per stream, fed whole
// blocks of the source format, its samples written as 8- or 16-bit interleaved PCM.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/sound.h"
#include "platform/video/ffmpeg_setup.h"

// One open conversion, handed to callers as the HACMSTREAM. acmStreamOpen fills it and
// acmStreamConvert reuses its decoder, packet, frame and block for every block.
struct PlatformAcmStream {
  const FFmpeg* ff = nullptr;
  WAVEFORMATEX source{};
  WAVEFORMATEX destination{};
  DWORD framesPerBlock = 0;  // output frames of one whole source block
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::vector<uint8_t> block;  // one source block with the decoder's padding

  // ff is set before the three allocations in acmStreamOpen, so a stream deleted after any failed
  // step frees exactly what was allocated. The FFmpeg free calls accept null members, and
  // avcodec_free_context also frees the extradata copied in at open.
  ~PlatformAcmStream() {
    if (ff == nullptr) return;
    ff->avcodec_free_context(&decoder);
    ff->av_packet_free(&packet);
    ff->av_frame_free(&frame);
  }
};

namespace {

// Maps a source format tag to its FFmpeg decoder and to the bits per coded sample the decoder is
// told.
struct Codec {
  WORD tag;
  AVCodecID id;
  int codedBits;
};

constexpr Codec kCodecs[] = {
    {WAVE_FORMAT_IMA_ADPCM, AV_CODEC_ID_ADPCM_IMA_WAV, 4},
    {WAVE_FORMAT_ADPCM, AV_CODEC_ID_ADPCM_MS, 4},
    {WAVE_FORMAT_ALAW, AV_CODEC_ID_PCM_ALAW, 8},
    {WAVE_FORMAT_MULAW, AV_CODEC_ID_PCM_MULAW, 8},
};

// Reads the index-th little-endian 16-bit word of the bytes that follow WAVEFORMATEX; callers
// check cbSize first.
WORD ExtraWord(LPCWAVEFORMATEX format, int index) {
  const auto* extra = reinterpret_cast<const uint8_t*>(format) + sizeof(WAVEFORMATEX);
  return static_cast<WORD>(extra[2 * index] | (extra[2 * index + 1] << 8));
}

// Output frames of one whole block, 0 when the format cannot hold one.
DWORD FramesPerBlock(LPCWAVEFORMATEX f) {
  const DWORD channels = f->nChannels, align = f->nBlockAlign;
  switch (f->wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM:
      // A 4-byte header per channel, then 4-bit samples in 4-byte groups per channel.
      if (align <= 4 * channels) return 0;
      // A nonzero frame count declared in the extra bytes is used only if the block can hold that
      // many frames; otherwise the format is refused with 0.
      if (f->cbSize >= 2 && ExtraWord(f, 0) != 0) {
        const DWORD declared = ExtraWord(f, 0);
        return declared <= (align - 4 * channels) * 2 / channels + 1 ? declared : 0;
      }
      // Each 4-byte group per channel holds 8 samples and each header holds one more: a mono
      // 256-byte block gives (256 - 4) * 8 / 4 + 1 = 505 frames, and a stereo 512-byte block also
      // gives 505.
      return (align - 4 * channels) * 8 / (4 * channels) + 1;
    case WAVE_FORMAT_ADPCM:
      // A 7-byte header per channel, then 4-bit samples.
      if (align <= 7 * channels) return 0;
      if (f->cbSize >= 2 && ExtraWord(f, 0) != 0) {
        const DWORD declared = ExtraWord(f, 0);
        return declared <= (align - 7 * channels) * 2 / channels + 2 ? declared : 0;
      }
      // Two samples per byte follow the headers, plus the two samples each header carries: a mono
      // 256-byte block gives (256 - 7) * 2 + 2 = 500 frames.
      return (align - 7 * channels) * 2 / channels + 2;
    default:
      // A-law and mu-law take one byte per sample, so a block is one frame exactly when
      // nBlockAlign equals the channel count.
      return align == channels ? 1 : 0;
  }
}

// Interleaves the frame's first `frames` samples into out in the destination's PCM.
bool WriteSamples(const AVFrame* frame, int frames, const WAVEFORMATEX& to, uint8_t* out) {
  const int channels = to.nChannels;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  // Only 16-bit signed decoder output is handled, packed or planar; any other decoded format makes
  // the call fail and the caller report an error.
  const bool planar = format == AV_SAMPLE_FMT_S16P;
  if (format != AV_SAMPLE_FMT_S16 && !planar) return false;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      int16_t v;
      if (planar)
        v = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i];
      else
        v = reinterpret_cast<const int16_t*>(frame->extended_data[0])[i * channels + c];
      // 8-bit PCM is unsigned, so the high byte is offset by 128: -32768 becomes 0, 0 becomes 128
      // and 32767 becomes 255. 16-bit output is written low byte first.
      if (to.wBitsPerSample == 8) {
        *out++ = static_cast<uint8_t>((v >> 8) + 128);
      } else {
        *out++ = static_cast<uint8_t>(v & 0xFF);
        *out++ = static_cast<uint8_t>((v >> 8) & 0xFF);
      }
    }
  }
  return true;
}

}  // namespace

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, LPCWAVEFORMATEX source, LPCWAVEFORMATEX destination,
                       WAVEFILTER* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD fdwOpen) {
  // *stream is cleared only after the pointers are checked, so every later failure leaves the
  // caller a null handle.
  if (stream == nullptr || source == nullptr || destination == nullptr) return MMSYSERR_INVALPARAM;
  *stream = nullptr;
  // Only a plain open is accepted, with the default driver, no filter, no callback and no flags.
  if (driver != nullptr || filter != nullptr || callback != 0 || instance != 0 || fdwOpen != 0)
    return MMSYSERR_INVALFLAG;
  const Codec* codec = nullptr;
  // Tags in kCodecs are distinct, so at most one entry matches.
  for (const Codec& c : kCodecs)
    if (c.tag == source->wFormatTag) codec = &c;
  if (codec == nullptr) return ACMERR_NOTPOSSIBLE;
  const WORD channels = source->nChannels;
  if (channels < 1 || channels > 2 || source->nSamplesPerSec < 100 || source->nSamplesPerSec > 200000)
    return ACMERR_NOTPOSSIBLE;
  // The stream only decodes and never resamples or remixes, so the destination must be PCM with
  // the same channels and rate, and its nBlockAlign must match its bit depth.
  if (destination->wFormatTag != WAVE_FORMAT_PCM || destination->nChannels != channels ||
      destination->nSamplesPerSec != source->nSamplesPerSec ||
      (destination->wBitsPerSample != 8 && destination->wBitsPerSample != 16) ||
      destination->nBlockAlign != channels * destination->wBitsPerSample / 8)
    return ACMERR_NOTPOSSIBLE;
  // Checked before FFmpeg is set up, so a malformed block size fails without touching FFmpeg.
  const DWORD framesPerBlock = FramesPerBlock(source);
  if (framesPerBlock == 0) return ACMERR_NOTPOSSIBLE;
  // Without FFmpeg no compressed format converts.
  const FFmpeg* ff = PlatformSetUpFFmpeg();
  if (ff == nullptr) return ACMERR_NOTPOSSIBLE;
  const AVCodec* decoder = ff->avcodec_find_decoder(codec->id);
  if (decoder == nullptr) return ACMERR_NOTPOSSIBLE;

  auto* s = new (std::nothrow) PlatformAcmStream;
  if (s == nullptr) return MMSYSERR_NOMEM;
  s->source = *source;
  s->destination = *destination;
  s->framesPerBlock = framesPerBlock;
  s->ff = ff;
  s->decoder = ff->avcodec_alloc_context3(decoder);
  s->packet = ff->av_packet_alloc();
  s->frame = ff->av_frame_alloc();
  if (s->decoder == nullptr || s->packet == nullptr || s->frame == nullptr) {
    delete s;
    return MMSYSERR_NOMEM;
  }
  s->decoder->sample_rate = static_cast<int>(source->nSamplesPerSec);
  ff->av_channel_layout_default(&s->decoder->ch_layout, channels);
  s->decoder->block_align = source->nBlockAlign;
  s->decoder->bits_per_coded_sample = codec->codedBits;
  // The bytes after WAVEFORMATEX go to the decoder as extradata; av_mallocz zeroes the padding
  // FFmpeg requires after it.
  if (source->cbSize > 0) {
    s->decoder->extradata = static_cast<uint8_t*>(ff->av_mallocz(source->cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (s->decoder->extradata == nullptr) {
      delete s;
      return MMSYSERR_NOMEM;
    }
    std::memcpy(s->decoder->extradata, reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX),
                source->cbSize);
    s->decoder->extradata_size = source->cbSize;
  }
  // delete frees the context along with the extradata attached above.
  if (ff->avcodec_open2(s->decoder, decoder, nullptr) < 0) {
    delete s;
    return ACMERR_NOTPOSSIBLE;
  }
  // The block buffer carries the same zeroed padding, because packets in acmStreamConvert point
  // straight at it.
  s->block.assign(source->nBlockAlign + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  *stream = s;
  return MMSYSERR_NOERROR;
}

// Sizes count whole source blocks only, each worth framesPerBlock destination frames. With
// 256-byte mono IMA blocks (505 frames) and 16-bit mono output, 1000 source bytes give 3 * 1010 =
// 3030 bytes, and 3030 destination bytes map back to 768 source bytes.
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (output == nullptr) return MMSYSERR_INVALPARAM;
  const uint64_t outPerBlock = static_cast<uint64_t>(stream->framesPerBlock) * stream->destination.nBlockAlign;
  if (flags == ACM_STREAMSIZEF_SOURCE) {
    const uint64_t bytes = input / stream->source.nBlockAlign * outPerBlock;
    // The product is computed in 64 bits, so an input too large for a DWORD is refused rather than
    // wrapped.
    if (bytes > 0xFFFFFFFFu) return ACMERR_NOTPOSSIBLE;
    *output = static_cast<DWORD>(bytes);
  } else if (flags == ACM_STREAMSIZEF_DESTINATION) {
    *output = static_cast<DWORD>(input / outPerBlock * stream->source.nBlockAlign);
  } else {
    return MMSYSERR_INVALFLAG;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  // The header must carry both buffers before it can be marked prepared.
  if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER) || flags != 0) return MMSYSERR_INVALPARAM;
  if (header->pbSrc == nullptr || header->pbDst == nullptr) return MMSYSERR_INVALPARAM;
  // Assigning fdwStatus clears any earlier DONE bit, so a reused header starts fresh.
  header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  (void)flags;
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;
  const DWORD align = stream->source.nBlockAlign;
  const DWORD outPerBlock = stream->framesPerBlock * stream->destination.nBlockAlign;
  // Only as many whole blocks as fit both buffers are converted; trailing partial source bytes
  // stay unused, as cbSrcLengthUsed shows.
  const DWORD blocks = std::min(header->cbSrcLength / align, header->cbDstLength / outPerBlock);
  MMRESULT result = MMSYSERR_NOERROR;
  const FFmpeg& ff = *stream->ff;
  for (DWORD b = 0; b < blocks; ++b) {
    // Each block is copied into the padded buffer rather than sent from pbSrc, so reads past the
    // block end land in zeroed memory.
    std::memcpy(stream->block.data(), header->pbSrc + b * align, align);
    stream->packet->data = stream->block.data();
    stream->packet->size = static_cast<int>(align);
    if (ff.avcodec_send_packet(stream->decoder, stream->packet) < 0) {
      result = MMSYSERR_ERROR;
      break;
    }
    DWORD produced = 0;  // bytes of this block
    bool failed = false;
    // Every frame the decoder has ready is drained. room caps writing at the block's outPerBlock
    // bytes, so surplus samples are dropped rather than written into the next block's space.
    while (ff.avcodec_receive_frame(stream->decoder, stream->frame) == 0) {
      const DWORD room = (outPerBlock - produced) / stream->destination.nBlockAlign;
      const int frames = static_cast<int>(std::min<DWORD>(room, static_cast<DWORD>(stream->frame->nb_samples)));
      if (!WriteSamples(stream->frame, frames, stream->destination,
                        header->pbDst + header->cbDstLengthUsed + produced))
        failed = true;
      produced += static_cast<DWORD>(frames) * stream->destination.nBlockAlign;
      ff.av_frame_unref(stream->frame);
    }
    // A failed block counts in neither used length, and the remaining blocks are skipped.
    if (failed) {
      result = MMSYSERR_ERROR;
      break;
    }
    header->cbSrcLengthUsed += align;
    header->cbDstLengthUsed += produced;
  }
  // DONE is set even when an error stopped the loop.
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return result;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || flags != 0) return MMSYSERR_INVALPARAM;
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags) {
  if (stream == nullptr) return MMSYSERR_INVALHANDLE;
  if (flags != 0) return MMSYSERR_INVALFLAG;
  // Deleting runs the stream's destructor, which frees its FFmpeg objects.
  delete stream;
  return MMSYSERR_NOERROR;
}
