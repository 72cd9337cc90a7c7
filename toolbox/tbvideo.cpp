/*
 * Keeps the list of live movies: each TBVideo joins when it is constructed and leaves on Stop or
 * destruction, and the two factories pass creation to the window player and the buffer player.
 */
#include "toolbox/tbvideo.h"

TBArray<TBVideo*>& TBVideo::List() {
  // Never destroyed: a movie may outlive the program's static objects.
  static auto* videos = new TBArray<TBVideo*>(TBARRAY_ZERO, 5);
  return *videos;
}

TBVideo::TBVideo() { List().Append(this); }

// Only the base Stop runs here, taking the object out of the list so that no pointer to it stays
// there.
TBVideo::~TBVideo() { TBVideo::Stop(); }

void TBVideo::Stop() {
  TBArray<TBVideo*>& videos = List();
  for (int i = 0; i < videos.count; ++i)
    if (videos.data[i] == this) {
      videos.Remove(i);
      return;
    }
}

void TBVideo::StopAll() {
  TBArray<TBVideo*>& videos = List();
  // Goes backwards and rechecks the count, because each Stop removes entries and may shrink the
  // list under the loop.
  for (int i = videos.count - 1; i >= 0; --i)
    if (i < videos.count) videos.data[i]->Stop();
}

TBVideo* TBVideo::CreateWindowVideo(TBWindow* parent, const char* name, int x, int y, int width, int height,
                                    uint32_t style) {
  return TBWinXAVIWindow::Create(parent, name, x, y, width, height, style);
}

TBVideo* TBVideo::CreateBufferVideo(TBBuffer* target, const char* name, int x, int y, int width, int height,
                                    uint32_t flags) {
  return TBWinXAVIBuffer::Create(target, name, x, y, width, height, flags);
}
