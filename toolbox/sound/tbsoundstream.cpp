// Streamed sound: each playing stream owns a voice and a looping ring of TBSOUND_RING bytes that
// the 50 ms timer refills from the file a little ahead of the play cursor. Compressed files are
// decoded through the compression manager as they stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/sound/tbsoundstream.h"
#include "toolbox/tbfile.h"

namespace {

TBSoundContext& C() { return TBSoundDeviceDirect::Shared; }

constexpr uint32_t kLargestFormatChunk = 1024;

// What the chunk walk of a compressed file finds.
struct CompressedLayout {
  std::vector<uint8_t> format;  // WAVEFORMATEX followed by its extra bytes
  uint32_t dataStart = 0;       // from the start of the file
  uint32_t dataSize = 0;
};

// Reads the format chunk whole and walks the chunks after it to "data".
bool WalkCompressed(const char* name, uint32_t formatSize, CompressedLayout& out) {
  if (formatSize < 16 || formatSize > kLargestFormatChunk) return false;
  TBFile file;
  if (!file.Open(name, "rb")) return false;
  const uint32_t fileSize = file.GetSize();
  uint8_t chunk[kLargestFormatChunk];
  if (file.Seek(20, 0) < 0 || file.Read(chunk, formatSize) != formatSize) return false;
  uint32_t position = 20 + formatSize + (formatSize & 1);
  for (;;) {
    uint8_t header[8];
    if (file.Seek(static_cast<int32_t>(position), 0) < 0 || file.Read(header, 8) != 8) return false;
    position += 8;
    const uint32_t size = TBSoundDword(header + 4);
    if (std::memcmp(header, "data", 4) == 0) {
      out.dataStart = position;
      // A data size past the end of the file is cut to what the file holds.
      out.dataSize = std::min(size, fileSize > position ? fileSize - position : 0);
      break;
    }
    // Chunks are padded to an even size.
    const uint64_t next = static_cast<uint64_t>(position) + size + (size & 1);
    if (next >= fileSize) return false;
    position = static_cast<uint32_t>(next);
  }
  const WORD cbSize = formatSize >= 18 ? std::min<WORD>(TBSoundWord(chunk + 16), static_cast<WORD>(formatSize - 18)) : 0;
  out.format.assign(sizeof(WAVEFORMATEX) + cbSize, 0);
  WAVEFORMATEX f = TBSoundFormat(chunk);
  f.cbSize = cbSize;
  std::memcpy(out.format.data(), &f, sizeof f);
  if (cbSize > 0) std::memcpy(out.format.data() + sizeof f, chunk + 18, cbSize);
  return true;
}

}  // namespace

void TBSoundFreeConverter(TBSoundStreamConverter* converter) {
  if (converter == nullptr) return;
  if (converter->stream != nullptr) acmStreamClose(converter->stream, 0);
  std::free(converter->output);
  std::free(converter);
}

