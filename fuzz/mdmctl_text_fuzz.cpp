// mdmctl's handling of outside texts: a title or name made visible must
// reach the terminal with no control character and as well-formed UTF-8;
// as JSON, with none raw and well-formed too; and a playlist's text must
// split into entries without a crash. The first byte picks M3U or PLS.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "playlist.hpp"
#include "text.hpp"

namespace {

void checkUtf8(std::string_view out) {
  for (size_t i = 0; i < out.size();) {
    const size_t n = mdmctl::utf8Sequence(out, i);
    if (n == 0) std::abort();
    i += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string shown = mdmctl::visible(text);
  checkUtf8(shown);
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c < 0x20 || c == 0x7F) std::abort();
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0) {
      std::abort();
    }
  }
  const std::string json = mdmctl::jsonString(text);
  checkUtf8(json);
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') std::abort();
  for (unsigned char c : json) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  for (const std::string& line : mdmctl::playlistLines(text, size > 0 && (data[0] & 1) != 0)) {
    if (line.empty() || line.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
