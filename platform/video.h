// Movies: AVIFile (the streams of an AVI file, read frame by frame and sample by sample), the
// installable video decompressors (ICLocate, ICSendMessage, ICDecompress) and the MCI
// "AVIVideo" device that plays a movie in a window (its commands go through mciSendStringA,
// platform/mci.h). Files are read with FFmpeg's AVI demuxer and frames decoded with its decoders;
// nothing here needs a display except the window device's drawing.
//
// AVIFile calls may come from two threads at once (the game thread reads the pictures, the sound
// timer reads the sound track) as long as each stream is used by one thread at a time.
#pragma once

#include "platform/gdi.h"
#include "platform/mci.h"

constexpr DWORD mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
         static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}

// --- AVIFile ---------------------------------------------------------------------------------

constexpr DWORD streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr DWORD streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT MakeAviError(int code) { return static_cast<HRESULT>(0x80044000u + static_cast<unsigned>(code)); }
constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviError(101);
constexpr HRESULT AVIERR_BADFORMAT = MakeAviError(102);
constexpr HRESULT AVIERR_MEMORY = MakeAviError(103);
constexpr HRESULT AVIERR_BADPARAM = MakeAviError(106);
constexpr HRESULT AVIERR_BADSIZE = MakeAviError(107);
constexpr HRESULT AVIERR_FILEREAD = MakeAviError(109);
constexpr HRESULT AVIERR_FILEOPEN = MakeAviError(111);
constexpr HRESULT AVIERR_NODATA = MakeAviError(115);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = MakeAviError(116);

// 140 bytes, as AVIFile lays it out.
struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;  // dwRate / dwScale samples per second
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;  // in samples: frames of a video stream, blocks of a sound stream
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;  // the largest chunk of the stream
  DWORD dwQuality;
  DWORD dwSampleSize;  // 0 for frames of varying size, else bytes per sample
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  CHAR szName[64];
};

struct IAVIStream;
using PAVISTREAM = IAVIStream*;

// Counted: every Init wants an Exit.
void AVIFileInit();
void AVIFileExit();
// Opens stream `index` of the given type (0: the first). The file must be an AVI file whose
// frames are 1 to 16384 pixels a side; chunks that run past the end of a truncated file are left
// out. AVIERR_FILEOPEN for a missing file, AVIERR_BADFORMAT for one that is not such an AVI file,
// AVIERR_NODATA when it has no such stream. Only reading (OF_READ, any share mode) is supported.
HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, LPCSTR file, DWORD type, LONG index, UINT mode, void* handler);
// The stream's format: a BITMAPINFOHEADER (and colour table) for video, a WAVEFORMATEX with its
// extra bytes for sound. A null format asks for the size only; otherwise *size holds the room and
// receives the bytes written.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG* size);
HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size);
// Samples in the stream (0 for a null stream).
LONG AVIStreamLength(PAVISTREAM stream);
// Reads `samples` samples from `start`: one frame of a video stream (whatever the count), whole
// blocks of a sound stream. A null buffer asks for the bytes needed. Reading at or past the end
// gives AVIERR_OK with no bytes; a buffer too small for one sample AVIERR_BUFFERTOOSMALL.
HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, LONG* bytes,
                      LONG* samplesRead);
// Drops a reference; the stream is closed at 0. Returns the references left.
ULONG AVIStreamRelease(PAVISTREAM stream);

// --- Video decompressors -------------------------------------------------------------------

struct HIC__;
using HIC = HIC__*;

constexpr DWORD ICTYPE_VIDEO = mmioFOURCC('v', 'i', 'd', 'c');
constexpr WORD ICMODE_DECOMPRESS = 2;
constexpr WORD ICMODE_FASTDECOMPRESS = 3;

constexpr UINT ICM_USER = 0x4000;
constexpr UINT ICM_DECOMPRESS_GET_FORMAT = ICM_USER + 10;
constexpr UINT ICM_DECOMPRESS_QUERY = ICM_USER + 11;
constexpr UINT ICM_DECOMPRESS_BEGIN = ICM_USER + 12;
constexpr UINT ICM_DECOMPRESS = ICM_USER + 13;
constexpr UINT ICM_DECOMPRESS_END = ICM_USER + 14;
constexpr UINT ICM_DECOMPRESS_GET_PALETTE = ICM_USER + 30;
constexpr UINT ICM_DECOMPRESSEX_BEGIN = ICM_USER + 60;
constexpr UINT ICM_DECOMPRESSEX_QUERY = ICM_USER + 61;
constexpr UINT ICM_DECOMPRESSEX = ICM_USER + 62;
constexpr UINT ICM_DECOMPRESSEX_END = ICM_USER + 63;

constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_DONTDRAW = 1;
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_BADPARAM = -6;
constexpr LRESULT ICERR_BADHANDLE = -8;
constexpr LRESULT ICERR_ERROR = -100;

// The decompressor may skip drawing this frame (a later one will cover it).
constexpr DWORD ICDECOMPRESS_HURRYUP = 0x80000000u;

struct ICDECOMPRESS {
  DWORD dwFlags;
  BITMAPINFOHEADER* lpbiInput;  // biSizeImage: the bytes of this frame
  LPVOID lpInput;
  BITMAPINFOHEADER* lpbiOutput;
  LPVOID lpOutput;
  DWORD ckid;
};

struct ICDECOMPRESSEX {
  DWORD dwFlags;
  BITMAPINFOHEADER* lpbiSrc;  // biSizeImage: the bytes of this frame
  LPVOID lpSrc;
  BITMAPINFOHEADER* lpbiDst;
  LPVOID lpDst;
  int xDst, yDst, dxDst, dyDst;
  int xSrc, ySrc, dxSrc, dySrc;
};

// A decompressor for pictures of `in`'s compression (or the handler's), able to give `out`
// (null: any output); null when none is. Outputs are uncompressed pictures (BI_RGB) of 8 bits
// (3-3-2 colours, the palette from ICM_DECOMPRESS_GET_PALETTE), 16 bits (555), 24 or 32 bits,
// of the input's size, rows bottom to top (a positive height) or top to bottom (negative).
HIC ICLocate(DWORD type, DWORD handler, BITMAPINFOHEADER* in, BITMAPINFOHEADER* out, WORD mode);
// Messages: DECOMPRESS_QUERY, _GET_PALETTE, _BEGIN, _END and DECOMPRESS (ICDECOMPRESS*, size),
// and the EX forms (ICDECOMPRESSEX*, size). An END ends only what the BEGIN of its own form began
// (ICERR_UNSUPPORTED otherwise). ICERR_BADHANDLE for a closed decompressor.
LRESULT ICSendMessage(HIC ic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2);
// ICM_DECOMPRESS with a record made of the arguments. ICERR_OK once the frame is drawn,
// ICERR_DONTDRAW for a frame skipped under ICDECOMPRESS_HURRYUP, below 0 for data that does not
// decode (the output is then left as it was).
LRESULT ICDecompress(HIC ic, DWORD flags, BITMAPINFOHEADER* format, LPVOID data, BITMAPINFOHEADER* outFormat,
                     LPVOID out);
LRESULT ICClose(HIC ic);

// --- The MCI "AVIVideo" device ------------------------------------------------------------

// The row of the MCI device table for ".avi" files. Commands, after the alias:
//   open: "parent HWND" (decimal or 0x, 64 bits) and "style N" are taken; the movie opens stopped
//     at its first frame. Opening the type itself ("open AVIVideo") makes a device without a movie
//     that only closes.
//   "where source" | "where destination": "x y width height".
//   "window handle HWND" | "window handle default": the window it draws into (none by default).
//   "put destination" (the window's client area) | "put destination at x y width height".
//   "play [notify]": from the current frame, on timeGetTime. With notify, MM_MCINOTIFY goes to
//     the callback window when the last frame is due (MCI_NOTIFY_SUCCESSFUL), when a stop or close
//     ends the play (ABORTED) or when another play replaces it (SUPERSEDED).
//   "status mode" ("playing" or "stopped") | "status position" | "status length": in frames.
//   "stop", "close".
// The device decodes and draws the frame that is due whenever it gets a command; frames passed
// over on the way are decoded with hurry-up.
std::unique_ptr<PlatformMciDevice> PlatformMciOpenAviVideo(const std::string& element,
                                                           const std::vector<std::string>& words, HWND callback,
                                                           MCIERROR& error);

// --- Test seams ----------------------------------------------------------------------------

// AVIFileInit calls not yet matched by AVIFileExit.
int PlatformAviFileInitCount();
// Streams open now and decompressors not yet closed: both 0 once every movie is stopped.
int PlatformAviOpenStreams();
int PlatformOpenDecompressors();
// Since the last reset: frames the decompressors drew, frames they skipped under hurry-up, and
// END messages that did not match the BEGIN (plain against EX), which end nothing.
struct PlatformDecompressCounts {
  int drawn = 0;
  int hurried = 0;
  int unmatchedEnds = 0;
};
PlatformDecompressCounts PlatformDecompressCountsRead();
void PlatformDecompressCountsReset();
// Where the "AVIVideo" device's frames go: the window, through GDI (false, the default), or
// nowhere (true): frames are still decoded and counted, for runs without a display.
void PlatformAviVideoUseHeadless(bool headless);
// Frames the "AVIVideo" devices have shown since the program started.
int PlatformAviVideoFramesShown();
