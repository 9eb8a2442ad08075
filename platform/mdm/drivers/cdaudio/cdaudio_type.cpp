// The cdaudio device type: CD audio over a drive (libcdio) or a disc image.
#include "cdaudio_device.h"
#include "command_table.h"
#include "device.h"

namespace mdm {

const DeviceType& cdaudioDeviceType() {
  static const DeviceType type{"cdaudio", "cdaudio01", cdaudioCommands(), openCdaudio};
  return type;
}

}  // namespace mdm
