// The REXX package's argument handling, inside a running Regina so that the
// variable pool takes the names as a script gives them. Each input is one
// call: the first byte picks the function (mod 5), the second the number of
// arguments (mod 6), the rest are the arguments, split at 0xFF bytes; an
// argument that is the single byte 0xFE is omitted. Arguments hold any bytes.
//
// libmdm is a stand-in here: a command starting with "L" and a digit
// replies that many kilobytes times 10 (so that the buffers must grow), any
// other command replies with itself; codes give texts and names IDs.
//
// Every call: it is accepted (0) or an incorrect call (40), nothing else; an
// incorrect call sends nothing, and one whose arguments are all good bar a
// name the package takes as always good is none; an accepted one's result is
// a decimal number; libmdm gets a zeroed buffer and the command whole; a
// reply that came back is in the variable, whole.
#include <mediactl/mdm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "functions.h"
#include "variables.h"

namespace {

std::vector<std::string> args;
std::vector<bool> omitted;
uint8_t function = 0;
std::string lastReply;  // what the stand-in last answered with success
std::string lastCommand;
bool sent = false;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

std::string fetch(const std::string& name) {
  SHVBLOCK block{};
  MAKERXSTRING(block.shvname, const_cast<char*>(name.data()), name.size());
  block.shvnamelen = name.size();
  block.shvcode = RXSHV_SYFET;
  block.shvvalue.strptr = nullptr;  // the interpreter allocates the value
  RexxVariablePool(&block);
  std::string value(block.shvvalue.strptr == nullptr ? "" : block.shvvalue.strptr,
                    block.shvvalue.strlength);
  if (block.shvvalue.strptr != nullptr) RexxFreeMemory(block.shvvalue.strptr);
  return value;
}

// Called by the macro: makes the one call the input describes.
APIRET APIENTRY fuzzCall(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING result) {
  std::vector<RXSTRING> argv(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (omitted[i]) {
      argv[i] = {0, nullptr};
    } else {
      argv[i] = {args[i].size(), args[i].data()};
    }
  }
  RexxFunctionHandler* const handlers[] = {mciRxInit, mciRxSendString, mciRxGetErrorString,
                                           mciRxGetDeviceID, mciRxExit};
  char buffer[RXAUTOBUFLEN];
  RXSTRING answer{0, buffer};
  lastReply.clear();
  lastCommand.clear();
  sent = false;
  const APIRET rc = handlers[function % 5]("FUZZ", argv.size(), argv.data(), "SESSION", &answer);
  check(rc == 0 || rc == 40, "a result other than accepted or an incorrect call");
  if (rc == 40) check(!sent, "an incorrect call sent its command");
  if (rc == 40 && function % 5 == 1 && argv.size() == 4 && mciapi::text(argv[0]) && !omitted[1] &&
      mciapi::whole(argv[2]) && mciapi::whole(argv[3]))
    check(!mciapi::alwaysTaken(args[1]), "a name taken as always good was refused");
  if (rc == 0) {
    check(answer.strlength > 0 && answer.strlength < RXAUTOBUFLEN, "result length");
    for (ULONG i = 0; i < answer.strlength; ++i)
      check(answer.strptr[i] >= '0' && answer.strptr[i] <= '9', "a result that is no number");
    if (function % 5 == 1) {
      check(lastCommand == args[0], "the command reached libmdm otherwise");
      if (std::string_view(answer.strptr, answer.strlength) == "0")
        check(fetch(args[1]) == lastReply, "the variable holds otherwise than the reply");
    }
  }
  result->strlength = 0;
  return 0;
}

}  // namespace

extern "C" {

// The stand-in for libmdm.
uint32_t mciSendString(const char* command, char* reply, uint32_t replyLength, uint32_t, uint32_t) {
  for (uint32_t i = 0; i < replyLength; ++i) check(reply[i] == 0, "a buffer not zeroed");
  lastCommand = command;
  sent = true;
  std::string answer = command;
  if (answer.size() >= 2 && answer[0] == 'L' && answer[1] >= '0' && answer[1] <= '9')
    answer.assign(static_cast<size_t>(answer[1] - '0') * 10240, 'r');
  if (answer.size() >= replyLength) return MCIERR_PARAM_OVERFLOW;
  std::memcpy(reply, answer.c_str(), answer.size() + 1);
  lastReply = answer;
  return 0;
}

uint32_t mciGetErrorString(uint32_t error, char* text, uint32_t textLength) {
  if (error % 2 == 1) return 5021;
  std::snprintf(text, textLength, "error %u", static_cast<unsigned>(error));
  return 0;
}

uint16_t mciGetDeviceID(const char* name) { return static_cast<uint16_t>(std::strlen(name)); }

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  function = data[0];
  const size_t argc = data[1] % 6;
  args.clear();
  omitted.clear();
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  while (args.size() < argc) {
    const size_t cut = rest.find('\xFF');
    const std::string_view arg = rest.substr(0, cut);
    omitted.push_back(arg == "\xFE");
    args.emplace_back(arg);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  static const bool registered = RexxRegisterFunctionExe("FUZZ", fuzzCall) == RXFUNC_OK;
  check(registered, "FUZZ not registered");
  static char source[] = "call FUZZ\n";
  RXSTRING instore[2] = {{sizeof source - 1, source}, {0, nullptr}};
  short status = 0;
  RXSTRING result{0, nullptr};
  RexxStart(0, nullptr, "fuzz.rexx", instore, "SYSTEM", RXCOMMAND, nullptr, &status, &result);
  if (result.strptr != nullptr) RexxFreeMemory(result.strptr);
  // The interpreter's tokenized image of the macro, made for this run.
  if (instore[1].strptr != nullptr) RexxFreeMemory(instore[1].strptr);
  return 0;
}

}  // extern "C"
