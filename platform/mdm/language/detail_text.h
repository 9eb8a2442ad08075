// Error texts that name files, PCMs or other places. They must fit the
// callers' 128-byte buffers, and the problem is what a user needs most, so
// fixed words are never cut: a name that does not fit loses its middle.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mdm {

// The room of a 128-byte text buffer, less its NUL.
inline constexpr size_t kDetailRoom = 127;

class DetailText {
 public:
  // Words that stay whole.
  DetailText& text(std::string_view words);
  // A name (a path, a device, a PCM) that may lose its middle to fit.
  DetailText& name(std::string_view name);
  // ", line N" where the place has a line.
  DetailText& line(unsigned number);

  // The pieces joined. When they exceed `room` bytes, the longest names lose
  // their middle ("/home/…/CD images/Album.cue") until the text fits; only if
  // the words alone are too long is the end of the text cut. Never splits a
  // UTF-8 sequence.
  std::string str(size_t room = kDetailRoom) const;

 private:
  struct Piece {
    std::string text;
    bool name;
  };
  std::vector<Piece> pieces_;
};

// `name` shortened to at most `room` bytes by replacing its middle with "…",
// keeping whole folder names at both ends where it can.
std::string elideMiddle(std::string_view name, size_t room);

// `text` with the name `from`, whole or shortened as str() shortens names,
// replaced by `to`; `to` loses its middle where the text would not fit `room`.
std::string renamed(std::string_view text, std::string_view from, std::string_view to,
                    size_t room = kDetailRoom);

// "PROBLEM (FILE, line N)." for a problem found at a line of a file; line 0
// leaves the line out. The usual form of a text that blames a file.
std::string placedText(std::string_view problem, std::string_view file, unsigned line = 0);

}  // namespace mdm
