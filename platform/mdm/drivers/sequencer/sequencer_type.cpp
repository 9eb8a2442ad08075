// The sequencer device type: MIDI files played by FluidSynth over ALSA.
#include "device.h"
#include "language/command_table.h"
#include "sequencer_device.h"

namespace mdm {

const DeviceType& sequencerDeviceType() {
  static const DeviceType type{"sequencer", "sequencer01", sequencerCommands(), openSequencer,
                               Loads::Files};
  return type;
}

}  // namespace mdm
