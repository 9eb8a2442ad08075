/*
 * Opens a sound file through a SoundReader, refuses headers with channels or rates out of range,
 * and hands out its samples as 16-bit, 32-bit or float frames. The read methods meet in readAs(),
 * which seeks when needed, decodes, fills the rest with silence and says how much is good. One
 * mutex guards the decoder, its read position and the cached length, since a read moves or uses
 * all three.
 */
#include "sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "language/detail_text.h"

namespace mdm {
namespace {

// More channels than any real file has; a header that claims more is
// hostile or broken.
constexpr int kMaxChannels = 64;
// Inclusive, like kMaxChannels; open() compares the header's signed values with both before it
// casts them to unsigned.
constexpr int kMaxRate = 1'000'000;

// Gives the depth the file stores, not the one it is decoded to: u-law and A-law count as 8 bits.
// Subformats without a case, 16-bit PCM and Vorbis among them, keep the defaults of 16 bits and
// not floating.
SoundFileInfo describe(int format) {
  SoundFileInfo info;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      info.bitsPerSample = 8;
      break;
    case SF_FORMAT_PCM_24:
      info.bitsPerSample = 24;
      break;
    case SF_FORMAT_PCM_32:
      info.bitsPerSample = 32;
      break;
    case SF_FORMAT_FLOAT:
      info.bitsPerSample = 32;
      info.floating = true;
      break;
    case SF_FORMAT_DOUBLE:
      info.bitsPerSample = 64;
      info.floating = true;
      break;
    default:
      break;
  }
  return info;
}

// Leaves `file` null, which is how a caller tells a refusal. An empty reason drops the colon as
// well.
SoundFile::Opened failed(Err error, std::string_view problem, const std::string& path,
                         std::string_view reason) {
  SoundFile::Opened r;
  r.error = error;
  DetailText text;
  text.text(problem).name(path);
  if (!reason.empty()) text.text(": ").text(reason);
  r.detail = text.text(".").str();
  return r;
}

}  // namespace

// A length the reader knows is stored at once; otherwise frames_ stays empty until framesLocked()
// is first called. The body uses file_ because the parameter has been moved from by then.
SoundFile::SoundFile(std::unique_ptr<SoundReader> file, std::string path, PcmFormat format,
                     SoundFileInfo info)
    : file_(std::move(file)), path_(std::move(path)), format_(format), info_(info) {
  if (file_->lengthKnown()) frames_ = static_cast<uint64_t>(file_->head().frames);
}

uint64_t SoundFile::frames() const {
  std::lock_guard lock(mutex_);
  return framesLocked();
}

// The caller holds mutex_. readAs() calls this and not frames(), which would lock the same
// non-recursive mutex a second time.
uint64_t SoundFile::framesLocked() const {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge length.
  // The result is kept, so info() is asked once.
  if (!frames_) frames_ = static_cast<uint64_t>(std::max<sf_count_t>(file_->info().frames, 0));
  return *frames_;
}

SoundFile::~SoundFile() = default;

SoundFile::Opened SoundFile::open(const std::string& path) {
  // libsndfile says only "unrecognised format" for a file it cannot open at
  // all, so the system's reason and the kind of file are told apart from it.
  std::string why;
  OpenFailure failure = OpenFailure::None;
  std::unique_ptr<SoundReader> file = openSound(path, why, &failure);
  switch (failure) {
    case OpenFailure::None:
      break;
    case OpenFailure::NotRegular:
      return failed(Err::CannotOpenFile, "Not a regular file: ", path, "");
    case OpenFailure::NotSound:
      return failed(Err::UnsupportedFile, "Not a readable audio file: ", path, "");
    case OpenFailure::System:
    case OpenFailure::NoDecoder:
      return failed(Err::CannotOpenFile, "Cannot open the audio file ", path, why);
  }
  const SF_INFO sfInfo = file->head();
  if (sfInfo.channels < 1 || sfInfo.channels > kMaxChannels) {
    return failed(Err::UnsupportedFile, "Unsupported channels in the audio file ", path,
                  std::to_string(sfInfo.channels) + ", not 1 to " + std::to_string(kMaxChannels));
  }
  if (sfInfo.samplerate < 1 || sfInfo.samplerate > kMaxRate) {
    return failed(
        Err::UnsupportedFile, "Unsupported rate in the audio file ", path,
        std::to_string(sfInfo.samplerate) + " Hz, not 1 to " + std::to_string(kMaxRate) + " Hz");
  }
  // The constructor casts a known length to unsigned, so a negative one has to stop here.
  if (file->lengthKnown() && sfInfo.frames < 0)
    return failed(Err::UnsupportedFile, "Unknown length of the audio file ", path, "");
  // Built before the reader is moved into the SoundFile, because sampleFormat() is asked of it
  // here.
  const PcmFormat format{static_cast<uint32_t>(sfInfo.samplerate),
                         static_cast<uint32_t>(sfInfo.channels), file->sampleFormat()};
  Opened r;
  // The constructor is private, so std::make_unique could not call it.
  r.file.reset(new SoundFile(std::move(file), path, format, describe(sfInfo.format)));
  return r;
}

