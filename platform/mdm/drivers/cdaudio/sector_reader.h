// Reads a drive's audio sectors digitally, and the module that does it with
// libcdio-paranoia (cdaudio/paranoia.so), loaded when a drive first plays.
#pragma once

#include <cdio/cdio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace mdm {

// Stereo frames in one audio sector (1/75 s), and its samples.
inline constexpr uint32_t kSectorFrames = 588;
inline constexpr size_t kSectorSamples = 2 * kSectorFrames;

class SectorReader {
 public:
  virtual ~SectorReader() = default;
  // The sector at `lsn` as native-endian samples; reading on from the last
  // sector read is what a reader is fast at. False when it cannot be read
  // for good, with a text for the user in `detail` that names the sector and
  // the library's reason.
  virtual bool read(int32_t lsn, std::span<int16_t, kSectorSamples> out, std::string& detail) = 0;
};

// Makes a reader over a drive that libcdio has open; the drive outlives it.
// `name` is the drive as the user named it. Null, with the reason in
// `detail`, when the drive cannot read audio digitally.
using SectorReaderFactory = std::unique_ptr<SectorReader> (*)(CdIo_t* cdio, const std::string& name,
                                                              std::string& detail);

// The paranoia module's entry point, mdmCdParanoia(), gives this.
struct ParanoiaModule {
  SectorReaderFactory open;
};
inline constexpr const char* kParanoiaEntry = "mdmCdParanoia";
inline constexpr const char* kParanoiaFile = "paranoia.so";

}  // namespace mdm
