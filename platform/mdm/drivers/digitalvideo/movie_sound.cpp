/*
 * Decodes a movie's sound and serves it by sample position, counted from the movie's origin and
 * not from the sound's own first stamp. The read methods all go through fill(), which copies from
 * one decoded buffer, decodes on when that runs out and seeks through reposition() when the place
 * asked for is out of reach. After a seek the buffer has no known position until place() gives it
 * one from the frames' stamps. Where the movie has no sound, before it begins or after it ends,
 * the reads give silence, so both tracks keep one timeline.
 */
#include "movie_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "played_format.h"

namespace mdm {
namespace {

// The packed formats, in which the channels alternate, as fill() copies whole frames from a single
// block.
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

// Frames held after a seek before the buffer is placed: a parser finding its
// way back into MPEG-PS stamps the frames up to the next packet header's
// time a frame late; the earliest place they give is the true one.
constexpr int kHeldFrames = 8;
// How far back a seek that landed past its target steps first.
constexpr double kFirstStepBack = 0.5;

}  // namespace

// A null result has two meanings: with `failure` set the open failed, without it the movie has no
// sound.
std::unique_ptr<MovieSound> MovieSound::open(std::shared_ptr<const Ffmpeg> ff,
                                             const std::string& path, double origin, double seconds,
                                             Failure& failure) {
  std::unique_ptr<MovieInput> input = MovieInput::open(ff, path, failure);
  if (!input) return nullptr;
  if (ff->format->av_find_best_stream(input->context(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) <
      0) {
    return nullptr;
  }
  std::unique_ptr<StreamDecoder> decoder =
      StreamDecoder::open(std::move(input), AVMEDIA_TYPE_AUDIO, failure);
  if (!decoder) return nullptr;
  const AVCodecParameters* parameters = decoder->stream()->codecpar;
  const int channels = parameters->ch_layout.nb_channels;
  // Checked before the rate and channel count are used as divisors and buffer sizes.
  if (parameters->sample_rate <= 0 || parameters->sample_rate > 384000 || channels <= 0 ||
      channels > kMaxSoundChannels) {
    failure = {Err::UnsupportedFile, movieText("Unsupported sound in the movie", path)};
    return nullptr;
  }
  std::unique_ptr<MovieSound> sound(new MovieSound(std::move(decoder)));
  const SampleFormat played = playedFormat(sound->decoder_->codec()->sample_fmt);
  sound->format_ = {static_cast<uint32_t>(parameters->sample_rate), static_cast<uint32_t>(channels),
                    played};
  // Bytes of one sample of one channel, after conversion.
  sound->sampleBytes_ = played == SampleFormat::S16 ? 2 : 4;
  sound->codec_ = ff->codec->avcodec_get_name(parameters->codec_id);
  // PCM's codecs, which FFmpeg numbers below the first ADPCM one, state
  // their depth in the container; FLAC's decoder states it in its context.
  const bool pcm = parameters->codec_id >= AV_CODEC_ID_FIRST_AUDIO &&
                   parameters->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
  // A 24-bit FLAC is held in wider samples but answers 24. Where no depth from 1 to 32 is stated,
  // the size of the held sample stands in: 16 or 32.
  const int raw =
      pcm ? parameters->bits_per_coded_sample : sound->decoder_->codec()->bits_per_raw_sample;
  sound->bits_ = raw > 0 && raw <= 32 ? static_cast<uint32_t>(raw)
                                      : static_cast<uint32_t>(sound->sampleBytes_ * 8);
  sound->origin_ = origin;
  sound->path_ = path;
  // The length is the movie's, not the sound's: 2.5 s at 44100 is 110250 samples, and fill() pads
  // what the sound lacks.
  sound->frames_ = static_cast<uint64_t>(std::llround(seconds * parameters->sample_rate));
  sound->frame_ = ff->util->av_frame_alloc();
  if (sound->frame_ == nullptr) {
    failure = {Err::OutOfMemory, movieText("No memory to decode", path)};
    return nullptr;
  }
  return sound;
}

// Both calls take null, as after an open that failed halfway or when nothing was decoded.
MovieSound::~MovieSound() {
  const Ffmpeg& f = decoder_->ff();
  f.resample->swr_free(&convert_);
  f.util->av_frame_free(&frame_);
}

bool MovieSound::reposition(uint64_t first, std::string& detail) {
  const AVStream* stream = decoder_->stream();
  const double target = origin_ + static_cast<double>(first) / format_.rate;
  const int64_t start = stream->start_time;
  for (double back = 0;; back = back == 0 ? kFirstStepBack : back * 2) {
    const bool fromStart = first == 0 || back > StreamDecoder::kLongestStepBack;
    // In ticks of the stream, rounded down so as not to land late: 9.5 s with a time base of
    // 1/1000 is 9500.
    int64_t timestamp = static_cast<int64_t>(
        std::floor((fromStart ? origin_ : target - back) / av_q2d(stream->time_base)));
    if (start != AV_NOPTS_VALUE && (fromStart || timestamp < start))
      timestamp = std::min(timestamp, start);
    decoder_->seek(timestamp);
    // The next frame makes a new converter, so nothing of the old place carries over.
    if (convert_ != nullptr) decoder_->ff().resample->swr_free(&convert_);
    buffer_.clear();
    placed_ = false;
    ended_ = false;
    // A seek to the start lands on the stream's first packet, which needs no
    // check.
    seeked_ = !fromStart;
    held_ = 0;
    earliest_ = INT64_MAX;
    bool damaged = false;
    while (!placed_ && decodeMore(detail, damaged)) {
    }
    if (damaged) return false;
    // The stream ended before enough frames were held, so the buffer is placed by those there are.
    if (!placed_ && !buffer_.empty()) place(earliest_ == INT64_MAX ? 0 : earliest_);
    // Still unplaced means that nothing was decoded; fill() then finds the end and gives silence.
    if (!placed_ || bufferStart_ <= first || fromStart) return true;
    // The seek already aimed at the stream's first stamp or before, and stepping back further
    // would change nothing.
    if (start != AV_NOPTS_VALUE && timestamp <= start) return true;
  }
}

int64_t MovieSound::placeOf(int64_t pts, int count) const {
  const AVStream* stream = decoder_->stream();
  const double tb = av_q2d(stream->time_base);
  const int64_t at = std::llround((pts * tb - origin_) * format_.rate);
  // Stamps are rounded (Matroska's to the millisecond): the frame's place is
  // counted in frames of its length from the stream's first stamp, as a play
  // from the start counts it where every frame is as long (a codec's fixed
  // frames, PCM as muxers cut it), wherever that lies within the stamp's
  // rounding; elsewhere that is as good a place as the stamp's.
  const double samplesPerTick = tb * format_.rate;
  if (count <= 0 || stream->start_time == AV_NOPTS_VALUE) return at;
  const int64_t first = std::llround((stream->start_time * tb - origin_) * format_.rate);
  // AAC at 44100 with 1024 samples a frame, stamped 23 ms: `at` is 1014 and one whole frame makes
  // 1024. The 10 between them lie within the 23 allowed for a millisecond's rounding, so 1024 is
  // taken.
  const int64_t counted =
      first + std::llround(static_cast<double>(at - first) / count) * int64_t{count};
  return static_cast<double>(std::abs(counted - at)) <= samplesPerTick / 2 + 1 ? counted : at;
}

// Sound from before the movie's origin is cut off: at -100, 16-bit stereo loses its first 400
// bytes and the buffer starts at 0.
void MovieSound::place(int64_t at) {
  const size_t frameBytes = format_.channels * sampleBytes_;
  if (at < 0) {
    buffer_.erase(buffer_.begin(),
                  buffer_.begin() + static_cast<ptrdiff_t>(std::min<size_t>(
                                        static_cast<size_t>(-at) * frameBytes, buffer_.size())));
  }
  bufferStart_ = static_cast<uint64_t>(std::max<int64_t>(at, 0));
  placed_ = true;
  seeked_ = false;
}

// Adds one decoded frame to the buffer. False with `damaged` unset is the plain end of the stream;
// with it set, `detail` has the reason.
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
  if (convert_ == nullptr) {
    sampleFormat_ = frame_->format;
    AVChannelLayout layout = frame_->ch_layout;
    // Rate and layout are the same on both sides. Only the sample format changes, so a frame comes
    // out as long as it went in.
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
  const int64_t pts = frame_->best_effort_timestamp;
  const size_t heldBefore = buffer_.size() / frameBytes;
  buffer_.insert(buffer_.end(), samples.begin(), samples.end());
  // Once placed, frames simply follow one another and their stamps are no longer looked at.
  if (placed_) return true;
  if (!seeked_) {
    place(pts == AV_NOPTS_VALUE ? 0 : placeOf(pts, converted));
    return true;
  }
  if (pts != AV_NOPTS_VALUE) {
    // Takes off what was held before, to get the start of the buffer: a frame at 12288 with 2048
    // held puts it at 10240.
    earliest_ = std::min(earliest_, placeOf(pts, converted) - static_cast<int64_t>(heldBefore));
  }
  if (++held_ >= kHeldFrames) place(earliest_ == INT64_MAX ? 0 : earliest_);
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

// Reads at full depth into a buffer of zeros, then narrows each sample; what a failed read did not
// reach stays silent.
template <typename Sample>
bool MovieSound::readNarrowed(uint64_t first, std::span<int16_t> out, std::string& detail) {
  std::vector<Sample> deep(out.size());
  const bool ok =
      fill(first, reinterpret_cast<uint8_t*>(deep.data()), out.size() / format_.channels, detail);
  std::transform(deep.begin(), deep.end(), out.begin(), [](Sample s) { return narrowed(s); });
  return ok;
}

// `good` is all or nothing: after an error no frame counts, even if some were filled.
template <typename Sample>
bool MovieSound::readAsHeld(uint64_t first, std::span<Sample> out, uint64_t& good,
                            std::string& detail) {
  const uint64_t frames = out.size() / format_.channels;
  const bool ok = fill(first, reinterpret_cast<uint8_t*>(out.data()), frames, detail);
  good = ok ? frames : 0;
  return ok;
}

// Only samples held as S32 are passed on as they are; the base class handles the others.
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
  // Buffer, decoder and converter change only below this lock, as reposition(), decodeMore() and
  // place() are called from here alone.
  std::lock_guard lock(mutex_);
  const size_t frameBytes = format_.channels * sampleBytes_;
  auto end = [&] { return bufferStart_ + buffer_.size() / frameBytes; };
  // Forward by less than a second decodes on; anything else seeks.
  const bool seek =
      fresh_ ? first != 0
             : !placed_ || first < bufferStart_ || (!ended_ && first > end() + format_.rate);
  fresh_ = false;
  if (seek && !reposition(first, detail)) {
    detail = damageText(first * 1000 / format_.rate, "sound: " + detail, path_);
    return false;
  }
  uint64_t filled = 0;
  while (filled < wanted) {
    const uint64_t at = first + filled;
    uint8_t* to = out + filled * frameBytes;
    // The sound begins later than the place asked for, so the gap is silent.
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
    // Past the end the rest is silence and the read still succeeds.
    if (ended_) {
      std::memset(to, 0, (wanted - filled) * frameBytes);
      break;
    }
    // The start moves up before the buffer is emptied, so the next frame lands right behind the
    // last. This also passes over sound that lies before `at`.
    if (placed_) {
      bufferStart_ = end();
      buffer_.clear();
    }
    bool damaged = false;
    if (!decodeMore(detail, damaged)) {
      if (damaged) {
        detail = damageText(at * 1000 / format_.rate, "sound: " + detail, path_);
        return false;
      }
      // The loop goes round once more and fills the rest with zeros.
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
