// What the PCM makes of ALSA's answers, through a call table that gives
// them: an overrun while recording is an error, never a silent gap.
#include "audio/alsa_pcm.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "audio/lazy_asound.h"

namespace mdm {
namespace {

// What snd_pcm_readi answers, call by call: a count of frames or an error.
std::vector<snd_pcm_sframes_t> answers;
int recovered = 0;

snd_pcm_sframes_t readi(snd_pcm_t*, void* buffer, snd_pcm_uframes_t frames) {
  const snd_pcm_sframes_t n = answers.empty() ? 0 : answers.front();
  if (!answers.empty()) answers.erase(answers.begin());
  if (n > 0)
    std::fill_n(static_cast<int16_t*>(buffer), std::min<snd_pcm_uframes_t>(frames, n) * 2, 7);
  return n;
}
int recover(snd_pcm_t*, int, int) { return ++recovered, 0; }
int close(snd_pcm_t*) { return 0; }
const char* strerror(int) { return "an error"; }

std::shared_ptr<Asound> calls() {
  auto asound = std::make_shared<Asound>();
  asound->snd_pcm_readi = readi;
  asound->snd_pcm_recover = recover;
  asound->snd_pcm_close = close;
  asound->snd_strerror = strerror;
  return asound;
}

TEST(AlsaPcm, AnOverrunWhileRecordingIsAnErrorThatNamesIt) {
  const struct {
    std::vector<snd_pcm_sframes_t> answers;
    bool read;
    std::string detail;
    int recovered;
  } cases[] = {
      {{4, 4}, true, "", 0},
      {{-EAGAIN, 8}, true, "", 0},
      {{-ESTRPIPE, 8}, true, "", 1},  // a suspend, resumed
      {{4, -EPIPE, 4},
       false,
       "The sound input mic overran: the recording did not keep up and lost sound.",
       0},
      {{0},
       false,
       "The sound input gives no more sound: mic (S16, 44100 Hz, 2 channels): an error.",
       0},
  };
  for (const auto& c : cases) {
    answers = c.answers;
    recovered = 0;
    const auto pcm = AlsaPcm::adopt(calls(), nullptr, "mic", PcmFormat{44100, 2}, 1024);
    std::vector<int16_t> samples(16);
    std::string detail;
    EXPECT_EQ(pcm->read(samples, detail), c.read) << c.detail;
    EXPECT_EQ(detail, c.detail);
    EXPECT_EQ(recovered, c.recovered) << c.detail;
  }
}

}  // namespace
}  // namespace mdm
