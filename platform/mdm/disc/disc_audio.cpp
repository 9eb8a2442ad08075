/*
 * Presents a disc's layout as one unbroken run of stereo frames, whatever files the stretches come
 * from. The read calls meet in readAs(), which finds the segment holding the first frame, walks on
 * through the following ones and hands each part to readRaw() or readDecoded(). The output is
 * zeroed beforehand, so whatever no file delivers is silence. The last raw file and the last
 * decoder stay open between calls with their paths and the decoder's position, so a read changes
 * shared state and two reads must not overlap.
 */
#include "disc/disc_audio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "language/detail_text.h"

namespace mdm {
namespace {

constexpr uint64_t kBytesPerSample = 4;  // one stereo frame of two 16-bit samples

int16_t fromBytes(const unsigned char* p, bool bigEndian) {
  // Both bytes are joined as an unsigned value before the sign is taken: big-endian FF FE gives
  // 0xFFFE, which is -2.
  const unsigned v = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

std::string cannotRead(std::string_view why, const std::string& path) {
  return DetailText()
      .text("cannot read the disc image's audio: ")
      .text(why)
      .text(" (")
      .name(path)
      .text(").")
      .str();
}

}  // namespace

DiscAudio::DiscAudio(std::vector<Segment> layout, DiscFormat format)
    : layout_(std::move(layout)), format_(format) {
  // starts_ is the running sum of the lengths before each segment: lengths 150 and 1000 give
  // starts 0 and 150 and a total of 1150.
  starts_.reserve(layout_.size());
  for (const auto& s : layout_) {
    starts_.push_back(total_);
    total_ += s.samples;
    if (s.kind == SegmentKind::Decoded) {
      uint64_t& needs = decodedNeeds_[s.path];
      // Several segments may share one file, so the furthest end counts: 500 frames at offset 0
      // and 300 at offset 500 need 800.
      needs = std::max(needs, s.offset + s.samples);
    }
  }
}

bool DiscAudio::read(uint64_t first, std::span<int16_t> out, std::string& detail) {
  uint64_t good = 0;
  return readSome(first, out, good, detail);
}

bool DiscAudio::readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                         std::string& detail) {
  return readAs(first, out, good, detail);
}

bool DiscAudio::readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                         std::string& detail) {
  if (format_.sample == SampleFormat::S16 || format_.sample == SampleFormat::Float)
    return SampleSource::readWide(first, out, good, detail);
  return readAs(first, out, good, detail);
}

bool DiscAudio::readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                          std::string& detail) {
  if (format_.sample != SampleFormat::Float)
    return SampleSource::readFloat(first, out, good, detail);
  return readAs(first, out, good, detail);
}

template <typename Sample>
bool DiscAudio::readAs(uint64_t first, std::span<Sample> out, uint64_t& good, std::string& detail) {
  // Silence segments, short files and frames past the disc's end all rely on this fill, as nothing
  // writes to them later.
  std::fill(out.begin(), out.end(), Sample{0});
  good = out.size() / 2;
  const uint64_t count = out.size() / 2;
  // A read past the end succeeds with silence. This also keeps an empty layout away from the
  // search below, which needs a start of 0 to find.
  if (first >= total_ || count == 0) return true;
  const uint64_t end = std::min(total_, first + count);
  // The segment that holds `first`: the last whose start is not after it.
  size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), first) -
                                 starts_.begin()) -
             1;
  for (uint64_t at = first; at < end; ++i) {
    const Segment& s = layout_[i];
    const uint64_t segEnd = starts_[i] + s.samples;
    // An empty segment shares its start with the next one and is stepped over; the loop still
    // advances `i`.
    if (segEnd <= at) continue;
    const uint64_t n = std::min(end, segEnd) - at;
    // Positions count frames while the span counts samples, two to a frame: with first = 90 and at
    // = 100, the part starts at element 20.
    std::span<Sample> part = out.subspan((at - first) * 2, n * 2);
    const uint64_t from = at - starts_[i];
    bool ok = true;
    switch (s.kind) {
      case SegmentKind::Silence:
        break;
      case SegmentKind::LittleEndian:
      case SegmentKind::BigEndian:
        if constexpr (std::is_same_v<Sample, int16_t>) ok = readRaw(s, from, part, detail);
        break;
      case SegmentKind::Decoded:
        ok = readDecoded(s, from, part, detail);
        break;
    }
    if (!ok) {
      // Only whole segments before the failed one count as good. What the failed one already wrote
      // is wiped, so the count and the sound agree.
      good = at - first;
      std::fill(part.begin(), part.end(), Sample{0});
      return false;
    }
    at += n;
  }
  return true;
}

