// An ALSA PCM opened for interleaved frames, closed when it goes. libasound
// is loaded by the first open (see lazy_asound.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sample_source.h"

typedef struct _snd_pcm snd_pcm_t;

namespace mdm {

struct Asound;

class AlsaPcm {
 public:
  enum class Direction { Playback, Capture };

  // Null, with a text that names the PCM and ALSA's reason in `detail`, when
  // the PCM cannot be opened or does not take the format. A PCM that refuses
  // the sample format is opened with the nearest it takes (see format()),
  // which the caller converts. A format taken in no form is blamed on
  // `sound` (a file) when there is one.
  static std::unique_ptr<AlsaPcm> open(const std::string& name, Direction direction,
                                       PcmFormat format, std::string& detail,
                                       std::string_view sound = {});
  ~AlsaPcm();
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;

  // The format the PCM was opened with.
  const PcmFormat& format() const { return format_; }
  // Hands all of `frames` frames of format() at `data` to ALSA, waiting for
  // room; false when the PCM fails.
  bool write(const void* data, uint64_t frames, std::string& detail);
  bool write(std::span<const int16_t> samples, std::string& detail) {
    return write(samples.data(), samples.size() / format_.channels, detail);
  }
  // Frames ALSA takes now without waiting. When it takes less than a period
  // while it plays, waits a little for room and gives 0, so that the caller
  // can look whether to go on; -1, with a text in `detail`, when the PCM
  // fails.
  int64_t room(std::string& detail);
  // A PCM opened by other means, with the calls of `asound`.
  static std::unique_ptr<AlsaPcm> adopt(std::shared_ptr<const Asound> asound, snd_pcm_t* pcm,
                                        std::string name, PcmFormat format, uint64_t period);

  // Fills all of `frames` frames of format() at `data` from the PCM; false
  // when it fails, or when it overran (the frames it lost would leave a gap).
  bool read(void* data, uint64_t frames, std::string& detail);
  bool read(std::span<int16_t> samples, std::string& detail) {
    return read(samples.data(), samples.size() / format_.channels, detail);
  }
  // Frames handed over but not yet heard.
  uint64_t delay();
  // Takes back up to `frames` of the last frames handed over that are not yet
  // heard, as many as ALSA can; how many it took back.
  uint64_t rewind(uint64_t frames);
  // Discards what is buffered; the PCM can be written again afterwards.
  void drop();
  // Lets the buffered frames play out.
  void drain();

 private:
  AlsaPcm(std::shared_ptr<const Asound> asound, snd_pcm_t* pcm, std::string name, PcmFormat format,
          uint64_t period);
  std::string failure(const char* what, long code) const;

  std::shared_ptr<const Asound> asound_;
  snd_pcm_t* pcm_;
  std::string name_;
  PcmFormat format_;
  uint64_t period_;  // frames ALSA moves at a time
};

}  // namespace mdm
