#include "files/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "language/detail_text.h"
#include "language/text.h"

namespace mdm {
namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string joined(const std::string& folder, std::string_view part) {
  if (folder.empty()) return std::string(part);
  if (folder == "/") return "/" + std::string(part);
  return folder + "/" + std::string(part);
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The one entry of `folder` that is `part` but for case; empty when none
// is, or more than one.
std::string onlyMatch(const std::string& folder, std::string_view part) {
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return {};
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !iequals(name, part)) continue;
    if (++matches > 1) return {};
    found = name;
  }
  return found;
}

// `path` with each missing part matched in its folder without regard to case.
std::string matchedCase(std::string_view path) {
  std::string out = path.starts_with('/') ? "/" : "";
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    std::string next = joined(out, part);
    if (part != "." && part != ".." && !exists(next)) {
      const std::string match = onlyMatch(out, part);
      if (match.empty()) {
        // Nothing to match below a part that is not there: the rest as written.
        return end == path.size() ? next : next + std::string(path.substr(end));
      }
      next = joined(out, match);
    }
    out = std::move(next);
  }
  // A name that ends in a separator names a folder: "BigBen.wav/" must not
  // open the file BigBen.wav.
  if (path.ends_with('/') && !out.ends_with('/')) out += '/';
  return out;
}

}  // namespace

bool namesDrive(std::string_view written) {
  return written.size() >= 2 && written[1] == ':' &&
         ((written[0] >= 'a' && written[0] <= 'z') || (written[0] >= 'A' && written[0] <= 'Z'));
}

Err hostPath(std::string_view written, std::span<const std::string> drives, std::string& path,
             std::string& detail) {
  path = written;
  if (written.empty() || exists(path)) return Err::Ok;
  std::string translated;
  std::string_view rest = written;
  if (namesDrive(written)) {
    const char letter = asciiLower(written[0]);
    const size_t index = static_cast<size_t>(letter - 'a');
    if (index >= drives.size() || drives[index].empty()) {
      detail =
          DetailText()
              .text("Drive " + std::string(1, static_cast<char>(letter - 'a' + 'A')) +
                    ": is not in [drives]; add " + std::string(1, letter) + " = FOLDER to open ")
              .name(written)
              .text(".")
              .str();
      return Err::CannotOpenFile;
    }
    translated = drives[index];
    rest.remove_prefix(2);
    while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
    if (!rest.empty()) translated += "/";
  }
  for (char c : rest) translated += c == '\\' ? '/' : c;
  path = exists(translated) ? translated : matchedCase(translated);
  return Err::Ok;
}

}  // namespace mdm
