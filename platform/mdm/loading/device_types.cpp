// The drivers linked in-process, one row per driver: each driver's static
// library defines NAMEDeviceType(), which its shared object also exports.
#include <array>

#include "device.h"

namespace mdm {

const DeviceType& cdaudioDeviceType();
const DeviceType& waveaudioDeviceType();
const DeviceType& sequencerDeviceType();
const DeviceType& digitalvideoDeviceType();

std::span<const DeviceType> deviceTypes() {
  static const std::array types{
      cdaudioDeviceType(),
      waveaudioDeviceType(),
      sequencerDeviceType(),
      digitalvideoDeviceType(),
  };
  return types;
}

}  // namespace mdm
