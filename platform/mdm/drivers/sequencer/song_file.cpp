/*
 * Opens the path, checks the open descriptor's type and size, reads the bytes into memory and has
 * midi::readSong parse them. A step that fails returns through failed(), which fills detail and
 * hands back the error code. The caller's song is assigned only once parsing succeeds, so a
 * failure leaves it untouched.
 */
#include "song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/descriptor.h"
#include "language/detail_text.h"

namespace mdm {
namespace {

// Closes the descriptor on every return path; copying is deleted because two owners would close
// the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Err failed(Err error, std::string_view problem, const std::string& path, std::string_view reason,
           std::string& detail) {
  detail = DetailText().text(problem).name(path).text(": ").text(reason).text(".").str();
  return error;
}

}  // namespace

Err readSongFile(const std::string& path, midi::Song& song, std::string& detail) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  Fd fd(aboveStandardStreams(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)));
  if (fd.get() < 0) {
    // Copied first, before the calls below can overwrite errno.
    const int error = errno;
    return failed(systemFault(error) ? Err::SystemFailure : Err::CannotOpenFile,
                  "Cannot open the MIDI file ", path, std::strerror(error), detail);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return failed(Err::CannotOpenFile, "Cannot open the MIDI file ", path, "not a regular file",
                  detail);
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Tested before the buffer is allocated, so the reported size cannot demand more than
  // kMaxFileBytes.
  if (size > midi::kMaxFileBytes) {
    return failed(Err::UnsupportedFile, "Cannot open the MIDI file ", path, midi::tooLarge(),
                  detail);
  }
  std::vector<uint8_t> bytes(size);
  size_t got = 0;
  // One read may return less than asked, so it continues from got; bytes appended after fstat are
  // ignored.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return failed(Err::FileReadFailed, "Cannot read the MIDI file ", path, std::strerror(errno),
                    detail);
    }
    if (n == 0) break;  // shorter than it was: what is there is the file
    got += static_cast<size_t>(n);
  }
  // Cuts the zero-filled rest: with 1000 bytes expected and 600 read, the parser sees 600.
  bytes.resize(got);
  midi::ReadResult read = midi::readSong(bytes);
  if (!read.ok) {
    return failed(Err::UnsupportedFile, read.limit ? "Cannot open the MIDI file " : "Cannot play ",
                  path, read.problem, detail);
  }
  song = std::move(read.song);
  return Err::Ok;
}

}  // namespace mdm
