/*
 * Lists the device types linked into the process, each with its command additions and its open
 * function, and finds one by name without regard to case, giving null for an unknown name.
 */
#include <array>

#include "cdaudio_device.h"
#include "device.h"
#include "text.h"
#include "waveaudio_device.h"

namespace mdm {
std::span<const DeviceType> deviceTypes() {
  static const std::array types{
      DeviceType{"cdaudio", "cdaudio01", cdaudioCommands(), openCdaudio},
      DeviceType{"waveaudio", "waveaudio01", waveaudioCommands(), openWaveaudio},
  };
  return types;
}

const DeviceType* findDeviceType(std::string_view name) {
  for (const auto& t : deviceTypes()) {
    if (iequals(t.name, name)) return &t;
  }
  return nullptr;
}

}  // namespace mdm
