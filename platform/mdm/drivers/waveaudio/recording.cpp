#include "recording.h"

#include <algorithm>
#include <optional>

#include "audio/lazy_sndfile.h"
#include "detail_text.h"
#include "file_replacement.h"

namespace mdm {
namespace {

constexpr uint64_t kCopyBlockFrames = 65536;

ptrdiff_t offset(uint64_t frame, uint32_t channels) {
  return static_cast<ptrdiff_t>(frame * channels);
}

std::string saveFailure(const std::string& path, std::string_view reason) {
  return DetailText().text("Cannot save to ").name(path).text(": ").text(reason).text(".").str();
}

}  // namespace

bool Recording::copyFrom(SampleSource& source, std::string& detail) {
  // Grown block by block, never sized from the header: a file that claims
  // more than it holds fails at its end instead of asking for the memory.
  const uint64_t total = source.frames();
  std::vector<int16_t> samples;
  std::vector<int16_t> block(kCopyBlockFrames * format_.channels);
  for (uint64_t at = 0; at < total; at += kCopyBlockFrames) {
    const uint64_t n = std::min(kCopyBlockFrames, total - at);
    std::span<int16_t> out(block.data(), n * format_.channels);
    if (!source.read(at, out, detail)) return false;
    samples.insert(samples.end(), out.begin(), out.end());
  }
  std::lock_guard lock(mutex_);
  samples_ = std::move(samples);
  return true;
}

uint64_t Recording::frames() const {
  std::lock_guard lock(mutex_);
  return samples_.size() / format_.channels;
}

bool Recording::read(uint64_t first, std::span<int16_t> out, std::string&) {
  std::lock_guard lock(mutex_);
  const uint64_t total = samples_.size() / format_.channels;
  size_t done = 0;
  if (first < total) {
    done = std::min(out.size(),
                    samples_.size() - static_cast<size_t>(offset(first, format_.channels)));
    std::copy_n(samples_.begin() + offset(first, format_.channels), done, out.begin());
  }
  std::fill(out.begin() + static_cast<ptrdiff_t>(done), out.end(), int16_t{0});
  return true;
}

void Recording::put(uint64_t at, std::span<const int16_t> samples, bool insert) {
  std::lock_guard lock(mutex_);
  const size_t start = std::min(samples_.size(), static_cast<size_t>(offset(at, format_.channels)));
  if (insert) {
    samples_.insert(samples_.begin() + static_cast<ptrdiff_t>(start), samples.begin(),
                    samples.end());
    return;
  }
  if (samples_.size() < start + samples.size()) samples_.resize(start + samples.size());
  std::copy(samples.begin(), samples.end(), samples_.begin() + static_cast<ptrdiff_t>(start));
}

void Recording::erase(uint64_t from, uint64_t to) {
  std::lock_guard lock(mutex_);
  const size_t a = std::min(samples_.size(), static_cast<size_t>(offset(from, format_.channels)));
  const size_t b = std::min(samples_.size(), static_cast<size_t>(offset(to, format_.channels)));
  if (a < b)
    samples_.erase(samples_.begin() + static_cast<ptrdiff_t>(a),
                   samples_.begin() + static_cast<ptrdiff_t>(b));
}

bool Recording::saveWav(const std::string& path, std::string& detail) const {
  std::string reason;
  std::optional<FileReplacement> file = FileReplacement::begin(path, reason);
  if (!file) {
    detail = saveFailure(path, reason);
    return false;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(format_.rate);
  info.channels = static_cast<int>(format_.channels);
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::shared_ptr<const Sndfile> sndfile = loadSndfile(reason);
  if (!sndfile) {
    detail = saveFailure(path, reason);
    return false;
  }
  // The descriptor stays ours: the file is put in place once libsndfile is done.
  SNDFILE* sound = sndfile->sf_open_fd(file->fd(), SFM_WRITE, &info, SF_FALSE);
  if (sound == nullptr) {
    detail = saveFailure(path, "the WAV file could not be started");
    return false;
  }
  sf_count_t written = 0;
  size_t wanted = 0;
  {
    std::lock_guard lock(mutex_);
    wanted = samples_.size() / format_.channels;
    written = sndfile->sf_writef_short(sound, samples_.data(), static_cast<sf_count_t>(wanted));
  }
  const bool wroteAll = written == static_cast<sf_count_t>(wanted);
  reason = wroteAll ? "" : "the disk took only part of it";
  if (sndfile->sf_close(sound) != 0 && wroteAll) reason = "the file could not be completed";
  if (reason.empty()) file->commit(reason);
  if (!reason.empty()) {
    detail = saveFailure(path, reason);
    return false;
  }
  return true;
}

}  // namespace mdm
