#include "disc/image_text.h"

#include <sys/stat.h>

#include "language/text.h"
#include "language/toc.h"

namespace mdm {

const TrackMode* findMode(std::span<const TrackMode> modes, std::string_view word) {
  for (const auto& m : modes) {
    if (iequals(m.name, word)) return &m;
  }
  return nullptr;
}

std::string quoted(std::string_view text) {
  std::string q(1, '"');
  q += text;
  q += '"';
  return q;
}

namespace {

// Enough digits for minutes past any disc 32-bit media time can hold.
constexpr size_t kMaxMinuteDigits = 7;

bool digits(std::string_view s, size_t most, uint64_t& v) {
  if (s.empty() || s.size() > most) return false;
  v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The folder of `path` as std::filesystem names it ("" for a bare name, "/"
// at the root, no slash at the end), in plain string work: a disc of many
// files resolves each of them, and path objects cost more than the lookup.
std::string folderOf(const std::string& path) {
  size_t end = path.rfind('/');
  if (end == std::string::npos) return {};
  while (end > 0 && path[end - 1] == '/') --end;
  return end == 0 ? std::string("/") : path.substr(0, end);
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.starts_with('/')) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

}  // namespace

bool parseMsf(std::string_view text, uint64_t& frames) {
  const size_t a = text.find(':');
  if (a == std::string_view::npos) return false;
  const size_t b = text.find(':', a + 1);
  if (b == std::string_view::npos) return false;
  uint64_t m = 0, s = 0, f = 0;
  if (!digits(text.substr(0, a), kMaxMinuteDigits, m) ||
      !digits(text.substr(a + 1, b - a - 1), 2, s) || !digits(text.substr(b + 1), 2, f)) {
    return false;
  }
  if (s >= 60 || f >= kFramesPerSecond) return false;
  frames = (m * 60 + s) * kFramesPerSecond + f;
  return true;
}

bool validCatalog(std::string_view text) {
  if (text.size() != 13) return false;
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

std::string_view withoutBom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string imageFileAsWritten(const std::string& imagePath, const std::string& written) {
  return inFolder(folderOf(imagePath), written);
}

std::string resolveImageFile(const std::string& imagePath, const std::string& written) {
  const std::string folder = folderOf(imagePath);
  const std::string asWritten = inFolder(folder, written);
  if (exists(asWritten)) return asWritten;
  std::string slashed = written;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  if (slashed != written && exists(inFolder(folder, slashed))) return inFolder(folder, slashed);
  // Sheets written on another machine often carry its folders.
  const size_t cut = slashed.rfind('/');
  if (cut != std::string::npos && cut + 1 < slashed.size()) {
    const std::string base = inFolder(folder, slashed.substr(cut + 1));
    if (exists(base)) return base;
  }
  return asWritten;
}

}  // namespace mdm