TBSoundStreamConverter* TBSoundMakeConverter(const WAVEFORMATEX* source, const WAVEFORMATEX& pcm, uint32_t sourceBytes,
                                             uint32_t* pcmBytes) {
  if (source->nBlockAlign == 0) return nullptr;
  HACMSTREAM stream = nullptr;
  if (acmStreamOpen(&stream, nullptr, source, &pcm, nullptr, 0, 0, 0) != MMSYSERR_NOERROR) return nullptr;
  auto* converter = static_cast<TBSoundStreamConverter*>(std::calloc(1, sizeof(TBSoundStreamConverter)));
  uint8_t* output = static_cast<uint8_t*>(std::malloc(TBSOUND_CONVERTER_OUTPUT));
  DWORD size = 0;
  if (converter == nullptr || output == nullptr ||
      acmStreamSize(stream, sourceBytes, &size, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) {
    std::free(converter);
    std::free(output);
    acmStreamClose(stream, 0);
    return nullptr;
  }
  converter->output = output;
  converter->stream = stream;
  converter->sourceBlock = source->nBlockAlign;
  converter->header.cbStruct = sizeof(ACMSTREAMHEADER);
  *pcmBytes = size;
  return converter;
}

int TBSoundDeviceDirectStream::Play(int handle, unsigned priority, int flags, int pan, int volumeArgument,
                                    int frequency) {
  TBSoundContext& c = C();
  if (c.timer.load() == 0) return 0;
  Reap();
  handle &= ~TBSOUND_CHANNEL;
  if (handle == static_cast<int>(first) || suspended || !enabled || c.directSound == nullptr) return 0;
  const int attenuation = Attenuation(volumeArgument);
  if (attenuation < -5000) return 0;
  if ((flags & TBSOUND_ONCE) && AnyVoicePlays(handle)) return 0;
  const int index = ChooseVoice(priority, flags);
  if (index < 0) return 0;

  const int entry = StreamEntry(handle);
  if (entry < 0) return 0;
  const char* name = Describe(handle);
  if (name == nullptr) return 0;
  uint8_t* header = TBSound::Instance->ReadWave(name, true);
  if (header == nullptr) return 0;
  char path[300];
  uint32_t offset = 0, fileSize = 0;
  if (!TBLocateFileData(name, path, &offset, &fileSize)) {
    std::free(header);
    return 0;
  }
  WAVEFORMATEX ring = TBSoundFormat(header + 20);
  ring.wFormatTag = WAVE_FORMAT_PCM;
  const WORD tag = TBSoundWord(header + 20);
  uint32_t dataSize = TBSoundDword(header + 40);
  uint32_t dataStart = 44;
  TBSoundStreamConverter* converter = nullptr;
  bool refused = false;
  if (tag != WAVE_FORMAT_PCM) {
    // A compressed file's format chunk is longer and other chunks ("fact") stand before "data":
    // the walk finds where the data starts and how long it is.
    CompressedLayout layout;
    refused = !WalkCompressed(name, TBSoundDword(header + 16), layout);
    if (!refused) {
      const auto* source = reinterpret_cast<const WAVEFORMATEX*>(layout.format.data());
      ring = TBSoundDecodedFormat(*source);
      converter = TBSoundMakeConverter(source, ring, layout.dataSize, &dataSize);
      refused = converter == nullptr;
      dataStart = layout.dataStart;
    }
  } else {
    // PCM data must follow the canonical header at once, and the file must hold it.
    refused = std::memcmp(header + 36, "data", 4) != 0 || dataSize > fileSize - 44;
  }
  std::free(header);
  if (refused) return 0;

  DWORD bufferFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLVOLUME;
  if (FrequencyControl) bufferFlags |= DSBCAPS_CTRLFREQUENCY;
  if (PanControl) bufferFlags |= DSBCAPS_CTRLPAN;
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), bufferFlags, TBSOUND_RING, 0, &ring, GUID{}};
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(c.directSound->CreateSoundBuffer(&desc, &buffer, nullptr))) {
    TBSoundFreeConverter(converter);
    return 0;
  }
  buffer->SetVolume(attenuation);
  buffer->SetPan(MapPan(pan));
  buffer->SetFrequency(static_cast<DWORD>(MapFrequency(frequency)));

  TBSoundSection held;
  TBSoundVoice& v = c.voices[index];
  TBSoundTakeVoice(v);
  FILE* file = PlatformFileOpen(path, "rb");
  if (file == nullptr || std::fseek(file, static_cast<long>(offset + dataStart), SEEK_SET) != 0) {
    if (file != nullptr) std::fclose(file);
    buffer->Release();
    TBSoundFreeConverter(converter);
    TBSoundReleaseVoice(v);
    return 0;
  }
  v.buffer = buffer;
  v.file = file;
  v.converter = converter;
  // A compressed stream does not loop: the loop reads the raw data-size word again.
  v.loopOffset = (flags & TBSOUND_LOOP) && converter == nullptr ? static_cast<int32_t>(std::ftell(file)) - 4 : 0;
  return StartStream(index, entry, handle, priority, dataSize, ring);
}

int TBSoundDeviceDirect::StartStream(int index, int entry, int handle, unsigned priority, uint32_t dataSize,
                                     const WAVEFORMATEX& ring) {
  TBSoundContext& c = C();
  TBSoundVoice& v = c.voices[index];
  v.remaining = static_cast<int32_t>(std::min<uint32_t>(dataSize, 0x7FFFFFFF));
  v.writePosition = 0;
  v.lastPlayCursor = -1;
  v.bytesPerSecond = static_cast<int32_t>(ring.nAvgBytesPerSec);
  v.state = 1;
  v.priority = priority;
  v.sample = static_cast<int16_t>(entry);
  v.silence = ring.wBitsPerSample <= 8 ? 0x80 : 0;
  c.samples[entry].id = static_cast<uint32_t>(handle);
  ++c.samples[entry].references;
  v.busy = 2;
  if (ServiceVoice(index, 2) && SUCCEEDED(v.buffer->Play(0, 0, DSBPLAY_LOOPING))) {
    TBSoundReleaseVoice(v);
    return index | TBSOUND_CHANNEL;
  }
  FreeVoice(v);
  TBSoundReleaseVoice(v);
  AcquireSample(handle, -1);
  return 0;
}

