/*
 * Presents a flat store of 16-bit units as frames of samples, and saves them as a sound file.
 * Frame numbers become unit offsets through the channel count and units_, and samples are
 * converted on their way in and out. mutex_ keeps store accesses from overlapping; the store
 * reports only a reason, which keepFailure turns into the whole text. saveWav encodes into a
 * FileReplacement's temporary and commits it only after libsndfile has closed it without error.
 */
#include "recording.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "audio/lazy_sndfile.h"
#include "file_replacement.h"
#include "language/detail_text.h"
#include "save_format.h"

namespace mdm {
namespace {

// Bounds the memory a copy or save takes, however long the sound: 256 KiB for a block of 16-bit
// stereo.
constexpr uint64_t kCopyBlockFrames = 65536;

}  // namespace

std::unique_ptr<Recording> Recording::create(PcmFormat format, const std::string& folder,
                                             std::string& detail, uint32_t bits) {
  std::string reason;
  std::unique_ptr<SampleStore> store = SampleStore::create(folder, reason);
  if (!store) {
    detail = keepFailure(folder, reason);
    return nullptr;
  }
  // A copy keeps 16-bit samples, whatever the depth of what it copies.
  format.sample = bits <= 16   ? SampleFormat::S16
                  : bits == 24 ? SampleFormat::S24
                               : SampleFormat::S32;
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<Recording>(new Recording(format, bits, std::move(store)));
}

std::string Recording::keepFailure(const std::string& folder, std::string_view reason) {
  return DetailText()
      .text("The recording cannot be kept in ")
      .name(folder)
      .text(": ")
      .text(reason)
      .text(".")
      .str();
}

// Uses the 16-bit put, which counts one unit a sample, so this recording must not be a deeper one.
// Blocks overwrite from frame 0 on, and those already put stay when a later one fails. A source of
// 150000 frames goes over as 65536, 65536 and 18928.
Err Recording::copyFrom(SampleSource& source, std::string& detail) {
  // Block by block, never sized from the header: a file that claims more
  // than it holds fails at its end.
  const uint64_t total = source.frames();
  std::vector<int16_t> block(kCopyBlockFrames * format_.channels);
  for (uint64_t at = 0; at < total; at += kCopyBlockFrames) {
    const uint64_t n = std::min(kCopyBlockFrames, total - at);
    std::span<int16_t> out(block.data(), n * format_.channels);
    if (!source.read(at, out, detail)) return Err::FileReadFailed;
    if (!put(at, out, false, detail)) return Err::SystemFailure;
  }
  return Err::Ok;
}

uint64_t Recording::frames() const {
  std::lock_guard lock(mutex_);
  // A 24-bit stereo frame takes 2 * 2 = 4 units, so 48000 units are 12000 frames.
  return store_->size() / (format_.channels * units_);
}

// The caller holds mutex_; it is not recursive, so locking here as well would hang.
bool Recording::readDeep(uint64_t first, std::span<int32_t> out, std::string& reason) const {
  std::vector<int16_t> units(out.size() * units_);
  if (!store_->read(first * format_.channels * units_, units, reason)) return false;
  if (units_ == 2) {
    std::memcpy(out.data(), units.data(), out.size_bytes());
  } else {
    // An 8-bit sample comes down from the top byte with its sign: a unit of 16384 gives 64, one of
    // -256 gives -1.
    const int shift = bits_ == 8 ? 8 : 0;
    std::transform(units.begin(), units.end(), out.begin(), [&](int16_t u) { return u >> shift; });
  }
  return true;
}

bool Recording::read(uint64_t first, std::span<int16_t> out, std::string& detail) {
  std::lock_guard lock(mutex_);
  std::string reason;
  // With one unit a sample the store already holds what is played, 8-bit samples included, so it
  // is read straight into `out`.
  if (units_ == 1 && store_->read(first * format_.channels, out, reason)) return true;
  if (units_ == 2) {
    std::vector<int32_t> deep(out.size());
    if (readDeep(first, deep, reason)) {
      // Keeps the top 16 bits and drops the rest without rounding: at 24 bits 0x123456 becomes
      // 0x1234.
      const uint32_t shift = bits_ - 16;
      std::transform(deep.begin(), deep.end(), out.begin(),
                     [&](int32_t s) { return static_cast<int16_t>(s >> shift); });
      return true;
    }
  }
  detail = keepFailure(store_->folder(), reason);
  return false;
}

bool Recording::readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                         std::string& detail) {
  // Handed on before the lock is taken, as read() takes the same mutex and could not be entered
  // while it is held here.
  if (units_ == 1) return SampleSource::readWide(first, out, good, detail);
  std::lock_guard lock(mutex_);
  std::string reason;
  // All or nothing: a failed read reports no good frames, a successful one all that were asked
  // for.
  good = 0;
  if (!readDeep(first, out, reason)) {
    detail = keepFailure(store_->folder(), reason);
    return false;
  }
  good = out.size() / format_.channels;
  return true;
}

bool Recording::put(uint64_t at, std::span<const int16_t> samples, bool insert,
                    std::string& detail) {
  std::lock_guard lock(mutex_);
  std::string reason;
  if (store_->put(at * format_.channels, samples, insert, reason)) return true;
  detail = keepFailure(store_->folder(), reason);
  return false;
}

