// mdmctl info: what each file or disc is, as key: value lines or as JSON
// (one object, or an array of them for several files). Keys are snake_case
// and stable; lengths and positions are H:MM:SS.mmm, a disc's addresses
// also as MSF.
#include <fcntl.h>
#include <getopt.h>
#include <mediactl/mdm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common.hpp"
#include "mdm_session.hpp"
#include "text.hpp"

namespace mdmctl {
namespace {

// Each file or disc is opened under this one alias, which works because describe closes it before
// the next name is opened.
constexpr const char* kAlias = "mdmctl_info";
constexpr uint32_t kFramesPerSecond = 75;
// 3000 / 75 = 40, so dividing an address by this gives frames: 6000 / 40 = 150 frames, or 2 s.
constexpr uint32_t kMmtimePerFrame = 40;  // media time counts 1/3000 s
constexpr uint8_t kPreEmphasis = 0x01;
constexpr uint8_t kDataTrack = 0x04;

// One value in both output forms, fixed when it is built. jsonOf writes json unchanged, so it must
// already be valid JSON, while textOf passes text through visible.
struct Field {
  std::string key;
  std::string text;
  std::string json;  // the value as JSON
};

struct Report {
  std::vector<Field> fields;
  std::vector<std::vector<Field>> tracks;
};

Field textField(std::string key, std::string value) {
  std::string json = jsonString(value);
  return {std::move(key), std::move(value), std::move(json)};
}

Field numberField(std::string key, uint64_t value) {
  std::string text = std::to_string(value);
  return {std::move(key), text, text};
}

// The alias goes between the verb and the rest: status and length give "status mdmctl_info length
// wait".
std::string command(std::string_view verb, std::string_view rest) {
  return std::string(verb) + " " + kAlias + " " + std::string(rest) + " wait";
}

// A query whose answer joins the report when the device knows it: an
// unknown item (the field is not there) leaves nothing.
void addText(Report& report, const std::string& key, const std::string& verb,
             const std::string& query, std::vector<Field>* into = nullptr) {
  const Answer answer = send(command(verb, query));
  if (answer.ok() && !answer.text.empty())
    (into ? *into : report.fields).push_back(textField(key, answer.text));
}

void addNumber(Report& report, const std::string& key, const std::string& query) {
  // A reply that is not a whole unsigned number is dropped like a failure, so the JSON form stays
  // a bare number.
  if (auto v = sendNumber(command("status", query))) report.fields.push_back(numberField(key, *v));
}

// H:MM:SS.mmm, and as JSON seconds with their milliseconds.
Field timeField(std::string key, uint64_t ms) {
  char text[48];
  // 3723045 ms becomes 1:02:03.045. Hours do not wrap, so a long time only widens the first part.
  std::snprintf(
      text, sizeof text, "%llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 3600000),
      static_cast<unsigned long long>(ms / 60000 % 60),
      static_cast<unsigned long long>(ms / 1000 % 60), static_cast<unsigned long long>(ms % 1000));
  char json[32];
  // The padding matters for the value here: 5 ms must read 0.005, not 0.5.
  std::snprintf(json, sizeof json, "%llu.%03llu", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return {std::move(key), text, json};
}

void addLength(Report& report) {
  // The answer is taken as milliseconds, so describe must set the time format before calling this.
  if (auto ms = sendNumber(command("status", "length"))) {
    report.fields.push_back(timeField("length", *ms));
  }
}

// The tags a file holds, where its device answers them.
void addTags(Report& report) {
  static constexpr std::pair<const char*, const char*> kTags[] = {
      {"title", "title"}, {"artist", "performer"}, {"album", "album"},    {"track", "track"},
      {"date", "date"},   {"genre", "genre"},      {"comment", "comment"}};
  for (const auto& [key, item] : kTags) addText(report, key, "info", item);
}

// The codec, from the file's first bytes: what libmdm opened it as does not
// say, and the format tag is only pcm or float once decoded.
std::string codecOf(const std::string& name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  unsigned char head[4096];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  // Twelve bytes cover the fixed offsets tested below, the furthest being a four-letter type at 8.
  // A failed read gives -1 and leaves here too.
  if (got < 12) return {};
  const auto n = static_cast<size_t>(got);
  const std::string_view h(reinterpret_cast<const char*>(head), n);
  // A magic cut short by the end of the data compares unequal, but substr throws when i itself
  // lies past the end.
  auto at = [&](size_t i, std::string_view magic) { return h.substr(i, magic.size()) == magic; };
  if (at(0, "fLaC")) return "flac";
  // Ogg is only the container, so the codec is told by its identification header, looked for
  // anywhere in the bytes read.
  if (at(0, "OggS")) {
    if (h.find("\x01vorbis") != std::string_view::npos) return "vorbis";
    if (h.find("OpusHead") != std::string_view::npos) return "opus";
    // The literal is split because F is a hex digit and would otherwise be read as part of the
    // escape before it.
    if (h.find("\x7f"
               "FLAC") != std::string_view::npos)
      return "flac";
    return "ogg";
  }
  if (at(0, "RIFF") && at(8, "WAVE")) {
    // The fmt chunk's tag: 1 PCM, 3 float, 0xFFFE extensible (its GUID's first two bytes).
    for (size_t i = 12; i + 8 <= n;) {
      const uint32_t size = head[i + 4] | head[i + 5] << 8 | head[i + 6] << 16 |
                            static_cast<uint32_t>(head[i + 7]) << 24;
      if (at(i, "fmt ") && i + 10 <= n) {
        uint32_t tag = head[i + 8] | head[i + 9] << 8;
        // The GUID begins 24 bytes into the chunk's body, hence i + 8 + 24 = i + 32. If the bytes
        // end before that, the tag stays 0xFFFE and the answer is "wave".
        if (tag == 0xFFFE && i + 34 <= n) tag = head[i + 32] | head[i + 33] << 8;
        return tag == 1 ? "pcm" : tag == 3 ? "float" : tag == 0x55 ? "mp3" : "wave";
      }
      // A chunk larger than everything read has no successor in reach, and stopping here keeps the
      // 32-bit sum below from wrapping.
      if (size > n) break;
      // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
      i += 8 + size + (size & 1);
    }
    return "wave";
  }
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return "pcm";
  if (at(0, ".snd")) return "pcm";
  // MP3: an ID3v2 tag or a frame's sync word with layer III.
  if (at(0, "ID3") || (head[0] == 0xFF && (head[1] & 0xE6) == 0xE2)) return "mp3";
  // MPEG-2/4 ADTS: a sync word with layer 0.
  if (head[0] == 0xFF && (head[1] & 0xF6) == 0xF0) return "aac";
  if (at(0, "wvpk")) return "wavpack";
  if (at(0, "MAC ")) return "ape";
  if (at(0, "MPCK") || at(0, "MP+")) return "musepack";
  if (at(0, "TTA1")) return "tta";
  if (at(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return "asf";
  if (at(4, "ftyp")) return "mp4";
  if (head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3) return "matroska";
  if (at(0, "RIFF") && at(8, "AVI ")) return "avi";
  // An MPEG program stream's pack header.
  if (at(0, std::string_view("\0\0\1\xBA", 4))) return "mpeg";
  return {};
}

std::string msf(uint32_t frames) {
  char text[16];
  // No offset is added or taken away: 4650 frames are 62 s and give 01:02:00.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / kFramesPerSecond / 60,
                frames / kFramesPerSecond % 60, frames % kFramesPerSecond);
  return text;
}

// An ISRC as the table of contents packs it: country and owner as
// characters, year and serial as a number.
std::string isrcText(const MCI_TOC_REC& rec) {
  if (rec.usCountry == 0) return {};
  std::string isrc;
  isrc += static_cast<char>(rec.usCountry & 0xFF);
  isrc += static_cast<char>(rec.usCountry >> 8);
  for (int shift = 0; shift < 24; shift += 8)
    isrc += static_cast<char>(rec.ulOwner >> shift & 0xFF);
  char serial[16];
  // Two digits of year and five of serial share the number: 9900012 is year 99, serial 00012.
  // Padding keeps leading zeros, and the remainder holds it to seven digits.
  std::snprintf(serial, sizeof serial, "%07u", rec.ulSerialNum % 10000000u);
  return isrc + serial;
}

void describeDisc(Report& report, uint16_t device) {
  for (const char* item : {"title", "performer", "songwriter"}) addText(report, item, "info", item);
  addText(report, "upc", "info", "upc");
  addText(report, "freedb", "info", "identity");
  addText(report, "musicbrainz", "info", "musicbrainz");
  MCI_TOC_REC records[100];
  // A CD has at most 99 tracks, so 100 zeroed records leave room for one whose track number is 0,
  // which ends the loop below.
  std::memset(records, 0, sizeof records);
  MCI_TOC_PARMS toc{};
  toc.pBuf = records;
  toc.ulBufSize = sizeof records;
  // Without a table of contents the disc texts added above stay in the report, which then has no
  // tracks.
  if (::mciSendCommand(device, MCI_GETTOC, MCI_WAIT, &toc, 0) != 0) return;
  for (const MCI_TOC_REC& rec : records) {
    if (rec.TrackNum == 0) break;
    std::vector<Field> track;
    const uint32_t start = rec.ulStartAddr / kMmtimePerFrame;
    const uint32_t end = rec.ulEndAddr / kMmtimePerFrame;
    // The values are unsigned, so an end before the start would wrap to a huge length; it counts
    // as 0 instead.
    const uint32_t frames = end > start ? end - start : 0;
    // This field must come first: textOf leaves a track's first field unindented, as the heading
    // of the others.
    track.push_back(numberField("track", rec.TrackNum));
    // Widened first, as the product can pass 32 bits. 150 frames give 150 * 1000 / 75 = 2000 ms.
    track.push_back(timeField("start", uint64_t{start} * 1000 / kFramesPerSecond));
    track.push_back(textField("start_msf", msf(start)));
    track.push_back(timeField("length", uint64_t{frames} * 1000 / kFramesPerSecond));
    track.push_back(textField("length_msf", msf(frames)));
    track.push_back(textField("kind", (rec.Control & kDataTrack) ? "data" : "audio"));
    const bool emphasis = (rec.Control & kPreEmphasis) != 0;
    track.push_back({"pre_emphasis", emphasis ? "yes" : "no", emphasis ? "true" : "false"});
    if (std::string isrc = isrcText(rec); !isrc.empty()) track.push_back(textField("isrc", isrc));
    const std::string which = " track " + std::to_string(rec.TrackNum);
    for (const char* item : {"title", "performer", "songwriter"}) {
      addText(report, item, "info", std::string(item) + which, &track);
    }
    report.tracks.push_back(std::move(track));
  }
}

// A Standard MIDI File's header, wherever in the first bytes (an RMID
// wrapper puts it after its own).
void describeMidi(Report& report, const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  unsigned char head[256];
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  // A header is 14 bytes: id, length and three 16-bit values. The bound keeps them all inside what
  // was read, and a failed read, n = -1, skips the loop.
  for (ssize_t i = 0; i + 14 <= n; ++i) {
    if (std::memcmp(head + i, "MThd", 4) != 0) continue;
    // Steps over the id and the 32-bit length to the three big-endian values: format, track count
    // and division.
    const unsigned char* h = head + i + 8;
    report.fields.push_back(numberField("smf_format", static_cast<uint64_t>(h[0] << 8 | h[1])));
    report.fields.push_back(numberField("smf_tracks", static_cast<uint64_t>(h[2] << 8 | h[3])));
    // The top bit marks SMPTE time, whose first byte is the negated frame rate: 0xE7 is 231, and
    // 256 - 231 = 25 fps. Otherwise the value is ticks per quarter note.
    if (h[4] & 0x80) {
      report.fields.push_back(textField(
          "division", std::to_string(256 - h[4]) + " fps, " + std::to_string(h[5]) + " per frame"));
    } else {
      report.fields.push_back(numberField("division", static_cast<uint64_t>(h[4] << 8 | h[5])));
    }
    return;
  }
}

std::string textOf(const Report& report) {
  std::string out;
  for (const Field& f : report.fields) out += f.key + ": " + visible(f.text) + "\n";
  for (const auto& track : report.tracks) {
    for (size_t i = 0; i < track.size(); ++i) {
      out += (i == 0 ? "" : "  ") + track[i].key + ": " + visible(track[i].text) + "\n";
    }
  }
  return out;
}

std::string jsonOf(const Report& report) {
  std::string out = "{";
  auto members = [&](const std::vector<Field>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      out += (i == 0 ? "" : ", ") + jsonString(fields[i].key) + ": " + fields[i].json;
    }
  };
  members(report.fields);
  if (!report.tracks.empty()) {
    // The leading comma needs a field before it, which holds because describe adds device_type to
    // each report it returns.
    out += ", \"tracks\": [";
    for (size_t t = 0; t < report.tracks.size(); ++t) {
      out += t == 0 ? "{" : ", {";
      members(report.tracks[t]);
      out += "}";
    }
    out += "]";
  }
  return out + "}";
}

// The report on one file or disc; nothing, with the error told, when it
// cannot be opened.
std::optional<Report> describe(const std::string& name) {
  // Only the exact name cd means the drive; a file called cd can be given as ./cd.
  const bool disc = name == "cd";
  if (!disc) {
    if (std::string why = unusableFile(name); !why.empty()) {
      complain(why);
      return std::nullopt;
    }
  }
  const Answer opened = openElement(disc ? std::string() : name, kAlias);
  // The open answers with the device ID, which describeDisc needs because its MCI_GETTOC call goes
  // by ID, not by alias.
  auto device = numberOf(opened);
  if (!opened.ok() || !device) {
    complain(name + ": " + opened.text);
    return std::nullopt;
  }
  Report report;
  if (!disc) report.fields.push_back(textField("file", name));
  const std::string type = send(command("capability", "device type")).text;
  report.fields.push_back(textField("device_type", type));
  // Must come before the length queries, whose answers timeField formats as milliseconds.
  send(command("set", "time format milliseconds"));
  if (type == "waveaudio") {
    if (std::string codec = codecOf(name); !codec.empty()) {
      report.fields.push_back(textField("codec", codec));
    }
    addText(report, "sample_format", "status", "format tag");
    addNumber(report, "rate", "samplespersec");
    addNumber(report, "depth", "bitspersample");
    addNumber(report, "channels", "channels");
    addLength(report);
    addTags(report);
  } else if (type == "sequencer") {
    describeMidi(report, name);
    addLength(report);
    addNumber(report, "tempo", "tempo");
    addTags(report);
  } else if (type == "cdaudio") {
    addNumber(report, "track_count", "number of tracks");
    addLength(report);
    describeDisc(report, static_cast<uint16_t>(*device));
  } else if (type == "digitalvideo") {
    if (std::string container = codecOf(name); !container.empty()) {
      report.fields.push_back(textField("container", container));
    }
    addText(report, "video_codec", "info", "video codec");
    addNumber(report, "width", "horizontal video extent");
    addNumber(report, "height", "vertical video extent");
    // libmdm answers frames a second times 1000.
    if (auto rate = sendNumber(command("status", "frame rate"))) {
      std::string text = std::to_string(*rate / 1000);
      // Only a nonzero remainder gets a fraction, so trimming zeros stops at one of its digits:
      // 29970 becomes 29.970, then 29.97. Trimming a whole 30 would leave 3.
      if (*rate % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03llu",
                      static_cast<unsigned long long>(*rate % 1000));
        text += fraction;
        while (text.back() == '0') text.pop_back();
      }
      report.fields.push_back({"frame_rate", text, text});
    }
    // A movie without sound answers no codec for it, and no format.
    const size_t before = report.fields.size();
    addText(report, "audio_codec", "info", "audio codec");
    // addText returns nothing, so a longer list is the sign that an audio codec was answered.
    if (report.fields.size() > before) {
      addNumber(report, "rate", "samplespersec");
      addNumber(report, "channels", "channels");
      addNumber(report, "depth", "bitspersample");
    }
    addLength(report);
    addTags(report);
  } else {
    addLength(report);
  }
  send(std::string("close ") + kAlias + " wait");
  return report;
}

}  // namespace

int runInfo(int argc, char** argv) {
  static const option options[] = {{"json", no_argument, nullptr, 'j'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  bool json = false;
  int opt;
  // The leading colon stops getopt_long from printing errors itself, which leaves them to
  // optionError.
  while ((opt = ::getopt_long(argc, argv, ":jh", options, nullptr)) != -1) {
    switch (opt) {
      case 'j':
        json = true;
        break;
      case 'h':
        std::fputs("Usage: mdmctl info [--json] FILE|cd...\n", stdout);
        return kOk;
      default:
        return optionError(argv, opt);
    }
  }
  if (optind == argc) return usageError("info: no file named");
  // Counts the names given, not the reports made, so the JSON shape follows from the command line:
  // two names of which one fails still give an array.
  const bool several = argc - optind > 1;
  int status = kOk;
  std::vector<std::string> parts;
  for (int i = optind; i < argc; ++i) {
    const std::optional<Report> report = describe(argv[i]);
    if (!report) {
      status = kFailed;
      continue;
    }
    parts.push_back(json ? jsonOf(*report) : textOf(*report));
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Text: a blank line between files; JSON: an array of several.
    out += i == 0 ? "" : json ? ",\n " : "\n";
    out += parts[i];
  }
  // A single name that failed prints nothing, while several that all failed print [].
  if (json) out = several ? "[" + out + "]\n" : out.empty() ? "" : out + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}

}  // namespace mdmctl
