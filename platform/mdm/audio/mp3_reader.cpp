#include "mp3_reader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "files/file_head.h"
#include "lazy_mpg123.h"
#include "xing_header.h"

namespace mdm {
namespace {

// The formats are cleared first because a new handle accepts others too; allowing 16-bit at each
// rate libmpg123 lists then lets the file's own rate through unconverted.
bool accept16Bit(const Mpg123& calls, mpg123_handle* handle) {
  if (calls.mpg123_format_none(handle) != MPG123_OK) return false;
  const long* rates = nullptr;
  size_t count = 0;
  calls.mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) {
    if (calls.mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
        MPG123_OK)
      return false;
  }
  return true;
}

// The first bytes of the range's first MPEG frame, past an ID3v2 tag.
struct FirstFrame {
  std::array<uint8_t, 256> bytes{};
  size_t size = 0;
  uint64_t offset = 0;  // from the range's start
  uint64_t streamBytes = 0;
  std::span<const uint8_t> frame() const { return std::span(bytes.data(), size); }
};

FirstFrame readFirstFrame(int fd, ByteRange range) {
  FirstFrame f;
  f.streamBytes = range.end - range.begin;
  std::array<uint8_t, 10> tag{};
  if (f.streamBytes < tag.size() || !readAt(fd, tag.data(), tag.size(), range.begin)) return f;
  f.offset = id3v2Size(tag);
  if (f.offset >= f.streamBytes) return f;
  const ssize_t got =
      preadSome(fd, f.bytes.data(), std::min<uint64_t>(f.bytes.size(), f.streamBytes - f.offset),
                range.begin + f.offset);
  if (got > 0) f.size = static_cast<size_t>(got);
  return f;
}

}  // namespace

Mp3Reader::Mp3Reader(std::shared_ptr<const Mpg123> mpg123, UniqueFd fd, ByteRange range,
                     mpg123_handle* handle)
    : mpg123_(std::move(mpg123)), fd_(std::move(fd)), range_(range), handle_(handle) {}

// libmpg123 asks for a frame's header, then its body, a few hundred bytes
// each: they come from a buffer, so that a count of a long file reads it in
// large blocks rather than two system calls a frame.
ssize_t Mp3Reader::readBytes(void* self, void* buffer, size_t count) {
  auto& r = *static_cast<Mp3Reader*>(self);
  const uint64_t left = r.range_.end - r.range_.begin - r.at_;
  if (count > left) count = static_cast<size_t>(left);
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (r.at_ < r.bufferAt_ || r.at_ >= r.bufferAt_ + r.buffered_) {
      const uint64_t want = std::min<uint64_t>(r.buffer_.size(), left - done);
      const ssize_t got = preadSome(r.fd_.get(), r.buffer_.data(), static_cast<size_t>(want),
                                    r.range_.begin + r.at_);
      if (got <= 0) return done > 0 ? static_cast<ssize_t>(done) : got;
      r.bufferAt_ = r.at_;
      r.buffered_ = static_cast<size_t>(got);
    }
    const size_t from = static_cast<size_t>(r.at_ - r.bufferAt_);
    const size_t n = std::min(count - done, r.buffered_ - from);
    std::memcpy(out + done, r.buffer_.data() + from, n);
    done += n;
    r.at_ += n;
  }
  return static_cast<ssize_t>(done);
}

off_t Mp3Reader::seekBytes(void* self, off_t offset, int whence) {
  auto& r = *static_cast<Mp3Reader*>(self);
  const int64_t size = static_cast<int64_t>(r.range_.end - r.range_.begin);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(r.at_);
  if (whence == SEEK_END) base = size;
  const int64_t to = base + offset;
  // The end itself is a valid position; a refused seek leaves at_ as it was. In a range of 1000
  // bytes, -128 from SEEK_END gives 872.
  if (to < 0 || to > size) return -1;
  r.at_ = static_cast<uint64_t>(to);
  return static_cast<off_t>(to);
}

Mp3Reader::~Mp3Reader() {
  // Runs before the members are destroyed, so the library and the descriptor still exist while the
  // handle is closed.
  mpg123_->mpg123_close(handle_);
  mpg123_->mpg123_delete(handle_);
}

