// libmmio double: answers every call from the scenario named by
// MMIO_DOUBLE_SCENARIO and logs every call to MMIO_DOUBLE_LOG.
//
//   mmioStringToFOURCC RESULT [code="ABCD"]
//       returns code's four bytes (first in the lowest byte), else RESULT
//   mmioQueryFormatCount RESULT [count=N]
//   mmioGetFormats RESULT [read=N] [fcc="ABCD" [ext="..."] [nameLength=N] [times=N]]...
//       each fcc starts a record, ext (up to 5 bytes, the whole field) and
//       nameLength (lNameLength) belong to the record before them, times=N
//       repeats it; the records fill the caller's array from its start, never
//       more than the count passed
//   mmioGetFormatName RESULT [name="..."] [bytesRead=N]
//
// Counts and lengths are written only when given. The name goes into the
// lNameLength + 1 bytes the caller's buffer must have, then a NUL if room is
// left: a name longer than lNameLength fills the last byte, so the output
// shows whether the caller stored its own NUL at index lNameLength.
#include <mmio/mmio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scenario.hpp"

namespace {

using doubles::Answer;
using doubles::Item;

std::string checkFourcc(const Item& item) {
  if (!item.quoted || item.value.size() != 4) return "expected a double-quoted string of 4 bytes";
  return "";
}

std::string checkExtension(const Item& item) {
  if (!item.quoted || item.value.size() > sizeof(MMFORMATINFO::szDefaultFormatExt))
    return "expected a double-quoted string of at most 5 bytes";
  return "";
}

std::string checkCount(const Item& item) {
  if (item.quoted || !doubles::parseNumber(item.value, 0, UINT32_MAX))
    return "expected a number from 0 to 4294967295, not \"" + item.value + "\"";
  return "";
}

std::string checkSigned(const Item& item) {
  if (item.quoted || !doubles::parseNumber(item.value, INT32_MIN, INT32_MAX))
    return "expected a signed 32-bit number, not \"" + item.value + "\"";
  return "";
}

std::string checkTimes(const Item& item) {
  if (item.quoted || !doubles::parseNumber(item.value, 1, 1000000))
    return "expected a number from 1 to 1000000, not \"" + item.value + "\"";
  return "";
}

struct Double {
  doubles::Scenario scenario{
      "mmio double",
      "MMIO_DOUBLE_SCENARIO",
      {{"mmioStringToFOURCC", {{"code", checkFourcc}}},
       {"mmioQueryFormatCount", {{"count", checkCount}}},
       {"mmioGetFormats",
        {{"read", checkCount},
         {"fcc", checkFourcc},
         {"ext", checkExtension},
         {"nameLength", checkSigned},
         {"times", checkTimes}}},
       {"mmioGetFormatName", {{"name", doubles::checkText}, {"bytesRead", checkSigned}}}}};
  doubles::CallLog log{"MMIO_DOUBLE_LOG"};
  // The last record array given to mmioGetFormats, to name records by index.
  const char* formats = nullptr;
  uint32_t formatsCount = 0;
};

Double& theDouble() {
  static Double instance;
  return instance;
}

std::string number(int64_t value) { return std::to_string(value); }

FOURCC pack(std::string_view bytes) {
  FOURCC code = 0;
  for (size_t i = 0; i < 4; ++i)
    code |= static_cast<FOURCC>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return code;
}

std::string fourccText(FOURCC code) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(code >> (8 * i));
  return doubles::quote(bytes);
}

bool allZero(const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

std::string zeroed(const void* bytes, size_t size) { return allZero(bytes, size) ? "yes" : "no"; }

// The template as the caller built it: its code, and whether the bytes a
// program never sets are all zero.
std::string describeTemplate(Double& d, const MMFORMATINFO* pattern) {
  std::string text = " pattern=" + d.log.pointer(pattern);
  if (pattern == nullptr) return text;
  MMFORMATINFO rest = *pattern;
  rest.fccIOProc = 0;
  return text + " fccIOProc=" + fourccText(pattern->fccIOProc) +
         " otherBytesZero=" + zeroed(&rest, sizeof rest);
}

std::vector<MMFORMATINFO> records(Double& d, const Answer& answer) {
  std::vector<MMFORMATINFO> list;
  bool hasExt = false, hasLength = false, hasTimes = false;
  for (const Item& item : answer.items) {
    if (item.key == "read") continue;
    if (item.key == "fcc") {
      list.push_back(MMFORMATINFO{});
      list.back().fccIOProc = pack(item.value);
      hasExt = hasLength = hasTimes = false;
      continue;
    }
    if (list.empty()) d.scenario.reject(answer.line, item.key + " comes before any fcc");
    if (hasTimes) d.scenario.reject(answer.line, item.key + " after times: times ends a record");
    MMFORMATINFO& record = list.back();
    bool& seen = item.key == "ext" ? hasExt : item.key == "nameLength" ? hasLength : hasTimes;
    if (seen) d.scenario.reject(answer.line, item.key + " given twice for one record");
    seen = true;
    if (item.key == "ext") {
      std::memcpy(record.szDefaultFormatExt, item.value.data(), item.value.size());
    } else if (item.key == "nameLength") {
      record.lNameLength =
          static_cast<int32_t>(*doubles::parseNumber(item.value, INT32_MIN, INT32_MAX));
    } else {
      MMFORMATINFO copy = record;
      int64_t times = *doubles::parseNumber(item.value, 1, 1000000);
      for (int64_t i = 1; i < times; ++i) list.push_back(copy);
    }
  }
  return list;
}

// "#N[i]" for record i of the last array listed, else the pointer's own ordinal.
std::string describeRecord(Double& d, const MMFORMATINFO* format) {
  auto at = reinterpret_cast<uintptr_t>(format);
  auto first = reinterpret_cast<uintptr_t>(d.formats);
  size_t size = sizeof(MMFORMATINFO);
  if (d.formats != nullptr && at >= first && at - first < size_t{d.formatsCount} * size &&
      (at - first) % size == 0)
    return d.log.pointer(d.formats) + "[" + number(static_cast<int64_t>((at - first) / size)) + "]";
  return d.log.pointer(format);
}

}  // namespace

