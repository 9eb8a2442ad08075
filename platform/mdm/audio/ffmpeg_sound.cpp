#include "ffmpeg_sound.h"

#include <algorithm>
#include <cstring>

#include "played_format.h"
#include "stream_decoder.h"

namespace mdm {

struct FfmpegSoundParts {
  std::unique_ptr<StreamDecoder> decoder;
  AVFrame* frame = nullptr;
};

namespace {

constexpr int kMaxChannels = 64;
constexpr uint64_t kMaxFrames = uint64_t{1} << 40;

// Codecs that seek by time, and what they decode ahead of a seek's target so
// that the target's samples come out as a play from the start gives them: a
// lossy codec's frames overlap the one before, a lossless codec's stand
// alone. Any other decodes its way from the start.
struct SeekRow {
  AVCodecID codec;
  int64_t preroll;  // samples
};
constexpr SeekRow kSeeks[] = {
    {AV_CODEC_ID_AAC, 4096}, {AV_CODEC_ID_VORBIS, 8192}, {AV_CODEC_ID_ALAC, 0},
    {AV_CODEC_ID_FLAC, 0},   {AV_CODEC_ID_WAVPACK, 0},   {AV_CODEC_ID_TTA, 0},
};

bool planar(int format) {
  switch (format) {
    case AV_SAMPLE_FMT_U8P:
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_S64P:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBLP:
      return true;
    default:
      return false;
  }
}

// One decoded sample, as a double at its own scale for floats or as an
// integer at 64 bits, aligned to the top for integers.
template <typename Out>
Out sampleAt(const uint8_t* p, int format);

template <>
int16_t sampleAt<int16_t>(const uint8_t* p, int format) {
  switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
      return static_cast<int16_t>((p[0] - 128) * 256);
    default: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

template <>
int32_t sampleAt<int32_t>(const uint8_t* p, int format) {
  if (format == AV_SAMPLE_FMT_S64 || format == AV_SAMPLE_FMT_S64P) {
    int64_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<int32_t>(v >> 32);
  }
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <>
float sampleAt<float>(const uint8_t* p, int format) {
  if (format == AV_SAMPLE_FMT_DBL || format == AV_SAMPLE_FMT_DBLP) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v);
  }
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

size_t bytesOf(int format) {
  switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
      return 1;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      return 2;
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
      return 8;
    default:
      return 4;
  }
}

// The frame's samples interleaved, each of the kind its decoder's format
// plays as (see playedFormat): false for a format that is not of that kind.
template <typename Out>
bool interleave(const AVFrame& frame, int channels, uint8_t* to) {
  const int format = frame.format;
  const size_t bytes = bytesOf(format);
  const bool planes = planar(format);
  auto* out = reinterpret_cast<Out*>(to);
  for (int i = 0; i < frame.nb_samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      const uint8_t* p = planes ? frame.extended_data[c] + i * bytes
                                : frame.extended_data[0] + (i * channels + c) * bytes;
      *out++ = sampleAt<Out>(p, format);
    }
  }
  return true;
}

const SeekRow* seekRow(AVCodecID codec) {
  for (const SeekRow& row : kSeeks)
    if (row.codec == codec) return &row;
  return nullptr;
}

// The samples a span of `duration` in `base` stands for, when that is a
// whole number.
bool wholeSamples(int64_t duration, AVRational base, uint32_t rate, int64_t& samples) {
  if (duration <= 0 || base.num <= 0 || base.den <= 0) return false;
  const __int128 scaled = static_cast<__int128>(duration) * base.num * rate;
  if (scaled % base.den != 0) return false;
  samples = static_cast<int64_t>(scaled / base.den);
  return true;
}

// The priming and padding a packet tells the decoder to leave out.
void skipsOf(const AVPacket& packet, int64_t& start, int64_t& end) {
  for (int i = 0; i < packet.side_data_elems; ++i) {
    const AVPacketSideData& side = packet.side_data[i];
    if (side.type != AV_PKT_DATA_SKIP_SAMPLES || side.size < 8) continue;
    uint32_t s = 0, e = 0;
    for (int b = 3; b >= 0; --b) s = s << 8 | side.data[b];
    for (int b = 7; b >= 4; --b) e = e << 8 | side.data[b];
    start += s;
    end += e;
  }
}

// The sound's length in samples from its packets alone, as the decoder will
// give them; false where a packet's span is no whole number of samples.
bool countFromPackets(MovieInput& input, const AVStream& stream, uint32_t rate, uint64_t& frames) {
  const Ffmpeg& f = input.ff();
  AVPacket* packet = f.codec->av_packet_alloc();
  if (packet == nullptr) return false;
  int64_t total = 0, start = 0, end = 0;
  bool whole = true;
  while (whole && f.format->av_read_frame(input.context(), packet) >= 0) {
    if (packet->stream_index == stream.index) {
      int64_t samples = 0;
      whole = wholeSamples(packet->duration, stream.time_base, rate, samples) &&
              total < static_cast<int64_t>(kMaxFrames);
      total += samples;
      skipsOf(*packet, start, end);
    }
    f.codec->av_packet_unref(packet);
  }
  f.codec->av_packet_free(&packet);
  if (!whole) return false;
  // Opus's decoder leaves out the pre-skip its header states, where no
  // packet tells it how much to leave out.
  const AVCodecParameters& p = *stream.codecpar;
  if (start == 0 && p.codec_id == AV_CODEC_ID_OPUS && p.extradata_size >= 12 &&
      std::memcmp(p.extradata, "OpusHead", 8) == 0)
    start = p.extradata[10] | p.extradata[11] << 8;
  // Ogg's last packet lasts to its page's end time already, which the
  // padding its decoder leaves out is the rest of.
  const AVInputFormat* container = input.context()->iformat;
  if (container != nullptr && container->name != nullptr &&
      std::strcmp(container->name, "ogg") == 0)
    end = 0;
  frames = static_cast<uint64_t>(std::max<int64_t>(total - start - end, 0));
  return true;
}

// The length by decoding every frame.
bool countByDecoding(StreamDecoder& decoder, AVFrame* frame, uint64_t& frames, std::string& why) {
  frames = 0;
  while (true) {
    bool end = false;
    if (decoder.next(frame, end, why) != Err::Ok) return false;
    if (end) return true;
    frames += static_cast<uint64_t>(std::max(frame->nb_samples, 0));
    decoder.ff().util->av_frame_unref(frame);
    if (frames > kMaxFrames) return false;
  }
}

}  // namespace

