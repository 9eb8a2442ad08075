/*
 * Reduces a table of contents to the tracks and offsets a MusicBrainz ID is computed from, then
 * has libdiscid, loaded on demand, compute it. The reduction needs no library and can be used by
 * itself.
 */
#include "musicbrainz_id.h"

#include <array>
#include <memory>

#include "language/detail_text.h"
#include "lazy_discid.h"

namespace mdm {

MusicbrainzToc musicbrainzToc(const Toc& toc) {
  size_t count = toc.tracks.size();
  uint32_t leadOut = toc.leadOut;
  size_t lastAudio = count;
  while (lastAudio > 0 && !toc.tracks[lastAudio - 1].audio()) --lastAudio;
  // Only data tracks behind the last audio track are cut. A data track in front stays, and a disc
  // without audio keeps all its tracks.
  if (lastAudio > 0 && lastAudio < count) {
    const uint32_t data = toc.tracks[lastAudio].start;
    const uint32_t audioStart = toc.tracks[lastAudio - 1].start;
    // With the last audio track at 200000 and data at 250000 the lead-out is 238600. With data at
    // 210000 the gap does not fit, and 210000 itself is used.
    leadOut = data > audioStart + kSessionGapFrames ? data - kSessionGapFrames : data;
    count = lastAudio;
  }
  MusicbrainzToc out;
  out.first = toc.tracks.empty() ? 0 : toc.tracks.front().number;
  out.last = count == 0 ? 0 : toc.tracks[count - 1].number;
  out.offsets.push_back(static_cast<int>(leadOut));
  for (size_t i = 0; i < count; ++i) out.offsets.push_back(static_cast<int>(toc.tracks[i].start));
  return out;
}

Err musicbrainzId(const Toc& toc, std::string& id, std::string& detail) {
  std::string why;
  const std::shared_ptr<const Discid> discid = loadDiscid(why);
  if (!discid) {
    detail = DetailText().text(why).text(".").str();  // why names the library
    return Err::DriverNotLoaded;
  }
  const MusicbrainzToc put = musicbrainzToc(toc);
  // libdiscid reads offsets for tracks 1 to 99 whatever the disc has.
  std::array<int, 100> offsets{};
  for (size_t i = 0; i < put.offsets.size(); ++i) {
    // Slot 0 is the lead-out and the others go by track number: with first = 3, the second offset
    // lands in slot 3.
    offsets[i == 0 ? 0 : static_cast<size_t>(put.first) + i - 1] = put.offsets[i];
  }
  const auto free = [&](DiscId* d) { discid->discid_free(d); };
  const std::unique_ptr<DiscId, decltype(free)> disc(discid->discid_new(), free);
  if (!disc) return Err::OutOfMemory;
  if (discid->discid_put(disc.get(), put.first, put.last, offsets.data()) == 0) {
    detail = DetailText()
                 .text("libdiscid refuses the table of contents: ")
                 .text(discid->discid_get_error_msg(disc.get()))
                 .text(".")
                 .str();
    return Err::NotAvailable;
  }
  id = discid->discid_get_id(disc.get());
  return Err::Ok;
}

}  // namespace mdm
