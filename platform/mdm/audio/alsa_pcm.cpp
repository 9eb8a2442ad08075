#include "alsa_pcm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "files/open_files.h"
#include "language/detail_text.h"
#include "lazy_asound.h"
#include "pcm_file_target.h"
#include "sample_pack.h"

namespace mdm {
namespace {

// How much sound ALSA holds ahead of the listener: small enough that stop and
// pause are prompt, large enough not to run dry on a loaded machine.
constexpr unsigned kLatencyMicros = 100'000;
// The longest a writer waits for room before it looks again whether to stop.
constexpr int kRoomWaitMillis = 20;

snd_pcm_format_t alsaFormat(SampleFormat format) {
  switch (format) {
    case SampleFormat::S8:
      return SND_PCM_FORMAT_S8;
    case SampleFormat::S16:
      return SND_PCM_FORMAT_S16;
    case SampleFormat::S24_3:
      return SND_PCM_FORMAT_S24_3LE;  // as sample_pack.cpp lays it out
    case SampleFormat::S24:
      return SND_PCM_FORMAT_S24;
    case SampleFormat::S32:
      return SND_PCM_FORMAT_S32;
    case SampleFormat::Float:
      break;
  }
  return SND_PCM_FORMAT_FLOAT;
}

// A format first, then those nearest it: no less depth where one is taken,
// integers before floats for integers, and 16 bits last.
std::span<const SampleFormat> nearest(SampleFormat format) {
  using F = SampleFormat;
  static constexpr F kS16[] = {F::S16, F::S32, F::S24, F::S24_3, F::Float};
  static constexpr F kS24_3[] = {F::S24_3, F::S24, F::S32, F::Float, F::S16};
  static constexpr F kS24[] = {F::S24, F::S24_3, F::S32, F::Float, F::S16};
  static constexpr F kS32[] = {F::S32, F::Float, F::S24, F::S24_3, F::S16};
  static constexpr F kFloat[] = {F::Float, F::S32, F::S24, F::S24_3, F::S16};
  static constexpr F kS8[] = {F::S8, F::S16, F::S32, F::S24, F::S24_3, F::Float};
  switch (format) {
    case F::S8:
      return kS8;
    case F::S16:
      return kS16;
    case F::S24_3:
      return kS24_3;
    case F::S24:
      return kS24;
    case F::S32:
      return kS32;
    case F::Float:
      break;
  }
  return kFloat;
}

}  // namespace

AlsaPcm::AlsaPcm(std::shared_ptr<const Asound> asound, snd_pcm_t* pcm, std::string name,
                 PcmFormat format, uint64_t period)
    : asound_(std::move(asound)),
      pcm_(pcm),
      name_(std::move(name)),
      format_(format),
      period_(period) {}

std::unique_ptr<AlsaPcm> AlsaPcm::adopt(std::shared_ptr<const Asound> asound, snd_pcm_t* pcm,
                                        std::string name, PcmFormat format, uint64_t period) {
  return std::unique_ptr<AlsaPcm>(
      new AlsaPcm(std::move(asound), pcm, std::move(name), format, period));
}

AlsaPcm::~AlsaPcm() { asound_->snd_pcm_close(pcm_); }

std::unique_ptr<AlsaPcm> AlsaPcm::open(const std::string& name, Direction direction,
                                       PcmFormat format, std::string& detail,
                                       std::string_view sound) {
  const bool playback = direction == Direction::Playback;
  const char* what =
      playback ? "ALSA cannot open the sound output " : "ALSA cannot open the sound input ";
  std::string why;
  std::shared_ptr<const Asound> asound = loadAsound(why);
  if (!asound) {
    detail = DetailText().text(what).name(name).text(": ").text(why).text(".").str();
    return nullptr;
  }
  // ALSA's file plugin empties its file as the PCM opens: never one the
  // process reads (the sound file being played, by whatever name).
  if (const std::string file = pcmFileTarget(*asound, name); !file.empty()) {
    struct stat info {};
    if (std::string open; ::stat(file.c_str(), &info) == 0 && openInProcess(info, -1, open)) {
      detail = openInProcessText("the sound", file, open);
      return nullptr;
    }
  }
  snd_pcm_t* pcm = nullptr;
  int rc = asound->snd_pcm_open(&pcm, name.c_str(),
                                playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, 0);
  if (rc < 0 && playback && (rc == -ENOENT || rc == -ENODEV)) {
    // No such card: most often a machine with no sound device at all, where
    // what helps is how to play without one.
    detail = DetailText()
                 .text("No sound device for output \"")
                 .name(name)
                 .text("\"; to play anyway: MMPM2_OUTPUT=null, or [audio] output = null.")
                 .str();
    return nullptr;
  }
  if (rc < 0) {
    detail = DetailText()
                 .text(what)
                 .name(name)
                 .text(": ")
                 .text(asound->snd_strerror(rc))
                 .text(".")
                 .str();
    return nullptr;
  }
  for (const SampleFormat sample : nearest(format.sample)) {
    rc = asound->snd_pcm_set_params(pcm, alsaFormat(sample), SND_PCM_ACCESS_RW_INTERLEAVED,
                                    format.channels, format.rate, 1, kLatencyMicros);
    if (rc >= 0) {
      format.sample = sample;
      break;
    }
  }
  if (rc < 0) {
    asound->snd_pcm_close(pcm);
    DetailText text;
    if (!sound.empty())
      text.text("The sound of ").name(sound).text(" is not taken by ");
    else
      text.text("The sound format is not taken by ");
    detail = text.name(name)
                 .text(" (" + formatText(format) + "): ")
                 .text(asound->snd_strerror(rc))
                 .text(".")
                 .str();
    return nullptr;
  }
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  if (asound->snd_pcm_get_params(pcm, &buffer, &period) < 0 || period == 0) period = 1;
  return std::unique_ptr<AlsaPcm>(new AlsaPcm(std::move(asound), pcm, name, format, period));
}

std::string AlsaPcm::failure(const char* what, long code) const {
  return DetailText()
      .text(what)
      .name(name_)
      .text(" (" + formatText(format_) + "): ")
      .text(asound_->snd_strerror(static_cast<int>(code)))
      .text(".")
      .str();
}

bool AlsaPcm::write(const void* data, uint64_t frames, std::string& detail) {
  const auto* bytes = static_cast<const std::byte*>(data);
  const size_t frameBytes = format_.channels * sampleBytes(format_.sample);
  while (frames > 0) {
    const snd_pcm_sframes_t n = asound_->snd_pcm_writei(pcm_, bytes, frames);
    if (n == -EAGAIN) continue;
    if (n < 0) {
      // An underrun or a suspend is recovered from; anything else ends play.
      if (const int rc = asound_->snd_pcm_recover(pcm_, static_cast<int>(n), 1); rc < 0) {
        detail = failure("The sound output failed: ", rc);
        return false;
      }
      continue;
    }
    bytes += static_cast<size_t>(n) * frameBytes;
    frames -= static_cast<uint64_t>(n);
  }
  return true;
}

int64_t AlsaPcm::room(std::string& detail) {
  snd_pcm_sframes_t n = asound_->snd_pcm_avail(pcm_);
  // Less than a period is written only before the stream runs, where waiting
  // would wait for ever: ALSA starts it only once the buffer is nearly full.
  if (n == 0 || (n > 0 && static_cast<uint64_t>(n) < period_ &&
                 asound_->snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING)) {
    const int rc = asound_->snd_pcm_wait(pcm_, kRoomWaitMillis);
    n = rc < 0 ? rc : 0;
  }
  if (n >= 0) return n;
  // An underrun or a suspend is recovered from; anything else ends play.
  if (const int rc = asound_->snd_pcm_recover(pcm_, static_cast<int>(n), 1); rc < 0) {
    detail = failure("The sound output failed: ", rc);
    return -1;
  }
  return 0;
}

bool AlsaPcm::read(void* data, uint64_t frames, std::string& detail) {
  auto* bytes = static_cast<std::byte*>(data);
  const size_t frameBytes = format_.channels * sampleBytes(format_.sample);
  while (frames > 0) {
    // A period at a time: ALSA's file PCM fails a read of more than its
    // buffer, which at a low rate is less than a block.
    const snd_pcm_sframes_t n = asound_->snd_pcm_readi(pcm_, bytes, std::min(frames, period_));
    if (n == -EAGAIN) continue;
    // An overrun lost frames the recording should hold: recovering would
    // leave a silent gap in it, so it ends with a text that says why.
    if (n == -EPIPE) {
      detail = DetailText()
                   .text("The sound input ")
                   .name(name_)
                   .text(" overran: the recording did not keep up and lost sound.")
                   .str();
      return false;
    }
    if (n < 0) {
      if (const int rc = asound_->snd_pcm_recover(pcm_, static_cast<int>(n), 1); rc < 0) {
        detail = failure("The sound input failed: ", rc);
        return false;
      }
      continue;
    }
    if (n == 0) {
      detail = failure("The sound input gives no more sound: ", -EIO);
      return false;
    }
    bytes += static_cast<size_t>(n) * frameBytes;
    frames -= static_cast<uint64_t>(n);
  }
  return true;
}

uint64_t AlsaPcm::delay() {
  snd_pcm_sframes_t frames = 0;
  if (asound_->snd_pcm_delay(pcm_, &frames) < 0 || frames < 0) return 0;
  return static_cast<uint64_t>(frames);
}

uint64_t AlsaPcm::rewind(uint64_t frames) {
  const snd_pcm_sframes_t can = asound_->snd_pcm_rewindable(pcm_);
  if (can <= 0 || frames == 0) return 0;
  const snd_pcm_sframes_t n = asound_->snd_pcm_rewind(
      pcm_, std::min(static_cast<snd_pcm_uframes_t>(can), static_cast<snd_pcm_uframes_t>(frames)));
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

void AlsaPcm::drop() {
  asound_->snd_pcm_drop(pcm_);
  asound_->snd_pcm_prepare(pcm_);
}

void AlsaPcm::drain() { asound_->snd_pcm_drain(pcm_); }

}  // namespace mdm
