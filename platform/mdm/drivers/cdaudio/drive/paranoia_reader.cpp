#include "paranoia_reader.h"

#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>

#include "language/detail_text.h"

namespace mdm {
namespace {

// As cd-paranoia: a sector is read this many times before it is given up.
constexpr int kRetries = 20;

// Paranoia's callback has no argument of ours: what it says about the read
// in hand is kept for the thread that reads.
thread_local bool gaveUp = false;

void onProgress(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_SKIP) gaveUp = true;
}

struct Messages {
  char* p;
  ~Messages() { cdio_cddap_free_messages(p); }
};

// The last thing the library logged, less its "NNN: " number.
std::string lastReason(char* log) {
  const Messages owner{log};
  std::string_view text = log != nullptr ? log : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (const size_t nl = text.rfind('\n'); nl != std::string_view::npos) text.remove_prefix(nl + 1);
  if (text.size() > 5 && text[3] == ':' && text[4] == ' ' &&
      std::all_of(text.begin(), text.begin() + 3, [](char c) { return c >= '0' && c <= '9'; })) {
    text.remove_prefix(5);
  }
  return std::string(text);
}

class ParanoiaReader final : public SectorReader {
 public:
  ParanoiaReader(cdrom_drive_t* drive, std::string name)
      : drive_(drive), paranoia_(cdio_paranoia_init(drive)), name_(std::move(name)) {
    cdio_paranoia_modeset(paranoia_, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  }
  ~ParanoiaReader() override {
    cdio_paranoia_free(paranoia_);
    cdio_cddap_close_no_free_cdio(drive_);
  }
  ParanoiaReader(const ParanoiaReader&) = delete;
  ParanoiaReader& operator=(const ParanoiaReader&) = delete;

  bool read(int32_t lsn, std::span<int16_t, kSectorSamples> out, std::string& detail) override {
    if (lsn != next_) cdio_paranoia_seek(paranoia_, lsn, SEEK_SET);
    next_ = lsn + 1;
    gaveUp = false;
    const int16_t* samples = cdio_paranoia_read_limited(paranoia_, onProgress, kRetries);
    if (samples == nullptr || gaveUp) {
      // Where paranoia is now is unknown: the next read seeks.
      next_ = -1;
      std::string reason = lastReason(cdio_cddap_errors(drive_));
      if (reason.empty()) reason = "its samples could not be verified";
      detail = DetailText()
                   .text("cannot read sector " + std::to_string(lsn) + " of the CD: ")
                   .name(reason)
                   .text(" (")
                   .name(name_)
                   .text(").")
                   .str();
      return false;
    }
    std::copy(samples, samples + kSectorSamples, out.begin());
    return true;
  }

 private:
  cdrom_drive_t* drive_;
  cdrom_paranoia_t* paranoia_;
  std::string name_;
  int32_t next_ = -1;
};

}  // namespace

std::unique_ptr<SectorReader> openParanoiaReader(CdIo_t* cdio, const std::string& name,
                                                 std::string& detail) {
  char* messages = nullptr;
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_LOGIT, &messages);
  cdio_cddap_free_messages(messages);
  std::string reason;
  if (drive != nullptr) {
    cdio_cddap_verbose_set(drive, CDDA_MESSAGE_LOGIT, CDDA_MESSAGE_LOGIT);
    // An MMC drive sends CD audio little-endian. Left unknown, the library
    // guesses from the first sectors' samples, and a quiet or odd start makes
    // it guess wrong and swap every sample of the play.
    drive->bigendianp = 0;
    if (cdio_cddap_open(drive) == 0) return std::make_unique<ParanoiaReader>(drive, name);
    reason = lastReason(cdio_cddap_errors(drive));
    cdio_cddap_close_no_free_cdio(drive);
  }
  if (reason.empty()) reason = "libcdio-paranoia finds no audio interface";
  detail = DetailText()
               .text("the CD drive cannot read audio digitally: ")
               .name(reason)
               .text(" (")
               .name(name)
               .text(").")
               .str();
  return nullptr;
}

}  // namespace mdm
