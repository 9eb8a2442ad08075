#include "video_track.h"

#include <cmath>

namespace mdm {
namespace {

// Data that ends this much before the container's stated length is a file
// cut short: more than a frame or a sound packet of a whole file falls short.
constexpr double kShortfallMicros = 500'000;

}  // namespace

VideoTrack::VideoTrack(std::unique_ptr<StreamDecoder> decoder) : decoder_(std::move(decoder)) {}

VideoTrack::~VideoTrack() {
  if (pending_ != nullptr) ff().util->av_frame_free(&pending_);
}

std::unique_ptr<VideoTrack> VideoTrack::open(std::shared_ptr<const Ffmpeg> ff,
                                             const std::string& path, Failure& failure) {
  std::unique_ptr<MovieInput> input = MovieInput::open(ff, path, failure);
  if (!input) return nullptr;
  AVFormatContext* context = input->context();
  std::unique_ptr<StreamDecoder> decoder = StreamDecoder::open(
      std::move(input), AVMEDIA_TYPE_VIDEO, failure, StreamDecoder::Others::Watch);
  if (!decoder) return nullptr;
  std::unique_ptr<VideoTrack> track(new VideoTrack(std::move(decoder)));
  AVStream* stream = track->decoder_->stream();
  MovieInfo& info = track->info_;
  info.width = stream->codecpar->width;
  info.height = stream->codecpar->height;
  info.codec = ff->codec->avcodec_get_name(stream->codecpar->codec_id);
  if (info.width <= 0 || info.height <= 0 || info.width > kMaxExtent || info.height > kMaxExtent) {
    failure = {Err::UnsupportedFile, movieText("Picture size " + std::to_string(info.width) + "x" +
                                                   std::to_string(info.height) + " out of range in",
                                               path)};
    return nullptr;
  }
  info.rate = ff->format->av_guess_frame_rate(context, stream, nullptr);
  if (info.rate.num <= 0 || info.rate.den <= 0 || info.rate.num / info.rate.den >= kMaxFrameRate) {
    failure = {Err::UnsupportedFile, movieText("No usable frame rate in", path)};
    return nullptr;
  }
  info.aspect = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio
                                                    : stream->codecpar->sample_aspect_ratio;
  track->start_ = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  double seconds = 0;
  if (stream->duration > 0) {
    seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  } else if (context->duration > 0) {
    seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
  }
  // A length past a day is taken as damage in the index, not as the movie's.
  seconds = std::min(seconds, 86400.0);
  info.frames = std::llround(seconds * av_q2d(info.rate));
  info.lengthMs = static_cast<uint64_t>(std::llround(seconds * 1000));
  track->pending_ = ff->util->av_frame_alloc();
  if (track->pending_ == nullptr) {
    failure = {Err::OutOfMemory, movieText("No memory to decode", path)};
    return nullptr;
  }
  track->decodeFirst();
  // A length FFmpeg estimated from the last packets' stamps (MPEG-PS) misses
  // the frames after the last stamp: the frames are counted from the end.
  if (context->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) {
    if (const int64_t counted = track->countFrames(info.frames); counted > 0) {
      info.frames = std::min<int64_t>(counted, std::llround(86400 * av_q2d(info.rate)));
      info.lengthMs = static_cast<uint64_t>(
          std::llround(static_cast<double>(info.frames) * 1000 / av_q2d(info.rate)));
    }
    track->seek(track->start_);
    track->hasPending_ = false;
    track->decodeFirst();
  }
  return track;
}

void VideoTrack::decodeFirst() {
  std::string detail;
  bool end = false;
  // Damage here is met again, and told, by the play that seeks past it.
  if (decode(pending_, end, detail) != Err::Ok || end) {
    ff().util->av_frame_unref(pending_);
    nextIndex_ = -1;
    return;
  }
  // Only a lead of a frame or two: MPEG-4's packed B-frames in AVI. A first
  // picture stamped later than that is where the movie's pictures begin.
  const int64_t stamp = pending_->best_effort_timestamp;
  const double frameTicks = 1 / (av_q2d(info_.rate) * av_q2d(decoder_->stream()->time_base));
  if (stamp != AV_NOPTS_VALUE && stamp > start_ &&
      static_cast<double>(stamp - start_) <= 2 * frameTicks + 0.5) {
    lead_ = stamp - start_;
  }
  hasPending_ = true;
  nextIndex_ = indexOf(pending_);
}

int64_t VideoTrack::countFrames(int64_t estimate) {
  const double frameTime = 1 / av_q2d(info_.rate);
  for (double back = 2;; back *= 2) {
    const int64_t from = std::max<int64_t>(0, estimate - std::llround(back / frameTime));
    seek(from == 0 ? start_ : timestampOf(from));
    int64_t last = -1;
    bool first = true;
    bool overshot = false;
    std::string detail;
    // Data far past the estimate is not counted at the open.
    const int64_t most = estimate + std::llround(StreamDecoder::kLongestStepBack / frameTime);
    while (true) {
      bool end = false;
      ff().util->av_frame_unref(pending_);
      if (decode(pending_, end, detail) != Err::Ok || end) break;
      if (last > most) return 0;
      const int64_t at = indexOf(pending_);
      if (first && at > estimate) overshot = true;
      first = false;
      last = std::max(last, at);
    }
    ff().util->av_frame_unref(pending_);
    // Nothing decoded from there, or only past the estimate: from further
    // back, within bounds (the estimate stands when nothing decodes there).
    if ((last < 0 || overshot) && from > 0) {
      if (back >= StreamDecoder::kLongestStepBack) return 0;
      continue;
    }
    return last + 1;
  }
}

int64_t VideoTrack::indexOf(const AVFrame* frame) const {
  return indexAt(frame->best_effort_timestamp);
}

int64_t VideoTrack::indexAt(int64_t pts) const {
  if (pts == AV_NOPTS_VALUE) return nextIndex_;
  const AVRational tb = decoder_->stream()->time_base;
  // (pts - start) * tb * rate, rounded to the nearest frame.
  const double at = static_cast<double>(pts - start_ - lead_) * av_q2d(tb) * av_q2d(info_.rate);
  return std::llround(at);
}

int64_t VideoTrack::timestampOf(int64_t index) const {
  const AVRational tb = decoder_->stream()->time_base;
  const double seconds = static_cast<double>(index) / av_q2d(info_.rate);
  return start_ + lead_ + static_cast<int64_t>(std::floor(seconds / av_q2d(tb)));
}

int64_t VideoTrack::indexAtMicros(int64_t micros) const {
  return std::llround((static_cast<double>(micros) / AV_TIME_BASE - origin()) * av_q2d(info_.rate));
}

// Only a length the container's header states, not one FFmpeg estimated from
// the data or the bit rate, can show the data short.
bool VideoTrack::endsEarly() const {
  const AVFormatContext* context = decoder_->input().context();
  const int64_t data = decoder_->dataEnd();
  if (data == AV_NOPTS_VALUE || context->duration <= 0 ||
      context->duration_estimation_method != AVFMT_DURATION_FROM_STREAM)
    return false;
  const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
  return static_cast<double>(start) + static_cast<double>(context->duration) -
             static_cast<double>(data) >
         kShortfallMicros;
}

Err VideoTrack::damaged(int64_t index) {
  damagedAt_ = index;
  hasPending_ = false;
  nextIndex_ = -1;  // no frame is next until a seek
  return Err::FileReadFailed;
}

void VideoTrack::seek(int64_t timestamp) {
  decoder_->seek(timestamp);
  lastDecoded_ = -1;
}

Err VideoTrack::decode(AVFrame* frame, bool& end, std::string& detail) {
  if (decoder_->next(frame, end, detail) != Err::Ok)
    return damaged(indexAt(decoder_->damageTime()));
  if (!end) {
    // The decoder's last picture may come without a stamp: it follows the
    // one before.
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE && lastDecoded_ >= 0)
      frame->best_effort_timestamp = timestampOf(lastDecoded_ + 1);
    lastDecoded_ = indexOf(frame);
  }
  if (end && endsEarly()) {
    detail = "the data ends before the stated length";
    return damaged(indexAtMicros(decoder_->dataEnd()));
  }
  return Err::Ok;
}

