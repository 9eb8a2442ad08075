// What a waveaudio device adds to the core commands.
#include <array>

#include "file_tags.h"
#include "waveaudio_device.h"

namespace mdm {
namespace {

using enum Item;
using K = ReplyKind;

// The constant chosen here arrives in the device's set() as a number, which it casts back to
// TimeFormat.
constexpr std::array kTimeFormats{
    constant("milliseconds", TimeFormat::Milliseconds),
    constant("ms", TimeFormat::Milliseconds),
    constant("samples", TimeFormat::Samples),
    constant("bytes", TimeFormat::Bytes),
    constant("mmtime", TimeFormat::Mmtime),
};

// These rows carry the words and kStatusQueries the same items as a set, so a new item belongs in
// both, and needs a branch in WaveaudioDevice::status().
constexpr std::array kStatusItems{
    ItemDef{"number of tracks", NumberOfTracks, Arg::None, {}, 0, K::Integer},
    ItemDef{"current track", CurrentTrack, Arg::None, {}, 0, K::Integer},
    ItemDef{"format tag", FormatTag, Arg::None, {}, 0, K::Text},
    ItemDef{"channels", Channels, Arg::None, {}, 0, K::Integer},
    ItemDef{"samplespersec", SamplesPerSec, Arg::None, {}, 0, K::Integer},
    ItemDef{"bytespersec", BytesPerSec, Arg::None, {}, 0, K::Integer},
    ItemDef{"alignment", Alignment, Arg::None, {}, 0, K::Integer},
    ItemDef{"bitspersample", BitsPerSample, Arg::None, {}, 0, K::Integer},
    ItemDef{"level", Level, Arg::None, {}, 0, K::Integer},
};

// A new recording's format, set before it records.
constexpr std::array kSetItems{
    ItemDef{"time format", SetTimeFormat, Arg::Constant, kTimeFormats},
    ItemDef{"samplespersec", SamplesPerSec, Arg::Integer},
    ItemDef{"channels", Channels, Arg::Integer},
    ItemDef{"bitspersample", BitsPerSample, Arg::Integer},
};

// The file's name is the device's own item; withTagItems joins it with the tag items, which the
// device answers from the file's tags.
constexpr std::array kInfoItems = withTagItems(std::array{
    ItemDef{"file", File, Arg::None, {}, 0, K::Text},
});

// The device's cue() looks at no items, so "cue" and "cue output" do the same.
constexpr std::array kCueItems{
    ItemDef{"output", Output},
};

// The device tests for overwrite alone, so a record with neither word inserts.
constexpr std::array kRecordItems{
    ItemDef{"from", From, Arg::Time},
    ItemDef{"to", To, Arg::Time},
    ItemDef{"insert", Insert},
    ItemDef{"overwrite", Overwrite},
};

// Without a name, the device saves to the path it was opened from, or refuses if it was opened as
// new.
constexpr std::array kSaveItems{
    ItemDef{"", SaveFile, Arg::String},
};

// A missing "from" means the current position, a missing "to" the end.
constexpr std::array kDeleteItems{
    ItemDef{"from", From, Arg::Time},
    ItemDef{"to", To, Arg::Time},
};

constexpr ItemSet kStatusQueries =
    bits(NumberOfTracks, CurrentTrack, FormatTag, Channels, SamplesPerSec, BytesPerSec, Alignment,
         BitsPerSample, Level);

// The words that WaveaudioDevice::setRecordFormat() handles; "time format" is left out because it
// is not part of a recording's format.
constexpr ItemSet kFormatChoices = bits(SamplesPerSec, Channels, BitsPerSample);

// WaveaudioDevice::execute() has a case for each verb listed here.
constexpr std::array kWaveaudio{
    CommandDef{Verb::Status, "status", Target::Device, kStatusItems, kStatusQueries,
               kStatusQueries},
    CommandDef{Verb::Set, "set", Target::Device, kSetItems, 0, kFormatChoices, K::None,
               kFormatChoices},
    CommandDef{Verb::Info, "info", Target::Device, kInfoItems, bit(File) | kTagQueries,
               bit(File) | kTagQueries},
    CommandDef{Verb::Cue, "cue", Target::Device, kCueItems, 0, bit(Output)},
    CommandDef{Verb::Record, "record", Target::Device, kRecordItems, bits(Insert, Overwrite)},
    CommandDef{Verb::Save, "save", Target::Device, kSaveItems},
    CommandDef{Verb::Delete, "delete", Target::Device, kDeleteItems},
};

}  // namespace

// The span points into a constant of static storage, so it stays valid as long as the program
// runs.
std::span<const CommandDef> waveaudioCommands() { return kWaveaudio; }

}  // namespace mdm
