// Outside texts (titles, tags, file names, error texts) as mdmctl writes
// them: for a person, with every control character made visible, so that no
// escape sequence reaches the terminal; for JSON, escaped and valid UTF-8.
#ifndef MDMCTL_TEXT_HPP
#define MDMCTL_TEXT_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace mdmctl {

// The length of the well-formed UTF-8 sequence at `at`: 1 for ASCII, 2 to 4
// for the rest; 0 for a byte that starts none (a stray continuation, a lead
// byte F5-FF, C0 or C1, an overlong form, a surrogate, past U+10FFFF, cut off).
size_t utf8Sequence(std::string_view text, size_t at);

// C0 controls and DEL in caret notation (ESC as ^[), C1 controls and bytes
// that are not UTF-8 as U+FFFD; the rest as it is.
std::string visible(std::string_view text);

// A JSON string, quotes included: controls escaped, bad bytes as \ufffd.
std::string jsonString(std::string_view text);

}  // namespace mdmctl

#endif
