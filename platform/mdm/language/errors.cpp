/*
 * Maps each error code to one fixed English sentence and sorts errno values into faults of the
 * system and everything else. Both lookups are pure: they read constant data or their argument and
 * keep no state, so they may be called at any time. The table can be read whole or searched for a
 * single code.
 */
#include "language/errors.h"

#include <array>
#include <cerrno>

namespace mdm {
namespace {

// Entries are found by their code, not by index, since the codes jump from 0 to 5001; their order
// is free. A new Err value needs an entry here, or errorText returns an empty text for it. Each
// sentence fits the 127 bytes of kDetailRoom, so keep new ones within that.
constexpr std::array kErrors{
    ErrorEntry{Err::Ok, "The command completed successfully."},
    ErrorEntry{Err::UnrecognizedCommand, "The first word of the command is not a known command."},
    ErrorEntry{Err::UnrecognizedKeyword,
               "The command holds a word that is not a keyword of this command for this device."},
    ErrorEntry{Err::InvalidDeviceName, "No open device has that name or alias."},
    ErrorEntry{Err::UnknownDeviceType, "That device type is not installed."},
    ErrorEntry{Err::MissingParameter,
               "A keyword lacks its value, or the command lacks a keyword it needs."},
    ErrorEntry{Err::MissingDeviceName, "The command names no device."},
    ErrorEntry{Err::EmptyCommand, "The command string is empty."},
    ErrorEntry{Err::BadInteger, "A value that must be a whole decimal number is not one."},
    ErrorEntry{Err::BadTimeFormat, "A time is not written in the device's current time format."},
    ErrorEntry{Err::OutOfRange, "A value lies outside the range that the command allows."},
    ErrorEntry{Err::FlagsNotCompatible, "The command combines keywords that cannot go together."},
    ErrorEntry{Err::DuplicateAlias, "That alias or device name is already used by an open device."},
    ErrorEntry{Err::CannotUseAll, "The device name \"all\" cannot be used with this command."},
    ErrorEntry{Err::DeviceNotReady,
               "The device is not ready: there is no disc or the door is open."},
    ErrorEntry{Err::UnsupportedFunction,
               "The device does not support this command, message or flag."},
    ErrorEntry{Err::ParameterOverflow, "The reply does not fit in the buffer given for it."},
    ErrorEntry{Err::Hardware, "The drive reported a hardware error."},
    ErrorEntry{Err::BadConfiguration, "The configuration file is not valid."},
    ErrorEntry{Err::NoDevice, "No CD drive or disc image could be opened."},
    ErrorEntry{Err::DeviceInUse,
               "The device is open for exclusive use; open it and use it with shareable."},
    ErrorEntry{Err::NullParameter, "A pointer that the call needs is null."},
    ErrorEntry{Err::UnterminatedQuote, "A quoted word has no closing quotation mark."},
    ErrorEntry{Err::CommandTooLong, "The command string is too long or has too many words."},
    ErrorEntry{Err::TooManyDevices, "Too many devices are open; close one first."},
    ErrorEntry{Err::NotAvailable, "The disc does not carry that information."},
    ErrorEntry{Err::DuplicateKeyword, "A keyword is given more than once."},
    ErrorEntry{Err::BadConstant, "The value is not one of the words that this keyword accepts."},
    ErrorEntry{Err::InvalidDeviceId, "No open device has that device ID."},
    ErrorEntry{Err::OutOfMemory, "The media device manager ran out of memory."},
    ErrorEntry{Err::DriverNotLoaded, "The driver of that device type cannot be loaded."},
    ErrorEntry{Err::CannotOpenOutput, "The sound output (an ALSA PCM) cannot be opened."},
    ErrorEntry{Err::OutputFailed, "The sound output failed while playing."},
    ErrorEntry{Err::CannotOpenFile, "The audio file cannot be found or opened."},
    ErrorEntry{Err::UnsupportedFile, "The file is not audio in a format that can be read."},
    ErrorEntry{Err::FileReadFailed, "The audio file could not be read to its end."},
    ErrorEntry{Err::CannotOpenInput, "The sound input (an ALSA PCM) cannot be opened."},
    ErrorEntry{Err::InputFailed, "The sound input failed while recording."},
    ErrorEntry{Err::CannotSave, "The recording cannot be saved to that file."},
    ErrorEntry{Err::SystemFailure,
               "The system refused the media device manager a file or resource it needs."},
    ErrorEntry{Err::DataTrack, "The play starts in a data track; a CD player plays audio only."},
    ErrorEntry{Err::ProcessEnding,
               "The process is ending: its devices' work was ended, and no command is taken."},
};

}  // namespace

std::span<const ErrorEntry> errorTable() { return kErrors; }

// A linear search over a short table. The view returned points at a string literal, so it never
// expires and the caller owns nothing.
std::string_view errorText(Err code) {
  for (const auto& e : kErrors) {
    if (e.code == code) return e.text;
  }
  // Reached when a number outside the table was cast to Err, such as 5042.
  return {};
}

// Takes a saved errno value and does not read errno itself, so the caller must pick it up before
// another call overwrites it.
bool systemFault(int error) {
  switch (error) {
    // The process has used up its file descriptors; ENFILE is the same limit for the whole system.
    // Closing files elsewhere can make a later try succeed.
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    // A refusal of access tells nothing about the file's contents, so it must not count as a bad
    // file.
    case EACCES:
    case EPERM:
    // An I/O error comes from the device or the layer below the file, not from its format.
    case EIO:
      return true;
    default:
      // ENOENT lands here, for a missing file is the fault of the name given; so does 0, which
      // means no error.
      return false;
  }
}

}  // namespace mdm
