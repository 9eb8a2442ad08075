/*
 * Serves the movie's sound by frame position, although the decoder gives it in sequence. read(),
 * and the wide and float reads of a source that holds such samples, come down to fill(), which
 * copies from a buffer of decoded samples, seeks with reposition() or refills with decodeMore(),
 * and puts silence where there is no sound. The buffer's place comes from the first frame decoded
 * after an open or a seek; later frames follow on by count. fill() holds the mutex throughout, so
 * reposition() and decodeMore() take no lock and must be called under it.
 */
#include "movie_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mdm {
namespace {

// What the player takes for what the decoder gives.
SampleFormat playedFormat(AVSampleFormat decoded) {
  switch (decoded) {
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
      return SampleFormat::S32;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
      return SampleFormat::Float;
    default:
      return SampleFormat::S16;
  }
}

// Packed, not planar: fill() copies whole frames with one memcpy, so a frame's channels must lie
// side by side.
AVSampleFormat interleaved(SampleFormat played) {
  switch (played) {
    case SampleFormat::S32:
      return AV_SAMPLE_FMT_S32;
    case SampleFormat::Float:
      return AV_SAMPLE_FMT_FLT;
    default:
      return AV_SAMPLE_FMT_S16;
  }
}

// The shift keeps the upper 16 bits and so rounds down: 0x12345678 gives 0x1234, and -1 stays -1.
int16_t narrowed(int32_t s) { return static_cast<int16_t>(s >> 16); }
int16_t narrowed(float s) { return fullScaleSample(s); }

}  // namespace