std::unique_ptr<Mp3Reader> Mp3Reader::open(UniqueFd fd, ByteRange range, std::string& why) {
  std::shared_ptr<const Mpg123> mpg123 = loadMpg123(why);
  if (!mpg123) return nullptr;
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123->mpg123_new(nullptr, &error);
  if (handle == nullptr) {
    why = mpg123->mpg123_plain_strerror(error);
    return nullptr;
  }
  std::unique_ptr<Mp3Reader> reader(new Mp3Reader(mpg123, std::move(fd), range, handle));
  const FirstFrame first = readFirstFrame(reader->fd_.get(), range);
  // A header that counts less than the stream holds would end the sound at
  // its count: libmpg123 reads past it, and its frame (silence) and the
  // delays the gapless decode cuts are skipped here, as ffmpeg skips them.
  const std::optional<XingHeader> undercount =
      undercountingXingHeader(first.frame(), first.offset, first.streamBytes);
  long flags = MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN;
  if (undercount) {
    flags |= MPG123_IGNORE_INFOFRAME;
    reader->lead_ =
        undercount->samplesPerFrame +
        (undercount->delay >= 0 ? static_cast<uint64_t>(undercount->delay) + kMpegDecoderDelay : 0);
  }
  // Quiet, gapless (the encoder's padding is not sound), and a stream that
  // changes its rate or channels midway is the end of it, not a new song.
  if (mpg123->mpg123_param(handle, MPG123_ADD_FLAGS, flags, 0) != MPG123_OK ||
      !accept16Bit(*mpg123, handle) ||
      mpg123->mpg123_replace_reader_handle(handle, readBytes, seekBytes, nullptr) != MPG123_OK ||
      mpg123->mpg123_open_handle(handle, reader.get()) != MPG123_OK) {
    why = mpg123->mpg123_strerror(handle);
    return nullptr;
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123->mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
    why = mpg123->mpg123_strerror(handle);
    return nullptr;
  }
  reader->rate_ = static_cast<int>(rate);
  reader->channels_ = channels;
  // An encoder's header gives the exact length when libmpg123 reads it to
  // the same count; anything else (no header, an estimate from the bit
  // rate, a cut file) is counted frame by frame when first asked for.
  const std::optional<XingHeader> xing =
      undercount ? std::nullopt : readXingHeader(first.frame(), first.offset, first.streamBytes);
  const off_t length = mpg123->mpg123_length(handle);
  if (xing && length > 0 && static_cast<uint64_t>(length) == xing->length()) {
    reader->frames_ = static_cast<uint64_t>(length);
    reader->counted_ = true;
  }
  mpg123_frameinfo frame{};
  if (mpg123->mpg123_info(handle, &frame) == MPG123_OK) reader->layer_ = frame.layer;
  if (reader->lead_ > 0 && !reader->seek(0)) {
    why = mpg123->mpg123_strerror(handle);
    return nullptr;
  }
  return reader;
}

uint64_t Mp3Reader::frames() {
  if (counted_) return frames_;
  counted_ = true;
  // A scan that fails part way leaves the length of what it could count.
  mpg123_->mpg123_scan(handle_);
  const off_t length = mpg123_->mpg123_length(handle_);
  frames_ = length > 0 && static_cast<uint64_t>(length) > lead_
                ? static_cast<uint64_t>(length) - lead_
                : 0;
  return frames_;
}

bool Mp3Reader::seek(uint64_t frame) {
  return mpg123_->mpg123_seek(handle_, static_cast<off_t>(frame + lead_), SEEK_SET) >= 0;
}

int64_t Mp3Reader::read(int16_t* out, uint64_t frames) {
  const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(channels_);
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  const size_t wanted = frames * frameBytes;
  size_t filled = 0;
  while (filled < wanted) {
    size_t done = 0;
    const int rc = mpg123_->mpg123_read(handle_, bytes + filled, wanted - filled, &done);
    // Counted before the result is looked at, since bytes can arrive together with a code other
    // than MPG123_OK.
    filled += done;
    if (rc == MPG123_NEW_FORMAT) {
      // Told once more after a seek; a stream that really changes has ended.
      long rate = 0;
      int channels = 0;
      int encoding = 0;
      if (mpg123_->mpg123_getformat(handle_, &rate, &channels, &encoding) == MPG123_OK &&
          rate == rate_ && channels == channels_)
        continue;
      break;
    }
    // Nothing more to come: the end, or a decoder that makes no headway.
    if (rc == MPG123_DONE || (rc == MPG123_OK && done == 0)) break;
    // Frames decoded before the error are still delivered: 6000 stereo bytes return 1500, and -1
    // means none came.
    if (rc != MPG123_OK) return filled > 0 ? static_cast<int64_t>(filled / frameBytes) : -1;
  }
  return static_cast<int64_t>(filled / frameBytes);
}

}  // namespace mdm
