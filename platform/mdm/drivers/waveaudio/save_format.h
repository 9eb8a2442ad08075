// The file format a save writes, by the extension of the name it is given:
// libsndfile's major and sub format, checked against what libsndfile on
// this host writes before anything is written.
#pragma once

#include <cstdint>
#include <string>

namespace mdm {

struct Sndfile;

// The SF_FORMAT_* value for a recording of `rate`, `channels` and `bits`
// (8, 16, 24, 32) saved as `path`: WAVE where the name has no extension; the
// lossless formats at the recording's depth. 0, with the reason in `why`,
// for a name whose format this host does not write, or not at that depth.
int saveFormatFor(const std::string& path, const Sndfile& sndfile, uint32_t rate, uint32_t channels,
                  uint32_t bits, std::string& why);

}  // namespace mdm
