// A movie file opened for demuxing: FFmpeg reads it through a descriptor of
// ours, never by its name, so no protocol ("http:", "pipe:", ...) a name could
// select is ever used and no file beside it (a playlist's, a reference
// movie's) is opened. Probing is bounded in bytes and time.
#pragma once

#include <memory>
#include <string>

#include "language/errors.h"
#include "lazy_ffmpeg.h"

namespace mdm {

// Why something failed: the code and a text that names the file.
struct Failure {
  Err error = Err::Ok;
  std::string detail;
};

// The text "CAUSE: FILE." within the 128 bytes, the file losing its middle.
std::string movieText(std::string_view cause, const std::string& path);
// "Damaged at MS ms (CAUSE): FILE.", the same way.
std::string damageText(uint64_t ms, std::string_view cause, const std::string& path);

class MovieInput {
 public:
  static std::unique_ptr<MovieInput> open(std::shared_ptr<const Ffmpeg> ff, const std::string& path,
                                          Failure& failure);
  ~MovieInput();
  MovieInput(const MovieInput&) = delete;
  MovieInput& operator=(const MovieInput&) = delete;

  AVFormatContext* context() const { return context_; }
  const Ffmpeg& ff() const { return *ff_; }
  const std::string& path() const { return path_; }

 private:
  MovieInput(std::shared_ptr<const Ffmpeg> ff, std::string path, int fd);
  static int readPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);

  std::shared_ptr<const Ffmpeg> ff_;
  std::string path_;
  int fd_;
  int64_t size_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* context_ = nullptr;
};

}  // namespace mdm