extern "C" {

FOURCC mmioStringToFOURCC(const char* text, uint32_t flags) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mmioStringToFOURCC");
  const Item* code = answer.find("code");
  FOURCC result = code != nullptr ? pack(code->value) : answer.result;
  d.log.write("mmioStringToFOURCC text=" + doubles::quoteText(text) + " flags=" + number(flags) +
              " -> " + fourccText(result));
  return result;
}

uint32_t mmioQueryFormatCount(MMFORMATINFO* pattern, uint32_t* count, uint32_t reserved,
                              uint32_t flags) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mmioQueryFormatCount");
  if (d.log.enabled()) {
    // One pointer per statement: ordinals go by order of appearance, and the
    // operands of one expression are evaluated in no fixed order.
    std::string text = "mmioQueryFormatCount" + describeTemplate(d, pattern);
    text += " count=" + d.log.pointer(count);
    if (count != nullptr) text += " countZeroed=" + zeroed(count, sizeof *count);
    d.log.write(text + " reserved=" + number(reserved) + " flags=" + number(flags) + " -> " +
                number(answer.result));
  }
  if (const Item* given = answer.find("count"); given != nullptr && count != nullptr)
    *count = static_cast<uint32_t>(*doubles::parseNumber(given->value, 0, UINT32_MAX));
  return answer.result;
}

uint32_t mmioGetFormats(MMFORMATINFO* pattern, uint32_t count, void* formats, uint32_t* formatsRead,
                        uint32_t reserved, uint32_t flags) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mmioGetFormats");
  std::vector<MMFORMATINFO> list = records(d, answer);
  d.formats = static_cast<const char*>(formats);
  d.formatsCount = formats == nullptr ? 0 : count;
  if (d.log.enabled()) {
    std::string text = "mmioGetFormats" + describeTemplate(d, pattern) + " count=" + number(count);
    text += " formats=" + d.log.pointer(formats);
    if (formats != nullptr)
      text += " formatsZeroed=" + zeroed(formats, size_t{count} * sizeof(MMFORMATINFO));
    text += " formatsRead=" + d.log.pointer(formatsRead);
    if (formatsRead != nullptr)
      text += " formatsReadZeroed=" + zeroed(formatsRead, sizeof *formatsRead);
    d.log.write(text + " reserved=" + number(reserved) + " flags=" + number(flags) + " -> " +
                number(answer.result));
  }
  if (formats != nullptr) {
    size_t n = std::min<size_t>(list.size(), count);
    if (n > 0) std::memcpy(formats, list.data(), n * sizeof(MMFORMATINFO));
  }
  if (const Item* given = answer.find("read"); given != nullptr && formatsRead != nullptr)
    *formatsRead = static_cast<uint32_t>(*doubles::parseNumber(given->value, 0, UINT32_MAX));
  return answer.result;
}

uint32_t mmioGetFormatName(MMFORMATINFO* format, char* name, int32_t* bytesRead, uint32_t reserved,
                           uint32_t flags) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mmioGetFormatName");
  if (d.log.enabled()) {
    std::string text = "mmioGetFormatName format=" + describeRecord(d, format);
    if (format != nullptr)
      text += " fccIOProc=" + fourccText(format->fccIOProc) +
              " lNameLength=" + number(format->lNameLength);
    text += std::string(" name=") + (name == nullptr ? "null" : "set");
    text += " bytesRead=" + d.log.pointer(bytesRead);
    if (bytesRead != nullptr) text += " bytesReadZeroed=" + zeroed(bytesRead, sizeof *bytesRead);
    d.log.write(text + " reserved=" + number(reserved) + " flags=" + number(flags) + " -> " +
                number(answer.result));
  }
  if (const Item* given = answer.find("name");
      given != nullptr && format != nullptr && format->lNameLength >= 0)
    doubles::fill(name, static_cast<uint32_t>(format->lNameLength) + 1, given->value);
  if (const Item* given = answer.find("bytesRead"); given != nullptr && bytesRead != nullptr)
    *bytesRead = static_cast<int32_t>(*doubles::parseNumber(given->value, INT32_MIN, INT32_MAX));
  return answer.result;
}

}  // extern "C"
