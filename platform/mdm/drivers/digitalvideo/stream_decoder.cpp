/*
 * Opens one stream of a movie and turns its packets into frames. Opening picks the stream, finds
 * its codec and readies the decoder; after that, frames are pulled one by one, with packets read
 * only when the decoder asks for more. At the file's end the decoder is drained of the frames it
 * still holds, and a seek clears that state so that reading can go on.
 */
#include "stream_decoder.h"

namespace mdm {

std::unique_ptr<StreamDecoder> StreamDecoder::open(std::unique_ptr<MovieInput> input,
                                                   AVMediaType type, Failure& failure) {
  const Ffmpeg& f = input->ff();
  // Copied because the input is moved away on the next line, while the failure texts still need
  // the path.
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
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    // Lets the demuxer drop the other streams' packets early; next() still checks the index of
    // those that come through.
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
  // From here on an early return frees whatever was allocated through the destructor; FFmpeg's
  // free functions accept null.
  if (d->codec_ == nullptr || d->packet_ == nullptr) {
    failure = {Err::OutOfMemory, movieText("No memory to decode", path)};
    return nullptr;
  }
  // Must be set before avcodec_open2, which sets up the threads.
  d->codec_->thread_count = 1;
  if (f.codec->avcodec_parameters_to_context(d->codec_, parameters) < 0 ||
      f.codec->avcodec_open2(d->codec_, codec, nullptr) < 0) {
    failure = {Err::UnsupportedFile,
               movieText(std::string("Cannot decode the ") +
                             f.codec->avcodec_get_name(parameters->codec_id) + " of",
                         path)};
    return nullptr;
  }
  d->codec_->pkt_timebase = d->stream_->time_base;
  return d;
}

StreamDecoder::~StreamDecoder() {
  if (input_) {
    const Ffmpeg& f = input_->ff();
    f.codec->av_packet_free(&packet_);
    f.codec->avcodec_free_context(&codec_);
  }
}

// Asks for a frame first and feeds a packet only on EAGAIN, since one packet may give no frame, or
// several. A frame held back for reordering thus comes out before more is read.
Err StreamDecoder::next(AVFrame* frame, bool& end, std::string& detail) {
  const Ffmpeg& f = ff();
  end = false;
  while (true) {
    const int got = f.codec->avcodec_receive_frame(codec_, frame);
    if (got == 0) return Err::Ok;
    if (got == AVERROR_EOF) {
      end = true;
      return Err::Ok;
    }
    if (got != AVERROR(EAGAIN)) {
      detail = "the data cannot be decoded";
      return Err::FileReadFailed;
    }
    if (draining_) {
      end = true;
      return Err::Ok;
    }
    const int read = f.format->av_read_frame(input_->context(), packet_);
    if (read == AVERROR_EOF) {
      draining_ = true;
      // A null packet starts draining: the decoder hands out its remaining frames, then
      // AVERROR_EOF.
      f.codec->avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (read < 0) {
      detail = ffmpegError(f, read);
      return Err::FileReadFailed;
    }
    if (packet_->stream_index != stream_->index) {
      f.codec->av_packet_unref(packet_);
      continue;
    }
    const int sent = f.codec->avcodec_send_packet(codec_, packet_);
    // The decoder keeps its own reference to the data, so the packet is released whatever the
    // outcome and can be used for the next read.
    f.codec->av_packet_unref(packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      detail = "the data cannot be decoded";
      return Err::FileReadFailed;
    }
  }
}

bool StreamDecoder::seek(int64_t timestamp) {
  const Ffmpeg& f = ff();
  const int rc =
      f.format->av_seek_frame(input_->context(), stream_->index, timestamp, AVSEEK_FLAG_BACKWARD);
  // Drops frames held from the old position and ends draining, without which the decoder would
  // take no packets after the file's end. With key frames at 0 and 250, a seek to 300 resumes at
  // 250, so the caller must decode on to the frame it wants.
  f.codec->avcodec_flush_buffers(codec_);
  draining_ = false;
  return rc >= 0;
}

}  // namespace mdm