FfmpegSound::~FfmpegSound() {
  if (parts_ && ff_) ff_->util->av_frame_free(&parts_->frame);
}

bool FfmpegSound::restart() {
  Failure failure;
  std::unique_ptr<MovieInput> input = MovieInput::open(ff_, path_, failure);
  if (!input) {
    error_ = "it cannot be opened again";
    return false;
  }
  std::unique_ptr<StreamDecoder> decoder =
      StreamDecoder::open(std::move(input), AVMEDIA_TYPE_AUDIO, failure);
  if (!decoder) {
    error_ = "no sound FFmpeg decodes";
    return false;
  }
  if (!parts_) parts_ = std::make_unique<FfmpegSoundParts>();
  parts_->decoder = std::move(decoder);
  if (parts_->frame == nullptr) parts_->frame = ff_->util->av_frame_alloc();
  held_.clear();
  heldStart_ = decoded_ = 0;
  placed_ = true;
  ended_ = false;
  return parts_->frame != nullptr;
}

std::unique_ptr<FfmpegSound> FfmpegSound::open(const std::string& path, std::string& why,
                                               bool& noDecoder) {
  noDecoder = false;
  std::shared_ptr<const Ffmpeg> ff = loadFfmpeg(why);
  if (!ff) {
    noDecoder = true;
    return nullptr;
  }
  Failure failure;
  std::unique_ptr<MovieInput> scan = MovieInput::open(ff, path, failure);
  if (!scan) {
    why = failure.detail;
    return nullptr;
  }
  const int index =
      ff->format->av_find_best_stream(scan->context(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) {
    why = "no sound in it";
    return nullptr;
  }
  const AVStream& stream = *scan->context()->streams[index];
  const AVCodecParameters& parameters = *stream.codecpar;
  const int channels = parameters.ch_layout.nb_channels;
  if (parameters.sample_rate <= 0 || parameters.sample_rate > 1'000'000 || channels <= 0 ||
      channels > kMaxChannels) {
    why = "unsupported sound in it";
    return nullptr;
  }
  std::unique_ptr<FfmpegSound> sound(new FfmpegSound);
  sound->ff_ = ff;
  sound->path_ = path;
  sound->rate_ = static_cast<uint32_t>(parameters.sample_rate);
  sound->channels_ = static_cast<uint32_t>(channels);
  const AVRational perSample{1, parameters.sample_rate};
  const bool sampleTimes =
      stream.time_base.num == perSample.num && stream.time_base.den == perSample.den;
  const SeekRow* seeks = seekRow(parameters.codec_id);
  sound->exactTimes_ = sampleTimes && seeks != nullptr;
  sound->preroll_ = seeks != nullptr ? seeks->preroll : 0;
  const int64_t stated = stream.duration;
  // The whole file is read once for its length: its packets where they
  // count whole samples, else every frame decoded.
  if (!countFromPackets(*scan, stream, sound->rate_, sound->frames_)) {
    scan.reset();
    if (!sound->restart()) {
      why = sound->error_;
      return nullptr;
    }
    if (!countByDecoding(*sound->parts_->decoder, sound->parts_->frame, sound->frames_, why)) {
      why = "its sound cannot be decoded";
      return nullptr;
    }
  }
  scan.reset();
  // An MP4 states the length without its end padding, which the decoder
  // does not leave out.
  if (sampleTimes && stated > 0 && static_cast<uint64_t>(stated) < sound->frames_)
    sound->frames_ = static_cast<uint64_t>(stated);
  if (!sound->restart()) {
    why = sound->error_;
    return nullptr;
  }
  sound->format_ = playedFormat(sound->parts_->decoder->codec()->sample_fmt);
  sound->sampleBytes_ = sound->format_ == SampleFormat::S16 ? 2 : 4;
  // The first frame, for the time the first sample stands at, and so that
  // a file whose sound cannot be decoded is refused now.
  if (!sound->decodeMore() && !sound->error_.empty()) {
    why = "its sound cannot be decoded";
    return nullptr;
  }
  const AVFrame& first = *sound->parts_->frame;
  sound->origin_ = first.pts != AV_NOPTS_VALUE ? first.pts : first.best_effort_timestamp;
  if (sound->origin_ == AV_NOPTS_VALUE) sound->exactTimes_ = false;
  return sound;
}

bool FfmpegSound::decodeMore() {
  const Ffmpeg& f = *ff_;
  AVFrame* frame = parts_->frame;
  bool end = false;
  f.util->av_frame_unref(frame);
  std::string detail;
  if (parts_->decoder->next(frame, end, detail) != Err::Ok) {
    error_ = detail.empty() ? "the data cannot be decoded" : detail;
    return false;
  }
  if (end) {
    ended_ = true;
    return false;
  }
  if (frame->ch_layout.nb_channels != static_cast<int>(channels_) || frame->nb_samples < 0) {
    error_ = "the sound changes its channels midway";
    return false;
  }
  const size_t frameBytes = channels_ * sampleBytes_;
  const auto count = static_cast<uint64_t>(frame->nb_samples);
  int64_t at = static_cast<int64_t>(decoded_);
  if (!placed_) {
    const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    at = pts == AV_NOPTS_VALUE ? 0 : pts - origin_;
    placed_ = true;
  }
  const size_t old = held_.size();
  held_.resize(old + count * frameBytes);
  uint8_t* to = held_.data() + old;
  if (playedFormat(static_cast<AVSampleFormat>(frame->format)) != format_) {
    error_ = "the sound changes its sample format midway";
    held_.resize(old);
    return false;
  }
  switch (format_) {
    case SampleFormat::S32:
      interleave<int32_t>(*frame, static_cast<int>(channels_), to);
      break;
    case SampleFormat::Float:
      interleave<float>(*frame, static_cast<int>(channels_), to);
      break;
    default:
      interleave<int16_t>(*frame, static_cast<int>(channels_), to);
      break;
  }
  if (old == 0) {
    // Samples before the first one (a seek's preroll reaching past the
    // start) are left out.
    if (at < 0) {
      const auto drop = std::min<uint64_t>(static_cast<uint64_t>(-at), count);
      held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(drop * frameBytes));
      at += static_cast<int64_t>(drop);
    }
    heldStart_ = static_cast<uint64_t>(std::max<int64_t>(at, 0));
  }
  decoded_ = heldStart_ + held_.size() / frameBytes;
  return true;
}

