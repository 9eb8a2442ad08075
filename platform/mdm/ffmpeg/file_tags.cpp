#include "file_tags.h"

#include <algorithm>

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
  tags.track = tags.track.substr(0, tags.track.find('/'));
  tags.date = tag("date");
  tags.genre = tag("genre");
  tags.comment = tag("comment");
  return true;
}

bool TagReplies::answer(const ParsedCommand& command, const std::string& path, Reply& reply,
                        Err& result, std::string& detail) {
  const auto asked = std::find_if(kTagItems.begin(), kTagItems.end(),
                                  [&](const ItemDef& d) { return command.has(d.id); });
  if (asked == kTagItems.end()) return false;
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
  result = reply.append(*tagFor(asked->id, *tags_)) ? Err::Ok : Err::ParameterOverflow;
  return true;
}

}  // namespace mdm
