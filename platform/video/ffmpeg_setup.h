// FFmpeg as the platform uses it: opened at first use (platform/sharedlib.h), so that the
// programs do not link its hundred libraries, and set up once per process:
// - FFmpeg writes what it finds wrong in a file to standard error; the platform reports through
//   its results instead, so FFmpeg speaks only when TIDEWAKE_DEBUG is set.
// - No single allocation of FFmpeg's may pass kFFmpegLargestAllocation: a file's size fields
//   (a tag's length, a packet's) would otherwise have it reserve and clear gigabytes for a file of
//   a few hundred bytes. The game's movies and sounds need a few megabytes at most.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstddef>

inline constexpr size_t kFFmpegLargestAllocation = size_t{64} << 20;

// Every FFmpeg function the platform calls, with the library it comes from.
#define TIDEWAKE_FFMPEG_FUNCTIONS(F)                                                                  \
  F(kAvUtil, av_log_set_level)                                                                        \
  F(kAvUtil, av_max_alloc)                                                                            \
  F(kAvUtil, av_malloc)                                                                               \
  F(kAvUtil, av_mallocz)                                                                              \
  F(kAvUtil, av_free)                                                                                 \
  F(kAvUtil, av_freep)                                                                                \
  F(kAvUtil, av_frame_alloc)                                                                          \
  F(kAvUtil, av_frame_free)                                                                           \
  F(kAvUtil, av_frame_unref)                                                                          \
  F(kAvUtil, av_channel_layout_default)                                                               \
  F(kAvCodec, avcodec_find_decoder)                                                                   \
  F(kAvCodec, avcodec_descriptor_get)                                                                 \
  F(kAvCodec, avcodec_alloc_context3)                                                                 \
  F(kAvCodec, avcodec_open2)                                                                          \
  F(kAvCodec, avcodec_free_context)                                                                   \
  F(kAvCodec, avcodec_send_packet)                                                                    \
  F(kAvCodec, avcodec_receive_frame)                                                                  \
  F(kAvCodec, av_packet_alloc)                                                                        \
  F(kAvCodec, av_packet_free)                                                                         \
  F(kAvCodec, av_packet_unref)                                                                        \
  F(kAvFormat, avio_alloc_context)                                                                    \
  F(kAvFormat, avio_context_free)                                                                     \
  F(kAvFormat, avformat_alloc_context)                                                                \
  F(kAvFormat, av_find_input_format)                                                                  \
  F(kAvFormat, avformat_open_input)                                                                   \
  F(kAvFormat, avformat_close_input)                                                                  \
  F(kAvFormat, av_read_frame)                                                                         \
  F(kAvFormat, avformat_index_get_entries_count)                                                      \
  F(kAvFormat, avformat_index_get_entry)                                                              \
  F(kAvFormat, avformat_get_riff_video_tags)                                                          \
  F(kAvFormat, av_codec_get_id)                                                                       \
  F(kSwScale, sws_getCachedContext)                                                                   \
  F(kSwScale, sws_getCoefficients)                                                                    \
  F(kSwScale, sws_setColorspaceDetails)                                                               \
  F(kSwScale, sws_scale)                                                                              \
  F(kSwScale, sws_freeContext)

// The opened functions, each member named after its function: ff.avcodec_open2(...).
struct FFmpeg {
#define TIDEWAKE_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
  TIDEWAKE_FFMPEG_FUNCTIONS(TIDEWAKE_FFMPEG_MEMBER)
#undef TIDEWAKE_FFMPEG_MEMBER
};

// Opens and sets up FFmpeg the first time, from any thread; later calls answer at once. The table,
// or null when FFmpeg cannot be opened: the reason goes once to the debug output, and the caller
// fails as it does for a file it cannot open (AVIFile) or a format it cannot decode (the
// decompressors, ACM).
const FFmpeg* PlatformSetUpFFmpeg();

// ---------------------------------------------------------------------------------------------
// Test seam: while refused, PlatformSetUpFFmpeg answers null, as on a machine without FFmpeg.
void PlatformRefuseFFmpeg(bool refuse);
