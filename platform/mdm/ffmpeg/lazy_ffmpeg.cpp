#include "lazy_ffmpeg.h"

#include <cstdarg>

namespace mdm {
namespace {

thread_local LogWatch* tWatch = nullptr;

// No single allocation of a hostile file's reading may exceed this.
constexpr size_t kMaxAllocation = size_t{256} << 20;

}  // namespace

// Prints nothing, where FFmpeg would print to standard error: what goes wrong
// reaches the user as the error text of the command. An error about the
// context a watch on this thread looks at is that watch's.
void watchLog(void* context, int level, const char*, va_list) {
  for (LogWatch* w = tWatch; w != nullptr; w = w->outer_) {
    if (level <= AV_LOG_ERROR && context == w->context_) w->errors_ = true;
  }
}

LogWatch::LogWatch(const void* context) : context_(context), outer_(tWatch) { tWatch = this; }

LogWatch::~LogWatch() { tWatch = outer_; }

std::shared_ptr<const Ffmpeg> loadFfmpeg(std::string& why) {
  auto ff = std::make_shared<Ffmpeg>();
  ff->util = loadCalls<AvUtil>("libavutil.so.57", why);
  if (!ff->util) return nullptr;
  ff->util->av_log_set_callback(watchLog);
  ff->util->av_log_set_level(AV_LOG_QUIET);
  ff->util->av_max_alloc(kMaxAllocation);
  ff->codec = loadCalls<AvCodec>("libavcodec.so.59", why);
  ff->format = ff->codec ? loadCalls<AvFormat>("libavformat.so.59", why) : nullptr;
  ff->scale = ff->format ? loadCalls<SwScale>("libswscale.so.6", why) : nullptr;
  ff->resample = ff->scale ? loadCalls<SwResample>("libswresample.so.4", why) : nullptr;
  if (!ff->resample) return nullptr;
  return ff;
}

std::string ffmpegError(const Ffmpeg& ff, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (ff.util->av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

}  // namespace mdm
