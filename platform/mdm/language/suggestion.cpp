#include "language/suggestion.h"

#include <algorithm>
#include <array>

namespace mdm {
namespace {

constexpr size_t kMaxEdits = 2;
// Longer words are no command or keyword; the table below stays small.
constexpr size_t kMaxLength = 32;

constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Edits between a and b, a swap of neighbours counting as one (optimal
// string alignment).
size_t editDistance(std::string_view a, std::string_view b) {
  std::array<std::array<size_t, kMaxLength + 1>, kMaxLength + 1> d{};
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string_view closestWord(std::string_view word, std::span<const std::string_view> known) {
  if (word.size() > kMaxLength) return {};
  std::string_view best;
  size_t bestEdits = kMaxEdits + 1;
  for (std::string_view candidate : known) {
    if (candidate.size() > kMaxLength || candidate.empty()) continue;
    const size_t edits = editDistance(word, candidate);
    // Two edits to a word of three letters or fewer could make it anything.
    if (edits == 0 || edits >= word.size() || (edits == 2 && word.size() <= 3)) continue;
    if (edits < bestEdits) {
      best = candidate;
      bestEdits = edits;
    }
  }
  return best;
}

std::string_view articleFor(std::string_view word) {
  if (word.empty()) return "a";
  switch (lower(word.front())) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
      return "an";
    default:
      return "a";
  }
}

}  // namespace mdm