std::unique_ptr<MovieSound> MovieSound::open(std::shared_ptr<const Ffmpeg> ff,
                                             const std::string& path, double origin, double seconds,
                                             Failure& failure) {
  std::unique_ptr<MovieInput> input = MovieInput::open(ff, path, failure);
  if (!input) return nullptr;
  // Asked here first because StreamDecoder::open() reports a missing stream as a failure, while a
  // movie without sound returns null with `failure` untouched.
  if (ff->format->av_find_best_stream(input->context(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) <
      0) {
    return nullptr;
  }
  std::unique_ptr<StreamDecoder> decoder =
      StreamDecoder::open(std::move(input), AVMEDIA_TYPE_AUDIO, failure);
  if (!decoder) return nullptr;
  const AVCodecParameters* parameters = decoder->stream()->codecpar;
  const int channels = parameters->ch_layout.nb_channels;
  if (parameters->sample_rate <= 0 || parameters->sample_rate > 384000 || channels <= 0 ||
      channels > kMaxSoundChannels) {
    failure = {Err::UnsupportedFile, movieText("Unsupported sound in the movie", path)};
    return nullptr;
  }
  std::unique_ptr<MovieSound> sound(new MovieSound(std::move(decoder)));
  const SampleFormat played = playedFormat(sound->decoder_->codec()->sample_fmt);
  sound->format_ = {static_cast<uint32_t>(parameters->sample_rate), static_cast<uint32_t>(channels),
                    played};
  sound->sampleBytes_ = played == SampleFormat::S16 ? 2 : 4;
  sound->origin_ = origin;
  sound->path_ = path;
  // The length is the movie's, not the sound stream's: 2.5 seconds at 44100 Hz make 110250 frames,
  // and fill() pads with silence where the sound ends sooner.
  sound->frames_ = static_cast<uint64_t>(std::llround(seconds * parameters->sample_rate));
  sound->frame_ = ff->util->av_frame_alloc();
  if (sound->frame_ == nullptr) {
    failure = {Err::OutOfMemory, movieText("No memory to decode", path)};
    return nullptr;
  }
  return sound;
}

MovieSound::~MovieSound() {
  const Ffmpeg& f = decoder_->ff();
  f.resample->swr_free(&convert_);
  f.util->av_frame_free(&frame_);
}

bool MovieSound::reposition(uint64_t first, std::string&) {
  const AVStream* stream = decoder_->stream();
  const double seconds = origin_ + static_cast<double>(first) / format_.rate;
  // Rounded down so that the target is not past the wanted sample: sample 48000 at 48000 Hz with
  // an origin of 0.5 is 1.5 seconds, or 1500 in a time base of 1/1000.
  int64_t timestamp = static_cast<int64_t>(std::floor(seconds / av_q2d(stream->time_base)));
  if (first == 0 && stream->start_time != AV_NOPTS_VALUE)
    timestamp = std::min(timestamp, stream->start_time);
  decoder_->seek(timestamp);
  if (convert_ != nullptr) decoder_->ff().resample->swr_free(&convert_);
  buffer_.clear();
  // The seek may land well before the target, so the place is left for the next decoded frame's
  // timestamp to tell.
  placed_ = false;
  ended_ = false;
  return true;
}

bool MovieSound::decodeMore(std::string& detail, bool& damaged) {
  const Ffmpeg& f = decoder_->ff();
  damaged = false;
  bool end = false;
  f.util->av_frame_unref(frame_);
  if (decoder_->next(frame_, end, detail) != Err::Ok) {
    damaged = true;
    return false;
  }
  if (end) return false;
  const uint32_t channels = format_.channels;
  // The converter is made for the first frame's sample format: a later frame
  // of another would be read as that one, past its planes.
  if (frame_->ch_layout.nb_channels != static_cast<int>(channels) ||
      frame_->sample_rate != static_cast<int>(format_.rate) ||
      (convert_ != nullptr && frame_->format != sampleFormat_)) {
    detail = "the sound changes its format midway";
    damaged = true;
    return false;
  }
  // Input and output share layout and rate, so only the sample format changes and `count` frames
  // of room are enough for what comes out.
  if (convert_ == nullptr) {
    sampleFormat_ = frame_->format;
    AVChannelLayout layout = frame_->ch_layout;
    if (f.resample->swr_alloc_set_opts2(
            &convert_, &layout, interleaved(format_.sample), frame_->sample_rate, &layout,
            static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr) < 0 ||
        f.resample->swr_init(convert_) < 0) {
      detail = "its sample format cannot be converted";
      damaged = true;
      return false;
    }
  }
  const int count = frame_->nb_samples;
  const size_t frameBytes = channels * sampleBytes_;
  std::vector<uint8_t> samples(static_cast<size_t>(count) * frameBytes);
  uint8_t* out[] = {samples.data()};
  const int converted = f.resample->swr_convert(
      convert_, out, count, const_cast<const uint8_t**>(frame_->extended_data), count);
  if (converted < 0) {
    detail = "its samples cannot be converted";
    damaged = true;
    return false;
  }
  samples.resize(static_cast<size_t>(converted) * frameBytes);
  // Only the first frame after an open or a seek is placed by its time. One of 1024 samples that
  // begins 480 before the origin gives at = -480: those 480 are cut from its front, and the other
  // 544 start at position 0.
  size_t skip = 0;
  if (!placed_) {
    const int64_t pts = frame_->best_effort_timestamp;
    const double seconds =
        pts == AV_NOPTS_VALUE ? origin_ : pts * av_q2d(decoder_->stream()->time_base);
    const int64_t at = std::llround((seconds - origin_) * format_.rate);
    if (at < 0) skip = std::min<size_t>(static_cast<size_t>(-at) * frameBytes, samples.size());
    bufferStart_ = static_cast<uint64_t>(std::max<int64_t>(at, 0));
    placed_ = true;
  }
  buffer_.insert(buffer_.end(), samples.begin() + static_cast<ptrdiff_t>(skip), samples.end());
  return true;
}

bool MovieSound::read(uint64_t first, std::span<int16_t> out, std::string& detail) {
  switch (format_.sample) {
    case SampleFormat::S32:
      return readNarrowed<int32_t>(first, out, detail);
    case SampleFormat::Float:
      return readNarrowed<float>(first, out, detail);
    default:
      return fill(first, reinterpret_cast<uint8_t*>(out.data()), out.size() / format_.channels,
                  detail);
  }
}

template <typename Sample>
bool MovieSound::readNarrowed(uint64_t first, std::span<int16_t> out, std::string& detail) {
  // Converted even when fill() fails, so `out` is written in full after damage too; what fill()
  // did not reach is still zero here.
  std::vector<Sample> deep(out.size());
  const bool ok =
      fill(first, reinterpret_cast<uint8_t*>(deep.data()), out.size() / format_.channels, detail);
  std::transform(deep.begin(), deep.end(), out.begin(), [](Sample s) { return narrowed(s); });
  return ok;
}

template <typename Sample>
bool MovieSound::readAsHeld(uint64_t first, std::span<Sample> out, uint64_t& good,
                            std::string& detail) {
  const uint64_t frames = out.size() / format_.channels;
  const bool ok = fill(first, reinterpret_cast<uint8_t*>(out.data()), frames, detail);
  // All or nothing: frames that fill() copied before it met damage are not counted.
  good = ok ? frames : 0;
  return ok;
}

bool MovieSound::readWide(uint64_t first, std::span<int32_t> out, uint64_t& good,
                          std::string& detail) {
  if (format_.sample != SampleFormat::S32) return SampleSource::readWide(first, out, good, detail);
  return readAsHeld(first, out, good, detail);
}

bool MovieSound::readFloat(uint64_t first, std::span<float> out, uint64_t& good,
                           std::string& detail) {
  if (format_.sample != SampleFormat::Float) {
    return SampleSource::readFloat(first, out, good, detail);
  }
  return readAsHeld(first, out, good, detail);
}

// Every format's silence is zero bytes.
bool MovieSound::fill(uint64_t first, uint8_t* out, uint64_t wanted, std::string& detail) {
  std::lock_guard lock(mutex_);
  const size_t frameBytes = format_.channels * sampleBytes_;
  auto end = [&] { return bufferStart_ + buffer_.size() / frameBytes; };
  // Forward by less than a second decodes on; anything else seeks.
  const bool seek =
      fresh_ ? first != 0
             : !placed_ || first < bufferStart_ || (!ended_ && first > end() + format_.rate);
  fresh_ = false;
  // At 48000 Hz with a buffer ending at 10000, a read at 58000 decodes on and one at 58001 seeks.
  // Once the sound has ended, a read further on needs no seek, as it gets silence.
  if (seek) reposition(first, detail);
  uint64_t filled = 0;
  while (filled < wanted) {
    const uint64_t at = first + filled;
    uint8_t* to = out + filled * frameBytes;
    // The sound may start after the wanted place: if its first frame is placed at 4800, positions
    // 0 to 4799 get silence and nothing more is decoded for them.
    if (placed_ && at < bufferStart_) {
      const uint64_t n = std::min(wanted - filled, bufferStart_ - at);
      std::memset(to, 0, n * frameBytes);
      filled += n;
      continue;
    }
    if (placed_ && at < end()) {
      const uint64_t n = std::min(wanted - filled, end() - at);
      std::memcpy(to, buffer_.data() + (at - bufferStart_) * frameBytes, n * frameBytes);
      filled += n;
      continue;
    }
    if (ended_) {
      std::memset(to, 0, (wanted - filled) * frameBytes);
      break;
    }
    // What is buffered lies before `at`. The start moves on before the clear because end() depends
    // on the buffer's size: a start of 2048 with 1024 frames becomes 3072, where the next decoded
    // frame belongs.
    if (placed_) {
      bufferStart_ = end();
      buffer_.clear();
    }
    bool damaged = false;
    if (!decodeMore(detail, damaged)) {
      if (damaged) {
        // The time is that of the frame wanted, counted from sample 0: frame 96000 at 48000 Hz is
        // 2000 ms. What was copied before it stays in `out`.
        detail = damageText(at * 1000 / format_.rate, "sound: " + detail, path_);
        return false;
      }
      ended_ = true;
      if (!placed_) {
        // Nothing from here on: a read before it seeks again.
        placed_ = true;
        bufferStart_ = at;
        buffer_.clear();
      }
    }
  }
  return true;
}

}  // namespace mdm
