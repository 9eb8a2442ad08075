// The front end's one road into libmdm: command strings through the ABI,
// each answered with its reply or its error text.
#ifndef MDMCTL_MDM_SESSION_HPP
#define MDMCTL_MDM_SESSION_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdmctl {

struct Answer {
  uint32_t code = 0;
  std::string text;  // the reply, or the error text when code is not 0
  bool ok() const { return code == 0; }
};

Answer send(std::string_view command);
// The text of an error code: libmdm's, or the bare code when it has none.
std::string errorText(uint32_t code);
// A reply that is a whole unsigned number; nothing for a failure or any other text.
std::optional<uint64_t> numberOf(const Answer& answer);
std::optional<uint64_t> sendNumber(std::string_view command);

// Opens `element` (a file; empty for the configured drive) as `alias`,
// through the open record, which takes a name with any byte.
Answer openElement(const std::string& element, const std::string& alias);

// A name as one token of a command string, in double quotes; nothing when
// the language cannot carry it (a double quote or a line break inside).
std::optional<std::string> quoted(std::string_view name);

}  // namespace mdmctl

#endif
