#include "audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text.h"

namespace mdm {
namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a file";
  if (S_ISCHR(mode)) return "a character device, not a file";
  if (S_ISBLK(mode)) return "a block device, not a file";
  if (S_ISSOCK(mode)) return "a socket, not a file";
  return "not a regular file";
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

UniqueFd openRegularFile(const std::string& path, uint64_t& size, std::string& why) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    why = std::strerror(errno);
    return {};
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    why = kindOf(st.st_mode);
    return {};
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

SndfileHandle openSound(const std::string& path, SF_INFO& info, std::string& why) {
  uint64_t size = 0;
  UniqueFd fd = openRegularFile(path, size, why);
  if (!fd) return nullptr;
  info = SF_INFO{};
  SndfileHandle sound(sf_open_fd(fd.get(), SFM_READ, &info, SF_TRUE));
  if (!sound) {
    why = sf_strerror(nullptr);
    return nullptr;
  }
  fd.release();  // libsndfile closes it with the handle
  return sound;
}

bool probeFile(const std::string& path, Decode decode, FileProbe& probe, std::string& why) {
  probe = FileProbe{};
  unsigned char head[2] = {0, 0};
  {
    UniqueFd fd = openRegularFile(path, probe.bytes, why);
    if (!fd) return false;
    if (::pread(fd.get(), head, sizeof head, 0) < 0) head[0] = 0;
  }
  if (decode == Decode::No) return true;
  // libsndfile would take these bytes for MPEG audio, and its MPEG decoder
  // would print on the program's standard error.
  const bool mpegSync = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
  if (decode == Decode::WithHeader && mpegSync) {
    probe.decodeError = "no header of a sound file (MPEG audio is read from .mp3 files only)";
    return true;
  }
  SF_INFO info;
  std::string notDecoded;
  SndfileHandle sound = openSound(path, info, notDecoded);
  if (!sound) {
    probe.decodeError = notDecoded;
    return true;
  }
  if (decode == Decode::WithHeader && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    probe.decodeError = "no header of a sound file (MPEG audio is read from .mp3 files only)";
    return true;
  }
  probe.decoded = true;
  probe.samples = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  probe.rate = info.samplerate;
  probe.channels = info.channels;
  return true;
}

std::string describeSound(int rate, int channels) {
  std::string text = std::to_string(rate) + " Hz ";
  if (channels == 2) return text + "stereo";
  return text + "with " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

bool namedAsMp3(std::string_view name) {
  return name.size() >= 4 && iequals(name.substr(name.size() - 4), ".mp3");
}

}  // namespace mdm
