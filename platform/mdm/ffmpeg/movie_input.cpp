/*
 * Opens a movie by descriptor and lets FFmpeg demux it through read and seek callbacks.
 * MovieInput::open checks the file, builds the I/O buffer, the I/O context and the format context
 * in that order, then probes the streams; a failure on the way fills `failure` and returns null.
 * FFmpeg holds a raw pointer to the MovieInput for its callbacks, so the object must keep its
 * address and outlive the format context.
 */
#include "movie_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_kind.h"
#include "files/regular_file.h"
#include "language/detail_text.h"

namespace mdm {
namespace {

constexpr int kIoBuffer = 32 * 1024;
// What FFmpeg may read and spend to learn what the file holds.
constexpr int64_t kProbeBytes = 5 << 20;
// Microseconds of the media's own time, so 5 seconds of its content, not of the clock.
constexpr int64_t kAnalyzeMicros = 5'000'000;

// Every file FFmpeg would open beside the movie is refused.
int refuseNested(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

}  // namespace

std::string movieText(std::string_view cause, const std::string& path) {
  return DetailText().text(cause).text(": ").name(path).text(".").str();
}

std::string damageText(uint64_t ms, std::string_view cause, const std::string& path) {
  return movieText("Damaged at " + std::to_string(ms) + " ms (" + std::string(cause) + ")", path);
}

MovieInput::MovieInput(std::shared_ptr<const Ffmpeg> ff, std::string path, int fd)
    : ff_(std::move(ff)), path_(std::move(path)), fd_(fd) {}

MovieInput::~MovieInput() {
  // Closed first, while the I/O it may still use exists. With AVFMT_FLAG_CUSTOM_IO FFmpeg leaves
  // io_ for us to free.
  if (context_ != nullptr) ff_->format->avformat_close_input(&context_);
  if (io_ != nullptr) {
    // Freed through io_, since FFmpeg may have replaced the buffer that open() allocated.
    ff_->util->av_free(io_->buffer);
    ff_->format->avio_context_free(&io_);
  }
  ::close(fd_);
}

int MovieInput::readPacket(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<MovieInput*>(opaque);
  while (true) {
    const ssize_t n = ::read(self->fd_, buffer, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    // FFmpeg wants its own end code here, not a count of 0.
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t MovieInput::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<MovieInput*>(opaque);
  // AVSEEK_SIZE asks for the file's size and moves nothing; the answer is the size found at
  // opening. AVSEEK_FORCE is masked out below because lseek does not know it.
  if ((whence & AVSEEK_SIZE) != 0) return self->size_;
  const off_t at = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

std::unique_ptr<MovieInput> MovieInput::open(std::shared_ptr<const Ffmpeg> ff,
                                             const std::string& path, Failure& failure) {
  struct stat info {};
  UniqueFd fd = openRegular(path, info);
  if (!fd) {
    failure.error = Err::CannotOpenFile;
    // `info` starts zeroed, so a mode still 0 means there is no file status to describe, and errno
    // gives the cause.
    if (info.st_mode == 0) {
      failure.detail = DetailText()
                           .text("Cannot open the movie ")
                           .name(path)
                           .text(std::string(": ") + std::strerror(errno) + ".")
                           .str();
    } else {
      const std::string_view kind = fileKind(info.st_mode);
      failure.detail = movieText(
          kind.empty() ? std::string("Not a regular file") : "Not a movie but " + std::string(kind),
          path);
    }
    return nullptr;
  }
  // From here the MovieInput owns the descriptor, and its destructor closes it on each later
  // return.
  std::unique_ptr<MovieInput> input(new MovieInput(std::move(ff), path, fd.release()));
  input->size_ = info.st_size;
  const Ffmpeg& f = *input->ff_;
  auto* buffer = static_cast<uint8_t*>(f.util->av_malloc(kIoBuffer));
  if (buffer != nullptr) {
    input->io_ =
        f.format->avio_alloc_context(buffer, kIoBuffer, 0, input.get(), readPacket, nullptr, seek);
    // The destructor reaches the buffer only through io_, so without an I/O context it must be
    // freed here.
    if (input->io_ == nullptr) f.util->av_free(buffer);
  }
  AVFormatContext* context = input->io_ ? f.format->avformat_alloc_context() : nullptr;
  if (context == nullptr) {
    failure = {Err::OutOfMemory, movieText("No memory to open the movie", path)};
    return nullptr;
  }
  context->pb = input->io_;
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  context->probesize = kProbeBytes;
  context->max_analyze_duration = kAnalyzeMicros;
  context->io_open = refuseNested;
  int rc = f.format->avformat_open_input(&context, nullptr, nullptr, nullptr);
  if (rc < 0) {
    // avformat_open_input frees the context on failure.
    failure = {Err::UnsupportedFile,
               DetailText().text("Not a movie FFmpeg can read: ").name(path).text(".").str()};
    return nullptr;
  }
  // Stored only after the open succeeded, or the destructor would close a context already freed. A
  // failure below leaves the closing to the destructor.
  input->context_ = context;
  rc = f.format->avformat_find_stream_info(context, nullptr);
  if (rc < 0) {
    failure = {Err::UnsupportedFile, movieText("Cannot read the streams of the movie", path)};
    return nullptr;
  }
  return input;
}

}  // namespace mdm
