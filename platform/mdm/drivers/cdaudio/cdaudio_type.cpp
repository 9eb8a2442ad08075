// The cdaudio device type: CD audio over a drive (libcdio) or a disc image.
#include "cdaudio_device.h"
#include "device.h"
#include "language/command_table.h"

namespace mdm {

const DeviceType& cdaudioDeviceType() {
  static const DeviceType type{"cdaudio", "cdaudio01", cdaudioCommands(), openCdaudio,
                               Loads::Nothing};
  return type;
}

}  // namespace mdm
