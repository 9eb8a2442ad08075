// The sound's clock in frames of the movie: the player counts samples at
// `rate` per second (the sound's rate, or a fixed one for a movie without
// sound), and frame N of a movie at `fps` is due at sample ceil(N / fps * rate).
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace mdm {

struct MovieClock {
  AVRational fps{25, 1};
  uint32_t rate = 48000;

  uint64_t sampleOf(int64_t frame) const {
    const unsigned __int128 n =
        static_cast<unsigned __int128>(frame) * static_cast<uint64_t>(fps.den) * rate;
    return static_cast<uint64_t>((n + static_cast<uint64_t>(fps.num) - 1) /
                                 static_cast<uint64_t>(fps.num));
  }
  // The frame on show at `sample`: the last one due at or before it.
  int64_t frameAt(uint64_t sample) const {
    const unsigned __int128 n =
        static_cast<unsigned __int128>(sample) * static_cast<uint64_t>(fps.num);
    return static_cast<int64_t>(n / (static_cast<uint64_t>(fps.den) * rate));
  }
  // The first frame due at or after `sample`.
  int64_t frameFrom(uint64_t sample) const {
    const unsigned __int128 n =
        static_cast<unsigned __int128>(sample) * static_cast<uint64_t>(fps.num);
    const uint64_t d = static_cast<uint64_t>(fps.den) * rate;
    return static_cast<int64_t>((n + d - 1) / d);
  }
  uint64_t sampleOfMs(uint64_t ms) const { return ms * rate / 1000; }
  uint64_t msOf(uint64_t sample) const { return sample * 1000 / rate; }
  // The frame on show at `ms`, and the first frame due at or after it.
  int64_t frameAtMs(uint64_t ms) const {
    return static_cast<int64_t>(static_cast<unsigned __int128>(ms) * fps.num /
                                (static_cast<uint64_t>(fps.den) * 1000));
  }
  int64_t frameFromMs(uint64_t ms) const {
    const uint64_t d = static_cast<uint64_t>(fps.den) * 1000;
    return static_cast<int64_t>((static_cast<unsigned __int128>(ms) * fps.num + d - 1) / d);
  }
};

}  // namespace mdm