bool DiscAudio::readRaw(const Segment& s, uint64_t from, std::span<int16_t> out,
                        std::string& detail) {
  if (!raw_ || rawPath_ != s.path) {
    uint64_t size = 0;
    std::string why;
    raw_ = openRegularFile(s.path, size, why);
    if (!raw_) {
      rawPath_.clear();
      detail = cannotRead(why, s.path);
      return false;
    }
    rawPath_ = s.path;
  }
  const bool big = s.kind == SegmentKind::BigEndian;
  unsigned char buffer[kBytesPerFrame * 8];
  const uint64_t frames = out.size() / 2;
  for (uint64_t done = 0; done < frames;) {
    // CD+G sectors carry 96 subcode bytes after the 2352 of sound, so a read
    // never runs past the sound of one sector.
    const uint64_t at = from + done;
    const uint64_t inSector = at % kSamplesPerFrame;
    uint64_t n = frames - done;
    if (s.stride != kBytesPerFrame) n = std::min(n, kSamplesPerFrame - inSector);
    n = std::min<uint64_t>(n, sizeof buffer / kBytesPerSample);
    // With a stride of 2448, frame 600 is frame 12 of sector 1, at s.offset + 2448 + 48 bytes.
    const uint64_t offset =
        s.offset + at / kSamplesPerFrame * s.stride + inSector * kBytesPerSample;
    const ssize_t got =
        ::pread(raw_.get(), buffer, n * kBytesPerSample, static_cast<off_t>(offset));
    if (got < 0) {
      detail = cannotRead(std::strerror(errno), s.path);
      return false;
    }
    // A file that has shrunk since it was measured reads as silence past its end.
    const uint64_t whole = static_cast<uint64_t>(got) / kBytesPerSample;
    // Only complete stereo frames are taken; one to three stray bytes at the end of a file are
    // dropped.
    for (uint64_t k = 0; k < whole; ++k) {
      out[(done + k) * 2] = fromBytes(buffer + k * 4, big);
      out[(done + k) * 2 + 1] = fromBytes(buffer + k * 4 + 2, big);
    }
    if (whole < n) return true;
    done += n;
  }
  return true;
}

template <typename Sample>
bool DiscAudio::readDecoded(const Segment& s, uint64_t from, std::span<Sample> out,
                            std::string& detail) {
  if ((!sound_ || soundPath_ != s.path) && !openDecoded(s.path, detail)) return false;
  // For a decoded segment the offset counts frames, where readRaw() adds it as bytes.
  const uint64_t at = s.offset + from;
  // Consecutive blocks continue where the decoder stands, so only a jump costs a seek.
  if (at != soundAt_) {
    if (!sound_->seek(at)) {
      // After a failed seek the decoder's position is no longer known, so it is dropped and the
      // next read opens the file afresh.
      soundPath_.clear();
      sound_.reset();
      return true;  // past what the decoder can reach: silence
    }
    soundAt_ = at;
  }
  int64_t got = 0;
  if constexpr (std::is_same_v<Sample, int16_t>) {
    got = sound_->read(out.data(), out.size() / 2);
  } else if constexpr (std::is_same_v<Sample, int32_t>) {
    got = sound_->readWide(out.data(), out.size() / 2);
  } else {
    got = sound_->readFloat(out.data(), out.size() / 2);
  }
  soundAt_ += static_cast<uint64_t>(std::max<int64_t>(got, 0));
  // A decoder that ends early (an estimated MP3 length) leaves silence.
  return true;
}

bool DiscAudio::openDecoded(const std::string& path, std::string& detail) {
  // The path is set again only once the file has passed the checks, so a failed open is never
  // taken for the file already in hand.
  soundPath_.clear();
  std::string why;
  sound_ = openSound(path, why);
  if (sound_) {
    // A file of other frames than the disc's would overrun the reads, which
    // are sized for the disc's rate, in stereo; a shorter one would end the
    // disc early.
    const SF_INFO& info = sound_->info();
    const uint64_t needs = decodedNeeds_[path];
    if (static_cast<uint32_t>(info.samplerate) != format_.rate || info.channels != 2) {
      why = "the file changed to " + describeSound(info.samplerate, info.channels);
    } else if (info.frames < 0 || static_cast<uint64_t>(info.frames) < needs) {
      why = "the file changed to " + std::to_string(std::max<sf_count_t>(info.frames, 0)) +
            " samples; the disc needs " + std::to_string(needs);
    } else {
      soundPath_ = path;
      soundAt_ = 0;
      return true;
    }
    sound_.reset();
  }
  detail = cannotRead(why, path);
  return false;
}

}  // namespace mdm
