// The script reader against a plain reading of the text rules: the input is
// cut into pieces of a size chosen by its first byte, so line ends, returns
// and 0x1A land on every block boundary.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script_reader.hpp"

namespace {

constexpr size_t capacity = 128;

struct Expected {
  char first;
  std::string kept;
  size_t length;
  bool feed;
};

std::vector<Expected> reference(std::string text) {
  if (!text.empty() && text.back() == 0x1A) text.pop_back();
  std::vector<Expected> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t feed = text.find('\n', at);
    bool hasFeed = feed != std::string::npos;
    std::string line = text.substr(at, (hasFeed ? feed : text.size()) - at);
    if (hasFeed && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back({text[at], line.substr(0, capacity - 1), line.size(), hasFeed});
    if (!hasFeed) break;
    at = feed + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 64 + 1;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (text.size() > 16384) return 0;
  // Every piece is queued before the reader starts, and the socket holds only
  // so many messages (each costs far more than its bytes): at most 200.
  piece = std::max(piece, (text.size() + 199) / 200);

  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0) std::abort();
  int bigBuffer = 1 << 20;
  ::setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &bigBuffer, sizeof bigBuffer);
  for (size_t at = 0; at < text.size(); at += piece) {
    size_t n = std::min(piece, text.size() - at);
    if (::write(sockets[1], text.data() + at, n) != static_cast<ssize_t>(n)) std::abort();
  }
  ::close(sockets[1]);

  std::vector<Expected> want = reference(text);
  ScriptReader reader(sockets[0]);
  char kept[capacity];
  size_t index = 0;
  ScriptReader::Line line;
  while (reader.readLine(kept, sizeof kept, &line)) {
    if (index >= want.size()) std::abort();
    const Expected& w = want[index++];
    if (line.first != static_cast<unsigned char>(w.first)) std::abort();
    if (line.length != w.length || line.endedByLineFeed != w.feed) std::abort();
    if (line.tooLong != (w.length > capacity - 1)) std::abort();
    if (line.textLength != std::strlen(kept)) std::abort();
    if (std::memcmp(kept, w.kept.data(), w.kept.size()) != 0 || kept[w.kept.size()] != '\0')
      std::abort();
    if (!line.endedByLineFeed) break;
  }
  if (index != want.size() || reader.failed()) std::abort();
  return 0;
}
