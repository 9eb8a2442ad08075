/*
 * Wraps libmdm's C calls, with their fixed buffers and result codes, in Answer values. Command
 * strings go through send and opens of a named file through a record; a nonzero code has its text
 * filled by errorText, so callers can show it directly. numberOf reads numeric replies from either
 * path.
 */
#include "mdm_session.hpp"

#include <mediactl/mdm.h>

#include <charconv>
#include <cstring>

namespace mdmctl {
namespace {

// The ABI's buffers: a reply or a text never longer than this with its NUL.
constexpr uint32_t kBuffer = 4096;

std::string bufferText(const char* buffer, size_t size) {
  // strnlen stops at the buffer's end even when no NUL was written.
  return std::string(buffer, ::strnlen(buffer, size));
}

}  // namespace

Answer send(std::string_view command) {
  Answer answer;
  // A string_view need not end in a NUL, which the C call requires.
  const std::string line(command);
  char reply[kBuffer] = {};
  answer.code = ::mciSendString(line.c_str(), reply, sizeof reply, 0, 0);
  answer.text = answer.ok() ? bufferText(reply, sizeof reply) : errorText(answer.code);
  return answer;
}

std::string errorText(uint32_t code) {
  char text[kBuffer] = {};
  if (::mciGetErrorString(code, text, sizeof text) != 0 || text[0] == '\0') {
    return "error " + std::to_string(code);
  }
  return bufferText(text, sizeof text);
}

std::optional<uint64_t> sendNumber(std::string_view command) { return numberOf(send(command)); }

std::optional<uint64_t> numberOf(const Answer& answer) {
  if (!answer.ok() || answer.text.empty()) return std::nullopt;
  uint64_t value = 0;
  const char* end = answer.text.data() + answer.text.size();
  auto [at, ec] = std::from_chars(answer.text.data(), end, value);
  // The whole text must be digits within 64 bits: "44100" passes, while "-1", "12 ms" and an
  // overflowing number give nothing.
  if (ec != std::errc() || at != end) return std::nullopt;
  return value;
}

Answer openElement(const std::string& element, const std::string& alias) {
  if (element.empty()) return send("open cdaudio alias " + alias + " wait");
  // The open record takes the name whole: no quoting, so any byte passes.
  MCI_OPEN_PARMS open{};
  open.pszElementName = element.c_str();
  open.pszAlias = alias.c_str();
  Answer answer;
  answer.code =
      ::mciSendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS, &open, 0);
  // The ID is stored as text so that numberOf can read it back.
  answer.text = answer.ok() ? std::to_string(open.usDeviceID) : errorText(answer.code);
  return answer;
}

std::optional<std::string> quoted(std::string_view name) {
  if (name.find_first_of("\"\n\r") != std::string_view::npos) return std::nullopt;
  return "\"" + std::string(name) + "\"";
}

}  // namespace mdmctl
