#include "disc/image_text.h"

#include "text.h"
#include "toc.h"

namespace mdm {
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

}  // namespace mdm
