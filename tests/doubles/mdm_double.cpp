// libmdm double: answers every call from the scenario named by
// MDM_DOUBLE_SCENARIO and logs every call to MDM_DOUBLE_LOG.
//
//   mciSendString RESULT [reply="..."] [hold=1] [fault=KIND]
//       reply written to the caller's buffer; hold: the call is logged and then
//       never returns, a command that runs until a signal ends the process;
//       fault: the call is logged and then faults as a damaged driver or a
//       library's bug would, KIND one of SEGV BUS FPE ILL ABRT, on the calling
//       thread, or on a thread of its own with a "thread:" before it
//   mciGetErrorString RESULT [text="..."]     text written to the caller's buffer
//   mciSendCommand RESULT [id=N] [toc=T,START,END,CONTROL,COUNTRY,OWNER,SERIAL[*N]]...
//       id: the device ID an MCI_OPEN writes back; toc: records an MCI_GETTOC
//       writes, in order (*N repeats a record N times, track number counting up)
//   mciQuerySysValue RESULT [value=N | text="..."]
//   mciGetDeviceID RESULT                     RESULT is the device ID returned
//
// Buffers get the given bytes, cut at the size the caller passed, then a NUL
// if room is left; a record list is cut at the buffer size the caller passed.
#include <mediactl/mdm.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scenario.hpp"

namespace {

using doubles::Answer;
using doubles::Item;

// One MCI_GETTOC record list, e.g. "1,6000,825000,0,0,0,0*3".
bool parseRecords(std::string_view text, std::vector<MCI_TOC_REC>* records) {
  int64_t repeat = 1;
  if (size_t star = text.find('*'); star != std::string_view::npos) {
    auto count = doubles::parseNumber(text.substr(star + 1), 1, 100000);
    if (!count) return false;
    repeat = *count;
    text = text.substr(0, star);
  }
  int64_t field[7];
  const int64_t max[7] = {255, UINT32_MAX, UINT32_MAX, 255, UINT16_MAX, UINT32_MAX, UINT32_MAX};
  for (int i = 0; i < 7; ++i) {
    size_t comma = i < 6 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return false;
    auto value = doubles::parseNumber(text.substr(0, comma), 0, max[i]);
    if (!value) return false;
    field[i] = *value;
    text = i < 6 ? text.substr(comma + 1) : std::string_view();
  }
  for (int64_t n = 0; n < repeat; ++n) {
    MCI_TOC_REC record{};
    record.TrackNum = static_cast<uint8_t>(field[0] + n);
    record.ulStartAddr = static_cast<uint32_t>(field[1]);
    record.ulEndAddr = static_cast<uint32_t>(field[2]);
    record.Control = static_cast<uint8_t>(field[3]);
    record.usCountry = static_cast<uint16_t>(field[4]);
    record.ulOwner = static_cast<uint32_t>(field[5]);
    record.ulSerialNum = static_cast<uint32_t>(field[6]);
    records->push_back(record);
  }
  return true;
}

std::string checkRecords(const Item& item) {
  std::vector<MCI_TOC_REC> ignored;
  if (item.quoted || !parseRecords(item.value, &ignored))
    return "expected TRACK,START,END,CONTROL,COUNTRY,OWNER,SERIAL[*N], not \"" + item.value + "\"";
  return "";
}

std::string checkHold(const Item& item) {
  return !item.quoted && item.value == "1" ? "" : "expected hold=1, not \"" + item.value + "\"";
}

constexpr std::string_view kOwnThread = "thread:";

std::string checkFault(const Item& item) {
  std::string_view kind = item.value;
  if (kind.starts_with(kOwnThread)) kind.remove_prefix(kOwnThread.size());
  for (std::string_view known : {"SEGV", "BUS", "FPE", "ILL", "ABRT"})
    if (!item.quoted && kind == known) return "";
  return "expected fault=[thread:]SEGV|BUS|FPE|ILL|ABRT, not \"" + item.value + "\"";
}

// Real faults, not signals sent: the handler meets them as it would a crash.
// Not the sanitizers' business: the division by zero is the point.
__attribute__((no_sanitize("undefined"))) void fault(std::string_view kind) {
  if (kind == "SEGV") {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
  } else if (kind == "BUS") {
    // A mapping past the end of an empty file.
    const int fd = ::memfd_create("empty", MFD_CLOEXEC);
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    (void)*static_cast<volatile char*>(page);
  } else if (kind == "FPE") {
    // Both unknown to the compiler, which turns 1 / x into a comparison.
    volatile int dividend = 7;
    volatile int zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
  } else if (kind == "ILL") {
    __builtin_trap();
  }
  std::abort();
}

struct Double {
  doubles::Scenario scenario{
      "mdm double",
      "MDM_DOUBLE_SCENARIO",
      {{"mciSendString",
        {{"reply", doubles::checkText}, {"hold", checkHold}, {"fault", checkFault}}},
       {"mciGetErrorString", {{"text", doubles::checkText}}},
       {"mciSendCommand", {{"id", doubles::checkUInt16}, {"toc", checkRecords}}},
       {"mciQuerySysValue", {{"value", doubles::checkInt32}, {"text", doubles::checkText}}},
       {"mciGetDeviceID", {}}}};
  doubles::CallLog log{"MDM_DOUBLE_LOG"};
};

Double& theDouble() {
  static Double instance;
  return instance;
}

std::string number(uint64_t value) { return std::to_string(value); }

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

bool allZero(const char* bytes, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// What the caller put into the parameter record of a message.
std::string describeRecord(Double& d, uint16_t message, const void* parameters) {
  if (parameters == nullptr) return "";
  switch (message) {
    case MCI_OPEN: {
      const auto* open = static_cast<const MCI_OPEN_PARMS*>(parameters);
      return " callbackWindow=" + number(open->hwndCallback) +
             " deviceIdIn=" + number(open->usDeviceID) + " reserved=" + number(open->usReserved0) +
             " deviceType=" + doubles::quoteText(open->pszDeviceType) +
             " elementName=" + doubles::quoteText(open->pszElementName) +
             " alias=" + (open->pszAlias == nullptr ? "null" : "set");
    }
    case MCI_GETTOC: {
      const auto* toc = static_cast<const MCI_TOC_PARMS*>(parameters);
      std::string text = " callbackWindow=" + number(toc->hwndCallback) +
                         " buffer=" + d.log.pointer(toc->pBuf) +
                         " bufferSize=" + number(toc->ulBufSize);
      if (toc->pBuf != nullptr)
        text += std::string(" bufferZeroed=") +
                (allZero(static_cast<const char*>(toc->pBuf), toc->ulBufSize) ? "yes" : "no");
      return text;
    }
    default:
      return " callbackWindow=" +
             number(static_cast<const MCI_GENERIC_PARMS*>(parameters)->hwndCallback);
  }
}

void answerCommand(const Answer& answer, uint16_t message, void* parameters) {
  if (parameters == nullptr) return;
  if (message == MCI_OPEN) {
    if (const Item* id = answer.find("id"))
      static_cast<MCI_OPEN_PARMS*>(parameters)->usDeviceID =
          static_cast<uint16_t>(*doubles::parseNumber(id->value, 0, UINT16_MAX));
  }
  if (message == MCI_GETTOC) {
    auto* toc = static_cast<MCI_TOC_PARMS*>(parameters);
    std::vector<MCI_TOC_REC> records;
    for (const Item& item : answer.items)
      if (item.key == "toc") parseRecords(item.value, &records);
    size_t room = toc->pBuf == nullptr ? 0 : toc->ulBufSize / sizeof(MCI_TOC_REC);
    size_t count = std::min(room, records.size());
    if (count > 0) std::memcpy(toc->pBuf, records.data(), count * sizeof(MCI_TOC_REC));
  }
}

}  // namespace

extern "C" {

uint32_t mciSendString(const char* command, char* reply, uint32_t replyLength,
                       uint32_t callbackWindow, uint32_t userParameter) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mciSendString");
  if (d.log.enabled()) {
    std::string zeroed = reply == nullptr              ? ""
                         : allZero(reply, replyLength) ? " replyZeroed=yes"
                                                       : " replyZeroed=no";
    d.log.write("mciSendString command=" + doubles::quoteText(command) +
                " reply=" + d.log.pointer(reply) + " replyLength=" + number(replyLength) + zeroed +
                " callbackWindow=" + number(callbackWindow) +
                " userParameter=" + number(userParameter) + " -> " + number(answer.result));
  }
  // One pass over the items: the benchmarks time this call a million times.
  const Item* text = nullptr;
  for (const Item& item : answer.items) {
    if (item.key == "hold") {
      for (;;) ::pause();
    }
    if (item.key == "fault") {
      std::string_view kind = item.value;
      if (!kind.starts_with(kOwnThread)) fault(kind);
      std::thread([kind] { fault(kind.substr(kOwnThread.size())); }).join();
    }
    if (item.key == "reply" && text == nullptr) text = &item;
  }
  if (text != nullptr) doubles::fill(reply, replyLength, text->value);
  return answer.result;
}

uint32_t mciGetErrorString(uint32_t error, char* text, uint32_t textLength) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mciGetErrorString");
  if (d.log.enabled())
    d.log.write("mciGetErrorString error=" + number(error) + " text=" + d.log.pointer(text) +
                " textLength=" + number(textLength) + " -> " + number(answer.result));
  if (const Item* given = answer.find("text")) doubles::fill(text, textLength, given->value);
  return answer.result;
}

