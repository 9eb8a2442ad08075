/*
 * Describes the core commands and the cdaudio additions as constant tables, and gives out views of
 * them and lookups by name or verb. A command entry ties its keyword list to two bit sets: choices
 * that exclude each other, and choices of which at least one must be given. parseItems matches
 * tokens against the extension's items and the core's, ORs the sets of both, then checks each
 * given item's needs. Nothing here changes at run time, so pointers and spans into the tables stay
 * valid and no call order matters.
 */
#include "language/command_table.h"

#include <array>

#include "language/text.h"
#include "language/time_format.h"

namespace mdm {
namespace {

using enum Item;
using K = ReplyKind;

// Core time formats; a device type lists those it adds on top.
constexpr std::array kCoreTimeFormats{
    constant("milliseconds", TimeFormat::Milliseconds),
    constant("ms", TimeFormat::Milliseconds),
    constant("mmtime", TimeFormat::Mmtime),
};
// A word must match whole, so "unlocked" is never taken for "locked"; the parser stores the number
// beside it in the item's value.
constexpr std::array kDoorStates{Constant{"open", 1}, Constant{"closed", 0},
                                 Constant{"locked", kDoorLocked},
                                 Constant{"unlocked", kDoorUnlocked}};
constexpr std::array kOnOff{Constant{"on", 1}, Constant{"off", 0}};

// alias and type take the next word whatever it is, so "alias type" gives the alias "type" and
// does not start a type item.
constexpr std::array kOpenItems{
    ItemDef{"alias", Alias, Arg::String},
    ItemDef{"shareable", Shareable},
    ItemDef{"type", Type, Arg::String},
};

// left and right only modify volume. "status x volume left" sets the bits Volume and Left, while
// "left volume" matches two words at once and sets LeftVolume alone. "mode left" fails on needs
// with FlagsNotCompatible.
constexpr std::array kStatusItems{
    ItemDef{"mode", Mode, Arg::None, {}, 0, K::Text},
    ItemDef{"ready", Ready, Arg::None, {}, 0, K::Boolean},
    ItemDef{"time format", StatusTimeFormat, Arg::None, {}, 0, K::Text},
    ItemDef{"media present", MediaPresent, Arg::None, {}, 0, K::Boolean},
    ItemDef{"position", Position, Arg::None, {}, 0, K::Time},
    ItemDef{"length", Length, Arg::None, {}, 0, K::Time},
    ItemDef{"start position", StartPosition, Arg::None, {}, 0, K::Time},
    ItemDef{"volume", Volume, Arg::None, {}, 0, K::Text},
    ItemDef{"left", Left, Arg::None, {}, bit(Volume)},
    ItemDef{"right", Right, Arg::None, {}, bit(Volume)},
    ItemDef{"left volume", LeftVolume, Arg::None, {}, 0, K::Text},
    ItemDef{"right volume", RightVolume, Arg::None, {}, 0, K::Text},
};

// Several spellings share one id, and the parser finds duplicates by id: "volume 80 audio volume
// 70" is DuplicateKeyword. The longest match decides, so "audio volume left 80" sets LeftVolume to
// 80, whereas "audio volume 80 left" sets AudioVolume to 80 plus the Left modifier. Error texts
// show the first spelling of an id, so the order within an id matters.
constexpr std::array kSetItems{
    ItemDef{"time format", SetTimeFormat, Arg::Constant, kCoreTimeFormats},
    ItemDef{"door", Door, Arg::Constant, kDoorStates},
    ItemDef{"audio volume", AudioVolume, Arg::Integer},
    ItemDef{"left", Left, Arg::None, {}, bit(AudioVolume)},
    ItemDef{"right", Right, Arg::None, {}, bit(AudioVolume)},
    ItemDef{"audio all", AudioAll, Arg::Constant, kOnOff},
    ItemDef{"audio left", AudioLeft, Arg::Constant, kOnOff},
    ItemDef{"audio right", AudioRight, Arg::Constant, kOnOff},
    // The forms scripts also send: "audio on", "volume 80", and the channel
    // word before or after volume.
    ItemDef{"audio", AudioAll, Arg::Constant, kOnOff},
    ItemDef{"volume", AudioVolume, Arg::Integer},
    ItemDef{"audio volume left", LeftVolume, Arg::Integer},
    ItemDef{"audio left volume", LeftVolume, Arg::Integer},
    ItemDef{"volume left", LeftVolume, Arg::Integer},
    ItemDef{"left volume", LeftVolume, Arg::Integer},
    ItemDef{"audio volume right", RightVolume, Arg::Integer},
    ItemDef{"audio right volume", RightVolume, Arg::Integer},
    ItemDef{"volume right", RightVolume, Arg::Integer},
    ItemDef{"right volume", RightVolume, Arg::Integer},
};

constexpr std::array kCapabilityItems{
    ItemDef{"can play", CanPlay, Arg::None, {}, 0, K::Boolean},
    ItemDef{"can eject", CanEject, Arg::None, {}, 0, K::Boolean},
    ItemDef{"can record", CanRecord, Arg::None, {}, 0, K::Boolean},
    ItemDef{"can save", CanSave, Arg::None, {}, 0, K::Boolean},
    ItemDef{"has audio", HasAudio, Arg::None, {}, 0, K::Boolean},
    ItemDef{"has video", HasVideo, Arg::None, {}, 0, K::Boolean},
    ItemDef{"device type", DeviceType, Arg::None, {}, 0, K::Text},
    ItemDef{"uses files", UsesFiles, Arg::None, {}, 0, K::Boolean},
    ItemDef{"compound device", CompoundDevice, Arg::None, {}, 0, K::Boolean},
};

constexpr std::array kInfoItems{
    ItemDef{"product", Product, Arg::None, {}, 0, K::Text},
};

// Both are optional. The parser keeps a time as text, so a badly written one passes this stage.
constexpr std::array kPlayItems{
    ItemDef{"from", From, Arg::Time},
    ItemDef{"to", To, Arg::Time},
};

// "to start" wins over "to" by its word count, not by its place. In "to 5000" the longer keywords
// fail on the second word, and To takes 5000.
constexpr std::array kSeekItems{
    ItemDef{"to start", ToStart},
    ItemDef{"to end", ToEnd},
    ItemDef{"to", To, Arg::Time},
};

// open narrows a count or a name, as in "quantity open" or "name 1 open". With installname it is
// FlagsNotCompatible, and alone it is MissingParameter because it is no query itself.
constexpr std::array kSysinfoItems{
    ItemDef{"quantity", Quantity, Arg::None, {}, 0, K::Integer},
    ItemDef{"name", Name, Arg::Integer, {}, 0, K::Text},
    ItemDef{"installname", InstallName, Arg::None, {}, 0, K::Text},
    ItemDef{"open", OpenOnly, Arg::None, {}, bits(Quantity, Name)},
    ItemDef{"extensions", Extensions, Arg::None, {}, 0, K::Text},
};

// An empty keyword never matches a token. The parser falls back to it when no keyword fits, so an
// unquoted "wait" stays a keyword while a quoted one becomes the file. Once the file is given, a
// second stray word is UnrecognizedKeyword.
constexpr std::array kLoadItems{
    ItemDef{"", LoadFile, Arg::String},
};

constexpr std::array kMasteraudioItems{
    ItemDef{"volume", MasterVolume, Arg::Integer},
    ItemDef{"query volume", QueryVolume, Arg::None, {}, 0, K::Integer},
    ItemDef{"speakers", Speakers, Arg::Constant, kOnOff},
    ItemDef{"headphones", Headphones, Arg::Constant, kOnOff},
};

// Neither word is required and they do not exclude each other, so the tables accept none, one or
// both.
constexpr std::array kAcquireItems{
    ItemDef{"exclusive", Exclusive},
    ItemDef{"queue", Queue},
};

constexpr std::array kReleaseItems{
    ItemDef{"return resource", ReturnResource},
};

// every depends on on: "off every 100" is FlagsNotCompatible, and "every 100" alone already fails
// because on or off is required.
constexpr std::array kPositionAdviseItems{
    ItemDef{"on", On},
    ItemDef{"off", Off},
    ItemDef{"every", Every, Arg::Time, {}, bit(On)},
};

// at has no needs, so it is accepted with on and with off, but not without either.
constexpr std::array kCuePointItems{
    ItemDef{"on", On},
    ItemDef{"off", Off},
    ItemDef{"at", CueAt, Arg::Time},
};

// Serves as both the exclusive and the required set, which makes exactly one query per command.
// Left and Right stay out, or "volume left" would count as two queries. A new query item must be
// added here too, or it would be refused when given alone.
constexpr ItemSet kStatusQueries = bits(Mode, Ready, StatusTimeFormat, MediaPresent, Position,
                                        Length, StartPosition, Volume, LeftVolume, RightVolume);
// Used only as the required set, so one command may make several settings, such as "door closed
// audio volume 80".
constexpr ItemSet kSetChoices = bits(SetTimeFormat, Door, AudioVolume, AudioAll, AudioLeft,
                                     AudioRight, LeftVolume, RightVolume);
constexpr ItemSet kMasteraudioChoices = bits(MasterVolume, QueryVolume, Speakers, Headphones);
constexpr ItemSet kCapabilityQueries = bits(CanPlay, CanEject, CanRecord, CanSave, HasAudio,
                                            HasVideo, DeviceType, UsesFiles, CompoundDevice);
constexpr ItemSet kSeekTargets = bits(ToStart, ToEnd, To);
// OpenOnly is left out because it modifies a query; counting it would make "quantity open" a
// conflict.
constexpr ItemSet kSysinfoQueries = bits(Quantity, Name, InstallName, Extensions);

// The two sets are positional, exclusive before required, which is why set passes 0 first. Entries
// without items still take wait and notify, which the parser tries for every command; another word
// is UnrecognizedKeyword. open carries its own reply kind, since none of its items is a query.
constexpr std::array kCore{
    CommandDef{Verb::Open, "open", Target::DeviceTypeName, kOpenItems, 0, 0, K::Integer},
    CommandDef{Verb::Close, "close", Target::DeviceOrAll, {}},
    CommandDef{Verb::Status, "status", Target::Device, kStatusItems, kStatusQueries,
               kStatusQueries},
    CommandDef{Verb::Set, "set", Target::Device, kSetItems, 0, kSetChoices},
    CommandDef{Verb::Capability, "capability", Target::Device, kCapabilityItems, kCapabilityQueries,
               kCapabilityQueries},
    CommandDef{Verb::Info, "info", Target::Device, kInfoItems, bit(Product), bit(Product)},
    CommandDef{Verb::Play, "play", Target::Device, kPlayItems},
    CommandDef{Verb::Stop, "stop", Target::Device, {}},
    CommandDef{Verb::Pause, "pause", Target::Device, {}},
    CommandDef{Verb::Resume, "resume", Target::Device, {}},
    CommandDef{Verb::Seek, "seek", Target::Device, kSeekItems, kSeekTargets, kSeekTargets},
    CommandDef{Verb::Sysinfo, "sysinfo", Target::System, kSysinfoItems, kSysinfoQueries,
               kSysinfoQueries},
    // Only device types that record give these their items.
    CommandDef{Verb::Cue, "cue", Target::Device, {}},
    CommandDef{Verb::Record, "record", Target::Device, {}},
    CommandDef{Verb::Save, "save", Target::Device, {}},
    CommandDef{Verb::Delete, "delete", Target::Device, {}},
    // Only device types with a picture give these their items.
    CommandDef{Verb::Where, "where", Target::Device, {}},
    CommandDef{Verb::Put, "put", Target::Device, {}},
    CommandDef{Verb::Window, "window", Target::Device, {}},
    // Only device types that open empty take a file this way.
    CommandDef{Verb::Load, "load", Target::Device, kLoadItems, bit(LoadFile), bit(LoadFile)},
    CommandDef{Verb::Masteraudio, "masteraudio", Target::Process, kMasteraudioItems,
               kMasteraudioChoices, kMasteraudioChoices},
    // Among the devices that share one file or drive.
    CommandDef{Verb::Acquire, "acquire", Target::Device, kAcquireItems},
    CommandDef{Verb::Release, "release", Target::Device, kReleaseItems},
    // Told to the notification handler as a play passes the marks.
    CommandDef{Verb::SetPositionAdvise, "setpositionadvise", Target::Device, kPositionAdviseItems,
               bits(On, Off), bits(On, Off)},
    CommandDef{Verb::SetCuePoint, "setcuepoint", Target::Device, kCuePointItems, bits(On, Off),
               bits(On, Off)},
};

// cdaudio: tracks, the disc's catalogue number, and the CD time formats.
constexpr std::array kCdTimeFormats{
    constant("milliseconds", TimeFormat::Milliseconds),
    constant("ms", TimeFormat::Milliseconds),
    constant("msf", TimeFormat::Msf),
    constant("tmsf", TimeFormat::Tmsf),
    constant("mmtime", TimeFormat::Mmtime),
};

// length and position come from the core table, so "length track 3" joins items of both. "track 3"
// alone asks nothing and is MissingParameter, as is "type" without a track. "position in track"
// beats the core's "position" with three words to one.
constexpr std::array kCdStatusItems{
    ItemDef{"number of tracks", NumberOfTracks, Arg::None, {}, 0, K::Integer},
    ItemDef{"current track", CurrentTrack, Arg::None, {}, 0, K::Integer},
    ItemDef{"type", TrackType, Arg::None, {}, bit(Track), K::Text},
    ItemDef{"track", Track, Arg::Integer, {}, bits(Length, Position, TrackType)},
    ItemDef{"position in track", PositionInTrack, Arg::None, {}, 0, K::Time},
    ItemDef{"door locked", DoorLocked, Arg::None, {}, 0, K::Boolean},
};

// Same keyword and id as the core's entry. The extension is searched first and a tie keeps the
// earlier match, so this list replaces the core's formats instead of extending them; it must
// repeat the core words that remain valid.
constexpr std::array kCdSetItems{
    ItemDef{"time format", SetTimeFormat, Arg::Constant, kCdTimeFormats},
};

// title, performer and songwriter work with or without a track; "upc track 3" is refused because
// track needs one of those three.
constexpr std::array kCdInfoItems{
    ItemDef{"upc", Upc, Arg::None, {}, 0, K::Text},
    ItemDef{"identity", Identity, Arg::None, {}, 0, K::Text},
    ItemDef{"musicbrainz", Musicbrainz, Arg::None, {}, 0, K::Text},
    ItemDef{"title", Title, Arg::None, {}, 0, K::Text},
    ItemDef{"performer", Performer, Arg::None, {}, 0, K::Text},
    ItemDef{"songwriter", Songwriter, Arg::None, {}, 0, K::Text},
    ItemDef{"track", Track, Arg::Integer, {}, bits(Title, Performer, Songwriter)},
};

constexpr ItemSet kCdInfoQueries = bits(Upc, Identity, Musicbrainz, Title, Performer, Songwriter);

// Lists the additions alone. The parser ORs them with kStatusQueries, so "mode current track"
// still counts as two queries and is refused.
constexpr ItemSet kCdStatusQueries =
    bits(NumberOfTracks, CurrentTrack, TrackType, PositionInTrack, DoorLocked);

// A verb absent here has no extension and uses the core entry by itself. set passes no sets
// because kSetChoices still applies through the core.
constexpr std::array kCdaudio{
    CommandDef{Verb::Status, "status", Target::Device, kCdStatusItems, kCdStatusQueries,
               kCdStatusQueries},
    CommandDef{Verb::Set, "set", Target::Device, kCdSetItems},
    CommandDef{Verb::Info, "info", Target::Device, kCdInfoItems, kCdInfoQueries, kCdInfoQueries},
};

}  // namespace

std::span<const CommandDef> coreCommands() { return kCore; }

const CommandDef* findCommand(std::string_view name) {
  // Bound by reference because the address is returned; a copy would dangle.
  for (const auto& c : kCore) {
    if (iequals(c.name, name)) return &c;
  }
  // Callers must test for null before using the result.
  return nullptr;
}

std::span<const CommandDef> cdaudioCommands() { return kCdaudio; }

// The result points into the caller's table, so that table's storage must outlive it.
const CommandDef* findExtension(std::span<const CommandDef> table, Verb verb) {
  for (const auto& c : table) {
    if (c.verb == verb) return &c;
  }
  // parseItems accepts this null as its extension and then reads the core items only.
  return nullptr;
}

}  // namespace mdm
