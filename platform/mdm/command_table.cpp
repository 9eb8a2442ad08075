/*
 * Holds the command language as constant tables: a command lists its items, and an item its
 * argument, its words and the kind of reply it yields. The core table is common to the device
 * types, and the cdaudio table adds to three of its verbs. The two are joined by verb: findCommand
 * turns a typed name into a core entry, and findExtension looks that entry's verb up in a device
 * type's own table. The arrays have static storage, so the spans and pointers to them stay valid
 * for the whole run.
 */
#include "command_table.h"

#include <array>

#include "text.h"
#include "time_format.h"

namespace mdm {
namespace {

using enum Item;
using K = ReplyKind;

// Stores the format as the number a Constant carries. Synonyms such as ms and milliseconds give
// the same number, so the word typed cannot be told from it.
constexpr Constant tf(std::string_view word, TimeFormat f) {
  return {word, static_cast<uint8_t>(f)};
}

// Core time formats; a device type lists those it adds on top.
constexpr std::array kCoreTimeFormats{
    tf("milliseconds", TimeFormat::Milliseconds),
    tf("ms", TimeFormat::Milliseconds),
    tf("mmtime", TimeFormat::Mmtime),
};
// The numbers are the truth value of open, the sense in which CdBackend::setDoor takes it.
constexpr std::array kDoorStates{Constant{"open", 1}, Constant{"closed", 0}};

constexpr std::array kOpenItems{
    ItemSpec{"alias", Alias, Arg::String},
    ItemSpec{"shareable", Shareable},
    ItemSpec{"type", Type, Arg::String},
};

constexpr std::array kStatusItems{
    ItemSpec{"mode", Mode, Arg::None, {}, 0, K::Text},
    ItemSpec{"ready", Ready, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"time format", StatusTimeFormat, Arg::None, {}, 0, K::Text},
    ItemSpec{"media present", MediaPresent, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"position", Position, Arg::None, {}, 0, K::Time},
    ItemSpec{"length", Length, Arg::None, {}, 0, K::Time},
    ItemSpec{"start position", StartPosition, Arg::None, {}, 0, K::Time},
};

// The time format has an id here apart from the status query of the same words, since the items of
// all commands share one enum.
constexpr std::array kSetItems{
    ItemSpec{"time format", SetTimeFormat, Arg::Constant, kCoreTimeFormats},
    ItemSpec{"door", Door, Arg::Constant, kDoorStates},
};

constexpr std::array kCapabilityItems{
    ItemSpec{"can play", CanPlay, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"can eject", CanEject, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"can record", CanRecord, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"can save", CanSave, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"has audio", HasAudio, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"has video", HasVideo, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"device type", DeviceType, Arg::None, {}, 0, K::Text},
    ItemSpec{"uses files", UsesFiles, Arg::None, {}, 0, K::Boolean},
    ItemSpec{"compound device", CompoundDevice, Arg::None, {}, 0, K::Boolean},
};

constexpr std::array kInfoItems{
    ItemSpec{"product", Product, Arg::None, {}, 0, K::Text},
};

constexpr std::array kPlayItems{
    ItemSpec{"from", From, Arg::Time},
    ItemSpec{"to", To, Arg::Time},
};

// The longer phrases stand before plain to, whose argument is a time; a search that took the first
// match would otherwise read start as that time.
constexpr std::array kSeekItems{
    ItemSpec{"to start", ToStart},
    ItemSpec{"to end", ToEnd},
    ItemSpec{"to", To, Arg::Time},
};

constexpr std::array kSysinfoItems{
    ItemSpec{"quantity", Quantity, Arg::None, {}, 0, K::Integer},
    ItemSpec{"name", Name, Arg::Integer, {}, 0, K::Text},
    ItemSpec{"installname", InstallName, Arg::None, {}, 0, K::Text},
    ItemSpec{"open", OpenOnly, Arg::None, {}, bits(Quantity, Name)},
};

constexpr ItemSet kStatusQueries =
    bits(Mode, Ready, StatusTimeFormat, MediaPresent, Position, Length, StartPosition);
constexpr ItemSet kCapabilityQueries = bits(CanPlay, CanEject, CanRecord, CanSave, HasAudio,
                                            HasVideo, DeviceType, UsesFiles, CompoundDevice);
constexpr ItemSet kSeekTargets = bits(ToStart, ToEnd, To);
// OpenOnly is left out, as it qualifies quantity or name and asks nothing by itself.
constexpr ItemSet kSysinfoQueries = bits(Quantity, Name, InstallName);

constexpr std::array kCore{
    CommandSpec{Verb::Open, "open", Target::DeviceTypeName, kOpenItems, 0, 0, K::Integer},
    CommandSpec{Verb::Close, "close", Target::DeviceOrAll, {}},
    CommandSpec{Verb::Status, "status", Target::Device, kStatusItems, kStatusQueries,
                kStatusQueries},
    CommandSpec{Verb::Set, "set", Target::Device, kSetItems, 0, bits(SetTimeFormat, Door)},
    CommandSpec{Verb::Capability, "capability", Target::Device, kCapabilityItems,
                kCapabilityQueries, kCapabilityQueries},
    CommandSpec{Verb::Info, "info", Target::Device, kInfoItems, bit(Product), bit(Product)},
    CommandSpec{Verb::Play, "play", Target::Device, kPlayItems},
    CommandSpec{Verb::Stop, "stop", Target::Device, {}},
    CommandSpec{Verb::Pause, "pause", Target::Device, {}},
    CommandSpec{Verb::Resume, "resume", Target::Device, {}},
    CommandSpec{Verb::Seek, "seek", Target::Device, kSeekItems, kSeekTargets, kSeekTargets},
    CommandSpec{Verb::Sysinfo, "sysinfo", Target::System, kSysinfoItems, kSysinfoQueries,
                kSysinfoQueries},
};

// cdaudio: tracks, the disc's catalogue number, and the CD time formats.
constexpr std::array kCdTimeFormats{
    tf("milliseconds", TimeFormat::Milliseconds),
    tf("ms", TimeFormat::Milliseconds),
    tf("msf", TimeFormat::Msf),
    tf("tmsf", TimeFormat::Tmsf),
    tf("mmtime", TimeFormat::Mmtime),
};

constexpr std::array kCdStatusItems{
    ItemSpec{"number of tracks", NumberOfTracks, Arg::None, {}, 0, K::Integer},
    ItemSpec{"current track", CurrentTrack, Arg::None, {}, 0, K::Integer},
    ItemSpec{"type", TrackType, Arg::None, {}, bit(Track), K::Text},
    ItemSpec{"track", Track, Arg::Integer, {}, bits(Length, Position, TrackType)},
};

// Reuses the core item's id with a longer list. That list repeats the core words, so a word added
// to the core formats is not in it until it is added there as well.
constexpr std::array kCdSetItems{
    ItemSpec{"time format", SetTimeFormat, Arg::Constant, kCdTimeFormats},
};

constexpr std::array kCdInfoItems{
    ItemSpec{"upc", Upc, Arg::None, {}, 0, K::Text},
};

// Track is missing here because it narrows length, position or type to one track and is no query
// of its own.
constexpr ItemSet kCdStatusQueries = bits(NumberOfTracks, CurrentTrack, TrackType);

constexpr std::array kCdaudio{
    CommandSpec{Verb::Status, "status", Target::Device, kCdStatusItems, kCdStatusQueries,
                kCdStatusQueries},
    CommandSpec{Verb::Set, "set", Target::Device, kCdSetItems},
    CommandSpec{Verb::Info, "info", Target::Device, kCdInfoItems, bit(Upc), bit(Upc)},
};

}  // namespace

std::span<const CommandSpec> coreCommands() { return kCore; }

// Ignores case and gives null for an unknown name. The cdaudio table needs no search here, as its
// verbs are core verbs too.
const CommandSpec* findCommand(std::string_view name) {
  for (const auto& c : kCore) {
    if (iequals(c.name, name)) return &c;
  }
  return nullptr;
}

std::span<const CommandSpec> cdaudioCommands() { return kCdaudio; }

// Null means the device type adds nothing to the verb: in the cdaudio table Status finds the first
// entry and Play finds none. The result points into the caller's table.
const CommandSpec* findExtension(std::span<const CommandSpec> table, Verb verb) {
  for (const auto& c : table) {
    if (c.verb == verb) return &c;
  }
  return nullptr;
}

}  // namespace mdm
