#include "cdio_handle.h"

#include <cdio/logging.h>

#include <mutex>

namespace mdm {
namespace {

// libcdio would print its warnings on the program's standard error, where
// they would mix into the program's own report. The last one is kept, per
// thread, for the text of a failed open.
thread_local std::string lastMessage;

void quietLog(cdio_log_level_t level, const char message[]) {
  if (level >= CDIO_LOG_WARN && message != nullptr) lastMessage = message;
}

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

CdioHandle openCdio(const std::string& source, std::string& why) {
  silenceLibcdio();
  lastMessage.clear();
  CdioHandle cdio(cdio_open(source.empty() ? nullptr : source.c_str(), DRIVER_DEVICE));
  if (!cdio) {
    why = lastMessage;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  }
  return cdio;
}

Err readCdioToc(CdIo_t* cdio, Toc& toc) {
  toc = Toc{};
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return Err::DeviceNotReady;
  RawToc raw;
  raw.first = first;
  raw.leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  raw.tracks.reserve(count);
  // int, not track_t: first + count may pass 255, which makeToc refuses.
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<track_t>(first + i);
    RawTrack t;
    t.lsn = cdio_get_track_lsn(cdio, n);
    if (cdio_get_track_format(cdio, n) != TRACK_FORMAT_AUDIO) t.control |= kControlData;
    if (cdio_get_track_copy_permit(cdio, n) == CDIO_TRACK_FLAG_TRUE) {
      t.control |= kControlCopyPermitted;
    }
    if (cdio_get_track_preemphasis(cdio, n) == CDIO_TRACK_FLAG_TRUE) {
      t.control |= kControlPreEmphasis;
    }
    if (cdio_get_track_channels(cdio, n) == 4) t.control |= kControlFourChannel;
    t.isrc = CdioString{cdio_get_track_isrc(cdio, n)}.take();
    raw.tracks.push_back(std::move(t));
  }
  raw.catalog = CdioString{cdio_get_mcn(cdio)}.take();
  return makeToc(raw, toc);
}

}  // namespace mdm