int TBSoundDeviceDirect::StreamEntry(int handle) {
  const int entry = AcquireSample(handle, 0);
  if (entry >= 0) return entry;
  TBSoundSection held;
  for (int i = 0; i < TBSOUND_SAMPLES; ++i)
    if (C().samples[i].id == 0) return i;
  return -1;
}

int TBSoundDeviceDirect::ReadSource(TBSoundVoice& v, uint8_t* destination, int count) {
  return static_cast<int>(std::fread(destination, 1, static_cast<size_t>(count), v.file));
}

void TBSoundDeviceDirect::UnreadSource(TBSoundVoice& v, int count) { std::fseek(v.file, -static_cast<long>(count), SEEK_CUR); }

void TBSoundDeviceDirect::CloseSource(TBSoundVoice& v) {
  if (v.file != nullptr) std::fclose(v.file);
  v.file = nullptr;
  v.movie = nullptr;
}

int TBSoundDeviceDirect::RefillStream(int index) {
  TBSoundContext& c = C();
  TBSoundSection held;
  TBSoundVoice& v = c.voices[index];
  if (v.buffer == nullptr || v.sample < 0) return 0;
  DWORD play = 0;
  v.buffer->GetCurrentPosition(&play, nullptr);
  int wanted;
  if (v.lastPlayCursor < 0) {
    wanted = v.bytesPerSecond / 2;
  } else {
    wanted = static_cast<int>(play) - v.lastPlayCursor;
    if (wanted < 0) wanted += TBSOUND_RING;
  }
  // In 64 bits: a hostile header's rate can make half a second more than an int holds in percent.
  wanted = static_cast<int>(std::min<int64_t>(int64_t{wanted} * refillPercent / 100, TBSOUND_RING));
  v.buffer->GetCurrentPosition(&play, nullptr);
  // The ring is never filled up to the play cursor: a write position on the cursor would make a
  // full ring look empty, and its unheard bytes would be taken for played.
  int room = static_cast<int>(play) - v.writePosition;
  if (room <= 0) room += TBSOUND_RING;
  int amount = std::min(wanted, room - 4);
  if (amount < 4096) return 0;
  amount &= ~3;
  void* region[2] = {nullptr, nullptr};
  DWORD length[2] = {0, 0};
  if (FAILED(v.buffer->Lock(static_cast<DWORD>(v.writePosition), static_cast<DWORD>(amount), &region[0], &length[0],
                            &region[1], &length[1], 0)))
    return 0;
  auto* r0 = static_cast<uint8_t*>(region[0]);
  auto* r1 = static_cast<uint8_t*>(region[1]);
  const int n0 = static_cast<int>(length[0]), n1 = static_cast<int>(length[1]);
  int written = 0;  // over both regions, in ring order
  // Writes up to `count` data bytes at ring-order offset `at` of the lock; returns what came.
  auto readInto = [&](int at, int count) {
    int got = 0;
    while (got < count) {
      const int pos = at + got;
      uint8_t* to = pos < n0 ? r0 + pos : r1 + (pos - n0);
      const int span = pos < n0 ? std::min(count - got, n0 - pos) : count - got;
      const int read = ReadStreamData(v, to, span);
      got += read;
      if (read < span) break;
    }
    return got;
  };
  if (!HasSource(v)) {
    // Draining: silence ahead of what is still to be heard.
    std::memset(r0, v.silence, static_cast<size_t>(n0));
    if (r1 != nullptr) std::memset(r1, v.silence, static_cast<size_t>(n1));
    written = n0 + n1;
  } else if (n0 + n1 <= v.remaining) {
    written = readInto(0, n0 + n1);
  } else {
    // The data ends inside this lock.
    if (v.loopOffset == 0 || v.converter != nullptr) {
      std::memset(r0, v.silence, static_cast<size_t>(n0));
      if (r1 != nullptr) std::memset(r1, v.silence, static_cast<size_t>(n1));
      readInto(0, std::max(v.remaining, 0));
      written = n0 + n1;
    } else {
      // Looping: the data-size word, then the data again, as often as the lock holds it.
      written = readInto(0, std::max(v.remaining, 0));
      while (written < n0 + n1) {
        uint8_t word[4];
        if (std::fseek(v.file, v.loopOffset, SEEK_SET) != 0 || std::fread(word, 1, 4, v.file) != 4) break;
        const int32_t size = static_cast<int32_t>(TBSoundDword(word));
        if (size <= 0) break;
        v.remaining += size;
        const int got = readInto(written, std::min(size, n0 + n1 - written));
        written += got;
        if (got == 0) break;
      }
    }
  }
  const int w0 = std::min(written, n0), w1 = written - w0;
  v.buffer->Unlock(r0, static_cast<DWORD>(w0), w1 > 0 ? r1 : nullptr, static_cast<DWORD>(w1));
  v.writePosition = (v.writePosition + written) % TBSOUND_RING;
  if (!HasSource(v)) {
    int played = static_cast<int>(play) - v.lastPlayCursor;
    if (played < 0) played += TBSOUND_RING;
    v.remaining -= played;
    if (v.remaining <= 0) v.state = 2;
  } else {
    v.remaining -= written;
    if (v.remaining <= 0) {
      CloseSource(v);
      TBSoundFreeConverter(v.converter);
      v.converter = nullptr;
      v.remaining = v.writePosition - static_cast<int>(play);
      if (v.remaining < 0) v.remaining += TBSOUND_RING;
    }
  }
  TBSound::Instance->Notify(static_cast<int>(c.samples[v.sample].id), 0);
  v.lastPlayCursor = static_cast<int>(play);
  return 1;
}

