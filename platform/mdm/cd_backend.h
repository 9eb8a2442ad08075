// What a CD audio device needs from the thing that holds the disc: a drive
// through libcdio's audio calls, or a disc image played against a clock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "clock.h"
#include "errors.h"
#include "toc.h"
#include "transport.h"

namespace mdm {

class CdBackend {
 public:
  virtual ~CdBackend() = default;

  virtual bool isImage() const = 0;
  virtual std::string_view product() const = 0;

  // DeviceNotReady when there is no disc to read.
  virtual Err readToc(Toc& toc) = 0;
  // True once after the disc in a drive has been changed.
  virtual bool mediaChanged() = 0;
  virtual Err setDoor(bool open) = 0;

  virtual Err play(uint32_t from, uint32_t to) = 0;
  virtual Err pause() = 0;
  virtual Err resume() = 0;
  virtual Err stop() = 0;
  virtual Err seek(uint32_t frame) = 0;
  virtual TransportState state() = 0;
  virtual Err waitUntilDone() = 0;
};

// Opens what `source` names (empty: the default drive). Null when libcdio
// cannot open it.
std::unique_ptr<CdBackend> openCdBackend(const std::string& source, Clock& clock);

}  // namespace mdm
