// Scenario files and call logs shared by the platform doubles.
//
// A scenario is a text file of answers, one per line:
//
//   [default] CALL RESULT [key=value ...]
//
// Answers for one call are given out in file order; when they run out the
// call's `default` answer is used, and without one the call returns 0 and
// writes nothing. RESULT and numeric values are decimal or 0x-hex, negative
// values wrap to 32 bits. A string value is double-quoted with the escapes
// \\ \" \n \r \t \0 \xNN and may be followed by *N to repeat it N times.
// "#" starts a comment line. Anything else is an error that stops the process.
#ifndef TESTS_DOUBLES_SCENARIO_HPP
#define TESTS_DOUBLES_SCENARIO_HPP

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doubles {

struct Item {
  std::string key;
  std::string value;  // bytes of a string, or the text of a number
  bool quoted = false;
};

struct Answer {
  int line = 0;
  uint32_t result = 0;
  std::vector<Item> items;

  const Item* find(std::string_view key) const;
};

class Scenario {
 public:
  // Checks one value; returns what is wrong with it, or "" when it is good.
  using Check = std::string (*)(const Item& item);
  // Which keys each call accepts, with the check of each key's value; a key
  // may appear more than once.
  using Grammar = std::map<std::string, std::map<std::string, Check, std::less<>>, std::less<>>;

  // Reads the file named by environment variable `envVar`; none means all
  // defaults. A bad file ends the process with status 70 and a message.
  Scenario(const char* who, const char* envVar, const Grammar& grammar);

  // The next answer for `call`: queued, else default, else a plain 0.
  const Answer& next(std::string_view call);

  // Stops the process, naming the scenario line at fault.
  [[noreturn]] void reject(int line, const std::string& problem) const;

 private:
  void parseLine(const std::string& text, int line, const Grammar& grammar);

  std::string who_;
  std::string path_;
  std::map<std::string, std::vector<Answer>, std::less<>> queued_;
  std::map<std::string, size_t, std::less<>> taken_;
  std::map<std::string, Answer, std::less<>> defaults_;
  Answer zero_;
};

// Parses a number of the scenario syntax; nullopt when it is not one or is
// outside [min, max].
std::optional<int64_t> parseNumber(std::string_view text, int64_t min, int64_t max);

// Checks for the common kinds of values.
std::string checkText(const Item& item);
std::string checkInt32(const Item& item);  // signed or unsigned 32-bit
std::string checkUInt16(const Item& item);

// Appends one line per call to the file named by an environment variable;
// without it nothing is logged.
class CallLog {
 public:
  explicit CallLog(const char* envVar);
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  bool enabled() const { return fd_ >= 0; }
  void write(const std::string& line);
  // "null", or "#N": the same address always gets the same N, in order of appearance.
  std::string pointer(const void* address);

 private:
  int fd_ = -1;
  std::map<const void*, int> pointers_;
};

// The bytes as a double-quoted string with the scenario's escapes.
std::string quote(std::string_view bytes);
// A caller's C string quoted, or "null".
std::string quoteText(const char* text);
// Copies `data` into a caller's buffer of `size` bytes, then a NUL if room is left.
void fill(char* buffer, uint32_t size, std::string_view data);

}  // namespace doubles

#endif
