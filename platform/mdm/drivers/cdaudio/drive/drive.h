// A CD drive as libcdio has it open: what both ways of playing it share (the
// table of contents, the disc changing, the door). Not locked: its users
// keep one call at a time.
#pragma once

#include <cdio/cdio.h>

#include <string>
#include <string_view>

#include "cdio_handle.h"
#include "disc/disc_text.h"
#include "language/errors.h"
#include "language/toc.h"

namespace mdm {

Err fromDriver(driver_return_code_t rc);

class Drive {
 public:
  // `source` as the configuration names it; empty for libcdio's default.
  Drive(CdioHandle cdio, std::string source);

  // Null while the tray is out.
  CdIo_t* cdio() const { return cdio_.get(); }
  std::string_view product() const { return product_; }
  // The drive for the user's texts: as named, or the one libcdio chose.
  const std::string& name() const { return name_; }

  Err readToc(Toc& toc);
  // The disc's CD-Text, the block of its first language, as libcdio has it.
  Err readText(DiscText& text);
  // True once after the disc has been changed.
  bool mediaChanged();
  Err setDoor(bool open);
  Err setDoorLock(bool locked);

 private:
  CdioHandle cdio_;
  std::string source_;
  std::string name_;
  std::string product_;
};

}  // namespace mdm
