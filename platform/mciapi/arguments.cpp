/*
 * Turns REXX arguments into C++ values, with nullopt for one that is omitted or unusable; text and
 * whole both start from present, which tells an omitted argument (null pointer) from an empty one.
 */
#include "arguments.h"

#include <charconv>
#include <cstring>

namespace mciapi {

std::optional<std::string_view> present(const RXSTRING& argument) {
  if (argument.strptr == nullptr) return std::nullopt;
  return std::string_view(argument.strptr, argument.strlength);
}

std::optional<std::string> text(const RXSTRING& argument) {
  const auto bytes = present(argument);
  if (!bytes || std::memchr(bytes->data(), '\0', bytes->size()) != nullptr) return std::nullopt;
  return std::string(*bytes);
}

std::optional<uint32_t> whole(const RXSTRING& argument) {
  auto bytes = present(argument);
  if (!bytes) return std::nullopt;
  // The 0 that scripts give for the window and user parameter, at once.
  if (bytes->size() == 1 && (*bytes)[0] >= '0' && (*bytes)[0] <= '9') return (*bytes)[0] - '0';
  std::string_view s = *bytes;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // from_chars accepts no plus sign. Blanks after the sign stay, so "+ 5" is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Digits only, all of them, within 32 bits.
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // 4294967296 fails as out of range, "12x" because parsing stops early, a lone "+" because
  // nothing is left.
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace mciapi
