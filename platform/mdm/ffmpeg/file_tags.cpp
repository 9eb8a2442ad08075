/*
 * Reads a media file's tags through FFmpeg, turns its loudness tags into a play factor and answers
 * info queries for the descriptive ones. TagReplies::answer finds the item a command asks for, has
 * readFileTags fill its cache when the path differs, and takes the text from tagFor. A file that
 * cannot be demuxed yields empty tags and no error. replayGainFactor works only on tags already
 * read.
 */
#include "file_tags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "language/detail_text.h"
#include "language/utf8.h"
#include "movie_input.h"

namespace mdm {

std::optional<std::string> tagFor(Item item, const FileTags& tags) {
  switch (item) {
    case Item::Title:
      return tags.title;
    case Item::Performer:
      return tags.performer;
    case Item::Album:
      return tags.album;
    case Item::TrackNumber:
      return tags.track;
    case Item::Date:
      return tags.date;
    case Item::Genre:
      return tags.genre;
    case Item::Comment:
      return tags.comment;
    default:
      return std::nullopt;
  }
}

namespace {

// The number a tag starts with ("-6.50 dB"); false for none, or one that is
// not finite.
bool leadingNumber(const std::string& text, double& value) {
  // strtod stops at the first character that does not fit, so a unit after the number is ignored;
  // it also takes "inf" and "nan", which isfinite turns away.
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  return end != begin && std::isfinite(value);
}

// No real gain lies outside this; a hostile tag is kept to it.
constexpr double kMostGainDb = 24;

}  // namespace

double replayGainFactor(const FileTags& tags, bool album) {
  double db = 0, peak = 0;
  bool found = false;
  const auto pick = [&](const std::string& gain, const std::string& peakText,
                        const std::string& r128) {
    double v = 0;
    if (leadingNumber(gain, v)) {
      db = v;
      // A peak of 0 stands for unknown and switches off the clipping limit below.
      if (!leadingNumber(peakText, peak)) peak = 0;
      return true;
    }
    // R128 is against -23 LUFS, ReplayGain against -18: 5 dB more.
    if (leadingNumber(r128, v)) {
      // The tag counts 1/256 dB: "-512" is -2 dB, and so 3 dB here.
      db = v / 256 + 5;
      peak = 0;
      return true;
    }
    return false;
  };
  if (album) found = pick(tags.albumGain, tags.albumPeak, tags.r128Album);
  if (!found) found = pick(tags.trackGain, tags.trackPeak, tags.r128Track);
  if (!found) return 1.0;
  // Decibels to amplitude: -6 dB gives about 0.5. The clamp keeps the factor between about 0.063
  // and 15.8.
  double factor = std::pow(10.0, std::clamp(db, -kMostGainDb, kMostGainDb) / 20);
  // At +6 dB (about 2.0) a peak of 0.8 would reach 1.6, so the factor drops to 1 / 0.8 = 1.25.
  if (peak > 0 && factor * peak > 1) factor = 1 / peak;
  return factor;
}

bool readFileTags(const std::string& path, FileTags& tags, std::string& why) {
  tags = {};
  const std::shared_ptr<const Ffmpeg> ff = loadFfmpeg(why);
  if (!ff) return false;
  Failure failure;
  const std::unique_ptr<MovieInput> input = MovieInput::open(ff, path, failure);
  if (!input) return true;
  AVFormatContext* context = input->context();
  // Ogg keeps its comments with the stream, the other containers with the file.
  const int sound =
      ff->format->av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  auto tag = [&](const char* key) -> std::string {
    // The file's own entry wins over the stream's. Without a sound stream the second dictionary is
    // null, which av_dict_get treats as empty. Flags of 0 match the whole key in either case.
    for (AVDictionary* d : {context->metadata, sound >= 0 ? context->streams[sound]->metadata
                                                          : static_cast<AVDictionary*>(nullptr)}) {
      // ID3v1 and RIFF INFO are often Latin-1, which FFmpeg passes on as it is.
      if (const AVDictionaryEntry* e = ff->util->av_dict_get(d, key, nullptr, 0))
        return asUtf8(e->value);
    }
    return {};
  };
  tags.title = tag("title");
  tags.performer = tag("artist");
  if (tags.performer.empty()) tags.performer = tag("album_artist");
  tags.album = tag("album");
  tags.track = tag("track");
  // "3/12" becomes "3"; without a slash find gives npos and the text stays whole.
  tags.track = tags.track.substr(0, tags.track.find('/'));
  tags.date = tag("date");
  tags.genre = tag("genre");
  tags.comment = tag("comment");
  tags.trackGain = tag("replaygain_track_gain");
  tags.trackPeak = tag("replaygain_track_peak");
  tags.albumGain = tag("replaygain_album_gain");
  tags.albumPeak = tag("replaygain_album_peak");
  tags.r128Track = tag("r128_track_gain");
  tags.r128Album = tag("r128_album_gain");
  return true;
}

bool TagReplies::answer(const ParsedCommand& command, const std::string& path, Reply& reply,
                        Err& result, std::string& detail) {
  const auto asked = std::find_if(kTagItems.begin(), kTagItems.end(),
                                  [&](const ItemDef& d) { return command.has(d.id); });
  if (asked == kTagItems.end()) return false;
  // An empty path caches empty tags without loading FFmpeg. A failed read leaves the cache as it
  // was, so the next query tries again.
  if (!tags_ || path != path_) {
    FileTags tags;
    std::string why;
    if (!path.empty() && !readFileTags(path, tags, why)) {
      result = Err::CannotOpenFile;
      detail = DetailText()
                   .text("Cannot read the tags of ")
                   .name(path)
                   .text(": ")
                   .text(why)
                   .text(".")
                   .str();
      return true;
    }
    tags_ = std::move(tags);
    path_ = path;
  }
  // The dereference relies on tagFor having a case for each item in kTagItems; an item added there
  // needs one too.
  result = reply.append(*tagFor(asked->id, *tags_)) ? Err::Ok : Err::ParameterOverflow;
  return true;
}

}  // namespace mdm
