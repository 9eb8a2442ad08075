// The command language as data: which commands exist, which keywords each
// takes, what follows each keyword. A core table holds what every device type
// understands; a device type adds its own table on top, so a new device type
// is a new table and a new device class, never new parsing code.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace mdm {

enum class Verb : uint8_t {
  Open,
  Close,
  Status,
  Set,
  Capability,
  Info,
  Play,
  Stop,
  Pause,
  Resume,
  Seek,
  Sysinfo,
  Cue,
  Record,
  Save,
  Delete,
  Where,
  Put,
  Window,
  Load,
  Masteraudio,
  Acquire,
  Release,
  SetPositionAdvise,
  SetCuePoint,
};

// Every keyword of every table; their bits make up a command's item set.
enum class Item : uint8_t {
  Wait,
  Notify,
  // open
  Alias,
  Shareable,
  Type,
  // status
  Mode,
  Ready,
  StatusTimeFormat,
  MediaPresent,
  Position,
  Length,
  StartPosition,
  NumberOfTracks,
  CurrentTrack,
  TrackType,
  Track,
  // set
  SetTimeFormat,
  Door,
  // capability
  CanPlay,
  CanEject,
  CanRecord,
  CanSave,
  HasAudio,
  HasVideo,
  DeviceType,
  UsesFiles,
  CompoundDevice,
  // info
  Product,
  Upc,
  Identity,
  Musicbrainz,
  Title,
  Performer,
  Songwriter,
  // info: a file's tags (beside title and performer)
  Album,
  TrackNumber,
  Date,
  Genre,
  Comment,
  // play, seek
  From,
  To,
  ToStart,
  ToEnd,
  // waveaudio: status, set, info, cue, record, save
  FormatTag,
  Channels,
  SamplesPerSec,
  BytesPerSec,
  Alignment,
  BitsPerSample,
  Level,
  AudioVolume,
  AudioAll,
  AudioLeft,
  AudioRight,
  File,
  Output,
  Insert,
  Overwrite,
  SaveFile,
  // sequencer: status, set
  Tempo,
  SetTempo,
  Volume,
  // digitalvideo: status, set
  FrameRate,
  HorizontalExtent,
  VerticalExtent,
  Audio,
  Video,
  DroppedFrames,
  // digitalvideo: info
  VideoCodec,
  AudioCodec,
  // digitalvideo: where, put, window
  Source,
  Destination,
  At,
  WindowState,
  WindowText,
  // sysinfo
  Quantity,
  Name,
  InstallName,
  OpenOnly,
  Extensions,
  // status, set: a channel's volume
  Left,
  Right,
  // set: one channel's volume, the channel word on either side of volume
  LeftVolume,
  RightVolume,
  // cdaudio: status
  PositionInTrack,
  DoorLocked,
  // load
  LoadFile,
  // masteraudio
  MasterVolume,
  QueryVolume,
  Speakers,
  Headphones,
  // acquire, release
  Exclusive,
  Queue,
  ReturnResource,
  // setpositionadvise, setcuepoint
  On,
  Off,
  Every,
  CueAt,
  Count_,
};

inline constexpr size_t kItemCount = static_cast<size_t>(Item::Count_);
static_assert(kItemCount <= 128, "item sets are 128-bit masks");

// Four device types' keywords outgrew 64 bits; GCC and Clang both have a
// 128-bit integer, which keeps the sets plain constexpr values.
__extension__ typedef unsigned __int128 ItemSet;

constexpr ItemSet bit(Item i) { return ItemSet{1} << static_cast<unsigned>(i); }
template <typename... I>
constexpr ItemSet bits(I... items) {
  return (bit(items) | ...);
}

// How many items a set holds, and the lowest of them (the set not empty).
constexpr int itemCount(ItemSet set) {
  return std::popcount(static_cast<uint64_t>(set)) +
         std::popcount(static_cast<uint64_t>(set >> 64));
}
constexpr Item lowestItem(ItemSet set) {
  const auto low = static_cast<uint64_t>(set);
  return static_cast<Item>(low != 0 ? std::countr_zero(low)
                                    : 64 + std::countr_zero(static_cast<uint64_t>(set >> 64)));
}

// The shape of a reply: none, a decimal number, TRUE or FALSE, a time in the
// device's time format, or a word or name.
enum class ReplyKind : uint8_t { None, Integer, Boolean, Time, Text };

// What follows a keyword. A rectangle is four words: x, y, width, height.
enum class Arg : uint8_t { None, Integer, Time, String, Constant, Rectangle };

struct Constant {
  std::string_view word;
  uint8_t value;
};

// A word and the value of the enum it stands for (a time format, say).
template <typename Enum>
constexpr Constant constant(std::string_view word, Enum value) {
  return {word, static_cast<uint8_t>(value)};
}

struct ItemDef {
  // One or more words, separated by one blank. Empty for a bare value that
  // no keyword introduces (the file of "save r FILE").
  std::string_view keyword;
  Item id;
  Arg arg = Arg::None;
  std::span<const Constant> constants{};
  ItemSet needs = 0;                  // at least one of these must be given as well
  ReplyKind reply = ReplyKind::None;  // what a query item answers
};

// Whom the word after the command names.
enum class Target : uint8_t {
  Device,          // an open device
  DeviceOrAll,     // an open device, or all of them
  DeviceTypeName,  // open: a device type, or an element when "type" is given
  System,          // sysinfo: all, a device type, or an open device's type
  Process,         // masteraudio: the process's own settings, no device
};

struct CommandDef {
  Verb verb;
  std::string_view name;
  Target target;
  std::span<const ItemDef> items;
  ItemSet exclusive = 0;              // at most one of these
  ItemSet required = 0;               // at least one of these
  ReplyKind reply = ReplyKind::None;  // for a query, the reply kind of its item
  // Choices of `required` that a text naming them lists after the others:
  // a type's additions that leave the core's list as it was.
  ItemSet listedLast = 0;
};

// The values of set's door beside open (1) and closed (0).
inline constexpr uint8_t kDoorLocked = 2;
inline constexpr uint8_t kDoorUnlocked = 3;

// The commands every device type understands, one entry per verb.
std::span<const CommandDef> coreCommands();
const CommandDef* findCommand(std::string_view name);

// What a cdaudio device adds to the core commands.
std::span<const CommandDef> cdaudioCommands();

// The device type's addition for a verb, or null.
const CommandDef* findExtension(std::span<const CommandDef> table, Verb verb);

}  // namespace mdm
