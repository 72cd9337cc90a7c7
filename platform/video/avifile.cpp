// AVIFile over FFmpeg's AVI demuxer. Opening a stream reads the file's headers and its chunk
// list once (from the index, or by walking the file when it has none) and closes the demuxer;
// reads then go straight to the chunks in the file.
#include "platform/video.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/video/ffmpeg_setup.h"

// One open stream: file, format record and info built at open, and the chunk list reads go to;
// lock serializes reads, which share the FILE's position.
struct IAVIStream {
  std::mutex lock;
  std::atomic<ULONG> refs{1};
  FILE* file = nullptr;
  std::vector<uint8_t> format;
  AVISTREAMINFOA info{};
  struct Chunk {
    int64_t data;        // file offset of the chunk's bytes
    uint32_t size;
    // Sum of the sizes of earlier chunks, so chunks are sorted by it and a byte offset finds its
    // chunk by binary search.
    uint64_t firstByte;  // of the stream's bytes, for sound
  };
  std::vector<Chunk> chunks;
  uint32_t sampleSize = 0;  // 0: one chunk per sample (video)
  uint64_t totalBytes = 0;

  ~IAVIStream() {
    if (file != nullptr) std::fclose(file);
  }
};

namespace {

std::atomic<int> g_initCount{0};
std::atomic<int> g_openStreams{0};

constexpr int kMaxFrameSide = 16384;

// Little-endian writers for building BITMAPINFOHEADER and WAVEFORMATEX records whatever the host's
// byte order.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The top byte is widened before its shift by 24 so it cannot overflow int.
uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The demuxer reads through our FILE: the name never reaches FFmpeg's protocols.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(opaque));
  // Zero bytes, at the end or on an error, become AVERROR_EOF so the demuxer stops instead of
  // taking 0.
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  FILE* f = static_cast<FILE*>(opaque);
  // FFmpeg asks for the total size this way; the old position is restored so reading continues
  // there.
  if (whence == AVSEEK_SIZE) {
    const off_t here = ftello(f);
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(f);
    fseeko(f, here, SEEK_SET);
    return size;
  }
  // AVSEEK_FORCE is masked off, leaving a plain SEEK_SET, SEEK_CUR or SEEK_END for fseeko.
  if (fseeko(f, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return -1;
  return ftello(f);
}

// Frees the format and IO contexts on every return from the open call; the buffer is freed through
// io->buffer, as FFmpeg may replace the first one.
struct Demuxer {
  const FFmpeg& ff;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  explicit Demuxer(const FFmpeg& opened) : ff(opened) {}
  ~Demuxer() {
    ff.avformat_close_input(&format);
    if (io != nullptr) ff.av_freep(&io->buffer);
    ff.avio_context_free(&io);
  }
};

int64_t FileSize(FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(f);
  std::rewind(f);
  return size;
}

// The stream's chunks in order. The demuxer's index points at each chunk's header; a chunk whose
// header does not match its entry, or that runs past the end of the file, ends the list.
void CollectChunks(const FFmpeg& ff, IAVIStream& s, AVFormatContext* format, AVStream* stream, int64_t fileSize) {
  // Reading every packet is relied on here to fill the index entries counted next.
  if (ff.avformat_index_get_entries_count(stream) == 0) {  // no index in the file: walk it
    AVPacket* packet = ff.av_packet_alloc();
    while (packet != nullptr && ff.av_read_frame(format, packet) >= 0) ff.av_packet_unref(packet);
    ff.av_packet_free(&packet);
  }
  const int count = ff.avformat_index_get_entries_count(stream);
  uint64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = ff.avformat_index_get_entry(stream, i);
    // pos is the chunk header, 4 bytes of id and 4 of size before the data: pos 1000 and size 500
    // need a file of at least 1508 bytes.
    if (e == nullptr || e->pos < 0 || e->size < 0 || e->pos + 8 + static_cast<int64_t>(e->size) > fileSize) break;
    uint8_t header[8];
    // The size in the file must equal the index's, else the entry points somewhere else and the
    // list ends.
    if (fseeko(s.file, static_cast<off_t>(e->pos), SEEK_SET) != 0 || std::fread(header, 1, 8, s.file) != 8 ||
        GetU32(header + 4) != static_cast<uint32_t>(e->size))
      break;
    s.chunks.push_back({e->pos + 8, static_cast<uint32_t>(e->size), bytes});
    // bytes becomes the next chunk's firstByte: chunks of 100 and 60 bytes get 0 and 100, total
    // 160.
    bytes += static_cast<uint32_t>(e->size);
  }
  s.totalBytes = bytes;
}

// Builds a 40-byte BITMAPINFOHEADER plus the codec's extra bytes, and the stream info; false for
// sides outside 1 to 16384 or a time base that is not positive.
bool DescribeVideo(IAVIStream& s, const AVStream* stream) {
  const AVCodecParameters* p = stream->codecpar;
  if (p->width < 1 || p->height < 1 || p->width > kMaxFrameSide || p->height > kMaxFrameSide) return false;
  if (stream->time_base.num <= 0 || stream->time_base.den <= 0) return false;
  uint32_t largest = 0;
  for (const auto& c : s.chunks) largest = std::max(largest, c.size);
  const int bits = p->bits_per_coded_sample > 0 ? p->bits_per_coded_sample : 24;
  // Tag 0 is uncompressed RGB, whose image size is computed; other pictures report their largest
  // chunk.
  const bool raw = p->codec_tag == 0;
  // Rows pad to 4 bytes: 101 pixels at 24 bits is 303 bytes, rounded up to 304.
  const uint32_t stride = (static_cast<uint32_t>(p->width) * bits / 8 + 3) & ~3u;
  // The demuxer marks bottom-up raw pictures with an extra "BottomUp": not part of the format.
  const bool marker = p->extradata_size == 9 && std::memcmp(p->extradata, "BottomUp", 9) == 0;
  // At most 1024 bytes, the size of a 256-entry colour table.
  const int extra = marker ? 0 : std::clamp(p->extradata_size, 0, 1024);
  // Fields in order: size, width, height, planes, bit count, compression, image size, two
  // resolutions, colours used, colours important.
  PutU32(s.format, 40);
  PutU32(s.format, static_cast<uint32_t>(p->width));
  PutU32(s.format, static_cast<uint32_t>(p->height));
  PutU16(s.format, 1);
  PutU16(s.format, static_cast<uint32_t>(bits));
  PutU32(s.format, p->codec_tag);
  PutU32(s.format, raw ? stride * static_cast<uint32_t>(p->height) : largest);
  PutU32(s.format, 0);
  PutU32(s.format, 0);
  // extra / 4 counts RGBQUAD entries: 1024 bytes give 256.
  PutU32(s.format, bits <= 8 ? static_cast<uint32_t>(extra / 4) : 0);  // colours in the table
  PutU32(s.format, 0);
  if (extra > 0) s.format.insert(s.format.end(), p->extradata, p->extradata + extra);

  AVISTREAMINFOA& i = s.info;
  i.fccType = streamtypeVIDEO;
  i.fccHandler = p->codec_tag;
  // One frame a tick: a time base of 1/15 gives dwScale 1 and dwRate 15, 15 frames a second.
  i.dwScale = static_cast<DWORD>(stream->time_base.num);
  i.dwRate = static_cast<DWORD>(stream->time_base.den);
  i.dwLength = static_cast<DWORD>(s.chunks.size());
  i.dwSuggestedBufferSize = largest;
  i.dwQuality = 0xFFFFFFFFu;
  i.rcFrame = RECT{0, 0, p->width, p->height};
  s.sampleSize = 0;
  return true;
}

// Builds a WAVEFORMATEX with its extra bytes and the stream info, counting samples in blocks of
// block_align bytes; false when block size, channels or sample rate do not fit.
bool DescribeAudio(IAVIStream& s, const AVStream* stream) {
  const AVCodecParameters* p = stream->codecpar;
  const int channels = p->ch_layout.nb_channels;
  if (p->block_align <= 0 || p->block_align > 65535 || channels < 1 || channels > 65535 || p->sample_rate <= 0)
    return false;
  const uint32_t block = static_cast<uint32_t>(p->block_align);
  // From the bit rate when known, else rate times block: 22050 Hz with 4-byte blocks gives 88200.
  const int64_t perSecond = p->bit_rate > 0 ? p->bit_rate / 8 : int64_t{p->sample_rate} * block;
  const int extra = std::clamp(p->extradata_size, 0, 65535);
  PutU16(s.format, p->codec_tag);
  PutU16(s.format, static_cast<uint32_t>(channels));
  PutU32(s.format, static_cast<uint32_t>(p->sample_rate));
  PutU32(s.format, static_cast<uint32_t>(std::min<int64_t>(perSecond, std::numeric_limits<uint32_t>::max())));
  PutU16(s.format, block);
  PutU16(s.format, static_cast<uint32_t>(std::max(p->bits_per_coded_sample, 0)));
  PutU16(s.format, static_cast<uint32_t>(extra));
  if (extra > 0) s.format.insert(s.format.end(), p->extradata, p->extradata + extra);

  AVISTREAMINFOA& i = s.info;
  i.fccType = streamtypeAUDIO;
  // dwRate / dwScale is then blocks a second: 88200 / 4 = 22050.
  i.dwScale = block;
  i.dwRate = static_cast<DWORD>(std::min<int64_t>(perSecond, std::numeric_limits<uint32_t>::max()));
  // Whole blocks only: 1001 bytes in 4-byte blocks gives 250.
  i.dwLength = static_cast<DWORD>(std::min<uint64_t>(s.totalBytes / block, std::numeric_limits<LONG>::max()));
  i.dwSampleSize = block;
  i.dwQuality = 0xFFFFFFFFu;
  uint32_t largest = 0;
  for (const auto& c : s.chunks) largest = std::max(largest, c.size);
  i.dwSuggestedBufferSize = largest;
  s.sampleSize = block;
  return true;
}

// True only when all n bytes arrive; it moves the shared file position.
bool ReadAt(FILE* f, int64_t at, void* to, size_t n) {
  return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(to, 1, n, f) == n;
}

}  // namespace

