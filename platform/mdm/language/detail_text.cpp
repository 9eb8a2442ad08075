#include "language/detail_text.h"

#include <algorithm>

namespace mdm {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
// A name never shrinks below this: a shorter stump tells the user nothing.
constexpr size_t kMinName = 12;

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The largest cut at or before `at` that does not split a UTF-8 sequence.
size_t backToBoundary(std::string_view s, size_t at) {
  while (at > 0 && at < s.size() && continuation(s[at])) --at;
  return at;
}

// The smallest cut at or after `at` that does not split a UTF-8 sequence.
size_t forwardToBoundary(std::string_view s, size_t at) {
  while (at < s.size() && continuation(s[at])) ++at;
  return at;
}

}  // namespace

std::string elideMiddle(std::string_view name, size_t room) {
  if (name.size() <= room) return std::string(name);
  if (room <= kEllipsis.size()) return std::string(name.substr(0, backToBoundary(name, room)));
  const size_t keep = room - kEllipsis.size();
  // The end of a path says most (the file itself), so it gets two thirds.
  size_t tailRoom = keep - keep / 3;
  size_t tailStart = name.size() - tailRoom;
  // Start the tail at a folder separator when one is in reach.
  const size_t slash = name.find('/', tailStart);
  if (slash != std::string_view::npos && slash + 1 < name.size()) tailStart = slash;
  tailStart = forwardToBoundary(name, tailStart);
  size_t headEnd = keep - (name.size() - tailStart);
  const size_t headSlash = name.substr(0, headEnd).rfind('/');
  if (headSlash != std::string_view::npos && headSlash > 0) headEnd = headSlash + 1;
  headEnd = backToBoundary(name, headEnd);
  std::string out(name.substr(0, headEnd));
  out += kEllipsis;
  out += name.substr(tailStart);
  return out;
}

DetailText& DetailText::text(std::string_view words) {
  pieces_.push_back({std::string(words), false});
  return *this;
}

DetailText& DetailText::name(std::string_view name) {
  pieces_.push_back({std::string(name), true});
  return *this;
}

DetailText& DetailText::line(unsigned number) {
  if (number != 0) text(", line " + std::to_string(number));
  return *this;
}

std::string DetailText::str(size_t room) const {
  std::vector<size_t> sizes;
  size_t total = 0;
  for (const auto& p : pieces_) {
    sizes.push_back(p.text.size());
    total += p.text.size();
  }
  // Names share the cut: the longest are brought down to one level, the
  // highest level at which the text fits, never below the minimum.
  if (total > room) {
    const size_t excess = total - room;
    auto cutAt = [&](size_t level) {
      size_t cut = 0;
      for (size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].name && sizes[i] > level) cut += sizes[i] - level;
      }
      return cut;
    };
    size_t level = kMinName;
    size_t top = *std::max_element(sizes.begin(), sizes.end());
    while (level < top) {  // the highest level whose cut still covers the excess
      const size_t mid = level + (top - level + 1) / 2;
      if (cutAt(mid) >= excess) {
        level = mid;
      } else {
        top = mid - 1;
      }
    }
    for (size_t i = 0; i < pieces_.size(); ++i) {
      if (pieces_[i].name && sizes[i] > level) sizes[i] = level;
    }
  }
  std::string out;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    out += pieces_[i].name ? elideMiddle(pieces_[i].text, sizes[i]) : pieces_[i].text;
  }
  if (out.size() > room) out.resize(backToBoundary(out, room));
  return out;
}

std::string renamed(std::string_view text, std::string_view from, std::string_view to,
                    size_t room) {
  std::string out(text);
  if (from.empty() || from == to) return out;
  // The longest form of `from` in the text: a shorter one is only in a text
  // that had to shorten it.
  std::string found(from);
  for (size_t level = from.size(); out.find(found) == std::string::npos; --level) {
    if (level <= kMinName) return out;
    found = elideMiddle(from, level - 1);
  }
  for (size_t at = 0; (at = out.find(found, at)) != std::string::npos;) {
    const size_t others = out.size() - found.size();
    const std::string name =
        elideMiddle(to, std::max(room > others ? room - others : 0, std::min(to.size(), kMinName)));
    out.replace(at, found.size(), name);
    at += name.size();
  }
  if (out.size() > room) out.resize(backToBoundary(out, room));
  return out;
}

std::string placedText(std::string_view problem, std::string_view file, unsigned line) {
  return DetailText().text(problem).text(" (").name(file).line(line).text(").").str();
}

}  // namespace mdm