// For callers that need just success or failure; the count of good frames is dropped.
bool SoundFile::read(uint64_t first, std::span<int16_t> out, std::string& detail) {
  uint64_t good = 0;
  return readSome(first, out, good, detail);
}

bool SoundFile::readSome(uint64_t first, std::span<int16_t> out, uint64_t& good,
                         std::string& detail) {
  return readAs(first, out, good, detail,
                [](SoundReader& f, int16_t* to, uint64_t n) { return f.read(to, n); });
}

bool SoundFile::readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                         std::string& detail) {
  return readAs(first, out, good, detail,
                [](SoundReader& f, int32_t* to, uint64_t n) { return f.readWide(to, n); });
}

bool SoundFile::readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                          std::string& detail) {
  // Files of other sample formats go to the base class's conversion, before mutex_ is taken here.
  if (format_.sample != SampleFormat::Float)
    return SampleSource::readFloat(first, out, good, detail);
  return readAs(first, out, good, detail,
                [](SoundReader& f, float* to, uint64_t n) { return f.readFloat(to, n); });
}

// Fills the whole of `out`, with sound or silence, and sets `good` in frames. Frames past the
// file's end count as good: with 1000 frames, a stereo read of 200 from 900 decodes 100, zeroes
// `out` from sample 200 on, and returns true with `good` at 200. If the data stops at frame 950
// instead, `good` is 50 and the result false.
template <class Sample, class Decode>
bool SoundFile::readAs(uint64_t first, std::span<Sample> out, uint64_t& good, std::string& detail,
                       Decode decode) {
  std::lock_guard lock(mutex_);
  const uint64_t wanted = out.size() / format_.channels;
  uint64_t done = 0;
  good = 0;
  const uint64_t frames = framesLocked();
  if (first < frames) {
    // Reads that follow on from one another skip the seek.
    if (first != next_) {
      if (!file_->seek(first)) {
        std::fill(out.begin(), out.end(), Sample{0});
        detail = DetailText().text("Cannot seek in the audio file ").name(path_).text(".").str();
        return false;
      }
      next_ = first;
    }
    const uint64_t take = std::min(wanted, frames - first);
    const int64_t got = decode(*file_, out.data(), take);
    done = got > 0 ? static_cast<uint64_t>(got) : 0;
    // Advances by what was decoded, not by what was asked, so that next_ still matches the decoder
    // after a short read.
    next_ += done;
  }
  // Also clears samples left over when the size of `out` is not a multiple of the channels. An
  // error from the decoder gives `done` 0, so all of `out` is silence.
  std::fill(out.begin() + static_cast<ptrdiff_t>(done * format_.channels), out.end(), Sample{0});
  // A file that ends before its header says is cut short: what is there
  // plays, and the rest is reported, never made up.
  if (first < frames && done < std::min(wanted, frames - first)) {
    good = done;
    detail = DetailText().text("The audio file ends early: ").name(path_).text(".").str();
    return false;
  }
  good = wanted;
  return true;
}

}  // namespace mdm
