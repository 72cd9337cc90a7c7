// Movies. TBVideo is the base of every movie player and keeps the live ones in one list, so that
// all of them can be stopped together. TBWinXAVIWindow lets the platform's MCI "AVIVideo" device
// draw a movie into a child window; TBWinXAVIBuffer decodes a movie itself, frame by frame, into
// a pixel surface. Callers call Update once a frame while IsPlaying holds, or Stop.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video.h"
#include "toolbox/tbarray.h"

class TBBuffer;
class TBWindow;
class TBWinXWindow;

class TBVideo {
 public:
  // Joins the list of live movies.
  TBVideo();
  // Leaves the list.
  virtual ~TBVideo();
  TBVideo(const TBVideo&) = delete;
  TBVideo& operator=(const TBVideo&) = delete;

  virtual void Update() {}
  virtual bool IsPlaying() { return false; }
  // Leaves the list (at the first entry that holds it).
  virtual void Stop();

  // Bit 0 of the last argument of both: centre the movie in the parent or the target.
  static TBVideo* CreateWindowVideo(TBWindow* parent, const char* name, int x, int y, int width, int height,
                                    uint32_t style);
  static TBVideo* CreateBufferVideo(TBBuffer* target, const char* name, int x, int y, int width, int height,
                                    uint32_t flags);
  // Stops every live movie, the last one first. The main loop's end calls it.
  static void StopAll();
  static TBArray<TBVideo*>& List();
};

// A movie played by the MCI "AVIVideo" device in a child window of `parent`.
class TBWinXAVIWindow : public TBVideo {
 public:
  // style: window style bits; its low 8 bits are Toolbox flags (bit 0: centre in the parent).
  // A zero width or height keeps the movie's. Null for a null parent or name, or when the
  // device cannot open the movie or take the window.
  static TBWinXAVIWindow* Create(TBWindow* parent, const char* name, int x, int y, int width, int height,
                                 uint32_t style);
  ~TBWinXAVIWindow() override;

  // Stops the movie when it has ended; between frames it gives up the rest of the time slice.
  void Update() override;
  // While the device reports "playing" or "seeking".
  bool IsPlaying() override;
  // Closes the device's alias and destroys the child window; a second Stop does nothing.
  void Stop() override;

  TBWinXWindow* window = nullptr;  // null once stopped
  char alias[12] = {};             // "DWXAvi%d"

 private:
  TBWinXAVIWindow();
};

// A movie decoded into a pixel surface: the target itself, or an intermediate surface that
// presents into it (when the sizes or pixel depths differ). The movie must have a sound track.
class TBWinXAVIBuffer : public TBVideo {
 public:
  static constexpr int kRingFrames = 10;

  // An empty target (no size, no pixels) takes the movie's size. flags bit 0: centre the movie
  // in the target. A width or height other than the movie's scales it to the target's size.
  static TBWinXAVIBuffer* Create(TBBuffer* target, const char* name, int x, int y, int width, int height,
                                 uint32_t flags);
  ~TBWinXAVIBuffer() override;

  // Decodes the frames that are due (frames passed over with hurry-up) and presents the last.
  void Update() override;
  bool IsPlaying() override { return playing != 0; }
  // Closes the streams and the decompressor, frees what the movie made; a second Stop does nothing.
  void Stop() override;

  // The time frame `frame` is due: start + frame × milliseconds per frame, truncated.
  uint32_t DueTime(int32_t frame) const;

  TBBuffer* target = nullptr;
  TBBuffer* surface = nullptr;  // decoded into: the target or the intermediate surface
  PAVISTREAM videoStream = nullptr;
  PAVISTREAM audioStream = nullptr;
  std::vector<uint8_t> sourceFormat;  // BITMAPINFOHEADER and a colour table
  std::vector<uint8_t> outputFormat;
  AVISTREAMINFOA videoInfo{};
  AVISTREAMINFOA audioInfo{};
  int32_t frameCount = 0;
  HIC decompressor = nullptr;  // null for an uncompressed movie
  bool decompressEx = false;   // begun with the EX message (outputs over 8 bits)
  ICDECOMPRESSEX ex{};
  std::vector<uint8_t> ring;   // kRingFrames slots of slotSize bytes
  uint32_t slotSize = 0;
  uint32_t slotBytes[kRingFrames] = {};  // bytes of the frame in each slot
  uint8_t* pixels = nullptr;
  uint8_t playing = 0;
  float msPerFrame = 0;
  int32_t nextFrame = 0;
  int32_t lastReadable = 0;  // 0 while none is recorded
  uint32_t startTime = 0;
  uint32_t nextTime = 0;
  int soundHandle = 0;  // the movie sound device's handle for the track, 0 for none

 private:
  TBWinXAVIBuffer() = default;
  bool Open(const char* name, int x, int y, int width, int height, uint32_t flags);
  void ReadAhead(int32_t first);
  void DecodeFrame(int32_t frame, bool hurry);
  // Between the platform's order (rows bottom to top, blue first) and the Toolbox's.
  void SwapOrder();
  bool ownsSurface = false;
  bool fileInit = false;
};
