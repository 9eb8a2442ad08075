#include "movie_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mdm {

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
  if (parameters->sample_rate <= 0 || parameters->sample_rate > 384000 || channels <= 0 ||
      channels > kMaxSoundChannels) {
    failure = {Err::UnsupportedFile, movieText("Unsupported sound in the movie", path)};
    return nullptr;
  }
  std::unique_ptr<MovieSound> sound(new MovieSound(std::move(decoder)));
  sound->format_ = {static_cast<uint32_t>(parameters->sample_rate),
                    static_cast<uint32_t>(channels)};
  sound->origin_ = origin;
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
  int64_t timestamp = static_cast<int64_t>(std::floor(seconds / av_q2d(stream->time_base)));
  if (first == 0 && stream->start_time != AV_NOPTS_VALUE)
    timestamp = std::min(timestamp, stream->start_time);
  decoder_->seek(timestamp);
  if (convert_ != nullptr) decoder_->ff().resample->swr_free(&convert_);
  buffer_.clear();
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
  if (convert_ == nullptr) {
    sampleFormat_ = frame_->format;
    AVChannelLayout layout = frame_->ch_layout;
    if (f.resample->swr_alloc_set_opts2(&convert_, &layout, AV_SAMPLE_FMT_S16, frame_->sample_rate,
                                        &layout, static_cast<AVSampleFormat>(frame_->format),
                                        frame_->sample_rate, 0, nullptr) < 0 ||
        f.resample->swr_init(convert_) < 0) {
      detail = "its sample format cannot be converted";
      damaged = true;
      return false;
    }
  }
  const int count = frame_->nb_samples;
  std::vector<int16_t> samples(static_cast<size_t>(count) * channels);
  uint8_t* out[] = {reinterpret_cast<uint8_t*>(samples.data())};
  const int converted = f.resample->swr_convert(
      convert_, out, count, const_cast<const uint8_t**>(frame_->extended_data), count);
  if (converted < 0) {
    detail = "its samples cannot be converted";
    damaged = true;
    return false;
  }
  samples.resize(static_cast<size_t>(converted) * channels);
  size_t skip = 0;
  if (!placed_) {
    const int64_t pts = frame_->best_effort_timestamp;
    const double seconds =
        pts == AV_NOPTS_VALUE ? origin_ : pts * av_q2d(decoder_->stream()->time_base);
    const int64_t at = std::llround((seconds - origin_) * format_.rate);
    if (at < 0) skip = std::min<size_t>(static_cast<size_t>(-at) * channels, samples.size());
    bufferStart_ = static_cast<uint64_t>(std::max<int64_t>(at, 0));
    placed_ = true;
  }
  buffer_.insert(buffer_.end(), samples.begin() + static_cast<ptrdiff_t>(skip), samples.end());
  return true;
}

bool MovieSound::read(uint64_t first, std::span<int16_t> out, std::string& detail) {
  std::lock_guard lock(mutex_);
  const uint32_t channels = format_.channels;
  const uint64_t wanted = out.size() / channels;
  auto end = [&] { return bufferStart_ + buffer_.size() / channels; };
  // Forward by less than a second decodes on; anything else seeks.
  const bool seek =
      fresh_ ? first != 0
             : !placed_ || first < bufferStart_ || (!ended_ && first > end() + format_.rate);
  fresh_ = false;
  if (seek) reposition(first, detail);
  uint64_t filled = 0;
  while (filled < wanted) {
    const uint64_t at = first + filled;
    int16_t* to = out.data() + filled * channels;
    if (placed_ && at < bufferStart_) {
      const uint64_t n = std::min(wanted - filled, bufferStart_ - at);
      std::fill_n(to, n * channels, int16_t{0});
      filled += n;
      continue;
    }
    if (placed_ && at < end()) {
      const uint64_t n = std::min(wanted - filled, end() - at);
      std::memcpy(to, buffer_.data() + (at - bufferStart_) * channels,
                  n * channels * sizeof(int16_t));
      filled += n;
      continue;
    }
    if (ended_) {
      std::fill_n(to, (wanted - filled) * channels, int16_t{0});
      break;
    }
    if (placed_) {
      bufferStart_ = end();
      buffer_.clear();
    }
    bool damaged = false;
    if (!decodeMore(detail, damaged)) {
      if (damaged) {
        detail = "The movie's sound cannot be read: " + detail + ".";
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
