// What the front end's commands share: their entry points, its messages and
// exit statuses, and the times it reads and writes.
#ifndef MDMCTL_COMMON_HPP
#define MDMCTL_COMMON_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdmctl {

enum Status : int { kOk = 0, kFailed = 1, kUsage = 2 };

// "mdmctl: TEXT" on standard error, its control characters made visible.
void complain(std::string_view text);
// TEXT as a line of standard output; on a terminal, made visible.
void say(std::string_view text);
// A usage error: its text and where to find help. Returns kUsage.
int usageError(std::string_view text);
// The text for a getopt_long result of '?' or ':' at argv[optind - 1].
int optionError(char** argv, int opt);

int runPlay(int argc, char** argv);
int runSend(int argc, char** argv);
int runInfo(int argc, char** argv);
int runDevices(int argc, char** argv);
int runShell(int argc, char** argv);
int runRecord(int argc, char** argv);

// libmdm's error text with its advice in mdmctl's terms: the option to use
// where it names a setting or a command-string word.
std::string inOwnTerms(const std::string& text);

// "[[h:]m:]s[.fff]" in milliseconds; nothing when the text is not one.
std::optional<uint64_t> parsePosition(std::string_view text);
// M:SS, or H:MM:SS from an hour on.
std::string clockText(uint64_t ms);
// A whole positive number that fits 32 bits.
std::optional<uint32_t> parseCount(std::string_view text);

// Why a file given by name cannot be played or read: missing, a folder, a
// FIFO or device (which would block or never end); empty when it can.
std::string unusableFile(const std::string& name);

// The extension of the file `name` names, in lower case; empty for none.
std::string lowerExtension(const std::string& name);

}  // namespace mdmctl

#endif