uint32_t mciSendCommand(uint16_t deviceId, uint16_t message, uint32_t flags, void* parameters,
                        uint32_t userParameter) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mciSendCommand");
  if (d.log.enabled()) {
    // Described first, in a statement of its own: the pointers inside the
    // record take their numbers before the record's own, whatever order the
    // compiler gives the operands of one long expression.
    std::string record = describeRecord(d, message, parameters);
    d.log.write("mciSendCommand deviceId=" + number(deviceId) + " message=" + number(message) +
                " flags=" + hex(flags) + " userParameter=" + number(userParameter) +
                " parameters=" + d.log.pointer(parameters) + record + " -> " +
                number(answer.result));
  }
  answerCommand(answer, message, parameters);
  return answer.result;
}

uint32_t mciQuerySysValue(uint32_t index, void* value) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mciQuerySysValue");
  if (d.log.enabled())
    d.log.write("mciQuerySysValue index=" + number(index) + " value=" + d.log.pointer(value) +
                " -> " + number(answer.result));
  if (value != nullptr) {
    if (const Item* given = answer.find("value")) {
      int32_t stored =
          static_cast<int32_t>(*doubles::parseNumber(given->value, INT32_MIN, UINT32_MAX));
      std::memcpy(value, &stored, sizeof stored);
    }
    if (const Item* given = answer.find("text"))
      doubles::fill(static_cast<char*>(value), MSV_WORKPATH_SIZE, given->value);
  }
  return answer.result;
}

uint16_t mciGetDeviceID(const char* name) {
  Double& d = theDouble();
  const Answer& answer = d.scenario.next("mciGetDeviceID");
  if (d.log.enabled())
    d.log.write("mciGetDeviceID name=" + doubles::quoteText(name) + " -> " +
                number(static_cast<uint16_t>(answer.result)));
  return static_cast<uint16_t>(answer.result);
}

}  // extern "C"
