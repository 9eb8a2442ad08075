// Error codes of libmdm and their texts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mdm {

// 0 is success. The numbers are part of what scripts see, so never renumber.
enum class Err : uint32_t {
  Ok = 0,
  UnrecognizedCommand = 5001,
  UnrecognizedKeyword = 5002,
  InvalidDeviceName = 5003,
  UnknownDeviceType = 5004,
  MissingParameter = 5005,
  MissingDeviceName = 5006,
  EmptyCommand = 5007,
  BadInteger = 5008,
  BadTimeFormat = 5009,
  OutOfRange = 5010,
  FlagsNotCompatible = 5011,
  DuplicateAlias = 5012,
  CannotUseAll = 5013,
  DeviceNotReady = 5014,
  UnsupportedFunction = 5015,
  ParameterOverflow = 5016,
  Hardware = 5017,
  BadConfiguration = 5018,
  NoDevice = 5019,
  DeviceInUse = 5020,
  NullParameter = 5021,
  UnterminatedQuote = 5022,
  CommandTooLong = 5023,
  TooManyDevices = 5024,
  NotAvailable = 5025,
  DuplicateKeyword = 5026,
  BadConstant = 5027,
  InvalidDeviceId = 5028,
  OutOfMemory = 5029,
  DriverNotLoaded = 5030,
  CannotOpenOutput = 5031,
  OutputFailed = 5032,
  CannotOpenFile = 5033,
  UnsupportedFile = 5034,
  FileReadFailed = 5035,
  CannotOpenInput = 5036,
  InputFailed = 5037,
  CannotSave = 5038,
  SystemFailure = 5039,
  DataTrack = 5040,
  ProcessEnding = 5041,
};

struct ErrorEntry {
  Err code;
  std::string_view text;
};

// Every code with its fixed text, Ok included.
std::span<const ErrorEntry> errorTable();

// The fixed text of a code; empty for a code that is not in the table.
std::string_view errorText(Err code);

// True for an errno that says the system is short of something or refuses
// access (EMFILE, ENOMEM, EACCES...), not that a file is wrong: such a
// failure is SystemFailure, and may pass, so it is never kept.
bool systemFault(int error);

constexpr uint32_t toCode(Err e) { return static_cast<uint32_t>(e); }

}  // namespace mdm
