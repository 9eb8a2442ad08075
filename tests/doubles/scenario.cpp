/*
 * Turns a text file of canned answers into per-call queues and writes a log of the calls that used
 * them. The Scenario constructor runs every line through parseLine, which validates it against the
 * caller's grammar, so a malformed line ends the process before any call is answered. After that,
 * next() only moves a counter per call name and hands out stored answers. CallLog is independent
 * of the scenario: it appends lines to its own file and numbers addresses, while quote and fill
 * render and deliver bytes for the doubles.
 */
#include "scenario.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace doubles {

// Returns the first item with this key, so a caller that accepts repeated keys has to walk items
// itself.
const Item* Answer::find(std::string_view key) const {
  for (const Item& item : items)
    if (item.key == key) return &item;
  return nullptr;
}

// The sign is stripped before the base prefix, so "-0x10" gives -16. A bare "0x" fails: it is too
// short for the prefix test, and decimal parsing stops at the x.
std::optional<int64_t> parseNumber(std::string_view text, int64_t min, int64_t max) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Capping the magnitude at 2^62 keeps the cast and the negation below within int64_t; the
  // caller's range is applied afterwards.
  if (magnitude > (uint64_t{1} << 62)) return std::nullopt;
  int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (value < min || value > max) return std::nullopt;
  return value;
}

Scenario::Scenario(const char* who, const char* envVar, const Grammar& grammar) : who_(who) {
  const char* path = std::getenv(envVar);
  if (path == nullptr || *path == '\0') return;
  path_ = path;
  std::ifstream file(path_, std::ios::binary);
  if (!file) reject(0, std::string("cannot open the scenario: ") + std::strerror(errno));
  std::string text;
  int line = 0;
  while (std::getline(file, text)) parseLine(text, ++line, grammar);
}

void Scenario::reject(int line, const std::string& problem) const {
  std::string message = who_ + ": scenario " + path_;
  if (line > 0) message += " line " + std::to_string(line);
  message += ": " + problem + "\n";
  ssize_t ignored = ::write(2, message.data(), message.size());
  (void)ignored;
  std::_Exit(70);
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Works as a cursor: `at` only moves forward, and both lambdas share it. Carriage return counts as
// a blank, so files with CRLF endings parse the same.
void Scenario::parseLine(const std::string& text, int line, const Grammar& grammar) {
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  };
  auto word = [&] {
    size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' &&
           text[at] != '=')
      ++at;
    return text.substr(start, at - start);
  };
  skipBlanks();
  // A "#" is a comment only as the first non-blank character; after an answer it would be read as
  // a key and rejected.
  if (at == text.size() || text[at] == '#') return;

  std::string call = word();
  bool isDefault = call == "default";
  if (isDefault) {
    skipBlanks();
    call = word();
  }
  auto rules = grammar.find(call);
  if (rules == grammar.end()) reject(line, "unknown call \"" + call + "\"");
  skipBlanks();
  std::string resultText = word();
  if (resultText.empty()) reject(line, "the result code is missing");
  // The range spans signed and unsigned 32-bit values, so -1 and 4294967295 both end up as the
  // result 0xFFFFFFFF.
  auto result = parseNumber(resultText, INT32_MIN, UINT32_MAX);
  if (!result) reject(line, "the result \"" + resultText + "\" is not a 32-bit number");

  Answer answer;
  answer.line = line;
  answer.result = static_cast<uint32_t>(*result);
  for (skipBlanks(); at < text.size(); skipBlanks()) {
    Item item;
    item.key = word();
    if (at >= text.size() || text[at] != '=')
      reject(line, "expected key=value at \"" + item.key + "\"");
    ++at;
    auto check = rules->second.find(item.key);
    if (check == rules->second.end())
      reject(line, "key \"" + item.key + "\" is not known for " + call);
    if (at < text.size() && text[at] == '"') {
      item.quoted = true;
      std::string bytes;
      for (++at;; ++at) {
        if (at >= text.size()) reject(line, "unterminated string for " + item.key);
        char c = text[at];
        if (c == '"') break;
        if (c != '\\') {
          bytes += c;
          continue;
        }
        if (++at >= text.size()) reject(line, "unterminated string for " + item.key);
        switch (text[at]) {
          case '\\':
            bytes += '\\';
            break;
          case '"':
            bytes += '"';
            break;
          case 'n':
            bytes += '\n';
            break;
          case 'r':
            bytes += '\r';
            break;
          case 't':
            bytes += '\t';
            break;
          case '0':
            bytes += '\0';
            break;
          case 'x': {
            int high = at + 1 < text.size() ? hexDigit(text[at + 1]) : -1;
            int low = at + 2 < text.size() ? hexDigit(text[at + 2]) : -1;
            if (high < 0 || low < 0) reject(line, "\\x needs two hex digits");
            bytes += static_cast<char>(high * 16 + low);
            // Stops on the second hex digit; the loop's own ++at then steps past it. For \x41 the
            // byte is 4 * 16 + 1 = 65.
            at += 2;
            break;
          }
          default:
            reject(line, std::string("unknown escape \\") + text[at]);
        }
      }
      ++at;
      // Repetition is handled here for quoted values only. In an unquoted value the "*" stays part
      // of the word and is left to the key's check. A count of 0 yields an empty string.
      if (at < text.size() && text[at] == '*') {
        ++at;
        std::string count = word();
        auto times = parseNumber(count, 0, 1 << 24);
        if (!times) reject(line, "bad repeat count \"" + count + "\"");
        for (int64_t i = 0; i < *times; ++i) item.value += bytes;
      } else {
        item.value = bytes;
      }
    } else {
      item.value = word();
      if (item.value.empty()) reject(line, "value missing for " + item.key);
    }
    if (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r')
      reject(line, "unexpected text after the value of " + item.key);
    // Runs on the finished value, after escapes and repetition, so a length check sees the
    // expanded bytes: "ab"*2 counts as 4. The doubles later dereference parseNumber results
    // without testing them, which holds only while each check uses the same range or a narrower
    // one.
    if (std::string problem = check->second(item); !problem.empty())
      reject(line, item.key + ": " + problem);
    answer.items.push_back(std::move(item));
  }
  if (isDefault)
    defaults_[call] = std::move(answer);
  else
    queued_[call].push_back(std::move(answer));
}