void AVIFileInit() { ++g_initCount; }

// Decrements but never below 0, retrying when another thread changed the count in between.
void AVIFileExit() {
  int n = g_initCount.load();
  while (n > 0 && !g_initCount.compare_exchange_weak(n, n - 1)) {
  }
}

HRESULT AVIStreamOpenFromFileA(PAVISTREAM* out, LPCSTR name, DWORD type, LONG index, UINT mode, void*) {
  if (out == nullptr) return AVIERR_BADPARAM;
  *out = nullptr;
  // Only the access bits must be read-only; share bits such as OF_SHARE_DENY_WRITE are ignored.
  if (name == nullptr || index < 0 || (mode & 0x3) != OF_READ) return AVIERR_BADPARAM;
  const AVMediaType wanted = type == streamtypeVIDEO ? AVMEDIA_TYPE_VIDEO
                             : type == streamtypeAUDIO ? AVMEDIA_TYPE_AUDIO
                                                       : AVMEDIA_TYPE_UNKNOWN;
  if (wanted == AVMEDIA_TYPE_UNKNOWN) return AVIERR_NODATA;
  // Without FFmpeg no file can be read: the stream fails as a file that cannot be opened.
  const FFmpeg* ff = PlatformSetUpFFmpeg();
  if (ff == nullptr) return AVIERR_FILEOPEN;

  // Owned by unique_ptr until success, so each early return closes the file through the
  // destructor.
  auto s = std::make_unique<IAVIStream>();
  s->file = PlatformFileOpen(name, "rb");
  if (s->file == nullptr) return AVIERR_FILEOPEN;
  const int64_t fileSize = FileSize(s->file);
  if (fileSize < 12) return AVIERR_BADFORMAT;

  Demuxer d(*ff);
  constexpr int kIoBuffer = 32768;
  auto* buffer = static_cast<uint8_t*>(ff->av_malloc(kIoBuffer));
  if (buffer == nullptr) return AVIERR_MEMORY;
  // Read-only IO through the stream's own FILE, using ReadPacket and Seek.
  d.io = ff->avio_alloc_context(buffer, kIoBuffer, 0, s->file, ReadPacket, nullptr, Seek);
  if (d.io == nullptr) {
    ff->av_free(buffer);
    return AVIERR_MEMORY;
  }
  d.format = ff->avformat_alloc_context();
  if (d.format == nullptr) return AVIERR_MEMORY;
  d.format->pb = d.io;
  // Custom IO means closing the input leaves the IO context to the Demuxer.
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Only the AVI demuxer, whatever the bytes look like: anything else is not an AVI file.
  if (ff->avformat_open_input(&d.format, nullptr, ff->av_find_input_format("avi"), nullptr) < 0) return AVIERR_BADFORMAT;

  AVStream* stream = nullptr;
  LONG seen = 0;
  // index counts only streams of the wanted type: index 1 for video is the second video stream,
  // whatever sound streams lie between.
  for (unsigned i = 0; i < d.format->nb_streams && stream == nullptr; ++i)
    if (d.format->streams[i]->codecpar->codec_type == wanted && seen++ == index) stream = d.format->streams[i];
  if (stream == nullptr) return AVIERR_NODATA;
  for (unsigned i = 0; i < d.format->nb_streams; ++i)  // the walk of an unindexed file keeps only ours
    if (d.format->streams[i] != stream) d.format->streams[i]->discard = AVDISCARD_ALL;

  CollectChunks(*ff, *s, d.format, stream, fileSize);
  const bool described = wanted == AVMEDIA_TYPE_VIDEO ? DescribeVideo(*s, stream) : DescribeAudio(*s, stream);
  if (!described) return AVIERR_BADFORMAT;
  ++g_openStreams;
  *out = s.release();
  return AVIERR_OK;
}

