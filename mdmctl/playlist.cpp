#include "playlist.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "common.hpp"

namespace mdmctl {
namespace {

// A list bigger than this is not a playlist anyone wrote.
constexpr std::streamsize kMaxListBytes = 4 << 20;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A file:// URI's path, its %XX escapes decoded; empty for a malformed one.
std::string uriPath(const std::string& uri) {
  std::string rest = uri.substr(7);
  // Drops nine characters, not ten, to keep the slash: localhost/a.ogg becomes /a.ogg. Any other
  // host leaves no leading slash and is refused next.
  if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must be there: a trailing %4 is refused, while %20 gives 2 * 16 + 0 = 32, a
    // space.
    if (i + 2 >= rest.size() || hexValue(rest[i + 1]) < 0 || hexValue(rest[i + 2]) < 0) return {};
    const char c = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
    // A NUL would end the path early wherever it is used as a C string.
    if (c == '\0') return {};
    path += c;
    i += 2;
  }
  return path;
}

}  // namespace

std::vector<std::string> playlistLines(const std::string& text, bool pls) {
  std::vector<std::string> lines;
  // Keyed by number, so File10 comes after File2; a repeated number keeps its last value.
  std::map<unsigned long, std::string> numbered;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A byte-order mark that an editor may have put first.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    const size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) continue;
    line = line.substr(begin, line.find_last_not_of(" \t") - begin + 1);
    if (!pls) {
      if (line[0] != '#') lines.push_back(line);
      continue;
    }
    // PLS: File1=..., case as written by whichever player wrote it.
    if (line.size() < 6 || (line.compare(0, 4, "File") != 0 && line.compare(0, 4, "file") != 0))
      continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 4) continue;
    const std::string digits = line.substr(4, equals - 4);
    // Nine digits at most, and at least one by the test above, so std::stoul cannot throw.
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    numbered[std::stoul(digits)] = line.substr(equals + 1);
  }
  for (auto& [number, path] : numbered) {
    if (!path.empty()) lines.push_back(std::move(path));
  }
  return lines;
}

std::vector<PlaylistEntry> expandPlaylists(const std::vector<std::string>& named, int& status) {
  std::vector<PlaylistEntry> entries;
  for (const std::string& name : named) {
    const std::string ext = lowerExtension(name);
    if (ext != "m3u" && ext != "m3u8" && ext != "pls") {
      entries.push_back({name});
      continue;
    }
    if (std::string why = unusableFile(name); !why.empty()) {
      complain(why);
      status = kFailed;
      continue;
    }
    std::ifstream file(name, std::ios::binary);
    // One byte over the limit, so that a file of exactly 4 MiB can be told from a longer one.
    std::string text(static_cast<size_t>(kMaxListBytes) + 1, '\0');
    file.read(text.data(), kMaxListBytes + 1);
    // Reaching the end early sets only the eof and fail bits, so a short list passes here.
    if (file.bad()) {
      complain(name + ": " + std::strerror(errno));
      status = kFailed;
      continue;
    }
    if (file.gcount() > kMaxListBytes) {
      complain(name + ": larger than a playlist can be (4 MiB)");
      status = kFailed;
      continue;
    }
    text.resize(static_cast<size_t>(file.gcount()));
    const size_t slash = name.rfind('/');
    // Keeps the trailing slash: for music/a.m3u, the entry b.ogg becomes music/b.ogg.
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    for (const std::string& line : playlistLines(text, ext == "pls")) {
      std::string path = line;
      if (line.rfind("file://", 0) == 0) {
        path = uriPath(line);
      } else if (line.find("://") != std::string::npos) {
        path.clear();
      } else if (line[0] != '/') {
        path = folder + line;
      }
      if (path.empty()) {
        complain(name + ": " + line + ": not a local file, skipped");
        status = kFailed;
        continue;
      }
      // Added as it stands: a playlist named inside a playlist is not expanded.
      entries.push_back({path});
    }
  }
  return entries;
}

}  // namespace mdmctl
