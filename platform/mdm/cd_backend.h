// What a CD audio device needs from the thing that holds the disc: a drive
// through libcdio's audio calls, or a disc image played against a clock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "audio/sample_source.h"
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
  // A disc image's audio from LSN 0, for the player; null for a drive,
  // which plays by itself.
  virtual std::unique_ptr<SampleSource> audio() const { return nullptr; }
};

// Opens what `source` names: a CD drive (a block device; empty: the default
// drive) through libcdio, or a disc image through our own readers. Null when
// it cannot, with the cause for the user in `detail`.
std::unique_ptr<CdBackend> openCdBackend(const std::string& source, Clock& clock,
                                         std::string& detail);

}  // namespace mdm