int TBSoundDeviceDirect::ReadStreamData(TBSoundVoice& v, uint8_t* destination, int count) {
  if (v.converter == nullptr) return ReadSource(v, destination, count);
  TBSoundStreamConverter& k = *v.converter;
  TBSoundContext& c = C();
  int done = 0;
  auto silenceRest = [&] {
    std::memset(destination + done, v.silence, static_cast<size_t>(count - done));
    return count;
  };
  // Decoded bytes left from the last block first.
  if (k.pending != nullptr) {
    const int n = std::min(count, k.pendingCount);
    std::memcpy(destination, k.pending, static_cast<size_t>(n));
    done += n;
    k.pendingCount -= n;
    k.pending = k.pendingCount > 0 ? k.pending + n : nullptr;
    if (done == count) return count;
  }
  // Whole blocks decode straight into the destination.
  DWORD source = 0;
  acmStreamSize(k.stream, static_cast<DWORD>(count - done), &source, ACM_STREAMSIZEF_DESTINATION);
  source -= source % k.sourceBlock;
  source = std::min<DWORD>(source, TBSOUND_SCRATCH / k.sourceBlock * k.sourceBlock);
  if (source >= k.sourceBlock) {
    const int read = ReadSource(v, c.scratch, static_cast<int>(source));
    if (read <= 0) return silenceRest();
    ACMSTREAMHEADER& h = k.header;
    h.pbSrc = c.scratch;
    h.cbSrcLength = source;
    h.pbDst = destination + done;
    h.cbDstLength = static_cast<DWORD>(count - done);
    if (acmStreamPrepareHeader(k.stream, &h, 0) != MMSYSERR_NOERROR) return silenceRest();
    h.cbSrcLength = static_cast<DWORD>(read);
    const MMRESULT converted = acmStreamConvert(k.stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    acmStreamUnprepareHeader(k.stream, &h, 0);
    if (converted != MMSYSERR_NOERROR) return silenceRest();
    done += static_cast<int>(h.cbDstLengthUsed);
  }
  // The rest from two more blocks, decoded aside; what does not fit waits for the next call.
  if (done < count) {
    const DWORD two = std::min<DWORD>(2 * k.sourceBlock, TBSOUND_SCRATCH / k.sourceBlock * k.sourceBlock);
    const int read = ReadSource(v, c.scratch, static_cast<int>(two));
    if (read <= 0) return silenceRest();
    ACMSTREAMHEADER& h = k.header;
    h.pbSrc = c.scratch;
    h.cbSrcLength = two;
    h.pbDst = k.output;
    h.cbDstLength = TBSOUND_CONVERTER_OUTPUT;
    if (acmStreamPrepareHeader(k.stream, &h, 0) != MMSYSERR_NOERROR) return silenceRest();
    h.cbSrcLength = static_cast<DWORD>(read);
    const MMRESULT converted = acmStreamConvert(k.stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    acmStreamUnprepareHeader(k.stream, &h, 0);
    if (converted != MMSYSERR_NOERROR) return silenceRest();
    // A block that did not fit is read again next time.
    if (h.cbSrcLengthUsed > 0 && static_cast<DWORD>(read) > h.cbSrcLengthUsed)
      UnreadSource(v, read - static_cast<int>(h.cbSrcLengthUsed));
    const int decoded = static_cast<int>(h.cbDstLengthUsed);
    const int n = std::min(decoded, count - done);
    std::memcpy(destination + done, k.output, static_cast<size_t>(n));
    done += n;
    if (decoded > n) {
      k.pending = k.output + n;
      k.pendingCount = decoded - n;
    }
  }
  if (done < count) return silenceRest();
  return count;
}
