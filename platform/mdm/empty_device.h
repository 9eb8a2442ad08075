// A device of a type that takes its file with load, opened with none yet:
// it says it holds no media, keeps what set gives it for the file to come,
// and refuses the rest with a text that says to load a file.
#pragma once

#include <string>
#include <string_view>

#include "audio/volume.h"
#include "device.h"

namespace mdm {

class EmptyDevice final : public Device {
 public:
  explicit EmptyDevice(const DeviceType& type)
      : type_(type.name), loads_(type.loads), checkSet_(type.checkSet) {}
  // Names the device as the refusals do.
  void rename(std::string_view name) { name_ = name; }
  Err execute(const ParsedCommand& command, Reply& reply) override;

 private:
  std::string type_;
  Loads loads_;
  Err (*checkSet_)(const ParsedCommand&, std::string&);
  std::string name_;
  Volume volume_;  // as set, checked as the loaded device will check it
};

}  // namespace mdm
