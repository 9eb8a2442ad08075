/*
 * Decodes the best stream of one type in a movie file into frames, and tells a plain end from
 * damage. next() asks the decoder for a frame first and reads a packet only when the decoder needs
 * more. Damage does not end the decoding at once: the decoder is drained, frames from before the
 * damage still come out, and then the error is returned. seek() resets the state that reading has
 * built up, so that decoding can start again after an end or damage.
 */
#include "stream_decoder.h"

#include <algorithm>

namespace mdm {
namespace {

// Packets of sound a seek may leave unreadable before the decoder takes one:
// MPEG audio's parser, started within a frame, can take a dozen to find its
// way back into step.
constexpr int kSettlePackets = 64;

// The packet's time and the end of its span, in its stream's time base;
// false when it has no time, or the end would not fit.
bool spanOf(const AVPacket& packet, int64_t& at, int64_t& end) {
  // Written even when the result is false: next() passes lastTime_ here, which so becomes
  // AV_NOPTS_VALUE for a packet without a time.
  at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  const int64_t length = std::max<int64_t>(packet.duration, 0);
  if (at == AV_NOPTS_VALUE || at > INT64_MAX - length) return false;
  end = at + length;
  return true;
}

}  // namespace

std::unique_ptr<StreamDecoder> StreamDecoder::open(std::unique_ptr<MovieInput> input,
                                                   AVMediaType type, Failure& failure,
                                                   Others others) {
  // Stays valid when `input` is moved below, since only the pointer moves and not the MovieInput.
  const Ffmpeg& f = input->ff();
  const std::string path = input->path();
  std::unique_ptr<StreamDecoder> d(new StreamDecoder(std::move(input)));
  AVFormatContext* context = d->input_->context();
  const int index = f.format->av_find_best_stream(context, type, -1, -1, nullptr, 0);
  if (index < 0) {
    failure = {Err::UnsupportedFile, movieText(type == AVMEDIA_TYPE_VIDEO ? "No video in the file"
                                                                          : "No sound in the file",
                                               path)};
    return nullptr;
  }
  d->stream_ = context->streams[index];
  d->watchOthers_ = others == Others::Watch;
  // Unless the other streams are watched, the demuxer is told to drop their packets; watch() needs
  // to see them.
  for (unsigned i = 0; i < context->nb_streams && !d->watchOthers_; ++i) {
    if (static_cast<int>(i) != index) context->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVCodecParameters* parameters = d->stream_->codecpar;
  const AVCodec* codec = f.codec->avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) {
    failure = {Err::UnsupportedFile,
               movieText(std::string("No decoder installed for ") +
                             f.codec->avcodec_get_name(parameters->codec_id) + " in",
                         path)};
    return nullptr;
  }
  d->codec_ = f.codec->avcodec_alloc_context3(codec);
  d->packet_ = f.codec->av_packet_alloc();
  if (d->codec_ == nullptr || d->packet_ == nullptr) {
    failure = {Err::OutOfMemory, movieText("No memory to decode", path)};
    return nullptr;
  }
  d->codec_->thread_count = 1;
  if (f.codec->avcodec_parameters_to_context(d->codec_, parameters) < 0 ||
      f.codec->avcodec_open2(d->codec_, codec, nullptr) < 0) {
    failure = {Err::UnsupportedFile,
               movieText(std::string("Cannot decode the ") +
                             f.codec->avcodec_get_name(parameters->codec_id) + " of",
                         path)};
    return nullptr;
  }
  // Tells the decoder the unit of the packet times it is sent.
  d->codec_->pkt_timebase = d->stream_->time_base;
  return d;
}

StreamDecoder::~StreamDecoder() {
  if (input_) {
    const Ffmpeg& f = input_->ff();
    // Freed in the body, while input_ still holds the loaded libraries these calls belong to.
    f.codec->av_packet_free(&packet_);
    f.codec->avcodec_free_context(&codec_);
  }
}

void StreamDecoder::drain() {
  draining_ = true;
  // A null packet starts the draining: the decoder hands out the frames it holds and then reports
  // AVERROR_EOF. It takes no more packets until seek() flushes it.
  ff().codec->avcodec_send_packet(codec_, nullptr);
}

// Only notes the error and starts the draining; next() returns the detail once no held frame is
// left.
void StreamDecoder::damage(int64_t timestamp, std::string detail) {
  damaged_ = true;
  damageAt_ = timestamp;
  damageDetail_ = std::move(detail);
  drain();
}

void StreamDecoder::watch(const AVPacket& packet) {
  int64_t at = 0, end = 0;
  if (!watchOthers_ || !endKnown_ || !spanOf(packet, at, end)) return;
  const AVRational tb = input_->context()->streams[packet.stream_index]->time_base;
  // Streams differ in time base, so ends are compared in microseconds: 90000 at 1/90000 becomes
  // 1000000.
  end = ff().util->av_rescale_q(end, tb, AV_TIME_BASE_Q);
  if (dataEnd_ == AV_NOPTS_VALUE || end > dataEnd_) dataEnd_ = end;
}

// Ok with `end` false means a frame was given, Ok with `end` true that none is left.
// FileReadFailed comes with its text in `detail`.
Err StreamDecoder::next(AVFrame* frame, bool& end, std::string& detail) {
  const Ffmpeg& f = ff();
  end = false;
  while (true) {
    const int got = f.codec->avcodec_receive_frame(codec_, frame);
    if (got == 0) {
      // A decoded frame ends the leniency a seek granted; from now on undecodable data is damage.
      settling_ = 0;
      const int64_t at = frame->best_effort_timestamp;
      // What the decoder held from before the damage; not what lies after it.
      if (damaged_ && damageAt_ != AV_NOPTS_VALUE && at != AV_NOPTS_VALUE && at >= damageAt_) {
        f.util->av_frame_unref(frame);
        continue;
      }
      return Err::Ok;
    }
    // Tested before the end of the stream, or the drain that damage() started would pass for a
    // plain end.
    if (damaged_) {
      detail = damageDetail_;
      return Err::FileReadFailed;
    }
    // While draining no packet will follow, so a decoder that asks for more has ended as well.
    if (got == AVERROR_EOF || (got == AVERROR(EAGAIN) && draining_)) {
      end = true;
      return Err::Ok;
    }
    if (got != AVERROR(EAGAIN)) {
      if (settling_ > 0) {
        --settling_;
        continue;
      }
      damage(lastTime_, "the data cannot be decoded");
      continue;
    }
    LogWatch log(input_->context());
    const int read = f.format->av_read_frame(input_->context(), packet_);
    if (log.errors() && watchOthers_) {
      // The demuxer met damage and skipped to what it could read after it,
      // or to the end: the damage lies after the last of our data read. The
      // decoder that watches the whole file judges it; the others read on.
      if (read >= 0) f.codec->av_packet_unref(packet_);
      damage(readTo_, read == AVERROR_EOF ? "the data ends before the stated length"
                                          : "the container's data is damaged");
      continue;
    }
    if (read == AVERROR_EOF) {
      drain();
      continue;
    }
    if (read < 0) {
      // The place of a read error is unknown, so no held frame is dropped for its time.
      damage(AV_NOPTS_VALUE, ffmpegError(f, read));
      continue;
    }
    // Comes before the stream test, so that packets of every stream read count towards dataEnd_,
    // and before the packet is released.
    watch(*packet_);
    if (packet_->stream_index != stream_->index) {
      f.codec->av_packet_unref(packet_);
      continue;
    }
    if (int64_t end = 0; spanOf(*packet_, lastTime_, end)) {
      // The maximum, because packets come in decoding order: times 0, 3, 1, 2 of length 1 end at
      // 1, 4, 2, 3, and readTo_ must stay at 4.
      readTo_ = readTo_ == AV_NOPTS_VALUE ? end : std::max(readTo_, end);
    }
    const int sent = f.codec->avcodec_send_packet(codec_, packet_);
    f.codec->av_packet_unref(packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      if (settling_ > 0) {
        --settling_;
        continue;
      }
      // The loop goes on to receive: held frames timed before this packet are still given, then
      // the error.
      damage(lastTime_, "the data cannot be decoded");
    }
  }
}

// The stream to seek by: the first video stream with index entries, cover pictures left out, or
// else the decoder's own. A sound decoder may therefore seek by the video.
AVStream* StreamDecoder::indexed() const {
  const AVFormatContext* context = input_->context();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* s = context->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 &&
        ff().format->avformat_index_get_entries_count(s) > 0)
      return s;
  }
  return stream_;
}

