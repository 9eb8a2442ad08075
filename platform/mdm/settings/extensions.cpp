/*
 * Maps a file name to the device type that opens it. extensionOf() cuts the extension out of a
 * name, keeping its case, and ExtensionTable::typeFor() looks it up whatever its case. The table
 * is filled once, in the constructor: the built-in rows first, then the overrides merged in by
 * lower-cased extension, so an extension has one row.
 */
#include "settings/extensions.h"

#include <algorithm>
#include <array>

#include "language/text.h"

namespace mdm {
namespace {

// Extensions here must be lower case: the constructor compares them exactly with the lowered
// override, and a capital would leave the built-in row in front of its override.
constexpr std::array kBuiltIn{
    BuiltInExtension{"wav", "waveaudio"},     BuiltInExtension{"aif", "waveaudio"},
    BuiltInExtension{"aiff", "waveaudio"},    BuiltInExtension{"aifc", "waveaudio"},
    BuiltInExtension{"flac", "waveaudio"},    BuiltInExtension{"ogg", "waveaudio"},
    BuiltInExtension{"oga", "waveaudio"},     BuiltInExtension{"mp3", "waveaudio"},
    BuiltInExtension{"au", "waveaudio"},      BuiltInExtension{"snd", "waveaudio"},
    BuiltInExtension{"m4a", "waveaudio"},     BuiltInExtension{"aac", "waveaudio"},
    BuiltInExtension{"opus", "waveaudio"},    BuiltInExtension{"wma", "waveaudio"},
    BuiltInExtension{"ape", "waveaudio"},     BuiltInExtension{"wv", "waveaudio"},
    BuiltInExtension{"mpc", "waveaudio"},     BuiltInExtension{"tta", "waveaudio"},
    BuiltInExtension{"mka", "waveaudio"},     BuiltInExtension{"mid", "sequencer"},
    BuiltInExtension{"midi", "sequencer"},    BuiltInExtension{"rmi", "sequencer"},
    BuiltInExtension{"kar", "sequencer"},     BuiltInExtension{"cue", "cdaudio"},
    BuiltInExtension{"toc", "cdaudio"},       BuiltInExtension{"avi", "digitalvideo"},
    BuiltInExtension{"mp4", "digitalvideo"},  BuiltInExtension{"m4v", "digitalvideo"},
    BuiltInExtension{"mov", "digitalvideo"},  BuiltInExtension{"mkv", "digitalvideo"},
    BuiltInExtension{"webm", "digitalvideo"}, BuiltInExtension{"mpg", "digitalvideo"},
    BuiltInExtension{"mpeg", "digitalvideo"}, BuiltInExtension{"ogv", "digitalvideo"},
    BuiltInExtension{"flv", "digitalvideo"},
};

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

}  // namespace

std::span<const BuiltInExtension> builtInExtensions() { return kBuiltIn; }

// The result points into `element`, so it lives no longer than that text. "a.b\song.tar.GZ" gives
// "GZ".
std::string_view extensionOf(std::string_view element) {
  // A script's backslash separates folders as a slash does.
  const size_t slash = element.find_last_of("/\\");
  // Folders go first, or the dot in "dir.d/file" would be taken for the name's.
  const std::string_view last =
      slash == std::string_view::npos ? element : element.substr(slash + 1);
  const size_t dot = last.rfind('.');
  // A leading dot makes a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  // For a name that ends in its dot, this is substr(size()), which is valid and empty.
  return last.substr(dot + 1);
}

bool validExtension(std::string_view word) {
  if (word.empty() || word.size() > kMaxExtensionLength) return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return isDigit(c) || (asciiLower(c) >= 'a' && asciiLower(c) <= 'z');
  });
}

ExtensionTable::ExtensionTable(std::span<const ExtensionRow> overrides) {
  for (const auto& b : kBuiltIn) rows_.push_back({std::string(b.extension), std::string(b.type)});
  for (const auto& o : overrides) {
    const std::string extension = lowered(o.extension);
    // The search also covers rows added by earlier overrides, so when an extension is given twice
    // the last type wins.
    auto at = std::find_if(rows_.begin(), rows_.end(),
                           [&](const ExtensionRow& r) { return r.extension == extension; });
    if (at != rows_.end()) {
      at->type = o.type;
    } else {
      rows_.push_back({extension, o.type});
    }
  }
}

// The view points into the table's own row and must not outlive the table.
std::optional<std::string_view> ExtensionTable::typeFor(std::string_view extension) const {
  for (const auto& r : rows_) {
    if (iequals(r.extension, extension)) return r.type;
  }
  return std::nullopt;
}

}  // namespace mdm
