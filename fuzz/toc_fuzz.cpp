// The table of contents from what a drive or image reports to MCI_TOC_REC
// records. The input is a reported table and a buffer size in bytes:
//   first track (1 byte), track count (1), lead-out LSN (4), buffer size (2),
//   then per track: LSN step from the previous start (4, signed), control
//   (1), ISRC length (1, up to 15) and the ISRC's bytes.
// A table makeToc takes must convert to records that a caller can rely on;
// one it refuses must break one of the rules written out here once more.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "language/toc.h"

namespace {

using namespace mdm;

constexpr unsigned char kUnwritten = 0xA5;

struct Input {
  const uint8_t* data;
  size_t size;
  bool take(void* out, size_t n) {
    if (size < n) return false;
    std::memcpy(out, data, n);
    data += n;
    size -= n;
    return true;
  }
};

bool acceptable(const RawToc& raw) {
  const int64_t last = int64_t{raw.first} + static_cast<int64_t>(raw.tracks.size()) - 1;
  if (raw.first < 1 || raw.tracks.empty() || last > 99) return false;
  // The lead-out's media time (40 units a frame) must fit 32 bits.
  if (raw.leadOut < 0 || (int64_t{raw.leadOut} + 150) * 40 > int64_t{UINT32_MAX}) return false;
  int64_t previous = 0;
  for (const auto& t : raw.tracks) {
    if (t.lsn < previous || t.lsn > raw.leadOut) return false;
    previous = t.lsn;
  }
  return true;
}

// ISRC fields read another way: letters of either case, hyphens anywhere.
IsrcFields isrcReference(const std::string& isrc) {
  std::string c;
  for (char ch : isrc) {
    if (ch != '-') c += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (c.size() != 12) return {};
  for (size_t i = 0; i < 12; ++i) {
    const auto u = static_cast<unsigned char>(c[i]);
    const bool ok = i < 2   ? std::isupper(u)
                    : i < 5 ? std::isupper(u) || std::isdigit(u)
                            : std::isdigit(u);
    if (!ok) return {};
  }
  IsrcFields f;
  f.country = static_cast<uint16_t>(c[0] + 256 * c[1]);
  f.owner = static_cast<uint32_t>(c[2] + 256 * c[3] + 65536 * c[4]);
  f.serial = static_cast<uint32_t>(std::stoul(c.substr(5, 2)) * 100000 + std::stoul(c.substr(7)));
  return f;
}

uint64_t mediaTime(int32_t lsn) { return (uint64_t(int64_t{lsn}) + 150) * 40; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t first = 0, count = 0;
  int32_t leadOut = 0;
  uint16_t bufferSize = 0;
  if (!in.take(&first, 1) || !in.take(&count, 1) || !in.take(&leadOut, 4) ||
      !in.take(&bufferSize, 2)) {
    return 0;
  }
  RawToc raw;
  raw.first = first;
  raw.leadOut = leadOut;
  int32_t lsn = 0;
  for (int i = 0; i < count; ++i) {
    int32_t step = 0;
    RawTrack t;
    uint8_t isrcLength = 0;
    if (!in.take(&step, 4) || !in.take(&t.control, 1) || !in.take(&isrcLength, 1)) break;
    isrcLength %= 16;
    t.isrc.resize(isrcLength);
    if (!in.take(t.isrc.data(), isrcLength)) break;
    lsn = static_cast<int32_t>(static_cast<uint32_t>(lsn) + static_cast<uint32_t>(step));
    t.lsn = lsn;
    raw.tracks.push_back(std::move(t));
  }

  Toc toc;
  const bool taken = makeToc(raw, toc) == Err::Ok;
  if (taken != acceptable(raw)) std::abort();
  if (!taken) {
    if (!toc.empty()) std::abort();
    return 0;
  }

  // Exactly the bytes asked for, so that ASan sees any write past them.
  std::vector<unsigned char> buffer(bufferSize, kUnwritten);
  const size_t room = bufferSize / sizeof(MCI_TOC_REC);
  const size_t written =
      writeTocRecords(toc, std::span(reinterpret_cast<MCI_TOC_REC*>(buffer.data()), room));
  const size_t tracks = raw.tracks.size();
  if (written != std::min(tracks + 1, room)) std::abort();
  for (size_t at = written * sizeof(MCI_TOC_REC); at < buffer.size(); ++at) {
    if (buffer[at] != kUnwritten) std::abort();
  }

  std::vector<MCI_TOC_REC> recs(written);
  if (written > 0) std::memcpy(recs.data(), buffer.data(), written * sizeof(MCI_TOC_REC));
  for (size_t i = 0; i < written && i < tracks; ++i) {
    const MCI_TOC_REC& r = recs[i];
    const RawTrack& t = raw.tracks[i];
    if (r.TrackNum != first + i || r.TrackNum == 0 || r.TrackNum > 99) std::abort();
    if (r.ulStartAddr != mediaTime(t.lsn)) std::abort();
    const uint64_t end = i + 1 < tracks ? mediaTime(raw.tracks[i + 1].lsn) : mediaTime(leadOut);
    if (r.ulEndAddr != end || r.ulEndAddr < r.ulStartAddr) std::abort();
    if (i + 1 < written && i + 1 < tracks && recs[i + 1].ulStartAddr != r.ulEndAddr) std::abort();
    if (r.Control != t.control) std::abort();
    const IsrcFields want = isrcReference(t.isrc);
    if (r.usCountry != want.country || r.ulOwner != want.owner || r.ulSerialNum != want.serial) {
      std::abort();
    }
  }
  if (written > tracks) {
    const MCI_TOC_REC zero{};
    if (std::memcmp(&recs[tracks], &zero, sizeof zero) != 0) std::abort();
  }
  return 0;
}