bool StreamDecoder::seek(int64_t timestamp) {
  const Ffmpeg& f = ff();
  AVStream* via = indexed();
  if (via != stream_) {
    // Rounded down so that the target never lies after the time asked for: 50000 at 1/44100 is
    // 28.3 at 1/25 and becomes 28. With AVSEEK_FLAG_BACKWARD, reading may start earlier than
    // asked.
    timestamp =
        f.util->av_rescale_q_rnd(timestamp, stream_->time_base, via->time_base, AV_ROUND_DOWN);
  }
  const int rc =
      f.format->av_seek_frame(input_->context(), via->index, timestamp, AVSEEK_FLAG_BACKWARD);
  // Drops frames from the old place and lets a drained decoder take packets again. This and the
  // resets below happen even when the seek failed.
  f.codec->avcodec_flush_buffers(codec_);
  draining_ = false;
  damaged_ = false;
  damageAt_ = AV_NOPTS_VALUE;
  lastTime_ = AV_NOPTS_VALUE;
  readTo_ = AV_NOPTS_VALUE;
  dataEnd_ = AV_NOPTS_VALUE;
  // Only sound is given packets to settle; for video the first undecodable one is damage.
  settling_ = stream_->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? kSettlePackets : 0;
  // Where a failed seek left the reading is unknown: no end is judged.
  endKnown_ = rc >= 0;
  return rc >= 0;
}

}  // namespace mdm
