// Play state of a device that plays: a CD drive, a disc image, a sound file.
#pragma once

#include <cstdint>

namespace mdm {

enum class Mode : uint8_t { NotReady, Open, Stopped, Playing, Paused, Seeking };

struct TransportState {
  Mode mode = Mode::Stopped;
  uint32_t frame = 0;  // absolute frame
};

}  // namespace mdm
