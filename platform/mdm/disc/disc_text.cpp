/*
 * Looks up a disc's text fields and turns CD-Text bytes into UTF-8. A code with a known converter
 * goes through iconv; other codes, and text the converter refuses, are read as Latin-1.
 */
#include "disc/disc_text.h"

#include <iconv.h>

#include <memory>

namespace mdm {

std::string_view DiscText::get(uint32_t track, TextField field) const {
  const TextFields* fields = &disc;
  if (track != 0) {
    // A lookup with find() leaves the map unchanged, where at() would add an empty entry for the
    // track.
    const auto found = tracks.find(track);
    if (found == tracks.end()) return {};
    fields = &found->second;
  }
  return (*fields)[static_cast<size_t>(field)];
}

namespace {

struct IconvClose {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// The converter's whole output, or false where it refuses a byte.
bool convert(std::string_view text, const char* from, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const std::unique_ptr<void, IconvClose> owner(cd);
  // iconv takes a pointer to writable input and moves it along, so it works on a copy.
  std::string in(text);
  char* inAt = in.data();
  size_t inLeft = in.size();
  out.assign(text.size() * 4 + 4, '\0');  // no character of these codes takes more
  char* outAt = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return false;
  }
  out.resize(out.size() - outLeft);
  return true;
}

}  // namespace

std::string cdTextToUtf8(std::string_view text, uint8_t code) {
  const char* from = code == kCharCodeMsJis      ? "CP932"
                     : code == kCharCodeKorean   ? "EUC-KR"
                     : code == kCharCodeMandarin ? "GBK"
                                                 : nullptr;
  std::string out;
  // Partial output of a refused conversion is discarded; the fallback starts again from the
  // original bytes.
  if (from != nullptr && convert(text, from, out)) return out;
  return latin1ToUtf8(text);
}

}  // namespace mdm
