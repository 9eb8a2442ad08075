/*
 * Maps a file name's extension to a libsndfile format value and has the library on this host
 * confirm it before a save starts. The name is looked up in a table, an Opus rate is checked
 * against a fixed list, and the row's format is then tried twice: as the table has it, and at the
 * recording's depth. The first step that fails puts its reason in `why` and returns 0. Nothing is
 * kept between calls.
 */
#include "save_format.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "audio/lazy_sndfile.h"
#include "language/text.h"

namespace mdm {
namespace {

struct SaveRow {
  std::string_view extension;
  int format;             // a lossless one's at 16 bits
  std::string_view name;  // for a refusal
};

// Stands apart from the table so that saveFormatFor can point at it for a name with no extension.
constexpr SaveRow kWave{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAVE"};
// Extensions are in lower case because the lowered extension is compared with them exactly.
constexpr std::array kSaves{
    kWave,
    SaveRow{"aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF"},
    SaveRow{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF"},
    SaveRow{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC"},
    SaveRow{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
    SaveRow{"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
    SaveRow{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "Opus"},
    SaveRow{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MP3"},
};

// The rates Opus is made for; libsndfile resamples nothing.
constexpr std::array<uint32_t, 5> kOpusRates{8000, 12000, 16000, 24000, 48000};

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

// Asks whether the format, rate and channels go together; no file is opened for it.
bool writes(const Sndfile& sndfile, int format, uint32_t rate, uint32_t channels) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = static_cast<int>(channels);
  info.format = format;
  return sndfile.sf_format_check(&info) != 0;
}

// ".wav .aif .aiff ...": what this host writes.
std::string written(const Sndfile& sndfile, uint32_t channels) {
  std::string list;
  for (const SaveRow& row : kSaves) {
    // 48000 is one of kOpusRates, so the probe's rate is no reason for Opus to drop out of the
    // list.
    if (!writes(sndfile, row.format, 48000, channels)) continue;
    list += (list.empty() ? "." : " .") + std::string(row.extension);
  }
  return list;
}

// A lossless row's format at `bits`: WAVE's 8 bits are unsigned, as its
// readers take them.
int atDepth(int format, uint32_t bits) {
  // The compressed rows are not PCM_16 and come back unchanged, so a 24-bit recording can still go
  // to Ogg or MP3.
  if ((format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) return format;
  const int major = format & SF_FORMAT_TYPEMASK;
  switch (bits) {
    case 8:
      return major | (major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8);
    case 24:
      return major | SF_FORMAT_PCM_24;
    case 32:
      return major | SF_FORMAT_PCM_32;
    default:
      return format;
  }
}

}  // namespace

int saveFormatFor(const std::string& path, const Sndfile& sndfile, uint32_t rate, uint32_t channels,
                  uint32_t bits, std::string& why) {
  const size_t slash = path.rfind('/');
  const std::string_view last =
      std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // A dot that starts the name marks no extension: ".wav" is saved as WAVE under that very name,
  // and so is "take.", whose extension is empty. Looking in the last path part keeps the dot of
  // "a.b/take" out of it.
  const size_t dot = last.rfind('.');
  const std::string extension =
      dot == std::string_view::npos || dot == 0 ? "" : lowered(last.substr(dot + 1));
  const SaveRow* row =
      extension.empty() ? &kWave
                        : std::find_if(kSaves.begin(), kSaves.end(),
                                       [&](const SaveRow& r) { return r.extension == extension; });
  if (row == kSaves.end()) {
    why = "save writes " + written(sndfile, channels) + ", not ." + extension;
    return 0;
  }
  if ((row->format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS &&
      std::find(kOpusRates.begin(), kOpusRates.end(), rate) == kOpusRates.end()) {
    why = "Opus takes 8, 12, 16, 24 or 48 kHz, not " + std::to_string(rate) + " Hz";
    return 0;
  }
  // Tried at the table's own depth first, so that a format missing on this host is told apart from
  // a depth the format does not take.
  if (!writes(sndfile, row->format, rate, channels)) {
    why = "libsndfile here does not write " + std::string(row->name) + "; it writes " +
          written(sndfile, channels);
    return 0;
  }
  const int format = atDepth(row->format, bits);
  if (!writes(sndfile, format, rate, channels)) {
    why = std::string(row->name) + " takes no " + std::to_string(bits) + "-bit samples";
    return 0;
  }
  return format;
}

}  // namespace mdm
