// Play state of a device that plays: a CD drive, a disc image, a sound file.
#pragma once

#include <cstdint>
#include <string_view>

namespace mdm {

enum class Mode : uint8_t { NotReady, Open, Stopped, Playing, Paused, Seeking };

// The word `status DEVICE mode` answers.
constexpr std::string_view modeName(Mode m) {
  switch (m) {
    case Mode::NotReady:
      return "not ready";
    case Mode::Open:
      return "open";
    case Mode::Playing:
      return "playing";
    case Mode::Paused:
      return "paused";
    case Mode::Seeking:
      return "seeking";
    case Mode::Stopped:
      break;
  }
  return "stopped";
}

struct TransportState {
  Mode mode = Mode::Stopped;
  uint32_t frame = 0;  // absolute frame
};

}  // namespace mdm
