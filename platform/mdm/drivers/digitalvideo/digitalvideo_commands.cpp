// What a digitalvideo device adds to the core commands.
#include <array>

#include "digitalvideo_device.h"
#include "file_tags.h"

namespace mdm {
namespace {

using enum Item;
using K = ReplyKind;

// "milliseconds" and "ms" share one value, so set() sees a single format whichever word was given;
// it casts the number straight back to TimeFormat.
constexpr std::array kTimeFormats{
    constant("milliseconds", TimeFormat::Milliseconds),
    constant("ms", TimeFormat::Milliseconds),
    constant("frames", TimeFormat::Frames),
};
// The device tests these numbers only against 0.
constexpr std::array kOnOff{Constant{"on", 1}, Constant{"off", 0}};

// The reply kind must agree with what status() appends: audio and video answer "on" or "off" as
// text, the rest a number.
constexpr std::array kStatusItems{
    ItemDef{"frame rate", FrameRate, Arg::None, {}, 0, K::Integer},
    ItemDef{"horizontal video extent", HorizontalExtent, Arg::None, {}, 0, K::Integer},
    ItemDef{"vertical video extent", VerticalExtent, Arg::None, {}, 0, K::Integer},
    ItemDef{"audio", Audio, Arg::None, {}, 0, K::Text},
    ItemDef{"video", Video, Arg::None, {}, 0, K::Text},
    ItemDef{"dropped frames", DroppedFrames, Arg::None, {}, 0, K::Integer},
    ItemDef{"channels", Channels, Arg::None, {}, 0, K::Integer},
    ItemDef{"samplespersec", SamplesPerSec, Arg::None, {}, 0, K::Integer},
    ItemDef{"bitspersample", BitsPerSample, Arg::None, {}, 0, K::Integer},
};

// Audio and Video are the same items as in status, but take a word here.
constexpr std::array kSetItems{
    ItemDef{"time format", SetTimeFormat, Arg::Constant, kTimeFormats},
    ItemDef{"audio", Audio, Arg::Constant, kOnOff},
    ItemDef{"video", Video, Arg::Constant, kOnOff},
};

// The tag items come from withTagItems, so their bits have to be in kInfoQueries too.
constexpr std::array kInfoItems = withTagItems(std::array{
    ItemDef{"file", File, Arg::None, {}, 0, K::Text},
    ItemDef{"video codec", VideoCodec, Arg::None, {}, 0, K::Text},
    ItemDef{"audio codec", AudioCodec, Arg::None, {}, 0, K::Text},
});

constexpr std::array kWhereItems{
    ItemDef{"source", Source, Arg::None, {}, 0, K::Text},
    ItemDef{"destination", Destination, Arg::None, {}, 0, K::Text},
};

// "at" is tied to "destination" by its bit.
constexpr std::array kPutItems{
    ItemDef{"destination", Destination},
    ItemDef{"at", At, Arg::Rectangle, {}, bit(Destination)},
};

constexpr std::array kShowHide{Constant{"show", 1}, Constant{"hide", 0}};

constexpr std::array kWindowItems{
    ItemDef{"state", WindowState, Arg::Constant, kShowHide},
    ItemDef{"text", WindowText, Arg::String},
};

// An item added to kStatusItems belongs here too, and needs a branch in status(), which otherwise
// ends in UnsupportedFunction.
constexpr ItemSet kStatusQueries = bits(FrameRate, HorizontalExtent, VerticalExtent, Audio, Video,
                                        DroppedFrames, Channels, SamplesPerSec, BitsPerSample);
constexpr ItemSet kInfoQueries = bits(File, VideoCodec, AudioCodec) | kTagQueries;
constexpr ItemSet kSetChoices = bits(SetTimeFormat, Audio, Video);

// execute() switches on the verb of these rows. For put the last set names At, whose four words
// put() reads without asking whether they are there.
constexpr std::array kDigitalvideo{
    CommandDef{Verb::Status, "status", Target::Device, kStatusItems, kStatusQueries,
               kStatusQueries},
    CommandDef{Verb::Set, "set", Target::Device, kSetItems, 0, kSetChoices},
    CommandDef{Verb::Info, "info", Target::Device, kInfoItems, kInfoQueries, kInfoQueries},
    CommandDef{Verb::Where, "where", Target::Device, kWhereItems, bits(Source, Destination),
               bits(Source, Destination)},
    CommandDef{Verb::Put, "put", Target::Device, kPutItems, 0, bit(At)},
    CommandDef{Verb::Window, "window", Target::Device, kWindowItems, 0,
               bits(WindowState, WindowText)},
};

}  // namespace

// The span views a table with static storage, so it may be kept for the whole run.
std::span<const CommandDef> digitalvideoCommands() { return kDigitalvideo; }

}  // namespace mdm