// The reference points into the scenario's own containers, which do not change after construction,
// so it stays valid as long as the scenario does. Only the taken_ counter advances; with two
// queued answers, the third request falls through to the default.
const Answer& Scenario::next(std::string_view call) {
  auto queue = queued_.find(call);
  if (queue != queued_.end()) {
    size_t& taken = taken_[std::string(call)];
    if (taken < queue->second.size()) return queue->second[taken++];
  }
  auto fallback = defaults_.find(call);
  return fallback != defaults_.end() ? fallback->second : zero_;
}

std::string checkText(const Item& item) {
  return item.quoted ? "" : "expected a double-quoted string";
}

std::string checkInt32(const Item& item) {
  if (item.quoted || !parseNumber(item.value, INT32_MIN, UINT32_MAX))
    return "expected a 32-bit number, not \"" + item.value + "\"";
  return "";
}

std::string checkUInt16(const Item& item) {
  if (item.quoted || !parseNumber(item.value, 0, UINT16_MAX))
    return "expected a number from 0 to 65535, not \"" + item.value + "\"";
  return "";
}

CallLog::CallLog(const char* envVar) {
  const char* path = std::getenv(envVar);
  if (path != nullptr && *path != '\0')
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

CallLog::~CallLog() {
  if (fd_ >= 0) ::close(fd_);
}

void CallLog::write(const std::string& line) {
  if (fd_ < 0) return;
  std::string text = line + "\n";
  // One write per line, so a crash after a call still leaves the call logged.
  ssize_t ignored = ::write(fd_, text.data(), text.size());
  (void)ignored;
}

std::string CallLog::pointer(const void* address) {
  if (address == nullptr) return "null";
  // The new number is computed before the insertion, so the first address gets 0 + 1 = 1. For an
  // address already present, emplace changes nothing and the old number is used.
  auto [it, added] = pointers_.emplace(address, static_cast<int>(pointers_.size()) + 1);
  (void)added;
  // Appended rather than "#" + ...: GCC 12 warns falsely on that at -O3.
  std::string name = "#";
  name += std::to_string(it->second);
  return name;
}

std::string quote(std::string_view bytes) {
  std::string out = "\"";
  // Iterating as unsigned char keeps bytes from 0x80 up positive, so they print as two hex digits
  // that fit the five-byte buffer with its NUL.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string quoteText(const char* text) { return text == nullptr ? "null" : quote(text); }

// With size 4, "abcdef" stores "abcd" and no NUL, while "ab" stores a NUL at index 2 and leaves
// the last byte untouched. Size 0 writes nothing.
void fill(char* buffer, uint32_t size, std::string_view data) {
  if (buffer == nullptr) return;
  size_t n = std::min<size_t>(data.size(), size);
  std::memcpy(buffer, data.data(), n);
  if (n < size) buffer[n] = '\0';
}

}  // namespace doubles
