/*
 * Opens a drive or disc image with libcdio, tells which of the two it is from the driver libcdio
 * picked, and copies its table of contents into a Toc. The log handler goes in before the first
 * open, since it holds for the whole process and opening may already log. Strings that libcdio
 * allocates are copied out and freed at once.
 */
#include "cdio_handle.h"

#include <cdio/logging.h>

#include <mutex>

namespace mdm {
namespace {

// libcdio would print its warnings on the program's standard error, where
// they would mix into the program's own report; the device reports failures
// through its error codes instead.
void quietLog(cdio_log_level_t, const char[]) {}

void silenceLibcdio() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(quietLog); });
}

struct CdioString {
  char* p;
  ~CdioString() { cdio_free(p); }
  std::string take() const { return p != nullptr ? std::string(p) : std::string(); }
};

}  // namespace

CdioHandle openCdio(const std::string& source) {
  silenceLibcdio();
  if (source.empty()) return CdioHandle(cdio_open(nullptr, DRIVER_DEVICE));
  return CdioHandle(cdio_open(source.c_str(), DRIVER_UNKNOWN));
}

SourceKind sourceKind(CdIo_t* cdio) {
  switch (cdio_get_driver_id(cdio)) {
    case DRIVER_BINCUE:
      return SourceKind::CueBin;
    case DRIVER_CDRDAO:
      return SourceKind::CdrdaoToc;
    case DRIVER_NRG:
      return SourceKind::Nrg;
    default:
      return SourceKind::Drive;
  }
}

Err readCdioToc(CdIo_t* cdio, Toc& toc) {
  toc = Toc{};
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  // Numbering from 98 with 3 tracks would end at 98 + 3 - 1 = 100, past the two digits of a track
  // number.
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 ||
      first + count - 1 > 99) {
    return Err::DeviceNotReady;
  }
  const lsn_t leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadOut == CDIO_INVALID_LSN || leadOut < 0) return Err::DeviceNotReady;
  toc.tracks.reserve(count);
  for (track_t n = first; n < first + count; ++n) {
    const lsn_t lsn = cdio_get_track_lsn(cdio, n);
    // A refusal here leaves the tracks read so far in toc; only Ok makes it whole.
    if (lsn == CDIO_INVALID_LSN || lsn < 0 || lsn > leadOut) return Err::DeviceNotReady;
    // Starts may be equal but never fall, so no track ends before it starts.
    if (!toc.tracks.empty() && lsnToFrame(lsn) < toc.tracks.back().start) {
      return Err::DeviceNotReady;
    }
    TrackEntry t;
    t.number = static_cast<uint8_t>(n);
    t.start = lsnToFrame(lsn);
    if (cdio_get_track_format(cdio, n) != TRACK_FORMAT_AUDIO) t.control |= kControlData;
    if (cdio_get_track_copy_permit(cdio, n) == CDIO_TRACK_FLAG_TRUE) {
      t.control |= kControlCopyPermitted;
    }
    if (cdio_get_track_preemphasis(cdio, n) == CDIO_TRACK_FLAG_TRUE) {
      t.control |= kControlPreEmphasis;
    }
    if (cdio_get_track_channels(cdio, n) == 4) t.control |= kControlFourChannel;
    // The temporary lives to the end of the statement, so take copies the text before the
    // destructor frees it.
    t.isrc = CdioString{cdio_get_track_isrc(cdio, n)}.take();
    toc.tracks.push_back(std::move(t));
  }
  toc.leadOut = lsnToFrame(leadOut);
  toc.catalog = CdioString{cdio_get_mcn(cdio)}.take();
  return Err::Ok;
}

}  // namespace mdm
