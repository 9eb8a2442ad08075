#include "functions.h"

#include <mediactl/mdm.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "arguments.h"
#include "send.h"
#include "variables.h"

namespace {

constexpr APIRET kIncorrectCall = 40;

// What mciRxInit registers and mciRxExit withdraws; mciRxInit itself stays,
// registered by the script's RxFuncAdd, so that it can be called again.
struct Function {
  const char* name;
  RexxFunctionHandler* entry;
};
constexpr Function kFunctions[] = {
    {"mciRxSendString", mciRxSendString},
    {"mciRxGetErrorString", mciRxGetErrorString},
    {"mciRxGetDeviceID", mciRxGetDeviceID},
    {"mciRxExit", mciRxExit},
};

// Results are decimal numbers, which fit the interpreter's own buffer
// (RXAUTOBUFLEN bytes) whatever it is.
APIRET number(uint32_t value, PRXSTRING result) {
  constexpr size_t kDigits = 10;  // of 2^32 - 1
  const char* end = std::to_chars(result->strptr, result->strptr + kDigits, value).ptr;
  result->strlength = static_cast<size_t>(end - result->strptr);
  return 0;
}

}  // namespace

APIRET APIENTRY mciRxInit(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  if (argc != 0) return kIncorrectCall;
  for (const Function& f : kFunctions) {
    // Already there from an earlier mciRxInit, or the script's own RxFuncAdd.
    const APIRET rc = RexxRegisterFunctionExe(f.name, f.entry);
    if (rc != RXFUNC_OK && rc != RXFUNC_DEFINED) return number(rc, result);
  }
  return number(0, result);
}

APIRET APIENTRY mciRxExit(PCSZ, ULONG argc, PRXSTRING, PCSZ, PRXSTRING result) {
  if (argc != 0) return kIncorrectCall;
  // The devices stay as they are: they close when the process ends.
  for (const Function& f : kFunctions) RexxDeregisterFunction(f.name);
  return number(0, result);
}

APIRET APIENTRY mciRxSendString(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 4) return kIncorrectCall;
  const auto command = mciapi::text(argv[0]);
  const auto variable = mciapi::present(argv[1]);
  const auto window = mciapi::whole(argv[2]);
  const auto user = mciapi::whole(argv[3]);
  if (!command || !variable || !window || !user) return kIncorrectCall;
  // A name the interpreter may refuse is tried first, emptying the variable,
  // so that a refused one stops the call before the command does anything.
  // One it always takes is set once, after the command: the pool is the
  // larger part of a call's own cost.
  const bool checked = !mciapi::alwaysTaken(*variable);
  if (checked && mciapi::setVariable(*variable, "") != mciapi::SetResult::Ok) return kIncorrectCall;
  std::string reply;
  const uint32_t rc = mciapi::sendString(*command, *window, *user, reply);
  // A failed command, or one without a reply, leaves the variable empty.
  if ((!checked || !reply.empty()) &&
      mciapi::setVariable(*variable, reply) != mciapi::SetResult::Ok)
    return kIncorrectCall;
  return number(rc, result);
}

APIRET APIENTRY mciRxGetErrorString(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 2) return kIncorrectCall;
  const auto code = mciapi::whole(argv[0]);
  const auto variable = mciapi::present(argv[1]);
  if (!code || !variable) return kIncorrectCall;
  std::string text;
  const uint32_t rc = mciapi::errorString(*code, text);
  if (mciapi::setVariable(*variable, text) != mciapi::SetResult::Ok) return kIncorrectCall;
  return number(rc, result);
}

APIRET APIENTRY mciRxGetDeviceID(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {
  if (argc != 1) return kIncorrectCall;
  const auto name = mciapi::text(argv[0]);
  if (!name) return kIncorrectCall;
  return number(mciGetDeviceID(name->c_str()), result);
}
