/*
 * Prints the front end's messages, turns typed text into numbers and times, and checks file names.
 * complain, say and usageError write output; the parsers and inOwnTerms only return values. Text
 * that does not parse gives nullopt, never a partial value, so a caller must test the result
 * before use.
 */
#include "common.hpp"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "text.hpp"

namespace mdmctl {

void complain(std::string_view text) {
  // Errors name files and quote libmdm's texts, which quote titles: read by a
  // person, always.
  std::string line = "mdmctl: " + visible(text);
  line.push_back('\n');
  // stdout is flushed first so that earlier replies come out before the error when both streams
  // reach one place.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void say(std::string_view text) {
  static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  // A reply goes to a script as it is, to a terminal made harmless.
  const std::string shown = terminal ? visible(text) : std::string(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
}

int usageError(std::string_view text) {
  complain(text);
  std::fputs("Try 'mdmctl --help' for more information.\n", stderr);
  return kUsage;
}

// Reads getopt's globals, so call it before another getopt_long call changes them.
int optionError(char** argv, int opt) {
  const std::string given = argv[optind - 1];
  if (opt == ':') return usageError("option '" + given + "' needs a value");
  // optopt is 0 for an unknown long option but set for a known one given a value it does not take,
  // hence the test for dashes too: "--json=x" is quoted as "--json".
  if (optopt != 0 && given.rfind("--", 0) != 0) {
    return usageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
  }
  return usageError("unknown option '" + given.substr(0, given.find('=')) + "'");
}

namespace {

std::optional<uint64_t> wholeNumber(std::string_view digits) {
  // Nine digits keep a position far inside 64 bits: 999999999 hours is about 3.6e15 ms.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

std::optional<uint64_t> parsePosition(std::string_view text) {
  uint64_t fraction = 0;
  if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
    const std::string_view digits = text.substr(dot + 1);
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    auto f = wholeNumber(digits);
    if (!f) return std::nullopt;
    fraction = *f;
    // Scales to milliseconds: ".5" gives 5, then 50, then 500, while ".005" stays 5.
    for (size_t i = digits.size(); i < 3; ++i) fraction *= 10;
    text = text.substr(0, dot);
  }
  uint64_t fields[3];
  size_t count = 0;
  while (true) {
    const size_t colon = text.find(':');
    // A fourth field is refused before it could be written past fields.
    if (count == 3) return std::nullopt;
    auto v = wholeNumber(text.substr(0, colon));
    if (!v) return std::nullopt;
    fields[count++] = *v;
    if (colon == std::string_view::npos) break;
    text = text.substr(colon + 1);
  }
  // Only the first field may run past 59.
  for (size_t i = 1; i < count; ++i) {
    if (fields[i] > 59) return std::nullopt;
  }
  uint64_t seconds = 0;
  // For "1:02:03.5" seconds goes 1, 62, 3723, and the result is 3723500; "90" alone is 90000.
  for (size_t i = 0; i < count; ++i) seconds = seconds * 60 + fields[i];
  return seconds * 1000 + fraction;
}

std::string clockText(uint64_t ms) {
  const uint64_t s = ms / 1000;
  char text[32];
  // Part seconds are dropped: 59999 ms shows 0:59, 3725000 ms shows 1:02:05.
  if (s >= 3600) {
    std::snprintf(
        text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
        static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  }
  return text;
}

std::string inOwnTerms(const std::string& text) {
  struct Swap {
    std::string_view libmdm, own;
  };
  static constexpr Swap kSwaps[] = {
      {"; to play anyway: MMPM2_OUTPUT=null, or [audio] output = null.",
       "; to play without one: -o null (or -o none for silence)."},
      {"\" files; give one with type, or add it to [extensions].",
       "\" files; mdmctl devices lists what each device type opens."},
  };
  for (const Swap& s : kSwaps) {
    // Only the ending is swapped and the text before it kept; the size test keeps the subtraction
    // from wrapping.
    if (text.size() >= s.libmdm.size() &&
        text.compare(text.size() - s.libmdm.size(), s.libmdm.size(), s.libmdm) == 0) {
      return text.substr(0, text.size() - s.libmdm.size()) + std::string(s.own);
    }
  }
  if (text.rfind("No display (", 0) == 0 || text.rfind("No window", 0) == 0) {
    return text + " To play without one: -V none, or -V file:PATH for its pictures.";
  }
  if (text.rfind("ALSA cannot open the sound input ", 0) == 0) {
    return text + " Record from another with -i INPUT or [audio] input; mdmctl devices lists them.";
  }
  return text;
}

std::optional<uint32_t> parseCount(std::string_view text) {
  uint32_t v = 0;
  auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars takes no sign or leading blank and stops at the first non-digit, so "12x" fails on
  // the end test and 4294967296 on ec.
  if (ec != std::errc() || at != text.data() + text.size() || v == 0) return std::nullopt;
  return v;
}

std::string unusableFile(const std::string& name) {
  struct stat info {};
  // stat follows symbolic links, so a link is judged by its target.
  if (::stat(name.c_str(), &info) != 0) return name + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return name + ": is a folder, not a file";
  if (!S_ISREG(info.st_mode)) return name + ": not a regular file";
  return {};
}

std::string lowerExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "a.d/song" has no extension, "a.d/song.MID"
  // gives "mid".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace mdmctl
