// The digitalvideo device type: movies read by FFmpeg.
#include "device.h"
#include "digitalvideo_device.h"
#include "language/command_table.h"

namespace mdm {

const DeviceType& digitalvideoDeviceType() {
  static const DeviceType type{"digitalvideo", "digitalvideo01", digitalvideoCommands(),
                               openDigitalvideo, Loads::Files};
  return type;
}

}  // namespace mdm
