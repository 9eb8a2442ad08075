// What a sequencer device adds to the core commands.
#include <array>

#include "sequencer_device.h"

namespace mdm {
namespace {

using enum Item;
using K = ReplyKind;

// Two spellings lead to Milliseconds. The chosen constant reaches SequencerDevice::set as the
// item's number and is cast back to TimeFormat there, so a row must carry a TimeFormat value.
constexpr std::array kTimeFormats{
    constant("milliseconds", TimeFormat::Milliseconds), constant("ms", TimeFormat::Milliseconds),
    constant("song pointer", TimeFormat::SongPointer),  constant("smpte 24", TimeFormat::Smpte24),
    constant("smpte 25", TimeFormat::Smpte25),          constant("smpte 30", TimeFormat::Smpte30),
    constant("smpte 30 drop", TimeFormat::Smpte30Drop),
};

// SequencerDevice::status writes these three as unsigned numbers, in keeping with K::Integer. A
// row added here needs a branch there, or the query ends in UnsupportedFunction.
constexpr std::array kStatusItems{
    ItemDef{"number of tracks", NumberOfTracks, Arg::None, {}, 0, K::Integer},
    ItemDef{"current track", CurrentTrack, Arg::None, {}, 0, K::Integer},
    ItemDef{"tempo", Tempo, Arg::None, {}, 0, K::Integer},
};

constexpr std::array kSetItems{
    ItemDef{"time format", SetTimeFormat, Arg::Constant, kTimeFormats},
    ItemDef{"tempo", SetTempo, Arg::Integer},
};

constexpr std::array kInfoItems{
    ItemDef{"file", File, Arg::None, {}, 0, K::Text},
};

// The word changes nothing in the work done: execute calls cue() without passing the command on.
constexpr std::array kCueItems{
    ItemDef{"output", Output},
};

constexpr ItemSet kStatusQueries = bits(NumberOfTracks, CurrentTrack, Tempo);
constexpr ItemSet kSetChoices = bits(SetTimeFormat, SetTempo);

constexpr std::array kSequencer{
    CommandDef{Verb::Status, "status", Target::Device, kStatusItems, kStatusQueries,
               kStatusQueries},
    CommandDef{Verb::Set, "set", Target::Device, kSetItems, 0, kSetChoices},
    CommandDef{Verb::Info, "info", Target::Device, kInfoItems, bit(File), bit(File)},
    CommandDef{Verb::Cue, "cue", Target::Device, kCueItems, 0, bit(Output)},
};

}  // namespace

// The span views an array of static storage, so it stays valid for the life of the program.
std::span<const CommandDef> sequencerCommands() { return kSequencer; }

}  // namespace mdm
