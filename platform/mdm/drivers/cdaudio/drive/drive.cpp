/*
 * Wraps one libcdio handle, whose presence stands for a closed tray: a successful eject gives the
 * handle up, and closing the tray opens a new one from source_. While it is null, reads of the
 * table or text answer DeviceNotReady and a media check answers false. Driver return codes become
 * Err through fromDriver. Nothing here locks, so callers must take turns.
 */
#include "drive.h"

#include <cdio/cdtext.h>
#include <cdio/device.h>
#include <cdio/mmc_ll_cmds.h>

#include <algorithm>
#include <array>
#include <utility>

namespace mdm {
namespace {

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// Track 0 is the disc.
void addText(cdtext_t* cdtext, track_t track, DiscText& text) {
  constexpr std::array kFields{std::pair{CDTEXT_FIELD_TITLE, TextField::Title},
                               std::pair{CDTEXT_FIELD_PERFORMER, TextField::Performer},
                               std::pair{CDTEXT_FIELD_SONGWRITER, TextField::Songwriter}};
  for (const auto& [from, field] : kFields) {
    const char* value = cdtext_get_const(cdtext, from, track);
    if (value != nullptr && *value != '\0') text.at(track, field) = value;
  }
}

}  // namespace

Err fromDriver(driver_return_code_t rc) {
  switch (rc) {
    case DRIVER_OP_SUCCESS:
      return Err::Ok;
    case DRIVER_OP_UNSUPPORTED:
    case DRIVER_OP_NO_DRIVER:
      return Err::UnsupportedFunction;
    default:
      return Err::Hardware;
  }
}

Drive::Drive(CdioHandle cdio, std::string source)
    : cdio_(std::move(cdio)), source_(std::move(source)), name_(source_) {
  // Only name_ is filled in; source_ stays empty, so closing the tray asks for the default drive
  // again.
  if (name_.empty()) {
    const char* chosen = cdio_get_arg(cdio_.get(), "source");
    name_ = chosen != nullptr ? chosen : "the default CD drive";
  }
  cdio_hwinfo_t hw{};
  if (cdio_get_hwinfo(cdio_.get(), &hw)) {
    // Vendor "ABC " and model " X1" give "ABC X1"; two blank fields leave a lone space, which the
    // outer trim empties for the fallback below.
    product_ = trimmed(std::string(trimmed(hw.psz_vendor)) + " " + trimmed(hw.psz_model));
  }
  if (product_.empty()) product_ = "CD-ROM drive";
}

Err Drive::readToc(Toc& toc) {
  if (!cdio_) return Err::DeviceNotReady;
  return readCdioToc(cdio_.get(), toc);
}

Err Drive::readText(DiscText& text) {
  text = {};
  if (!cdio_) return Err::DeviceNotReady;
  // Owned by the handle, which reads the text once.
  cdtext_t* cdtext = cdio_get_cdtext(cdio_.get());
  // A disc without CD-Text is no error: the caller gets Ok and an empty text.
  if (cdtext == nullptr) return Err::Ok;
  cdtext_set_language_index(cdtext, 0);
  addText(cdtext, 0, text);
  // The disc's own track numbers: the text's first and last are not set for
  // every source.
  const track_t first = cdio_get_first_track_num(cdio_.get());
  const track_t last = cdio_get_last_track_num(cdio_.get());
  if (first != CDIO_INVALID_TRACK && last != CDIO_INVALID_TRACK) {
    for (track_t t = first; t <= std::min<track_t>(last, 99); ++t) addText(cdtext, t, text);
  }
  return Err::Ok;
}

// Only 1 means changed; libcdio's negative error codes count as unchanged.
bool Drive::mediaChanged() { return cdio_ && cdio_get_media_changed(cdio_.get()) == 1; }

Err Drive::setDoor(bool open) {
  if (open) {
    if (!cdio_) return Err::Ok;
    // Released first, because a successful eject destroys the handle and the unique_ptr would
    // destroy it again.
    CdIo_t* raw = cdio_.release();
    const driver_return_code_t rc = cdio_eject_media(&raw);
    // libcdio frees the handle only when the tray went out.
    cdio_.reset(raw);
    return fromDriver(rc);
  }
  if (cdio_) return Err::Ok;
  driver_id_t driver = DRIVER_DEVICE;
  const driver_return_code_t rc =
      cdio_close_tray(source_.empty() ? nullptr : source_.c_str(), &driver);
  if (rc != DRIVER_OP_SUCCESS) return fromDriver(rc);
  std::string why;
  cdio_ = openCdio(source_, why);
  // On failure cdio_ stays null, so a later close tries again.
  return cdio_ ? Err::Ok : Err::Hardware;
}

Err Drive::setDoorLock(bool locked) {
  // With the tray out there is nothing to hold; the lock is kept for status.
  if (!cdio_) return Err::Ok;
  return fromDriver(mmc_prevent_allow_medium_removal(cdio_.get(), false, locked, 0));
}

}  // namespace mdm
