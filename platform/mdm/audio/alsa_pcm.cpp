#include "alsa_pcm.h"

#include <cerrno>

#include "language/detail_text.h"
#include "lazy_asound.h"

namespace mdm {
namespace {

// How much sound ALSA holds ahead of the listener: small enough that stop and
// pause are prompt, large enough not to run dry on a loaded machine.
constexpr unsigned kLatencyMicros = 100'000;
// The longest a writer waits for room before it looks again whether to stop.
constexpr int kRoomWaitMillis = 20;

}  // namespace

AlsaPcm::AlsaPcm(std::shared_ptr<const Asound> asound, snd_pcm_t* pcm, std::string name,
                 PcmFormat format, uint64_t period)
    : asound_(std::move(asound)),
      pcm_(pcm),
      name_(std::move(name)),
      format_(format),
      period_(period) {}

AlsaPcm::~AlsaPcm() { asound_->snd_pcm_close(pcm_); }

std::unique_ptr<AlsaPcm> AlsaPcm::open(const std::string& name, Direction direction,
                                       PcmFormat format, std::string& detail) {
  const bool playback = direction == Direction::Playback;
  const char* what =
      playback ? "ALSA cannot open the sound output " : "ALSA cannot open the sound input ";
  std::string why;
  std::shared_ptr<const Asound> asound = loadAsound(why);
  if (!asound) {
    detail = DetailText().text(what).name(name).text(": ").text(why).text(".").str();
    return nullptr;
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
  rc = asound->snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                  format.channels, format.rate, 1, kLatencyMicros);
  if (rc < 0) {
    asound->snd_pcm_close(pcm);
    detail = DetailText()
                 .text("The sound format is not taken by ")
                 .name(name)
                 .text(": ")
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
      .text(": ")
      .text(asound_->snd_strerror(static_cast<int>(code)))
      .text(".")
      .str();
}

bool AlsaPcm::write(std::span<const int16_t> samples, std::string& detail) {
  const size_t channels = format_.channels;
  while (!samples.empty()) {
    const snd_pcm_sframes_t n =
        asound_->snd_pcm_writei(pcm_, samples.data(), samples.size() / channels);
    if (n == -EAGAIN) continue;
    if (n < 0) {
      // An underrun or a suspend is recovered from; anything else ends play.
      if (const int rc = asound_->snd_pcm_recover(pcm_, static_cast<int>(n), 1); rc < 0) {
        detail = failure("The sound output failed: ", rc);
        return false;
      }
      continue;
    }
    samples = samples.subspan(static_cast<size_t>(n) * channels);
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

bool AlsaPcm::read(std::span<int16_t> samples, std::string& detail) {
  const size_t channels = format_.channels;
  while (!samples.empty()) {
    const snd_pcm_sframes_t n =
        asound_->snd_pcm_readi(pcm_, samples.data(), samples.size() / channels);
    if (n == -EAGAIN) continue;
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
    samples = samples.subspan(static_cast<size_t>(n) * channels);
  }
  return true;
}

uint64_t AlsaPcm::delay() {
  snd_pcm_sframes_t frames = 0;
  if (asound_->snd_pcm_delay(pcm_, &frames) < 0 || frames < 0) return 0;
  return static_cast<uint64_t>(frames);
}

void AlsaPcm::drop() {
  asound_->snd_pcm_drop(pcm_);
  asound_->snd_pcm_prepare(pcm_);
}

void AlsaPcm::drain() { asound_->snd_pcm_drain(pcm_); }

}  // namespace mdm
