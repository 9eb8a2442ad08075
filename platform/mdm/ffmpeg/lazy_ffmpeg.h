// FFmpeg's libraries, loaded when a movie is first opened: linked to the
// driver, every program that opens a sound file would map them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdarg>
#include <memory>
#include <string>

#include "loading/shared_library.h"

namespace mdm {

#define MDM_AVUTIL_CALLS(X)    \
  X(av_dict_get)               \
  X(av_frame_alloc)            \
  X(av_frame_free)             \
  X(av_frame_move_ref)         \
  X(av_frame_unref)            \
  X(av_free)                   \
  X(av_log_set_callback)       \
  X(av_log_set_level)          \
  X(av_malloc)                 \
  X(av_max_alloc)              \
  X(av_rescale_q)              \
  X(av_rescale_q_rnd)          \
  X(av_strerror)               \
  X(av_channel_layout_default) \
  X(av_channel_layout_uninit)

#define MDM_AVCODEC_CALLS(X)       \
  X(av_packet_alloc)               \
  X(av_packet_free)                \
  X(av_packet_unref)               \
  X(avcodec_alloc_context3)        \
  X(avcodec_find_decoder)          \
  X(avcodec_flush_buffers)         \
  X(avcodec_free_context)          \
  X(avcodec_get_name)              \
  X(avcodec_open2)                 \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame)         \
  X(avcodec_send_packet)

#define MDM_AVFORMAT_CALLS(X)         \
  X(av_find_best_stream)              \
  X(av_guess_frame_rate)              \
  X(av_read_frame)                    \
  X(av_seek_frame)                    \
  X(avformat_alloc_context)           \
  X(avformat_close_input)             \
  X(avformat_find_stream_info)        \
  X(avformat_index_get_entries_count) \
  X(avformat_open_input)              \
  X(avio_alloc_context)               \
  X(avio_context_free)

#define MDM_SWSCALE_CALLS(X) \
  X(sws_freeContext)         \
  X(sws_getCachedContext)    \
  X(sws_scale)

#define MDM_SWRESAMPLE_CALLS(X) \
  X(swr_alloc_set_opts2)        \
  X(swr_convert)                \
  X(swr_free)                   \
  X(swr_init)

struct AvUtil {
  MDM_AVUTIL_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_AVUTIL_CALLS(MDM_CALL_BIND); }
};
struct AvCodec {
  MDM_AVCODEC_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_AVCODEC_CALLS(MDM_CALL_BIND); }
};
struct AvFormat {
  MDM_AVFORMAT_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_AVFORMAT_CALLS(MDM_CALL_BIND); }
};
struct SwScale {
  MDM_SWSCALE_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_SWSCALE_CALLS(MDM_CALL_BIND); }
};
struct SwResample {
  MDM_SWRESAMPLE_CALLS(MDM_CALL_POINTER)
  SharedLibrary library;
  bool bind(std::string& why) { return true MDM_SWRESAMPLE_CALLS(MDM_CALL_BIND); }
};

// The five libraries together, FFmpeg's log silenced and its allocations
// bounded; null, with the reason in `why`, when one cannot be loaded.
struct Ffmpeg {
  std::shared_ptr<const AvUtil> util;
  std::shared_ptr<const AvCodec> codec;
  std::shared_ptr<const AvFormat> format;
  std::shared_ptr<const SwScale> scale;
  std::shared_ptr<const SwResample> resample;
};
std::shared_ptr<const Ffmpeg> loadFfmpeg(std::string& why);

// Whether FFmpeg logs an error about `context` while the watch lives, on
// this thread: a demuxer that meets damage says so only in its log, and
// reads on past it. FFmpeg's log is one for the process; its callback hands
// each thread's messages to that thread's watch, and prints nothing.
class LogWatch {
 public:
  explicit LogWatch(const void* context);
  ~LogWatch();
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;
  bool errors() const { return errors_; }

 private:
  friend void watchLog(void*, int, const char*, va_list);
  const void* context_;
  LogWatch* outer_;
  bool errors_ = false;
};

// FFmpeg's text for an error code.
std::string ffmpegError(const Ffmpeg& ff, int code);

}  // namespace mdm