bool FfmpegSound::seek(uint64_t frame) {
  error_.clear();
  const uint64_t heldEnd = heldStart_ + held_.size() / (channels_ * sampleBytes_);
  const bool ahead = placed_ && frame >= heldStart_ &&
                     (frame <= heldEnd || ended_ || !exactTimes_ || frame - heldEnd < rate_);
  next_ = frame;
  if (ahead) return true;  // read() decodes on to it
  if (exactTimes_) {
    const int64_t from = std::max<int64_t>(static_cast<int64_t>(frame) - preroll_, 0);
    parts_->decoder->seek(origin_ + from);
    held_.clear();
    placed_ = false;
    ended_ = false;
    return true;
  }
  return restart();
}

int64_t FfmpegSound::read(void* out, uint64_t frames) {
  const size_t frameBytes = channels_ * sampleBytes_;
  auto* to = static_cast<uint8_t*>(out);
  uint64_t done = 0;
  while (done < frames) {
    const uint64_t at = next_ + done;
    const uint64_t heldEnd = heldStart_ + held_.size() / frameBytes;
    if (!held_.empty() && at >= heldStart_ && at < heldEnd) {
      const uint64_t n = std::min(frames - done, heldEnd - at);
      std::memcpy(to + done * frameBytes, held_.data() + (at - heldStart_) * frameBytes,
                  n * frameBytes);
      done += n;
      continue;
    }
    if (!held_.empty() && at < heldStart_) {
      // A seek by time that landed after its target: never so for the
      // codecs that seek by time, but silence rather than a wrong sample.
      const uint64_t n = std::min(frames - done, heldStart_ - at);
      std::memset(to + done * frameBytes, 0, n * frameBytes);
      done += n;
      continue;
    }
    if (ended_) break;
    held_.clear();
    heldStart_ = decoded_;
    if (!decodeMore()) {
      if (!error_.empty()) {
        next_ += done;
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      break;
    }
  }
  next_ += done;
  return static_cast<int64_t>(done);
}

}  // namespace mdm