// Samples are turned into units before the lock, so other users of the store wait only for the put
// itself.
bool Recording::put(uint64_t at, std::span<const int32_t> samples, bool insert,
                    std::string& detail) {
  std::vector<int16_t> units(samples.size() * units_);
  if (units_ == 2) {
    std::memcpy(units.data(), samples.data(), samples.size_bytes());
  } else {
    const int shift = bits_ == 8 ? 8 : 0;
    std::transform(samples.begin(), samples.end(), units.begin(), [&](int32_t s) {
      // Shifted as unsigned, then cut to 16 bits: -128 becomes 0x8000, which is -32768 as a unit.
      // readDeep undoes this.
      return static_cast<int16_t>(static_cast<uint32_t>(s) << shift);
    });
  }
  std::lock_guard lock(mutex_);
  std::string reason;
  if (store_->put(at * format_.channels * units_, units, insert, reason)) return true;
  detail = keepFailure(store_->folder(), reason);
  return false;
}

bool Recording::erase(uint64_t from, uint64_t to, std::string& detail) {
  std::lock_guard lock(mutex_);
  std::string reason;
  // Both ends are scaled alike, so whole frames go: frames 10 to 20 of 16-bit stereo are units 20
  // to 40.
  const uint64_t unit = format_.channels * units_;
  if (store_->erase(from * unit, to * unit, reason)) return true;
  detail = keepFailure(store_->folder(), reason);
  return false;
}

// Any return before commit() destroys `file`, which drops the temporary and leaves the target as
// it was.
bool Recording::saveWav(const std::string& path, std::string& detail, FileSystem& files) const {
  std::string reason;
  const std::shared_ptr<const Sndfile> sndfile = loadSndfile(reason);
  if (!sndfile) {
    detail = saveFailure(path, reason);
    return false;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(format_.rate);
  info.channels = static_cast<int>(format_.channels);
  std::optional<FileReplacement> file =
      FileReplacement::begin(path, store_->folder(), detail, files);
  if (!file) return false;
  // A format the name asks for and this host cannot write is refused before
  // anything is written: the temporary has no name yet.
  info.format = saveFormatFor(path, *sndfile, format_.rate, format_.channels, bits_, reason);
  if (info.format == 0) {
    detail = saveFailure(path, reason);
    return false;
  }
  // The descriptor stays ours: the file is put in place once libsndfile is done.
  SNDFILE* sound = sndfile->sf_open_fd(file->fd(), SFM_WRITE, &info, SF_FALSE);
  if (sound == nullptr) {
    detail = saveFailure(
        path, std::string("libsndfile cannot start the file: ") + sndfile->sf_strerror(nullptr));
    return false;
  }
  // Copied from the recording's file a block at a time: 8 bits as the top
  // byte of 16, deeper samples as libsndfile's 32-bit integers take them.
  bool wroteAll = true;
  {
    // Held for the whole copy, so no put or erase can move frames between two blocks; a recorder
    // putting into this recording waits until the copy is done.
    std::lock_guard lock(mutex_);
    const uint64_t total = store_->size() / (format_.channels * units_);
    std::vector<int16_t> block(kCopyBlockFrames * format_.channels);
    std::vector<int32_t> deep(units_ == 2 ? kCopyBlockFrames * format_.channels : 0);
    for (uint64_t at = 0; at < total && wroteAll; at += kCopyBlockFrames) {
      const uint64_t n = std::min(kCopyBlockFrames, total - at);
      const auto count = static_cast<sf_count_t>(n);
      const bool read = units_ == 2
                            ? readDeep(at, std::span(deep.data(), n * format_.channels), reason)
                            : store_->read(at * format_.channels,
                                           std::span(block.data(), n * format_.channels), reason);
      if (!read) {
        reason = "the recording could not be read: " + reason;
        break;
      }
      if (units_ == 2) {
        if (bits_ == 24) {
          // libsndfile takes full scale as that of 32 bits, so 24-bit samples move up: 0x123456
          // becomes 0x12345600. 32-bit ones are there already.
          for (int32_t& s : deep) s = static_cast<int32_t>(static_cast<uint32_t>(s) << 8);
        }
        wroteAll = sndfile->sf_writef_int(sound, deep.data(), count) == count;
      } else {
        wroteAll = sndfile->sf_writef_short(sound, block.data(), count) == count;
      }
    }
  }
  // A failed read leaves the loop with wroteAll still true, so its own reason is not overwritten
  // here.
  if (!wroteAll) reason = "the disk took only part of it";
  // The close comes first in the condition so that it happens even after a failure. It also has to
  // precede the size check and the commit, as libsndfile completes the header and writes out what
  // it still holds only then.
  if (sndfile->sf_close(sound) != 0 && reason.empty()) reason = "the file could not be completed";
  // libsndfile's FLAC and MP3 writers begin the file with its first samples:
  // of an empty recording they leave nothing, which no reader takes.
  struct stat written {};
  if (reason.empty() && ::fstat(file->fd(), &written) == 0 && written.st_size == 0)
    reason = "the recording holds no sound, and this format cannot be written empty; .wav can";
  if (reason.empty()) return file->commit(detail);
  detail = saveFailure(path, reason);
  return false;
}

}  // namespace mdm