Err VideoTrack::decodeTo(int64_t index, bool& overshot, std::string& detail) {
  overshot = false;
  bool first = true;
  while (true) {
    bool end = false;
    ff().util->av_frame_unref(pending_);
    if (Err e = decode(pending_, end, detail); e != Err::Ok) return e;
    if (end) {
      nextIndex_ = index;
      return Err::Ok;
    }
    const int64_t at = indexOf(pending_);
    if (first && at > index) overshot = true;
    first = false;
    if (at >= index) {
      hasPending_ = true;
      nextIndex_ = at;
      return Err::Ok;
    }
  }
}

Err VideoTrack::seekTo(int64_t index, std::string& detail) {
  if (index == nextIndex_) return Err::Ok;
  const int64_t second = std::max<int64_t>(1, std::llround(av_q2d(info_.rate)));
  // Back by doubling steps where the seek landed past the key frame before
  // the frame (MPEG-PS's bisection goes by stamps, not key frames, and an
  // index may lack the key frame), at last from the start.
  for (int64_t back = 0;; back = back == 0 ? second : back * 2) {
    hasPending_ = false;
    const bool fromStart = index - back <= 0 || back > StreamDecoder::kLongestStepBack * second;
    seek(fromStart ? start_ : timestampOf(index - back));
    bool overshot = false;
    if (Err e = decodeTo(index, overshot, detail); e != Err::Ok) return e;
    if (fromStart || (!overshot && (hasPending_ || index >= info_.frames))) return Err::Ok;
  }
}

Err VideoTrack::next(AVFrame* frame, int64_t& index, bool& end, std::string& detail) {
  end = false;
  ff().util->av_frame_unref(frame);
  if (hasPending_) {
    hasPending_ = false;
    ff().util->av_frame_move_ref(frame, pending_);
  } else if (Err e = decode(frame, end, detail); e != Err::Ok || end) {
    if (e != Err::Ok) index = damagedAt_;
    return e;
  }
  index = indexOf(frame);
  // A picture the decoder patched up over errors in its data.
  if (frame->decode_error_flags != 0) {
    ff().util->av_frame_unref(frame);
    detail = "a picture with errors";
    return damaged(index);
  }
  nextIndex_ = index + 1;
  return Err::Ok;
}

}  // namespace mdm
