// The waveaudio device type: sound files played and recorded over ALSA.
#include "device.h"
#include "language/command_table.h"
#include "waveaudio_device.h"

namespace mdm {

const DeviceType& waveaudioDeviceType() {
  static const DeviceType type{"waveaudio",   "waveaudio01",     waveaudioCommands(),
                               openWaveaudio, Loads::FilesOrNew, checkRecordFormat};
  return type;
}

}  // namespace mdm