HRESULT AVIStreamReadFormat(PAVISTREAM s, LONG, LPVOID format, LONG* size) {
  if (s == nullptr || size == nullptr) return AVIERR_BADPARAM;
  const LONG have = static_cast<LONG>(s->format.size());
  if (format == nullptr) {
    *size = have;
    return AVIERR_OK;
  }
  if (*size < 0) return AVIERR_BADPARAM;
  const LONG n = std::min(*size, have);
  std::memcpy(format, s->format.data(), static_cast<size_t>(n));
  *size = n;  // a short buffer takes what fits, as callers read only the header this way
  return AVIERR_OK;
}

HRESULT AVIStreamInfoA(PAVISTREAM s, AVISTREAMINFOA* info, LONG size) {
  if (s == nullptr || info == nullptr || size < 0) return AVIERR_BADPARAM;
  // Copies at most the full record; a smaller size gets only the leading fields.
  std::memcpy(info, &s->info, std::min(static_cast<size_t>(size), sizeof(AVISTREAMINFOA)));
  return AVIERR_OK;
}

LONG AVIStreamLength(PAVISTREAM s) { return s != nullptr ? static_cast<LONG>(s->info.dwLength) : 0; }

// Bad arguments and reads at or past the end still write 0 to bytes and samplesRead; the lock
// covers only the lookups and file reads.
HRESULT AVIStreamRead(PAVISTREAM s, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, LONG* bytes,
                      LONG* samplesRead) {
  LONG gotBytes = 0, gotSamples = 0;
  HRESULT result = AVIERR_OK;
  if (s == nullptr || start < 0 || (buffer != nullptr && bufferSize < 0)) {
    result = AVIERR_BADPARAM;
  } else if (start < static_cast<LONG>(s->info.dwLength)) {
    std::lock_guard<std::mutex> held(s->lock);
    // start indexes a chunk directly and samples is ignored; a null buffer only reports the
    // chunk's size.
    if (s->sampleSize == 0) {  // a frame
      const IAVIStream::Chunk& c = s->chunks[static_cast<size_t>(start)];
      if (buffer != nullptr && static_cast<uint64_t>(bufferSize) < c.size) {
        result = AVIERR_BUFFERTOOSMALL;
      } else if (buffer != nullptr && !ReadAt(s->file, c.data, buffer, c.size)) {
        result = AVIERR_FILEREAD;
      } else {
        gotBytes = static_cast<LONG>(c.size);
        gotSamples = 1;
      }
    } else {  // whole blocks of sound, across chunks
      const uint64_t block = s->sampleSize;
      // Narrowed by what remains, by samples (negative: all the rest) and by whole blocks fitting
      // the buffer: 10 left, samples 8, 4-byte blocks and 30 bytes give 7.
      int64_t want = static_cast<int64_t>(s->info.dwLength) - start;
      if (samples >= 0) want = std::min<int64_t>(want, samples);
      if (buffer != nullptr) want = std::min<int64_t>(want, bufferSize / static_cast<int64_t>(block));
      // Room for no block is an error, unless samples is 0 and nothing was asked.
      if (buffer != nullptr && want == 0 && samples != 0) result = AVIERR_BUFFERTOOSMALL;
      uint64_t at = static_cast<uint64_t>(start) * block;
      const uint64_t end = at + static_cast<uint64_t>(std::max<int64_t>(want, 0)) * block;
      if (buffer != nullptr && at < end) {
        // The chunk before the first one starting past at holds it: firstBytes 0, 100, 160 with at
        // 120 give the second.
        auto chunk = std::upper_bound(s->chunks.begin(), s->chunks.end(), at,
                                      [](uint64_t v, const IAVIStream::Chunk& c) { return v < c.firstByte; }) - 1;
        auto* to = static_cast<uint8_t*>(buffer);
        for (uint64_t pos = at; pos < end; ++chunk) {
          const uint64_t inChunk = pos - chunk->firstByte;
          // Copies to the chunk's end or the request's end, whichever comes first, then moves on.
          const uint64_t n = std::min<uint64_t>(chunk->size - inChunk, end - pos);
          if (!ReadAt(s->file, chunk->data + static_cast<int64_t>(inChunk), to + (pos - at), n)) {
            result = AVIERR_FILEREAD;
            break;
          }
          pos += n;
        }
      }
      // After a failed read nothing counts as read, even chunks already copied.
      if (result == AVIERR_OK) {
        gotSamples = static_cast<LONG>(std::max<int64_t>(want, 0));
        gotBytes = static_cast<LONG>(static_cast<uint64_t>(gotSamples) * block);
      }
    }
  }
  if (bytes != nullptr) *bytes = gotBytes;
  if (samplesRead != nullptr) *samplesRead = gotSamples;
  return result;
}

ULONG AVIStreamRelease(PAVISTREAM s) {
  if (s == nullptr) return 0;
  // An atomic decrement, so only one release sees 0 and deletes.
  const ULONG left = --s->refs;
  if (left == 0) {
    delete s;
    --g_openStreams;
  }
  return left;
}

int PlatformAviFileInitCount() { return g_initCount.load(); }
int PlatformAviOpenStreams() { return g_openStreams.load(); }
