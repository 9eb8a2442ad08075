// Plays a whole BIN/CUE disc to an ALSA PCM, either as a disc image (our
// readers) or as a drive read digitally (paranoia over libcdio's image
// driver, the tests' stand-in for a drive), so that the CPU of the two can be
// set side by side. `raw` reads the drive as `drive` does, with no checks:
// libcdio's own read, what the stand-in costs before paranoia verifies.
//
//   cd_play image|drive|raw CUE [PCM]     PCM defaults to null
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "cd_backend.h"
#include "drive/digital_drive.h"
#include "drive/paranoia_reader.h"

namespace {

// Reads a second of sectors at a time, as paranoia does in its own reads.
class RawReader final : public mdm::SectorReader {
 public:
  explicit RawReader(CdIo_t* cdio) : cdio_(cdio) {}
  bool read(int32_t lsn, std::span<int16_t, mdm::kSectorSamples> out,
            std::string& detail) override {
    if (lsn < first_ || lsn >= first_ + held_) {
      const int32_t last = cdio_get_disc_last_lsn(cdio_);
      held_ = std::min<int32_t>(kSectors, last - lsn);
      if (held_ <= 0 ||
          cdio_read_audio_sectors(cdio_, buffer_.data(), lsn, static_cast<unsigned>(held_)) !=
              DRIVER_OP_SUCCESS) {
        held_ = 0;
        detail = "cannot read sector " + std::to_string(lsn);
        return false;
      }
      first_ = lsn;
    }
    const auto* from = buffer_.data() + static_cast<size_t>(lsn - first_) * mdm::kSectorSamples;
    std::copy(from, from + mdm::kSectorSamples, out.begin());
    return true;
  }

 private:
  static constexpr int32_t kSectors = 75;
  CdIo_t* cdio_;
  std::array<int16_t, kSectors * mdm::kSectorSamples> buffer_{};
  int32_t first_ = 0;
  int32_t held_ = 0;
};

std::unique_ptr<mdm::SectorReader> openRawReader(CdIo_t* cdio, const std::string&, std::string&) {
  return std::make_unique<RawReader>(cdio);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cd_play image|drive|raw CUE [PCM]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::string cue = argv[2];
  mdm::CdOutput output;
  output.pcm = argc > 3 ? argv[3] : "null";
  std::string detail;
  std::unique_ptr<mdm::CdBackend> backend;
  if (mode == "drive" || mode == "raw") {
    cdio_log_set_handler([](cdio_log_level_t, const char*) {});
    mdm::CdioHandle cdio(cdio_open_cue(cue.c_str()));
    if (!cdio) {
      std::fprintf(stderr, "cd_play: libcdio cannot open %s\n", cue.c_str());
      return 1;
    }
    backend = std::make_unique<mdm::DigitalDriveBackend>(
        mdm::Drive(std::move(cdio), cue), output, mdm::steadyClock(),
        mode == "raw" ? openRawReader : mdm::openParanoiaReader);
  } else {
    backend = mdm::openCdBackend(cue, output, mdm::steadyClock(), detail);
  }
  mdm::Toc toc;
  if (!backend || backend->readToc(toc) != mdm::Err::Ok) {
    std::fprintf(stderr, "cd_play: %s\n", detail.c_str());
    return 1;
  }
  if (backend->play(toc.start(), toc.leadOut, detail) != mdm::Err::Ok ||
      backend->waitUntilDone() != mdm::Err::Ok) {
    std::fprintf(stderr, "cd_play: %s\n", detail.c_str());
    return 1;
  }
  return 0;
}
