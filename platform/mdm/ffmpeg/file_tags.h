// A sound or movie file's own tags (ID3v1 and v2, Vorbis comments, MP4
// atoms, APE tags, RIFF INFO, ASF), as FFmpeg reads them through the file
// input the movies use: in UTF-8, empty where the file has none.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "language/command_table.h"
#include "language/errors.h"
#include "language/parser.h"
#include "language/reply.h"

namespace mdm {

// The info items that ask for a tag, as waveaudio and digitalvideo take them.
inline constexpr std::array kTagItems{
    ItemDef{"title", Item::Title, Arg::None, {}, 0, ReplyKind::Text},
    ItemDef{"performer", Item::Performer, Arg::None, {}, 0, ReplyKind::Text},
    ItemDef{"album", Item::Album, Arg::None, {}, 0, ReplyKind::Text},
    ItemDef{"track", Item::TrackNumber, Arg::None, {}, 0, ReplyKind::Text},
    ItemDef{"date", Item::Date, Arg::None, {}, 0, ReplyKind::Text},
    ItemDef{"genre", Item::Genre, Arg::None, {}, 0, ReplyKind::Text},
    ItemDef{"comment", Item::Comment, Arg::None, {}, 0, ReplyKind::Text},
};
inline constexpr ItemSet kTagQueries =
    bits(Item::Title, Item::Performer, Item::Album, Item::TrackNumber, Item::Date, Item::Genre,
         Item::Comment);

struct FileTags {
  std::string title;
  std::string performer;  // the artist, else the album's
  std::string album;
  std::string track;  // the number alone, without "/total"
  std::string date;
  std::string genre;
  std::string comment;
  // Loudness: ReplayGain's "-6.5 dB" and peak "0.98", R128's gain in 1/256 dB
  // against -23 LUFS (Opus).
  std::string trackGain, trackPeak, albumGain, albumPeak;
  std::string r128Track, r128Album;
};

// The factor a file plays at for its track's (`album` false) or album's
// ReplayGain, lowered where its peak would clip; the album's falls back to
// the track's. 1 where the file states neither.
double replayGainFactor(const FileTags& tags, bool album);

// A device type's own info items followed by the tags'.
template <size_t N>
constexpr std::array<ItemDef, N + kTagItems.size()> withTagItems(
    const std::array<ItemDef, N>& own) {
  std::array<ItemDef, N + kTagItems.size()> all{};
  for (size_t i = 0; i < N; ++i) all[i] = own[i];
  for (size_t i = 0; i < kTagItems.size(); ++i) all[N + i] = kTagItems[i];
  return all;
}

// The tag `item` (one of kTagItems') asks for; none for another item.
std::optional<std::string> tagFor(Item item, const FileTags& tags);

// False, with the reason in `why`, only when FFmpeg cannot be loaded: a file
// FFmpeg cannot read has no tags it knows.
bool readFileTags(const std::string& path, FileTags& tags, std::string& why);

// A device's answers to the tag items of info, from its file's tags read
// when first asked for, and again once it holds another file (a device
// without a file has none).
class TagReplies {
 public:
  // Whether `command` asks for a tag; if so, `result` is the outcome, with
  // the reply in `reply` or the text in `detail`.
  bool answer(const ParsedCommand& command, const std::string& path, Reply& reply, Err& result,
              std::string& detail);

 private:
  std::optional<FileTags> tags_;
  std::string path_;  // whose tags they are
};

}  // namespace mdm
